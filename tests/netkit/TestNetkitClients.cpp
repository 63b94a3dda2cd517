// The FTP and SFTP client layer against real servers on 127.0.0.1.
#include "TestFiles.h"
#include "TestServers.h"
#include "netkit/FailureKind.h"
#include "netkit/FtpClient.h"
#include "netkit/SftpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

using TestSupport::makeEmptyFiles;
using TestSupport::randomBytes;
using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

// Registers the fault enum so rows can carry a TestServer::Fault column and QFETCH can read it.
Q_DECLARE_METATYPE(TestServer::Fault)

namespace {

// Maps a server kind to the FTP TLS mode the client must use: the four explicit-TLS kinds give
// Explicit, VsftpdImplicitTls alone gives Implicit, and every other kind, plain or not FTP at all,
// falls to None.
netkit::FtpTls tlsOf(Kind kind)
{
    switch (kind) {
    case Kind::PyFtpExplicitTls:
    case Kind::VsftpdExplicitTls:
    case Kind::PureFtpdExplicitTls:
    case Kind::ProftpdExplicitTls:
        return netkit::FtpTls::Explicit;
    case Kind::VsftpdImplicitTls:
        return netkit::FtpTls::Implicit;
    default:
        return netkit::FtpTls::None;
    }
}

// Points the client at the test server with the TLS mode of its kind and passive mode on; callers
// that need active mode set it again afterwards. With trustCertificate false no certificate is
// pinned, which ftpUntrustedCertificate needs to see the refusal.
void configure(netkit::FtpClient &client, const TestServer &server, bool trustCertificate = true)
{
    client.setHost(server.host());
    client.setPort(server.port());
    client.setTls(tlsOf(server.kind()));
    client.setPassive(true);
    if (trustCertificate)
        client.setTrustedCertificate(server.certificate());
}

// login is tried only when connectOnly succeeded, so after a failed connect lastErrorText holds
// the connect failure.
bool ftpLogin(netkit::FtpClient &client, const TestServer &server)
{
    return client.connectOnly() && client.login(server.userName(), server.password());
}

// The host key is pinned before connect, since an unknown key makes connect fail; the home folder
// logIn reports is not used.
bool sftpLogin(netkit::SftpClient &client, const TestServer &server)
{
    client.setTrustedHostKey(server.hostKeyFingerprint());
    QString home;
    return client.connect(server.host(), server.port()) &&
           client.logIn(server.userName(), server.password(), &home);
}

// Counts plain files, hidden ones included, but not folders; used to watch a removal make
// progress.
qint64 fileCount(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).size();
}

// The process's peak memory since resetPeakMemory(), in MiB.
void resetPeakMemory()
{
    // Writing "5" to the Linux clear_refs file resets the process's peak resident size (VmHWM). If
    // the file cannot be opened nothing is reset and the later peak still counts from before.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Reads the VmHWM line of /proc/self/status, e.g. "VmHWM:   204800 kB": mid(6) drops the tag, the
// first blank-separated field is the size in kB, and dividing by 1024 gives 200 MiB. Returns -1
// when the file cannot be read or has no such line.
qint64 peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

} // namespace

// A server whose programs are missing skips the test; one that is there but does not start fails it.
class TestNetkitClients : public QObject
{
    Q_OBJECT

private slots:
    // Each X_data slot fills the rows of the slot X after it; QtTest runs X once per row.
    void ftpRoundTrip_data();
    void ftpRoundTrip();
    void ftpUploadsNeverWaitBlind_data();
    void ftpUploadsNeverWaitBlind();
    void ftpUploadRoute_data();
    void ftpUploadRoute();
    void ftpNewFileFailures_data();
    void ftpNewFileFailures();
    void ftpCutShortListingIsNotTrusted();
    void replaceKeepsTheLiveFile_data();
    void replaceKeepsTheLiveFile();
    void ftpOneRefusedRenameFailsOnlyItsFile_data();
    void ftpOneRefusedRenameFailsOnlyItsFile();
    void ftpBusyFileIsNeverWrittenInPlace();
    void sftpReplaceTakesTheLiveNameInOneStep();
    void ftpStatusListing_data();
    void ftpStatusListing();
    void ftpWrongPassword_data();
    void ftpWrongPassword();
    void ftpUntrustedCertificate_data();
    void ftpUntrustedCertificate();
    void ftpServerFaults_data();
    void ftpServerFaults();
    void ftpTooManyConnections();
    void ftpPlanOverExistingFoldersKeepsTheConnection_data();
    void ftpPlanOverExistingFoldersKeepsTheConnection();
    void ftpRefusedNames_data();
    void ftpRefusedNames();
    void ftpTreeDeleteKeepsLinkTargets();
    void ftpThroughProxy_data();
    void ftpThroughProxy();
    void abortLargeUpload_data();
    void abortLargeUpload();
    void unresolvableHost();
    void ftpListingLimits_data();
    void ftpListingLimits();
    void sftpListingLimits();
    void ftpRemovesHundredThousandNames();
    void ftpAbortEndsARunOfCommands();
    void ftpRefusedMlsdFallsBackToList();
    void ftpBusyListingIsAFailure_data();
    void ftpBusyListingIsAFailure();
    void ftpRefusedSizeTakesSizesFromListings();
    void ftpDosListingKeepsLeadingBlanks_data();
    void ftpDosListingKeepsLeadingBlanks();
    void ftpPlaceholderReplyIsMadeReadable();
    void sftpRoundTrip();
    void sftpUploadSizes_data();
    void sftpUploadSizes();
    void sftpRefusedWriteNamesTheReason();
    void sftpBareWriteFailureAsksTheDisk_data();
    void sftpBareWriteFailureAsksTheDisk();
    void sftpUnreadableFolderSaysSo();
    void sftpHostKey();
    void sftpWrongPassword();
    void stopEndsOpenSessions_data();
    void stopEndsOpenSessions();
};

void TestNetkitClients::ftpRoundTrip_data()
{
    // Adds the server kind column that QFETCH(Kind, kind) reads; the passive column follows it.
    TestSupport::addServerKindColumn();
    QTest::addColumn<bool>("passive");
    // PyFtp is run in both modes; the TLS kinds only passive.
    TestSupport::newServerKindRow(Kind::PyFtp, "passive") << true;
    TestSupport::newServerKindRow(Kind::PyFtp, "active") << false;
    TestSupport::newServerKindRow(Kind::PyFtpExplicitTls) << true;
    TestSupport::newServerKindRow(Kind::VsftpdExplicitTls) << true;
    TestSupport::newServerKindRow(Kind::VsftpdImplicitTls) << true;
}

// Log-in, folders, a binary file both ways, a zero-byte file, the listing and a tree delete.
void TestNetkitClients::ftpRoundTrip()
{
    QFETCH(Kind, kind);
    QFETCH(bool, passive);
    // Each row starts its own server, so no state carries from one row to the next.
    TestServer server(kind);
    QUILLET_START_SERVER(server);

    netkit::FtpClient client;
    configure(client, server);
    // Overrides the passive mode configure set, so the "active" row really runs in active mode.
    client.setPassive(passive);
    QVERIFY2(client.connectOnly(), qPrintable(client.lastErrorText()));
    QVERIFY2(client.login(server.userName(), server.password()), qPrintable(client.lastErrorText()));
    QVERIFY(client.isConnected());
    // The folder after log-in must be the server's log-in folder, before any change of folder.
    QCOMPARE(client.currentRemoteDir(), server.remoteLoginFolder());
    QVERIFY2(client.changeRemoteDir(server.remoteWritableFolder()), qPrintable(client.lastErrorText()));

    // A name with a blank must reach the server whole; the check looks at the server's own disk.
    QVERIFY2(client.createRemoteDir("demo folder"), qPrintable(client.lastErrorText()));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/demo folder").isDir());
    QVERIFY2(client.renameRemoteFile("demo folder", "renamed"), qPrintable(client.lastErrorText()));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/renamed").isDir());
    // The following uploads and listing happen inside "renamed", so the expected paths below all
    // include it.
    QVERIFY(client.changeRemoteDir("renamed"));

    QTemporaryDir local;
    // 700 * 1024 + 17 = 716817 bytes, so the file does not end on a round number of KiB.
    const QByteArray payload = randomBytes(700 * 1024 + 17);
    QVERIFY(writeFile(local.filePath("in.bin"), payload));
    QVERIFY(writeFile(local.filePath("empty.txt"), QByteArray()));
    QVERIFY2(client.putFile(local.filePath("in.bin"), "data.bin"), qPrintable(client.lastErrorText()));
    QVERIFY2(client.putFile(local.filePath("empty.txt"), "empty.txt"), qPrintable(client.lastErrorText()));
    QCOMPARE(readFile(server.localWritableFolder() + "/renamed/data.bin"), payload);
    QVERIFY(QFileInfo(server.localWritableFolder() + "/renamed/empty.txt").isFile());
    // A zero-byte upload must still create the file on the server, with size 0.
    QCOMPARE(QFileInfo(server.localWritableFolder() + "/renamed/empty.txt").size(), 0);

    QVERIFY2(client.getFile("data.bin", local.filePath("out.bin")), qPrintable(client.lastErrorText()));
    QCOMPARE(readFile(local.filePath("out.bin")), payload);
    QVERIFY2(client.getFile("empty.txt", local.filePath("out.txt")), qPrintable(client.lastErrorText()));
    QVERIFY(QFileInfo(local.filePath("out.txt")).isFile());

    QVERIFY(client.createRemoteDir("sub"));
    QList<netkit::FtpEntry> entries;
    QVERIFY2(client.listCurrentDir(&entries), qPrintable(client.lastErrorText()));
    // Expect exactly data.bin, empty.txt and sub; after the sort by name they sit at indexes 0, 1
    // and 2.
    QCOMPARE(entries.size(), 3);
    std::sort(entries.begin(), entries.end(),
              [](const netkit::FtpEntry &a, const netkit::FtpEntry &b) { return a.name < b.name; });
    QCOMPARE(entries.at(0).name, QString("data.bin"));
    QCOMPARE(entries.at(0).size, qint64(payload.size()));
    QVERIFY(!entries.at(0).isDirectory);
    // Nine characters, e.g. "rw-r--r--": the permission bits only, with no file-type letter in
    // front.
    QCOMPARE(entries.at(0).permissions.size(), 9);
    QVERIFY(entries.at(0).permissions.startsWith("rw"));
    QVERIFY(!entries.at(0).owner.isEmpty());
    QVERIFY(entries.at(0).lastModified.isValid());
    // The time must lie within 180 s of now in UTC; a listing time taken in the wrong time zone
    // would miss by hours.
    QVERIFY(qAbs(entries.at(0).lastModified.secsTo(QDateTime::currentDateTimeUtc())) < 180);
    QCOMPARE(entries.at(2).name, QString("sub"));
    QVERIFY(entries.at(2).isDirectory);

    // A nested tree below the current folder goes; the folder itself stays.
    QVERIFY(client.changeRemoteDir("sub"));
    QVERIFY(client.createRemoteDir("deeper"));
    QVERIFY(client.putFile(local.filePath("in.bin"), "deeper/x.bin"));
    QVERIFY(client.changeRemoteDir(".."));
    // Run from "renamed", so data.bin, empty.txt and the whole sub tree go while "renamed" itself
    // stays, empty.
    QVERIFY2(client.deleteTree(), qPrintable(client.lastErrorText()));
    QVERIFY(QDir(server.localWritableFolder() + "/renamed")
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(client.changeRemoteDir(".."));
    // Only once empty can "renamed" be removed from its parent.
    QVERIFY2(client.removeRemoteDir("renamed"), qPrintable(client.lastErrorText()));
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + "/renamed"));

    // A refused download keeps the server's reply code for the caller.
    QVERIFY(!client.getFile("missing.bin", local.filePath("missing.bin")));
    QVERIFY2(client.lastErrorText().startsWith("550"), qPrintable(client.lastErrorText()));

    // The plan creates nested folders and accepts ones that exist.
    QVERIFY2(client.putPlan("c," + server.remoteWritableFolder() + "/\r\nd,plan\r\nd,plan/a\r\nd,plan/a\r\n",
                            local.filePath("plan.log")),
             qPrintable(client.lastErrorText()));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/plan/a").isDir());
    // The log gets one CRLF-ended line per plan line: four lines, four line ends.
    QCOMPARE(readFile(local.filePath("plan.log")).count("\r\n"), 4);
    // After disconnect isConnected must report false.
    QVERIFY(client.disconnect());
    QVERIFY(!client.isConnected());
}

