// The upload dialog over a real run: a fixture project in a temporary library, built and uploaded to
// loopback FTP, FTPS and SFTP servers; questions answered through the message box seam.
#include "FtpManager/CFtpSocket.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "UploadFixture.h"
#include "model/Document.h"
#include "model/Project.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/ScreenChecks.h"
#include "publish/UploadObject.h"
#include "publish/dialogs/UploadDialog.h"
#include "widgets/MessageBox.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using TestSupport::readFile;
using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

// The profile key each test saves the server's settings under, and that makeDemo ties the demo to;
// the "no profile" row of failures saves under another key so the demo's key finds nothing.
const QString kProfileId = QStringLiteral("loopback");
// The demo's name: the upload lands in a folder of this name under the server's writable folder,
// and the published address ends in it.
const QString kDemo = QStringLiteral("Tour");

// Starts from the support library's profile for this server and adds a web root, so
// publishesToServer can expect web root + "/Tour/index.html" as the published address.
FtpInfo loopbackProfile(const TestServer &server)
{
    FtpInfo info = TestSupport::profileFor(server);
    info.webRoot = QStringLiteral("https://demos.test/shared");
    return info;
}

// The percentages the bar was given, in order.
struct BarWatch
{
    // Listens to the upload object's signal rather than the bar, and captures this, so the watch
    // must outlive the run; it is built before run so the first values are not missed.
    explicit BarWatch(UploadDialog &dialog)
    {
        QObject::connect(dialog.uploadObject(), &UploadObject::setCurrentProgress,
                         [this](int value) { values << value; });
    }
    // Kept in signal order; tests check it with std::is_sorted to show the bar never went back.
    QList<int> values;
};

// A cleaner without the web engine: one file per turn of the event loop; from file `holdAt` on it waits
// until it is stopped.
class SteppingCleaner : public ScreenCleaner
{
public:
    using ScreenCleaner::ScreenCleaner;
    // Static because the factory builds the cleaners, so the test cannot reach an instance; -1
    // never equals an index, so by default the cleaner runs to its end.
    static inline int holdAt = -1;

    // Only keeps the list and posts the first step, so clean returns before any fileCleaned is
    // emitted.
    void clean(const QStringList &files) override
    {
        m_files = files;
        QTimer::singleShot(0, this, [this] { next(); });
    }
    // std::exchange sets m_ended and returns its old value, so a second stop, or a stop after next
    // already ended, emits nothing; finished is therefore emitted at most once, and here it is
    // posted to a later turn.
    void stop() override
    {
        if (std::exchange(m_ended, true))
            return;
        QTimer::singleShot(0, this, [this] { emit finished(QStringLiteral("stopped")); });
    }

private:
    // Each call reports one file and posts the next call. With holdAt = 1 it reports file 0, then
    // returns at index 1 without posting again, so nothing moves until stop. Once stop has set
    // m_ended, a call still queued returns silently.
    void next()
    {
        if (m_ended || m_at == holdAt)
            return;
        // Past the last file the run ends with an empty text; m_ended is set first so a later stop
        // does nothing.
        if (m_at >= m_files.size()) {
            m_ended = true;
            emit finished(QString());
            return;
        }
        // The post-increment reports the file at the old index and moves on; with three files the
        // indices go 0, 1, 2, then the end case.
        emit fileCleaned(m_files.at(m_at++), false);
        QTimer::singleShot(0, this, [this] { next(); });
    }

    QStringList m_files;
    // Index of the next file to report.
    int m_at = 0;
    bool m_ended = false;
};

} // namespace

// Lets QFETCH read the server kind column that addServerKindColumn adds.
Q_DECLARE_METATYPE(TestServer::Kind)

class TestUploadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void publishesToServer_data();
    void publishesToServer();
    void fontsTravelOnce();
    void weightedProgress_data();
    void weightedProgress();
    void barFollowsBytesSent();
    void failures_data();
    void failures();
    void retryQuestionSendsFailedFilesAgain();
    void inPlaceQuestion_data();
    void inPlaceQuestion();
    void cancelledInPlaceWriteIsNamed();
    void serverLostDuringUpload();
    void connectionLossQuestion();
    void cancel_data();
    void cancel();
    void destroyedWhileUploading();
    void cleaningShowsProgress_data();
    void cleaningShowsProgress();

