/*
 * Runs helper daemons for tests. PrivateBus starts dbus-daemon in the foreground and reads the bus
 * address it prints. TestKeyring starts gnome-keyring-daemon on a given bus address and feeds it
 * the password on stdin. Both end through endProcess. The lock and unlock helpers call the Secret
 * Service over this process's session bus and find the login collection through its "default"
 * alias, so they need that bus to be the keyring's bus.
 */
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace TestSupport {

namespace {

// It asks for termination first and kills after 5 seconds. The last wait lets a killed process
// finish before the QProcess goes away.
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

// This is a blocking call on the session bus; a failure comes back as an error message, not an
// exception.
QDBusMessage callSecretService(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

QDBusObjectPath loginCollection()
{
    const QDBusReply<QDBusObjectPath> alias =
        callSecretService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    // An invalid reply, such as when no service is on the bus, gives an empty path, so later calls
    // on the collection fail as D-Bus errors.
    return alias.isValid() ? alias.value() : QDBusObjectPath();
}

bool loginKeyringLocked()
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"), loginCollection().path(),
                              QStringLiteral("org.freedesktop.Secret.Collection"));
    // A property read that fails gives an invalid QVariant, whose toBool is false.
    return collection.property("Locked").toBool();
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

bool PrivateBus::start(Services services)
{
    QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1")};
    // Installed uses the standard session configuration with a fresh socket under the home folder,
    // so installed services can be activated on demand.
    if (services == Services::Installed) {
        arguments << QStringLiteral("--session") << QStringLiteral("--address=unix:dir=") + QDir::homePath();
    } else {
        // The session bus's rules without its service folders, so that no name can be activated.
        const QString config = QDir::homePath() + QStringLiteral("/private-bus.conf");
        // The configuration file is rewritten in the home folder on each start.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                           "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(QDir::homePath().toHtmlEscaped())
                .toUtf8());
        file.close();
        arguments << QStringLiteral("--config-file=") + config;
    }
    m_process.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")), arguments);
    // --print-address=1 makes the daemon write its address on stdout. Waiting for a whole line,
    // for up to 10 seconds, means the address is read complete.
    if (!m_process.waitForStarted() || !QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000))
        return false;
    m_address = m_process.readLine().trimmed();
    // An address that does not start with "unix:" means something else was printed, so start
    // counts as failed.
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
    // Only the bus variable changes. HOME and the XDG folders are inherited, so the daemon's files
    // land where this process looks for them.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
    m_process.setProcessEnvironment(environment);
    m_process.start(
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_process.waitForStarted())
        return false;
    // --unlock reads the password from stdin, and closing the write channel marks its end.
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

bool TestKeyring::lockLoginKeyring()
{
    const QDBusMessage locked = callSecretService(
        QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{loginCollection()})});
    return locked.type() == QDBusMessage::ReplyMessage && loginKeyringLocked();
}

// As the daemon's log-in hook does, with the keyring's own password: no prompt is needed.
bool TestKeyring::unlockLoginKeyring()
{
    const QDBusMessage opened =
        callSecretService(QStringLiteral("OpenSession"),
                          {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage)
        return false;
    QDBusArgument secret;
    // The secret structure holds the session path, parameters, value and content type, in that
    // order.
    secret.beginStructure();
    secret << opened.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << password()
           << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(loginCollection()) << QVariant::fromValue(secret);
    // A reply alone is not enough: the wait lasts up to 10 seconds, until Locked reads false.
    return QDBusConnection::sessionBus().call(unlock).type() == QDBusMessage::ReplyMessage &&
           QTest::qWaitFor([] { return !loginKeyringLocked(); }, 10000);
}

} // namespace TestSupport
