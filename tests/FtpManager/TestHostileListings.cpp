// Names a server lists that must never become part of a path: the shared check, and removals against FTP
// and SFTP servers whose listings the test chooses.
#include "FtpManager/CFtpSocket.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "netkit/NetKit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

class TestHostileListings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainEntryName_data();
    void plainEntryName();
    void joinKeepsNamesBelowTheFolder();
    void hostileNames_data();
    void hostileNames();
};

void TestHostileListings::initTestCase()
{
    QVERIFY(qEnvironmentVariable("HOME").contains("quillet-test"));
    CFtpSocket::setKnownHostsFile(QDir::homePath() + "/known_hosts");
}

void TestHostileListings::plainEntryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    // A folder name the user typed: the same, but not only blanks.
    QTest::addColumn<bool>("folder");
    QTest::newRow("plain") << "demos" << true << true;
    QTest::newRow("blank and unicode") << QString::fromUtf8("Démo 2") << true << true;
    QTest::newRow("dots inside") << "a..b.txt" << true << true;
    QTest::newRow("dot file") << ".htaccess" << true << true;
    QTest::newRow("slash") << "a/b" << false << false;
    QTest::newRow("absolute") << "/abs-victim.txt" << false << false;
    QTest::newRow("steps up") << "../outside-victim.txt" << false << false;
    QTest::newRow("backslash") << "..\\outside-victim.txt" << false << false;
    QTest::newRow("dot") << "." << false << false;
    QTest::newRow("dot dot") << ".." << false << false;
    QTest::newRow("line feed") << "a\nb" << false << false;
    QTest::newRow("carriage return") << "a\rRMD x" << false << false;
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << false << false;
    QTest::newRow("tab") << "a\tb" << false << false;
    QTest::newRow("escape") << "a\x1b[2Jb" << false << false;
    QTest::newRow("DEL") << "a\x7f" << false << false;
    QTest::newRow("C1 control") << QString(QChar(0x85)) << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("only blanks") << "  " << true << false;
}

void TestHostileListings::plainEntryName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QFETCH(bool, folder);
    QCOMPARE(netkit::isPlainEntryName(name), plain);
    QCOMPARE(netkit::isPlainFolderName(name), folder);
}

void TestHostileListings::joinKeepsNamesBelowTheFolder()
{
    QCOMPARE(netkit::joinRemotePath("/www/My Demo", "/abs-victim.txt"),
             QString("/www/My Demo/abs-victim.txt"));
    QCOMPARE(netkit::joinRemotePath("/www/", "sub//a.txt"), QString("/www/sub/a.txt"));
    QCOMPARE(netkit::joinRemotePath("", "a"), QString("/a"));
    // A path of the caller's own may be absolute.
    QCOMPARE(netkit::resolveRemotePath("/www", "/other/x"), QString("/other/x"));
    QCOMPARE(netkit::resolveRemotePath("/www", "x"), QString("/www/x"));
    QCOMPARE(netkit::printableName(QString::fromLatin1("a\0b\tc", 5)), QString("a\\x00b\\x09c"));
}

void TestHostileListings::hostileNames_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    const QList<QPair<QString, bool>> names{
        {"../../outside-victim.txt", false},
        {"../../../outside-victim.txt", false},
        {"/abs-victim.txt", false},
        {"../../../victimdir", true},
        {"/victimdir", true},
        {"..\\..\\outside-victim.txt", false},
        {"tab\tname", false},
        {"escape\x1b[2J", false},
        {QString::fromLatin1("nul\0name", 8), false},
    };
    for (const Kind kind : {Kind::PyFtp, Kind::ParamikoSftp}) {
        for (const auto &[name, folder] : names) {
            // The SSH library ends a listed name at its first NUL: such a name never arrives whole.
            if (kind == Kind::ParamikoSftp && name.contains(QChar(0)))
                continue;
            TestSupport::newServerKindRow(kind, netkit::printableName(name)) << name << folder;
        }
    }
}

// A folder removal whose listing holds a name that could reach elsewhere deletes nothing at all and says
// which name; a leftover sweep over such a listing leaves that folder alone. What lies outside survives,
// though the server would resolve the names to real files there.
void TestHostileListings::hostileNames()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString suffix = CFtpSocket::temporaryUploadSuffix();
    QTemporaryDir config;
    const QString entriesFile = config.filePath("entries.json");
    const auto listInSub = [&](const QString &listed) {
        const QJsonArray entries{QJsonObject{{"name", listed}, {"dir", folder}, {"size", 5}}};
        return writeFile(entriesFile, QJsonDocument(QJsonObject{{"/www/My Demo/sub", entries}}).toJson());
    };
    QVERIFY(listInSub(name));
    TestServer::Options options;
    options.entriesFile = entriesFile;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);

    const QString root = server.localWritableFolder();
    const QStringList victims{
        "outside-victim.txt",          "www/outside-victim.txt",          "abs-victim.txt",
        "victimdir/keep.txt",          "www/victimdir/keep.txt",          "www/My Demo/abs-victim.txt",
        "outside-victim.txt" + suffix, "www/outside-victim.txt" + suffix, "abs-victim.txt" + suffix};
    const QStringList demo{"www/My Demo/index.html", "www/My Demo/sub/a.txt", "www/My Demo/sub/b" + suffix};
    for (const QString &file : victims + demo) {
        QVERIFY(QDir(root).mkpath(QFileInfo(file).path()));
        QVERIFY(writeFile(root + "/" + file, "keep"));
    }

    ConnectionSettings settings;
    settings.url = server.url();
    settings.protocol =
        kind == Kind::ParamikoSftp ? ConnectionSettings::Protocol::Sftp : ConnectionSettings::Protocol::Ftp;
    settings.trustedHostKey = server.hostKeyFingerprint();
    CFtpSocket socket(nullptr, settings, 1);
    QStringList reasons;
    connect(
        &socket, &CFtpSocket::commandDone, this,
        [&reasons](bool, const QString &, const QString &response) { reasons << response; },
        Qt::DirectConnection);
    bool loggedIn = false;
    connect(
        &socket, &CFtpSocket::loginComplete, this, [&loggedIn](bool ok, const QString &) { loggedIn = ok; },
        Qt::QueuedConnection);
    socket.connectToServer(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(loggedIn, 20000);

    QVERIFY(!socket.removeDir("www/My Demo", "My Demo"));
    QCOMPARE(reasons.size(), 1);
    QVERIFY2(reasons.first().contains(netkit::printableName(name)), qPrintable(reasons.first()));
    for (const QString &file : victims + demo)
        QVERIFY2(readFile(root + "/" + file) == "keep", qPrintable(file));

    // The sweep of leftovers: a listed leftover name that reaches out is not taken, nor anything else in
    // that folder; the folder above, listed plainly, is swept.
    QVERIFY(listInSub(name + suffix));
    QVERIFY(writeFile(root + "/www/My Demo/c" + suffix, "x"));
    const QStringList plan{"c,/", "d,/www/My Demo", "d,/www/My Demo/sub"};
    QVERIFY(socket.createRemoteFolders(plan, true));
    QVERIFY(!QFileInfo::exists(root + "/www/My Demo/c" + suffix));
    for (const QString &file : victims + demo)
        QVERIFY2(readFile(root + "/" + file) == "keep", qPrintable(file));
}

QTEST_GUILESS_MAIN(TestHostileListings)
#include "TestHostileListings.moc"
