// IncrementalUpload's own contract: a job ends with exactly one finished(), whichever way it ends, and
// nothing of it (sleep held, library reports) outlives that answer. Real servers on 127.0.0.1.
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"

#include <QDir>
#include <QSignalSpy>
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

// A library that trusts the server's host key, and a request to publish `demo` there with `profile`.
struct Publication
{
    Publication(const TestServer &server, const FtpInfo &profile, const QString &demo)
    {
        ConnectionSettings settings = settingsFor(server, profile);
        if (profile.useSFTP)
            settings.trustedHostKey = server.hostKeyFingerprint();
        library.setConnectionSettings(settings);
        request.folderPath = demo;
        request.document = &document;
        request.profile = profile;
    }

    CFtpLibrary library;
    Document document;
    UploadRequest request;
};

} // namespace

namespace {

// What a row of everyLiveFileOldNewOrNamed() does to the server while its first publication runs.
enum class Bend {
    PutBackRefused,  // renames onto the pages' live names are refused; an upload onto "app.js" is cut
    AsciiSize,       // renames onto existing names are refused, and end the connection; SIZE counts in ASCII
                     // type until TYPE I
    FailingDisk,     // the upload of the new "app.js" meets "451 Failure writing to local file."
    NoRenames,       // every rename is refused; "new.bin" has no live copy
    Unknown504Once,  // the first RNFR is answered 504; any upload onto a live name is cut
    ChecksumDropped, // the control connection drops at the first upload of the checksum file
    KillAside,       // no rename onto an existing name, and the server dies once "app.js" moved aside; its
                     // next publication meets a cut of "app.js"'s upload
};

struct JobRun
{
    UploadResult result;
    QList<int> retryAsked; // FailureKinds
    int inPlaceAsked = 0;
    QStringList inPlaceFiles; // the files the in-place question listed
    int connectionLost = 0;
};

// One publication of `demo` to `server`, answering the in-place question with `inPlace`, connection losses
// with `retryLost` (after `beforeRetry`), and the retry question with no.
JobRun publish(const TestServer &server, const QString &demo, int threads, bool inPlace, bool retryLost,
               const std::function<void()> &beforeRetry = {})
{
    FtpInfo profile = profileFor(server);
    profile.threadCount = threads;
    Publication publication(server, profile, demo);
    UploadRequest &request = publication.request;
    JobRun run;
    request.retryQuestion = [&run](netkit::FailureKind why, const QStringList &) {
        run.retryAsked << int(why);
        return false;
    };
    request.inPlaceQuestion = [&run, inPlace](const QStringList &files) {
        ++run.inPlaceAsked;
        run.inPlaceFiles = files;
        return inPlace;
    };
    IncrementalUpload job;
    QList<UploadResult> results;
    QObject::connect(&job, &IncrementalUpload::finished,
                     [&](const UploadResult &result) { results << result; });
    QObject::connect(&job, &IncrementalUpload::connectionLost, [&] {
        ++run.connectionLost;
        if (retryLost && beforeRetry)
            beforeRetry();
        job.retryConnection(retryLost);
    });
    job.start(&publication.library, request);
    if (!QTest::qWaitFor([&] { return !results.isEmpty(); }, 120000))
        run.result.errorText = QStringLiteral("the job did not end");
    else
        run.result = results.first();
    publication.library.closeConnections();
    return run;
}

// Every file of the publication on the server is its old bytes or its new ones, whole, or missing with its
// old bytes under its aside name and, where the client could tell (`named`), that named in `endText`.
QString firstBrokenFile(const QString &remote, const QHash<QString, QByteArray> &oldFiles,
                        const QHash<QString, QByteArray> &newFiles, const QString &endText, bool named)
{
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it) {
        const QByteArray there = TestSupport::readFile(remote + '/' + it.key());
        if (there == it.value() || (oldFiles.contains(it.key()) && there == oldFiles.value(it.key())))
            continue;
        const QString aside = it.key() + ".old.quillet-upload";
        if (there == "<missing>" && !oldFiles.contains(it.key()))
            continue;
        if (there == "<missing>" && TestSupport::readFile(remote + '/' + aside) == oldFiles.value(it.key()) &&
            (!named || (endText.contains('/' + it.key() + "\" is missing") && endText.contains(aside))))
            continue;
        return QStringLiteral("%1: %2 bytes on the server").arg(it.key()).arg(there.size());
    }
    return QString();
}