void TestNetkitClients::ftpUploadsNeverWaitBlind_data()
{
    // Several server kinds, since the stall between files depends on the server's and libcurl's
    // timing.
    TestSupport::addServerKindRows(
        {Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::PureFtpdExplicitTls, Kind::Proftpd});
}

// Between two files libcurl may name nothing to wait on while the next data connection is still to be
// opened; a wait taken then holds the upload up for its whole length, the stall of about a second per
// file that some uploads showed. A run of files must never take such a wait.
void TestNetkitClients::ftpUploadsNeverWaitBlind()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QVERIFY(client.changeRemoteDir(server.remoteWritableFolder()));
    QVERIFY2(client.createRemoteDir("many"), qPrintable(client.lastErrorText()));
    QTemporaryDir local;
    const QByteArray payload = randomBytes(3000);
    QVERIFY(writeFile(local.filePath("page.html"), payload));
    // One hundred small files in a row; a stall of about a second each would be plain in the run's
    // length, and blindWaits counts such waits directly.
    constexpr int kFiles = 100;
    for (int i = 0; i < kFiles; ++i) {
        // Each name has a blank in it and goes into the folder "many" made just above.
        const QString name = QStringLiteral("many/page %1.html").arg(i);
        QString note;
        // Each file goes up with its own ".part" temporary name; the note reports extra
        // information from the upload.
        QVERIFY2(client.putFileAtomically(local.filePath("page.html"), name, name + ".part", &note),
                 qPrintable(client.lastErrorText()));
    }
    // All 100 files must be there, none lost to a temporary name.
    QCOMPARE(QDir(server.localWritableFolder() + "/many").entryList(QDir::Files).size(), kFiles);
    // One file in the middle is checked byte for byte.
    QCOMPARE(readFile(server.localWritableFolder() + "/many/page 39.html"), payload);
    // The client's counter of waits with nothing to wait on must stay 0 for the whole run.
    QCOMPARE(client.blindWaits(), 0);
    // Under TLS libcurl waits on the data connection alone while a reply comes on the control connection.
    QCOMPARE(client.lateReplies(), 0);
}

// A file goes up under its own name only where a fresh listing of its folder, or the folder's creation,
// shows the name free: anywhere else a live file may be there, and the upload takes a temporary name and
// a rename. pyftpdlib's log names every rename.
void TestNetkitClients::ftpUploadRoute_data()
{
    // How the client learnt the folder: listed, made, made by a plan, unknown, renamed.
    QTest::addColumn<QString>("known");
    // Name of a file put into the folder before the upload, on the server's disk; empty for none.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<TestServer::Fault>("fault");
    // Whether the server's log must show the ".part" name, that is whether the upload took a
    // temporary name and a rename.
    QTest::addColumn<bool>("renamed");
    const auto none = TestServer::Fault::None;
    QTest::newRow("new name in a listed folder") << "listed"
                                                 << "other.html"
                                                 << "page.html" << 3000 << none << false;
    QTest::newRow("empty file in a folder just made") << "made"
                                                      << ""
                                                      << "empty.txt" << 0 << none << false;
    QTest::newRow("new folder of an upload plan") << "plan"
                                                  << ""
                                                  << "page.html" << 3000 << none << false;
    QTest::newRow("folder never listed") << "unknown"
                                         << ""
                                         << "page.html" << 3000 << none << true;
    QTest::newRow("listed name") << "listed"
                                 << "page.html"
                                 << "page.html" << 3000 << none << true;
    // The listed "Page.HTML" blocks "page.html", so a name matches without regard to case.
    QTest::newRow("listed name in another case") << "listed"
                                                 << "Page.HTML"
                                                 << "page.html" << 3000 << none << true;
    // Decomposed and precomposed forms of the same letter count as one name, so the upload takes
    // the rename.
    QTest::newRow("listed name in another Unicode form")
        << "listed" << QString::fromUtf8("e\xcc\x81.html") << QString::fromUtf8("\xc3\xa9.html") << 3000
        << none << true;
    // 300 * 1024 = 307200 bytes: even in a folder just made, a file this large goes by temporary
    // name and rename.
    QTest::newRow("large new file") << "made"
                                    << ""
                                    << "big.bin" << 300 * 1024 << none << true;
    // The client made "t", but another folder was then renamed onto it, so its knowledge of "t" is
    // stale and the upload takes the rename.
    QTest::newRow("folder renamed into place") << "renamed"
                                               << "page.html"
                                               << "page.html" << 3000 << none << true;
    // Without SIZE a new file in a folder just made still goes under its own name; the follow-up
    // below covers the next file.
    QTest::newRow("server without SIZE") << "made"
                                         << ""
                                         << "page.html" << 3000 << TestServer::Fault::NoSize << false;
}

void TestNetkitClients::ftpUploadRoute()
{
    QFETCH(QString, known);
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, renamed);
    TestServer::Options options;
    options.fault = fault;
    // Only the PyFtp server is used, since the checks read its log of commands.
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString log = server.workPath() + QStringLiteral("/server.log");
    // The folder "t" as seen on the server's own disk.
    const QString remote = server.localWritableFolder() + "/t";
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QVERIFY(client.changeRemoteDir(server.remoteWritableFolder()));

    // For "renamed" the file is placed in "elsewhere", which later takes the name "t"; for every
    // other case it goes into "t" itself.
    const QString holder = known == "renamed" ? server.localWritableFolder() + "/elsewhere" : remote;
    // For "made" and "renamed" the client itself creates "t", so it knows the folder as new and
    // empty.
    if (known == "made" || known == "renamed")
        QVERIFY2(client.createRemoteDir("t"), qPrintable(client.lastErrorText()));
    // The plan makes "t"; an empty log path is passed, so no log is written.
    if (known == "plan")
        QVERIFY2(client.putPlan("c," + server.remoteWritableFolder() + "\r\nd,t\r\n", QString()),
                 qPrintable(client.lastErrorText()));
    // Creates the folder behind the client's back where the client did not make it; for "made" it
    // is already there.
    QVERIFY(QDir().mkpath(holder));
    // Put in place before any listing, so a listing taken below sees it.
    if (!existing.isEmpty())
        QVERIFY(writeFile(holder + "/" + existing, "the good copy"));
    // The listing is taken from inside "t" and the client goes back up, so the later path "t/..."
    // starts from the writable folder.
    if (known == "listed") {
        QList<netkit::FtpEntry> entries;
        QVERIFY(client.changeRemoteDir("t"));
        QVERIFY2(client.listCurrentDir(&entries), qPrintable(client.lastErrorText()));
        QVERIFY(client.changeRemoteDir(".."));
    } else if (known == "renamed") {
        // The folder the client made is removed on disk, then "elsewhere", which holds the
        // existing file, is renamed onto "t" by the client.
        QVERIFY(QDir(remote).removeRecursively());
        QVERIFY2(client.renameRemoteFile("elsewhere", "t"), qPrintable(client.lastErrorText()));
    }

    QTemporaryDir local;
    const QByteArray payload = randomBytes(size);
    QVERIFY(writeFile(local.filePath("source"), payload));
    QString note;
    QVERIFY2(client.putFileAtomically(local.filePath("source"), "t/" + name, "t/" + name + ".part", &note),
             qPrintable(client.lastErrorText()));
    // Whatever route was taken, the final name holds the payload and the ".part" name is gone.
    QCOMPARE(readFile(remote + "/" + name), payload);
    QVERIFY(!QFileInfo::exists(remote + "/" + name + ".part"));
    // Once the server logged a later command, it has logged any rename of the upload.
    QVERIFY(client.createRemoteDir("marker"));
    QTRY_VERIFY(readFile(log).contains("marker"));
    // The log names ".part" exactly when the row expects a rename.
    QCOMPARE(readFile(log).contains(".part"), renamed);

    if (fault == TestServer::Fault::NoSize) {
        // Without SIZE a listing confirmed that file; later new files take the rename instead.
        QVERIFY2(client.putFileAtomically(local.filePath("source"), "t/next.html", "t/next.html.part", &note),
                 qPrintable(client.lastErrorText()));
        QCOMPARE(readFile(remote + "/next.html"), payload);
        QVERIFY(client.createRemoteDir("marker 2"));
        QTRY_VERIFY(readFile(log).contains("marker 2"));
        // This time the log must name the temporary "next.html.part".
        QVERIFY(readFile(log).contains("next.html.part"));
    }
}

// A new file that did not arrive whole under its own name is reported failed, and what the upload left
// under that name goes again: nothing half-sent stays live.
void TestNetkitClients::ftpNewFileFailures_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("errorPart");
    // A dropped data connection; the empty errorPart matches any text, so only a non-empty error
    // is required.
    QTest::newRow("data connection dropped") << TestServer::Fault::DropData << "page.bin" << 200 * 1024 << "";
    // The server keeps the file under a name of its own; the name with a leading blank is what it
    // does not keep.
    QTest::newRow("server changes the name")
        << TestServer::Fault::OwnNames << " leading blank.txt" << 100 << "did not keep the name sent";
}

