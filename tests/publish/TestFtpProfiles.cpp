// The FTP profile file without a secret store: passwords stay in "ftpsettings.json", which is owner-only.
#include "MessageCapture.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "model/StoreFile.h"
#include "publish/FtpProfileStore.h"
#include "publish/FtpUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// The encoding of user names and passwords as earlier versions wrote them: Latin-1 bytes, compressed.
QString oldEncoding(const QString &text)
{
    // toLatin1 turns characters outside Latin-1 into '?', so the rows that use this encoding keep
    // to names such as "Jürgen" and "façade" that fit; the load must still turn these bytes back
    // into the same text.
    return QString::fromLatin1(qCompress(text.toLatin1()).toBase64());
}

// The encoding a save writes now: UTF-8 bytes through qCompress, then Base64, so the value in the
// JSON is plain ASCII. saveIsOwnerOnlyAndLogsNoPassword compares the stored password with this
// exact string.
QString utf8Encoding(const QString &text)
{
    return QString::fromLatin1(qCompress(text.toUtf8()).toBase64());
}

// Puts the profile objects under "ftpInfos", the root shape the load reads, so tests can write the
// file directly without a save.
QByteArray fileWithProfiles(const QJsonArray &profiles)
{
    return QJsonDocument(QJsonObject{{"ftpInfos", profiles}}).toJson();
}

// Every key differs from the load defaults that the "missing keys" row shows (port 21, passive on,
// one thread, proxy port 8080), so each row tells a key that was read apart from one that fell
// back.
QJsonObject fullProfile(const QString &id)
{
    return QJsonObject{{"id", id},
                       {"host", "ftp.example.test"},
                       {"proxy.host", ""},
                       {"webroot", "http://www.example.test/demos"},
                       {"initialdir", "/"},
                       {"project.path", "demos"},
                       {"port", 2121},
                       {"proxyport", 3128},
                       {"threadcount", 3},
                       {"passive", false},
                       {"useLogin", true},
                       {"useProxy", false},
                       {"useSSL", true},
                       {"explicit", false},
                       {"useSFTP", false},
                       {"username", utf8Encoding("demo")},
                       {"password", utf8Encoding("secret")}};
}

} // namespace

// Runs in its own main with no reachable session bus, so every save and load here goes through the
// file alone.
class TestFtpProfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loadProfileFile_data();
    void loadProfileFile();
    void loadFailures_data();
    void loadFailures();
    void unfitProfileFileIsSetAside_data();
    void unfitProfileFileIsSetAside();
    void saveAndLoadKeepsEveryField();
    void saveIsOwnerOnlyAndLogsNoPassword();
    void savingAnEmptySet();
    void documentProfile();
    void certificatePinOnlyForTheSameServer_data();
    void certificatePinOnlyForTheSameServer();
};

void TestFtpProfiles::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(QDir().mkpath(QFileInfo(FtpUtil::settingsFilePath()).absolutePath()));
}