// The server's copy of the publication equals the local folder, with nothing beside it.
QString differenceFromLocal(const QString &remote, const QString &local)
{
    const QStringList localNames = QDir(local).entryList(QDir::Files, QDir::Name);
    const QStringList remoteNames = QDir(remote).entryList(QDir::Files, QDir::Name);
    if (localNames != remoteNames)
        return QStringLiteral("names differ: %1 / %2").arg(localNames.join(','), remoteNames.join(','));
    for (const QString &name : localNames) {
        if (TestSupport::readFile(local + '/' + name) != TestSupport::readFile(remote + '/' + name))
            return name + QStringLiteral(" differs");
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Bend)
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
    void everyLiveFileOldNewOrNamed_data();
    void everyLiveFileOldNewOrNamed();
    void onlyLastingRefusalsAskToReplaceInPlace_data();
    void onlyLastingRefusalsAskToReplaceInPlace();
    void sweepLeavesALiveFileWrittenMeanwhile();
    void cutInPlaceWriteIsNamed_data();
    void cutInPlaceWriteIsNamed();
    void lostReplyCountsByTheServersState_data();
    void lostReplyCountsByTheServersState();
    void cancelWhileAFileWaitsAsideNamesIt_data();
    void cancelWhileAFileWaitsAsideNamesIt();
    void cutInPlaceWritesAreKeptPerServer();
    void probesNameSaysNothingOfOtherRenames_data();
    void probesNameSaysNothingOfOtherRenames();
    void removalOfUnknownOutcomeIsToldSo();
    void checksumFileIsNeverTheUsersFile();

private:
    TestServer *serverLosingReplies(bool renamesOver);

    // Servers shared by the rows of lostReplyCountsByTheServersState(), each row in a folder of its own.
    std::unique_ptr<QTemporaryDir> m_lossDir;
    std::unique_ptr<TestServer> m_renaming;
    std::unique_ptr<TestServer> m_notOver;
    int m_lossRows = 0;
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
    Publication publication(server, profile, demo);
    const UploadRequest &request = publication.request;

    for (const int expectedFiles : {6, 0}) {
        IncrementalUpload job;
        QList<UploadResult> results;
        connect(&job, &IncrementalUpload::finished, this,
                [&](const UploadResult &result) { results << result; });
        job.start(&publication.library, request);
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
    Publication publication(server, profile, demo);
    UploadRequest &request = publication.request;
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
    job.start(&publication.library, request);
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
    Publication publication(server, profile, demo);
    UploadRequest &request = publication.request;
    QList<int> asked;
    request.retryQuestion = [&](netkit::FailureKind why, const QStringList &) {
        asked << int(why);
        return false;
    };

    IncrementalUpload job;
    QList<UploadResult> results;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) { results << result; });
    job.start(&publication.library, request);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    const UploadResult result = results.first();
    QVERIFY2(asked == (question < 0 ? QList<int>() : QList<int>{question}), qPrintable(result.errorText));
    QVERIFY2(result.status == Status::Failed, qPrintable(result.errorText));
    QVERIFY2(result.errorText.contains(reason, Qt::CaseInsensitive), qPrintable(result.errorText));
    QVERIFY(result.failedFiles.contains(kDemo + "/clip.mp4"));
    // Where the filter refused the way back too, the published copy waits aside, named at the end.
    const QByteArray aside = TestSupport::readFile(remote + "/clip.mp4.old.quillet-upload");
    if (published && aside == "the published copy") {
        QCOMPARE(TestSupport::readFile(remote + "/clip.mp4"), QByteArray("<missing>"));
        QVERIFY2(result.errorText.contains("clip.mp4.old.quillet-upload\""), qPrintable(result.errorText));
        return;
    }
    QCOMPARE(TestSupport::readFile(remote + "/clip.mp4"),
             published ? QByteArray("the published copy") : QByteArray("<missing>"));
}

// The bent servers of this table each once cost a published file or told a failure wrong. After each
// publication every file on the server is old and whole, new and whole, or missing with its copy aside and
// named in the end text (after a kill, which tells nothing, the copy alone); the next publication leaves the
// server equal to the local folder.
void TestIncrementalUpload::everyLiveFileOldNewOrNamed_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<Bend>("bend");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("inPlace"); // the answer to the in-place question of the first publication
    const auto rows = [](Kind kind, const char *name, Bend bend, bool inPlace = false) {
        for (const int threads : {1, 4})
            TestSupport::newServerKindRow(kind, QStringLiteral("%1, %2 connections").arg(name).arg(threads))
                << bend << threads << inPlace;
    };
    rows(Kind::PyFtp, "put-back refused", Bend::PutBackRefused);
    rows(Kind::ParamikoSftp, "put-back refused", Bend::PutBackRefused);
    rows(Kind::PyFtp, "size in ASCII type", Bend::AsciiSize);
    rows(Kind::PyFtp, "failing disk", Bend::FailingDisk);
    rows(Kind::PyFtp, "no renames, kept", Bend::NoRenames, false);
    rows(Kind::PyFtp, "no renames, in place", Bend::NoRenames, true);
    rows(Kind::ParamikoSftp, "no renames, in place", Bend::NoRenames, true);
    rows(Kind::PyFtp, "one 504 to RNFR", Bend::Unknown504Once);
    rows(Kind::PyFtp, "checksum file's connection dropped", Bend::ChecksumDropped);
    rows(Kind::PyFtp, "killed while moved aside", Bend::KillAside);
}

