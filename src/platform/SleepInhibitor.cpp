/*
 * Asks logind over the system bus for a sleep block lock and keeps the returned descriptor open
 * while the lock is held. Closing it in release() or the destructor lets the system sleep again.
 * Every failure in acquire() leaves m_fd at -1 and logs why at most once per process.
 */
#include "platform/SleepInhibitor.h"

#include "platform/ProductName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <atomic>
#include <unistd.h>

namespace {

// Shared by all instances, so setReplyTimeoutMs changes the wait for every later acquire on any
// instance.
std::atomic<int> replyTimeoutMs{3000};
std::atomic<bool> unavailableLogged{false};

void logUnavailableOnce(const QString &reason)
{
    // The exchange lets only the first caller across all threads and instances write the log line.
    if (!unavailableLogged.exchange(true))
        qInfo().noquote() << "Sleep is not held off during uploads:" << reason;
}

} // namespace

SleepInhibitor::~SleepInhibitor()
{
    release();
}

void SleepInhibitor::setReplyTimeoutMs(int milliseconds)
{
    replyTimeoutMs = milliseconds;
}

void SleepInhibitor::acquire(const QString &why)
{
    if (isHeld())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logUnavailableOnce(QStringLiteral("no system bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << kProductName << why << QStringLiteral("block");
    // Blocks the calling thread for up to replyTimeoutMs milliseconds while it waits for logind's
    // answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, replyTimeoutMs);
    // An error reply, or a reply without arguments, means no lock was granted; logind's error text
    // is logged when there is one.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        logUnavailableOnce(reply.errorMessage().isEmpty() ? QStringLiteral("logind gave no answer")
                                                          : reply.errorMessage());
        return;
    }
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!descriptor.isValid()) {
        logUnavailableOnce(QStringLiteral("logind sent no lock"));
        return;
    }
    // QDBusUnixFileDescriptor closes its copy; ours keeps the lock until release().
    m_fd = ::dup(descriptor.fileDescriptor());
}

void SleepInhibitor::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}
