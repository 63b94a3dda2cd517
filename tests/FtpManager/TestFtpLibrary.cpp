// CFtpLibrary against real FTP, FTPS and SFTP servers on 127.0.0.1.
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"

#include <QDir>
#include <QSslError>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

using TestSupport::makeEmptyFiles;
using TestSupport::randomBytes;
using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

namespace {

// True only for the five TLS server kinds, explicit and implicit; every other kind, the two SFTP
// kinds included, gets false here.
bool isTls(Kind kind)
{
    return kind == Kind::PyFtpExplicitTls || kind == Kind::VsftpdExplicitTls ||
           kind == Kind::VsftpdImplicitTls || kind == Kind::PureFtpdExplicitTls ||
           kind == Kind::ProftpdExplicitTls;
}

// A library set up for the server the way the publishing side does it.
std::unique_ptr<CFtpLibrary> makeLibrary(const TestServer &server, int threads, const QUrl &url = QUrl())
{
    auto library = std::make_unique<CFtpLibrary>();
    const QSslCertificate certificate = server.certificate();
    // Both SFTP kinds are treated as SFTP; only for them is the server's host key fingerprint set
    // as trusted below.
    const bool sftp = server.kind() == Kind::Sftp || server.kind() == Kind::ParamikoSftp;
    // An empty url falls back to the server's own; the fifth argument is false only for the
    // implicit-TLS vsftpd kind; the certificate pointer is null where the server has no
    // certificate.
    library->setConnectionDetails(url.isEmpty() ? server.url() : url, isTls(server.kind()), true, true,
                                  server.kind() != Kind::VsftpdImplicitTls, threads, sftp,
                                  certificate.isNull() ? nullptr : &certificate);
    if (sftp)
        library->setTrustedHostKey(server.hostKeyFingerprint());
    return library;
}

// The server's project path as the library takes it: "" for the login folder, else ending with "/".
QString projectPath(const TestServer &server)
{
    const QString path = server.remoteProjectPath();
    // Example: a project path "pub" becomes "pub/", while "" stays "", so callers can append a
    // folder name such as "site" to either result directly.
    return path.isEmpty() ? path : path + QLatin1Char('/');
}

int countLines(const QString &path, const QByteArray &text)
{
    // Counts every occurrence of the text in the whole file, so it equals the number of lines only
    // while no line holds the text twice.
    return readFile(path).count(text);
}

// As the publishing side hands a publication over: its checksum file (the last of `files`) as the trailing
// file, after the others.
void uploadPublication(CFtpLibrary &library, const QList<QFileInfo> &files, const QString &local,
                       const QString &base, const QString &remoteFolder)
{
    // `files` must not be empty: its last entry is taken as the trailing file and the rest go as
    // ordinary files.
    const QString checksumFile = files.last().absoluteFilePath();
    // The trailing file's remote name is the remote folder plus its path below base; with base
    // "/tmp/x/", the file "/tmp/x/My Demo/crc.json" and remote folder "pub/", that gives "pub/My
    // Demo/crc.json". The leading file is left empty.
    library.uploadFiles(files.mid(0, files.size() - 1), local, base, remoteFolder,
                        CFtpLibrary::RemoteFolders::MayExist, CFtpLibrary::LeadingFile(),
                        {checksumFile, remoteFolder + checksumFile.mid(base.size())});
}

} // namespace

// Registers both enums with the meta-type system so that data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(TestServer::Kind)
Q_DECLARE_METATYPE(TestServer::Fault)

class TestFtpLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadPlan_data();
    void uploadPlan();
    void planForFilesMatchesThePrunedWalk_data();
    void planForFilesMatchesThePrunedWalk();
    void uploadNestedFolder_data();
    void uploadNestedFolder();
    void uploadGoesOnWhenServerIsFull_data();
    void uploadGoesOnWhenServerIsFull();
    void uploadReportsByteProgress();
    void fewFilesGoOverTheCommandConnection();
    void trailingFileGoesLastIntoItsOwnFolder();
    void uploadAsksToTrustCertificate();
    void folderCommands_data();
    void folderCommands();
    void folderCommandWithoutLogin_data();
    void folderCommandWithoutLogin();
    void folderCallSaysQueuedNotDone_data();
    void folderCallSaysQueuedNotDone();
    void download_data();
    void download();
    void secondListIsAnsweredOnce();
    void uploadThroughProxy();
    void cancelUpload();
    void lostServerEndsWithConnectionError();
    void closeConnectionsDuringUpload();
    void secondUploadIsAnsweredByItsOwnEnd();
    void listingStylesBrowseAndRemove_data();
    void listingStylesBrowseAndRemove();
    void uploadWithoutRenameOrSize_data();
    void uploadWithoutRenameOrSize();
    void refusedFileFailsAloneAtAnyConnectionCount_data();
    void refusedFileFailsAloneAtAnyConnectionCount();
    void closingDuringALargeRemoval_data();
    void closingDuringALargeRemoval();
    void folderCommandsOnADroppedConnection_data();
    void folderCommandsOnADroppedConnection();
    void dropAfterLogInIsNoRefusedLogIn();
    void fullDiskSaysWhy();
    void silentServerNeverHoldsTheThread();

private:
    // A publication folder "My Demo" with a nested tree; returns the files as the publishing side lists them.
    QList<QFileInfo> makePublication(const QString &base, int fileCount, int maxSize);
};

void TestFtpLibrary::initTestCase()
{
    // Every test writes its temporary folders below the home folder, and the known-hosts file is
    // put there too, so the run stops at once unless that home is a temporary one.
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
    // A short retry delay keeps the tests that run into repeated tries quick, such as the download
    // row that expects six attempts at one file.
    CFtpSocket::setRetryDelayMs(100);
}

void TestFtpLibrary::uploadPlan_data()
{
    // Each row gives the server's log-in folder, the project path below it, local folders to
    // create below "My Demo", and the plan lines expected back.
    QTest::addColumn<QString>("loginFolder");
    QTest::addColumn<QString>("remoteFolder");
    QTest::addColumn<QStringList>("localFolders");
    QTest::addColumn<QStringList>("expected");

    // Traced: log-in "/" plus "/" plus "projects/" gives the first line "c,//projects/", while the
    // "d," lines read "/projects/...". The logs and Do_Not_Upload branches are left out, and
    // "assets" comes before its child "assets/img".
    QTest::newRow("project path below the root")
        << "/"
        << "projects/" << QStringList{"assets", "assets/img", "logs/old", "Do_Not_Upload/x", "zz"}
        << QStringList{"c,//projects/", "d,/projects/My Demo", "d,/projects/My Demo/assets",
                       "d,/projects/My Demo/assets/img", "d,/projects/My Demo/zz"};
    // "a/LOGS/c" leaves "a" in the plan but drops the upper-case "LOGS" branch below it; "a" is
    // listed before "b" although "b" was made first.
    QTest::newRow("empty project path in a home folder")
        << "/home/demo"
        << "" << QStringList{"b", "a/LOGS/c"}
        << QStringList{"c,/home/demo/", "d,/home/demo/My Demo", "d,/home/demo/My Demo/a",
                       "d,/home/demo/My Demo/b"};
}

void TestFtpLibrary::uploadPlan()
{
    QFETCH(QString, loginFolder);
    QFETCH(QString, remoteFolder);
    QFETCH(QStringList, localFolders);
    QFETCH(QStringList, expected);

    // The temporary folder lives below the home folder and is deleted with all it holds when it
    // goes out of scope.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/plan-XXXXXX"));
    const QString local = dir.filePath(QStringLiteral("My Demo"));
    for (const QString &folder : localFolders)
        QVERIFY(QDir().mkpath(local + QLatin1Char('/') + folder));
    // uploadPlan reads the real local tree, so the folders must exist before the call.
    QCOMPARE(CFtpLibrary::uploadPlan(loginFolder, remoteFolder, local), expected);
}

