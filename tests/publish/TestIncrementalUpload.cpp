// IncrementalUpload's own contract: a job ends with exactly one finished(), whichever way it ends, and
// nothing of it (sleep held, library reports) outlives that answer. Real servers on 127.0.0.1.
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "publish/IncrementalUpload.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::profileFor;
using TestSupport::randomBytes;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;
using Status = UploadResult::Status;

namespace {

const QString kDemo = QStringLiteral("My Demo");

// How a row's job is led to its end.
enum class Course {
    Publish,                // a demo to a server that takes it
    NothingToSend,          // an empty publication folder
    NoProfile,              // no profile to publish to
    WrongPassword,          // the log-in is refused
    CancelWhileConnecting,  // cancel() right after start()
    CancelWhileSending,     // cancel() at the first confirmed file, and once more after the end
    GiveUpWhileSending,     // retryConnection(false) at the first confirmed file
    UntrustedHostKey,       // an unknown SFTP host key, with a question waiting for it
    UntrustedHostKeyRefused // the same without a question: the refused log-in ends the job
};

ConnectionSettings settingsFor(const TestServer &server, const FtpInfo &profile)
{
    ConnectionSettings settings;
    settings.url = server.url();
    settings.url.setPassword(profile.password);
    settings.protocol =
        profile.useSFTP ? ConnectionSettings::Protocol::Sftp : ConnectionSettings::Protocol::Ftp;
    settings.threadCount = profile.threadCount;
    return settings;
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Course)
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(TestServer::Fault)

class TestIncrementalUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneFinishedPerJob_data();
    void oneFinishedPerJob();
    void secondPublicationWhereSizeIsRefused();
    void refusedProjectFolderIsTold_data();
    void refusedProjectFolderIsTold();
    void retryReasonOfFailures_data();
    void retryReasonOfFailures();
    void retryIsOfferedOnlyWhereItCanHelp_data();
    void retryIsOfferedOnlyWhereItCanHelp();
};

void TestIncrementalUpload::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
    CFtpSocket::setRetryDelayMs(50);
}

void TestIncrementalUpload::oneFinishedPerJob_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Course>("course");
    QTest::addColumn<Status>("status");
    // A job that ends before start() returns: nothing reached the server, and nothing more may follow.
    QTest::addColumn<bool>("endsAtOnce");

    QTest::newRow("sent") << Kind::PyFtp << Course::Publish << Status::Sent << false;
    QTest::newRow("nothing to send") << Kind::PyFtp << Course::NothingToSend << Status::Failed << true;
    QTest::newRow("no profile") << Kind::PyFtp << Course::NoProfile << Status::Failed << true;
    QTest::newRow("log-in refused") << Kind::PyFtp << Course::WrongPassword << Status::ConnectionFailed
                                    << false;
    QTest::newRow("cancelled while connecting")
        << Kind::PyFtp << Course::CancelWhileConnecting << Status::Cancelled << true;
    QTest::newRow("cancelled while sending")
        << Kind::PyFtp << Course::CancelWhileSending << Status::Cancelled << false;
    QTest::newRow("given up while sending")
        << Kind::PyFtp << Course::GiveUpWhileSending << Status::Abandoned << false;
    QTest::newRow("untrusted host key")
        << Kind::ParamikoSftp << Course::UntrustedHostKey << Status::ServerUntrusted << false;
    QTest::newRow("untrusted host key, no question")
        << Kind::ParamikoSftp << Course::UntrustedHostKeyRefused << Status::ConnectionFailed << false;
}

