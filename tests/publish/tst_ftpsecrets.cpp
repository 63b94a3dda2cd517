// The FTP profile file with a Secret Service (GNOME Keyring) started for the test in a private session bus.
#include "TestFiles.h"
#include "TestHome.h"
#include "publish/FtpSecretStore.h"
#include "publish/FtpUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Reads the profile file as it lies on disk, not through loadFtpSettings. It returns the entry of
// the "ftpInfos" array whose "id" matches. If no entry matches, or the file does not parse into an
// object, it returns an empty object.
QJsonObject storedProfile(const QString &id)
{
    const QJsonArray array =
        QJsonDocument::fromJson(readFile(FtpUtil::settingsFilePath())).object().value("ftpInfos").toArray();
    for (const QJsonValue &value : array) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

// Builds the older stored form of a text: the Latin-1 or UTF-8 bytes go through qCompress and then
// Base64. The tests use it to write old-style profiles and to compare a stored password field with
// the form of an empty password.
QString encoded(const QString &text, bool latin1)
{
    return QString::fromLatin1(qCompress(latin1 ? text.toLatin1() : text.toUtf8()).toBase64());
}

// Filled by captureMessages while that handler is installed. It lets the test check that no log
// line carried the password.
QStringList capturedMessages;

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

// Every slot shares the private bus and keyring started in initTestCase and the profile file in
// the temporary home. A secret left by one slot is still in the store for the next.
class TestFtpSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passwordGoesToTheKeyring();
    void oldFormMovesOnSave();
    void deletedProfileLosesItsSecret();

private:
    // The two daemons are held as members so cleanupTestCase can stop them after the last slot.
    QProcess m_bus;
    QProcess m_keyring;
};

void TestFtpSecrets::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    const QString busDaemon = QStandardPaths::findExecutable("dbus-daemon");
    const QString keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    // A missing tool skips the test on a developer's machine. When CI is set it fails instead, so
    // the keyring path is never skipped unnoticed there.
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon and gnome-keyring-daemon are needed");
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed");
    }

    // A session bus of our own: the test never reaches the keyring of a real session.
    m_bus.start(busDaemon, {"--session", "--nofork", "--nopidfile", "--print-address=1",
                            "--address=unix:dir=" + QDir::homePath()});
    // With --print-address=1 the daemon writes its address on stdout. The test waits for that line
    // and exports it before anything opens the session bus, so QDBusConnection::sessionBus() here
    // connects to this private bus.
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(address.startsWith("unix:"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // Unlocked with a test password, so writing a secret never asks anyone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(address));
    m_keyring.setProcessEnvironment(environment);
    // --unlock reads the keyring password from stdin. Closing the write channel ends that input so
    // the daemon can go on.
    m_keyring.start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("test-keyring-password");
    m_keyring.closeWriteChannel();

    // Asked before it has made its login keyring from the password, the daemon never offers that
    // keyring to this session: wait for the file first.
    const QString loginKeyring =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/keyrings/login.keyring";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(loginKeyring), 10000);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The Secret Service is polled until it answers, since the daemon registers on the bus some
    // time after it starts.
    QTRY_VERIFY_WITH_TIMEOUT(FtpSecretStore::isAvailable(), 10000);
    // The folder of the profile file is created so the first save has a directory to write into.
    QVERIFY(QDir().mkpath(QFileInfo(FtpUtil::settingsFilePath()).absolutePath()));
}

void TestFtpSecrets::cleanupTestCase()
{
    // The keyring goes first, while its bus still runs. Each process gets 5 s to end on terminate
    // and is killed after that.
    for (QProcess *process : {&m_keyring, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
}

void TestFtpSecrets::passwordGoesToTheKeyring()
{
    FtpInfo info;
    info.host = "ftp.test";
    info.userName = QStringLiteral("Zoë");
    info.password = QStringLiteral("kéyring-sécret-✓");
    // The handler is in place only around save and load, so log lines from other steps are not
    // checked against the password.
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    const bool saved = FtpUtil::saveFtpSettings({{"p", info}});
    FtpInfoHash loaded;
    const bool read = FtpUtil::loadFtpSettings(loaded);
    qInstallMessageHandler(previous);
    QVERIFY(saved);
    QVERIFY(read);

    const QJsonObject stored = storedProfile("p");
    QCOMPARE(stored.value("passwordInKeyring").toBool(), true);
    // The stored "password" field holds the encoded form of an empty text, and the real one is in
    // the keyring. Non-ASCII characters in the name and password check that both survive the round
    // trip.
    QCOMPARE(stored.value("password").toString(), encoded(QString(), false));
    QVERIFY(!readFile(FtpUtil::settingsFilePath()).contains("sécret"));
    // The profile file is readable and writable by its owner only.
    QCOMPARE(QFile::permissions(FtpUtil::settingsFilePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("p"), &secret));
    QCOMPARE(secret, info.password);
    QCOMPARE(loaded.value("p").password, info.password);
    QCOMPARE(loaded.value("p").userName, info.userName);
    QVERIFY(!capturedMessages.join('\n').contains(info.password));

    // An empty password leaves nothing behind in the store.
    loaded["p"].password.clear();
    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    QVERIFY(!FtpSecretStore::read(FtpSecretStore::passwordKey("p"), &secret));
    QVERIFY(!storedProfile("p").contains("passwordInKeyring"));
}

void TestFtpSecrets::oldFormMovesOnSave()
{
    // An old-style profile: Latin-1 compressed username and password in the file, and no
    // passwordInKeyring key. Loading must decode it, and the next save moves the password into the
    // keyring.
    const QJsonObject old{{"id", "legacy"},
                          {"host", "ftp.test"},
                          {"port", 21},
                          {"threadcount", 2},
                          {"username", encoded(QStringLiteral("Jürgen"), true)},
                          {"password", encoded(QStringLiteral("façade"), true)}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{old}}}).toJson()));

    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QCOMPARE(loaded.value("legacy").password, QStringLiteral("façade"));
    QCOMPARE(loaded.value("legacy").userName, QStringLiteral("Jürgen"));

    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    QCOMPARE(storedProfile("legacy").value("passwordInKeyring").toBool(), true);
    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("legacy"), &secret));
    QCOMPARE(secret, QStringLiteral("façade"));
    // A second load reads the password back from the keyring rather than from the file.
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("legacy").password, QStringLiteral("façade"));
    QCOMPARE(again.value("legacy").userName, QStringLiteral("Jürgen"));
}

void TestFtpSecrets::deletedProfileLosesItsSecret()
{
    FtpInfo info;
    info.password = "first";
    FtpInfo other;
    other.password = "second";
    // Saving with profile "a" missing removes its secret, while "b" keeps its own.
    QVERIFY(FtpUtil::saveFtpSettings({{"a", info}, {"b", other}}));
    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("a"), &secret));

    QVERIFY(FtpUtil::saveFtpSettings({{"b", other}}));
    QVERIFY(!FtpSecretStore::read(FtpSecretStore::passwordKey("a"), &secret));
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("b"), &secret));
    QCOMPARE(secret, QString("second"));
}

QTEST_GUILESS_MAIN(TestFtpSecrets)
#include "tst_ftpsecrets.moc"