// The plan made from the files' own folders must be the walk of the tree cut down to those folders, line
// for line and in the same order: parents before children, folders that are never sent left out.
void TestFtpLibrary::planForFilesMatchesThePrunedWalk_data()
{
    QTest::addColumn<QStringList>("localFolders");
    QTest::addColumn<QStringList>("files"); // below "My Demo"; a trailing "/" hands a folder over
    QTest::addColumn<int>("expectedLines");

    // Without the logs and Do_Not_Upload branches the walk keeps ten of these folders: Screen001,
    // Screen001/assets, Screen002, Screen002/assets, "a b", "a b/x", a, a/x, B and player.
    const QStringList tree{"Screen001/assets",
                           "Screen002/assets",
                           "a b/x",
                           "a/x",
                           "B",
                           "player",
                           "logs/old",
                           "Screen002/Do_Not_Upload/deep"};
    // Screen002 and Screen002/assets, plus the two lines every plan starts with: the "c," line and
    // the "My Demo" folder itself.
    QTest::newRow("one screen and the checksum file")
        << tree << QStringList{"Screen002/assets/logo.png", "Screen002/index.html", "crc.json"} << 2 + 2;
    // a, a/x, "a b", "a b/x" and B: five folders, whose order must match the walk although their
    // names sort differently from their full paths.
    QTest::newRow("siblings whose names sort apart from their paths")
        << tree << QStringList{"a/x/1.txt", "a b/x/2.txt", "B/3.txt", "a b/4.txt"} << 2 + 5;
    QTest::newRow("files in folders that are never sent")
        << tree << QStringList{"logs/old/1.log", "Screen002/Do_Not_Upload/deep/2.txt", "player/3.js"}
        << 2 + 2;
    // A file directly in "My Demo" needs no folder below it, so only the two opening lines remain.
    QTest::newRow("nothing below the publication folder") << tree << QStringList{"index.html"} << 2;
    // A folder handed over, like a file from outside "My Demo", falls back to the whole walk: 2 +
    // 10 lines.
    QTest::newRow("a folder handed over") << tree << QStringList{"Screen001/"} << 2 + 10;
    QTest::newRow("a file from elsewhere") << tree << QStringList{"../elsewhere.txt"} << 2 + 10;
}

void TestFtpLibrary::planForFilesMatchesThePrunedWalk()
{
    QFETCH(QStringList, localFolders);
    QFETCH(QStringList, files);
    QFETCH(int, expectedLines);

    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/plan-XXXXXX"));
    const QString local = dir.filePath(QStringLiteral("My Demo"));
    for (const QString &folder : localFolders)
        QVERIFY(QDir().mkpath(local + QLatin1Char('/') + folder));
    QList<QFileInfo> infos;
    for (const QString &file : files) {
        // cleanPath resolves "../elsewhere.txt" to a file beside "My Demo" rather than below it.
        const QString path = QDir::cleanPath(local + QLatin1Char('/') + file);
        // Names ending in "/" are not written, so their QFileInfo names the folder that mkpath
        // already made.
        if (!file.endsWith(QLatin1Char('/')))
            QVERIFY(writeFile(path, "x"));
        infos << QFileInfo(path);
    }
    // The reference result: the full walk of the tree, narrowed by foldersHoldingFiles to the
    // folders that the given files need.
    const QStringList walked = CFtpLibrary::foldersHoldingFiles(
        CFtpLibrary::uploadPlan(QStringLiteral("/home/u"), QStringLiteral("demos/"), local), local, infos);
    // planForFiles must give that same list, line for line and in order, from the files alone.
    QCOMPARE(CFtpLibrary::planForFiles(QStringLiteral("/home/u"), QStringLiteral("demos/"), local, infos),
             walked);
    QCOMPARE(walked.size(), expectedLines);
}

QList<QFileInfo> TestFtpLibrary::makePublication(const QString &base, int fileCount, int maxSize)
{
    // `base` must end with "/": "My Demo" is appended to it directly.
    const QString local = base + QStringLiteral("My Demo");
    const QStringList folders{"",
                              "assets",
                              "assets/img",
                              "assets/img/thumbs",
                              "screens/Screen001",
                              "screens/Screen002",
                              "screens/Screen002/deep/er"};
    QList<QFileInfo> files;
    for (int i = 0; i < fileCount; ++i) {
        // Files are spread round robin over the seven folders: file i goes to folder i % 7, so
        // files 0, 7, 14 and so on land directly in "My Demo".
        const QString folder = folders.at(i % folders.size());
        // Example: i = 7 with folder "" gives "My Demo//file007.bin", which cleanPath turns into
        // "My Demo/file007.bin"; the number is padded to three digits.
        const QString path =
            QStringLiteral("%1/%2/file%3.bin").arg(local, folder).arg(i, 3, 10, QLatin1Char('0'));
        // File 0 is always empty, so every publication includes a zero-byte upload; the others
        // take a random size from 0 up to maxSize - 1.
        const int size = i == 0 ? 0 : int(QRandomGenerator::global()->bounded(maxSize));
        // A failed write returns an empty list, which makes the callers' size checks and uses of
        // the list fail.
        if (!writeFile(QDir::cleanPath(path), randomBytes(size)))
            return {};
        files << QFileInfo(QDir::cleanPath(path));
    }
    // Left behind: a log folder and a folder that is never published.
    writeFile(local + QStringLiteral("/logs/old.log"), "log");
    writeFile(local + QStringLiteral("/DO_NOT_UPLOAD/keep.txt"), "private");
    // The checksum file is the last one; uploadPublication() hands it over as the trailing file.
    writeFile(local + QStringLiteral("/crc.json"), R"({"fileCrcs":[]})");
    // The list holds fileCount + 1 entries, with the checksum file always last.
    files << QFileInfo(local + QStringLiteral("/crc.json"));
    return files;
}

void TestFtpLibrary::uploadNestedFolder_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<bool>("listFirst");
    // The listFirst column chooses whether a listing of the project path runs on the same library
    // before the upload.
    TestSupport::newServerKindRow(Kind::PyFtp) << true;
    TestSupport::newServerKindRow(Kind::VsftpdExplicitTls) << true;
    // Without an earlier listing the upload still makes every folder it needs.
    TestSupport::newServerKindRow(Kind::PureFtpdExplicitTls, "no listing first") << false;
    TestSupport::newServerKindRow(Kind::ProftpdExplicitTls, "no listing first") << false;
    TestSupport::newServerKindRow(Kind::Sftp) << true;
}

void TestFtpLibrary::uploadNestedFolder()
{
    QFETCH(Kind, kind);
    QFETCH(bool, listFirst);
    TestServer server(kind);
    QUILLET_START_SERVER(server);

    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publish-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    // 199 generated files plus the checksum file make the 200 that the checks below expect.
    const QList<QFileInfo> files = makePublication(base, 199, 20 * 1024);
    QCOMPARE(files.size(), 200);

    // Three connections are allowed for the job.
    auto library = makeLibrary(server, 3);
    if (listFirst) {
        // The publishing side usually lists the project path first.
        QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
        library->list(local, projectPath(server));
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    }

    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
    QSignalSpy cancelled(library.get(), &CFtpLibrary::transferCancelled);
    QSignalSpy progress(library.get(), &CFtpLibrary::transferProgress);
    uploadPublication(*library, files, local, base, projectPath(server));
    // Waits for any of the four ways a job can end, so a failure or cancel shows up here instead
    // of as a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(
        complete.count() + failed.count() + connectionError.count() + cancelled.count() > 0, 120000);
    // The first argument of transferFailed is the job's reason, printed when the check fails.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    QCOMPARE(complete.count(), 1);
    // The first argument is the number of files that arrived and the second the number that
    // failed, as the refused-file test below also shows with 13 and 1.
    QCOMPARE(complete.first().at(0).toInt(), 200);
    QCOMPARE(complete.first().at(1).toInt(), 0);
    QCOMPARE(connectionError.count() + cancelled.count(), 0);
    // The first report is the job's start, the last one the checksum file.
    QCOMPARE(progress.count(), 201);
    QVERIFY(progress.last().at(3).toString().endsWith(QLatin1String("/crc.json")));

    // The server's folder on the local disk, so the test can read what arrived directly.
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    for (const QFileInfo &file : files) {
        // `relative` starts with "/", for example "/assets/img/file002.bin".
        const QString relative = file.absoluteFilePath().mid(local.size());
        QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
    }
    QVERIFY(!QFileInfo::exists(remote + QStringLiteral("/logs")));
    QVERIFY(!QFileInfo::exists(remote + QStringLiteral("/DO_NOT_UPLOAD")));
    // The library writes its own log below the local publication's logs folder, the very folder
    // that must not appear on the server.
    QVERIFY(QFileInfo::exists(local + QStringLiteral("/logs/Log_FtpLibrary.log")));

    // Again over the copies on the server: each file is replaced whole, and no temporary name is left.
    for (int i = 1; i < 20; ++i)
        QVERIFY(writeFile(files.at(i).absoluteFilePath(), randomBytes(i * 100)));
    // Files 1 to 19 now hold new content of i * 100 bytes each, so this second job replaces copies
    // that already exist on the server.
    uploadPublication(*library, files, local, base, projectPath(server));
    // The spies keep counting across both jobs, so the total reaches 2 after the second job.
    QTRY_COMPARE_WITH_TIMEOUT(complete.count() + failed.count() + connectionError.count(), 2, 120000);
    QCOMPARE(complete.count(), 2);
    QCOMPARE(complete.last().at(0).toInt(), 200);
    for (const QFileInfo &file : files) {
        const QString relative = file.absoluteFilePath().mid(local.size());
        QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
    }
    // Hidden files are included, so a leftover temporary copy is found even if its name starts
    // with a dot.
    QDirIterator leftovers(remote, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (leftovers.hasNext())
        QVERIFY2(!leftovers.next().endsWith(CFtpSocket::temporaryUploadSuffix()),
                 qPrintable(leftovers.filePath()));
}