private:
    void makeProject(int screens, int filesPerScreen, int fileSize);
    // Runs the dialog to its end (open, or exec when asked); false when it did not end in time.
    bool run(UploadDialog &dialog, bool useExec = false);

    // Set by makeProject; -1 until a demo has been made.
    int m_id = -1;
    // Filled by makeDemo; reset in init and cleanup so no document is carried from one row to the
    // next.
    std::unique_ptr<Document> m_document;
};

// The tests write settings and known hosts under the home folder, so the run goes on only if it is
// a temporary one; accepted host keys go to a file there. The short retry delay keeps the retry
// tests brief.
void TestUploadDialog::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
    CFtpSocket::setRetryDelayMs(50);
}

// Every row starts with an empty project, no recorded message texts, no queued answer and no start
// delay; the cancel row "before the run starts" sets a delay, so it is set back to zero here.
void TestUploadDialog::init()
{
    Project::instance()->clear();
    MessageBox::clearShownTexts();
    MessageBox::clearNextAnswer();
    UploadDialog::setStartDelayMs(0);
    m_document.reset();
}

// An empty factory value drops the SteppingCleaner that cleaningShowsProgress installs, so later
// tests do not get it.
void TestUploadDialog::cleanup()
{
    UploadObject::setScreenCleanerFactory({});
    m_document.reset();
    MessageBox::clearNextAnswer();
    // Nothing the run started may outlive it.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

// Builds a demo named kDemo tied to kProfileId with the given screens, files per screen and file
// size, keeping its id and document for the dialog.
void TestUploadDialog::makeProject(int screens, int filesPerScreen, int fileSize)
{
    m_id = UploadFixture::makeDemo(kDemo, kProfileId, screens, filesPerScreen, fileSize, m_document);
    QVERIFY(m_id > 0);
}

// Thin wrapper so every test ends the dialog the same way.
bool TestUploadDialog::run(UploadDialog &dialog, bool useExec)
{
    return UploadFixture::runToEnd(dialog, useExec);
}

// Plain FTP asks nothing; the TLS and SFTP rows each answer the one trust question, and a No must
// end the run rejected and failed.
void TestUploadDialog::publishesToServer_data()
{
    TestSupport::addServerKindColumn();
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    using TestSupport::newServerKindRow;
    // NoButton here means no answer is queued, since nothing should be asked.
    newServerKindRow(Kind::PyFtp) << QMessageBox::NoButton << false << true;
    newServerKindRow(Kind::PyFtpExplicitTls, "certificate trusted") << QMessageBox::Yes << true << true;
    newServerKindRow(Kind::PyFtpExplicitTls, "certificate refused") << QMessageBox::No << true << false;
    newServerKindRow(Kind::Sftp, "host key trusted") << QMessageBox::Yes << true << true;
    newServerKindRow(Kind::Sftp, "host key refused") << QMessageBox::No << true << false;
}

void TestUploadDialog::publishesToServer()
{
    QFETCH(Kind, kind);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    // 3 screens × 4 files × 256 KiB gives 12 user files of 3 MiB in all.
    makeProject(3, 4, 256 * 1024);
    // Only rows that expect a question queue an answer.
    if (answer != QMessageBox::NoButton)
        MessageBox::setNextAnswer(answer);

    UploadDialog dialog(m_id, m_document.get());
    BarWatch bar(dialog);
    // Only the plain FTP row runs through exec, so both the open and exec paths are covered.
    QVERIFY(run(dialog, /*useExec=*/kind == Kind::PyFtp));
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    // One message box for each trust row, none for plain FTP.
    QCOMPARE(MessageBox::shownTexts().size(), asked ? 1 : 0);
    if (asked) {
        const QString question = MessageBox::shownTexts().constFirst();
        // The question names the server by address and port, and shows the SFTP host key
        // fingerprint or, for TLS, the word certificate.
        QVERIFY2(question.contains(QString("127.0.0.1:%1").arg(server.port())), qPrintable(question));
        QVERIFY(question.contains(kind == Kind::Sftp ? server.hostKeyFingerprint() : QString("certificate")));
    }
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isFailed(), !accepted);
    QVERIFY(dialog.uploadObject()->isIdle());
    // A refused certificate or host key must leave an error and no demo folder on the server.
    if (!accepted) {
        QVERIFY(!dialog.errorText().isEmpty());
        QVERIFY(!QFileInfo::exists(remote));
        return;
    }
    QVERIFY(dialog.errorText().isEmpty());
    const QString publication = dialog.uploadObject()->publicationFolder();
    // The same list of files on both sides first, then the same bytes in each file.
    QCOMPARE(TestSupport::publishedFiles(remote), TestSupport::publishedFiles(publication));
    for (const QString &file : TestSupport::publishedFiles(publication))
        QCOMPARE(readFile(remote + '/' + file), readFile(publication + '/' + file));
    // The first publication's menu already names its address.
    QCOMPARE(dialog.publishedAddress(), QString("https://demos.test/shared/Tour/index.html"));
    // The menu uploaded to the server holds the same address under document.publish.url.
    const QJsonObject menu = QJsonDocument::fromJson(readFile(remote + "/assets/menu.json")).object();
    QCOMPARE(menu.value("settings").toObject().value("document.publish.url").toString(),
             dialog.publishedAddress());

    // The bar never went back, passed through the build's tenth, moved while files were under way, and
    // ended full with "Uploaded".
    QVERIFY(!bar.values.isEmpty());
    // Non-decreasing, so the bar never went back.
    QVERIFY(std::is_sorted(bar.values.cbegin(), bar.values.cend()));
    // Some value within the build's part, above 0 and at most 10.
    QVERIFY(std::any_of(bar.values.cbegin(), bar.values.cend(), [](int v) { return v > 0 && v <= 10; }));
    // Some value strictly inside the upload's part; the failure message prints how many values
    // were seen.
    QVERIFY2(std::any_of(bar.values.cbegin(), bar.values.cend(), [](int v) { return v > 10 && v < 100; }),
             qPrintable(QString::number(bar.values.size())));
    QCOMPARE(bar.values.last(), 100);
    QCOMPARE(dialog.progressBar()->value(), 100);
    QCOMPARE(dialog.statusLabel()->text(), QString("Uploaded"));
}

