// FtpUtil's incremental upload against real FTP, FTPS and SFTP servers on 127.0.0.1, and its checksum file.
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/ScreenChecks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <xxhash.h>

using TestSupport::profileFor;
using TestSupport::randomBytes;
using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

namespace {

const QString kProfileId = QStringLiteral("test-server");
const QString kDemo = QStringLiteral("My Demo");

// Publication-relative paths ("My Demo/...") of every file below a folder, sorted.
QStringList filesBelow(const QString &base)
{
    QStringList files = TestSupport::publishedFiles(base + kDemo);
    for (QString &file : files)
        file.prepend(kDemo + QLatin1Char('/'));
    return files;
}

QHash<QString, quint16> remoteChecksums(const TestServer &server)
{
    QHash<QString, quint16> crcs;
    IncrementalUpload::readCrcFile(server.localWritableFolder() + '/' + kDemo + "/crc.json", crcs);
    return crcs;
}

// The same bytes but the last three, with the same CRC-16: one change in 65536 is of this kind, and the CRC
// alone takes the file for unchanged. The CRC is linear: three bytes whose CRC is that of three zero bytes,
// added (XOR) onto the end of any content, leave its CRC as it was. Empty for fewer than three bytes.
QByteArray sameCrcOtherBytes(const QByteArray &bytes)
{
    static const QByteArray pattern = [] {
        QByteArray tail(3, '\0');
        tail[0] = '\x01';
        const quint16 zeros = qChecksum(QByteArray(3, '\0'));
        for (int value = 0; value < 0x10000; ++value) {
            tail[1] = char(value & 0xff);
            tail[2] = char(value >> 8);
            if (qChecksum(tail) == zeros)
                return tail;
        }
        return QByteArray();
    }();
    if (bytes.size() < 3 || pattern.isEmpty())
        return QByteArray();
    QByteArray other = bytes;
    for (qsizetype i = 0; i < 3; ++i)
        other[other.size() - 3 + i] = char(other.at(other.size() - 3 + i) ^ pattern.at(i));
    return qChecksum(other) == qChecksum(bytes) ? other : QByteArray();
}

QByteArray xxh128Of(const QByteArray &data)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(data.constData(), size_t(data.size())));
    return QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof(canonical.digest));
}

// Every file on the server gets an old time stamp, so a later upload shows by a new one.
void ageServerFiles(const TestServer &server)
{
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    QDirIterator it(server.localWritableFolder() + '/' + kDemo, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadWrite);
        file.setFileTime(old, QFileDevice::FileModificationTime);
    }
}

QStringList serverFilesWrittenSinceAged(const TestServer &server)
{
    const QString root = server.localWritableFolder() + '/';
    QStringList written;
    QDirIterator it(root + kDemo, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).lastModified().date().year() != 2001)
            written << path.mid(root.size());
    }
    written.sort();
    return written;
}

} // namespace

Q_DECLARE_METATYPE(TestServer::Kind)
Q_DECLARE_METATYPE(TestServer::Fault)

class TestFtpUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checksumIsQtsIso3309();
    void checksumFileFormat();
    void publicationFilesAreReadAsLibraryFilesAre_data();
    void publicationFilesAreReadAsLibraryFilesAre();
    void folderPlanKeepsOnlyFoldersOfTheFiles();
    void publishAndRepublish_data();
    void publishAndRepublish();
    void hiddenFilesTravelAndAreVouchedFor_data();
    void hiddenFilesTravelAndAreVouchedFor();
    void retryAfterFailureSendsOnlyTheFailedFiles();
    void loginUntickedLogsInAnonymously();
    void repeatedFailuresEndTheJob();
    void cancelDuringUpload();
    void noProfileSendsNothing();
    void nothingToSendEndsOnce_data();
    void leftoversAreLookedForOnlyWhereTheyMayBe_data();
    void leftoversAreLookedForOnlyWhereTheyMayBe();
    void nothingToSendEndsOnce();
    void makeDirectoryCreatesParentsBelowTheLoginFolder_data();
    void makeDirectoryCreatesParentsBelowTheLoginFolder();
    void stoppedPublicationIsMendedByTheNext_data();
    void stoppedPublicationIsMendedByTheNext();
    void refusedChecksumFileStopsTheJobBeforeAnyFile();
    void oversizedServerChecksumFileCountsAsNone();
    void earlierChecksumFileWithSha256_data();
    void earlierChecksumFileWithSha256();
    void downloadStopsAtItsLimit_data();
    void downloadStopsAtItsLimit();
    void unlistableFolderIsNeverEmpty_data();
    void unlistableFolderIsNeverEmpty();

private:
    enum class End { Complete, ConnectionFailure, Cancelled, ConnectionLost, Timeout };
    struct Run
    {
        End end = End::Timeout;
        bool success = false;
        QStringList sent;
        QStringList failed;
        QString error;
        QList<QPair<qlonglong, qlonglong>> bytes;
    };
    Run publish(const TestServer &server,
                std::function<bool(netkit::FailureKind, const QStringList &)> retry = {},
                std::function<void(IncrementalUpload &)> whileRunning = {});
    void makeDemo();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
    Document m_document;
};

void TestFtpUtil::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
    CFtpSocket::setRetryDelayMs(50);
    m_document.setProperty("document.name", kDemo);
    m_document.setProperty("document.ftp.id", kProfileId);
}

void TestFtpUtil::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    m_base = m_dir->path() + '/';
    m_document.setFolderPath(m_dir->path());
}

void TestFtpUtil::makeDemo()
{
    const QString demo = m_base + kDemo + '/';
    QVERIFY(writeFile(demo + "index.html", "<html><body>start</body></html>"));
    QVERIFY(writeFile(demo + "assets/menu.json", R"({"title":"Mein Démo"})"));
    QVERIFY(writeFile(demo + "assets/player.js", randomBytes(40 * 1024)));
    for (int screen = 1; screen <= 3; ++screen) {
        const QString folder = demo + QStringLiteral("Screen%1/").arg(screen, 3, 10, QLatin1Char('0'));
        QVERIFY(writeFile(folder + "page.html", "<p>screen " + QByteArray::number(screen) + "</p>"));
        QVERIFY(writeFile(folder + "shot.png", randomBytes(30 * 1024 + screen)));
    }
    QVERIFY(QDir().mkpath(demo + "empty"));
}