void TestFtpLibrary::uploadGoesOnWhenServerIsFull_data()
{
    // pure-ftpd names its limit ("Too many connections (2) from this IP"), vsftpd does not; proftpd turns
    // the log-in away with a 530 that names its maximum.
    TestSupport::addServerKindRows({Kind::PureFtpd, Kind::VsftpdExplicitTls, Kind::Proftpd});
}

// A server that lets two connections in from one address: the job's folder connection and one worker
// get in, the other workers are refused. The job says so and sends everything over the connections it
// has, instead of failing files or ending with a connection error.
void TestFtpLibrary::uploadGoesOnWhenServerIsFull()
{
    QFETCH(Kind, kind);
    TestServer::Options options;
    // Two connections from one address are let in; the library below asks for four.
    options.maxConnections = 2;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);

    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publish-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    // 39 generated files plus the checksum file make 40.
    const QList<QFileInfo> files = makePublication(base, 39, 8 * 1024);
    // proftpd counts its clients only once each has started, so log-ins that arrive together may all be
    // let in: a run the server did not turn any connection away from shows nothing, and goes again.
    int refusals = 0;
    // Up to eight attempts, stopping at the first one in which the server turned a connection
    // away.
    for (int attempt = 0; attempt < 8 && refusals == 0; ++attempt) {
        // A fresh library and fresh spies on each attempt, so every attempt's counts start from
        // zero.
        auto library = makeLibrary(server, 4);
        QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
        QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
        QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
        QSignalSpy tooMany(library.get(), &CFtpLibrary::tooManyConnectionsError);
        QSignalSpy progress(library.get(), &CFtpLibrary::transferProgress);
        // No trailing file here: the checksum file goes as an ordinary file among the 40.
        library->uploadFiles(files, local, base, projectPath(server));
        QTRY_VERIFY_WITH_TIMEOUT(complete.count() + failed.count() + connectionError.count() > 0, 120000);
        // A failing check here returns from the whole test, so no further attempt runs.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(connectionError.count(), 0);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).toInt(), 40);
        QCOMPARE(complete.first().at(1).toInt(), 0);
        // tooManyConnectionsError fires once for each refusal the job noticed; any count of at
        // least one ends the loop.
        refusals = tooMany.count();
        // Every report is of a file that arrived; none of the refused ones is counted as failed.
        for (const QList<QVariant> &report : std::as_const(progress))
            QVERIFY2(report.at(3).toString().isEmpty() || report.at(2).toBool(),
                     qPrintable(report.at(4).toString()));
    }
    // After eight attempts without a single refusal the server's limit was never tested, and the
    // test fails.
    QVERIFY(refusals >= 1);
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    // Every file must have arrived whole, although only the connections that got in carried them.
    for (const QFileInfo &file : files) {
        const QString relative = file.absoluteFilePath().mid(local.size());
        QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
    }
}

// The upload dialog's bar: each file's bytes and the job's totals climb to the end.
void TestFtpLibrary::uploadReportsByteProgress()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/progress-XXXXXX"));
    const QString local = dir.filePath(QStringLiteral("My Demo"));
    // 20 MiB, large enough to give several progress reports for one file.
    const qint64 size = 20 * 1024 * 1024;
    QVERIFY(writeFile(local + QStringLiteral("/big.bin"), randomBytes(int(size))));
    // "small" is five bytes, so the job's byte total is size + 5.
    QVERIFY(writeFile(local + QStringLiteral("/small.txt"), "small"));
    auto library = makeLibrary(server, 1);
    QSignalSpy fileProgress(library.get(), &CFtpLibrary::fileTransferProgress);
    QSignalSpy jobProgress(library.get(), &CFtpLibrary::jobProgress);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    // An empty remote folder, so the files go into the log-in folder.
    library->uploadFiles(
        {QFileInfo(local + QStringLiteral("/big.bin")), QFileInfo(local + QStringLiteral("/small.txt"))},
        local, dir.path() + QLatin1Char('/'), QString());
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.first().at(0).toInt(), 2);

    QList<qlonglong> bigFile;
    for (const QList<QVariant> &report : std::as_const(fileProgress)) {
        // The arguments are the local path, the bytes sent so far and the file's size, which must
        // always equal the whole 20 MiB.
        if (report.at(0).toString().endsWith(QLatin1String("/big.bin"))) {
            bigFile << report.at(1).toLongLong();
            QCOMPARE(report.at(2).toLongLong(), size);
        }
    }
    // At least two reports are needed before an order can be seen; the count is printed on
    // failure.
    QVERIFY2(bigFile.size() >= 2, qPrintable(QString::number(bigFile.size())));
    // The byte counts never go down from one report to the next.
    QVERIFY(std::is_sorted(bigFile.cbegin(), bigFile.cend()));
    QCOMPARE(bigFile.last(), size);
    qlonglong previous = -1;
    for (const QList<QVariant> &report : std::as_const(jobProgress)) {
        // jobProgress carries files done, file total, bytes done and byte total; the two totals
        // stay the same in every report.
        QCOMPARE(report.at(1).toInt(), 2);
        QCOMPARE(report.at(3).toLongLong(), size + 5);
        // Bytes done never go down over the job.
        QVERIFY(report.at(2).toLongLong() >= previous);
        previous = report.at(2).toLongLong();
    }
    // The last report has both files done and every byte sent.
    QCOMPARE(jobProgress.last().at(0).toInt(), 2);
    QCOMPARE(previous, size + 5);
}

// A re-publication of a few files: the command connection that listed and made the folders sends them, so
// the server sees one log-in (its log has a line per log-in), and the files land in their folders although
// the folder commands left that connection elsewhere.
void TestFtpLibrary::fewFilesGoOverTheCommandConnection()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The test server writes one "logged in" line for each log-in, so counting it counts
    // connections.
    const QString log = server.workPath() + QStringLiteral("/server.log");
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/few-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    const QList<QFileInfo> all = makePublication(base, 12, 4096);
    // Two files in the deepest folder, then the checksum file.
    const QList<QFileInfo> files{all.at(6), all.at(0), all.last()};
    QVERIFY(files.at(0).absoluteFilePath().contains(QLatin1String("/deep/er/")));

    // Four connections are allowed, yet the three files must go over the one connection that
    // listed.
    auto library = makeLibrary(server, 4);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(local, projectPath(server));
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    uploadPublication(*library, files, local, base, projectPath(server));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.first().at(0).toInt(), 3);
    QCOMPARE(complete.first().at(1).toInt(), 0);
    // One log-in for the listing, the folders and all three files.
    QCOMPARE(countLines(log, "logged in"), 1);
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    for (const QFileInfo &file : files) {
        const QString relative = file.absoluteFilePath().mid(local.size());
        QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
    }

    // The connection went with the job; the next command logs in afresh.
    library->list(local, projectPath(server));
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 2, 20000);
    // listComplete carries a RemoteListing; `listed` tells whether the listing succeeded.
    const auto listing = listed.last().first().value<RemoteListing>();
    QVERIFY(listing.listed);
    QVERIFY(!listing.entries.isEmpty());
    // The second listing needed a second log-in, since the job's connection did not stay.
    QCOMPARE(countLines(log, "logged in"), 2);
}