void TestNetkitClients::ftpNewFileFailures()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, errorPart);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    netkit::FtpClient client;
    configure(client, server);
    netkit::Timeouts timeouts;
    // Reply and stall time-outs of 3 s, so a dropped data connection fails the upload quickly
    // instead of waiting out longer defaults.
    timeouts.replySeconds = 3;
    timeouts.stallSeconds = 3;
    client.setTimeouts(timeouts);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QVERIFY(client.changeRemoteDir(server.remoteWritableFolder()));
    QVERIFY2(client.createRemoteDir("t"), qPrintable(client.lastErrorText()));
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("source"), randomBytes(size)));

    QString note;
    // The upload must report failure; the note is filled but not checked here.
    QVERIFY(!client.putFileAtomically(local.filePath("source"), "t/" + name, "t/" + name + ".part", &note));
    // Needed because contains("") below is true for any text, including an empty one.
    QVERIFY(!client.lastErrorText().isEmpty());
    QVERIFY2(client.lastErrorText().contains(errorPart), qPrintable(client.lastErrorText()));
    // Nothing half-sent stays under the file's own name.
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + "/t/" + name));
}

// pure-ftpd stops a listing at its limit and says so in its reply. Names beyond the limit are not free:
// their files here are not writable by the server's user, so an upload under the name itself fails, and
// only the temporary name and the rename (allowed in the folder) replace them.
void TestNetkitClients::ftpCutShortListingIsNotTrusted()
{
    TestServer::Options options;
    options.listLimit = 3; // "." counts too
    TestServer server(Kind::PureFtpd, options);
    QUILLET_START_SERVER(server);
    // Three files where the server's listing holds only two entries besides ".", so one name stays
    // unseen.
    const QStringList names{"a.html", "b.html", "c.html"};
    for (const QString &name : names)
        QVERIFY(writeFile(server.localWritableFolder() + "/" + name, "the old copy"));
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QVERIFY(client.changeRemoteDir(server.remoteWritableFolder()));
    QList<netkit::FtpEntry> entries;
    QVERIFY2(client.listCurrentDir(&entries), qPrintable(client.lastErrorText()));
    // Two entries come back: the listing stopped at three lines with "." among them.
    QCOMPARE(entries.size(), 2);

    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("source"), "the new copy"));
    // All three names must end up with the new copy, also the one the cut-short listing never
    // showed.
    for (const QString &name : names) {
        QString note;
        QVERIFY2(client.putFileAtomically(local.filePath("source"), name, name + ".part", &note),
                 qPrintable(name + ": " + client.lastErrorText()));
        QCOMPARE(readFile(server.localWritableFolder() + "/" + name), QByteArray("the new copy"));
    }
}

// A server that will not rename onto an existing name: the live file moves aside for its replacement and
// goes only once that is in place. Where the replacement cannot take its place, the live file comes back.
// Nothing under the live name is ever removed, and no temporary or set-aside copy stays behind.
void TestNetkitClients::replaceKeepsTheLiveFile_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("replaced");
    // Both FTP and SFTP run the same two faults: a rename that will not go over a file, and one
    // that also refuses a second rename.
    for (const Kind kind : {Kind::PyFtp, Kind::ParamikoSftp}) {
        TestSupport::newServerKindRow(kind, "no rename over a file")
            << TestServer::Fault::RenameNotOver << true;
        TestSupport::newServerKindRow(kind, "nor a second rename")
            << TestServer::Fault::RenameNotOverNorAgain << false;
    }
}

void TestNetkitClients::replaceKeepsTheLiveFile()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, replaced);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString folder = server.localWritableFolder() + "/t";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/page.html", "the published copy"));
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("source"), "the new copy"));
    // The same remote path serves both clients.
    const QString remote = netkit::joinRemotePath(server.remoteWritableFolder(), "t/page.html");

    QString note;
    bool sent = false;
    QString error;
    netkit::FtpClient ftp;
    // Both clients exist, but only the one for the row's kind is used.
    netkit::SftpClient sftp;
    // The SFTP client needs connect, password authentication and initializeSftp in that order
    // before any transfer.
    if (kind == Kind::ParamikoSftp) {
        sftp.setTrustedHostKey(server.hostKeyFingerprint());
        QVERIFY2(sftp.connect(server.host(), server.port()), qPrintable(sftp.lastErrorText()));
        QVERIFY(sftp.authenticatePassword(server.userName(), server.password()));
        QVERIFY(sftp.initializeSftp());
        sent = sftp.putFileAtomically(local.filePath("source"), remote, remote + ".part", &note);
        error = sftp.lastErrorText();
    } else {
        configure(ftp, server);
        QVERIFY2(ftpLogin(ftp, server), qPrintable(ftp.lastErrorText()));
        sent = ftp.putFileAtomically(local.filePath("source"), remote, remote + ".part", &note);
        error = ftp.lastErrorText();
        // Once the server logged a later command, it has logged every command of the upload.
        QVERIFY(ftp.createRemoteDir(netkit::joinRemotePath(server.remoteWritableFolder(), "marker")));
        QTRY_VERIFY(readFile(server.workPath() + "/server.log").contains("marker"));
    }
    // The upload reports success exactly when the row expects the file replaced.
    QCOMPARE(sent, replaced);
    // The live file holds either the new copy or the untouched published copy, never a mix.
    QCOMPARE(readFile(folder + "/page.html"), QByteArray(replaced ? "the new copy" : "the published copy"));
    // Hidden files included, only page.html is left: no temporary or set-aside copy stays.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
    QVERIFY2(note.isEmpty(), qPrintable(note));
    if (!replaced)
        QVERIFY2(error.contains("the published file was kept"), qPrintable(error));
    const QByteArray log = readFile(server.workPath() + "/server.log");
    // Each server's log has its own form of a removal; any logged removal of the live name fails
    // the test.
    const QRegularExpression removal(kind == Kind::ParamikoSftp ? "remove \\S*/t/page\\.html\n"
                                                                : "DELE \\S*/t/page\\.html 2");
    QVERIFY2(!removal.match(QString::fromUtf8(log)).hasMatch(), log.constData());
}

// A refused rename fails its file alone, however many refusals come: a host's filter on ".mp4" names, or
// a server that answers every RNFR "550". A file with a live copy goes up under a temporary name, so that
// copy is never written in place, where an upload that breaks would leave it cut short; a file with nothing
// under its name has nothing to protect and goes up under it. Only a server that does not know the rename
// commands (502) sends every file under its own name.
void TestNetkitClients::ftpOneRefusedRenameFailsOnlyItsFile_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    // The refusal text expected for page.html, the file with a live copy; empty for the row where
    // every file goes up.
    QTest::addColumn<QString>("refusal"); // of the file with a live copy; empty where it is renamed
    QTest::newRow("RNTO refused for one name") << TestServer::Fault::RenameFilter << QString();
    QTest::newRow("every RNFR refused") << TestServer::Fault::RnfrRefused << "550 Renaming is not allowed";
}

void TestNetkitClients::ftpOneRefusedRenameFailsOnlyItsFile()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(QString, refusal);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString folder = server.localWritableFolder() + "/t";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/page.html", "the published copy"));
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("source"), "the new copy"));
    const QString remoteFolder = netkit::joinRemotePath(server.remoteWritableFolder(), "t");
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));

    // clip.mp4 and more.html have nothing under their names on the server; page.html has a live
    // copy.
    for (const QString &name : {"clip.mp4", "page.html", "more.html"}) {
        QString note;
        const bool sent = client.putFileAtomically(local.filePath("source"), remoteFolder + "/" + name,
                                                   remoteFolder + "/" + name + ".part", &note);
        // Only page.html fails, and only in the row where every RNFR is refused.
        const bool refused = name == QLatin1String("page.html") && !refusal.isEmpty();
        QVERIFY2(sent == !refused, qPrintable(name + ": " + client.lastErrorText()));
        if (refused) {
            QVERIFY2(client.lastErrorText().contains(refusal), qPrintable(client.lastErrorText()));
            // The error must give the server's refusal and say that the file could only be
            // replaced in place.
            QVERIFY2(client.lastErrorText().contains("can only be replaced in place"),
                     qPrintable(client.lastErrorText()));
        }
        QVERIFY2(note.isEmpty(), qPrintable(note));
    }
    // With every RNFR refused, page.html keeps its published copy; otherwise it holds the new one.
    QCOMPARE(readFile(folder + "/page.html"),
             QByteArray(refusal.isEmpty() ? "the new copy" : "the published copy"));
    // clip.mp4 went up although its rename would have been filtered.
    QCOMPARE(readFile(folder + "/clip.mp4"), QByteArray("the new copy"));
    // Exactly three names, sorted by name, with no ".part" left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"clip.mp4", "more.html", "page.html"}));

    // Once the server logged a later command, it has logged every command of the uploads.
    QVERIFY(client.createRemoteDir(netkit::joinRemotePath(server.remoteWritableFolder(), "marker")));
    QTRY_VERIFY(readFile(server.workPath() + "/server.log").contains("marker"));
    const QString log = QString::fromUtf8(readFile(server.workPath() + "/server.log"));
    // A STOR of the live name is followed by a blank; a STOR of "page.html.part" has a dot there
    // and does not match.
    const QRegularExpression liveStore("STOR \\S*/t/page\\.html ");
    QVERIFY2(!liveStore.match(log).hasMatch(), qPrintable(log));
}

