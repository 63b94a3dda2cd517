/*
 * Drives CFtpSession upload jobs against scripted connections and checks the signals it emits and
 * the transfers it starts. Each test builds a TransferScript that decides each file's answers,
 * installs it through a connection factory, and calls uploadFiles on files made in a temporary
 * folder under the test home. It then waits until a job-end signal arrives and every scripted
 * connection is gone. JobRecorder is connected before the job starts and turns the session's
 * signals into name lists and busy counts, while the script keeps its own record of starts and
 * in-flight counts. The tests compare both against expected outcomes, retry order, connection
 * allowance, the trailing checksum file, cancellation and the job log.
 */
#include "FtpManager/CFtpSession.h"
#include "ScriptedConnection.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds settings that differ only in the number of worker threads; every test here still installs
// a scripted connection factory before its job starts.
ConnectionSettings sessionSettings(int threads)
{
    ConnectionSettings settings;
    settings.url = QUrl(QStringLiteral("ftp://user@127.0.0.1:2121"));
    settings.threadCount = threads;
    return settings;
}

// Everything a session tells about one job, in order, seen on the session's thread.
class JobRecorder : public QObject
{
public:
    // Every connection uses the recorder as context, so it is broken when the recorder goes. busy
    // rises on each Transferring status and falls on any other status or on a file's result, so it
    // follows the files in flight. For example, three Transferring statuses and then one ok result
    // leave busy at 2. maxBusy keeps the peak over the whole job, and maxBusySinceMark keeps the
    // peak since the last markBusy.
    explicit JobRecorder(CFtpSession *session)
    {
        connect(session, &CFtpSession::queueFile, this,
                [this](const QString &source, const QString &destination, int, bool) {
                    queued << QFileInfo(source).fileName();
                    destinations << destination;
                });
        connect(session, &CFtpSession::updateQueuedFile, this,
                [this](const QString &source, const QString &status) {
                    const QString name = QFileInfo(source).fileName();
                    // Any status other than Transferring counts as a retry: the file leaves its
                    // worker, so busy drops without a result being recorded.
                    if (status == QLatin1String("Transferring")) {
                        dispatched << name;
                        ++busy;
                        maxBusy = qMax(maxBusy, busy);
                        maxBusySinceMark = qMax(maxBusySinceMark, busy);
                    } else {
                        retried << name;
                        --busy;
                    }
                });
        connect(session, &CFtpSession::updateProgress, this,
                [this](int total, int done, bool success, const QString &source, const QString &) {
                    // A progress report with zero totals and no source carries no file result, so
                    // it neither lands in finished nor lowers busy.
                    if (total == 0 && done == 0 && source.isEmpty())
                        return;
                    finished << QStringLiteral("%1:%2").arg(QFileInfo(source).fileName(),
                                                            success ? QStringLiteral("ok")
                                                                    : QStringLiteral("failed"));
                    --busy;
                });
        // Every job-end signal is appended to ends. The tests compare ends with a one-element
        // list, so a second end signal fails them, and so does a missing one.
        connect(session, &CFtpSession::uploadComplete, this, [this](int successful, int failed) {
            ends << QStringLiteral("complete %1 %2").arg(successful).arg(failed);
        });
        connect(session, &CFtpSession::transferFailed, this,
                [this](const QString &reason) { ends << QStringLiteral("failed: ") + reason; });
        connect(session, &CFtpSession::transferConnectionError, this,
                [this] { ends << QStringLiteral("connectionError"); });
        connect(session, &CFtpSession::transferCancelled, this,
                [this] { ends << QStringLiteral("cancelled"); });
    }

    // From now on, count only what later dispatches reach.
    void markBusy() { maxBusySinceMark = 0; }

    // Source file names in the order the session queued them; destinations holds each one's remote
    // path at the same index.
    QStringList queued;
    QStringList destinations;
    QStringList dispatched;
    QStringList retried;
    QStringList finished;
    QStringList ends;
    // Can go negative if results outnumber dispatches; the tests only read its peaks and whether
    // it is at least one.
    int busy = 0;
    int maxBusy = 0;
    int maxBusySinceMark = 0;
};

} // namespace