void TestIncrementalUpload::everyLiveFileOldNewOrNamed()
{
    QFETCH(Kind, kind);
    QFETCH(Bend, bend);
    QFETCH(int, threads);
    QFETCH(bool, inPlace);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    const auto names = [&dir](const char *file, const QByteArray &lines) {
        return writeFile(dir.filePath(file), lines);
    };
    TestServer::Options options;
    options.cutNamesFile = dir.filePath("cut-names");
    options.failNamesFile = dir.filePath("fail-names");
    options.dropNamesFile = dir.filePath("drop-names");
    options.exitNamesFile = dir.filePath("exit-names");
    switch (bend) {
    case Bend::PutBackRefused:
        options.refusedRenameNamesFile = dir.filePath("refused-rename-names");
        QVERIFY(names("refused-rename-names", "app.js\nindex.html\nstyle.css\n"));
        break;
    case Bend::AsciiSize:
        options.moreFaults = {"no-rename-over", "ascii-size", "close-after-refusal"};
        break;
    case Bend::NoRenames:
        options.moreFaults = {kind == Kind::PyFtp ? "rnfr-550" : "no-renames"};
        break;
    case Bend::Unknown504Once:
        options.moreFaults = {"rnfr-504-once"};
        break;
    case Bend::KillAside:
        options.moreFaults = {"no-rename-over"};
        break;
    default:
        break;
    }
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    // Large enough to go up under a temporary name; the failing disk's "app.js" more than the loopback
    // connection buffers, so that the server breaks its data connection while it is still being sent.
    const QHash<QString, int> sizes{{"app.js", (bend == Bend::FailingDisk ? 4096 : 300) * 1024},
                                    {"style.css", 300 * 1024},
                                    {"index.html", 2 * 1024}};
    QHash<QString, QByteArray> oldFiles;
    QHash<QString, QByteArray> newFiles;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        oldFiles.insert(it.key(), randomBytes(it.value()));
        newFiles.insert(it.key(), randomBytes(it.value()));
    }
    // A file with no live copy, which a server that renames nothing takes under its own name.
    if (bend == Bend::NoRenames)
        newFiles.insert("new.bin", randomBytes(300 * 1024));
    const bool seedByPublication = bend == Bend::ChecksumDropped || bend == Bend::KillAside;
    for (auto it = oldFiles.cbegin(); it != oldFiles.cend(); ++it)
        QVERIFY(writeFile((seedByPublication ? demo : remote) + '/' + it.key(), it.value()));
    if (seedByPublication) {
        const JobRun seed = publish(server, demo, threads, false, false);
        QVERIFY2(seed.result.status == Status::Sent, qPrintable(seed.result.errorText));
    }
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it)
        QVERIFY(writeFile(demo + '/' + it.key(), it.value()));

    switch (bend) {
    case Bend::PutBackRefused:
        QVERIFY(names("cut-names", "app.js\n"));
        break;
    case Bend::FailingDisk:
        QVERIFY(names("fail-names", "app.js.quillet-upload\n"));
        break;
    case Bend::Unknown504Once:
        QVERIFY(names("cut-names", "app.js\nstyle.css\nindex.html\n"));
        break;
    case Bend::ChecksumDropped:
        QVERIFY(names("drop-names", "crc.json.quillet-upload\n"));
        break;
    case Bend::KillAside:
        QVERIFY(names("exit-names", "app.js\n"));
        break;
    default:
        break;
    }
    const JobRun first = publish(server, demo, threads, inPlace, bend == Bend::ChecksumDropped,
                                 [&] { QVERIFY(names("drop-names", "")); });
    const QString firstText = first.result.errorText;
    const QString broken = firstBrokenFile(remote, oldFiles, newFiles, firstText, bend != Bend::KillAside);
    QVERIFY2(broken.isEmpty(), qPrintable(broken + " / " + firstText));
    QVERIFY2(!firstText.contains("Failure writing") || first.retryAsked.isEmpty(), qPrintable(firstText));
    switch (bend) {
    case Bend::PutBackRefused:
        QCOMPARE(first.result.status, Status::Failed);
        // The live file moved aside by a rename: the server renames, so nothing is to be written in place.
        QCOMPARE(first.inPlaceAsked, 0);
        QVERIFY2(firstText.contains("is missing on the server"), qPrintable(firstText));
        break;
    case Bend::AsciiSize:
    case Bend::Unknown504Once:
        QVERIFY2(first.result.status == Status::Sent, qPrintable(firstText));
        QCOMPARE(first.inPlaceAsked, 0);
        break;
    case Bend::FailingDisk:
        QCOMPARE(first.result.status, Status::Failed);
        QVERIFY2(firstText.contains("451 Failure writing to local file."), qPrintable(firstText));
        QCOMPARE(first.retryAsked, QList<int>());
        QCOMPARE(first.connectionLost, 0);
        break;
    case Bend::NoRenames:
        QCOMPARE(first.inPlaceAsked, 1);
        QCOMPARE(TestSupport::readFile(remote + "/new.bin"), newFiles.value("new.bin"));
        QVERIFY2(first.result.status == (inPlace ? Status::Sent : Status::Failed), qPrintable(firstText));
        // No ends in words about that choice.
        if (!inPlace)
            QVERIFY2(firstText.startsWith(IncrementalUpload::inPlaceDeclinedText()), qPrintable(firstText));
        break;
    case Bend::ChecksumDropped:
        QVERIFY(first.connectionLost > 0);
        QVERIFY2(first.result.status == Status::Sent, qPrintable(firstText));
        break;
    case Bend::KillAside:
        QVERIFY(!server.isRunning());
        QCOMPARE(TestSupport::readFile(remote + "/app.js.old.quillet-upload"), oldFiles.value("app.js"));
        // The next publication puts the copy back before anything else, so a cut there costs nothing.
        QVERIFY(names("exit-names", ""));
        QVERIFY(names("cut-names", "app.js.quillet-upload\n"));
        QVERIFY(server.restart());
        {
            const JobRun cut = publish(server, demo, threads, false, false);
            QVERIFY(cut.result.status != Status::Sent);
            const QString still = firstBrokenFile(remote, oldFiles, newFiles, cut.result.errorText, false);
            QVERIFY2(still.isEmpty(), qPrintable(still + " / " + cut.result.errorText));
            QCOMPARE(TestSupport::readFile(remote + "/app.js"), oldFiles.value("app.js"));
        }
        break;
    }

    // A filter on names explains its refusals, so nothing was to be written in place: it is lifted.
    QVERIFY(names("cut-names", "") && names("fail-names", "") && names("drop-names", "") &&
            names("refused-rename-names", ""));
    const JobRun next = publish(server, demo, threads, true, false);
    QVERIFY2(next.result.status == Status::Sent, qPrintable(next.result.errorText));
    const QString difference = differenceFromLocal(remote, demo);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Renames refused for a while (a file another process holds open, a 4xx reply, a reply about the name or
// the log-in) say nothing about renames on the server: the in-place question, whose yes writes live files
// where a break cuts them short, comes only where a rename onto a new, free name is refused for good too.
// The first renames the server gets are those of the checksum file sent ahead. The question lists only the
// user's files; after yes, a file whose rename works is still renamed (an upload under a live name is cut
// here). Once the refusals have run out, the next publication makes the server equal to the local folder.
void TestIncrementalUpload::onlyLastingRefusalsAskToReplaceInPlace_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("times"); // renames refused with it before renames work again
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("asked");
    const QString busy =
        QStringLiteral("550 The process cannot access the file because it is being used by another process.");
    const QList<QPair<const char *, QString>> passing{{"busy file", busy},
                                                      {"450", QStringLiteral("450 File unavailable.")},
                                                      {"421", QStringLiteral("421 Service not available.")},
                                                      {"553", QStringLiteral("553 Rename refused.")},
                                                      {"530", QStringLiteral("530 Not logged in.")}};
    for (const auto &[name, reply] : passing) {
        for (const int times : {1, 3}) {
            for (const int threads : {1, 4})
                QTest::addRow("%s %dx, %d connections", name, times, threads)
                    << Kind::PyFtp << reply << times << threads << false;
        }
    }
    for (const int threads : {1, 4}) {
        QTest::addRow("every rename refused, %d connections", threads)
            << Kind::PyFtp << QStringLiteral("550 Permission denied.") << 1000 << threads << true;
        QTest::addRow("refused for good until the question, %d connections", threads)
            << Kind::PyFtp << QStringLiteral("550 Permission denied.") << 4 << threads << true;
        QTest::addRow("vsftpd that denies renames, %d connections", threads)
            << Kind::Vsftpd << QString() << 1000 << threads << true;
    }
}