// The publication's own fonts reach the server with the first upload; an unchanged publication does not
// send them again.
void TestUploadDialog::fontsTravelOnce()
{
    // The same server and demo serve both runs, so the second sees the first's files and checksums
    // on the server.
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(1, 1, 1024);
    // Keeps only paths under the fonts folder and sorts them, so the order in which they were sent
    // does not matter.
    const auto fontsSent = [](UploadDialog &dialog) {
        QStringList sent = dialog.uploadObject()->uploadJob()->sentFiles().filter("/assets/fonts/");
        sent.sort();
        return sent;
    };
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    {
        // Scoped so the first dialog is gone before the second is made.
        UploadDialog dialog(m_id, m_document.get());
        QVERIFY(run(dialog));
        QVERIFY2(!dialog.isFailed(), qPrintable(dialog.errorText()));
        QStringList expected;
        // 3 subsets × 4 faces = 12 files; the nested loops already give sorted order, as
        // "latin-400" sorts before "latin-ext" ('4' before 'e') and 400 before 700.
        for (const char *subset : {"cyrillic", "latin", "latin-ext"}) {
            for (const char *face : {"400-italic", "400-normal", "700-italic", "700-normal"})
                expected << QStringLiteral("Tour/assets/fonts/montserrat-%1-%2.woff2").arg(subset, face);
        }
        QCOMPARE(fontsSent(dialog), expected);
        // The file on the server matches the font built into the resources byte for byte.
        QCOMPARE(readFile(remote + "/assets/fonts/montserrat-latin-400-normal.woff2"),
                 readFile(":/Fonts/Web/montserrat-latin-400-normal.woff2"));
    }
    UploadDialog again(m_id, m_document.get());
    QVERIFY(run(again));
    QVERIFY2(!again.isFailed(), qPrintable(again.errorText()));
    // The second run sends no font, yet the fonts from the first stay on the server.
    QCOMPARE(fontsSent(again), QStringList());
    QVERIFY(QFileInfo::exists(remote + "/assets/fonts/montserrat-latin-400-normal.woff2"));
}