// Each private slot is one test. A slot with a _data partner runs once per row added there, and
// QFETCH reads that row's columns.
class TestFtpSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobOutcome_data();
    void jobOutcome();
    void firstDispatchFillsTheAllowance();
    void lastFileTakesAFinishedWorker();
    void retryOrder_data();
    void retryOrder();
    void timeoutsLowerTheAllowance_data();
    void timeoutsLowerTheAllowance();
    void checksumFileGoesLastWhenNothingIsInFlight();
    void adoptedConnectionOpensMoreOnlyForMoreWork_data();
    void adoptedConnectionOpensMoreOnlyForMoreWork();
    void retryTimerLeavesBusyWorkersAlone();
    void walkSkipsLogFilesAndDoNotUpload();
    void cancel_data();
    void cancel();
    void tooManyConnectionsLowersTheAllowance();
    void jobLogIsWritten();

private:
    // Creates the files (relative paths) below a fresh publication folder "My Demo" and returns them.
    QList<QFileInfo> makeFiles(const QStringList &relativePaths);
    // Runs a job to its end and returns once its workers and connections are gone. The made file named
    // `trailing` is handed over as the job's trailing file as well.
    void runJob(CFtpSession &session, const std::shared_ptr<TransferScript> &script,
                const QList<QFileInfo> &files, JobRecorder &recorder, const QString &trailing = QString());
    void waitForTeardown(TransferScript &script);

    // Owned here so that each makeFiles call replaces it, and the replaced QTemporaryDir removes
    // the previous test's folder on destruction.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash; m_localFolder is the "My Demo" folder inside it, and uploadFiles gets
    // both.
    QString m_baseFolder;
    QString m_localFolder;
};

void TestFtpSession::initTestCase()
{
    // Every test writes below QDir::homePath(), so the run stops at once unless TestSupport
    // reports that home is a temporary one.
    QVERIFY(TestSupport::homeIsTemporary());
}

QList<QFileInfo> TestFtpSession::makeFiles(const QStringList &relativePaths)
{
    // QTemporaryDir fills the XXXXXX tail so each call gets a fresh, unique folder.
    m_dir = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/session-XXXXXX"));
    m_baseFolder = m_dir->path() + QLatin1Char('/');
    m_localFolder = m_baseFolder + QStringLiteral("My Demo");
    QList<QFileInfo> files;
    for (const QString &relative : relativePaths) {
        const QString path = m_localFolder + QLatin1Char('/') + relative;
        // Creates missing parent folders, so nested paths such as "assets/Deep/image.png" need no
        // separate setup.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A file that cannot be opened drops the whole list and returns an empty one; the walk
        // test checks for that.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // Each file holds its own relative path, so no file is empty and no two files have the
        // same contents.
        file.write(relative.toUtf8());
        files << QFileInfo(path);
    }
    return files;
}

void TestFtpSession::waitForTeardown(TransferScript &script)
{
    // Connections go away once the workers have let them go. They live on the session's thread: they
    // were made, called and deleted there, and never moved.
    QTRY_COMPARE_WITH_TIMEOUT(script.alive(), 0, 10000);
    // Holds every thread on which the script saw a connection made, called or deleted; only the
    // current test thread may be among them.
    QSet<QThread *> others = script.threads();
    others.remove(QThread::currentThread());
    QVERIFY2(others.isEmpty(), "a connection was made, called or deleted on another thread, or moved there");
}

void TestFtpSession::runJob(CFtpSession &session, const std::shared_ptr<TransferScript> &script,
                            const QList<QFileInfo> &files, JobRecorder &recorder, const QString &trailing)
{
    QString trailingPath;
    QString trailingDestination;
    // Without a trailing name, both trailing arguments stay empty strings.
    if (!trailing.isEmpty()) {
        trailingPath = m_localFolder + QLatin1Char('/') + trailing;
        // Mirrors the destination the session gives files in the folder: trailing "crc.json" gives
        // "remote/My Demo/crc.json".
        trailingDestination = QStringLiteral("remote/My Demo/") + trailing;
    }
    // Must come before uploadFiles, because the first dispatch happens synchronously inside that
    // call.
    session.setConnectionFactory(scriptedFactory(script));
    session.uploadFiles(files, m_localFolder, m_baseFolder, QStringLiteral("remote/"), trailingPath,
                        trailingDestination);
    // Waits up to 20 seconds for any end signal, then for teardown, so even a failed job is fully
    // torn down before the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.ends.isEmpty(), 20000);
    waitForTeardown(*script);
}