void TestIncrementalUpload::onlyLastingRefusalsAskToReplaceInPlace()
{
    QFETCH(Kind, kind);
    QFETCH(QString, reply);
    QFETCH(int, times);
    QFETCH(int, threads);
    QFETCH(bool, asked);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.renameRepliesFile = dir.filePath("rename-replies");
    options.cutNamesFile = dir.filePath("cut-names");
    if (kind == Kind::Vsftpd)
        options.moreFaults = {"no-renames"};
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    const QHash<QString, int> sizes{{"app.js", 300 * 1024}, {"style.css", 200 * 1024}, {"index.html", 2048}};
    QHash<QString, QByteArray> oldFiles;
    QHash<QString, QByteArray> newFiles;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        oldFiles.insert(it.key(), randomBytes(it.value()));
        newFiles.insert(it.key(), randomBytes(it.value()));
        QVERIFY(writeFile(demo + '/' + it.key(), oldFiles.value(it.key())));
    }
    const JobRun seed = publish(server, demo, threads, false, false);
    QVERIFY2(seed.result.status == Status::Sent, qPrintable(seed.result.errorText));
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it)
        QVERIFY(writeFile(demo + '/' + it.key(), it.value()));
    QVERIFY(writeFile(options.renameRepliesFile, QString(reply + '\n').repeated(times).toUtf8()));
    // Where renames never work again, yes can only write in place.
    QVERIFY(writeFile(options.cutNamesFile, times < 1000 ? "app.js\nstyle.css\nindex.html\n" : ""));

    const JobRun first = publish(server, demo, threads, true, false);
    const QString text = first.result.errorText;
    QCOMPARE(first.inPlaceAsked, asked ? 1 : 0);
    const QString broken = firstBrokenFile(remote, oldFiles, newFiles, text, true);
    QVERIFY2(broken.isEmpty(), qPrintable(broken + " / " + text));
    QVERIFY2(!text.contains("can only be replaced in place"), qPrintable(text));
    if (asked) {
        QStringList listed = first.inPlaceFiles;
        listed.sort();
        QCOMPARE(listed, QStringList({kDemo + "/app.js", kDemo + "/index.html", kDemo + "/style.css"}));
        // Renamed once renames work again, never written under the live name.
        if (times < 1000) {
            QVERIFY2(first.result.status == Status::Sent, qPrintable(text));
            QCOMPARE(TestSupport::readFile(remote + "/app.js"), newFiles.value("app.js"));
        }
    }

    QVERIFY(writeFile(options.renameRepliesFile, "") && writeFile(options.cutNamesFile, ""));
    const JobRun next = publish(server, demo, threads, true, false);
    QVERIFY2(next.result.status == Status::Sent, qPrintable(next.result.errorText));
    const QString difference = differenceFromLocal(remote, demo);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A copy aside whose live name is empty is put back by the next publication into its folder, but a live
// file that someone else wrote there after the folder was listed is theirs: it is not replaced.
void TestIncrementalUpload::sweepLeavesALiveFileWrittenMeanwhile()
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.moreFaults = {"write-live-after-listing"};
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    QVERIFY(writeFile(remote + "/app.js.old.quillet-upload", "the published copy"));
    QVERIFY(writeFile(remote + "/index.html", "the published page"));
    QVERIFY(writeFile(demo + "/index.html", "the new page"));
    const JobRun run = publish(server, demo, 1, false, false);
    QVERIFY2(run.result.status == Status::Sent, qPrintable(run.result.errorText));
    QCOMPARE(TestSupport::readFile(remote + "/index.html"), QByteArray("the new page"));
    QCOMPARE(TestSupport::readFile(remote + "/app.js"), QByteArray("written meanwhile"));
}

