// The FTP profile file on a session bus where GNOME Keyring is installed but not running: the bus starts
// it on demand, outside any desktop session, with no keyring to keep passwords in and no way to ask the
// user to make one. Passwords are held for the run and the user hears what happened and what to do.
#include "PrivateBus.h"
#include "ServerProfiles.h"
#include "TestHome.h"
#include "publish/FtpSecretStore.h"
#include "publish/FtpUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QtTest>

using TestSupport::storedProfile;

class TestFtpKeyringOnDemand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passwordsAreHeldAndTheUserToldWhatToDo();

private:
    TestSupport::PrivateBus m_bus;
};

void TestFtpKeyringOnDemand::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    if (!TestSupport::PrivateBus::available() || !TestSupport::TestKeyring::available()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon and gnome-keyring-daemon are needed");
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed");
    }
    // The system's activatable services, GNOME Keyring among them, and no display to show a prompt on.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QVERIFY(m_bus.start(TestSupport::PrivateBus::Services::Installed));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"));
    QVERIFY(FtpSecretStore::isAvailable());
    QVERIFY(QDir().mkpath(QFileInfo(FtpUtil::settingsFilePath()).absolutePath()));
}

void TestFtpKeyringOnDemand::cleanupTestCase()
{
    m_bus.stop();
}

void TestFtpKeyringOnDemand::passwordsAreHeldAndTheUserToldWhatToDo()
{
    FtpSecretStore::setTimeoutMs(10000);
    FtpInfo info;
    info.host = "ftp.test";
    info.userName = "user";
    info.password = "typed-in-the-wizard";
    QString notice;
    QVERIFY(FtpUtil::saveFtpSettings({{"p", info}}, nullptr, &notice));

    QCOMPARE(storedProfile("p").value("passwordInKeyring").toBool(), true);
    QCOMPARE(FtpUtil::loadFtpSettings().value("p").password, info.password);
    QVERIFY2(notice.contains("installed but was not running") && notice.contains("no default keyring") &&
                 !notice.contains("typed-in-the-wizard"),
             qPrintable(notice));
    QVERIFY2(!notice.contains("Unlock the keyring"), qPrintable(notice));
}

QTEST_GUILESS_MAIN(TestFtpKeyringOnDemand)
#include "TestFtpKeyringOnDemand.moc"
