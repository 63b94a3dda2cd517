// CFtpSocket against real FTP, FTPS and SFTP servers on 127.0.0.1.
#include "FtpManager/CFtpSocket.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "netkit/NetKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using TestSupport::randomBytes;
using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

namespace {} // namespace

// Collects what a connection reports, on the test's thread: the connection emits from pool threads.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(CFtpSocket *socket)
    {
        const auto queued = Qt::QueuedConnection;
        connect(
            socket, &CFtpSocket::socketConnected, this,
            [this](bool ok, const QString &text) { connected << qMakePair(ok, text); }, queued);
        connect(
            socket, &CFtpSocket::loginComplete, this,
            [this](bool ok, const QString &text) { logins << qMakePair(ok, text); }, queued);
        connect(
            socket, &CFtpSocket::loginFinished, this, [this] { ++loginFinished; }, queued);
        connect(
            socket, &CFtpSocket::listComplete, this,
            [this](const RemoteListing &listing) {
                listings << listing.entries;
                listTexts << listing.error;
                listed << listing.listed;
            },
            queued);
        connect(
            socket, &CFtpSocket::uploadComplete, this,
            [this](bool ok, const QString &text) { uploads << qMakePair(ok, text); }, queued);
        connect(
            socket, &CFtpSocket::downloadComplete, this,
            [this](bool ok, const QString &text) { downloads << qMakePair(ok, text); }, queued);
        connect(
            socket, &CFtpSocket::commandDone, this,
            [this](bool ok, const QString &command, const QString &) { commands << qMakePair(ok, command); },
            queued);
        connect(
            socket, &CFtpSocket::certificateUntrusted, this,
            [this](const QSslError &error) { sslErrors << error; }, queued);
        connect(
            socket, &CFtpSocket::hostKeyUntrusted, this,
            [this](const QString &, int, const QString &fingerprint) { hostKeys << fingerprint; }, queued);
        connect(
            socket, &CFtpSocket::cancelled, this, [this] { ++cancelled; }, queued);
    }

    QList<QPair<bool, QString>> connected;
    QList<QPair<bool, QString>> logins;
    int loginFinished = 0;
    QList<QList<QUrlInfo>> listings;
    QStringList listTexts;
    QList<bool> listed;
    QList<QPair<bool, QString>> uploads;
    QList<QPair<bool, QString>> downloads;
    QList<QPair<bool, QString>> commands;
    QList<QSslError> sslErrors;
    QStringList hostKeys;
    int cancelled = 0;
};

class TestCFtpSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listTransferAndFolders_data();
    void listTransferAndFolders();
    void wrongPasswordSpendsConnection();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void unknownHostKey();
    void unresolvableHostRetries();
    void uploadCountsOnlyUnderTheNameSent_data();
    void uploadCountsOnlyUnderTheNameSent();
    void cancelLargeUpload_data();
    void cancelLargeUpload();
    void refusedFolderCommands_data();
    void refusedFolderCommands();
    void listingPermissions();
    void remoteFolderPlan_data();
    void remoteFolderPlan();
    void removalStaysBelowThePathGiven_data();
    void removalStaysBelowThePathGiven();
    void removeDirKeepsLinkTargets_data();
    void removeDirKeepsLinkTargets();
    void refusedListingIsEmpty_data();
    void refusedListingIsEmpty();
    void listsThroughProxy_data();
    void listsThroughProxy();
    void busyGlobalPoolDoesNotStall();
    void sameNumberSharesLogFile();

private:
    QSslCertificate m_trusted;
};

void TestCFtpSocket::initTestCase()
{
    QVERIFY(qEnvironmentVariable("HOME").contains("quillet-test"));
    CFtpSocket::setKnownHostsFile(QDir::homePath() + "/known_hosts");
}

static ConnectionSettings sftpSettings()
{
    ConnectionSettings settings;
    settings.protocol = ConnectionSettings::Protocol::Sftp;
    return settings;
}