// A Windows host answers "550 The process cannot access the file ..." while a file is open. Such answers
// to the first renames (the new checksum file's, then its second try) are about that file, not the
// server: the live copy moves aside for it, and no file is ever written under its live name, where an
// upload that breaks (as this server breaks every upload to a live name) cuts the live file short.
void TestNetkitClients::ftpBusyFileIsNeverWrittenInPlace()
{
    QTemporaryDir work;
    TestServer::Options options;
    options.fault = TestServer::Fault::BusyRenames;
    // The file lists the three live names, one per line, for the server to read.
    options.cutNamesFile = work.filePath("cut-names");
    QVERIFY(writeFile(options.cutNamesFile, "crc.json\napp.js\nindex.html\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    struct File
    {
        QString name;
        QByteArray published;
        QByteArray next;
    };
    // Each new copy differs in size from the published one (2000 to 2100, 300000 to 310003, 90000
    // to 80000), so a cut or wrong copy shows in the byte count of the message.
    const QList<File> files{{"crc.json", randomBytes(2000), randomBytes(2100)},
                            {"app.js", randomBytes(300000), randomBytes(310003)},
                            {"index.html", randomBytes(90000), randomBytes(80000)}};
    const QString folder = server.localWritableFolder() + "/t";
    for (const File &file : files) {
        QVERIFY(writeFile(folder + "/" + file.name, file.published));
        QVERIFY(writeFile(work.filePath(file.name), file.next));
    }
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    const QString remoteFolder = netkit::joinRemotePath(server.remoteWritableFolder(), "t");

    // Each live file is the old one or the new one, whole; here every one goes up.
    for (const File &file : files) {
        QString note;
        const QString remote = remoteFolder + "/" + file.name;
        // The temporary name here uses a different suffix than ".part".
        const bool sent =
            client.putFileAtomically(work.filePath(file.name), remote, remote + ".quillet-upload", &note);
        const QByteArray live = readFile(folder + "/" + file.name);
        // Names the file, the byte count on the server, whether it was sent and the client's
        // error, for a failure message.
        const QString what = QStringLiteral("%1: %2 bytes on the server, sent %3: %4")
                                 .arg(file.name)
                                 .arg(live.size())
                                 .arg(sent)
                                 .arg(client.lastErrorText());
        // Checked before the success check, so even a failed upload must leave the live file
        // whole, old or new.
        QVERIFY2(live == (sent ? file.next : file.published), qPrintable(what));
        QVERIFY2(sent, qPrintable(what));
        QVERIFY2(note.isEmpty(), qPrintable(note));
    }
    // Exactly the three live names remain, with no temporary or set-aside copy.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"app.js", "crc.json", "index.html"}));
    QVERIFY(client.createRemoteDir(netkit::joinRemotePath(server.remoteWritableFolder(), "marker")));
    QTRY_VERIFY(readFile(server.workPath() + "/server.log").contains("marker"));
    const QString log = QString::fromUtf8(readFile(server.workPath() + "/server.log"));
    // No STOR of any of the three live names may appear in the log.
    const QRegularExpression liveStore("STOR \\S*/t/(crc\\.json|app\\.js|index\\.html) ");
    QVERIFY2(!liveStore.match(log).hasMatch(), qPrintable(log));
}

// OpenSSH's plain rename refuses an existing name, but it offers one that replaces: the new file takes the
// live name in one step. The live name is never moved away or removed, not even for a moment, and nothing
// is set aside.
void TestNetkitClients::sftpReplaceTakesTheLiveNameInOneStep()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    const QString folder = server.localWritableFolder() + "/t";
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("published"), "the published copy"));
    QVERIFY(writeFile(local.filePath("source"), "the new copy"));
    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    // Made by the server's account, which must be able to write there.
    const QString remote = netkit::joinRemotePath(server.remoteWritableFolder(), "t/page.html");
    // The folder is made through the client, so the server's account owns it and can write there.
    QVERIFY(client.createDir(netkit::joinRemotePath(server.remoteWritableFolder(), "t")));
    // The published copy goes up before the watch starts, so its own events are not counted.
    QVERIFY(client.uploadFile(remote, local.filePath("published")));
    // Non-blocking, so the read loop below ends when no more events are queued.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Closes the inotify descriptor whenever the test leaves, also through a failed QVERIFY.
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Watches folder t for files moved out, moved in or deleted.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                              IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) >= 0);

    QString note;
    QVERIFY2(client.putFileAtomically(local.filePath("source"), remote, remote + ".quillet-upload", &note),
             qPrintable(client.lastErrorText()));
    QVERIFY2(note.isEmpty(), qPrintable(note));
    QCOMPARE(readFile(folder + "/page.html"), QByteArray("the new copy"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});

    QStringList events;
    // Aligned for inotify_event, since the buffer is read through that type.
    alignas(inotify_event) char buffer[8192];
    // Reads until read returns 0 or -1; with the non-blocking descriptor an empty queue ends the
    // loop.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // An event with len 0 carries no name, so an empty name is used.
            const QString name = QFile::decodeName(event->len ? event->name : "");
            const char *what = event->mask & IN_MOVED_FROM ? "moved from"
                               : event->mask & IN_MOVED_TO ? "moved to"
                                                           : "removed";
            events << QStringLiteral("%1 %2").arg(QLatin1String(what), name);
            // Each record is the fixed header plus len bytes of name, padding included, so this
            // steps to the next record.
            at += sizeof(inotify_event) + event->len;
        }
    }
    // The new file must arrive under the live name by a rename.
    QVERIFY2(events.contains("moved to page.html"), qPrintable(events.join(", ")));
    // The live name must never be moved away or deleted during the replacement.
    QVERIFY2(!events.contains("moved from page.html") && !events.contains("removed page.html"),
             qPrintable(events.join(", ")));
}

// A look into a folder on the control connection is taken only where it sees what LIST -a sees.
void TestNetkitClients::ftpStatusListing_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<bool>("listsOnControl");
    TestSupport::newServerKindRow(Kind::PyFtp) << true;
    TestSupport::newServerKindRow(Kind::VsftpdExplicitTls) << true;
    // The PureFtpdExplicitTls kind does not offer a look on the control connection that matches
    // LIST -a.
    TestSupport::newServerKindRow(Kind::PureFtpdExplicitTls) << false;
    TestSupport::newServerKindRow(Kind::ProftpdExplicitTls) << true;
}

void TestNetkitClients::ftpStatusListing()
{
    QFETCH(Kind, kind);
    QFETCH(bool, listsOnControl);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString local = server.localWritableFolder() + "/look here";
    QVERIFY(QDir().mkpath(local + "/sub"));
    // A name with a blank, names ending in ".part", one of them starting with a dot, and a
    // subfolder: all of them must appear in both listings.
    for (const QString &name : {"a.txt", "sp ace.html.part", ".htaccess.part"})
        QVERIFY(writeFile(local + "/" + name, "x"));
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    const QString remote = server.remoteWritableFolder() + "/look here";
    // Marks folders with a trailing "/" and sorts, so two listings compare by name and by kind.
    const auto names = [](const QList<netkit::FtpEntry> &entries) {
        QStringList list;
        for (const netkit::FtpEntry &entry : entries)
            list << entry.name + (entry.isDirectory ? "/" : "");
        list.sort();
        return list;
    };

    QList<netkit::FtpEntry> listed;
    QVERIFY(client.changeRemoteDir(remote));
    QVERIFY2(client.listCurrentDir(&listed), qPrintable(client.lastErrorText()));
    QCOMPARE(names(listed), (QStringList{".htaccess.part", "a.txt", "sp ace.html.part", "sub/"}));
    // The look is made from "/", so it must go by the absolute path it is given, not the current
    // folder.
    QVERIFY(client.changeRemoteDir("/"));
    QList<netkit::FtpEntry> looked;
    // statusListing reports whether it took the look; only then must its entries match the
    // data-connection listing.
    QCOMPARE(client.statusListing(remote, &looked), listsOnControl);
    if (listsOnControl)
        QCOMPARE(names(looked), names(listed));

    // Nothing to go by for a folder that is not there, or one whose name a server may take as a pattern.
    QVERIFY(!client.statusListing(remote + "/missing", &looked));
    // A folder whose name holds brackets, which a server may read as a pattern.
    QVERIFY(QDir().mkpath(local + "/sub/[x]"));
    QVERIFY(!client.statusListing(remote + "/sub/[x]", &looked));
    // The connection goes on as before: a refused look does not cost a new log-in (pyftpdlib logs them).
    QVERIFY2(client.changeRemoteDir(remote + "/sub"), qPrintable(client.lastErrorText()));
    const QString log = server.workPath() + QStringLiteral("/server.log");
    // Only where the server wrote a log; it must show a single log-in for the whole test.
    if (QFileInfo::exists(log))
        QCOMPARE(int(readFile(log).count("logged in")), 1);
}

void TestNetkitClients::ftpWrongPassword_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::PyFtpExplicitTls});
}

void TestNetkitClients::ftpWrongPassword()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY(client.connectOnly());
    // A wrong password must fail the log-in.
    QVERIFY(!client.login(server.userName(), "wrong"));
    // The failure text starts with the server's 530.
    QVERIFY2(client.lastErrorText().startsWith("530"), qPrintable(client.lastErrorText()));
    // A refused log-in leaves the client not connected.
    QVERIFY(!client.isConnected());
    // The refusal must not be put down to the certificate, which matters for the TLS row.
    QVERIFY(!client.certificateUntrusted());
}

void TestNetkitClients::ftpUntrustedCertificate_data()
{
    TestSupport::addServerKindRows(
        {Kind::PyFtpExplicitTls, Kind::VsftpdExplicitTls, Kind::VsftpdImplicitTls});
}

// A self-signed server is refused before the password is sent; pinning its certificate lets it in, and a
// different pinned certificate does not.
void TestNetkitClients::ftpUntrustedCertificate()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    netkit::FtpClient client;
    // No certificate is pinned, so the self-signed one is not trusted.
    configure(client, server, false);
    QVERIFY(client.connectOnly());
    QVERIFY(!client.login(server.userName(), server.password()));
    QVERIFY(client.certificateUntrusted());
    QVERIFY2(client.lastErrorText().contains("certificate"), qPrintable(client.lastErrorText()));
    // The certificate the server showed is kept, so a caller can pin exactly that one.
    QCOMPARE(client.peerCertificate(), server.certificate());

    // A second server started only for its certificate; a failed start fails the test.
    TestServer other(Kind::PyFtpExplicitTls);
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    client.setTrustedCertificate(other.certificate());
    // Another server's certificate pinned still refuses this server.
    QVERIFY(!client.login(server.userName(), server.password()));
    QVERIFY(client.certificateUntrusted());

    // With the right certificate pinned, login is called again without a new connectOnly and
    // succeeds.
    client.setTrustedCertificate(server.certificate());
    QVERIFY2(client.login(server.userName(), server.password()), qPrintable(client.lastErrorText()));
    QVERIFY(!client.certificateUntrusted());
    QList<netkit::FtpEntry> entries;
    // A listing works on the now trusted connection.
    QVERIFY2(client.listCurrentDir(&entries), qPrintable(client.lastErrorText()));
}

void TestNetkitClients::ftpServerFaults_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("refused RETR") << TestServer::Fault::RefuseRetr << "get"
                                  << "550 Refused";
    // A log-in reply slower than the client's reply time-out must fail with "timed out" in the
    // text.
    QTest::newRow("slow reply") << TestServer::Fault::SlowReply << "login"
                                << "timed out";
    QTest::newRow("dropped data connection, get") << TestServer::Fault::DropData << "get"
                                                  << "";
    QTest::newRow("dropped data connection, list") << TestServer::Fault::DropData << "list"
                                                   << "";
}