void TestIncrementalUpload::oneFinishedPerJob()
{
    QFETCH(Kind, kind);
    QFETCH(Course, course);
    QFETCH(Status, status);
    QFETCH(bool, endsAtOnce);

    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    const QString demo = dir.path() + '/' + kDemo;
    if (course == Course::NothingToSend) {
        QVERIFY(QDir().mkpath(demo));
    } else {
        // Enough files, one connection: a cancel at the first confirmed file comes well before the last.
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeFile(demo + QStringLiteral("/file%1.bin").arg(i), randomBytes(256 * 1024)));
    }

    FtpInfo profile = profileFor(server);
    profile.threadCount = 1;
    if (course == Course::WrongPassword)
        profile.password = QStringLiteral("not the password");
    ConnectionSettings settings = settingsFor(server, profile);
    if (kind == Kind::ParamikoSftp && course != Course::UntrustedHostKey &&
        course != Course::UntrustedHostKeyRefused)
        settings.trustedHostKey = server.hostKeyFingerprint();
    CFtpLibrary library;
    library.setConnectionSettings(settings);

    Document document;
    UploadRequest request;
    request.folderPath = demo;
    request.document = &document;
    if (course != Course::NoProfile)
        request.profile = profile;
    request.stopForUntrustedHostKey = course == Course::UntrustedHostKey;

    IncrementalUpload job;
    QList<UploadResult> results;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) { results << result; });
    connect(&job, &IncrementalUpload::uploadProgress, this, [&](int, int handled) {
        if (handled != 1)
            return;
        if (course == Course::CancelWhileSending)
            job.cancel();
        else if (course == Course::GiveUpWhileSending)
            job.retryConnection(false);
    });
    // A lost connection would be answered by giving up; it must not show in a row that does not ask for it.
    bool lost = false;
    connect(&job, &IncrementalUpload::connectionLost, this, [&] { lost = true; });

    job.start(&library, request);
    if (course == Course::CancelWhileConnecting)
        job.cancel();
    if (endsAtOnce)
        QCOMPARE(results.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    QVERIFY(!lost);
    const UploadResult result = results.first();
    QVERIFY2(
        result.status == status,
        qPrintable(QStringLiteral("status %1, error \"%2\"").arg(int(result.status)).arg(result.errorText)));
    QVERIFY(!job.isRunning());
    QVERIFY(!job.isSleepHeld());
    QCOMPARE(result.sentFiles, job.sentFiles());
    QCOMPARE(result.failedFiles, job.failedFiles());
    QCOMPARE(result.errorText.isEmpty(),
             status == Status::Sent || status == Status::ServerUntrusted || status == Status::Abandoned);

    switch (course) {
    case Course::Publish:
        QCOMPARE(result.sentFiles.size(), 21);
        QCOMPARE(result.sentFiles.last(), kDemo + "/crc.json");
        break;
    case Course::UntrustedHostKey:
        QCOMPARE(result.server.kind, ServerTrustRequest::Kind::HostKey);
        QCOMPARE(result.server.hostKeyFingerprint, server.hostKeyFingerprint());
        QVERIFY(result.sentFiles.isEmpty());
        break;
    case Course::CancelWhileSending:
    case Course::GiveUpWhileSending:
        QVERIFY(!result.sentFiles.isEmpty());
        // The end is told once, however often it is asked for.
        job.cancel();
        job.retryConnection(false);
        break;
    default:
        QVERIFY(result.sentFiles.isEmpty());
    }
    // Long enough for the library's late reports of the stopped work to arrive, had they been heard.
    QTest::qWait(500);
    QCOMPARE(results.size(), 1);
    QVERIFY(!job.isSleepHeld());
}

// A server that answers 550 to every SIZE: the first publication goes through with its checksum file, and
// the next one finds everything in place and sends nothing.
void TestIncrementalUpload::secondPublicationWhereSizeIsRefused()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::SizeRefused;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    const QString demo = dir.path() + '/' + kDemo;
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeFile(demo + QStringLiteral("/file%1.bin").arg(i), randomBytes(8 * 1024)));
    FtpInfo profile = profileFor(server);
    profile.threadCount = 2;
    CFtpLibrary library;
    library.setConnectionSettings(settingsFor(server, profile));
    Document document;
    UploadRequest request;
    request.folderPath = demo;
    request.document = &document;
    request.profile = profile;

    for (const int expectedFiles : {6, 0}) {
        IncrementalUpload job;
        QList<UploadResult> results;
        connect(&job, &IncrementalUpload::finished, this,
                [&](const UploadResult &result) { results << result; });
        job.start(&library, request);
        QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
        const UploadResult result = results.first();
        QVERIFY2(result.status == Status::Sent, qPrintable(result.errorText));
        QCOMPARE(result.sentFiles.size(), expectedFiles);
    }
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + '/' + kDemo + "/crc.json"));
}