// Zero-pads to two digits, so names up to 99 have the same length: count 3 gives f01.html,
// f02.html, f03.html.
static QStringList numberedFiles(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("f%1.html").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

void TestFtpSession::jobOutcome_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<QStringList>("files");
    // "name=outcome|outcome|...", "*=outcome" for every try; "~name" waits for other answers between its own.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("expectedEnd");
    QTest::addColumn<QStringList>("expectedStarts"); // "name=count"
    QTest::addColumn<QString>("trailing");

    const QStringList ten = numberedFiles(10);
    // With no script, every file goes once.
    QTest::newRow("all succeed") << 3 << ten << QStringList() << "complete 10 0"
                                 << QStringList{"f01.html=1", "f10.html=1"} << QString();
    // After its two scripted refusals, f04's third start succeeds, so it starts three times and
    // the job still completes 10 to 0.
    QTest::newRow("failure retried until it succeeds")
        << 3 << ten << QStringList{"f04.html=550 Permission denied|550 Permission denied"} << "complete 10 0"
        << QStringList{"f04.html=3", "f05.html=1"} << QString();
    // Five failures of one file make it a failed file. The "~" keeps other files' answers arriving
    // between its tries, and 30 files leave 29 successes and 1 failure.
    QTest::newRow("five failed tries count as failed")
        << 3 << numberedFiles(30)
        << QStringList{"~f04.html=451 Local error|451 Local error|451 Local error|451 Local error|451 Local "
                       "error"}
        << "complete 29 1" << QStringList{"f04.html=5"} << QString();
    // At one thread, f01 fails three times and then succeeds, and f02 does the same. The success
    // between them resets the run, so both start four times and nothing fails.
    QTest::newRow("success in between resets the failures in a row")
        << 1 << numberedFiles(3) << QStringList{"f01.html=550 a|550 b|550 c", "f02.html=550 d|550 e|550 f"}
        << "complete 3 0" << QStringList{"f01.html=4", "f02.html=4", "f03.html=1"} << QString();
    // A file refused on every try fails alone, at one connection as at several.
    const QString refusedFiveTimes = QStringList(5, QStringLiteral("553 Rename refused")).join('|');
    // f02 is refused five times and fails, while the other five files go once each: 5 successes
    // and 1 failure.
    QTest::newRow("one file refused again and again fails alone")
        << 1 << numberedFiles(6) << QStringList{"f02.html=" + refusedFiveTimes} << "complete 5 1"
        << QStringList{"f01.html=1", "f02.html=5", "f06.html=1"} << QString();
    // f02, f03 and f04 each fail all five tries. f05's single refusal then makes the fourth file
    // refused in a row, the job ends with that reply, and f06 never starts.
    QTest::newRow("refusals of four files in a row stop the job")
        << 1 << numberedFiles(6)
        << QStringList{"f02.html=" + refusedFiveTimes, "f03.html=" + refusedFiveTimes,
                       "f04.html=" + refusedFiveTimes, "f05.html=550 denied"}
        << "failed: 550 denied"
        << QStringList{"f01.html=1", "f02.html=5", "f04.html=5", "f05.html=1", "f06.html=0"} << QString();
    // The fourth lost connection in a row ends the job and names that reply; f03 never starts.
    QTest::newRow("a connection lost four times in a row stops the job")
        << 1 << numberedFiles(6)
        << QStringList{"f02.html=the connection to the server was lost (a)|the connection to the server was "
                       "lost (b)|the connection to the server was lost (c)|the connection to the server "
                       "was lost (d)"}
        << "failed: the connection to the server was lost (d)"
        << QStringList{"f01.html=1", "f02.html=4", "f03.html=0"} << QString();
    // The server answers again after the lost connection: the file's refusals are its own.
    QTest::newRow("a file refused again and again after a lost connection fails alone")
        << 1 << numberedFiles(6)
        << QStringList{"f02.html=the connection to the server was lost (a)|" +
                       QStringList(4, QStringLiteral("553 Rename refused")).join('|')}
        << "complete 5 1" << QStringList{"f02.html=5", "f03.html=1", "f06.html=1"} << QString();
    // At two threads, f01's slow success arrives after the refusals. The end still names f05's 550
    // reply, and f06 never starts.
    QTest::newRow("the job's end names the last failure, not the success that came after it")
        << 2 << numberedFiles(6)
        << QStringList{"f01.html=slow:1500:ok", "f02.html=" + refusedFiveTimes,
                       "f03.html=" + refusedFiveTimes, "f04.html=" + refusedFiveTimes, "f05.html=550 denied"}
        << "failed: 550 denied" << QStringList{"f01.html=1", "f02.html=5", "f05.html=1", "f06.html=0"}
        << QString();
    // One full-disk reply followed by three resets ends the job with the 452 reply; f02 starts
    // four times and f03 never starts.
    QTest::newRow("a full disk said once names the job's end, not the resets after it")
        << 1 << numberedFiles(6)
        << QStringList{"f02.html=452 Insufficient storage space.|Connection reset by peer|Connection reset "
                       "by "
                       "peer|Connection reset by peer"}
        << "failed: 452 Insufficient storage space." << QStringList{"f02.html=4", "f03.html=0"} << QString();
    // At three threads, two time-outs on f01 are retried without counting as failures: three
    // starts and a clean end.
    QTest::newRow("time-outs while several connections are allowed are not failures")
        << 3 << ten << QStringList{"f01.html=Operation timed out|Connection timeout"} << "complete 10 0"
        << QStringList{"f01.html=3"} << QString();
    // At one thread, the same kind of reply counts as a failure: the fourth time-out ends the job
    // and f02 never starts.
    QTest::newRow("time-outs at one connection count as failures")
        << 1 << numberedFiles(4) << QStringList{"f01.html=timed out|timed out|timed out|timed out"}
        << "failed: timed out" << QStringList{"f01.html=4", "f02.html=0"} << QString();
    // Every start times out. expectedStarts is empty, so only the end reply is checked.
    QTest::newRow("time-outs everywhere end the job with idle workers held")
        << 3 << ten << QStringList{"*=Operation timed out"} << "failed: Operation timed out" << QStringList()
        << QString();
    // Every connect fails, so the job ends with connectionError and f04 never starts.
    QTest::newRow("no connection") << 3 << ten << QStringList{"*=connect"} << "connectionError"
                                   << QStringList{"f04.html=0"} << QString();
    // A connect that fails with a time-out ends the job the same way as any other failed connect.
    QTest::newRow("a connect time-out is no connection")
        << 3 << ten << QStringList{"*=connect:ERROR - connection timed out"} << "connectionError"
        << QStringList{"f04.html=0"} << QString();
    // A login that timed out waiting for the server is retried: f01 starts twice and the job
    // completes.
    QTest::newRow("a server that took the connection and said nothing is tried again")
        << 3 << ten
        << QStringList{"f01.html=connect:ERROR LOGIN FAILED - operation timed out: FTP response timeout"}
        << "complete 10 0" << QStringList{"f01.html=2", "f10.html=1"} << QString();
    // The trailing checksum file, also listed among the files, is sent exactly once.
    QTest::newRow("checksum file sent last after a clean job")
        << 2 << QStringList{"a.html", "crc.json", "b.html"} << QStringList() << "complete 3 0"
        << QStringList{"crc.json=1"} << "crc.json";
    // Once f02 has failed, the trailing crc.json is never started and is counted as failed too: 29
    // + 2 covers all 31 files.
    QTest::newRow("checksum file not sent after a failed file")
        << 2 << (numberedFiles(30) << "crc.json") << QStringList{"~f02.html=550 x|550 x|550 x|550 x|550 x"}
        << "complete 29 2" << QStringList{"f02.html=5", "crc.json=0"} << "crc.json";
    // crc.json's one aborted transfer is retried, so it starts twice and the job completes.
    QTest::newRow("checksum file retried last")
        << 1 << QStringList{"a.html", "crc.json", "b.html"} << QStringList{"crc.json=426 Transfer aborted"}
        << "complete 3 0" << QStringList{"crc.json=2"} << "crc.json";
    QTest::newRow("empty job") << 3 << QStringList() << QStringList() << "complete 0 0" << QStringList()
                               << QString();
    // Log files are never sent, whatever the case of their suffix, so the job ends with nothing
    // counted.
    QTest::newRow("only log files") << 3 << QStringList{"upload.log", "logs/x.LOG"} << QStringList()
                                    << "complete 0 0" << QStringList{"upload.log=0"} << QString();
}