void TestUploadDialog::weightedProgress_data()
{
    // The rows fit a bar where the build (step 0) fills the first tenth and the upload (step 4)
    // the remaining ninety: 75 at step 4 gives 10 + 0.9 × 75 = 77.5, shown as 77.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("percent");
    QTest::newRow("build half way") << 50.0 << 0 << 5;
    QTest::newRow("build done") << 100.0 << 0 << 10;
    QTest::newRow("upload starts") << 0.0 << 4 << 10;
    QTest::newRow("upload three of four") << 75.0 << 4 << 77;
    QTest::newRow("upload done") << 100.0 << 4 << 100;
    // Values are held to the 0–100 range: 250 gives 100 and -5 gives 0.
    QTest::newRow("above 100") << 250.0 << 4 << 100;
    QTest::newRow("negative") << -5.0 << 0 << 0;
    // A step other than 0 or 4 keeps the bar at the end of the build, whatever its value.
    QTest::newRow("unknown stage after the build") << 50.0 << 2 << 10;
}

void TestUploadDialog::weightedProgress()
{
    QFETCH(double, value);
    QFETCH(int, step);
    QFETCH(int, percent);
    makeProject(1, 1, 16);
    UploadDialog dialog(m_id, m_document.get());
    // The dialog is never opened, so no run competes with the value set here.
    dialog.uploadObject()->setProgress(value, step);
    QCOMPARE(dialog.progressBar()->value(), percent);
}

// The transfer library reports bytes at most every tenth of a second, which a loopback transfer outruns;
// the upload engine's byte reports are given here in its place while a real upload runs.
void TestUploadDialog::barFollowsBytesSent()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(2, 2, 64 * 1024);
    UploadDialog dialog(m_id, m_document.get());
    QList<int> shown;
    bool reported = false;
    // A job is made for each run, so its signals are connected when the upload object announces
    // it.
    connect(dialog.uploadObject(), &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
        // preparing can come more than once; the flag makes the reports be given only the first
        // time.
        connect(job, &IncrementalUpload::preparing, this, [&, job] {
            if (reported)
                return;
            reported = true;
            // With 4 bytes in all: 1 sent gives 10 + 90 × 1/4 = 32.5, shown as 32; 3 gives 77.5,
            // shown as 77; 2 would give 55, but the bar stays at 77.
            for (const qlonglong sent : {1, 3, 2}) {
                emit job->uploadBytesProgress(sent, 4);
                shown << dialog.progressBar()->value();
            }
            // The status text is recorded as 1 or 0 so the whole outcome fits in one list compare.
            shown << (dialog.statusLabel()->text() == "Uploading files..." ? 1 : 0);
        });
    });
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A quarter of the bytes, three quarters, and a report behind the last one does not move the bar back.
    QCOMPARE(shown, QList<int>({32, 77, 77, 1}));
    QCOMPARE(dialog.progressBar()->value(), 100);
}

void TestUploadDialog::failures_data()
{
    // Each row's error text is also the start of the status line.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");
    QTest::newRow("no profile") << "no profile"
                                << "The demo has no FTP profile to publish to."
                                << "The demo has no FTP profile to publish to.";
    QTest::newRow("server down") << "server down" << UploadObject::connectionFailureText()
                                 << UploadObject::connectionFailureText();
    // A name that climbs out of the publication folder must fail before anything is written
    // outside it.
    QTest::newRow("unusable name") << "unusable name"
                                   << "Failed to create publication files"
                                   << "Failed to create publication files";
}