// A project folder that is not on the server, or one the log-in may not write to: the job ends with the
// server's answer naming the folder, and neither a lost connection nor a retry of the files is offered,
// since the connection is fine and trying again changes nothing.
void TestIncrementalUpload::refusedProjectFolderIsTold_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<bool>("writable"); // false: the folder is there, but closed to the log-in
    for (const Kind kind : {Kind::PyFtp, Kind::Vsftpd, Kind::Proftpd, Kind::Sftp, Kind::ParamikoSftp})
        TestSupport::newServerKindRow(kind, "missing") << true;
    // The others serve as root, where no folder is closed.
    for (const Kind kind : {Kind::Vsftpd, Kind::PureFtpd, Kind::Sftp})
        TestSupport::newServerKindRow(kind, "not writable") << false;
}

void TestIncrementalUpload::refusedProjectFolderIsTold()
{
    QFETCH(Kind, kind);
    QFETCH(bool, writable);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    const QString demo = dir.path() + '/' + kDemo;
    for (int i = 0; i < 3; ++i)
        QVERIFY(writeFile(demo + QStringLiteral("/file%1.bin").arg(i), randomBytes(4 * 1024)));
    const QString folderName = writable ? QStringLiteral("missing") : QStringLiteral("closed");
    if (!writable) {
        const QString closed = server.localWritableFolder() + '/' + folderName;
        QVERIFY(QDir().mkpath(closed));
        QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    FtpInfo profile = profileFor(server);
    profile.projectPath =
        server.remoteProjectPath().isEmpty() ? folderName : server.remoteProjectPath() + '/' + folderName;
    ConnectionSettings settings = settingsFor(server, profile);
    if (profile.useSFTP)
        settings.trustedHostKey = server.hostKeyFingerprint();
    CFtpLibrary library;
    library.setConnectionSettings(settings);
    Document document;
    UploadRequest request;
    request.folderPath = demo;
    request.document = &document;
    request.profile = profile;
    bool retryOffered = false;
    request.retryQuestion = [&](netkit::FailureKind, const QStringList &) {
        return retryOffered = true, false;
    };

    IncrementalUpload job;
    QList<UploadResult> results;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) { results << result; });
    bool lost = false;
    connect(&job, &IncrementalUpload::connectionLost, this, [&] {
        lost = true;
        job.retryConnection(false);
    });
    job.start(&library, request);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    const UploadResult result = results.first();
    QVERIFY(!lost);
    QVERIFY(!retryOffered);
    QVERIFY2(result.status == Status::Failed, qPrintable(result.errorText));
    QVERIFY2(
        result.errorText.contains("\"" + QDir::cleanPath(server.remoteWritableFolder() + '/' + folderName)),
        qPrintable(result.errorText));
    // The server's own answer: a reply code over FTP, the status's words over SFTP.
    const QRegularExpression answer(profile.useSFTP ? "(?i)(no such file|permission denied)" : ": 55\\d ");
    QVERIFY2(answer.match(result.errorText).hasMatch(), qPrintable(result.errorText));
    QCOMPARE(result.failedFiles.size(), 3);
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + folderName + '/' + kDemo));
}

// The retry question names why files failed, and is asked only where sending them again may help: a
// server full of connections, a connection that broke or a server that did not answer in time. A refusal
// or a full disk ends the job with its reason; a full disk said once also explains the other failures.
void TestIncrementalUpload::retryReasonOfFailures_data()
{
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<int>("reason"); // a FailureKind, or -1 for no question
    const int none = -1;
    const QString lost = "the connection to the server was lost (Send failure: Broken pipe)";
    const QString full = "421 Too many connections (2) from this IP";
    QTest::newRow("server full") << QStringList{full} << int(netkit::FailureKind::ConnectionLimit);
    QTest::newRow("connection lost") << QStringList{lost} << int(netkit::FailureKind::ConnectionLost);
    QTest::newRow("SFTP upload cut off")
        << QStringList{"upload: the connection was lost"} << int(netkit::FailureKind::ConnectionLost);
    QTest::newRow("server gone under way")
        << QStringList{"ERROR - connection refused"} << int(netkit::FailureKind::ConnectionLost);
    QTest::newRow("no answer in time")
        << QStringList{"operation timed out: FTP response timeout"} << int(netkit::FailureKind::TimedOut);
    QTest::newRow("busy file")
        << QStringList{"the server refused to rename \"/d/crc.json.quillet-upload\" (550 The process cannot "
                       "access the file because it is being used by another process.)"}
        << none;
    QTest::newRow("name filter")
        << QStringList{"the server refused to rename \"/d/clip.mp4.quillet-upload\" (553 Rename refused)"}
        << none;
    QTest::newRow("full disk") << QStringList{"452 Insufficient storage space."} << none;
    QTest::newRow("full disk, and the cut connections it caused")
        << QStringList{lost, "552 Quota exceeded", lost} << none;
    QTest::newRow("refusal beside a lost connection")
        << QStringList{"550 Permission denied.", lost} << int(netkit::FailureKind::ConnectionLost);
    QTest::newRow("a full server comes first")
        << QStringList{lost, "Operation timed out", full} << int(netkit::FailureKind::ConnectionLimit);
    QTest::newRow("nothing said") << QStringList{QString()} << none;
}