void TestFtpSession::jobOutcome()
{
    QFETCH(int, threads);
    QFETCH(QStringList, files);
    QFETCH(QStringList, script);
    QFETCH(QString, expectedEnd);
    QFETCH(QStringList, expectedStarts);
    QFETCH(QString, trailing);

    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // Each line splits at its first '=' into a name and '|'-separated outcomes. For example,
    // "~f04.html=451 a|451 b" gives name f04.html, marked as waiting, with two outcomes.
    for (const QString &line : script) {
        QString name = line.section(QLatin1Char('='), 0, 0);
        const QStringList outcomes = line.section(QLatin1Char('='), 1).split(QLatin1Char('|'));
        if (name.startsWith(QLatin1Char('~'))) {
            name.remove(0, 1);
            transfers.setWaitsForOthers(name);
        }
        // "*" takes only the first outcome, as the answer for every try of every file.
        if (name == QLatin1String("*"))
            transfers.setDefaultOutcome(outcomes.first());
        else
            transfers.setOutcomes(name, outcomes);
    }
    CFtpSession session(nullptr, sessionSettings(threads));
    JobRecorder recorder(&session);
    runJob(session, scripted, makeFiles(files), recorder, trailing);

    // Exactly one end signal, and it is the expected one.
    QCOMPARE(recorder.ends, QStringList{expectedEnd});
    for (const QString &expected : expectedStarts) {
        const QString name = expected.section(QLatin1Char('='), 0, 0);
        QCOMPARE(transfers.startCount(name), expected.section(QLatin1Char('='), 1).toInt());
    }
    // Never more files in flight than connections allowed.
    for (const TransferScript::Start &start : transfers.starts())
        QVERIFY(start.inFlightBefore < threads);
    // On a completed job, every queued file reported exactly one result.
    if (expectedEnd.startsWith(QLatin1String("complete")))
        QCOMPARE(recorder.finished.size(), recorder.queued.size());
}