void TestNetkitClients::ftpServerFaults()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(QString, operation);
    QFETCH(QString, errorPart);
    TestServer::Options options;
    options.fault = fault;
    // The server takes 4 s to reply while the client waits 1 s, so the log-in times out well
    // before the reply.
    options.slowReplySeconds = 4;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(writeFile(server.localWritableFolder() + "/file.bin", randomBytes(300000)));
    QTemporaryDir local;

    netkit::FtpClient client;
    configure(client, server);
    netkit::Timeouts timeouts;
    timeouts.replySeconds = 1;
    timeouts.stallSeconds = 3;
    client.setTimeouts(timeouts);
    QElapsedTimer clock;
    clock.start();
    bool ok = client.connectOnly();
    QVERIFY(ok);
    ok = client.login(server.userName(), server.password());
    if (operation == "login") {
        QVERIFY(!ok);
    } else {
        QVERIFY2(ok, qPrintable(client.lastErrorText()));
        if (operation == "get") {
            ok = client.getFile("file.bin", local.filePath("file.bin"));
            // Either the download fails or the file falls short of 300000 bytes; ok is then forced
            // false for the common check below.
            QVERIFY(!ok || readFile(local.filePath("file.bin")).size() != 300000);
            ok = false;
        } else {
            QList<netkit::FtpEntry> entries;
            // The folder holds only file.bin, so anything but one entry counts as a failed
            // listing.
            ok = client.listCurrentDir(&entries) && entries.size() == 1;
        }
        QVERIFY(!ok);
    }
    // Only the log-in case requires error text; a download that returns success with a short file
    // may leave none.
    QVERIFY(!client.lastErrorText().isEmpty() || operation != "login");
    QVERIFY2(client.lastErrorText().contains(errorPart), qPrintable(client.lastErrorText()));
    // A log-in that timed out must be classed as TimedOut.
    if (operation == "login")
        QVERIFY(netkit::failureKind(client.lastErrorText()) == netkit::FailureKind::TimedOut);
    // The short time-outs must bound the whole case to under 10 s.
    QVERIFY(clock.elapsed() < 10000);
}

void TestNetkitClients::ftpTooManyConnections()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::TooManyClients;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    netkit::FtpClient first;
    configure(first, server);
    // The first client holds the only place the server allows.
    QVERIFY2(ftpLogin(first, server), qPrintable(first.lastErrorText()));
    netkit::FtpClient second;
    configure(second, server);
    QVERIFY(!ftpLogin(second, server));
    // The second client's error starts with the server's 421.
    QVERIFY2(second.lastErrorText().startsWith("421"), qPrintable(second.lastErrorText()));
    QVERIFY(netkit::failureKind(second.lastErrorText()) == netkit::FailureKind::ConnectionLimit);
    int limit = -1;
    QVERIFY(second.refusedAtConnectionLimit(&limit));
    // The reported limit is 0 for this server's refusal, replacing the -1 set above.
    QCOMPARE(limit, 0);
}

void TestNetkitClients::ftpPlanOverExistingFoldersKeepsTheConnection_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::PyFtpExplicitTls});
}

// A re-publication's plan names folders that exist: each refused MKD is accepted on the same control
// connection, so the server sees a single log-in (its log has one line per log-in).
void TestNetkitClients::ftpPlanOverExistingFoldersKeepsTheConnection()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString log = server.workPath() + QStringLiteral("/server.log");
    // One log line per log-in, so the count of "logged in" counts log-ins.
    const auto logins = [&log] { return int(readFile(log).count("logged in")); };

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // Waits until the log shows the first log-in, since the server may write it late.
    QTRY_COMPARE(logins(), 1);
    // The folder demo, then demo/a inside it, then demo/a/b inside that.
    const QString plan = "c," + server.remoteWritableFolder() + "/\r\nd,demo\r\nd,demo/a\r\nd,demo/a/b\r\n";
    QVERIFY2(client.putPlan(plan, QString()), qPrintable(client.lastErrorText()));
    // The second run meets three existing folders and must still succeed on the same connection.
    QVERIFY2(client.putPlan(plan, QString()), qPrintable(client.lastErrorText()));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/demo/a/b").isDir());
    QCOMPARE(logins(), 1);

    // A folder that cannot be made and does not exist still fails the plan, with the server's reason.
    QVERIFY(writeFile(server.localWritableFolder() + "/demo/file", "x"));
    QVERIFY(!client.putPlan("c," + server.remoteWritableFolder() + "/\r\nd,demo/file/c\r\n", QString()));
    // The error names the folder and gives the server's 550 as the reason.
    QVERIFY2(client.lastErrorText().contains("/demo/file/c\" could not be made: 550"),
             qPrintable(client.lastErrorText()));
}

void TestNetkitClients::ftpRefusedNames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name");
    // Each CR or LF name would carry a second command, "DELE victim", if it reached the server.
    QTest::newRow("mkdir with CR LF") << "mkdir"
                                      << "a\r\nDELE victim";
    QTest::newRow("mkdir with LF") << "mkdir"
                                   << "a\nDELE victim";
    QTest::newRow("cwd with CR") << "cwd"
                                 << "a\rDELE victim";
    QTest::newRow("put with LF") << "put"
                                 << "a\nDELE victim";
    QTest::newRow("rename with LF") << "rename"
                                    << "x\nDELE victim";
    // Empty, ".", ".." and blank-only names reach no file below the current folder.
    QTest::newRow("delete empty") << "delete"
                                  << "";
    QTest::newRow("delete dot") << "delete"
                                << ".";
    QTest::newRow("delete dot dot") << "delete"
                                    << "..";
    QTest::newRow("rmdir dot dot") << "rmdir"
                                   << "..";
    QTest::newRow("rmdir empty") << "rmdir"
                                 << "  ";
}

// Nothing is sent for a name that could smuggle a second command or reach above the folder.
void TestNetkitClients::ftpRefusedNames()
{
    QFETCH(QString, operation);
    QFETCH(QString, name);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The file the smuggled command would delete.
    QVERIFY(writeFile(server.localWritableFolder() + "/victim", "keep"));
    // The folder "x" is the rename row's source, so a refused rename cannot be blamed on a missing
    // file.
    QVERIFY(QDir(server.localWritableFolder()).mkdir("x"));
    netkit::FtpClient client;
    configure(client, server);
    QVERIFY(ftpLogin(client, server));
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("f"), "data"));
    // Starts true, so an operation name matching no branch fails the QVERIFY below.
    bool ok = true;
    if (operation == "mkdir")
        ok = client.createRemoteDir(name);
    else if (operation == "cwd")
        ok = client.changeRemoteDir(name);
    else if (operation == "put")
        ok = client.putFile(local.filePath("f"), name);
    else if (operation == "rename")
        ok = client.renameRemoteFile(name, "y");
    else if (operation == "delete")
        ok = client.deleteRemoteFile(name);
    else if (operation == "rmdir")
        ok = client.removeRemoteDir(name);
    QVERIFY(!ok);
    QVERIFY(!client.lastErrorText().isEmpty());
    // The victim file still holds its data.
    QCOMPARE(readFile(server.localWritableFolder() + "/victim"), QByteArray("keep"));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/x").isDir());
    // Exactly two entries, victim and x: nothing was created, removed or renamed.
    QCOMPARE(QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// A link inside the tree is removed as a link; what it points to survives.
void TestNetkitClients::ftpTreeDeleteKeepsLinkTargets()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    const QString root = server.localWritableFolder();
    QVERIFY(QDir(root).mkpath("outside/inner"));
    QVERIFY(writeFile(root + "/outside/inner/precious.txt", "precious"));
    QVERIFY(QDir(root).mkpath("tree/a"));
    QVERIFY(writeFile(root + "/tree/a/f.txt", "x"));
    // tree/link is a link to the folder "outside", which holds precious.txt.
    QVERIFY(QFile::link(root + "/outside", root + "/tree/link"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY(ftpLogin(client, server));
    QVERIFY(client.changeRemoteDir("tree"));
    QVERIFY2(client.deleteTree(), qPrintable(client.lastErrorText()));
    // QDir::System also lists links, so the link itself must be gone from the tree.
    QVERIFY(
        QDir(root + "/tree").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    // The link's target and its content survive.
    QCOMPARE(readFile(root + "/outside/inner/precious.txt"), QByteArray("precious"));
}

void TestNetkitClients::ftpThroughProxy_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<bool>("goodCredentials");
    using TestSupport::newServerKindRow;
    // An empty proxy user means the proxy asks for no credentials.
    newServerKindRow(Kind::PyFtp, "open proxy") << QString() << true;
    newServerKindRow(Kind::PyFtp, "Basic authentication") << QString("proxyuser") << true;
    // The password sent is "nope" instead of the proxy's, so the proxy must refuse.
    newServerKindRow(Kind::PyFtp, "wrong proxy password") << QString("proxyuser") << false;
    newServerKindRow(Kind::PyFtpExplicitTls, "Basic authentication") << QString("proxyuser") << true;
    newServerKindRow(Kind::Sftp, "Basic authentication") << QString("proxyuser") << true;
}

void TestNetkitClients::ftpThroughProxy()
{
    QFETCH(Kind, kind);
    QFETCH(QString, proxyUser);
    QFETCH(bool, goodCredentials);
    TestServer::Options proxyOptions;
    proxyOptions.proxyUser = proxyUser;
    proxyOptions.proxyPassword = "proxy-secret";
    TestServer proxy(Kind::HttpConnectProxy, proxyOptions);
    TestServer server(kind);
    // Both proxy and server are started; the proxy is given only the credentials.
    QUILLET_START_SERVER(proxy);
    QUILLET_START_SERVER(server);
    // The row decides whether the right proxy password is sent.
    const QString password = goodCredentials ? QString("proxy-secret") : QString("nope");
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("f.bin"), randomBytes(50000)));

    if (kind == Kind::Sftp) {
        netkit::SftpClient client;
        // The SFTP client gets the same proxy settings as the FTP one.
        client.setHttpProxy(proxy.host(), proxy.port(), proxyUser, password);
        client.setTrustedHostKey(server.hostKeyFingerprint());
        QVERIFY2(client.connect(server.host(), server.port()), qPrintable(client.lastErrorText()));
        QVERIFY(client.authenticatePassword(server.userName(), server.password()));
        QVERIFY(client.initializeSftp());
        QVERIFY(client.uploadFile(server.remoteWritableFolder() + "/f.bin", local.filePath("f.bin")));
    } else {
        netkit::FtpClient client;
        configure(client, server);
        client.setHttpProxy(proxy.host(), proxy.port(), proxyUser, password);
        const bool ok = ftpLogin(client, server);
        // A refused proxy log-in fails the FTP log-in and opens no tunnel at all.
        if (!goodCredentials) {
            QVERIFY(!ok);
            QVERIFY(proxy.proxyTunnels().isEmpty());
            return;
        }
        QVERIFY2(ok, qPrintable(client.lastErrorText()));
        QVERIFY2(client.putFile(local.filePath("f.bin"), "f.bin"), qPrintable(client.lastErrorText()));
        QList<netkit::FtpEntry> entries;
        QVERIFY(client.listCurrentDir(&entries));
        QCOMPARE(entries.size(), 1);
    }
    // The uploaded file arrived whole through the proxy.
    QCOMPARE(readFile(server.localWritableFolder() + "/f.bin"), readFile(local.filePath("f.bin")));
    // Control and data connections all went through the tunnel.
    const QString target = QString("127.0.0.1:%1").arg(server.port());
    // The proxy's list of tunnels must include one to the server's port.
    QVERIFY2(proxy.proxyTunnels().contains(target), qPrintable(proxy.proxyTunnels().join(' ')));
    // FTP needs a tunnel for the control connection and one for each data connection, here the
    // upload and the listing: at least three.
    if (kind != Kind::Sftp)
        QVERIFY(proxy.proxyTunnels().size() >= 3);
}