TestFtpUtil::Run TestFtpUtil::publish(const TestServer &server,
                                      std::function<bool(netkit::FailureKind, const QStringList &)> retry,
                                      std::function<void(IncrementalUpload &)> whileRunning)
{
    FtpUtil util;
    util.setDocument(&m_document);
    util.setTrustedCertificate(server.certificate());
    util.setTrustedHostKey(server.hostKeyFingerprint());
    util.setRetryQuestion(std::move(retry));
    IncrementalUpload job;
    Run run;
    bool ended = false;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) {
        using Status = UploadResult::Status;
        if (result.status == Status::Abandoned)
            return;
        run.end = result.status == Status::ConnectionFailed ? End::ConnectionFailure
                  : result.status == Status::Cancelled      ? End::Cancelled
                                                            : End::Complete;
        run.success = result.status == Status::Sent;
        run.error = result.errorText;
        ended = true;
    });
    // The caller's answer to a lost connection: give the job up.
    connect(&job, &IncrementalUpload::connectionLost, this, [&] {
        run.end = End::ConnectionLost;
        job.retryConnection(false);
        ended = true;
    });
    connect(&job, &IncrementalUpload::uploadBytesProgress, this,
            [&](qlonglong sent, qlonglong total) { run.bytes << qMakePair(sent, total); });
    if (whileRunning)
        whileRunning(job);
    util.startUpload(&job, m_base + kDemo);
    if (!QTest::qWaitFor([&] { return ended; }, 120000))
        return run;
    run.sent = job.sentFiles();
    run.failed = job.failedFiles();
    // Nothing else arrives after the end.
    QTest::qWait(50);
    Q_ASSERT(!job.isSleepHeld());
    return run;
}

void TestFtpUtil::checksumIsQtsIso3309()
{
    for (const int size : {0, 1, 3, 4095, 65536, 200001}) {
        const QByteArray data = randomBytes(size);
        const QString path = m_base + QStringLiteral("data%1.bin").arg(size);
        QVERIFY(writeFile(path, data));
        quint16 crc = 0;
        QVERIFY(IncrementalUpload::fileChecksum(path, &crc));
        QCOMPARE(crc, qChecksum(data));
        // The digest read in pieces is the library's digest of the whole content.
        QByteArray digest;
        QByteArray sha256;
        QVERIFY(IncrementalUpload::fileDigest(path, &digest));
        QCOMPARE(digest, xxh128Of(data));
        QVERIFY(IncrementalUpload::fileDigest(path, &digest, &sha256));
        QCOMPARE(digest, xxh128Of(data));
        QCOMPARE(sha256, QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    }
    quint16 crc = 0;
    QVERIFY(!IncrementalUpload::fileChecksum(m_base + "missing.bin", &crc));
    QByteArray digest;
    QVERIFY(!IncrementalUpload::fileDigest(m_base + "missing.bin", &digest));
}

void TestFtpUtil::publicationFilesAreReadAsLibraryFilesAre_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shape");
    for (const char *file : {"published file", "checksum file", "screen checks record"}) {
        for (const auto &shape : TestSupport::unfitFileShapes()) {
            // A sparse file past the media bound (2 GiB) costs more to make readable than it tells.
            if (QString(file) != "published file" || shape.first != "sparse")
                QTest::addRow("%s, %s", file, qPrintable(shape.first)) << file << shape.first;
        }
    }
    QTest::newRow("checksum file written, link to a device") << "checksum file written"
                                                             << "zero";
}

// The files a publication reads and writes beside the library's (each published file for its checksum, the
// checksum file, the record of screens found clean) take only plain files of bounded size, never wait on a
// FIFO, never read a device, and are never written through a link (as root, the device's mode stays).
void TestFtpUtil::publicationFilesAreReadAsLibraryFilesAre()
{
    QFETCH(QString, file);
    QFETCH(QString, shape);
    const QString path = file == "screen checks record" ? ScreenChecks::folder() + "/record.json"
                         : file == "published file"     ? m_base + "published.bin"
                                                        : m_base + "crc.json";
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestSupport::makeUnfitFile(path, shape, 64 * 1024 * 1024));
    const QString device = TestSupport::unfitDeviceOf(path);
    const int deviceMode = TestSupport::modeOf(device);
    const QString leadsTo = QFileInfo(path).symLinkTarget();

    TestSupport::FifoRelease fifoRelease(path);
    bool read = false;
    if (file == "published file") {
        quint16 crc = 0;
        QByteArray digest;
        read = IncrementalUpload::fileDigest(path, &digest) || IncrementalUpload::fileChecksum(path, &crc);
    } else if (file == "checksum file") {
        QHash<QString, quint16> crcs;
        read = IncrementalUpload::readCrcFile(path, crcs);
    } else if (file == "checksum file written") {
        read = IncrementalUpload::writeCrcFile(path, {{"My Demo/abc.txt", 1}});
    } else {
        ScreenChecks checks(QStringLiteral("cleaner"));
        checks.load();
    }
    QVERIFY2(!fifoRelease.stop(), "the read waited on a FIFO");
    if (file == "checksum file written") {
        // The link is replaced by a new plain file of ours; what it led to is untouched.
        QVERIFY(read);
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(TestSupport::isCharDevice(leadsTo));
    } else {
        QVERIFY(!read);
    }
    QCOMPARE(TestSupport::modeOf(device), deviceMode);
}

