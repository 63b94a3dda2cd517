/*
 * run blocks its thread for about two seconds, so it belongs off the GUI thread; the last value it
 * sends is 90, never 100.
 */
#include "createpanels/ProgressSimulator.h"

#include <QThread>

void ProgressSimulator::run()
{
    emit progressValue(0);
    for (int value = 0; value < 100; value += 10) {
        QThread::msleep(200);
        emit progressValue(value);
    }
    emit finished();
}