void TestUploadDialog::failures()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(QString, status);
    makeProject(1, 1, 1024);
    FtpInfo profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.userName = QStringLiteral("nobody");
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Port 0 lets the system pick a free port; the probe closes at the end of this block, so
        // connecting to that port is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        profile.port = probe.serverPort();
    }
    // The "no profile" row saves the profile under another key, so the demo's key finds nothing.
    QVERIFY(FtpUtil::saveFtpSettings({{setup == "no profile" ? "another" : kProfileId, profile}}));
    if (setup == "unusable name")
        m_document->setProperty("document.name", "../../outside");

    UploadDialog dialog(m_id, m_document.get());
    // completed must stay silent on every failure.
    QSignalSpy completed(dialog.uploadObject(), &UploadObject::completed);
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.isFailed());
    QVERIFY(completed.isEmpty());
    QVERIFY2(dialog.errorText().startsWith(error), qPrintable(dialog.errorText()));
    QVERIFY2(dialog.statusLabel()->text().startsWith(status), qPrintable(dialog.statusLabel()->text()));
    QVERIFY(dialog.uploadObject()->isIdle());
    // The "../../outside" name wrote nothing next to the home folder.
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/outside"));
}

void TestUploadDialog::inPlaceQuestion_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("yes") << QMessageBox::Yes;
    QTest::newRow("no") << QMessageBox::No;
}

// A server that refuses every rename takes a first publication under the files' own names, asking nothing.
// Once files have live copies, the user is asked once whether they may be written over in place: yes
// publishes, no leaves the published files as they were and says why.
void TestUploadDialog::inPlaceQuestion()
{
    QFETCH(QMessageBox::StandardButton, answer);
    // The server refuses every RNFR, so no file can be renamed into place.
    TestServer::Options options;
    options.fault = TestServer::Fault::RnfrRefused;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(1, 2, 4 * 1024);
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    QStringList questions;
    // Every question is recorded and given the row's answer; the first run must still ask nothing.
    MessageBox::setAnswerFunction([&](const QString &text) {
        questions << text;
        return answer;
    });
    {
        UploadDialog dialog(m_id, m_document.get());
        QVERIFY(run(dialog));
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.errorText()));
        QCOMPARE(questions, QStringList());
    }
    // A checksum file that vouches for nothing: every file is sent again, over its live copy.
    QVERIFY(TestSupport::writeFile(remote + "/crc.json", "{}"));
    // Collected after crc.json is rewritten, so it is in the list and skipped below.
    QDirIterator files(remote, QDir::Files, QDirIterator::Subdirectories);
    QStringList published;
    while (files.hasNext())
        published << files.next();
    // A marker in each live copy shows afterwards whether the second run wrote over it.
    for (const QString &file : std::as_const(published)) {
        if (!file.endsWith("/crc.json"))
            QVERIFY(TestSupport::writeFile(file, "the published copy"));
    }
    UploadDialog dialog(m_id, m_document.get());
    QVERIFY(run(dialog));
    // One question for all the files, not one per file.
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains("can only be replaced in place"), qPrintable(questions.first()));
    // Only the user's files, and what no leaves.
    QVERIFY2(!questions.first().contains("crc.json"), qPrintable(questions.first()));
    QVERIFY2(questions.first().contains("No to send none of them"), qPrintable(questions.first()));
    QCOMPARE(dialog.result() == QDialog::Accepted, answer == QMessageBox::Yes);
    // With Yes every live copy is replaced by the built file; with No each still holds the marker.
    for (const QString &file : std::as_const(published)) {
        if (!file.endsWith("/crc.json"))
            QVERIFY2((readFile(file) == "the published copy") == (answer == QMessageBox::No),
                     qPrintable(file));
    }
    // No ends in words about that choice.
    if (answer == QMessageBox::No)
        QVERIFY2(dialog.errorText().startsWith(IncrementalUpload::inPlaceDeclinedText()),
                 qPrintable(dialog.errorText()));
}

