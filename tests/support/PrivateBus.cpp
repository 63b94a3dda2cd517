#include "PrivateBus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace TestSupport {

namespace {

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A paused daemon would never see the termination.
    ::kill(pid_t(process.processId()), SIGCONT);
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateBus::start()
{
    m_process.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1"),
                     QStringLiteral("--address=unix:dir=") + QDir::homePath()});
    if (!m_process.waitForStarted() || !QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000))
        return false;
    m_address = m_process.readLine().trimmed();
    return m_address.startsWith("unix:");
}

void PrivateBus::stop()
{
    endProcess(m_process);
}

TestKeyring::~TestKeyring()
{
    stop();
}

bool TestKeyring::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

bool TestKeyring::start(const QByteArray &busAddress)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
    m_process.setProcessEnvironment(environment);
    m_process.start(
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_process.waitForStarted())
        return false;
    m_process.write(password());
    m_process.closeWriteChannel();

    // Asked before it has made its login keyring from the password, the daemon never offers that
    // keyring to the session: wait for the file first.
    const QString loginKeyring = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/keyrings/login.keyring");
    return QTest::qWaitFor([&] { return QFileInfo::exists(loginKeyring); }, 10000);
}

void TestKeyring::stop()
{
    endProcess(m_process);
}

} // namespace TestSupport