// Empties the settings folder after each test, set-aside "unreadable-*" copies included, so
// loadFailures counts only the copy its own row made. Hidden and System are listed because a FIFO
// or similar special file left by unfitProfileFileIsSetAside is not a plain file.
void TestFtpProfiles::cleanup()
{
    QDir folder(QFileInfo(FtpUtil::settingsFilePath()).absolutePath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

// Each row writes a single profile "p" and names the values the load must give for it.
void TestFtpProfiles::loadProfileFile_data()
{
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<int>("threadCount");
    QTest::addColumn<int>("proxyPort");

    QTest::newRow("every key") << fullProfile("p") << "demo"
                               << "secret" << 2121 << false << 3 << 3128;

    QJsonObject nonAscii = fullProfile("p");
    nonAscii.insert("username", utf8Encoding(QStringLiteral("Jürgen Ωmega")));
    nonAscii.insert("password", utf8Encoding(QStringLiteral("pässwörd €✓")));
    QTest::newRow("UTF-8 credentials") << nonAscii << QStringLiteral("Jürgen Ωmega")
                                       << QStringLiteral("pässwörd €✓") << 2121 << false << 3 << 3128;

    QJsonObject latin1 = fullProfile("p");
    latin1.insert("username", oldEncoding(QStringLiteral("Jürgen")));
    latin1.insert("password", oldEncoding(QStringLiteral("façade")));
    QTest::newRow("old Latin-1 credentials")
        << latin1 << QStringLiteral("Jürgen") << QStringLiteral("façade") << 2121 << false << 3 << 3128;

    // Only id and host: credentials load empty and the numbers take their defaults.
    QJsonObject missing{{"id", "p"}, {"host", "h"}};
    QTest::newRow("missing keys take the defaults") << missing << ""
                                                    << "" << 21 << true << 1 << 8080;

    // Values of the wrong JSON type are not converted: the string "2121" gives 21, not 2121, the
    // number 0 gives passive true rather than false, and a null thread count gives 1. proxyport is
    // untouched and stays 3128.
    QJsonObject wrongTypes = fullProfile("p");
    wrongTypes.insert("port", "2121");
    wrongTypes.insert("passive", 0);
    wrongTypes.insert("threadcount", QJsonValue::Null);
    QTest::newRow("wrong types take the defaults") << wrongTypes << "demo"
                                                   << "secret" << 21 << true << 1 << 3128;

    // Out-of-range numbers are clamped, not dropped: port 70000 and proxy port 123456 become
    // 65535, thread count 9 becomes 4.
    QJsonObject tooLarge = fullProfile("p");
    tooLarge.insert("port", 70000);
    tooLarge.insert("threadcount", 9);
    tooLarge.insert("proxyport", 123456);
    QTest::newRow("clamped high") << tooLarge << "demo"
                                  << "secret" << 65535 << false << 4 << 65535;

    // The low side: port 0 and proxy port -1 become 1, and thread count 0 becomes 1.
    QJsonObject tooSmall = fullProfile("p");
    tooSmall.insert("port", 0);
    tooSmall.insert("threadcount", 0);
    tooSmall.insert("proxyport", -1);
    QTest::newRow("clamped low") << tooSmall << "demo"
                                 << "secret" << 1 << false << 1 << 1;

    // A user name that is not Base64 of compressed bytes loads as empty, not as "demo"; the
    // password beside it still decodes.
    QJsonObject plainText = fullProfile("p");
    plainText.insert("username", "demo");
    QTest::newRow("user name not encoded") << plainText << ""
                                           << "secret" << 2121 << false << 3 << 3128;
}

void TestFtpProfiles::loadProfileFile()
{
    QFETCH(QJsonObject, profile);
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), fileWithProfiles({profile})));

    FtpInfoHash infos;
    QVERIFY(FtpUtil::loadFtpSettings(infos));
    QCOMPARE(infos.size(), 1);
    const FtpInfo info = infos.value("p");
    QTEST(info.userName, "userName");
    QTEST(info.password, "password");
    QTEST(info.port, "port");
    QTEST(info.passive, "passive");
    QTEST(info.threadCount, "threadCount");
    QTEST(info.proxyPort, "proxyPort");
    // rootFolder is never taken from the file; saveAndLoadKeepsEveryField shows it is not kept
    // through a save either.
    QVERIFY(info.rootFolder.isEmpty());
}

// A null content means no file is written. movedAside is true only where the bytes are not a JSON
// object; a valid object with an empty or non-array "ftpInfos" fails the load but stays in place.
void TestFtpProfiles::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("movedAside");

    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("damaged JSON") << QByteArray("{\"ftpInfos\": [ {\"id\": ") << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << true;
    QTest::newRow("no profiles") << QByteArray("{\"ftpInfos\": []}") << false;
    QTest::newRow("no array") << QByteArray("{\"ftpInfos\": 3}") << false;
}

void TestFtpProfiles::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, movedAside);
    const QString path = FtpUtil::settingsFilePath();
    // QByteArray() is null, unlike an empty array, so only the "no file" row skips the write.
    if (!content.isNull())
        QVERIFY(writeFile(path, content));

    // The hash starts with "kept": a failed load must leave the caller's hash as it was rather
    // than clear it.
    FtpInfoHash infos{{"kept", FtpInfo()}};
    QString error;
    QVERIFY(!FtpUtil::loadFtpSettings(infos, &error));
    QCOMPARE(infos.keys(), QStringList{"kept"});
    // Only a file set aside is worth a word to the user: no profile yet is the normal first start.
    QCOMPARE(!error.isEmpty(), movedAside);
    // A second load also fails: the file is either still unusable or has been moved away.
    QVERIFY(FtpUtil::loadFtpSettings().isEmpty());

    // Only the prefix of the set-aside name is matched; whatever follows "unreadable-" is left to
    // the code.
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({"ftpsettings.json.unreadable-*"}, QDir::Files);
    QCOMPARE(aside.size(), movedAside ? 1 : 0);
    if (movedAside) {
        QVERIFY(!QFile::exists(path));
        // The error names the set-aside file, and that file holds the original bytes unchanged.
        QVERIFY(error.contains(aside.first()));
        QCOMPARE(readFile(QFileInfo(path).absolutePath() + '/' + aside.first()), content);
        // A save afterwards writes a new file and leaves the damaged one where it was put.
        QVERIFY(FtpUtil::saveFtpSettings({{"p", FtpInfo()}}));
        QVERIFY(FtpUtil::loadFtpSettings(infos));
        QCOMPARE(readFile(QFileInfo(path).absolutePath() + '/' + aside.first()), content);
    }
}