void TestIncrementalUpload::cutInPlaceWriteIsNamed_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("cancel"); // else the server breaks the data connection of the write
    for (const int threads : {1, 4}) {
        for (const Kind kind : {Kind::PyFtp, Kind::ParamikoSftp})
            TestSupport::newServerKindRow(kind, QStringLiteral("cancel, %1 connections").arg(threads))
                << threads << true;
        TestSupport::newServerKindRow(Kind::PyFtp, QStringLiteral("cut, %1 connections").arg(threads))
            << threads << false;
    }
}

// On a server that renames nothing, the user chose to write files in place, and the write of "big.bin" over
// its live copy broke off: cancelled, or cut by the server. The end names it as incomplete on the server with
// what the server holds (or at most holds), and so does the next publication, answered no, while it stays so.
void TestIncrementalUpload::cutInPlaceWriteIsNamed()
{
    QFETCH(Kind, kind);
    QFETCH(int, threads);
    QFETCH(bool, cancel);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.moreFaults = {kind == Kind::PyFtp ? "rnfr-550" : "no-renames"};
    if (cancel)
        options.moreFaults << "slow-live-writes";
    else
        options.cutNamesFile = dir.filePath("cut-names");
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    const QByteArray old = randomBytes(512 * 1024);
    QVERIFY(writeFile(remote + "/big.bin", old));
    QVERIFY(writeFile(remote + "/index.html", randomBytes(1024)));
    QVERIFY(writeFile(demo + "/big.bin", randomBytes(old.size())));
    QVERIFY(writeFile(demo + "/index.html", randomBytes(1024)));
    if (!cancel)
        QVERIFY(writeFile(options.cutNamesFile, "big.bin\n"));

    FtpInfo profile = profileFor(server);
    profile.threadCount = threads;
    Publication publication(server, profile, demo);
    publication.request.inPlaceQuestion = [](const QStringList &) { return true; };
    IncrementalUpload job;
    QList<UploadResult> results;
    QObject::connect(&job, &IncrementalUpload::finished,
                     [&](const UploadResult &result) { results << result; });
    // The live copy is cut short once the write over it has begun.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QFileInfo live(remote + "/big.bin");
        if (live.exists() && live.size() < old.size()) {
            watch.stop();
            job.cancel();
        }
    });
    if (cancel)
        watch.start(5);
    job.start(&publication.library, publication.request);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    publication.library.closeConnections();
    QCOMPARE(results.first().status, cancel ? Status::Cancelled : Status::Failed);

    const auto namesCut = [&](const QString &text) {
        const QByteArray there = TestSupport::readFile(remote + "/big.bin");
        static const QRegularExpression cut(
            QStringLiteral("big\\.bin \\((at most )?(\\d+) of (\\d+) bytes\\)"));
        const QRegularExpressionMatch match = cut.match(text);
        if (!IncrementalUpload::namesIncompleteLiveFiles(text) || !match.hasMatch() ||
            match.captured(3).toLongLong() != old.size())
            return false;
        const qint64 told = match.captured(2).toLongLong();
        return match.captured(1).isEmpty() ? told == there.size() : told >= there.size();
    };
    QVERIFY(TestSupport::readFile(remote + "/big.bin") != old);
    QVERIFY2(namesCut(results.first().errorText), qPrintable(results.first().errorText));

    const JobRun next = publish(server, demo, threads, false, false);
    QCOMPARE(next.inPlaceAsked, 1);
    QVERIFY2(next.result.errorText.startsWith(IncrementalUpload::inPlaceDeclinedText()),
             qPrintable(next.result.errorText));
    QVERIFY2(namesCut(next.result.errorText), qPrintable(next.result.errorText));

    if (!cancel)
        QVERIFY(writeFile(options.cutNamesFile, ""));
    const JobRun whole = publish(server, demo, threads, true, false);
    QVERIFY2(whole.result.status == Status::Sent, qPrintable(whole.result.errorText));
    QCOMPARE(TestSupport::readFile(remote + "/big.bin"), TestSupport::readFile(demo + "/big.bin"));
}

// The server that renames onto existing names, or the one that does not (and refuses renames onto the
// names of "refused-renames"); each carries out the commands its file of unanswered commands names and
// closes the connection in place of their replies.
TestServer *TestIncrementalUpload::serverLosingReplies(bool renamesOver)
{
    if (!m_lossDir)
        m_lossDir = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/losses-XXXXXX"));
    std::unique_ptr<TestServer> &server = renamesOver ? m_renaming : m_notOver;
    if (!server) {
        TestServer::Options options;
        options.unansweredFile = m_lossDir->filePath(renamesOver ? "renaming" : "not-over");
        if (!renamesOver) {
            options.moreFaults = {"no-rename-over"};
            options.refusedRenameNamesFile = m_lossDir->filePath("refused-renames");
        }
        server = std::make_unique<TestServer>(Kind::PyFtp, options);
        if (!server->start())
            qWarning() << server->errorString();
    }
    return server->isRunning() ? server.get() : nullptr;
}