static CFtpSocket *makeSocket(const TestServer &server, QSslCertificate *trusted, int number = 1)
{
    const bool ssl = server.kind() == Kind::PyFtpExplicitTls || server.kind() == Kind::VsftpdExplicitTls ||
                     server.kind() == Kind::VsftpdImplicitTls || server.kind() == Kind::PureFtpdExplicitTls ||
                     server.kind() == Kind::ProftpdExplicitTls;
    ConnectionSettings settings =
        ConnectionSettings::fromFlags(server.url(), ssl, true, server.kind() != Kind::VsftpdImplicitTls, 1,
                                      server.kind() == Kind::Sftp, trusted ? *trusted : QSslCertificate());
    if (server.kind() == Kind::Sftp)
        settings.trustedHostKey = server.hostKeyFingerprint();
    return new CFtpSocket(nullptr, settings, number);
}

void TestCFtpSocket::listTransferAndFolders_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::PyFtpExplicitTls, Kind::VsftpdExplicitTls,
                                    Kind::VsftpdImplicitTls, Kind::PureFtpd, Kind::PureFtpdExplicitTls,
                                    Kind::Proftpd, Kind::ProftpdExplicitTls, Kind::Sftp});
}

void TestCFtpSocket::listTransferAndFolders()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString remoteRoot = server.localWritableFolder();
    QVERIFY(writeFile(remoteRoot + "/existing.txt", "hello"));
    QVERIFY(QDir(remoteRoot).mkdir("folder"));
    // vsftpd lists only what its unprivileged user may read.
    QFile::setPermissions(remoteRoot + "/existing.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);

    m_trusted = server.certificate();
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, &m_trusted, 3));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    const QString logFolder = local.filePath("publication");

    // Listing: connect, log in, then the folder the server lets us write to.
    const QString writable = kind == Kind::Sftp ? QString() : server.remoteWritableFolder();
    socket->list(logFolder, server.url(), writable);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QCOMPARE(recorder.connected.size(), 1);
    QVERIFY(recorder.connected.first().first);
    QCOMPARE(recorder.logins.size(), 1);
    QVERIFY2(recorder.logins.first().first, qPrintable(recorder.logins.first().second));
    QCOMPARE(recorder.loginFinished, 1);
    QCOMPARE(socket->state(), CFtpSocket::LoggedIn);
    QCOMPARE(socket->currentRemoteFolder(), server.remoteLoginFolder());
    QStringList names;
    for (const QUrlInfo &info : recorder.listings.first())
        names << info.name();
    names.sort();
    QCOMPARE(names, QStringList({"existing.txt", "folder"}));
    QCOMPARE(recorder.listTexts.first(), QString());

    // A binary file up and down, and an empty file, which must reach the server too.
    const QByteArray payload = randomBytes(400 * 1024 + 9);
    QVERIFY(writeFile(local.filePath("in.bin"), payload));
    QVERIFY(writeFile(local.filePath("empty.txt"), QByteArray()));
    const QString destinationFolder = kind == Kind::Sftp ? server.remoteWritableFolder() + "/" : QString();
    socket->setTransfer(server.url(), logFolder, local.filePath("in.bin"), destinationFolder + "data.bin",
                        true, nullptr);
    socket->slotTransferFile();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.uploads.size(), 1, 20000);
    QVERIFY2(recorder.uploads.last().first, qPrintable(recorder.uploads.last().second));
    QCOMPARE(readFile(remoteRoot + "/data.bin"), payload);

    QVERIFY(writeFile(remoteRoot + "/empty.txt", "old content"));
    QVERIFY(QFile::setPermissions(remoteRoot + "/empty.txt", QFileDevice::Permissions(0x6666)));
    socket->setTransfer(server.url(), logFolder, local.filePath("empty.txt"), destinationFolder + "empty.txt",
                        true, nullptr);
    socket->slotTransferFile();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.uploads.size(), 2, 20000);
    QVERIFY2(recorder.uploads.last().first, qPrintable(recorder.uploads.last().second));
    QCOMPARE(QFileInfo(remoteRoot + "/empty.txt").size(), 0);

    socket->setTransfer(server.url(), logFolder, local.filePath("missing.bin"), "missing.bin", true, nullptr);
    socket->slotTransferFile();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.uploads.size(), 3, 20000);
    QCOMPARE(recorder.uploads.last(),
             qMakePair(false, QString("ERROR : Failed to Open Local File [File Doesn't exists]")));

    const QString relativeToLogin = kind == Kind::VsftpdExplicitTls || kind == Kind::VsftpdImplicitTls
                                        ? QString("pub/data.bin")
                                        : QString("data.bin");
    QFile target(local.filePath("out.bin"));
    socket->setTransfer(server.url(), logFolder, relativeToLogin, local.filePath("out.bin"), false, &target);
    socket->slotTransferFile();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.downloads.size(), 1, 20000);
    QVERIFY2(recorder.downloads.last().first, qPrintable(recorder.downloads.last().second));
    QCOMPARE(readFile(local.filePath("out.bin")), payload);

    // Folder commands run synchronously. A new folder's path is taken below the login folder; on FTP
    // rename and remove act in the folder the listing moved to.
    QVERIFY(socket->makeDirectory(server.url(), QString(relativeToLogin).replace("data.bin", "newdir")));
    QVERIFY(QFileInfo(remoteRoot + "/newdir").isDir());
    QVERIFY(socket->renameDir("newdir", "newdir", "renamed"));
    QVERIFY(QFileInfo(remoteRoot + "/renamed").isDir());
    QVERIFY(QDir(remoteRoot).mkpath("renamed/sub/deeper"));
    // The servers' own accounts must be able to empty what the test made.
    for (const char *folder : {"/renamed/sub", "/renamed/sub/deeper"})
        QVERIFY(QFile::setPermissions(remoteRoot + folder, QFileDevice::Permissions(0x7777)));
    QVERIFY(writeFile(remoteRoot + "/renamed/sub/deeper/f.bin", payload));
    QVERIFY(writeFile(remoteRoot + "/renamed/top.txt", "x"));
    // Hidden from a plain listing on most servers, yet the removal must take it too.
    QVERIFY(writeFile(remoteRoot + "/renamed/sub/.htaccess", "deny"));
    QVERIFY(socket->removeDir("renamed", "renamed"));
    QVERIFY(!QFileInfo::exists(remoteRoot + "/renamed"));
    QTRY_COMPARE(recorder.commands.size(), 3);
    QCOMPARE(recorder.commands.at(0), qMakePair(true, QString("Make Dir")));
    QCOMPARE(recorder.commands.at(1), qMakePair(true, QString("Rename Folder")));
    QCOMPARE(recorder.commands.at(2), qMakePair(true, QString("Remove Folder")));

    // The connection's own log: one line per event, CR LF, no secrets.
    const QByteArray log = readFile(logFolder + "/logs/Log_FtpSocket_3.log");
    QVERIFY(log.contains("List command........\r\n"));
    QVERIFY(log.contains("Put Command Complete for File [" + local.filePath("in.bin").toUtf8() + "]\r\n"));
    QVERIFY(log.contains("MKD command.........\r\n"));
    QVERIFY(!log.contains(server.password().toUtf8()));

    socket->disconnectSocket();
    QTRY_COMPARE(socket->state(), CFtpSocket::Closed);
    QVERIFY(!socket->isConnected());
}