// The trailing file, whatever its name, is the job's last report, and lands in a folder that no other file
// of the job needed: the job made it for it.
void TestFtpLibrary::trailingFileGoesLastIntoItsOwnFolder()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/trailing-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    QList<QFileInfo> files;
    // Six files directly in "My Demo", each holding its own name as its content.
    for (const char *name : {"index.html", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        const QString path = local + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(writeFile(path, name));
        files << QFileInfo(path);
    }
    // No other file of the job lives in "records", so the remote "records" folder exists only for
    // the trailing file.
    const QString trailing = local + QStringLiteral("/records/all.json");
    QVERIFY(writeFile(trailing, "{}"));

    auto library = makeLibrary(server, 3);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy progress(library.get(), &CFtpLibrary::transferProgress);
    // RemoteFolders::New here, where uploadPublication uses MayExist; the trailing file's remote
    // name is given in full.
    library->uploadFiles(files, local, base, projectPath(server), CFtpLibrary::RemoteFolders::New,
                         CFtpLibrary::LeadingFile(),
                         {trailing, projectPath(server) + QStringLiteral("My Demo/records/all.json")});
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    // Six files plus the trailing file.
    QCOMPARE(complete.first().at(0).toInt(), 7);
    QCOMPARE(complete.first().at(1).toInt(), 0);
    // The first report is the job's start; each file has one.
    QCOMPARE(progress.count(), 8);
    // The trailing file is the last report, whatever order the other files took.
    QCOMPARE(progress.last().at(3).toString(), trailing);
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    QCOMPARE(readFile(remote + QStringLiteral("/records/all.json")), QByteArray("{}"));
    QCOMPARE(readFile(remote + QStringLiteral("/e.txt")), QByteArray("e.txt"));
}

// An upload job to a server whose certificate is not trusted yet asks for trust instead of only failing.
void TestFtpLibrary::uploadAsksToTrustCertificate()
{
    TestServer server(Kind::ProftpdExplicitTls);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/trust-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QList<QFileInfo> files = makePublication(base, 5, 1024);
    // Set up by hand with TLS on and no certificate, so the server's certificate is not yet
    // trusted.
    auto library = std::make_unique<CFtpLibrary>();
    library->setConnectionDetails(server.url(), true, true, true, true, 2, false, nullptr);
    QSignalSpy untrusted(library.get(), &CFtpLibrary::certificateUntrusted);
    QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    // Without trust the job ends with a connection error, after one certificateUntrusted carrying
    // a QSslError.
    QTRY_COMPARE_WITH_TIMEOUT(connectionError.count(), 1, 30000);
    QCOMPARE(untrusted.count(), 1);
    const QSslCertificate shown = untrusted.first().at(0).value<QSslError>().certificate();
    // The certificate shown is exactly the one the server presents.
    QCOMPARE(shown, server.certificate());

    // Trusted now: the same library uploads.
    library->setConnectionDetails(server.url(), true, true, true, true, 2, false, &shown);
    // The second job runs on the same library, now given the certificate taken from the error.
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    // The checksum file goes as an ordinary file here, so all six entries count: five generated
    // files plus the checksum file.
    QCOMPARE(complete.first().at(0).toInt(), files.size());
}

void TestFtpLibrary::folderCommands_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("listFirst");

    // The prefix is put in front of each folder path: "/" for the plain FTP row, "/pub/" after a
    // listing on vsftpd, and "" for SFTP.
    TestSupport::newServerKindRow(Kind::PyFtp, "logs in on demand") << "/" << false;
    TestSupport::newServerKindRow(Kind::VsftpdExplicitTls, "after a listing") << "/pub/" << true;
    TestSupport::newServerKindRow(Kind::Sftp, "logs in on demand") << "" << false;
}

