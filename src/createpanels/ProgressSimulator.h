#pragma once

#include <QObject>

// Produces the create panels' progress values (0, 0, 10, ..., 90 in 200 ms steps) on a thread of its own.
class ProgressSimulator : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void run();

signals:
    void progressValue(int value);
    void finished();
};