// A cancel while a file is written over its live copy (the user chose that, as the server renames nothing)
// does not end in the cancel alone: it names the file left incomplete on the server.
void TestUploadDialog::cancelledInPlaceWriteIsNamed()
{
    // Renames are refused as above, and live copies are written slowly so the cancel can land
    // during one.
    TestServer::Options options;
    options.fault = TestServer::Fault::RnfrRefused;
    options.moreFaults = {"slow-live-writes"};
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    // 1 screen of 1 file of 512 KiB; that size picks the user's file out from the rest of the
    // publication below.
    makeProject(1, 1, 512 * 1024);
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    {
        UploadDialog dialog(m_id, m_document.get());
        QVERIFY(run(dialog));
        QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.errorText()));
    }
    // A checksum file that vouches for nothing: every file is sent again, over its live copy.
    QVERIFY(TestSupport::writeFile(remote + "/crc.json", "{}"));
    QStringList large;
    QDirIterator files(remote, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Exactly one published file has that size, as the count check that follows shows.
        if (QFileInfo(file).size() == 512 * 1024)
            large << file;
    }
    QCOMPARE(large.size(), 1);
    // Yes to every question, so the second run writes in place over the live copy.
    MessageBox::setAnswerFunction([](const QString &) { return QMessageBox::Yes; });
    UploadDialog dialog(m_id, m_document.get());
    // Polls every 5 ms; a live copy shorter than its full size shows the write over it has begun,
    // and the cancel is clicked once then.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QFileInfo(large.first()).size() < 512 * 1024) {
            watch.stop();
            dialog.cancelButton()->click();
        }
    });
    watch.start(5);
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(dialog.errorText().startsWith(UploadObject::cancelledText()), qPrintable(dialog.errorText()));
    // The error must also name the file left incomplete, not only say the run was cancelled.
    QVERIFY2(IncrementalUpload::namesIncompleteLiveFiles(dialog.errorText()), qPrintable(dialog.errorText()));
    QVERIFY2(dialog.errorText().contains(QFileInfo(large.first()).fileName()),
             qPrintable(dialog.errorText()));
}

void TestUploadDialog::retryQuestionSendsFailedFilesAgain()
{
    // The connection breaks at every upload of one file until the user retries, and the question says so.
    QTemporaryDir work;
    TestServer::Options options;
    // The server cuts the connection at the names listed in this file; both the plain name and the
    // name with the upload suffix are listed.
    options.cutNamesFile = work.filePath("cut-names");
    QVERIFY(TestSupport::writeFile(options.cutNamesFile, "part0.mp4\npart0.mp4.quillet-upload\n"));
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    // Large enough that the cut comes while a file is under way.
    makeProject(2, 1, 256 * 1024);
    const QString remote = server.localWritableFolder() + '/' + kDemo;
    const QString blocked = remote + "/assets/project/Screen002/assets/part0.mp4";
    int retries = 0;
    // Only the connection-lost retry question gets Yes, and that Yes removes the cut list so the
    // file can go through; any other question gets No.
    MessageBox::setAnswerFunction([&](const QString &text) {
        if (text != FtpUtil::retryQuestionText(netkit::FailureKind::ConnectionLost))
            return QMessageBox::No;
        ++retries;
        QFile::remove(options.cutNamesFile);
        return QMessageBox::Yes;
    });

    UploadDialog dialog(m_id, m_document.get());
    BarWatch bar(dialog);
    QVERIFY(run(dialog));
    QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.errorText()));
    // At most one retry: once the list is gone nothing is cut again.
    QVERIFY(retries <= 1);
    const QString publication = dialog.uploadObject()->publicationFolder();
    // The file that was cut reached the server whole, equal to the built copy.
    QCOMPARE(readFile(blocked), readFile(publication + "/assets/project/Screen002/assets/part0.mp4"));
    QVERIFY(std::is_sorted(bar.values.cbegin(), bar.values.cend()));
    QCOMPARE(dialog.progressBar()->value(), 100);
}