void TestFtpSession::firstDispatchFillsTheAllowance()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    // Set directly rather than through runJob, because the checks below must run right after
    // uploadFiles returns, before anything is waited for.
    session.setConnectionFactory(scriptedFactory(scripted));
    session.uploadFiles(makeFiles(numberedFiles(10)), m_localFolder, m_baseFolder, QStringLiteral("remote/"));

    // Dispatching is synchronous: three workers numbered 1 to 3 got the first three files.
    QCOMPARE(transfers.createdNumbers(), (QList<int>{1, 2, 3}));
    QCOMPARE(recorder.dispatched, (QStringList{"f01.html", "f02.html", "f03.html"}));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, QStringList{"complete 10 0"}, 20000);
    QCOMPARE(recorder.dispatched, numberedFiles(10));
    // The peak of files in flight matches the three threads allowed.
    QCOMPARE(recorder.maxBusy, 3);
    waitForTeardown(transfers);
}

void TestFtpSession::lastFileTakesAFinishedWorker()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // Answers come after a delay, so workers finish one at a time rather than all at once.
    transfers.setAnswerDelayMs(5);
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    runJob(session, scripted, makeFiles(numberedFiles(10)), recorder);

    QCOMPARE(recorder.ends, QStringList{"complete 10 0"});
    // Whenever a worker finished, the other two were busy; the one that finished while a single file was
    // left takes it instead of a fourth connection being opened for it.
    QCOMPARE(transfers.createdNumbers(), (QList<int>{1, 2, 3}));
}

void TestFtpSession::retryOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("failingFile");
    QTest::addColumn<QStringList>("expectedDispatch");
    QTest::addColumn<QString>("trailing");

    // At one thread, a failed ordinary file is sent again before the files still waiting.
    QTest::newRow("failed file goes back to the front")
        << QStringList{"a.html", "b.html", "c.html"} << "b.html"
        << QStringList{"a.html", "b.html", "b.html", "c.html"} << QString();
    // As the trailing file, crc.json is held until the other files are done, and its retry also
    // goes to the end.
    QTest::newRow("failed checksum file goes back to the end")
        << QStringList{"a.html", "crc.json", "b.html"} << "crc.json"
        << QStringList{"a.html", "b.html", "crc.json", "crc.json"} << "crc.json";
    // A trailing a.html goes last although it is listed first, while c.html's failure is retried
    // at once.
    QTest::newRow("the trailing file goes last whatever its name")
        << QStringList{"a.html", "b.html", "c.html"} << "c.html"
        << QStringList{"b.html", "c.html", "c.html", "a.html"} << "a.html";
    // Without a trailing name, crc.json is treated like any other file and retried at the front.
    QTest::newRow("a checksum file among the files is sent in its turn")
        << QStringList{"a.html", "crc.json", "b.html"} << "crc.json"
        << QStringList{"a.html", "crc.json", "crc.json", "b.html"} << QString();
}