// Each pair from unfitFileShapes gives a shape name and the text the load error must contain for
// it.
void TestFtpProfiles::unfitProfileFileIsSetAside_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason");
    for (const auto &shape : TestSupport::unfitFileShapes())
        QTest::newRow(qPrintable(shape.first)) << shape.first << shape.second;
}

// The profiles are loaded on the GUI thread: a FIFO or an endless file there must not hold it.
void TestFtpProfiles::unfitProfileFileIsSetAside()
{
    QFETCH(QString, shape);
    QFETCH(QString, reason);
    const QString path = FtpUtil::settingsFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestSupport::makeUnfitFile(path, shape, StoreFileLimit::kProfiles));

    FtpInfoHash infos;
    QString error;
    QVERIFY(!FtpUtil::loadFtpSettings(infos, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({"ftpsettings.json.unreadable-*"}, QDir::Files | QDir::System);
    QCOMPARE(aside.size(), 1);
    // QFileInfo::exists follows links and is false for a dangling one, so isSymLink is checked as
    // well to show that no link is left at the path.
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());

    // Once the unfit file is out of the way, a save creates a new file at the path and a load
    // finds its profile.
    QVERIFY(FtpUtil::saveFtpSettings({{"p", FtpInfo()}}));
    QVERIFY(FtpUtil::loadFtpSettings(infos));
    QVERIFY(infos.contains("p"));
}

// first sets every field away from its default and second is an SFTP profile, so one save and load
// checks each field and that two profiles stay apart.
void TestFtpProfiles::saveAndLoadKeepsEveryField()
{
    FtpInfo first;
    first.useProxy = true;
    first.proxyHost = "proxy.test";
    first.proxyPort = 3128;
    first.useLogin = false;
    first.userName = QStringLiteral("Zoë");
    first.password = QStringLiteral("ünïcødé ✓");
    first.host = "ftp.test";
    first.rootFolder = "/home/zoe";
    first.webRoot = "https://www.test/demos/";
    first.initialFolder = "/pub";
    first.port = 990;
    first.passive = false;
    first.projectPath = "demos";
    first.useSSL = true;
    first.explicitTLS = false;
    first.threadCount = 4;
    first.useSFTP = false;
    FtpInfo second;
    second.host = "sftp.test";
    second.useSFTP = true;
    second.port = 22;

    QVERIFY(FtpUtil::saveFtpSettings({{"first", first}, {"second", second}}));
    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QCOMPARE(loaded.size(), 2);
    const FtpInfo a = loaded.value("first");
    QCOMPARE(a.useProxy, first.useProxy);
    QCOMPARE(a.proxyHost, first.proxyHost);
    QCOMPARE(a.proxyPort, first.proxyPort);
    QCOMPARE(a.useLogin, first.useLogin);
    QCOMPARE(a.userName, first.userName);
    QCOMPARE(a.password, first.password);
    QCOMPARE(a.host, first.host);
    // The one field not kept: "/home/zoe" was set, yet it loads empty.
    QVERIFY(a.rootFolder.isEmpty());
    QCOMPARE(a.webRoot, first.webRoot);
    QCOMPARE(a.initialFolder, first.initialFolder);
    QCOMPARE(a.port, first.port);
    QCOMPARE(a.passive, first.passive);
    QCOMPARE(a.projectPath, first.projectPath);
    QCOMPARE(a.useSSL, first.useSSL);
    QCOMPARE(a.explicitTLS, first.explicitTLS);
    QCOMPARE(a.threadCount, first.threadCount);
    QCOMPARE(a.useSFTP, first.useSFTP);
    QCOMPARE(loaded.value("second").useSFTP, true);
    QCOMPARE(loaded.value("second").port, 22);

    FtpUtil util;
    QVERIFY(util.profileExists("first"));
    // Profile ids are compared case-sensitively: "First" is not found.
    QVERIFY(!util.profileExists("First"));
}