void TestNetkitClients::abortLargeUpload_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::Sftp});
}

// An abort from another thread ends a large upload long before it could finish.
void TestNetkitClients::abortLargeUpload()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    const QString big = local.filePath("big.bin");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing an empty file to 1 << 31 = 2147483648 bytes makes it 2 GiB without writing its
        // data.
        QVERIFY(file.resize(qint64(1) << 31)); // 2 GiB, sparse
    }
    // Shared between the test thread and the upload thread, hence atomic.
    std::atomic_bool started{false};
    std::atomic_bool ok{true};
    QString error;
    if (kind == Kind::Sftp) {
        netkit::SftpClient client;
        client.setTrustedHostKey(server.hostKeyFingerprint());
        QVERIFY(client.connect(server.host(), server.port()));
        QVERIFY(client.authenticatePassword(server.userName(), server.password()));
        QVERIFY(client.initializeSftp());
        // The upload runs on a pool thread; the lambda takes the locals by reference, which stay
        // valid because the test waits for it to finish.
        QFuture<void> upload = QtConcurrent::run([&] {
            started = true;
            ok = client.uploadFile(server.remoteWritableFolder() + "/big.bin", big);
        });
        QTRY_VERIFY(started.load());
        // Waits until more than 100000 bytes reached the server, so the abort lands in the middle
        // of the transfer.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(server.localWritableFolder() + "/big.bin").size() > 100000, 10000);
        // The abort comes from the test thread while the upload runs on the other.
        client.abortCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(upload.isFinished(), 10000);
        error = client.lastErrorText();
    } else {
        netkit::FtpClient client;
        configure(client, server);
        QVERIFY(ftpLogin(client, server));
        QVERIFY(client.changeRemoteDir(server.remoteWritableFolder()));
        std::atomic<qint64> sent{0};
        // Called on the upload thread, so it stores into an atomic.
        client.setProgressCallback([&sent](qint64 done, qint64) { sent = done; });
        QFuture<void> upload = QtConcurrent::run([&] {
            started = true;
            ok = client.putFile(big, "big.bin");
        });
        // More than 100000 bytes sent before the abort.
        QTRY_VERIFY_WITH_TIMEOUT(sent.load() > 100000, 10000);
        client.abortCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(upload.isFinished(), 10000);
        error = client.lastErrorText();
    }
    QVERIFY(!ok.load());
    // The error text is exactly "aborted", not a connection or transfer failure.
    QCOMPARE(error, QString("aborted"));
    // The file on the server stays short of the full 2 GiB.
    QVERIFY(QFileInfo(server.localWritableFolder() + "/big.bin").size() < (qint64(1) << 31));
}

void TestNetkitClients::unresolvableHost()
{
    // This name is made to fail resolution inside netkit, so the test needs no network.
    netkit::setUnresolvableHosts({"ftp.quillet.invalid"});
    netkit::FtpClient ftp;
    ftp.setHost("ftp.quillet.invalid");
    ftp.setPort(21);
    QVERIFY(!ftp.connectOnly());
    QCOMPARE(ftp.lastErrorText(), QString("host not found"));
    // A log-in after a failed connect reports the same "host not found".
    QVERIFY(!ftp.login("u", "p"));
    QCOMPARE(ftp.lastErrorText(), QString("host not found"));
    netkit::SftpClient sftp;
    QVERIFY(!sftp.connect("ftp.quillet.invalid", 22));
    QCOMPARE(sftp.lastErrorText(), QString("host not found"));
    // That text is classed as NameOrRoute.
    QVERIFY(netkit::failureKind(sftp.lastErrorText()) == netkit::FailureKind::NameOrRoute);
    // The list of such names is cleared again, so later tests resolve normally.
    netkit::setUnresolvableHosts({});

    // A port nobody listens on is refused, not "not found".
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ftp.setHost("127.0.0.1");
    ftp.setPort(port);
    QVERIFY(!ftp.connectOnly());
    // A refused connection has its own text and is classed as Other.
    QCOMPARE(ftp.lastErrorText(), QString("connection refused"));
    QVERIFY(netkit::failureKind(ftp.lastErrorText()) == netkit::FailureKind::Other);
}

void TestNetkitClients::ftpListingLimits_data()
{
    // The folder name tells the server which broken listing to give; the limit is the text the
    // error must end with.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("limit");
    QTest::newRow("one line without end") << "endless-line"
                                          << "more than 64 MiB";
    QTest::newRow("empty lines without end") << "endless-lines"
                                             << "more than 1000000 lines";
    // 250000 entries pass the limit of 200000.
    QTest::newRow("250,000 entries") << "crowded"
                                     << "more than 200000 entries";
}

// A listing past its limits fails with the limit it passed, in a bounded amount of memory, and the client
// lists other folders afterwards. The listing on the control connection (STAT) stops there too. How soon it
// gives up is bench_ftp_listing's figure.
void TestNetkitClients::ftpListingLimits()
{
    QFETCH(QString, folder);
    QFETCH(QString, limit);
    TestServer::Options options;
    // The server gives broken listings for the folders named in the rows.
    options.fault = TestServer::Fault::BentListings;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    // The folder must exist on disk for the server to answer for it.
    QVERIFY(QDir().mkpath(server.localWritableFolder() + "/" + folder));
    QVERIFY(writeFile(server.localWritableFolder() + "/plain/file.txt", "x"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // The peak is reset first, then read, so the growth below counts only the listing's own
    // memory.
    resetPeakMemory();
    const qint64 memoryBefore = peakMemoryMiB();
    QList<netkit::RemoteEntry> entries;
    QVERIFY(!client.listFolder("/" + folder, &entries));
    const QString error = client.lastErrorText();
    // The error begins with "ERROR - ", names the folder and gives the limit passed.
    QVERIFY2(error.startsWith("ERROR - the listing of \"/" + folder + "\" is too long to read: " + limit),
             qPrintable(error));
    // The quick listing fails on the same folder as well.
    QVERIFY(!client.quickListing("/" + folder, &entries));
    const qint64 memoryGrowth = peakMemoryMiB() - memoryBefore;
    // Peak growth must stay under 600 MiB.
    QVERIFY2(memoryGrowth < 600, qPrintable(QStringLiteral("%1 MiB more").arg(memoryGrowth)));

    // The same client lists a normal folder afterwards, finding its one file.
    QVERIFY2(client.listFolder("/plain", &entries), qPrintable(client.lastErrorText()));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().name, QStringLiteral("file.txt"));
}

// A folder of 3,000,000 entries: the listing ends at its limit, long before the server would (the time it
// takes is bench_ftp_listing's figure).
void TestNetkitClients::sftpListingLimits()
{
    TestServer::Options options;
    // The server shows "crowded" as a folder with 3,000,000 entries.
    options.fault = TestServer::Fault::CrowdedFolder;
    TestServer server(Kind::ParamikoSftp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir().mkpath(server.localWritableFolder() + "/crowded"));
    QVERIFY(writeFile(server.localWritableFolder() + "/plain/file.txt", "x"));

    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    resetPeakMemory();
    const qint64 memoryBefore = peakMemoryMiB();
    QList<netkit::RemoteEntry> entries;
    QVERIFY(!client.listFolder("/crowded", &entries));
    // Unlike the FTP text, this one has no "ERROR - " in front.
    QVERIFY2(client.lastErrorText() ==
                 "the listing of \"/crowded\" is too long to read: more than 200000 entries",
             qPrintable(client.lastErrorText()));
    const qint64 memoryGrowth = peakMemoryMiB() - memoryBefore;
    // Peak growth must stay under 400 MiB.
    QVERIFY2(memoryGrowth < 400, qPrintable(QStringLiteral("%1 MiB more").arg(memoryGrowth)));
    QVERIFY2(client.listFolder("/plain", &entries), qPrintable(client.lastErrorText()));
    QCOMPARE(entries.size(), 1);
}

// A folder of 100,000 names goes, and with it what it holds. How long it takes (the folder command gives it
// 75 s) is bench_ftp_listing's figure.
void TestNetkitClients::ftpRemovesHundredThousandNames()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    const QString big = server.localWritableFolder() + "/big";
    // 100000 empty files, plus a nested file below, so the removal must reach into a subfolder
    // too.
    QVERIFY(makeEmptyFiles(big, 100000));
    QVERIFY(writeFile(big + "/inner/file.txt", "x"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // An absolute path is given, so the current folder does not matter.
    QVERIFY2(client.removeTree("/big"), qPrintable(client.lastErrorText()));
    QVERIFY(!QFileInfo::exists(big));
}

// An abort ends a long run of commands at once, not after its last command: on a server that takes 10 ms
// a command, the removal's DELEs would go on for 20 s.
void TestNetkitClients::ftpAbortEndsARunOfCommands()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::SlowCommands;
    // 0.01 s is 10 ms per command; with 2000 files the DELEs would take about 20 s.
    options.slowReplySeconds = 0.01;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString big = server.localWritableFolder() + "/big";
    QVERIFY(makeEmptyFiles(big, 2000));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // The removal runs on a pool thread while the test thread aborts it.
    QFuture<bool> removal = QtConcurrent::run([&client] { return client.removeTree("/big"); });
    // Waits until more than 10 files are gone, so the run of DELEs is under way.
    QTRY_VERIFY_WITH_TIMEOUT(fileCount(big) < 1990, 60000);
    QElapsedTimer clock;
    clock.start();
    client.abortCurrent();
    removal.waitForFinished();
    // The abort ends the removal within 2 s, not after its last command.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!removal.result());
    QCOMPARE(client.lastErrorText(), QStringLiteral("aborted"));
    // More than 1000 of the 2000 files remain, so the removal stopped long before its end.
    QVERIFY(fileCount(big) > 1000);
}

// A server that offers MLST in FEAT but answers MLSD with 550: its folders are listed by LIST.
void TestNetkitClients::ftpRefusedMlsdFallsBackToList()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::MlsdRefused;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(writeFile(server.localWritableFolder() + "/site/page.html", randomBytes(321)));
    QVERIFY(QDir().mkpath(server.localWritableFolder() + "/site/assets"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // Two rounds, so a listing after the client met the refused MLSD still works.
    for (int round = 0; round < 2; ++round) {
        QList<netkit::RemoteEntry> entries;
        QVERIFY2(client.listFolder("/site", &entries), qPrintable(client.lastErrorText()));
        std::sort(entries.begin(), entries.end(),
                  [](const netkit::RemoteEntry &a, const netkit::RemoteEntry &b) { return a.name < b.name; });
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).name, QStringLiteral("assets"));
        QVERIFY(entries.at(0).isDirectory);
        QCOMPARE(entries.at(1).name, QStringLiteral("page.html"));
        // The size 321 comes from the LIST line.
        QCOMPARE(entries.at(1).size, 321);
    }
    // A folder that is not there stays an error.
    QList<netkit::RemoteEntry> entries;
    // A missing folder must still fail, not come back as an empty listing.
    QVERIFY(!client.listFolder("/missing", &entries));
    // The removal lists through the same fallback.
    QVERIFY2(client.removeTree("/site"), qPrintable(client.lastErrorText()));
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + "/site"));
}