void TestCFtpSocket::wrongPasswordSpendsConnection()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    QUrl url = server.url();
    url.setPassword("wrong");
    socket->list(local.path(), url, QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.loginFinished, 1, 20000);
    QCOMPARE(recorder.logins.size(), 1);
    QVERIFY(!recorder.logins.first().first);
    QVERIFY2(recorder.logins.first().second.startsWith("ERROR LOGIN FAILED - 530"),
             qPrintable(recorder.logins.first().second));
    // The listing that asked for the log-in ends too, empty and with the reason.
    QTRY_COMPARE(recorder.listings.size(), 1);
    QCOMPARE(recorder.listTexts.first(), recorder.logins.first().second);
    const QByteArray log = readFile(local.filePath("logs/Log_FtpSocket_1.log"));
    QVERIFY(log.contains("Login Failed calling disconnectSocket\r\n"));

    // Spent: nothing starts any more, nothing is logged.
    const CFtpSocket::SocketState state = socket->state();
    socket->list(local.path(), server.url(), QString());
    socket->slotTransferFile();
    socket->connectSocket(server.host(), server.port());
    QVERIFY(!socket->makeDirectory(server.url(), "x"));
    QCOMPARE(socket->state(), state);
    QCOMPARE(readFile(local.filePath("logs/Log_FtpSocket_1.log")), log);
    QCOMPARE(recorder.listings.size(), 1);
    QVERIFY(recorder.commands.isEmpty());
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + "/x"));
}