void TestFtpUtil::checksumFileFormat()
{
    QVERIFY(writeFile(m_base + "abc.txt", "abc"));
    quint16 crc = 0;
    QVERIFY(IncrementalUpload::fileChecksum(m_base + "abc.txt", &crc));
    QCOMPARE(crc, quint16(0x9E25));

    const QString path = m_base + "crc.json";
    QVERIFY(IncrementalUpload::writeCrcFile(path, {{"My Demo/abc.txt", crc}, {"My Demo/zero", 0}}));
    const QJsonArray array = QJsonDocument::fromJson(readFile(path)).object().value("fileCrcs").toArray();
    QCOMPARE(array.size(), 2);
    for (const QJsonValue &value : array) {
        if (value["file"].toString() == "My Demo/abc.txt")
            QCOMPARE(value["crc"].toInt(), -25051);
    }
    QHash<QString, quint16> read;
    QVERIFY(IncrementalUpload::readCrcFile(path, read));
    QCOMPARE(read.value("My Demo/abc.txt"), quint16(0x9E25));

    // The digest goes beside the CRC as "xxh128", 32 hexadecimal digits, where the entry has one; an
    // earlier version's "sha256" (64 digits) is read apart; anything else there is no digest.
    QByteArray digest;
    QVERIFY(IncrementalUpload::fileDigest(m_base + "abc.txt", &digest));
    QVERIFY(IncrementalUpload::writeCrcFile(path, {{"My Demo/abc.txt", crc}, {"My Demo/zero", 0}},
                                            {{"My Demo/abc.txt", digest}}));
    const QJsonArray withDigest =
        QJsonDocument::fromJson(readFile(path)).object().value("fileCrcs").toArray();
    for (const QJsonValue &value : withDigest) {
        QCOMPARE(value["xxh128"].toString(), value["file"].toString() == "My Demo/abc.txt"
                                                 ? "06b05ab6733a618578af5f94892f3950"
                                                 : QString());
        QVERIFY(!value.toObject().contains("sha256"));
    }
    QHash<QString, QByteArray> digests;
    QHash<QString, QByteArray> sha256s;
    QVERIFY(IncrementalUpload::readCrcFile(path, read, &digests, &sha256s));
    QCOMPARE(digests, (QHash<QString, QByteArray>{{"My Demo/abc.txt", digest}}));
    QVERIFY(sha256s.isEmpty());
    const QByteArray sha256 = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    QVERIFY(writeFile(path, R"({"fileCrcs":[{"file":"a","crc":1,"sha256":")" + sha256.toHex() + R"("}]})"));
    digests.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read, &digests, &sha256s));
    QVERIFY(digests.isEmpty());
    QCOMPARE(sha256s, (QHash<QString, QByteArray>{{"a", sha256}}));
    QVERIFY(writeFile(path, R"({"fileCrcs":[{"file":"a","crc":1,"xxh128":"AB","sha256":"AB"},)"
                            R"({"file":"b","crc":2,"xxh128":7,"sha256":7},)"
                            R"({"file":"c","crc":3,"xxh128":")" +
                                QByteArray(32, 'g') + R"(","sha256":")" + QByteArray(64, 'g') +
                                R"("},)"
                                R"({"file":"d","crc":4,"xxh128":")" +
                                sha256.toHex() + R"(","sha256":")" + digest.toHex() +
                                R"("},)"
                                R"({"file":"e","crc":5,"xxh128":")" +
                                digest.toHex().toUpper() + R"("}]})"));
    digests.clear();
    sha256s.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read, &digests, &sha256s));
    QVERIFY(digests.isEmpty());
    QVERIFY(sha256s.isEmpty());

    // Names that JSON escapes or that are not ASCII come back as written, with or without a byte order mark.
    const QHash<QString, quint16> odd{{QString::fromUtf8("Démo/\"quoted\" \\ tab\t.html"), 40000},
                                      {QString::fromUtf8("Démo/图.png"), 1}};
    QVERIFY(IncrementalUpload::writeCrcFile(path, odd));
    read.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read));
    QCOMPARE(read, odd);
    QVERIFY(writeFile(path, "\xEF\xBB\xBF" + readFile(path)));
    read.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read));
    QCOMPARE(read, odd);

    // Strings read as 0; entries without both keys are skipped; a file that is not JSON reads as empty.
    QVERIFY(writeFile(path, R"({"fileCrcs":[{"file":"a","crc":"123"},{"file":"b"},{"crc":5},"x"]})"));
    read.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read));
    QCOMPARE(read, (QHash<QString, quint16>{{"a", 0}}));
    QVERIFY(writeFile(path, "not json"));
    read.clear();
    QVERIFY(IncrementalUpload::readCrcFile(path, read));
    QVERIFY(read.isEmpty());
    QVERIFY(!IncrementalUpload::readCrcFile(m_base + "none.json", read));
}

void TestFtpUtil::folderPlanKeepsOnlyFoldersOfTheFiles()
{
    const QString local = m_base + kDemo;
    for (const QString &folder : {"Screen001/assets", "Screen002/assets", "Screen003", "player"})
        QVERIFY(QDir().mkpath(local + '/' + folder));
    const QStringList plan = CFtpLibrary::uploadPlan("/home/u", "demos/", local);
    QCOMPARE(plan.size(), 2 + 6);

    const QList<QFileInfo> changed{QFileInfo(local + "/Screen002/assets/logo.png"),
                                   QFileInfo(local + "/crc.json")};
    QCOMPARE(CFtpLibrary::foldersHoldingFiles(plan, local, changed),
             (QStringList{"c,/home/u/demos/", "d,/home/u/demos/My Demo", "d,/home/u/demos/My Demo/Screen002",
                          "d,/home/u/demos/My Demo/Screen002/assets"}));
    // A folder handed over whole keeps every line.
    QCOMPARE(CFtpLibrary::foldersHoldingFiles(plan, local, {QFileInfo(local + "/player")}), plan);
}

void TestFtpUtil::publishAndRepublish_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::Sftp});
}

