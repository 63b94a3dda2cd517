// Log-ins kept between jobs: a re-publication on the same profile takes the session an earlier publication
// or folder command left, unless something between the two says it must not, and it never fails or sends
// a file twice because a kept session went stale. Each publication goes through its own FtpUtil, as in the
// program. A paramiko SFTP server on 127.0.0.1 counts the log-ins it accepts and the sessions that end.
#include "FtpManager/CFtpSocket.h"
#include "FtpManager/KeptSessions.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::profileFor;
using TestSupport::randomBytes;
using TestSupport::TestServer;
using TestSupport::writeFile;

namespace {

const QString kDemo = QStringLiteral("My Demo");

// What happens between the first job and the re-publication.
enum class Between {
    Nothing,
    FileChanged,        // one file of the demo changed
    ServerRestarted,    // the server went down and came back on the same port; one file changed
    SessionsCut,        // the server closed its sessions (an idle time-out on its side); one file changed
    PasswordChanged,    // the profile now logs in with another password the account also takes
    ProfileSaved,       // a profile was saved (edited or deleted in the program)
    IdleTimeOut,        // the kept session waited longer than the idle time
    TrustedOnce,        // both jobs trust the host key for their connection only
    JobCancelled,       // a publication was cancelled as it started; one file changed
    AfterFolderListing, // the first job was the profile wizard's folder listing, not a publication
};

struct Published
{
    bool success = false;
    QStringList sent;
    QString error;
};

QString relativeFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The transfer library's own logs stay at home.
    files.removeIf([](const QString &file) { return file.startsWith(QLatin1String("logs/")); });
    files.sort();
    return files.join(QLatin1Char(','));
}

} // namespace

Q_DECLARE_METATYPE(Between)

class TestKeptSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void reuse_data();
    void reuse();

private:
    Published publish(const FtpInfo &profile, const QString &demo, const QString &hostKey, bool once,
                      bool cancel = false);
    bool listFolder(const FtpInfo &profile, const QString &hostKey);
    Document m_document;
};

void TestKeptSessions::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
}

void TestKeptSessions::cleanup()
{
    KeptSessions::setIdleTimeMs(KeptSessions::kIdleTimeMs);
    KeptSessions::dropAll();
}

Published TestKeptSessions::publish(const FtpInfo &profile, const QString &demo, const QString &hostKey,
                                    bool once, bool cancel)
{
    FtpUtil util;
    util.setDocument(&m_document);
    util.setTrustedHostKey(hostKey, !once);
    util.connectToServer(profile);
    IncrementalUpload job;
    Published result;
    bool ended = false;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &end) {
        result.success = end.status == UploadResult::Status::Sent;
        result.error = end.status == UploadResult::Status::Cancelled ? QStringLiteral("cancelled") : end.errorText;
        ended = true;
    });
    util.startUpload(&job, demo);
    if (cancel)
        job.cancel();
    if (!QTest::qWaitFor([&] { return ended; }, 60000))
        result.error = QStringLiteral("no end in time");
    result.sent = job.sentFiles();
    return result;
}

bool TestKeptSessions::listFolder(const FtpInfo &profile, const QString &hostKey)
{
    FtpUtil util;
    util.setTrustedHostKey(hostKey);
    util.connectToServer(profile);
    bool listed = false;
    bool ended = false;
    connect(&util, &FtpUtil::directoryListComplete, this, [&] { listed = ended = true; });
    connect(&util, &FtpUtil::directoryListFailed, this, [&] { ended = true; });
    util.listDirectory(QString());
    return QTest::qWaitFor([&] { return ended; }, 60000) && listed;
}

void TestKeptSessions::reuse_data()
{
    QTest::addColumn<Between>("between");
    // Log-ins the re-publication costs: 0 where it takes the kept session.
    QTest::addColumn<int>("logIns");

    QTest::newRow("nothing changed") << Between::Nothing << 0;
    QTest::newRow("one file changed") << Between::FileChanged << 0;
    QTest::newRow("server restarted") << Between::ServerRestarted << 1;
    QTest::newRow("sessions cut by the server") << Between::SessionsCut << 1;
    QTest::newRow("profile password changed") << Between::PasswordChanged << 1;
    QTest::newRow("a profile saved") << Between::ProfileSaved << 1;
    QTest::newRow("idle time-out") << Between::IdleTimeOut << 1;
    QTest::newRow("host key trusted once") << Between::TrustedOnce << 1;
    QTest::newRow("a publication cancelled") << Between::JobCancelled << 1;
    QTest::newRow("after a folder listing") << Between::AfterFolderListing << 0;
}