void TestCFtpSocket::untrustedCertificate_data()
{
    TestSupport::addServerKindRows({Kind::PyFtpExplicitTls, Kind::VsftpdImplicitTls});
}

// The prompt hears about a self-signed server; once the user trusts it, the next connection gets in.
void TestCFtpSocket::untrustedCertificate()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    QSslCertificate trusted;
    {
        std::unique_ptr<CFtpSocket> socket(makeSocket(server, &trusted));
        Recorder recorder(socket.get());
        socket->list(local.path(), server.url(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.loginFinished, 1, 20000);
        QCOMPARE(recorder.sslErrors.size(), 1);
        QCOMPARE(recorder.sslErrors.first().certificate(), server.certificate());
        QCOMPARE(recorder.sslErrors.first().error(), QSslError::SelfSignedCertificate);
        QVERIFY(!recorder.logins.first().first);
        QVERIFY(recorder.logins.first().second.startsWith("ERROR LOGIN FAILED - certificate not trusted"));
        // The listing still ends, empty and with the reason.
        QTRY_COMPARE(recorder.listings.size(), 1);
        QVERIFY(recorder.listings.first().isEmpty());
        QCOMPARE(recorder.listTexts.first(), recorder.logins.first().second);
        trusted = recorder.sslErrors.first().certificate();
    }
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, &trusted));
    Recorder recorder(socket.get());
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QVERIFY(recorder.sslErrors.isEmpty());
    QVERIFY(recorder.logins.first().first);
}