// The server goes away while files are sent: the user is asked (the transfer library reports the files it
// could not send, or the lost connection), and the run ends as failed with the transfer closed.
void TestUploadDialog::serverLostDuringUpload()
{
    // Held by pointer so the lambda below can stop it through the captured reference.
    auto server = std::make_unique<TestServer>(Kind::PyFtp);
    QUILLET_START_SERVER(*server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(*server)}}));
    makeProject(6, 4, 512 * 1024);
    QStringList asked;
    MessageBox::setAnswerFunction([&](const QString &text) {
        asked << text;
        // Cancel to the connection loss question, No to any other.
        return text == UploadObject::connectionLossQuestionText() ? QMessageBox::Cancel : QMessageBox::No;
    });

    UploadDialog dialog(m_id, m_document.get());
    bool stopped = false;
    connect(dialog.uploadObject(), &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
        // The server is stopped at the first upload progress report, while files are still being
        // sent.
        connect(job, &IncrementalUpload::uploadProgress, this, [&] {
            if (!stopped) {
                stopped = true;
                server->stop();
            }
        });
    });
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(stopped);
    QVERIFY(dialog.uploadObject()->isIdle());
    // One question only, and it must be the loss question or a retry question for a lost
    // connection or a timeout.
    QVERIFY2(asked.size() == 1, qPrintable(asked.join(", ") + " / " + dialog.errorText()));
    QVERIFY2(asked.contains(UploadObject::connectionLossQuestionText()) ||
                 asked.contains(FtpUtil::retryQuestionText(netkit::FailureKind::ConnectionLost)) ||
                 asked.contains(FtpUtil::retryQuestionText(netkit::FailureKind::TimedOut)),
             qPrintable(asked.join(", ")));
    QVERIFY(!dialog.errorText().isEmpty());
}

// The upload engine reports a broken connection (given here in its place while a real upload runs); the
// user's Cancel ends the run as failed and closes the transfer.
void TestUploadDialog::connectionLossQuestion()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(6, 4, 512 * 1024);
    QStringList asked;
    MessageBox::setAnswerFunction([&](const QString &text) {
        asked << text;
        return QMessageBox::Cancel;
    });
    UploadDialog dialog(m_id, m_document.get());
    bool reported = false;
    connect(dialog.uploadObject(), &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
        // At the first byte report the job's connectionLost is emitted as the engine would; the
        // flag keeps it to once.
        connect(job, &IncrementalUpload::uploadBytesProgress, this, [&, job] {
            if (!reported) {
                reported = true;
                emit job->connectionLost();
            }
        });
    });
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Only the loss question was asked.
    QCOMPARE(asked, QStringList{UploadObject::connectionLossQuestionText()});
    QVERIFY(dialog.uploadObject()->isIdle());
    // The run ended without leaving the job holding sleep.
    QVERIFY(!dialog.uploadObject()->uploadJob()->isSleepHeld());
    // No checksum file reached the server, so the cancelled run did not finish the publication.
    QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo + "/crc.json"));
}

void TestUploadDialog::cancel_data()
{
    // "when" picks where the cancel lands; "escape" uses the Escape key in place of the button.
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("escape");
    QTest::newRow("before the run starts") << "start" << false;
    QTest::newRow("during the build") << "build" << false;
    QTest::newRow("during the upload") << "upload" << false;
    QTest::newRow("escape during the build") << "build" << true;
    QTest::newRow("escape during the upload") << "upload" << true;
}

void TestUploadDialog::cancel()
{
    QFETCH(QString, when);
    QFETCH(bool, escape);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    // 40 × 20 files of 4 KiB give 800 files to build; the other rows use 24 files of 512 KiB to
    // send.
    if (when == "build")
        makeProject(40, 20, 4096);
    else
        makeProject(6, 4, 512 * 1024);
    // The one-second start delay lets the cancel land before the run starts.
    if (when == "start")
        UploadDialog::setStartDelayMs(1000);

    UploadDialog dialog(m_id, m_document.get());
    UploadObject *upload = dialog.uploadObject();
    bool cancelled = false;
    // Cancels once only; right after the click or key the button must be disabled.
    const auto cancelNow = [&] {
        if (cancelled)
            return;
        cancelled = true;
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.cancelButton()->click();
        QVERIFY(!dialog.cancelButton()->isEnabled());
    };
    if (when == "build")
        connect(upload, &UploadObject::progress, this, [&](double value, int step) {
            if (step == 0 && value > 0)
                cancelNow();
        });
    if (when == "upload")
        connect(upload, &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
            // The first byte report of the upload triggers the cancel.
            connect(job, &IncrementalUpload::uploadBytesProgress, this, cancelNow);
        });
    // The window may close only once the work has stopped.
    bool idleAtClose = false;
    // Checked when the window closes, so work still going at close shows up.
    connect(&dialog, &QDialog::finished, this, [&] { idleAtClose = upload->isIdle(); });

    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    if (when == "start")
        cancelNow();
    // The "start" row can finish during cancelNow; otherwise waits up to 120 s.
    QVERIFY(finished.size() == 1 || finished.wait(120000));
    QVERIFY(cancelled);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(idleAtClose);
    // No job exists when the run was cancelled before the upload.
    QVERIFY(!upload->uploadJob() || !upload->uploadJob()->isSleepHeld());
    if (when == "start") {
        // Cancelled before it began: nothing is built, nothing is sent, and it stays that way.
        QVERIFY(!QFileInfo::exists(upload->publicationFolder()));
        // Lets queued events run, so a pending start after the delay would show as running.
        QTest::qWait(0);
        QVERIFY(!upload->isRunning());
        QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo));
    }
    if (when == "build")
        QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo));
    // Files may have reached the server, but no checksum file.
    if (when == "upload")
        QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo + "/crc.json"));
}