void TestFtpUtil::publishAndRepublish()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QString remote = server.localWritableFolder() + '/';
    const QStringList files = filesBelow(m_base);

    // First publication: every file, the checksum file last, and it vouches for every file.
    Run run = publish(server);
    QCOMPARE(run.end, End::Complete);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent.size(), files.size() + 1);
    QCOMPARE(run.sent.last(), kDemo + "/crc.json");
    for (const QString &file : files)
        QVERIFY2(readFile(remote + file) == readFile(m_base + file), qPrintable(file));
    QHash<QString, quint16> onServer = remoteChecksums(server);
    QCOMPARE(onServer.size(), files.size());
    for (const QString &file : files)
        QCOMPARE(onServer.value(file), qChecksum(readFile(m_base + file)));
    QVERIFY(!run.bytes.isEmpty());
    QCOMPARE(run.bytes.last().first, run.bytes.last().second);

    // Unchanged: nothing at all travels.
    ageServerFiles(server);
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, QStringList());
    QCOMPARE(serverFilesWrittenSinceAged(server), QStringList());

    // One changed screen: that file, then the checksum file.
    const QString changed = kDemo + "/Screen002/page.html";
    QVERIFY(writeFile(m_base + changed, "<p>screen two, changed</p>"));
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, (QStringList{changed, kDemo + "/crc.json"}));
    QCOMPARE(serverFilesWrittenSinceAged(server),
             (QStringList{kDemo + "/Screen002/page.html", kDemo + "/crc.json"}));
    QCOMPARE(readFile(remote + changed), readFile(m_base + changed));
    QCOMPARE(remoteChecksums(server).value(changed), qChecksum(readFile(m_base + changed)));

    // A change that keeps the size and the CRC-16 travels all the same.
    const QByteArray collision = sameCrcOtherBytes(readFile(m_base + changed));
    QVERIFY(!collision.isEmpty() && collision != readFile(m_base + changed));
    QVERIFY(writeFile(m_base + changed, collision));
    ageServerFiles(server);
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, (QStringList{changed, kDemo + "/crc.json"}));
    QCOMPARE(readFile(remote + changed), collision);

    // A checksum file without digests (an earlier version's) vouches for nothing: every file goes again.
    const QString crcOnServer = remote + kDemo + "/crc.json";
    QVERIFY(IncrementalUpload::writeCrcFile(crcOnServer, remoteChecksums(server)));
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent.size(), files.size() + 1);
    QHash<QString, quint16> crcs;
    QHash<QString, QByteArray> digests;
    QVERIFY(IncrementalUpload::readCrcFile(crcOnServer, crcs, &digests));
    QCOMPARE(digests.size(), files.size());

    // The server refuses one file: the job fails, names it, and the server's checksum file vouches neither
    // for it nor for the file that arrived without the checksum file that was to follow.
    const QString refused = kDemo + "/Screen001/shot.png";
    const QString accepted = kDemo + "/index.html";
    QVERIFY(writeFile(m_base + refused, randomBytes(5000)));
    QVERIFY(writeFile(m_base + accepted, "<html><body>new start</body></html>"));
    QVERIFY(QFile::remove(remote + refused));
    QVERIFY(QDir().mkpath(remote + refused));
    ageServerFiles(server);
    QStringList asked;
    run = publish(server, [&](netkit::FailureKind, const QStringList &failed) {
        asked = failed;
        return false;
    });
    QCOMPARE(run.end, End::Complete);
    QVERIFY(!run.success);
    // The server refused the file: sending it again would meet the same refusal, so no retry is offered.
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(", ")));
    QVERIFY(run.failed.contains(refused));
    QVERIFY2(run.error.contains(refused), qPrintable(run.error));
    if (!run.failed.contains(accepted))
        QCOMPARE(readFile(remote + accepted), readFile(m_base + accepted));
    onServer = remoteChecksums(server);
    QVERIFY(!onServer.contains(refused));
    QVERIFY(!onServer.contains(accepted));
    // The unchanged files keep their entries: the next run need not send them again.
    QCOMPARE(onServer.value(changed), qChecksum(readFile(m_base + changed)));
    QCOMPARE(onServer.size(), files.size() - 2);

    // Once the server takes it again, the next run sends it.
    QVERIFY(QDir(remote + refused).removeRecursively());
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QVERIFY(run.sent.contains(refused));
    QCOMPARE(run.sent.last(), kDemo + "/crc.json");
    QCOMPARE(readFile(remote + refused), readFile(m_base + refused));
    onServer = remoteChecksums(server);
    for (const QString &file : files)
        QCOMPARE(onServer.value(file), qChecksum(readFile(m_base + file)));
}

void TestFtpUtil::hiddenFilesTravelAndAreVouchedFor_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

// A publication's dot files and dot folders are files like the others: listed, summed into the checksum
// file, sent, and compared with the server's checksums the next time. Links are none of these.
void TestFtpUtil::hiddenFilesTravelAndAreVouchedFor()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QString htaccess = kDemo + "/.htaccess";
    const QString wellKnown = kDemo + "/.well-known/security.txt";
    QVERIFY(writeFile(m_base + htaccess, "Options -Indexes\n"));
    QVERIFY(writeFile(m_base + wellKnown, "Contact: mailto:security@example.com\n"));
    QVERIFY(writeFile(m_base + "outside/secret.txt", "not for the server"));
    QVERIFY(QFile::link(m_base + "outside", m_base + kDemo + "/.linked-folder"));
    QVERIFY(QFile::link(m_base + "outside/secret.txt", m_base + kDemo + "/.linked-file"));
    const QStringList plan = CFtpLibrary::uploadPlan("/home/u", "demos/", m_base + kDemo);
    QVERIFY(plan.contains("d,/home/u/demos/My Demo/.well-known"));
    QVERIFY2(!plan.join('\n').contains(".linked-folder"), qPrintable(plan.join('\n')));
    const QString remote = server.localWritableFolder() + '/';

    Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QVERIFY(run.sent.contains(htaccess));
    QVERIFY(run.sent.contains(wellKnown));
    QCOMPARE(run.sent.last(), kDemo + "/crc.json");
    QCOMPARE(readFile(remote + htaccess), readFile(m_base + htaccess));
    QCOMPARE(readFile(remote + wellKnown), readFile(m_base + wellKnown));
    QVERIFY(!QFileInfo::exists(remote + kDemo + "/.linked-folder"));
    QVERIFY(!QFileInfo::exists(remote + kDemo + "/.linked-file"));
    const QHash<QString, quint16> onServer = remoteChecksums(server);
    QCOMPARE(onServer.value(htaccess, 0), qChecksum(readFile(m_base + htaccess)));
    QCOMPARE(onServer.value(wellKnown, 0), qChecksum(readFile(m_base + wellKnown)));
    for (const QString &file : onServer.keys())
        QVERIFY2(!file.contains(".linked-"), qPrintable(file));
    QCOMPARE(onServer.size(), run.sent.size() - 1);

    // Local walk, checksum file and comparison agree: nothing changed, nothing travels.
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, QStringList());

    QVERIFY(writeFile(m_base + htaccess, "Options -Indexes\nErrorDocument 404 /index.html\n"));
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, (QStringList{htaccess, kDemo + "/crc.json"}));
    QCOMPARE(readFile(remote + htaccess), readFile(m_base + htaccess));
}