void TestCFtpSocket::unknownHostKey()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    CFtpSocket::setKnownHostsFile(local.filePath("known_hosts"));
    {
        CFtpSocket socket(nullptr, sftpSettings(), 1);
        Recorder recorder(&socket);
        socket.list(local.path(), server.url(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.loginFinished, 1, 20000);
        QCOMPARE(recorder.hostKeys, QStringList({server.hostKeyFingerprint()}));
        QCOMPARE(recorder.connected.size(), 1);
        QVERIFY(!recorder.connected.first().first);
        QVERIFY2(recorder.connected.first().second.startsWith("ERROR - host key not trusted"),
                 qPrintable(recorder.connected.first().second));
        QVERIFY(recorder.logins.isEmpty());
        QCOMPARE(socket.state(), CFtpSocket::Unconnected);
    }
    {
        CFtpSocket socket(nullptr, sftpSettings(), 1);
        socket.setTrustedHostKey(server.hostKeyFingerprint());
        Recorder recorder(&socket);
        socket.list(local.path(), server.url(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
        QVERIFY(recorder.hostKeys.isEmpty());
    }
    // Recorded: a later connection needs no pin.
    CFtpSocket socket(nullptr, sftpSettings(), 1);
    Recorder recorder(&socket);
    socket.list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    CFtpSocket::setKnownHostsFile(QDir::homePath() + "/known_hosts");
}

// Five waits after a name failure, then "Could not establish connection"; the next failure is at once.
void TestCFtpSocket::unresolvableHostRetries()
{
    netkit::setUnresolvableHosts({"ftp.quillet.invalid"});
    CFtpSocket::setRetryDelayMs(30);
    QTemporaryDir local;
    QUrl url("ftp://user:secret@ftp.quillet.invalid:2121");
    CFtpSocket socket(nullptr, ConnectionSettings(), 4);
    Recorder recorder(&socket);
    socket.list(local.path(), url, QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.loginFinished, 1, 20000);
    QCOMPARE(recorder.connected,
             (QList<QPair<bool, QString>>{{false, "ERROR - Could not establish connection"}}));
    QCOMPARE(socket.state(), CFtpSocket::Unconnected);
    const QByteArray log = readFile(local.filePath("logs/Log_FtpSocket_4.log"));
    QCOMPARE(log.count("Retrying to connect....\r\n"), 5);

    socket.list(local.path(), url, QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.loginFinished, 2, 20000);
    QCOMPARE(recorder.connected.last(), qMakePair(false, QString("ERROR - Could not establish connection")));
    QCOMPARE(readFile(local.filePath("logs/Log_FtpSocket_4.log")).count("Retrying to connect....\r\n"), 5);
    QVERIFY(recorder.logins.isEmpty());

    // The folder commands know there is no connection, and say so.
    QVERIFY(!socket.makeDirectory(url, "x"));
    QVERIFY(!socket.removeDir("x", "x"));
    QTRY_COMPARE(recorder.commands,
                 (QList<QPair<bool, QString>>{{false, "Make Dir"}, {false, "Remove Folder"}}));
    netkit::setUnresolvableHosts({});
    CFtpSocket::setRetryDelayMs(5000);
}

void TestCFtpSocket::uploadCountsOnlyUnderTheNameSent_data()
{
    // stored: whether the server keeps the name as sent. pure-ftpd turns the leading blank of a bare name
    // into "_", but keeps a name that comes with its whole path, as uploads send it.
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("stored");
    using TestSupport::newServerKindRow;
    newServerKindRow(Kind::PureFtpd) << TestServer::Fault::None << true;
    newServerKindRow(Kind::Proftpd) << TestServer::Fault::None << true;
    newServerKindRow(Kind::PyFtp) << TestServer::Fault::None << true;
    newServerKindRow(Kind::PyFtp, "a server that changes the name") << TestServer::Fault::OwnNames << false;
    newServerKindRow(Kind::Sftp) << TestServer::Fault::None << true;
}

void TestCFtpSocket::uploadCountsOnlyUnderTheNameSent()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, stored);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("source.txt"), "payload"));
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    const QString folder = kind == Kind::Sftp ? server.remoteWritableFolder() + "/" : QString();
    const QString remoteRoot = server.localWritableFolder();

    // A good copy under the server's own name must not make the upload count either.
    QVERIFY(writeFile(remoteRoot + "/_leading blank.txt", "payload"));
    QVERIFY(QFile::setPermissions(remoteRoot + "/_leading blank.txt", QFileDevice::Permissions(0x6666)));
    socket->setTransfer(server.url(), local.path(), local.filePath("source.txt"),
                        folder + " leading blank.txt", true, nullptr);
    socket->slotTransferFile();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.uploads.size(), 1, 20000);
    const bool confirmed = recorder.uploads.first().first;
    QCOMPARE(confirmed, stored);
    QCOMPARE(QFileInfo::exists(remoteRoot + "/ leading blank.txt"), stored);
    if (!stored)
        QVERIFY2(recorder.uploads.first().second.contains("did not keep the name sent"),
                 qPrintable(recorder.uploads.first().second));
    QCOMPARE(readFile(remoteRoot + "/_leading blank.txt"), QByteArray("payload"));
    socket.reset();
}

void TestCFtpSocket::cancelLargeUpload_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

void TestCFtpSocket::cancelLargeUpload()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    const QString big = local.filePath("big.bin");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(1) << 31));
    }
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    const QString destination = kind == Kind::Sftp ? server.remoteWritableFolder() + "/big.bin" : "big.bin";
    // A good copy is on the server already: a cancelled upload must leave it as it was.
    const QString live = server.localWritableFolder() + "/big.bin";
    QVERIFY(writeFile(live, "the good copy"));
    QVERIFY(QFile::setPermissions(live, QFileDevice::Permissions(0x6666)));
    socket->setTransfer(server.url(), local.path(), big, destination, true, nullptr);
    socket->slotTransferFile();
    const QString remote = live + CFtpSocket::temporaryUploadSuffix();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(remote).size() > 200000, 20000);
    socket->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.cancelled, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), CFtpSocket::Closed, 10000);
    // Stopped: once the server has written what was already under way, the file no longer grows,
    // and no completion is reported.
    qint64 size = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const qint64 before = QFileInfo(remote).size();
            QTest::qWait(500);
            size = QFileInfo(remote).size();
            return size == before;
        }(),
        10000);
    QVERIFY(size < (qint64(1) << 31));
    QVERIFY(recorder.uploads.isEmpty());
    QCOMPARE(readFile(live), QByteArray("the good copy"));
    socket.reset();
}