// A server that carries a command out and closes the connection in place of its reply: whatever the
// client sent again or looked at afterwards, the job ends as the server's files are. Every command here
// acted, so the publication ends sent with the server equal to the local folder, and the removal ends
// removed with nothing left; only a file whose live name takes no rename fails, missing and named with
// its copy, while every other file arrives, on one connection too.
void TestIncrementalUpload::lostReplyCountsByTheServersState_data()
{
    // "VERB name" a line, in turn; "*" stands for the row's own folder
    QTest::addColumn<QString>("lost");
    QTest::addColumn<bool>("renamesOver");
    QTest::addColumn<bool>("removal");
    QTest::addColumn<int>("threads");
    // A name every rename onto which is refused in this row: its file cannot arrive.
    QTest::addColumn<QString>("refused");
    const auto rows = [](const char *lost, bool renamesOver, bool removal = false, const char *refused = "") {
        for (const int threads : {1, 4}) {
            const QString tag = QStringLiteral("%1%2, %3 connections")
                                    .arg(QString::fromLatin1(lost).replace('\n', " then "),
                                         renamesOver ? "" : ", no rename over")
                                    .arg(threads);
            QTest::newRow(
                qPrintable(tag + (*refused ? QStringLiteral(", %1 refused").arg(refused) : QString())))
                << QString::fromLatin1(lost) << renamesOver << removal << threads
                << QString::fromLatin1(refused);
        }
    };
    rows("MKD assets", true);
    rows("STOR app.js.quillet-upload", true);
    rows("RNFR app.js.quillet-upload", true);
    rows("RNTO app.js", true);
    rows("DELE stale.js.quillet-upload", true);
    rows("STOR crc.json.quillet-upload", true);
    rows("RNFR crc.json.quillet-upload", true);
    rows("RNTO crc.json", true);
    rows("RNFR app.js", false);
    rows("RNTO app.js.old.quillet-upload", false);
    // The listing that would show the move cannot be read either: a later try finds the live name free.
    rows("RNTO app.js.old.quillet-upload\nCWD *", false);
    // As above where the live name can take no rename: that file fails alone, named with its copy.
    rows("RNTO app.js.old.quillet-upload\nCWD *", false, false, "app.js");
    rows("RNTO app.js", false);
    rows("DELE app.js.old.quillet-upload", false);
    rows("DELE a.txt", true, true);
    rows("DELE b.txt", true, true);
    rows("RMD sub", true, true);
    rows("RMD *", true, true);
}

void TestIncrementalUpload::lostReplyCountsByTheServersState()
{
    QFETCH(QString, lost);
    QFETCH(bool, renamesOver);
    QFETCH(bool, removal);
    QFETCH(int, threads);
    QFETCH(QString, refused);
    if (!TestServer::available(Kind::PyFtp)) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("pyftpdlib is missing");
        QSKIP("pyftpdlib is missing");
    }
    TestServer *server = serverLosingReplies(renamesOver);
    QVERIFY(server);
    const QString name = QStringLiteral("Demo %1").arg(++m_lossRows);
    const QString remote = server->localWritableFolder() + '/' + name;
    const QString unanswered = m_lossDir->filePath(renamesOver ? "renaming" : "not-over");
    QVERIFY(writeFile(m_lossDir->filePath("refused-renames"), refused.toUtf8()));
    lost.replace(QLatin1Char('*'), name);
    lost += QLatin1Char('\n');

    if (removal) {
        QVERIFY(writeFile(remote + "/a.txt", randomBytes(1000)));
        QVERIFY(writeFile(remote + "/sub/b.txt", randomBytes(1000)));
        QVERIFY(writeFile(remote + "/sub/c.txt", randomBytes(1000)));
        QVERIFY(writeFile(unanswered, lost.toUtf8()));
        FtpInfo profile = profileFor(*server);
        profile.threadCount = threads;
        FtpUtil util;
        util.connectToServer(profile);
        QSignalSpy removed(&util, &FtpUtil::directoryRemoved);
        const QString project = server->remoteProjectPath();
        util.removeDirectory(project.isEmpty() ? name : project + '/' + name, name);
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 60000);
        QCOMPARE(TestSupport::readFile(unanswered), QByteArray());
        QVERIFY2(removed.first().at(0).toBool(), qPrintable(removed.first().at(1).toString()));
        QVERIFY(!QFileInfo::exists(remote));
        return;
    }

    const QString demo = m_lossDir->filePath(name);
    const QHash<QString, int> sizes{
        {"app.js", 300 * 1024}, {"style.css", 300 * 1024}, {"index.html", 2 * 1024}};
    QHash<QString, QByteArray> oldFiles;
    QHash<QString, QByteArray> newFiles;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        oldFiles.insert(it.key(), randomBytes(it.value()));
        newFiles.insert(it.key(), randomBytes(it.value()));
        QVERIFY(writeFile(remote + '/' + it.key(), oldFiles.value(it.key())));
        QVERIFY(writeFile(demo + '/' + it.key(), newFiles.value(it.key())));
    }
    // A leftover of an earlier failed upload, which the publication sweeps away, and a folder that is new.
    QVERIFY(writeFile(remote + "/stale.js.quillet-upload", randomBytes(1000)));
    QVERIFY(writeFile(demo + "/assets/logo.png", randomBytes(2000)));
    QVERIFY(writeFile(unanswered, lost.toUtf8()));

    const JobRun run = publish(*server, demo, threads, false, true);
    const QString endText = run.result.errorText;
    QCOMPARE(TestSupport::readFile(unanswered), QByteArray());
    QCOMPARE(TestSupport::readFile(remote + "/assets/logo.png"),
             TestSupport::readFile(demo + "/assets/logo.png"));
    if (!refused.isEmpty()) {
        QVERIFY2(run.result.status == Status::Failed, qPrintable(endText));
        const QString broken = firstBrokenFile(remote, oldFiles, newFiles, endText, true);
        QVERIFY2(broken.isEmpty(), qPrintable(broken + " / " + endText));
        QVERIFY2(!QFileInfo::exists(remote + '/' + refused), qPrintable(endText));
        for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it) {
            if (it.key() != refused)
                QVERIFY2(TestSupport::readFile(remote + '/' + it.key()) == it.value(), qPrintable(it.key()));
        }
        return;
    }
    QVERIFY2(run.result.status == Status::Sent, qPrintable(endText));
    QVERIFY2(endText.isEmpty(), qPrintable(endText));
    QCOMPARE(run.inPlaceAsked, 0);
    const QString difference = differenceFromLocal(remote, demo);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestIncrementalUpload::cancelWhileAFileWaitsAsideNamesIt_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1 connection") << 1;
    QTest::newRow("4 connections") << 4;
}