void TestFtpLibrary::folderCommands()
{
    QFETCH(Kind, kind);
    QFETCH(QString, prefix);
    QFETCH(bool, listFirst);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/commands-XXXXXX"));

    // One connection; no listing before the first command in two of the rows, so the command
    // itself must log in.
    auto library = makeLibrary(server, 1);
    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    QSignalSpy loggedIn(library.get(), &CFtpLibrary::serverLoggedIn);
    if (listFirst) {
        // On FTP a new folder lands in the folder that the last listing entered.
        QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
        library->list(dir.path(), projectPath(server));
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    }

    const QString remote = server.localWritableFolder();
    QVERIFY(library->makeDirectory(prefix + QStringLiteral("made")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    // commandDone carries success, the command's name and the server's message.
    QCOMPARE(done.last().at(0).toBool(), true);
    QCOMPARE(done.last().at(1).toString(), QStringLiteral("Make Dir"));
    QVERIFY(QFileInfo(remote + QStringLiteral("/made")).isDir());
    // Logged in once for the first command.
    QCOMPARE(loggedIn.count(), 1);
    // Afterwards the library's current remote folder is the log-in folder.
    QCOMPARE(library->currentRemoteFolder(), server.remoteLoginFolder());

    // renameDir takes the full path, the old name and the new name.
    QVERIFY(library->renameDir(prefix + QStringLiteral("made"), QStringLiteral("made"),
                               QStringLiteral("renamed")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 20000);
    QCOMPARE(done.last().at(1).toString(), QStringLiteral("Rename Folder"));
    QVERIFY(QFileInfo(remote + QStringLiteral("/renamed")).isDir());
    QVERIFY(!QFileInfo::exists(remote + QStringLiteral("/made")));

    QVERIFY(writeFile(remote + QStringLiteral("/renamed/inner/file.txt"), "x"));
    // The file is readable by all but writable only by its owner, so its owner decides whether the
    // server may delete it.
    QVERIFY(QFile::setPermissions(remote + QStringLiteral("/renamed/inner/file.txt"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther));
    // The server's own user must own what it removes (vsftpd's anonymous user, the SFTP account).
    const QString owner = kind == Kind::VsftpdExplicitTls ? QStringLiteral("daemon")
                          : kind == Kind::Sftp            ? server.userName()
                                                          : QString();
    // The plain FTP row needs no change of owner; an owner that cannot be set fails the test here.
    if (!owner.isEmpty()) {
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner + QLatin1Char(':'),
                                                             remote + QStringLiteral("/renamed/inner")}),
                 0);
    }
    // The folder holds inner/file.txt, so the removal must clear its contents before the folder
    // itself can go.
    QVERIFY(library->removeDir(prefix + QStringLiteral("renamed"), QStringLiteral("renamed")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 3, 20000);
    // On failure the server's message in the third argument is printed.
    QVERIFY2(done.last().at(0).toBool(), qPrintable(done.last().at(2).toString()));
    QCOMPARE(done.last().at(1).toString(), QStringLiteral("Remove Folder"));
    QVERIFY(!QFileInfo::exists(remote + QStringLiteral("/renamed")));
    // All three commands were served by the one log-in.
    QCOMPARE(loggedIn.count(), 1);
}

void TestFtpLibrary::folderCommandWithoutLogin_data()
{
    // Two ways to fail before any command runs: no server listening, or a password the server
    // refuses.
    QTest::addColumn<bool>("serverStopped");
    QTest::newRow("nobody listens") << true;
    QTest::newRow("wrong password") << false;
}

void TestFtpLibrary::folderCommandWithoutLogin()
{
    QFETCH(bool, serverStopped);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The url is copied while the server still runs, so the stopped row keeps a valid address to
    // fail against.
    QUrl url = server.url();
    if (serverStopped)
        server.stop();
    else
        url.setPassword(QStringLiteral("not-the-password"));

    // The library gets the copied url, which holds the wrong password in the second row.
    auto library = makeLibrary(server, 1, url);
    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    QSignalSpy connected(library.get(), &CFtpLibrary::serverConnected);
    QSignalSpy loggedIn(library.get(), &CFtpLibrary::serverLoggedIn);
    // The command is answered without waiting on the caller's thread.
    QVERIFY(library->makeDirectory(QStringLiteral("made")));
    // The answer arrives as a signal within 20 s, although the makeDirectory call itself returned
    // at once.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    QCOMPARE(done.first().at(0).toBool(), false);
    QCOMPARE(done.first().at(1).toString(), QStringLiteral("Make Dir"));
    // With nobody listening the failure is reported as a connection error, "ERROR - ...", on both
    // serverConnected and commandDone.
    if (serverStopped) {
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.first().at(0).toBool(), false);
        QVERIFY(connected.first().at(1).toString().startsWith(QLatin1String("ERROR - ")));
        QVERIFY(done.first().at(2).toString().startsWith(QLatin1String("ERROR - ")));
        return;
    }
    // With a wrong password the connection succeeds but the log-in is refused, and both signals
    // carry "ERROR LOGIN FAILED - ".
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(loggedIn.first().at(0).toBool(), false);
    QVERIFY(loggedIn.first().at(1).toString().startsWith(QLatin1String("ERROR LOGIN FAILED - ")));
    QVERIFY(done.first().at(2).toString().startsWith(QLatin1String("ERROR LOGIN FAILED - ")));

    // A listing on the same details ends with its answer too.
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    // Empty local and remote paths; the listing still ends with listComplete, not listed and with
    // the log-in error.
    library->list(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    const auto refused = listed.first().at(0).value<RemoteListing>();
    QVERIFY(!refused.listed);
    QVERIFY(refused.error.startsWith(QLatin1String("ERROR LOGIN FAILED - ")));

    // The right password takes effect for the next operation.
    library->setConnectionDetails(server.url(), false, true, true, true, 1, false, nullptr);
    // The same details as makeLibrary gives a plain FTP server, now with the url that holds the
    // right password.
    QVERIFY(library->makeDirectory(QStringLiteral("made")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 20000);
    QVERIFY2(done.last().at(0).toBool(), qPrintable(done.last().at(2).toString()));
    QVERIFY(QFileInfo(server.localWritableFolder() + QStringLiteral("/made")).isDir());
}

void TestFtpLibrary::folderCallSaysQueuedNotDone_data()
{
    QTest::addColumn<QString>("command");
    // The row's name only describes it; the command column chooses which call the test makes.
    QTest::newRow("make a folder below a file") << "Make Dir";
    QTest::newRow("rename a missing folder") << "Rename Folder";
    QTest::newRow("remove a missing folder") << "Remove Folder";
}

// A folder call that the server refuses still returns true: it was queued, and only commandDone tells
// how it went.
void TestFtpLibrary::folderCallSaysQueuedNotDone()
{
    QFETCH(QString, command);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // A file named "file.txt", so "file.txt/made" asks for a folder whose parent is a file.
    QVERIFY(writeFile(server.localWritableFolder() + QStringLiteral("/file.txt"), "x"));
    // What the server's folder holds before the command, for the comparison at the end.
    const QStringList before =
        QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto library = makeLibrary(server, 1);
    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    bool queued = false;
    if (command == QLatin1String("Make Dir"))
        queued = library->makeDirectory(QStringLiteral("file.txt/made"));
    else if (command == QLatin1String("Rename Folder"))
        queued =
            library->renameDir(QStringLiteral("missing"), QStringLiteral("missing"), QStringLiteral("other"));
    else
        queued = library->removeDir(QStringLiteral("missing"), QStringLiteral("missing"));
    // The call returns true although the server refuses the command.
    QVERIFY(queued);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    QCOMPARE(done.first().at(0).toBool(), false);
    QCOMPARE(done.first().at(1).toString(), command);
    // The failure's message is never empty.
    QVERIFY(!done.first().at(2).toString().isEmpty());
    // The refused command neither made nor removed anything on the server.
    QCOMPARE(QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestFtpLibrary::download_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("localWritable");
    QTest::addColumn<bool>("expectedSuccess");
    QTest::addColumn<int>("expectedAttempts");
    QTest::addColumn<QString>("expectedResponse"); // prefix

    // Each row gives the server's fault, whether the local target can be written, the expected
    // success, how many tries the socket log shows, and a prefix the answer must start with.
    QTest::newRow("success") << TestServer::Fault::None << true << true << 1 << "";
    // A 550 reply ends the download after one try.
    QTest::newRow("550 ends at once") << TestServer::Fault::RefuseRetr << true << false << 1 << "550";
    // Dropped data connections are tried six times before the download fails.
    QTest::newRow("other failures are tried six times")
        << TestServer::Fault::DropData << true << false << 6 << "";
    // When the local file cannot be opened no try is made at all: zero attempts.
    QTest::newRow("local file not writable")
        << TestServer::Fault::None << false << false << 0 << "ERROR - Failed to open Local file for writing";
}

void TestFtpLibrary::download()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, localWritable);
    QFETCH(bool, expectedSuccess);
    QFETCH(int, expectedAttempts);
    QFETCH(QString, expectedResponse);

    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    // 300 KiB plus 7 bytes.
    const QByteArray payload = randomBytes(300 * 1024 + 7);
    QVERIFY(writeFile(server.localWritableFolder() + QStringLiteral("/Pub/crc.json"), payload));

    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/download-XXXXXX"));
    // The parent folders of this path do not exist, so the local file cannot be opened for
    // writing.
    const QString target = localWritable ? dir.filePath(QStringLiteral("server-crc.json"))
                                         : dir.filePath(QStringLiteral("missing/folder/server-crc.json"));
    auto library = makeLibrary(server, 1);
    QSignalSpy finished(library.get(), &CFtpLibrary::singleTransferComplete);
    // The first argument is the folder whose "logs" subfolder the log is read from below.
    library->downloadFile(dir.path(), QStringLiteral("/Pub/crc.json"), target);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.first().at(0).toBool(), expectedSuccess);
    // An empty prefix skips the check of the answer's text.
    if (!expectedResponse.isEmpty())
        QVERIFY2(finished.first().at(1).toString().startsWith(expectedResponse),
                 qPrintable(finished.first().at(1).toString()));
    if (expectedSuccess)
        QVERIFY(readFile(target) == payload);
    // Socket 0's log holds one "Get command" line for each try.
    QCOMPARE(countLines(dir.filePath(QStringLiteral("logs/Log_FtpSocket_0.log")), "Get command"),
             expectedAttempts);
}

void TestFtpLibrary::secondListIsAnsweredOnce()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir(server.localWritableFolder()).mkpath(QStringLiteral("demo/assets")));
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/list-XXXXXX"));

    auto library = makeLibrary(server, 1);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    for (int round = 1; round <= 3; ++round) {
        // "demo" with no trailing "/" and no leading "/".
        library->list(dir.path(), QStringLiteral("demo"));
        // Each call must raise the count by exactly one before the next call is made.
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), round, 20000);
    }
    const auto listing = listed.last().at(0).value<RemoteListing>();
    QVERIFY(listing.listed);
    // Only "assets": neither "." nor ".." counts as an entry.
    QCOMPARE(listing.entries.size(), 1);
    QCOMPARE(listing.entries.first().name(), QStringLiteral("assets"));
    QCOMPARE(listing.error, QString());
}

void TestFtpLibrary::uploadThroughProxy()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // A second test server that acts as an HTTP CONNECT proxy.
    TestServer proxy(Kind::HttpConnectProxy);
    QUILLET_START_SERVER(proxy);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/proxy-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QList<QFileInfo> files = makePublication(base, 20, 4096);

    auto library = makeLibrary(server, 2);
    // Every connection of this library goes through the proxy.
    library->setProxy(proxy.host(), proxy.port());
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.first().at(0).toInt(), files.size());

    // The command connection, which went on as the first worker, and the second worker reached the server
    // only through the proxy.
    const QString control = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // proxyTunnels lists the "host:port" target of each tunnel opened; at least two of them must
    // lead to the FTP server's control port.
    QVERIFY2(proxy.proxyTunnels().count(control) >= 2, qPrintable(proxy.proxyTunnels().join(' ')));
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    // mid(base.size() + 7) drops base and "My Demo", which is seven characters, leaving the path
    // that starts with "/".
    for (const QFileInfo &file : files)
        QVERIFY(readFile(remote + file.absoluteFilePath().mid(base.size() + 7)) ==
                readFile(file.absoluteFilePath()));
}