void TestFtpSession::retryOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, failingFile);
    QFETCH(QStringList, expectedDispatch);
    QFETCH(QString, trailing);

    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // One scripted refusal, after which the script's default answer applies, since the job is
    // expected to complete.
    transfers.setOutcomes(failingFile, {QStringLiteral("550 Permission denied")});
    // One thread makes the dispatch order equal to the queue order, so whole sequences can be
    // compared.
    CFtpSession session(nullptr, sessionSettings(1));
    JobRecorder recorder(&session);
    runJob(session, scripted, makeFiles(files), recorder, trailing);

    QCOMPARE(recorder.dispatched, expectedDispatch);
    QCOMPARE(recorder.retried, QStringList{failingFile});
    QCOMPARE(recorder.ends, QStringList{QStringLiteral("complete %1 0").arg(files.size())});
}

void TestFtpSession::timeoutsLowerTheAllowance_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("timeouts");
    QTest::addColumn<int>("allowedAfter");

    // One time-out lowers the allowance from three to two; two or more lower it to one.
    QTest::newRow("one time-out") << "Operation timed out" << 1 << 2;
    QTest::newRow("two time-outs") << "Operation timed out" << 2 << 1;
    QTest::newRow("three time-outs") << "Operation timed out" << 3 << 1;
    QTest::newRow("vsftpd's data time-out") << "421 Data timeout. Reconnect. Sorry." << 1 << 2;
    QTest::newRow("vsftpd's idle time-out, capitalised") << "421 Timeout." << 1 << 2;
}

void TestFtpSession::timeoutsLowerTheAllowance()
{
    QFETCH(QString, reply);
    QFETCH(int, timeouts);
    QFETCH(int, allowedAfter);

    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    transfers.setOutcomes(QStringLiteral("f01.html"), QStringList(timeouts, reply));
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    // Connected after the recorder's own connection, so this lambda runs second and retried
    // already includes the current retry. When the retry for the last scripted time-out arrives,
    // the peak is reset. With two time-outs, the reset happens on the second retry.
    connect(&session, &CFtpSession::updateQueuedFile, &recorder, [&](const QString &, const QString &status) {
        if (status != QLatin1String("Transferring") && recorder.retried.size() == timeouts)
            recorder.markBusy();
    });
    runJob(session, scripted, makeFiles(numberedFiles(12)), recorder);

    QCOMPARE(recorder.ends, QStringList{"complete 12 0"});
    QCOMPARE(recorder.maxBusy, 3);
    QVERIFY2(recorder.maxBusySinceMark <= allowedAfter,
             qPrintable(QStringLiteral("%1 busy after the time-outs").arg(recorder.maxBusySinceMark)));
    // The timed-out file is the next one sent after each of its failures.
    const int firstRetry = recorder.dispatched.indexOf(QStringLiteral("f01.html"), 1);
    QVERIFY(firstRetry > 0);
    // Each time-out costs one extra start: three time-outs give four starts.
    QCOMPARE(transfers.startCount(QStringLiteral("f01.html")), timeouts + 1);
}

void TestFtpSession::checksumFileGoesLastWhenNothingIsInFlight()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    transfers.setAnswerDelayMs(5);
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    QStringList files = numberedFiles(8);
    // crc.json sits fourth in the list but is also named as the trailing file, so the test expects
    // it held back until the end.
    files.insert(3, QStringLiteral("crc.json"));
    runJob(session, scripted, makeFiles(files), recorder, QStringLiteral("crc.json"));

    QCOMPARE(recorder.ends, QStringList{"complete 9 0"});
    QCOMPARE(recorder.queued.last(), QStringLiteral("crc.json"));
    const QList<TransferScript::Start> starts = transfers.starts();
    QCOMPARE(starts.last().fileName, QStringLiteral("crc.json"));
    // No other file was in flight when crc.json started, so it waited for every other worker to
    // finish.
    QCOMPARE(starts.last().inFlightBefore, 0);
    QCOMPARE(recorder.finished.last(), QStringLiteral("crc.json:ok"));
    // It waited for the last worker and takes that one's connection instead of opening a fourth.
    QCOMPARE(transfers.createdNumbers().size(), 3);
}

void TestFtpSession::adoptedConnectionOpensMoreOnlyForMoreWork_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("connections");
    // A few files go one after the other over the logged-in connection (numbered 0 here).
    QTest::newRow("two files and the checksum file") << 2 << QList<int>{0};
    // Ten files make the factory add connections numbered 2 and 3 beside the adopted one.
    QTest::newRow("ten files and the checksum file") << 10 << QList<int>{0, 2, 3};
}