void TestFtpProfiles::saveIsOwnerOnlyAndLogsNoPassword()
{
    const QString path = FtpUtil::settingsFilePath();
    QVERIFY(writeFile(path, "{}"));
    // The file starts readable by others; the save must leave it owner read and write only.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    FtpInfo info;
    info.password = QStringLiteral("hunter2-do-not-log");
    // Collects the log messages of the save and the load so that none of them can be shown to hold
    // the password.
    TestSupport::MessageCapture capture;
    const bool saved = FtpUtil::saveFtpSettings({{"p", info}});
    FtpInfoHash loaded;
    const bool read = FtpUtil::loadFtpSettings(loaded);
    capture.stop();
    QVERIFY(saved);
    QVERIFY(read);
    QCOMPARE(loaded.value("p").password, info.password);
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(!capture.messages().join('\n').contains("hunter2"));
    // Without a secret store the password stays in the file, encoded as before.
    const QJsonObject stored =
        QJsonDocument::fromJson(readFile(path)).object().value("ftpInfos").toArray().first().toObject();
    QCOMPARE(stored.value("password").toString(), utf8Encoding(info.password));
    QVERIFY(!stored.contains("passwordInKeyring"));
    // The stored value is compressed and Base64-encoded, so the raw file bytes must not hold
    // "hunter2" either.
    QVERIFY(!readFile(path).contains("hunter2"));
}

// Saving no profiles still writes a file with an empty "ftpInfos" array. Loading it then fails as
// the "no profiles" row of loadFailures does.
void TestFtpProfiles::savingAnEmptySet()
{
    QVERIFY(FtpUtil::saveFtpSettings({}));
    const QJsonObject root = QJsonDocument::fromJson(readFile(FtpUtil::settingsFilePath())).object();
    QCOMPARE(root, QJsonObject({{"ftpInfos", QJsonArray()}}));
    FtpInfoHash infos;
    QVERIFY(!FtpUtil::loadFtpSettings(infos));
}

// Two profiles share the id "p" and the later one, host "second.test", is the one loaded. Before a
// document is set, and for an id not in the file, loadDocumentProfile fails and leaves info
// untouched.
void TestFtpProfiles::documentProfile()
{
    QJsonObject later = fullProfile("p");
    later.insert("host", "second.test");
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), fileWithProfiles({fullProfile("p"), later})));

    FtpUtil util;
    FtpInfo info;
    info.host = "untouched";
    QVERIFY(!util.loadDocumentProfile(info));
    Document document;
    util.setDocument(&document);
    document.setProperty("document.ftp.id", "nope");
    QVERIFY(!util.loadDocumentProfile(info));
    QCOMPARE(info.host, QString("untouched"));
    document.setProperty("document.ftp.id", "p");
    QVERIFY(util.loadDocumentProfile(info));
    QCOMPARE(info.host, QString("second.test"));
}

// A pin is kept only for an id whose profile still names the same host and port; fullProfile gives
// every profile ftp.example.test port 2121.
void TestFtpProfiles::certificatePinOnlyForTheSameServer_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("stored");
    QTest::newRow("same server") << "p"
                                 << "ftp.example.test" << 2121 << true;
    QTest::newRow("profile now names another host") << "p"
                                                    << "old.example.test" << 2121 << false;
    QTest::newRow("profile now names another port") << "p"
                                                    << "ftp.example.test" << 21 << false;
    QTest::newRow("no such profile") << "gone"
                                     << "ftp.example.test" << 2121 << false;
    QTest::newRow("no profile id") << ""
                                   << "ftp.example.test" << 2121 << false;
}

void TestFtpProfiles::certificatePinOnlyForTheSameServer()
{
    QFETCH(QString, id);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, stored);
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), fileWithProfiles({fullProfile("p"), fullProfile("q")})));
    const QByteArray before = readFile(FtpUtil::settingsFilePath());

    // 64 characters, the length of a SHA-256 digest written in hex.
    const QString pin = QString(64, QLatin1Char('a'));
    FtpInfoHash pinned;
    // On success the test saves the returned hash itself, then reloads it to see the pin on "p"
    // and not on "q".
    QCOMPARE(FtpProfileStore().pinCertificate(id, host, port, pin, &pinned), stored);
    if (stored)
        QVERIFY(FtpUtil::saveFtpSettings(pinned));
    const FtpInfoHash infos = FtpUtil::loadFtpSettings();
    QCOMPARE(infos.value("p").trustedCertificateSha256, stored ? pin : QString());
    QVERIFY(infos.value("q").trustedCertificateSha256.isEmpty());
    // A refused pin leaves the file byte for byte as it was.
    if (!stored)
        QCOMPARE(readFile(FtpUtil::settingsFilePath()), before);
}

// Written out rather than through QTEST_GUILESS_MAIN, so that the bus address is replaced before
// the application object exists and before any test can reach the session bus.
int main(int argc, char *argv[])
{
    // No session bus, so no secret store: the file path of the profile code.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus");
    QCoreApplication app(argc, argv);
    TestFtpProfiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFtpProfiles.moc"