void TestCFtpSocket::refusedFolderCommands_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("remove empty name") << "remove"
                                       << "victim"
                                       << "";
    QTest::newRow("remove dot") << "remove"
                                << "victim"
                                << ".";
    QTest::newRow("remove dot dot") << "remove"
                                    << "victim/.."
                                    << "..";
    QTest::newRow("remove with line break") << "remove"
                                            << "victim\r\nRMD x"
                                            << "victim";
    QTest::newRow("make with line break") << "make"
                                          << "new\r\nDELE victim/keep.txt"
                                          << "";
    QTest::newRow("rename to dot dot") << "rename"
                                       << "victim"
                                       << "..";
    QTest::newRow("rename to empty") << "rename"
                                     << "victim"
                                     << "";
    QTest::newRow("remove with empty path") << "remove"
                                            << ""
                                            << "victim";
}

// Nothing is sent for these names, and nothing on the server changes.
void TestCFtpSocket::refusedFolderCommands()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, name);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir(server.localWritableFolder()).mkpath("victim"));
    QVERIFY(writeFile(server.localWritableFolder() + "/victim/keep.txt", "keep"));
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    bool ok = true;
    if (operation == "remove")
        ok = socket->removeDir(path, name);
    else if (operation == "make")
        ok = socket->makeDirectory(server.url(), path);
    else
        ok = socket->renameDir(path, "victim", name);
    QVERIFY(!ok);
    QCOMPARE(readFile(server.localWritableFolder() + "/victim/keep.txt"), QByteArray("keep"));
    QCOMPARE(QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"victim"}));
}

// Permission bits and access flags from the listing's permission text and owner.
// Permissions, owners and links as a Unix-style LIST shows them.
void TestCFtpSocket::listingPermissions()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::NoMlsd;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString root = server.localWritableFolder();
    QVERIFY(writeFile(root + "/private.bin", "p"));
    QVERIFY(writeFile(root + "/public.txt", "p"));
    QVERIFY(QFile::setPermissions(root + "/private.bin", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                             QFileDevice::ExeGroup));
    QVERIFY(QFile::setPermissions(root + "/public.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(QFile::link(root + "/public.txt", root + "/link.txt"));
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), "/");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QHash<QString, QUrlInfo> byName;
    for (const QUrlInfo &info : recorder.listings.first())
        byName.insert(info.name(), info);
    QCOMPARE(byName.size(), 3);
    const QUrlInfo privateFile = byName.value("private.bin");
    QCOMPARE(privateFile.permissions(), 0750);
    // The files belong to the server's account, not to the user who logged in.
    QVERIFY(privateFile.owner() != server.userName());
    QVERIFY(!privateFile.isReadable());
    QVERIFY(!privateFile.isWritable());
    QVERIFY(privateFile.isFile());
    QVERIFY(!privateFile.isDir());
    QVERIFY(privateFile.lastModified().isValid());
    const QUrlInfo publicFile = byName.value("public.txt");
    QCOMPARE(publicFile.permissions(), 0644);
    QVERIFY(publicFile.isReadable());
    QVERIFY(!publicFile.isWritable());
    QCOMPARE(publicFile.size(), 1);
    const QUrlInfo link = byName.value("link.txt");
    QVERIFY(link.isSymLink());
    QVERIFY(!link.isFile());
}

void TestCFtpSocket::remoteFolderPlan_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::PureFtpd, Kind::Sftp});
}