// "app.js" is missing under its name while its published copy waits aside, and a host's rule keeps that copy
// from being put back. A cancel while the new "app.js" is on its way leaves it so: the end names the missing
// file with the copy that keeps its old bytes, not only the cancel.
void TestIncrementalUpload::cancelWhileAFileWaitsAsideNamesIt()
{
    QFETCH(int, threads);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.refusedRenameNamesFile = dir.filePath("refused-rename-names");
    options.bytesPerSecond = 256 * 1024;
    QVERIFY(writeFile(options.refusedRenameNamesFile, "app.js\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    const QByteArray old = randomBytes(300 * 1024);
    QVERIFY(writeFile(remote + "/app.js.old.quillet-upload", old));
    QVERIFY(writeFile(remote + "/index.html", randomBytes(1024)));
    QVERIFY(writeFile(demo + "/app.js", randomBytes(4 * 1024 * 1024)));
    QVERIFY(writeFile(demo + "/index.html", randomBytes(1024)));

    FtpInfo profile = profileFor(server);
    profile.threadCount = threads;
    Publication publication(server, profile, demo);
    IncrementalUpload job;
    QList<UploadResult> results;
    QObject::connect(&job, &IncrementalUpload::finished,
                     [&](const UploadResult &result) { results << result; });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileInfo(remote + "/app.js.quillet-upload").size() > 0) {
            watch.stop();
            job.cancel();
        }
    });
    watch.start(5);
    job.start(&publication.library, publication.request);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
    publication.library.closeConnections();
    const QString text = results.first().errorText;
    QCOMPARE(results.first().status, Status::Cancelled);
    QVERIFY(!QFileInfo::exists(remote + "/app.js"));
    QCOMPARE(TestSupport::readFile(remote + "/app.js.old.quillet-upload"), old);
    QVERIFY2(text.contains("/app.js\" is missing") && text.contains("app.js.old.quillet-upload"),
             qPrintable(text));
}

// A write in place cut on one server is that server's: another server that holds the file whole never
// names it, and a publication that sends the file whole there leaves the first server's record standing.
void TestIncrementalUpload::cutInPlaceWritesAreKeptPerServer()
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options cutting;
    cutting.moreFaults = {"rnfr-550"};
    cutting.cutNamesFile = dir.filePath("cut-names");
    TestServer first(Kind::PyFtp, cutting);
    QUILLET_START_SERVER(first);
    TestServer::Options plain;
    plain.dropNamesFile = dir.filePath("drop-names");
    TestServer second(Kind::PyFtp, plain);
    QUILLET_START_SERVER(second);
    const QString demo = dir.path() + '/' + kDemo;
    const QString firstRemote = first.localWritableFolder() + '/' + kDemo;
    const QString secondRemote = second.localWritableFolder() + '/' + kDemo;
    QVERIFY(writeFile(demo + "/big.bin", randomBytes(512 * 1024)));
    QVERIFY(writeFile(demo + "/index.html", randomBytes(1024)));
    const JobRun seed = publish(second, demo, 1, false, false);
    QVERIFY2(seed.result.status == Status::Sent, qPrintable(seed.result.errorText));

    QVERIFY(writeFile(firstRemote + "/big.bin", randomBytes(512 * 1024)));
    QVERIFY(writeFile(firstRemote + "/index.html", randomBytes(1024)));
    QVERIFY(writeFile(cutting.cutNamesFile, "big.bin\n"));
    const JobRun cut = publish(first, demo, 1, true, false);
    QVERIFY2(IncrementalUpload::namesIncompleteLiveFiles(cut.result.errorText),
             qPrintable(cut.result.errorText));

    // The second server holds "big.bin" whole; only "index.html" fails there.
    QVERIFY(writeFile(demo + "/index.html", randomBytes(1024)));
    QVERIFY(writeFile(plain.dropNamesFile, "index.html.quillet-upload\nindex.html\n"));
    const JobRun other = publish(second, demo, 1, false, false);
    QCOMPARE(other.result.status, Status::Failed);
    QVERIFY2(!IncrementalUpload::namesIncompleteLiveFiles(other.result.errorText),
             qPrintable(other.result.errorText));

    // "big.bin" arrives whole on the second server: the first one's copy is still cut.
    QVERIFY(writeFile(demo + "/big.bin", randomBytes(512 * 1024)));
    QVERIFY(writeFile(plain.dropNamesFile, ""));
    const JobRun whole = publish(second, demo, 1, false, false);
    QVERIFY2(whole.result.status == Status::Sent, qPrintable(whole.result.errorText));
    const JobRun declined = publish(first, demo, 1, false, false);
    QVERIFY2(IncrementalUpload::namesIncompleteLiveFiles(declined.result.errorText) &&
                 declined.result.errorText.contains(kDemo + "/big.bin ("),
             qPrintable(declined.result.errorText));
}