// The connection breaks at every upload of one file until the user retries: the question says so, and the
// retry sends only the files still pending.
void TestFtpUtil::retryAfterFailureSendsOnlyTheFailedFiles()
{
    QTemporaryDir work;
    TestServer::Options options;
    options.cutNamesFile = work.filePath("cut-names");
    QVERIFY(writeFile(options.cutNamesFile, "player.js\nplayer.js.quillet-upload\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QString remote = server.localWritableFolder() + '/';
    const QString refused = kDemo + "/assets/player.js";
    // Large enough that the cut comes while it is under way.
    QVERIFY(writeFile(m_base + refused, randomBytes(300 * 1024)));

    int questions = 0;
    const Run run = publish(server, [&](netkit::FailureKind why, const QStringList &failed) {
        ++questions;
        if (why != netkit::FailureKind::ConnectionLost || !failed.contains(refused))
            return false;
        QFile::remove(options.cutNamesFile);
        return true;
    });
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(questions, 1);
    QCOMPARE(run.sent.count(refused), 2);
    QCOMPARE(run.sent.last(), kDemo + "/crc.json");
    QCOMPARE(readFile(remote + refused), readFile(m_base + refused));
    QCOMPARE(remoteChecksums(server).size(), filesBelow(m_base).size());
}

void TestFtpUtil::loginUntickedLogsInAnonymously()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The stored account is valid, but the server has no anonymous user: the log-in must fail.
    FtpInfo info = profileFor(server);
    info.useLogin = false;
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, info}}));
    makeDemo();
    const Run run = publish(server);
    QCOMPARE(run.end, End::ConnectionFailure);
    QVERIFY2(run.error.startsWith("ERROR LOGIN FAILED"), qPrintable(run.error));
    QVERIFY(run.sent.isEmpty());
}

void TestFtpUtil::repeatedFailuresEndTheJob()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    // A file where the publication's folder should be: no file can be placed.
    QVERIFY(writeFile(server.localWritableFolder() + '/' + kDemo, "in the way"));
    const Run run = publish(server, [](netkit::FailureKind, const QStringList &) { return false; });
    // The server's refusal of the folder ends the job with its answer, not as a lost connection to retry.
    QCOMPARE(run.end, End::Complete);
    QVERIFY(!run.success);
    QCOMPARE(run.failed.size(), filesBelow(m_base).size());
    QVERIFY2(run.error.contains("\"/" + kDemo + "\" could not be made: 550"), qPrintable(run.error));
}

void TestFtpUtil::cancelDuringUpload()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    FtpInfo info = profileFor(server);
    info.threadCount = 1;
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, info}}));
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(m_base + kDemo + QStringLiteral("/big%1.bin").arg(i), randomBytes(512 * 1024)));

    const Run run = publish(server, {}, [](IncrementalUpload &job) {
        QObject::connect(&job, &IncrementalUpload::uploadProgress, &job, [&job](int, int handled) {
            if (handled == 1)
                job.cancel();
        });
    });
    QCOMPARE(run.end, End::Cancelled);
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo + "/crc.json"));
}

void TestFtpUtil::noProfileSendsNothing()
{
    QVERIFY(FtpUtil::saveFtpSettings({{"another", FtpInfo()}}));
    makeDemo();
    TestServer server(Kind::PyFtp);
    const Run run = publish(server);
    QCOMPARE(run.end, End::Complete);
    QVERIFY(!run.success);
    QVERIFY(!run.error.isEmpty());
    QVERIFY(run.sent.isEmpty());
}

// The server is asked before the publication's files are listed: when none is to be sent, that request is
// given up and the job ends once, with the reason, and nothing of the dropped request follows.
void TestFtpUtil::nothingToSendEndsOnce_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("no publication folder") << QStringList();
    QTest::newRow("only what is never sent")
        << QStringList{"crc.json", "upload.log", "logs/Log_FtpSocket_0.log", "DO_NOT_UPLOAD/notes.txt"};
}

void TestFtpUtil::nothingToSendEndsOnce()
{
    QFETCH(QStringList, files);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    for (const QString &file : files)
        QVERIFY(writeFile(m_base + kDemo + '/' + file, "x"));

    FtpUtil util;
    util.setDocument(&m_document);
    IncrementalUpload job;
    QList<UploadResult> finished;
    connect(&job, &IncrementalUpload::finished, this,
            [&](const UploadResult &result) { finished << result; });
    QSignalSpy lost(&job, &IncrementalUpload::connectionLost);
    util.startUpload(&job, m_base + kDemo);
    QCOMPARE(finished.size(), 1);
    const UploadResult result = finished.first();
    QCOMPARE(int(result.status), int(UploadResult::Status::Failed));
    QVERIFY2(result.errorText.contains("nothing to upload"), qPrintable(result.errorText));
    QVERIFY(!job.isRunning());
    QVERIFY(!job.isSleepHeld());
    // Long enough for the dropped log-in and listing to have answered, had they been heard.
    QTest::qWait(500);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(lost.size(), 0);
    QVERIFY(job.sentFiles().isEmpty());
}

// What a failed upload left under its temporary name goes at the next upload into its folder, whether or not
// the server has a checksum file. Only where the listing showed that the publication's folder was not there
// are its folders, all new, not listed for such names.
void TestFtpUtil::leftoversAreLookedForOnlyWhereTheyMayBe_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("foldersLookedAt");
    QTest::newRow("first publication") << false << 0;
    // "assets" and the three screens' folders receive files; of them only "Screen002" and the
    // publication's own folder were there before: the others are made now, so they are empty.
    QTest::newRow("publication folder there, without a checksum file") << true << 2;
}