void TestNetkitClients::ftpBusyListingIsAFailure_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::newRow("MLSD") << TestServer::Fault::BusyListing;
    // The same busy reply, once to MLSD and once to LIST from a server without MLSD.
    QTest::newRow("LIST") << TestServer::Fault::BusyListingWithoutMlsd;
}

// A folder whose listing the server answers with 450 after taking its CWD is no empty folder: the listing
// fails with the server's reply, and a removal above it stops before anything goes.
void TestNetkitClients::ftpBusyListingIsAFailure()
{
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(writeFile(server.localWritableFolder() + "/site/busy/page.html", "kept"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QList<netkit::RemoteEntry> entries;
    QVERIFY(!client.listFolder(server.remoteWritableFolder() + "/site/busy", &entries));
    // The server's reply is given exactly as the error.
    QCOMPARE(client.lastErrorText(), QStringLiteral("450 busy: Temporarily unavailable."));
    // A failed listing leaves no entries behind.
    QVERIFY(entries.isEmpty());
    // The parent lists, with the busy folder as its one entry.
    QVERIFY2(client.listFolder(server.remoteWritableFolder() + "/site", &entries),
             qPrintable(client.lastErrorText()));
    QCOMPARE(entries.size(), 1);

    // The removal fails on the busy folder's listing, with its reply in the error text.
    QVERIFY(!client.removeTree(server.remoteWritableFolder() + "/site"));
    QVERIFY2(client.lastErrorText().contains("Temporarily unavailable"), qPrintable(client.lastErrorText()));
    // Nothing below the busy folder was removed.
    QCOMPARE(readFile(server.localWritableFolder() + "/site/busy/page.html"), QByteArray("kept"));
}

// A server that answers 550 to every SIZE: a new file is confirmed by the listing and stays, a file is
// downloaded by RETR alone, and a missing one is still reported as missing.
void TestNetkitClients::ftpRefusedSizeTakesSizesFromListings()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::SizeRefused;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(writeFile(server.localWritableFolder() + "/site/old.txt", "old"));
    QTemporaryDir local;
    const QByteArray small = randomBytes(4000);
    const QByteArray large = randomBytes(400 * 1024);
    QVERIFY(writeFile(local.filePath("small.bin"), small));
    QVERIFY(writeFile(local.filePath("large.bin"), large));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    // The download goes by RETR alone, without SIZE.
    QVERIFY2(client.getFile("/site/old.txt", local.filePath("old.txt")), qPrintable(client.lastErrorText()));
    QCOMPARE(readFile(local.filePath("old.txt")), QByteArray("old"));
    // A missing file is still reported with the server's 550.
    QVERIFY(!client.getFile("/site/missing.txt", local.filePath("missing.txt")));
    QVERIFY2(client.lastErrorText().startsWith("550"), qPrintable(client.lastErrorText()));

    // A fresh listing makes the small file's name known to be free: it goes up under its own name.
    QList<netkit::RemoteEntry> entries;
    QVERIFY(client.listFolder("/site", &entries));
    QString note;
    // 4000 bytes, a new name after a fresh listing.
    QVERIFY2(client.putFileAtomically(local.filePath("small.bin"), "/site/small.bin", "/site/small.bin.part",
                                      &note),
             qPrintable(client.lastErrorText()));
    QCOMPARE(readFile(server.localWritableFolder() + "/site/small.bin"), small);
    // 400 * 1024 = 409600 bytes replace the existing old.txt.
    QVERIFY2(
        client.putFileAtomically(local.filePath("large.bin"), "/site/old.txt", "/site/old.txt.part", &note),
        qPrintable(client.lastErrorText()));
    QCOMPARE(readFile(server.localWritableFolder() + "/site/old.txt"), large);
    // The replacement left no note.
    QVERIFY2(note.isEmpty(), qPrintable(note));
}

void TestNetkitClients::ftpDosListingKeepsLeadingBlanks_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::newRow("12-hour time") << TestServer::Fault::DosListing;
    QTest::newRow("24-hour time, 4-digit year") << TestServer::Fault::DosListing24h;
}

// IIS sets names in a fixed column: a name that begins with blanks keeps them.
void TestNetkitClients::ftpDosListingKeepsLeadingBlanks()
{
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString site = server.localWritableFolder() + "/site";
    // A folder name with one leading blank, a file with two leading blanks, and a file whose name
    // starts with digits and a blank.
    QVERIFY(QDir().mkpath(site + "/ leading blank folder"));
    QVERIFY(QDir().mkpath(site + "/plain folder"));
    QVERIFY(writeFile(site + "/  two blanks.txt", "12345"));
    QVERIFY(writeFile(site + "/1234 digits first.txt", "1"));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QList<netkit::RemoteEntry> entries;
    QVERIFY2(client.listFolder("/site", &entries), qPrintable(client.lastErrorText()));
    QMap<QString, netkit::RemoteEntry> byName;
    for (const netkit::RemoteEntry &entry : std::as_const(entries))
        byName.insert(entry.name, entry);
    // QMap keys come sorted: a blank sorts before digits and letters, and two blanks before one
    // blank and a letter, giving this order.
    QCOMPARE(byName.keys(), QStringList({"  two blanks.txt", " leading blank folder", "1234 digits first.txt",
                                         "plain folder"}));
    QVERIFY(byName.value(" leading blank folder").isDirectory);
    // Size 5 from the content "12345".
    QCOMPARE(byName.value("  two blanks.txt").size, 5);
    // The removal works with such names as well.
    QVERIFY2(client.removeTree("/site"), qPrintable(client.lastErrorText()));
    QVERIFY(!QFileInfo::exists(site));
}

// pyftpdlib answers a full disk with "426 None; transfer aborted.": the placeholder is not shown as a
// reason, and the reply code stays first.
void TestNetkitClients::ftpPlaceholderReplyIsMadeReadable()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::FullDisk;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir local;
    // Just past the full disk's 64 KB, and small enough to be sent whole before the server drops the data
    // connection: a larger file can meet the drop while it is still being sent (a broken pipe instead).
    QVERIFY(writeFile(local.filePath("large.bin"), randomBytes(80 * 1024)));

    netkit::FtpClient client;
    configure(client, server);
    QVERIFY2(ftpLogin(client, server), qPrintable(client.lastErrorText()));
    QString note;
    QVERIFY(!client.putFileAtomically(local.filePath("large.bin"), "/large.bin", "/large.bin.part", &note));
    // The reply code stays first, the "None" placeholder is left out, and a note in brackets says
    // no reason was given.
    QCOMPARE(client.lastErrorText(), QStringLiteral("426 transfer aborted. (the server gave no reason)"));
}

void TestNetkitClients::sftpRoundTrip()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    netkit::SftpClient client;
    client.setTrustedHostKey(server.hostKeyFingerprint());
    QVERIFY2(client.connect(server.host(), server.port()), qPrintable(client.lastErrorText()));
    QVERIFY2(client.authenticatePassword(server.userName(), server.password()),
             qPrintable(client.lastErrorText()));
    QVERIFY2(client.initializeSftp(), qPrintable(client.lastErrorText()));
    QVERIFY(client.isConnected());
    QString home;
    // "." resolved to a full path gives the log-in folder.
    QVERIFY(client.realPath(".", &home));
    QCOMPARE(home, server.remoteLoginFolder());

    const QString base = home + "/demo";
    QVERIFY(client.createDir(base));
    QVERIFY(client.createDir(base + "/sub"));
    QTemporaryDir local;
    // 200 * 1024 + 3 = 204803 bytes.
    const QByteArray payload = randomBytes(200 * 1024 + 3);
    QVERIFY(writeFile(local.filePath("in.bin"), payload));
    QVERIFY(writeFile(local.filePath("empty"), QByteArray()));
    QVERIFY2(client.uploadFile(base + "/data.bin", local.filePath("in.bin")),
             qPrintable(client.lastErrorText()));
    QVERIFY(client.uploadFile(base + "/empty", local.filePath("empty")));
    QCOMPARE(readFile(server.localWritableFolder() + "/demo/data.bin"), payload);
    QVERIFY(QFileInfo(server.localWritableFolder() + "/demo/empty").isFile());
    QVERIFY(client.downloadFile(base + "/data.bin", local.filePath("out.bin")));
    QCOMPARE(readFile(local.filePath("out.bin")), payload);
    QVERIFY(!client.downloadFile(base + "/missing", local.filePath("missing")));
    // A missing file over SFTP is reported with a text that starts with "550" as well.
    QVERIFY2(client.lastErrorText().startsWith("550"), qPrintable(client.lastErrorText()));

    // The listing is read through a handle, which is closed once the entries are read.
    int handle = 0;
    QVERIFY(client.openDir(base, &handle));
    QList<netkit::SftpEntry> entries;
    QVERIFY(client.readDir(handle, &entries));
    QVERIFY(client.closeHandle(handle));
    // Three entries: data.bin, empty and sub; after the sort they sit at 0, 1 and 2.
    QCOMPARE(entries.size(), 3);
    std::sort(entries.begin(), entries.end(),
              [](const netkit::SftpEntry &a, const netkit::SftpEntry &b) { return a.name < b.name; });
    QCOMPARE(entries.at(0).name, QString("data.bin"));
    QCOMPARE(entries.at(0).size, qint64(payload.size()));
    // The owner is given by name, the server's user name.
    QCOMPARE(entries.at(0).owner, server.userName());
    QCOMPARE(entries.at(2).name, QString("sub"));
    QVERIFY(entries.at(2).isDirectory);

    QVERIFY(client.rename(base + "/sub", base + "/moved"));
    QVERIFY(QFileInfo(server.localWritableFolder() + "/demo/moved").isDir());
    // "..", "." and a name with a line feed are refused by the client.
    QVERIFY(!client.removeDir(base + "/.."));
    QVERIFY(!client.removeFile(base + "/."));
    QVERIFY(!client.createDir(base + "/bad\nname"));
    QVERIFY(client.removeFile(base + "/data.bin"));
    QVERIFY(client.removeDir(base + "/moved"));
    // demo still holds "empty", so its removal fails.
    QVERIFY(!client.removeDir(base)); // not empty yet
    QVERIFY(client.removeFile(base + "/empty"));
    QVERIFY(client.removeDir(base));
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + "/demo"));
    QVERIFY(client.disconnect());
    QVERIFY(!client.isConnected());
}

