// The FTP profile file on a session bus where no Secret Service runs or can be started: passwords stay in
// "ftpsettings.json", owner-only, and the user is told once where they are.
#include "PrivateBus.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "platform/CoreDumps.h"
#include "publish/FtpSecretStore.h"
#include "publish/FtpUtil.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using TestSupport::storedProfile;
using TestSupport::writeFile;

namespace {

QString encoded(const QString &text)
{
    return QString::fromLatin1(qCompress(text.toUtf8()).toBase64());
}

} // namespace

class TestFtpNoKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aPasswordHeldTurnsCoreDumpsOff();
    void passwordsStayInTheFileAndTheUserIsToldOnce();
    void keyringEntriesOfAnotherSessionStayNamed();

private:
    TestSupport::PrivateBus m_bus;
};

void TestFtpNoKeyring::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    if (!TestSupport::PrivateBus::available()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon is needed");
        QSKIP("dbus-daemon is needed");
    }
    QVERIFY(m_bus.start(TestSupport::PrivateBus::Services::None));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!FtpSecretStore::isAvailable());
    QVERIFY(QDir().mkpath(QFileInfo(FtpUtil::settingsFilePath()).absolutePath()));
}

void TestFtpNoKeyring::cleanupTestCase()
{
    m_bus.stop();
}

// Runs first: core dumps stay off for the rest of the run once a password has been held.
void TestFtpNoKeyring::aPasswordHeldTurnsCoreDumpsOff()
{
    QVERIFY(coreDumpsAllowed());
    FtpInfo without;
    without.host = "ftp.test";
    QVERIFY(FtpUtil::saveFtpSettings({{"none", without}}));
    QVERIFY(FtpUtil::loadFtpSettings().contains("none"));
    QVERIFY(coreDumpsAllowed());

    const QJsonObject withPassword{{"id", "p"}, {"host", "ftp.test"}, {"password", encoded("secret")}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{withPassword}}}).toJson()));
    QCOMPARE(FtpUtil::loadFtpSettings().value("p").password, QString("secret"));
    QVERIFY(!coreDumpsAllowed());
}

void TestFtpNoKeyring::passwordsStayInTheFileAndTheUserIsToldOnce()
{
    // A file that already holds a password, as a session without a keyring left it: saving it again with
    // another profile changed puts nothing new there, so there is nothing to say yet.
    const QJsonObject earlier{{"id", "p"},
                              {"host", "ftp.test"},
                              {"username", encoded("user")},
                              {"password", encoded("from-before")}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{earlier}}}).toJson()));
    FtpInfoHash profiles = FtpUtil::loadFtpSettings();
    QCOMPARE(profiles.value("p").password, QString("from-before"));
    profiles.insert("empty", FtpInfo());
    QString notice;
    QVERIFY(FtpUtil::saveFtpSettings(profiles, nullptr, &notice));
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    QCOMPARE(storedProfile("p").value("password").toString(), encoded("from-before"));

    // The first password that goes there: the user hears where it is.
    profiles["q"].password = QStringLiteral("in-the-file-✓");
    QVERIFY(FtpUtil::saveFtpSettings(profiles, nullptr, &notice));
    QVERIFY2(notice.contains(QDir::toNativeSeparators(FtpUtil::settingsFilePath())), qPrintable(notice));
    QCOMPARE(storedProfile("q").value("password").toString(), encoded(QStringLiteral("in-the-file-✓")));
    QVERIFY(!storedProfile("q").contains("passwordInKeyring"));
    QCOMPARE(QFile::permissions(FtpUtil::settingsFilePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(FtpUtil::loadFtpSettings().value("q").password, QStringLiteral("in-the-file-✓"));

    // Once is enough.
    notice.clear();
    profiles["p"].password = "changed";
    QVERIFY(FtpUtil::saveFtpSettings(profiles, nullptr, &notice));
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    QCOMPARE(FtpUtil::loadFtpSettings().value("p").password, QString("changed"));
}

// A file whose passwords a keyring holds (saved in a desktop session that had one): without a keyring
// the profiles load without them, and a save keeps them named, not blanked, while another profile changes.
void TestFtpNoKeyring::keyringEntriesOfAnotherSessionStayNamed()
{
    const QJsonObject inKeyring{{"id", "desktop"},
                                {"host", "ftp.test"},
                                {"username", encoded("user")},
                                {"password", encoded(QString())},
                                {"passwordInKeyring", true}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{inKeyring}}}).toJson()));
    FtpInfoHash profiles;
    QVERIFY(FtpUtil::loadFtpSettings(profiles));
    QVERIFY(profiles.value("desktop").passwordUnread);
    profiles.insert("other", FtpInfo());
    QString notice;
    QVERIFY(FtpUtil::saveFtpSettings(profiles, nullptr, &notice));
    QCOMPARE(storedProfile("desktop").value("passwordInKeyring").toBool(), true);
    QCOMPARE(storedProfile("desktop").value("password").toString(), encoded(QString()));
    QVERIFY2(notice.contains("keyring could not be read") && notice.contains("desktop"), qPrintable(notice));
}

QTEST_GUILESS_MAIN(TestFtpNoKeyring)
#include "TestFtpNoKeyring.moc"