void TestKeptSessions::reuse()
{
    QFETCH(Between, between);
    QFETCH(int, logIns);

    TestServer::Options options;
    options.otherPassword = QStringLiteral("another-password");
    TestServer server(TestServer::Kind::ParamikoSftp, options);
    QUILLET_START_SERVER(server);
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/publication-XXXXXX"));
    const QString demo = dir.path() + '/' + kDemo;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writeFile(demo + QStringLiteral("/file%1.bin").arg(i), randomBytes(20 * 1024)));
        QVERIFY(writeFile(demo + QStringLiteral("/Screen%1/index.html").arg(i), randomBytes(8 * 1024)));
    }
    FtpInfo profile = profileFor(server);
    // One connection: every job has exactly one log-in to keep or to make.
    profile.threadCount = 1;
    const bool once = between == Between::TrustedOnce;
    const QString hostKey = server.hostKeyFingerprint();
    if (between == Between::IdleTimeOut)
        KeptSessions::setIdleTimeMs(300);

    if (between == Between::AfterFolderListing) {
        QVERIFY(listFolder(profile, hostKey));
    } else {
        const Published first = publish(profile, demo, hostKey, once);
        QVERIFY2(first.success, qPrintable(first.error));
        QCOMPARE(first.sent.size(), 7);
    }
    QCOMPARE(server.logIns(), 1);
    QCOMPARE(KeptSessions::size(), once ? 0 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.closedSessions(), once ? 1 : 0, 10000);

    const QString published = server.localWritableFolder() + '/' + kDemo;
    QStringList expected;
    switch (between) {
    case Between::Nothing:
        break;
    case Between::ServerRestarted:
        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        break;
    case Between::SessionsCut:
        QVERIFY(server.cutSessions());
        QTRY_COMPARE_WITH_TIMEOUT(server.closedSessions(), 1, 10000);
        break;
    case Between::PasswordChanged:
        profile.password = options.otherPassword;
        break;
    case Between::ProfileSaved:
        QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("other"), profile}}));
        QTRY_COMPARE_WITH_TIMEOUT(server.closedSessions(), 1, 10000);
        break;
    case Between::JobCancelled: {
        // Two folder listings at once leave two sessions: the one the cancelled job takes, and one it
        // does not touch, which goes with it all the same.
        FtpUtil one, other;
        int listed = 0;
        for (FtpUtil *util : {&one, &other}) {
            util->setTrustedHostKey(hostKey);
            util->connectToServer(profile);
            connect(util, &FtpUtil::directoryListComplete, this, [&] { ++listed; });
            util->listDirectory(QString());
        }
        QTRY_COMPARE_WITH_TIMEOUT(listed, 2, 30000);
        // On a busy machine the second listing may start only after the first gave its session back, and
        // take that one: then a single session is kept.
        const int kept = KeptSessions::size();
        QVERIFY2(kept == 1 || kept == 2, qPrintable(QString::number(kept)));
        QVERIFY(writeFile(demo + QStringLiteral("/Screen1/index.html"), randomBytes(9 * 1024)));
        const Published cancelled = publish(profile, demo, hostKey, once, true);
        QCOMPARE(cancelled.error, QStringLiteral("cancelled"));
        QTRY_COMPARE_WITH_TIMEOUT(server.closedSessions(), kept, 10000);
        QCOMPARE(KeptSessions::size(), 0);
        break;
    }
    case Between::IdleTimeOut:
        // Closed by the program, with no job running.
        QTRY_COMPARE_WITH_TIMEOUT(server.closedSessions(), 1, 10000);
        KeptSessions::setIdleTimeMs(KeptSessions::kIdleTimeMs);
        break;
    default:
        break;
    }
    if (between != Between::Nothing && between != Between::PasswordChanged &&
        between != Between::ProfileSaved && between != Between::IdleTimeOut) {
        QVERIFY(writeFile(demo + QStringLiteral("/Screen1/index.html"), randomBytes(9 * 1024)));
        expected << kDemo + "/Screen1/index.html" << kDemo + "/crc.json";
    }

    const int before = server.logIns();
    const Published second = publish(profile, demo, hostKey, once);
    QVERIFY2(second.success, qPrintable(second.error));
    QCOMPARE(server.logIns() - before, logIns);
    // Nothing of the demo was there after the listing: all of it goes.
    if (between == Between::AfterFolderListing)
        QCOMPARE(second.sent.size(), 7);
    else
        QCOMPARE(second.sent, expected);
    // What the server holds is the demo as it is now, and nothing left over under a temporary name.
    QCOMPARE(relativeFiles(published), relativeFiles(demo));
    const QStringList files = relativeFiles(demo).split(QLatin1Char(','));
    for (const QString &relative : files) {
        const QString file = demo + '/' + relative;
        QFile local(file);
        QFile remote(published + '/' + relative);
        QVERIFY(local.open(QIODevice::ReadOnly) && remote.open(QIODevice::ReadOnly));
        QVERIFY2(local.readAll() == remote.readAll(), qPrintable(file));
    }
    // The one kept of the old password stays until a profile is saved or it idles out.
    QCOMPARE(KeptSessions::size(), once ? 0 : between == Between::PasswordChanged ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestKeptSessions)
#include "TestKeptSessions.moc"