void TestNetkitClients::sftpUploadSizes_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<int>("size");
    // Writes go 32 KiB each, 32 of them unanswered at a time.
    for (const Kind kind : {Kind::Sftp, Kind::ParamikoSftp}) {
        TestSupport::newServerKindRow(kind, "one byte") << 1;
        // Exactly one write: 32768 bytes.
        TestSupport::newServerKindRow(kind, "one write") << 32768;
        // 32769 bytes: one full write and a second of one byte.
        TestSupport::newServerKindRow(kind, "one write and a byte") << 32769;
        // 33 * 32768 + 5 = 1081349 bytes: 34 writes, more than the 32 that may be unanswered at a
        // time.
        TestSupport::newServerKindRow(kind, "more than are sent at a time") << 33 * 32768 + 5;
        // 3 * 1024 * 1024 + 11 = 3145739 bytes.
        TestSupport::newServerKindRow(kind, "3 MB") << 3 * 1024 * 1024 + 11;
    }
}

// Writes that do not wait for each other's answers put every byte where it belongs, and an upload over a
// longer file leaves nothing of it behind; progress counts what the server confirmed, up to the whole file.
void TestNetkitClients::sftpUploadSizes()
{
    QFETCH(Kind, kind);
    QFETCH(int, size);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    QTemporaryDir local;
    const QByteArray payload = randomBytes(size);
    QVERIFY(writeFile(local.filePath("in.bin"), payload));
    // The file is 70000 bytes longer than the payload, and goes up first, so the later upload must
    // cut it down.
    QVERIFY(writeFile(local.filePath("longer.bin"), randomBytes(size + 70000)));
    const QString remote = server.remoteWritableFolder() + "/data.bin";
    QVERIFY2(client.uploadFile(remote, local.filePath("longer.bin")), qPrintable(client.lastErrorText()));
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    bool grew = true;
    // grew stays true only while each report is larger than the one before.
    client.setProgressCallback([&](qint64 done, qint64 total) {
        grew = grew && done > lastDone;
        lastDone = done;
        lastTotal = total;
    });
    QVERIFY2(client.uploadFile(remote, local.filePath("in.bin")), qPrintable(client.lastErrorText()));
    // Exact equality shows that no tail of the longer file stayed behind.
    QVERIFY(readFile(server.localWritableFolder() + "/data.bin") == payload);
    QVERIFY(grew);
    // The last report counts the whole file, done and total alike.
    QCOMPARE(lastDone, qint64(size));
    QCOMPARE(lastTotal, qint64(size));
    // The channel is read in step with the SSH library again.
    QVERIFY(client.isReusable());
    QString resolved;
    // The session still answers a request after the upload.
    QVERIFY2(client.realPath(".", &resolved), qPrintable(client.lastErrorText()));
}

// A server that refuses the writes says why; every write sent was answered, so the session serves on.
void TestNetkitClients::sftpRefusedWriteNamesTheReason()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::FullDisk;
    TestServer server(Kind::ParamikoSftp, options);
    QUILLET_START_SERVER(server);
    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    QTemporaryDir local;
    // 2 MiB, far more than the server lets onto its full disk.
    QVERIFY(writeFile(local.filePath("in.bin"), randomBytes(2 * 1024 * 1024)));
    QVERIFY(!client.uploadFile(server.remoteWritableFolder() + "/data.bin", local.filePath("in.bin")));
    // The server's own reason is given in brackets.
    QCOMPARE(client.lastErrorText(),
             QStringLiteral("upload: the server could not do it (No space left on device)"));
    QVERIFY(client.isReusable());
    QList<netkit::RemoteEntry> entries;
    QVERIFY2(client.listFolder(server.remoteWritableFolder(), &entries), qPrintable(client.lastErrorText()));
    // The started upload left data.bin in the folder.
    QVERIFY(std::any_of(entries.cbegin(), entries.cend(),
                        [](const netkit::RemoteEntry &entry) { return entry.name == "data.bin"; }));
}

void TestNetkitClients::sftpBareWriteFailureAsksTheDisk_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << TestServer::Fault::BareWriteFailureFullDisk
                               << "upload: no space left on the server's disk";
    QTest::newRow("disk with room") << TestServer::Fault::BareWriteFailure
                                    << "upload: the server could not do it (Failure)";
}

// A write answered with a bare "Failure", as OpenSSH's server answers on a full disk: where the server
// offers statvfs@openssh.com and its disk has no room, the reason says the disk is full.
void TestNetkitClients::sftpBareWriteFailureAsksTheDisk()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(QString, reason);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::ParamikoSftp, options);
    QUILLET_START_SERVER(server);
    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("in.bin"), randomBytes(300 * 1024)));
    QString note;
    QVERIFY(!client.putFileAtomically(local.filePath("in.bin"), server.remoteWritableFolder() + "/data.bin",
                                      server.remoteWritableFolder() + "/data.bin.part", &note));
    QCOMPARE(client.lastErrorText(), reason);
    // Only the full-disk row is classed as NoSpace.
    QCOMPARE(netkit::failureKind(client.lastErrorText()) == netkit::FailureKind::NoSpace,
             fault == TestServer::Fault::BareWriteFailureFullDisk);
    QVERIFY(client.isReusable());
}

// sshd: a project folder that may be written to but not read is there, so it cannot be made; the reason
// says that it cannot be read.
void TestNetkitClients::sftpUnreadableFolderSaysSo()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    const QString demos = server.localWritableFolder() + "/demos";
    QVERIFY(QDir().mkpath(demos));
    // The folder gets the same owner as the writable folder, so the server's account owns it.
    QCOMPARE(QProcess::execute("chown", {"--reference=" + server.localWritableFolder(), demos}), 0);
    // The owner may write and enter, but not read.
    QVERIFY(QFile::setPermissions(demos, QFile::WriteOwner | QFile::ExeOwner));
    netkit::SftpClient client;
    QVERIFY2(sftpLogin(client, server), qPrintable(client.lastErrorText()));
    const QString remote = server.remoteWritableFolder() + "/demos";
    // Each "d," line is a folder to make; the second sits inside the first.
    QVERIFY(!client.makeFolders({"d," + remote, "d," + remote + "/Road Demo"}, nullptr));
    QVERIFY2(
        client.lastErrorText().startsWith(QStringLiteral("the folder \"%1\" cannot be read: ").arg(remote)),
        qPrintable(client.lastErrorText()));
    QVERIFY2(client.lastErrorText().contains("permission denied"), qPrintable(client.lastErrorText()));
    // The client marks the failure as a refused folder.
    QVERIFY(client.folderRefused());
}

// An unknown key is refused with its fingerprint; a pinned key is recorded, and then trusted without pin.
void TestNetkitClients::sftpHostKey()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    QTemporaryDir config;
    // The known-hosts path lies in a subfolder that does not exist yet.
    const QString knownHosts = config.filePath("ssh/known_hosts");
    {
        netkit::SftpClient client;
        client.setKnownHostsFile(knownHosts);
        // With no pin and an empty known-hosts file, connect refuses the key.
        QVERIFY(!client.connect(server.host(), server.port()));
        QVERIFY(client.hostKeyUntrusted());
        // The refusal carries the server's fingerprint, so a caller can show and pin it.
        QCOMPARE(client.hostKeyFingerprint(), server.hostKeyFingerprint());
        QVERIFY2(client.lastErrorText().contains("host key"), qPrintable(client.lastErrorText()));
        QVERIFY(!client.isConnected());
        // A pinned fingerprint that is not the server's is refused too.
        client.setTrustedHostKey("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        QVERIFY(!client.connect(server.host(), server.port()));
        QVERIFY(client.hostKeyUntrusted());
        // The right pin lets the connection in and records the key in the known-hosts file.
        client.setTrustedHostKey(server.hostKeyFingerprint());
        QVERIFY2(client.connect(server.host(), server.port()), qPrintable(client.lastErrorText()));
        QVERIFY(!client.hostKeyUntrusted());
    }
    // The file now exists and is not empty.
    QVERIFY(QFileInfo(knownHosts).size() > 0);
    netkit::SftpClient later;
    later.setKnownHostsFile(knownHosts);
    // The recorded key alone lets a new client in, with no pin.
    QVERIFY2(later.connect(server.host(), server.port()), qPrintable(later.lastErrorText()));
    QVERIFY(later.authenticatePassword(server.userName(), server.password()));
}

void TestNetkitClients::sftpWrongPassword()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    netkit::SftpClient client;
    client.setTrustedHostKey(server.hostKeyFingerprint());
    QVERIFY(client.connect(server.host(), server.port()));
    QVERIFY(!client.authenticatePassword(server.userName(), "wrong"));
    // A wrong password gives a text with "authentication failed".
    QVERIFY2(client.lastErrorText().contains("authentication failed"), qPrintable(client.lastErrorText()));
}

void TestNetkitClients::stopEndsOpenSessions_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::Sftp});
}

// The fixture's promise: a stopped server leaves no process behind, even with a client still logged in.
void TestNetkitClients::stopEndsOpenSessions()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    // The server's work path appears in the command lines of its processes, so it marks them.
    const QByteArray marker = server.workPath().toUtf8();
    auto serverProcesses = [&marker] {
        int count = 0;
        // Every entry in /proc is tried; those that cannot be opened or lack the marker are not
        // counted.
        for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile cmdline("/proc/" + name + "/cmdline");
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker))
                ++count;
        }
        return count;
    };
    netkit::FtpClient ftp;
    netkit::SftpClient sftp;
    if (kind == Kind::Sftp) {
        sftp.setTrustedHostKey(server.hostKeyFingerprint());
        QVERIFY(sftp.connect(server.host(), server.port()));
        QVERIFY(sftp.authenticatePassword(server.userName(), server.password()));
        QVERIFY(sftp.initializeSftp());
    } else {
        configure(ftp, server);
        QVERIFY(ftpLogin(ftp, server));
        QList<netkit::FtpEntry> entries;
        QVERIFY(ftp.listCurrentDir(&entries));
    }
    // At least one server process runs while the client is logged in.
    QVERIFY(serverProcesses() >= 1);
    const QString account = server.userName();
    // Stops the server with the client still logged in.
    server.stop();
    QCOMPARE(serverProcesses(), 0);
    if (kind == Kind::Sftp) {
        QFile passwd("/etc/passwd");
        QVERIFY(passwd.open(QIODevice::ReadOnly));
        // For SFTP the server's account must also be gone from /etc/passwd.
        QVERIFY(!passwd.readAll().contains((account + ":").toUtf8()));
    }
}

// Builds a main that runs the test object on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestNetkitClients)
#include "TestNetkitClients.moc"