void TestFtpUtil::leftoversAreLookedForOnlyWhereTheyMayBe()
{
    QFETCH(bool, published);
    QFETCH(int, foldersLookedAt);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QString leftover = server.localWritableFolder() + '/' + kDemo + "/Screen002/gone.png" +
                             CFtpSocket::temporaryUploadSuffix();
    if (published)
        QVERIFY(writeFile(leftover, "cut short"));

    const Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent.size(), filesBelow(m_base).size() + 1);
    QVERIFY(!QFileInfo::exists(leftover));
    // The command connection's log has a line per folder it looked at.
    const QByteArray log = readFile(m_base + kDemo + "/logs/Log_FtpSocket_0.log");
    QVERIFY(log.contains("List command"));
    QCOMPARE(int(log.count("Looking for leftovers")), foldersLookedAt);
}

void TestFtpUtil::makeDirectoryCreatesParentsBelowTheLoginFolder_data()
{
    publishAndRepublish_data();
}

void TestFtpUtil::makeDirectoryCreatesParentsBelowTheLoginFolder()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString remote = server.localWritableFolder() + '/';
    QVERIFY(QDir().mkpath(remote + "listed"));
    if (kind == Kind::Sftp)
        QCOMPARE(QProcess::execute("chown", {server.userName() + ':', remote + "listed"}), 0);

    FtpUtil util;
    util.setTrustedCertificate(server.certificate());
    util.setTrustedHostKey(server.hostKeyFingerprint());
    util.connectToServer(profileFor(server));
    CFtpLibrary *library = util.library();
    QVERIFY(library);
    // A listing leaves an FTP server in the listed folder; the new path must not land there.
    QSignalSpy listed(library, &CFtpLibrary::listComplete);
    library->list(m_dir->path(), server.remoteProjectPath() + "/listed");
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 20000);

    // Folder commands run in turn on the command connection; commandDone answers each one.
    QSignalSpy done(&util, &FtpUtil::commandDone);
    const auto make = [&](const QString &path) {
        const int before = int(done.count());
        library->makeDirectory(server.remoteProjectPath() + path);
        if (!QTest::qWaitFor([&] { return done.count() > before; }, 20000))
            return false;
        return done.last().at(0).toBool();
    };
    QVERIFY(make("/nest/a/b"));
    QVERIFY(QFileInfo(remote + "nest/a/b").isDir());
    QVERIFY(!QFileInfo::exists(remote + "listed/b"));

    // Existing parents are fine; an existing last folder is still reported, and ".." is refused.
    QVERIFY(make("/nest/a/c"));
    QVERIFY(QFileInfo(remote + "nest/a/c").isDir());
    QVERIFY(!make("/nest/a/c"));
    QVERIFY(!make("/nest/../escape"));
    QVERIFY(!QFileInfo::exists(remote + "escape"));
}

// However a publication ends half-way (the server killed, the job cancelled, a file refused), the server's
// checksum file must not vouch for what arrived: once the user has put files back as they were, the next
// publication makes every file on the server equal to the local one.
void TestFtpUtil::stoppedPublicationIsMendedByTheNext_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("stop");
    using TestSupport::newServerKindRow;
    newServerKindRow(Kind::PyFtp, "killed, 1 connection") << 1 << "kill";
    newServerKindRow(Kind::PyFtp, "killed, 4 connections") << 4 << "kill";
    newServerKindRow(Kind::Sftp, "killed, 1 connection") << 1 << "kill";
    newServerKindRow(Kind::Sftp, "killed, 4 connections") << 4 << "kill";
    newServerKindRow(Kind::PyFtp, "cancelled") << 2 << "cancel";
    newServerKindRow(Kind::Sftp, "refused file") << 2 << "refuse";
}

void TestFtpUtil::stoppedPublicationIsMendedByTheNext()
{
    QFETCH(Kind, kind);
    QFETCH(int, connections);
    QFETCH(QString, stop);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    FtpInfo info = profileFor(server);
    info.threadCount = connections;
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, info}}));
    const QString remote = server.localWritableFolder() + '/';

    const int count = 150;
    QStringList files;
    QHash<QString, QByteArray> first;
    for (int i = 0; i < count; ++i) {
        const QString file = kDemo + QStringLiteral("/Screen%1/page.bin").arg(i, 3, 10, QLatin1Char('0'));
        files << file;
        first.insert(file, randomBytes(24 * 1024));
        QVERIFY(writeFile(m_base + file, first.value(file)));
    }
    Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));

    // Every file changes; the run ends after a few have arrived. The change of one file that the user
    // keeps leaves its CRC-16 as it was.
    QHash<QString, QByteArray> second;
    for (const QString &file : std::as_const(files)) {
        second.insert(file,
                      file == files.at(1) ? sameCrcOtherBytes(first.value(file)) : randomBytes(24 * 1024));
        QVERIFY(!second.value(file).isEmpty());
        QVERIFY(writeFile(m_base + file, second.value(file)));
    }
    const QString refused = files.at(count / 2);
    if (stop == "refuse") {
        QVERIFY(QFile::remove(remote + refused));
        QVERIFY(QDir().mkpath(remote + refused));
    }
    run = publish(
        server, [](netkit::FailureKind, const QStringList &) { return false; },
        [&](IncrementalUpload &job) {
            QObject::connect(&job, &IncrementalUpload::uploadProgress, &job, [&](int, int handled) {
                if (handled != 5)
                    return;
                if (stop == "kill")
                    server.kill();
                else if (stop == "cancel")
                    job.cancel();
            });
        });
    QVERIFY(!(run.end == End::Complete && run.success));

    // Every other file is put back as it was, among them some that had reached the server.
    int restoredThere = 0;
    for (int i = 0; i < count; i += 2) {
        const QString &file = files.at(i);
        if (readFile(remote + file) == second.value(file))
            ++restoredThere;
        QVERIFY(writeFile(m_base + file, first.value(file)));
    }
    QVERIFY(restoredThere > 0);

    if (stop == "kill") {
        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        info.port = server.port();
        QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, info}}));
    } else if (stop == "refuse") {
        QVERIFY(QDir(remote + refused).removeRecursively());
    }
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    for (const QString &file : std::as_const(files))
        QVERIFY2(readFile(remote + file) == readFile(m_base + file), qPrintable(file));
    const QHash<QString, quint16> onServer = remoteChecksums(server);
    QCOMPARE(onServer.size(), count);
    for (const QString &file : std::as_const(files))
        QCOMPARE(onServer.value(file), qChecksum(readFile(m_base + file)));
}