void TestFtpLibrary::cancelUpload()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/cancel-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    // 40 files of up to 4 MiB each, so the job is still running when it is cancelled.
    const QList<QFileInfo> files = makePublication(base, 40, 4 * 1024 * 1024);

    auto library = makeLibrary(server, 2);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);

    QSignalSpy cancelled(library.get(), &CFtpLibrary::transferCancelled);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    // updateQueuedFile fires each time a file is handed to a connection.
    QSignalSpy queued(library.get(), &CFtpLibrary::updateQueuedFile);
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    // Two workers take a file each as soon as the job's folders exist; the results come later.
    QVERIFY(queued.wait(20000));
    // By the time the wait returns, both of the two connections must have taken a file.
    QCOMPARE(queued.count(), 2);
    // Cancelled while those two files may still be on their way.
    library->cancelTransfer();
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.count(), 1, 20000);
    // A cancelled job reports neither completion nor failure.
    QCOMPARE(complete.count() + failed.count(), 0);
    // Nothing more was sent, and a second cancel has nothing left to cancel.
    QCOMPARE(queued.count(), 2);
    library->cancelTransfer();
    // The second cancel emits no further transferCancelled.
    QCOMPARE(cancelled.count(), 1);
}

void TestFtpLibrary::lostServerEndsWithConnectionError()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/lost-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QList<QFileInfo> files = makePublication(base, 10, 1024);

    auto library = makeLibrary(server, 3);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    // Stopped after a listing, so the library logged in before the job and finds the server gone
    // only when the job starts.
    server.stop();

    QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    // The job ends with a single connection error and neither completes nor fails.
    QTRY_COMPARE_WITH_TIMEOUT(connectionError.count(), 1, 30000);
    QCOMPARE(complete.count() + failed.count(), 0);
    // The job is over: nothing is left to resume.
    library->resumeTransfer();
    // resumeTransfer after that end emits no second connection error.
    QCOMPARE(connectionError.count(), 1);
}

void TestFtpLibrary::closeConnectionsDuringUpload()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/close-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    // 20 files of up to 4 MiB each, so the job is still running when its connections are closed.
    const QList<QFileInfo> files = makePublication(base, 20, 4 * 1024 * 1024);

    auto library = makeLibrary(server, 2);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy cancelled(library.get(), &CFtpLibrary::transferCancelled);
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());

    // Abandoning the job drops it without a word; the library then serves a new connection.
    library->closeConnections();
    // A new listing straight after closing must succeed, which needs a fresh connection.
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 2, 20000);
    // Checked only after the listing ended, so the abandoned job had time to end itself and still
    // sent no end signal.
    QCOMPARE(complete.count() + cancelled.count(), 0);
}

void TestFtpLibrary::secondUploadIsAnsweredByItsOwnEnd()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/twice-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QList<QFileInfo> files = makePublication(base, 30, 2048);

    auto library = makeLibrary(server, 2);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    library->list(base + QStringLiteral("My Demo"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    // The first job, five files, and the second, all 31, are started one after the other without
    // waiting.
    library->uploadFiles(files.mid(0, 5), base + QStringLiteral("My Demo"), base, QString());
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, QString());
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    // The one completion reports the second job's 31 files.
    QCOMPARE(complete.first().at(0).toInt(), files.size());
}

void TestFtpLibrary::listingStylesBrowseAndRemove_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("readable");
    using Fault = TestServer::Fault;
    using TestSupport::newServerKindRow;
    // Each row gives the server kind, the listing fault it injects and whether the listing can be
    // read; only the "unreadable LIST only" row cannot be.
    newServerKindRow(Kind::PyFtp, "MLSD") << Fault::None << true;
    newServerKindRow(Kind::PyFtp, "Unix LIST only") << Fault::NoMlsd << true;
    newServerKindRow(Kind::PyFtp, "MS-DOS LIST only") << Fault::DosListing << true;
    newServerKindRow(Kind::PyFtp, "MLSD offered but refused") << Fault::MlsdRefused << true;
    newServerKindRow(Kind::PyFtp, "unreadable LIST beside MLSD")
        << Fault::UnreadableListingBesideMlsd << true;
    newServerKindRow(Kind::PyFtp, "unreadable LIST only") << Fault::UnreadableListing << false;
    newServerKindRow(Kind::PureFtpd, "MLSD") << Fault::None << true;
    newServerKindRow(Kind::ProftpdExplicitTls, "MLSD") << Fault::None << true;
    newServerKindRow(Kind::VsftpdExplicitTls, "Unix LIST") << Fault::None << true;
}

// The folder browser's listing and a folder removal, whatever form the server lists in. A listing the
// client cannot read is an error: never an empty folder, and a removal then deletes nothing.
void TestFtpLibrary::listingStylesBrowseAndRemove()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, readable);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString remote = server.localWritableFolder() + QStringLiteral("/site");
    // The folder "site" holds a subfolder, a file with a space in its name, a hidden file, and a
    // file two levels down.
    QVERIFY(QDir().mkpath(remote + QStringLiteral("/assets/deep")));
    QVERIFY(writeFile(remote + QStringLiteral("/file name.txt"), randomBytes(1234)));
    QVERIFY(writeFile(remote + QStringLiteral("/.htaccess"), "abc"));
    QVERIFY(writeFile(remote + QStringLiteral("/assets/deep/style.css"), "x"));
    // The server's own user must own what it removes.
    if (kind != Kind::PyFtp)
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("daemon:"), remote}),
                 0);
    // The local folder given to list.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/listing-XXXXXX"));

    auto library = makeLibrary(server, 1);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    // Lists "site" below the project path.
    library->list(dir.path(), projectPath(server) + QStringLiteral("site"));
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    const auto listing = listed.first().at(0).value<RemoteListing>();
    const auto &entries = listing.entries;
    const QString response = listing.error;
    // `listed` must be true exactly when the row says the listing is readable.
    QCOMPARE(listing.listed, readable);
    if (!readable) {
        QVERIFY(entries.isEmpty());
        // The error must both start with "ERROR" and say the listing could not be read.
        QVERIFY2(response.startsWith(QLatin1String("ERROR")) &&
                     response.contains(QLatin1String("could not be read")),
                 qPrintable(response));
    } else {
        QVERIFY2(response.isEmpty(), qPrintable(response));
        // Entries are keyed by name; exactly three names must be found: assets, "file name.txt"
        // and ".htaccess", with no "." or "..".
        QHash<QString, QUrlInfo> byName;
        for (const QUrlInfo &entry : entries)
            byName.insert(entry.name(), entry);
        QCOMPARE(byName.size(), 3);
        QVERIFY(byName.value(QStringLiteral("assets")).isDir());
        const QUrlInfo file = byName.value(QStringLiteral("file name.txt"));
        QVERIFY(file.isFile());
        QVERIFY(!file.isDir());
        // 1234 bytes, as written.
        QCOMPARE(file.size(), 1234);
        QVERIFY(file.lastModified().isValid());
        // The modified time must be within a day of now, whichever listing style gave it.
        QVERIFY(qAbs(file.lastModified().secsTo(QDateTime::currentDateTime())) < 24 * 3600);
        QCOMPARE(byName.value(QStringLiteral(".htaccess")).size(), 3);
    }

    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    // An absolute path: "/" plus the project path plus "site".
    const QString path = QLatin1Char('/') + projectPath(server) + QStringLiteral("site");
    QVERIFY(library->removeDir(path, QStringLiteral("site")));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
    // The removal succeeds exactly when the listing was readable.
    QCOMPARE(done.first().at(0).toBool(), readable);
    if (readable) {
        QVERIFY(!QFileInfo::exists(remote));
    } else {
        QVERIFY2(done.first().at(2).toString().contains(QLatin1String("could not be read")),
                 qPrintable(done.first().at(2).toString()));
        // An unreadable listing must not remove anything, not even the files that were never
        // listed.
        QVERIFY(QFileInfo::exists(remote + QStringLiteral("/file name.txt")));
        QVERIFY(QFileInfo::exists(remote + QStringLiteral("/assets/deep/style.css")));
    }
}