void TestIncrementalUpload::retryReasonOfFailures()
{
    QFETCH(QStringList, failures);
    QFETCH(int, reason);
    const std::optional<netkit::FailureKind> why = IncrementalUpload::retryReason(failures);
    QCOMPARE(why ? int(*why) : -1, reason);
}

void TestIncrementalUpload::retryIsOfferedOnlyWhereItCanHelp_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("cut");       // the server cuts every upload of the clip
    QTest::addColumn<int>("question");   // the FailureKind asked about, or -1 for none
    QTest::addColumn<QString>("reason"); // in the job's error text
    QTest::addColumn<bool>("published"); // the clip is on the server already
    TestSupport::newServerKindRow(Kind::PyFtp, "connection cut under way")
        << TestServer::Fault::None << true << int(netkit::FailureKind::ConnectionLost) << QString("clip.mp4")
        << true;
    TestSupport::newServerKindRow(Kind::PyFtp, "rename refused")
        << TestServer::Fault::RenameFilter << false << -1 << QString("553 Rename refused") << true;
    // A first publication, so that the files themselves meet the full disk. pyftpdlib answers a full disk
    // as a cut connection ("426 None; transfer aborted.").
    TestSupport::newServerKindRow(Kind::ParamikoSftp, "full disk")
        << TestServer::Fault::FullDisk << false << -1 << QString("No space left") << false;
}

// The same against a server: a republication where one file cannot arrive.
void TestIncrementalUpload::retryIsOfferedOnlyWhereItCanHelp()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, cut);
    QFETCH(int, question);
    QFETCH(QString, reason);
    QFETCH(bool, published);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.fault = fault;
    if (cut) {
        options.cutNamesFile = dir.filePath("cut-names");
        QVERIFY(writeFile(options.cutNamesFile, "clip.mp4\nclip.mp4.quillet-upload\n"));
    }
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeFile(demo + QStringLiteral("/file%1.html").arg(i), randomBytes(1024)));
    QVERIFY(writeFile(demo + "/clip.mp4", randomBytes(200 * 1024)));
    if (published)
        QVERIFY(writeFile(remote + "/clip.mp4", "the published copy"));
    FtpInfo profile = profileFor(server);
    profile.threadCount = 1;
    ConnectionSettings settings = settingsFor(server, profile);
    if (profile.useSFTP)
        settings.trustedHostKey = server.hostKeyFingerprint();
    CFtpLibrary library;
    library.setConnectionSettings(settings);
    Document document;
    UploadRequest request;
    request.folderPath = demo;
    request.document = &document;
    request.profile = profile;
    QList<int> asked;
    request.retryQuestion = [&](netkit::FailureKind why, const QStringList &) {
        asked << int(why);
        return false;
    };

    IncrementalUpload job;
    QList<UploadResult> results;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) { results << result; });
    job.start(&library, request);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    const UploadResult result = results.first();
    QVERIFY2(asked == (question < 0 ? QList<int>() : QList<int>{question}), qPrintable(result.errorText));
    QVERIFY2(result.status == Status::Failed, qPrintable(result.errorText));
    QVERIFY2(result.errorText.contains(reason, Qt::CaseInsensitive), qPrintable(result.errorText));
    QVERIFY(result.failedFiles.contains(kDemo + "/clip.mp4"));
    QCOMPARE(TestSupport::readFile(remote + "/clip.mp4"),
             published ? QByteArray("the published copy") : QByteArray("<missing>"));
}

QTEST_GUILESS_MAIN(TestIncrementalUpload)
#include "TestIncrementalUpload.moc"