void TestFtpSession::adoptedConnectionOpensMoreOnlyForMoreWork()
{
    QFETCH(int, files);
    QFETCH(QList<int>, connections);
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    // The test keeps no pointer to this connection; waitForTeardown still expects it to be gone by
    // the end.
    session.adoptConnection(new ScriptedConnection(scripted, 0));
    QStringList names = numberedFiles(files);
    names << QStringLiteral("crc.json");
    runJob(session, scripted, makeFiles(names), recorder, QStringLiteral("crc.json"));

    QCOMPARE(recorder.ends, QStringList{QStringLiteral("complete %1 0").arg(files + 1)});
    QCOMPARE(transfers.createdNumbers(), connections);
    // The first file dispatched goes to the logged-in connection.
    const QList<TransferScript::Start> starts = transfers.starts();
    const auto first = std::find_if(starts.cbegin(), starts.cend(), [](const TransferScript::Start &start) {
        return start.fileName == QLatin1String("f01.html");
    });
    QVERIFY(first != starts.cend());
    QCOMPARE(first->connectionNumber, 0);
    QCOMPARE(starts.last().fileName, QStringLiteral("crc.json"));
}

void TestFtpSession::retryTimerLeavesBusyWorkersAlone()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    transfers.setOutcomes(QStringLiteral("b.html"), {QStringLiteral("slow:600:ok")});
    CFtpSession session(nullptr, sessionSettings(2));
    // A short retry interval makes the retry timer fire repeatedly while b.html's slow answer is
    // pending.
    session.setRetryIntervalMs(50);
    JobRecorder recorder(&session);
    runJob(session, scripted, makeFiles({"a.html", "b.html", "crc.json"}), recorder,
           QStringLiteral("crc.json"));

    QCOMPARE(recorder.ends, QStringList{"complete 3 0"});
    // The retry timer fired several times while b.html was in flight; it was never sent twice.
    QCOMPARE(transfers.startCount(QStringLiteral("a.html")), 1);
    QCOMPARE(transfers.startCount(QStringLiteral("b.html")), 1);
    QCOMPARE(transfers.startedNames().last(), QStringLiteral("crc.json"));
}