void TestCFtpSocket::remoteFolderPlan()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    m_trusted = server.certificate();
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, &m_trusted));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    const QString base = server.remoteWritableFolder() == "/" ? QString() : server.remoteWritableFolder();
    const QStringList plan{"c," + socket->currentRemoteFolder() + "/", "d," + base + "/My, Demo",
                           "d," + base + "/My, Demo/assets", "d," + base + "//My, Demo/assets/project"};
    QVERIFY(socket->createRemoteFolders(plan));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/My, Demo/assets/project").isDir());
    // Again: existing folders are fine.
    QVERIFY(socket->createRemoteFolders(plan));
    QVERIFY(socket->createRemoteFolders({}));

    // Over folders that may hold what failed uploads left, those go and nothing else does, whichever way
    // the server lets the folders be looked into; a new folder among them is made.
    const QString demo = server.localWritableFolder() + "/My, Demo";
    const QString suffix = CFtpSocket::temporaryUploadSuffix();
    const QStringList leftovers{"/index.html" + suffix, "/assets/.htaccess" + suffix,
                                "/assets/project/a b.png" + suffix};
    const QStringList kept{"/index.html", "/assets/project/keep" + suffix + ".txt"};
    for (const QString &file : leftovers + kept)
        QVERIFY(writeFile(demo + file, "x"));
    QStringList again = plan;
    again.insert(3, "d," + base + "/My, Demo/assets/new");
    QVERIFY(socket->createRemoteFolders(again, true));
    for (const QString &file : leftovers)
        QVERIFY2(!QFileInfo::exists(demo + file), qPrintable(file));
    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(demo + file), qPrintable(file));
    QVERIFY(QFileInfo(demo + "/assets/new").isDir());
}

void TestCFtpSocket::removalStaysBelowThePathGiven_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    using TestSupport::newServerKindRow;
    // vsftpd logs in at "/", where a removal of the login folder empties the whole account.
    for (const Kind kind : {Kind::VsftpdExplicitTls, Kind::PureFtpd, Kind::Sftp}) {
        const QString pub = kind == Kind::VsftpdExplicitTls ? QStringLiteral("pub/") : QString();
        newServerKindRow(kind, "dot") << "."
                                      << "victim";
        newServerKindRow(kind, "steps back up") << pub + "victim/.."
                                                << "victim";
        newServerKindRow(kind, "root") << "/"
                                       << "victim";
        newServerKindRow(kind, "empty") << ""
                                        << "victim";
        newServerKindRow(kind, "name of another folder") << pub + "victim"
                                                         << "other";
    }
    newServerKindRow(Kind::VsftpdExplicitTls, "the login folder by its name") << "/"
                                                                              << "";
    newServerKindRow(Kind::PureFtpd, "the login folder by its name") << "/"
                                                                     << "";
}

void TestCFtpSocket::removalStaysBelowThePathGiven()
{
    QFETCH(Kind, kind);
    QFETCH(QString, path);
    QFETCH(QString, name);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString root = server.localWritableFolder();
    for (const char *folder : {"victim/inner", "other"}) {
        QVERIFY(QDir(root).mkpath(folder));
        QVERIFY(writeFile(root + "/" + folder + "/keep.txt", "keep"));
    }
    // Owned by the server's account, so that a wrong removal would really go through.
    const QString owner = kind == Kind::Sftp ? server.userName() : QStringLiteral("daemon");
    QCOMPARE(QProcess::execute("chown", {"-R", owner + ":", root + "/victim", root + "/other"}), 0);
    m_trusted = server.certificate();
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, &m_trusted));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QVERIFY(!socket->removeDir(path, name));
    QCOMPARE(readFile(root + "/victim/inner/keep.txt"), QByteArray("keep"));
    QCOMPARE(readFile(root + "/other/keep.txt"), QByteArray("keep"));
}

void TestCFtpSocket::removeDirKeepsLinkTargets_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    // pyftpdlib's MLSD gives a link the type of its target; its LIST marks links; MS-DOS style has none.
    TestSupport::newServerKindRow(Kind::PyFtp, "MLSD") << TestServer::Fault::None;
    TestSupport::newServerKindRow(Kind::PyFtp, "Unix LIST") << TestServer::Fault::NoMlsd;
    TestSupport::newServerKindRow(Kind::PyFtp, "MS-DOS LIST") << TestServer::Fault::DosListing;
    TestSupport::newServerKindRow(Kind::Sftp) << TestServer::Fault::None;
}