// Where the server's checksum file cannot be replaced, no file is: the job ends before the first one.
void TestFtpUtil::refusedChecksumFileStopsTheJobBeforeAnyFile()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));

    const QString changed = kDemo + "/Screen002/page.html";
    const QByteArray before = readFile(m_base + changed);
    QVERIFY(writeFile(m_base + changed, "<p>screen two, changed</p>"));
    const QString crcOnServer = server.localWritableFolder() + '/' + kDemo + "/crc.json";
    QVERIFY(QFile::remove(crcOnServer));
    QVERIFY(writeFile(crcOnServer + "/in-the-way", "x"));
    ageServerFiles(server);
    run = publish(server, [](netkit::FailureKind, const QStringList &) { return false; });
    QCOMPARE(run.end, End::Complete);
    QVERIFY(!run.success);
    QVERIFY2(run.error.contains("checksum file"), qPrintable(run.error));
    QVERIFY(run.failed.contains(changed));
    QCOMPARE(readFile(server.localWritableFolder() + '/' + changed), before);
    QCOMPARE(serverFilesWrittenSinceAged(server), QStringList());
}

// A server checksum file above the limit is neither fetched whole nor read: everything is sent, and the
// server gets a fresh checksum file.
void TestFtpUtil::oversizedServerChecksumFileCountsAsNone()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QStringList files = filesBelow(m_base);
    Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));

    // Right for every file, so read it would send nothing; padded past the limit with entries of no file.
    const QString onServer = server.localWritableFolder() + '/' + kDemo + "/crc.json";
    QHash<QString, quint16> crcs;
    QHash<QString, QByteArray> digests;
    QVERIFY(IncrementalUpload::readCrcFile(onServer, crcs, &digests));
    QCOMPARE(crcs.size(), files.size());
    QCOMPARE(digests.size(), files.size());
    const QString padding(200, QLatin1Char('x'));
    for (int i = 0; i < 40000; ++i)
        crcs.insert(QStringLiteral("%1/%2").arg(padding).arg(i), 1);
    QVERIFY(IncrementalUpload::writeCrcFile(onServer, crcs, digests));
    QVERIFY(QFileInfo(onServer).size() > IncrementalUpload::maxServerChecksumBytes());
    ageServerFiles(server);
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent.size(), files.size() + 1);
    QCOMPARE(serverFilesWrittenSinceAged(server).size(), files.size() + 1);
    QVERIFY(QFileInfo(onServer).size() < 64 * 1024);
    QCOMPARE(remoteChecksums(server).size(), files.size());

    // Back under the limit, it is read again: nothing travels.
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, QStringList());
}

void TestFtpUtil::earlierChecksumFileWithSha256_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sent");
    QTest::newRow("unchanged") << "none" << false;
    QTest::newRow("a change that keeps the CRC-16") << "same CRC" << true;
    QTest::newRow("an entry's SHA-256 of other bytes") << "other SHA-256" << true;
    QTest::newRow("a digest of other bytes beside a right SHA-256") << "other digest" << true;
    QTest::newRow("a change the server refuses") << "refused" << true;
}

// A server checksum file of the version that held a SHA-256 for each file ("sha256" beside "crc") vouches
// by it while it has no digest of its own: an unchanged publication sends nothing, and the checksum file
// that a change sends holds the digest and the right CRC-16 of every file, the unchanged ones too.
void TestFtpUtil::earlierChecksumFileWithSha256()
{
    QFETCH(QString, change);
    QFETCH(bool, sent);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profileFor(server)}}));
    makeDemo();
    const QStringList files = filesBelow(m_base);
    Run run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));

    const QString target = kDemo + "/Screen002/shot.png";
    QJsonArray entries;
    for (const QString &file : files) {
        const QByteArray bytes = readFile(m_base + file);
        QJsonObject entry{
            {"file", file},
            {"crc", int(qint16(qChecksum(bytes)))},
            {"sha256",
             QString::fromLatin1(
                 QCryptographicHash::hash(file == target && change == "other SHA-256" ? bytes + "x" : bytes,
                                          QCryptographicHash::Sha256)
                     .toHex())}};
        if (file == target && change == "other digest")
            entry.insert("xxh128", QString::fromLatin1(xxh128Of(bytes + "x").toHex()));
        entries.append(entry);
    }
    const QString onServer = server.localWritableFolder() + '/' + kDemo + "/crc.json";
    QVERIFY(writeFile(onServer, QJsonDocument(QJsonObject{{"fileCrcs", entries}}).toJson()));
    if (change == "same CRC") {
        const QByteArray collision = sameCrcOtherBytes(readFile(m_base + target));
        QVERIFY(!collision.isEmpty());
        QVERIFY(writeFile(m_base + target, collision));
    }
    QHash<QString, quint16> crcs;
    QHash<QString, QByteArray> digests;
    QHash<QString, QByteArray> sha256s;
    if (change == "refused") {
        // The job stops at the file: the server's checksum file, withdrawn for it, still vouches for the
        // others, now by their digests.
        QVERIFY(writeFile(m_base + target, randomBytes(5000)));
        const QString remoteTarget = server.localWritableFolder() + '/' + target;
        QVERIFY(QFile::remove(remoteTarget));
        QVERIFY(QDir().mkpath(remoteTarget));
        run = publish(server, [](netkit::FailureKind, const QStringList &) { return false; });
        QVERIFY(!run.success);
        QCOMPARE(run.failed, QStringList{target});
        QVERIFY(IncrementalUpload::readCrcFile(onServer, crcs, &digests, &sha256s));
        QCOMPARE(digests.size(), files.size() - 1);
        QVERIFY(!digests.contains(target));
        QVERIFY(QDir(remoteTarget).removeRecursively());
    }
    ageServerFiles(server);
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    if (!sent) {
        QCOMPARE(run.sent, QStringList());
        QCOMPARE(serverFilesWrittenSinceAged(server), QStringList());
        return;
    }
    QCOMPARE(run.sent, (QStringList{target, kDemo + "/crc.json"}));
    QCOMPARE(readFile(server.localWritableFolder() + '/' + target), readFile(m_base + target));
    crcs.clear();
    digests.clear();
    sha256s.clear();
    QVERIFY(IncrementalUpload::readCrcFile(onServer, crcs, &digests, &sha256s));
    QCOMPARE(crcs.size(), files.size());
    QCOMPARE(digests.size(), files.size());
    QVERIFY(sha256s.isEmpty());
    for (const QString &file : files) {
        QCOMPARE(crcs.value(file), qChecksum(readFile(m_base + file)));
        QCOMPARE(digests.value(file), xxh128Of(readFile(m_base + file)));
    }

    // The next publication goes by the digests alone: nothing travels.
    ageServerFiles(server);
    run = publish(server);
    QVERIFY2(run.success, qPrintable(run.error));
    QCOMPARE(run.sent, QStringList());
}

