/*
 * Routes Qt log messages into one mutex-guarded list. The constructor empties the list and
 * installs keep, which may run on any thread. stop restores the earlier handler only once, and
 * messages copies the list under the same lock.
 */
#include "MessageCapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace TestSupport {

namespace {

QMutex capturedMutex;
QStringList captured;

} // namespace

MessageCapture::MessageCapture()
{
    {
        const QMutexLocker locker(&capturedMutex);
        captured.clear();
    }
    m_previous = qInstallMessageHandler(keep);
    m_on = true;
}

MessageCapture::~MessageCapture()
{
    stop();
}

void MessageCapture::stop()
{
    if (!m_on)
        return;
    qInstallMessageHandler(m_previous);
    m_on = false;
}

QStringList MessageCapture::messages() const
{
    const QMutexLocker locker(&capturedMutex);
    return captured;
}

void MessageCapture::keep(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker locker(&capturedMutex);
    captured << message;
}

} // namespace TestSupport