void TestFtpSession::walkSkipsLogFilesAndDoNotUpload()
{
    const QList<QFileInfo> made =
        makeFiles({"index.html", "assets/app.js", "assets/Deep/trace.Log", "assets/Deep/image.png",
                   "DO_NOT_UPLOAD/secret.txt", "assets/DO_NOT_UPLOAD/other.txt", "logs/Log_FtpLibrary.log",
                   "crc.json", "zeta.txt"});
    QVERIFY(!made.isEmpty());
    // A file named DO_NOT_UPLOAD given directly in the list is sent: only walked folders skip the name.
    QFile marker(m_baseFolder + QStringLiteral("DO_NOT_UPLOAD"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Links are never followed: a loop would never end, and a linked file may lie outside.
    QFile outside(m_baseFolder + QStringLiteral("outside.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Makes a folder link back to the folder itself inside the walked tree, plus a file link that
    // points outside it; neither may appear in the queue.
    QVERIFY(QFile::link(m_localFolder, m_localFolder + QStringLiteral("/assets/loop")));
    QVERIFY(QFile::link(outside.fileName(), m_localFolder + QStringLiteral("/linked.txt")));

    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    CFtpSession session(nullptr, sessionSettings(2));
    JobRecorder recorder(&session);
    // Passes the folder to walk, the marker file directly, and a top.LOG path that is never
    // created.
    runJob(session, scripted,
           {QFileInfo(m_localFolder), QFileInfo(marker.fileName()), QFileInfo(m_baseFolder + "top.LOG")},
           recorder, QStringLiteral("crc.json"));

    // The walk drops files ending in log in any case, DO_NOT_UPLOAD folders at any depth, and both
    // links. The trailing crc.json is queued last.
    QCOMPARE(recorder.queued,
             (QStringList{"app.js", "image.png", "index.html", "zeta.txt", "DO_NOT_UPLOAD", "crc.json"}));
    // Each destination keeps the path relative to the base folder under the remote prefix, so the
    // marker at the base gives "remote/DO_NOT_UPLOAD".
    QCOMPARE(recorder.destinations,
             (QStringList{"remote/My Demo/assets/app.js", "remote/My Demo/assets/Deep/image.png",
                          "remote/My Demo/index.html", "remote/My Demo/zeta.txt", "remote/DO_NOT_UPLOAD",
                          "remote/My Demo/crc.json"}));
    QCOMPARE(recorder.ends, QStringList{"complete 6 0"});
}

void TestFtpSession::cancel_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("threads");

    // "hang" leaves a start unanswered, so every worker stays busy.
    QTest::newRow("two busy workers") << QStringList{"*=hang"} << 2;
    // Only f01 hangs, so the second worker keeps answering and keeps taking files until the
    // cancel.
    QTest::newRow("one busy, one answering") << QStringList{"f01.html=hang"} << 2;
    QTest::newRow("one worker") << QStringList{"*=hang"} << 1;
}

void TestFtpSession::cancel()
{
    QFETCH(QStringList, script);
    QFETCH(int, threads);

    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // A short answer delay keeps the answering worker from finishing all the files before the
    // cancel.
    transfers.setAnswerDelayMs(1);
    for (const QString &line : script) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const QString outcome = line.section(QLatin1Char('='), 1);
        if (name == QLatin1String("*"))
            transfers.setDefaultOutcome(outcome);
        else
            transfers.setOutcomes(name, {outcome});
    }
    CFtpSession session(nullptr, sessionSettings(threads));
    JobRecorder recorder(&session);
    session.setConnectionFactory(scriptedFactory(scripted));
    session.uploadFiles(makeFiles(numberedFiles(6)), m_localFolder, m_baseFolder, QStringLiteral("remote/"));
    // Wait until every worker holds a file that will not be answered.
    QTRY_VERIFY_WITH_TIMEOUT(transfers.startCount(QStringLiteral("f01.html")) == 1 && recorder.busy >= 1,
                             10000);
    const QStringList dispatchedBefore = recorder.dispatched;

    // Running is switched off before the busy workers are cancelled. The test then requires a
    // single "cancelled" end and no dispatch after this point.
    session.setRunning(false);
    session.cancelBusyThreads();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, QStringList{"cancelled"}, 10000);
    waitForTeardown(transfers);
    QCOMPARE(recorder.ends, QStringList{"cancelled"});
    QCOMPARE(recorder.dispatched, dispatchedBefore);

    // A cancel after the end changes nothing.
    session.cancelBusyThreads();
    QCOMPARE(recorder.ends, QStringList{"cancelled"});
}

void TestFtpSession::tooManyConnectionsLowersTheAllowance()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // The script answers f01 with the too-many-connections case; the tests read its 2 as the
    // server's connection limit.
    transfers.setOutcomes(QStringLiteral("f01.html"), {QStringLiteral("tooMany:2")});
    CFtpSession session(nullptr, sessionSettings(3));
    JobRecorder recorder(&session);
    QSignalSpy tooMany(&session, &CFtpSession::tooManyConnectionsError);
    // Resets the peak when the error is reported, so maxBusySinceMark covers only dispatches after
    // the allowance was lowered.
    connect(&session, &CFtpSession::tooManyConnectionsError, &recorder, [&] { recorder.markBusy(); });
    runJob(session, scripted, makeFiles(numberedFiles(12)), recorder);

    QCOMPARE(tooMany.count(), 1);
    QCOMPARE(recorder.ends, QStringList{"complete 12 0"});
    // The server allows two connections, one of them the command connection: one worker from now on.
    QVERIFY(recorder.maxBusySinceMark <= 1);
}

void TestFtpSession::jobLogIsWritten()
{
    auto scripted = std::make_shared<TransferScript>();
    TransferScript &transfers = *scripted;
    // The refusal text holds a CR LF pair, which the log line below is expected to drop.
    transfers.setOutcomes(QStringLiteral("b.html"), {QStringLiteral("550 No\r\nway")});
    CFtpSession session(nullptr, sessionSettings(1));
    JobRecorder recorder(&session);
    runJob(session, scripted, makeFiles({"a.html", "b.html"}), recorder);

    QFile log(m_localFolder + QStringLiteral("/logs/Log_FtpLibrary.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The first line is the log's creation header.
    QVERIFY(lines.first().startsWith("Log file created at: ["));
    // Splitting on '\n' leaves each CR LF line ending in '\r'. The last piece follows the final
    // newline, so it is left out.
    for (const QByteArray &line : lines.mid(0, lines.size() - 1))
        QVERIFY2(line.endsWith('\r'), line.constData());
    // Success[0] marks b.html's refused try, and "550 No\r\nway" appears as "550 Noway" on a
    // single line.
    QVERIFY(lines.contains(QByteArray("SlotFileUploaded: File[") + QFile::encodeName(m_localFolder) +
                           "/b.html] Success[0] Response[550 Noway]\r"));
}

// Runs the tests under a QCoreApplication without a GUI. The moc include below is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFtpSession)
#include "TestFtpSession.moc"