void TestFtpUtil::downloadStopsAtItsLimit_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    TestSupport::newServerKindRow(Kind::PyFtp, "over") << 300000 << 100000;
    TestSupport::newServerKindRow(Kind::PyFtp, "exactly the limit") << 100000 << 100000;
    TestSupport::newServerKindRow(Kind::Sftp, "over") << 300000 << 100000;
    TestSupport::newServerKindRow(Kind::Sftp, "exactly the limit") << 100000 << 100000;
}

void TestFtpUtil::downloadStopsAtItsLimit()
{
    QFETCH(Kind, kind);
    QFETCH(int, size);
    QFETCH(int, limit);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QByteArray content = randomBytes(size);
    QVERIFY(writeFile(server.localWritableFolder() + "/big.bin", content));
    if (kind == Kind::Sftp)
        QCOMPARE(
            QProcess::execute("chown", {server.userName() + ':', server.localWritableFolder() + "/big.bin"}),
            0);

    FtpUtil util;
    util.setTrustedHostKey(server.hostKeyFingerprint());
    util.connectToServer(profileFor(server));
    CFtpLibrary *library = util.library();
    QSignalSpy done(library, &CFtpLibrary::singleTransferComplete);
    const QString local = m_base + "downloaded.bin";
    const QString remotePath =
        server.remoteProjectPath().isEmpty() ? "big.bin" : server.remoteProjectPath() + "/big.bin";
    library->downloadFile(m_dir->path(), remotePath, local, limit);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    if (size <= limit) {
        QVERIFY(done.first().at(0).toBool());
        QCOMPARE(readFile(local), content);
        return;
    }
    QVERIFY(!done.first().at(0).toBool());
    QVERIFY2(done.first().at(1).toString().contains("larger than"),
             qPrintable(done.first().at(1).toString()));
    QVERIFY(QFileInfo(local).size() <= limit);
    // Not tried again: a larger file stays larger.
    QTest::qWait(300);
    QCOMPARE(done.count(), 1);
    QCOMPARE(int(readFile(m_dir->path() + "/logs/Log_FtpSocket_0.log").count("Get command")), 1);
}

// What the folder browser lists: a folder that is not there, a file, a folder the log-in may not read and
// one with more entries than a listing may hold each end as a failure that says why, never as an empty
// folder the user could pick.
void TestFtpUtil::unlistableFolderIsNeverEmpty_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QString>("folder");
    QTest::addColumn<TestServer::Fault>("fault");
    const auto none = TestServer::Fault::None;
    for (const Kind kind : {Kind::PyFtp, Kind::Vsftpd, Kind::PureFtpd, Kind::Proftpd, Kind::Sftp}) {
        TestSupport::newServerKindRow(kind, "missing") << "missing" << none;
        TestSupport::newServerKindRow(kind, "a file") << "file.txt" << none;
    }
    // pyftpdlib and paramiko serve as root, who reads every folder.
    for (const Kind kind : {Kind::Vsftpd, Kind::PureFtpd, Kind::Proftpd, Kind::Sftp})
        TestSupport::newServerKindRow(kind, "unreadable") << "closed" << none;
    TestSupport::newServerKindRow(Kind::ParamikoSftp, "over the cap")
        << "crowded" << TestServer::Fault::CrowdedFolder;
}

void TestFtpUtil::unlistableFolderIsNeverEmpty()
{
    QFETCH(Kind, kind);
    QFETCH(QString, folder);
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    const QString local = server.localWritableFolder() + '/';
    QVERIFY(writeFile(local + "file.txt", "x"));
    QVERIFY(QDir().mkpath(local + "closed/inside"));
    // Others may go in, but not read what is there.
    QVERIFY(QFile::setPermissions(local + "closed", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ExeGroup | QFile::ExeOther));
    QVERIFY(QDir().mkpath(local + "crowded"));

    FtpUtil util;
    util.setTrustedCertificate(server.certificate());
    util.setTrustedHostKey(server.hostKeyFingerprint());
    util.connectToServer(profileFor(server));
    QSignalSpy listed(&util, &FtpUtil::directoryListComplete);
    QSignalSpy failed(&util, &FtpUtil::directoryListFailed);
    const QString project = server.remoteProjectPath();
    util.listDirectory(project.isEmpty() ? folder : project + '/' + folder);
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() + failed.count() > 0, 60000);
    QCOMPARE(listed.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString reason = failed.first().at(0).toString();
    QVERIFY2(!reason.trimmed().isEmpty() && reason != QLatin1String("The server gave no reason."),
             qPrintable(reason));

    // The same connection lists a folder that is there.
    util.listDirectory(project);
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 60000);
    QCOMPARE(failed.count(), 1);
}

QTEST_GUILESS_MAIN(TestFtpUtil)
#include "TestFtpUtil.moc"