void TestFtpLibrary::uploadWithoutRenameOrSize_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    QTest::addColumn<bool>("atomic");
    // Each row gives a server fault and whether the uploads there can be atomic.
    QTest::newRow("rename and SIZE") << TestServer::Fault::None << true;
    QTest::newRow("rename, no SIZE") << TestServer::Fault::NoSize << true;
    QTest::newRow("rename, SIZE refused with 550") << TestServer::Fault::SizeRefused << true;
    // Only this row is expected to log that uploads are not atomic.
    QTest::newRow("neither rename nor SIZE") << TestServer::Fault::NoRenameNoSize << false;
}

// A publication over older copies on the server, twice: every file arrives whole under its name. Where
// the server can neither rename nor report sizes, files go up under their own names, confirmed by a
// listing, and the connection's log says that uploads there are not atomic.
void TestFtpLibrary::uploadWithoutRenameOrSize()
{
    QFETCH(TestServer::Fault, fault);
    QFETCH(bool, atomic);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publish-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    // Some files above the size that goes up under its own name even where the server renames.
    const QList<QFileInfo> files = makePublication(base, 29, 300 * 1024);
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    // Files 0, 2, 4 and so on already exist on the server with 500 KiB of other bytes, larger than
    // any new file at under 300 KiB, so the comparison also shows that nothing of an older copy
    // remains past the new file's end.
    for (int i = 0; i < files.size(); i += 2) {
        const QString relative = files.at(i).absoluteFilePath().mid(local.size());
        QVERIFY(writeFile(remote + relative, randomBytes(500 * 1024)));
    }

    auto library = makeLibrary(server, 2);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
    // Two rounds: the second replaces the copies the first just sent.
    for (int round = 1; round <= 2; ++round) {
        library->uploadFiles(files, local, base, projectPath(server));
        // The counts accumulate, so round n waits for the total to reach n.
        QTRY_VERIFY_WITH_TIMEOUT(complete.count() + failed.count() + connectionError.count() == round,
                                 120000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(complete.count(), round);
        QCOMPARE(complete.last().at(0).toInt(), int(files.size()));
        QCOMPARE(complete.last().at(1).toInt(), 0);
        for (const QFileInfo &file : files) {
            const QString relative = file.absoluteFilePath().mid(local.size());
            QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
        }
        QDirIterator leftovers(remote, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (leftovers.hasNext())
            QVERIFY2(!leftovers.next().endsWith(CFtpSocket::temporaryUploadSuffix()),
                     qPrintable(leftovers.filePath()));
    }
    QByteArray logs;
    // The log of every socket is read, whichever connection met the server's limits.
    QDirIterator logFiles(local + QStringLiteral("/logs"), {QStringLiteral("Log_FtpSocket_*.log")},
                          QDir::Files);
    while (logFiles.hasNext())
        logs += readFile(logFiles.next());
    // "not atomic" must appear in the logs if and only if the row says uploads there are not
    // atomic.
    QCOMPARE(logs.contains("not atomic"), !atomic);
}

void TestFtpLibrary::refusedFileFailsAloneAtAnyConnectionCount_data()
{
    // The same job with one connection and with four.
    QTest::addColumn<int>("threads");
    QTest::newRow("one connection") << 1;
    QTest::newRow("four connections") << 4;
}

// A republication where the server refuses, on every try, to rename one file into place (a host's filter
// on ".mp4" names): that file fails with the server's reason and keeps its published copy, and every other
// file goes up, however many connections the job has.
void TestFtpLibrary::refusedFileFailsAloneAtAnyConnectionCount()
{
    QFETCH(int, threads);
    TestServer::Options options;
    options.fault = TestServer::Fault::RenameFilter;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publish-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    // 12 generated files, the checksum file and the clip make 14 entries; the clip is inserted at
    // index 1.
    QList<QFileInfo> files = makePublication(base, 12, 4 * 1024);
    const QString clip = local + QStringLiteral("/assets/clip.mp4");
    QVERIFY(writeFile(clip, randomBytes(8 * 1024)));
    files.insert(1, QFileInfo(clip));
    // Every file was published before: each one is a replacement.
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    // Every file, the clip included, already has a copy on the server holding "the published
    // copy".
    for (const QFileInfo &file : std::as_const(files))
        QVERIFY(writeFile(remote + file.absoluteFilePath().mid(local.size()), "the published copy"));

    auto library = makeLibrary(server, threads);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    QSignalSpy progress(library.get(), &CFtpLibrary::transferProgress);
    library->uploadFiles(files, local, base, projectPath(server));
    QTRY_VERIFY_WITH_TIMEOUT(complete.count() + failed.count() > 0, 60000);
    // One refused file does not fail the whole job.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    // 13 files arrived and 1 failed.
    QCOMPARE(complete.first().at(0).toInt(), int(files.size()) - 1);
    QCOMPARE(complete.first().at(1).toInt(), 1);
    QString reason;
    // The reason is taken from the clip's failed report; progress arguments 2, 3 and 4 are
    // success, local path and reason.
    for (const QList<QVariant> &report : std::as_const(progress)) {
        if (report.at(3).toString() == clip && !report.at(2).toBool())
            reason = report.at(4).toString();
    }
    // The reason includes the server's reply.
    QVERIFY2(reason.contains(QLatin1String("553 Rename refused")), qPrintable(reason));
    for (const QFileInfo &file : std::as_const(files)) {
        const QString relative = file.absoluteFilePath().mid(local.size());
        // Every file but the clip must hold its new content.
        if (file.absoluteFilePath() != clip) {
            QVERIFY2(readFile(remote + relative) == readFile(file.absoluteFilePath()), qPrintable(relative));
            continue;
        }
        // The clip's published copy stays under its name, or, moved aside where the filter then refused
        // the way back, under the name its failure gives.
        const QString aside = relative + QStringLiteral(".old.quillet-upload");
        // If the clip's name no longer holds the old copy, the name must read as "<missing>", the
        // old copy must sit under the aside name, and the reason must name both.
        if (readFile(remote + relative) != "the published copy") {
            QCOMPARE(readFile(remote + relative), QByteArray("<missing>"));
            QCOMPARE(readFile(remote + aside), QByteArray("the published copy"));
            QVERIFY2(reason.contains(aside + "\"") && reason.contains(relative + "\" is missing"),
                     qPrintable(reason));
        }
    }
}

void TestFtpLibrary::closingDuringALargeRemoval_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<int>("names");
    // 100000 empty files on FTP, 5000 on SFTP.
    TestSupport::newServerKindRow(Kind::PyFtp) << 100000;
    TestSupport::newServerKindRow(Kind::ParamikoSftp) << 5000;
}

// The remote dialog closes while a folder of many names is being removed: the library goes at once, and
// the removal stops.
void TestFtpLibrary::closingDuringALargeRemoval()
{
    QFETCH(Kind, kind);
    QFETCH(int, names);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString big = server.localWritableFolder() + QStringLiteral("/big");
    QVERIFY(makeEmptyFiles(big, names));
    // Counts the files still left in the folder on the server's disk.
    const auto fileCount = [&big] { return QDir(big).entryList(QDir::Files).size(); };

    auto library = makeLibrary(server, 1);
    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    QVERIFY(library->removeDir(QStringLiteral("/big"), QStringLiteral("big")));
    // Waits until more than 100 files are gone, so the removal is well under way.
    QTRY_VERIFY_WITH_TIMEOUT(fileCount() < names - 100, 60000);
    // The removal has not ended yet.
    QCOMPARE(done.count(), 0);
    QElapsedTimer clock;
    clock.start();
    // Destroying the library is the dialog closing; it must take less than 2 s.
    library.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    const qsizetype left = fileCount();
    // Files remain, so the removal did not run on to its end.
    QVERIFY(left > 0);
    // Nothing goes on in the background either, beyond the one request that was under way.
    QTest::qWait(1000);
    // During one more second at most one further file disappears.
    QVERIFY2(fileCount() >= left - 1, qPrintable(QString::number(left - fileCount())));
}

// The server takes the user name and password and the connection drops at the next command: the
// answer says that, not that the log-in failed, which would send the user after the password.
void TestFtpLibrary::dropAfterLogInIsNoRefusedLogIn()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::DropsAfterLogin;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    auto library = makeLibrary(server, 1);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    // Empty local and remote paths; the fault drops the connection at the first command after the
    // log-in.
    library->list(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);
    const auto listing = listed.first().at(0).value<RemoteListing>();
    QVERIFY(!listing.listed);
    // The error must not read as a refused log-in, and must say that the server accepted the
    // log-in.
    QVERIFY2(!listing.error.contains("LOGIN FAILED") && listing.error.contains("accepted the log-in"),
             qPrintable(listing.error));
}