void TestIncrementalUpload::probesNameSaysNothingOfOtherRenames_data()
{
    QTest::addColumn<bool>("folder"); // a folder stands at the name; else a rule refuses renames onto it
    QTest::addColumn<int>("threads");
    for (const int threads : {1, 4}) {
        QTest::addRow("a folder at the probe's name, %d connections", threads) << true << threads;
        QTest::addRow("a rule on the probe's name, %d connections", threads) << false << threads;
    }
}

// A host's rule refuses renames onto "app.js" for good, while the server renames every other file. What
// stands at one name beside it ("app.js.probe.quillet-upload") does not make it a server that renames
// nothing: "app.js" fails alone, and nothing is to be written in place.
void TestIncrementalUpload::probesNameSaysNothingOfOtherRenames()
{
    QFETCH(bool, folder);
    QFETCH(int, threads);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.refusedRenameNamesFile = dir.filePath("refused-rename-names");
    QVERIFY(writeFile(options.refusedRenameNamesFile,
                      folder ? "app.js\n" : "app.js\napp.js.probe.quillet-upload\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    if (folder)
        QVERIFY(QDir().mkpath(remote + "/app.js.probe.quillet-upload"));
    const QHash<QString, int> sizes{{"app.js", 300 * 1024}, {"style.css", 300 * 1024}, {"index.html", 2048}};
    QHash<QString, QByteArray> oldFiles;
    QHash<QString, QByteArray> newFiles;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        oldFiles.insert(it.key(), randomBytes(it.value()));
        newFiles.insert(it.key(), randomBytes(it.value()));
        QVERIFY(writeFile(remote + '/' + it.key(), oldFiles.value(it.key())));
        QVERIFY(writeFile(demo + '/' + it.key(), newFiles.value(it.key())));
    }
    const JobRun run = publish(server, demo, threads, true, false);
    const QString text = run.result.errorText;
    QCOMPARE(run.inPlaceAsked, 0);
    QCOMPARE(run.result.status, Status::Failed);
    QVERIFY2(text.contains("refused to rename \"app.js\" into place") &&
                 !text.contains("does not allow renames"),
             qPrintable(text));
    QCOMPARE(run.result.failedFiles, QStringList({kDemo + "/app.js"}));
    // The rule keeps the live copy from coming back under its name too: it is named with its copy.
    const QString broken = firstBrokenFile(remote, oldFiles, newFiles, text, true);
    QVERIFY2(broken.isEmpty(), qPrintable(broken + " / " + text));
    QCOMPARE(TestSupport::readFile(remote + "/style.css"), newFiles.value("style.css"));
}

// The reply to the removal's last RMD is lost and the folder cannot be listed afterwards: whether it went
// cannot be told, and the answer says that rather than a failure, though the folder is gone.
void TestIncrementalUpload::removalOfUnknownOutcomeIsToldSo()
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/removal-XXXXXX"));
    TestServer::Options options;
    options.unansweredFile = dir.filePath("unanswered");
    options.moreFaults = {"refuse-listings-after-lost-reply"};
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    QVERIFY(writeFile(remote + "/a.txt", randomBytes(1000)));
    QVERIFY(writeFile(remote + "/sub/b.txt", randomBytes(1000)));
    QVERIFY(writeFile(options.unansweredFile, QString("RMD " + kDemo + '\n').toUtf8()));
    FtpUtil util;
    util.connectToServer(profileFor(server));
    QSignalSpy removed(&util, &FtpUtil::directoryRemoved);
    const QString project = server.remoteProjectPath();
    util.removeDirectory(project.isEmpty() ? kDemo : project + '/' + kDemo, kDemo);
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 60000);
    QCOMPARE(TestSupport::readFile(options.unansweredFile), QByteArray());
    QVERIFY(!QFileInfo::exists(remote));
    const QString reason = removed.first().at(1).toString();
    QVERIFY2(netkit::isUnknownOutcomeText(reason), qPrintable(reason));
}

// Only the publication's checksum file fails, at each of its tries: every file of the user's arrived, and
// the end says so without listing the checksum file among them.
void TestIncrementalUpload::checksumFileIsNeverTheUsersFile()
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    TestServer::Options options;
    options.dropNamesFile = dir.filePath("drop-names");
    QVERIFY(writeFile(options.dropNamesFile, "crc.json.quillet-upload\ncrc.json\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    const QString demo = dir.path() + '/' + kDemo;
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    QVERIFY(writeFile(demo + "/app.js", randomBytes(300 * 1024)));
    QVERIFY(writeFile(demo + "/index.html", randomBytes(1024)));
    const JobRun run = publish(server, demo, 1, false, false);
    const QString text = run.result.errorText;
    QCOMPARE(run.result.status, Status::Failed);
    QCOMPARE(run.result.failedFiles, QStringList());
    QVERIFY2(!text.contains(kDemo + "/crc.json"), qPrintable(text));
    QVERIFY2(text.startsWith(IncrementalUpload::checksumFileFailedText(QString()).section('(', 0, 0)),
             qPrintable(text));
    QCOMPARE(TestSupport::readFile(remote + "/app.js"), TestSupport::readFile(demo + "/app.js"));
}

QTEST_GUILESS_MAIN(TestIncrementalUpload)
#include "TestIncrementalUpload.moc"