// A link inside a removed folder goes as a link; the folder it points to keeps its files.
void TestCFtpSocket::removeDirKeepsLinkTargets()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString root = server.localWritableFolder();
    QVERIFY(QDir(root).mkpath("outside"));
    QVERIFY(writeFile(root + "/outside/precious.txt", "precious"));
    QVERIFY(QDir(root).mkpath("demo/inner"));
    for (const char *folder : {"/demo", "/demo/inner"})
        QVERIFY(QFile::setPermissions(root + folder, QFileDevice::Permissions(0x7777)));
    QVERIFY(writeFile(root + "/demo/inner/page.html", "x"));
    QVERIFY(QFile::link(root + "/outside", root + "/demo/inner/link"));
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QVERIFY(socket->removeDir("demo", "demo"));
    QVERIFY(!QFileInfo::exists(root + "/demo"));
    QCOMPARE(readFile(root + "/outside/precious.txt"), QByteArray("precious"));
}

void TestCFtpSocket::refusedListingIsEmpty_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

// A folder that cannot be listed answers with an empty listing; the response says why.
void TestCFtpSocket::refusedListingIsEmpty()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), "no/such/folder");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QVERIFY(recorder.listings.first().isEmpty());
    QVERIFY(!recorder.listed.first());
    QVERIFY(!recorder.listTexts.first().isEmpty());
    if (kind == Kind::PyFtp)
        QVERIFY2(recorder.listTexts.first().startsWith("550"), qPrintable(recorder.listTexts.first()));
    // The connection stays usable.
    QVERIFY(writeFile(server.localWritableFolder() + "/later.txt", "x"));
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 2, 20000);
    QCOMPARE(recorder.listings.last().size(), 1);
    QVERIFY(recorder.listed.last());
}

void TestCFtpSocket::listsThroughProxy_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

void TestCFtpSocket::listsThroughProxy()
{
    QFETCH(Kind, kind);
    TestServer proxy(Kind::HttpConnectProxy);
    QUILLET_START_SERVER(proxy);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(writeFile(server.localWritableFolder() + "/seen.txt", "x"));
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    socket->setProxy(proxy.host(), proxy.port());
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    QCOMPARE(recorder.listings.first().size(), 1);
    QCOMPARE(recorder.listings.first().first().name(), QString("seen.txt"));
    QVERIFY(proxy.proxyTunnels().contains(QString("127.0.0.1:%1").arg(server.port())));
    const QByteArray log = readFile(local.filePath("logs/Log_FtpSocket_1.log"));
    QVERIFY(log.contains(
        QString("CFtpSocket::connectSocket : connecting using Proxy Host [127.0.0.1] on Port [%1]")
            .arg(proxy.port())
            .toUtf8()));
}

// The publication build may fill Qt's global pool; connections run on a pool of their own.
void TestCFtpSocket::busyGlobalPoolDoesNotStall()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QThreadPool *global = QThreadPool::globalInstance();
    const int oldMax = global->maxThreadCount();
    global->setMaxThreadCount(1);
    QSemaphore release;
    global->start([&release] { release.acquire(); });
    std::unique_ptr<CFtpSocket> socket(makeSocket(server, nullptr));
    Recorder recorder(socket.get());
    QTemporaryDir local;
    socket->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    release.release();
    global->waitForDone(5000);
    global->setMaxThreadCount(oldMax);
}

void TestCFtpSocket::sameNumberSharesLogFile()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    const QString logFile = local.filePath("logs/Log_FtpSocket_7.log");
    {
        std::unique_ptr<CFtpSocket> first(makeSocket(server, nullptr, 7));
        Recorder recorder(first.get());
        first->list(local.path(), server.url(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    }
    const QByteArray firstLog = readFile(logFile);
    QCOMPARE(firstLog.count("List command........\r\n"), 1);
    std::unique_ptr<CFtpSocket> second(makeSocket(server, nullptr, 7));
    Recorder recorder(second.get());
    second->list(local.path(), server.url(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.listings.size(), 1, 20000);
    const QByteArray secondLog = readFile(logFile);
    QCOMPARE(secondLog.count("List command........\r\n"), 1);
    QVERIFY(secondLog.startsWith("CFtpSocket::slotSocketConnected entered\r\n"));
}

QTEST_GUILESS_MAIN(TestCFtpSocket)
#include "TestCFtpSocket.moc"