void TestFtpLibrary::folderCommandsOnADroppedConnection_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<TestServer::Fault>("fault");
    using Fault = TestServer::Fault;
    // Three rows: an FTP server that drops at each folder command, an SFTP server that drops right
    // after the log-in, and an SFTP server whose sessions the test cuts while idle.
    TestSupport::newServerKindRow(Kind::PyFtp, "dropped at the command") << Fault::DropsFolderCommands;
    TestSupport::newServerKindRow(Kind::ParamikoSftp, "dropped right after the log-in")
        << Fault::DropsAfterLogin;
    TestSupport::newServerKindRow(Kind::ParamikoSftp, "dropped while idle") << Fault::None;
}

// The connection drops after the log-in: each folder command answers at once with the cause, so the
// wizard never waits for its time-out.
void TestFtpLibrary::folderCommandsOnADroppedConnection()
{
    QFETCH(Kind, kind);
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    // A folder with a file two levels down, for the rename and the removal.
    QVERIFY(QDir().mkpath(server.localWritableFolder() + QStringLiteral("/old/inner")));
    QVERIFY(writeFile(server.localWritableFolder() + QStringLiteral("/old/inner/file.txt"), "x"));

    auto library = makeLibrary(server, 1);
    QSignalSpy listed(library.get(), &CFtpLibrary::listComplete);
    // The listing logs in first, so each command later finds a connection that was logged in.
    library->list(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);

    QSignalSpy done(library.get(), &CFtpLibrary::commandDone);
    // The three folder commands, each of which returns whether it was queued.
    const QList<std::function<bool()>> commands{
        [&] { return library->makeDirectory(QStringLiteral("made")); },
        [&] {
            return library->renameDir(QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("new"));
        },
        [&] { return library->removeDir(QStringLiteral("/old"), QStringLiteral("old")); },
    };
    for (const auto &command : commands) {
        // With no fault injected, the test cuts the server's sessions before each command.
        if (fault == TestServer::Fault::None)
            QVERIFY(server.cutSessions());
        // Taken before the call, so each command must add exactly one commandDone.
        const int before = int(done.count());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(command());
        // Capped at 25 s, below the 30 s reply time-out.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), before + 1, 25000);
        // A command that waited for its reply would take the 30 s reply time-out.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // Where the drop is seen before the command, a new log-in may serve it.
        const bool success = done.last().at(0).toBool();
        // Success is allowed only in the row with no fault injected.
        QVERIFY(!success || fault == TestServer::Fault::None);
        // A failure always carries a message; the command's name is printed if it is empty.
        if (!success)
            QVERIFY2(!done.last().at(2).toString().trimmed().isEmpty(),
                     qPrintable(done.last().at(1).toString()));
    }
}

// A disk that fills up during an upload over four connections: the job and each failed file name the
// server's reply without its placeholder, never an empty reason.
void TestFtpLibrary::fullDiskSaysWhy()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::FullDisk;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publish-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    QList<QFileInfo> files = makePublication(base, 11, 4 * 1024);
    // Twelve files of 300 KiB, each put at the front of the list, so they go first in reverse
    // order: large11.bin, then large10.bin, down to large0.bin.
    for (int i = 0; i < 12; ++i) {
        const QString path = local + QStringLiteral("/large%1.bin").arg(i);
        QVERIFY(writeFile(path, randomBytes(300 * 1024)));
        files.prepend(QFileInfo(path));
    }

    auto library = makeLibrary(server, 4);
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    QSignalSpy failed(library.get(), &CFtpLibrary::transferFailed);
    QSignalSpy connectionError(library.get(), &CFtpLibrary::transferConnectionError);
    QSignalSpy progress(library.get(), &CFtpLibrary::transferProgress);
    library->uploadFiles(files, local, base, projectPath(server));
    QTRY_VERIFY_WITH_TIMEOUT(complete.count() + failed.count() + connectionError.count() > 0, 120000);
    // The full disk must not end the job as a lost connection.
    QCOMPARE(connectionError.count(), 0);
    // A reason counts as readable when it is not blank, is not just "()" and holds no "None".
    const auto readable = [](const QString &reason) {
        return !reason.trimmed().isEmpty() && reason != QLatin1String("()") &&
               !reason.contains(QLatin1String("None"));
    };
    // Either the job failed with a readable reason, or it completed with at least one failed file.
    if (!failed.isEmpty())
        QVERIFY2(readable(failed.first().first().toString()), qPrintable(failed.first().first().toString()));
    else
        QVERIFY(complete.first().at(1).toInt() > 0);
    int failures = 0;
    for (const QList<QVariant> &report : std::as_const(progress)) {
        // The report that opens the job and the reports of files that arrived are skipped.
        if (report.at(3).toString().isEmpty() || report.at(2).toBool())
            continue;
        ++failures;
        QVERIFY2(readable(report.at(4).toString()), qPrintable(report.at(4).toString()));
    }
    // The full disk must show somewhere: as a failed file or as a failed job.
    QVERIFY(failures > 0 || !failed.isEmpty());
}

// The server stops answering right after a job: letting the job's logged-in connections go, and the
// library with them, never holds up the library's thread (the GUI's), though each connection's goodbye
// waits for the server. Those goodbyes end on the FTP pool once it answers again.
void TestFtpLibrary::silentServerNeverHoldsTheThread()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    netkit::Timeouts timeouts;
    // A five-second reply time-out for every socket during this test.
    timeouts.replySeconds = 5;
    CFtpSocket::setTimeouts(timeouts);
    // The scope guard restores the default time-outs however the test ends.
    const auto restoreTimeouts = qScopeGuard([] { CFtpSocket::setTimeouts(netkit::Timeouts()); });
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/silent-XXXXXX"));
    const QString base = dir.path() + QLatin1Char('/');
    const QList<QFileInfo> files = makePublication(base, 12, 2048);

    auto library = makeLibrary(server, 3);
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    int ticks = 0;
    QTimer heartbeat;
    // A 10 ms heartbeat; the longest gap between its ticks measures the longest time the event
    // loop was held.
    heartbeat.setInterval(10);
    connect(&heartbeat, &QTimer::timeout, this, [&] {
        longestWait = qMax(longestWait, sinceTick.restart());
        ++ticks;
    });
    QSignalSpy complete(library.get(), &CFtpLibrary::transferComplete);
    // On completion the server is frozen at once and the heartbeat starts, so every later wait on
    // the server shows up as a gap.
    connect(library.get(), &CFtpLibrary::transferComplete, this, [&] {
        QVERIFY(server.freeze());
        sinceTick.start();
        heartbeat.start();
    });
    library->uploadFiles(files, base + QStringLiteral("My Demo"), base, projectPath(server));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.first().at(0).toInt(), files.size());
    // Lets go of the library while its connections are still logged in to a server that no longer
    // answers.
    library.reset();
    // Each pass of the event loop lets go of what the one before handed on, until every connection is
    // gone; the goodbyes then wait on the pool.
    const int ticksAtReset = ticks;
    // Waits for at least five more ticks and for the FTP pool to be running work, the goodbyes
    // that wait on the server.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksAtReset + 5 && CFtpSocket::threadPool()->activeThreadCount() > 0,
                             10000);
    // Counts the gap since the last tick as well.
    longestWait = qMax(longestWait, sinceTick.elapsed());
    // A goodbye waited for here would cost the 20 s reply time-out; a slow or busy machine may hold the
    // loop for a second or a few.
    QVERIFY2(longestWait < 10000, qPrintable(QString::number(longestWait)));
    // The thawed server answers the waiting goodbyes, and the pool must finish within 30 s.
    server.thaw();
    QVERIFY(CFtpSocket::threadPool()->waitForDone(30000));
}

// Runs the tests with a QCoreApplication event loop and no GUI.
QTEST_GUILESS_MAIN(TestFtpLibrary)
#include "TestFtpLibrary.moc"