// The caller may destroy the dialog at any time; the run stops with it and leaves nothing running.
void TestUploadDialog::destroyedWhileUploading()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(6, 4, 512 * 1024);
    // Held by pointer so it can be destroyed while the upload runs.
    auto dialog = std::make_unique<UploadDialog>(m_id, m_document.get());
    bool sending = false;
    connect(dialog->uploadObject(), &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
        connect(job, &IncrementalUpload::uploadBytesProgress, this, [&] { sending = true; });
    });
    dialog->open();
    // Waits up to 60 s for the first byte report, so the destruction comes during the upload.
    QVERIFY(QTest::qWaitFor([&] { return sending; }, 60000));
    dialog.reset();
    // Every worker thread of the run has ended after the destruction.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

void TestUploadDialog::cleaningShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("to its end") << false;
    QTest::newRow("cancelled") << true;
}

// The status line counts the screen pages through the cleaning; Cancel ends it without waiting for the
// page in hand, as a cancelled run.
void TestUploadDialog::cleaningShowsProgress()
{
    QFETCH(bool, cancel);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    // 3 screens and no extra files, so the cleaning has 3 pages to count.
    makeProject(3, 0, 0);
    // The pages of every row are the same: none is known clean from a row before.
    QVERIFY(QDir(ScreenChecks::folder()).removeRecursively());
    // With cancel set, the cleaner reports the first page and holds at the second until stopped.
    SteppingCleaner::holdAt = cancel ? 1 : -1;
    // Every cleaner the upload object makes is a SteppingCleaner, so no web engine is needed.
    UploadObject::setScreenCleanerFactory(
        {[](QObject *parent) -> ScreenCleaner * { return new SteppingCleaner(parent); }, "stepping"});

    UploadDialog dialog(m_id, m_document.get());
    UploadObject *upload = dialog.uploadObject();
    QStringList shown;
    // Each status message must already be on the label when emitted; at the count "1 of 3" the
    // cancel is clicked while the cleaner holds.
    connect(upload, &UploadObject::statusMessage, this, [&](const QString &text) {
        shown << text;
        QCOMPARE(dialog.statusLabel()->text(), text);
        if (cancel && text == UploadObject::cleaningText(1, 3))
            dialog.cancelButton()->click();
    });
    bool idleAtClose = false;
    connect(&dialog, &QDialog::finished, this, [&] { idleAtClose = upload->isIdle(); });
    QVERIFY(run(dialog));
    QVERIFY(idleAtClose);
    if (cancel) {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The cancelled cleaning ends with the plain cancel text.
        QCOMPARE(dialog.errorText(), QString("The upload was cancelled."));
        // No status came after the held count.
        QCOMPARE(shown.last(), UploadObject::cleaningText(1, 3));
        QVERIFY(!QFileInfo::exists(server.localWritableFolder() + '/' + kDemo));
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QStringList counted{UploadObject::cleaningText(0, 3), UploadObject::cleaningText(1, 3),
                              UploadObject::cleaningText(2, 3)};
    // The three counts come one after another, starting where the first appears.
    QCOMPARE(shown.mid(shown.indexOf(counted.first()), 3), counted);
    // The run still ends with "Uploaded" after the cleaning.
    QCOMPARE(shown.last(), QString("Uploaded"));
}

QTEST_MAIN(TestUploadDialog)
#include "TestUploadDialog.moc"
