// The FTP profile file with a Secret Service (GNOME Keyring) started for the test in a private session bus.
#include "MessageCapture.h"
#include "PrivateBus.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "publish/FtpProfileStore.h"
#include "publish/FtpSecretStore.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

using TestSupport::readFile;
using TestSupport::storedProfile;
using TestSupport::writeFile;

namespace {

QString encoded(const QString &text, bool latin1)
{
    return QString::fromLatin1(qCompress(latin1 ? text.toLatin1() : text.toUtf8()).toBase64());
}

QString decoded(const QString &stored)
{
    return QString::fromUtf8(qUncompress(QByteArray::fromBase64(stored.toLatin1())));
}

// Every password the file holds, whatever profile it belongs to.
QStringList passwordsInFile()
{
    QStringList passwords;
    const QJsonArray array =
        QJsonDocument::fromJson(readFile(FtpUtil::settingsFilePath())).object().value("ftpInfos").toArray();
    for (const QJsonValue &value : array) {
        const QString password = decoded(value.toObject().value("password").toString());
        if (!password.isEmpty())
            passwords << password;
    }
    return passwords;
}

FtpInfo profileWithPassword(const QString &password)
{
    FtpInfo info;
    info.host = "ftp.test";
    info.userName = "user";
    info.password = password;
    return info;
}

} // namespace

class TestFtpSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passwordGoesToTheKeyring();
    void oldFormMovesOnSave();
    void deletedProfileLosesItsSecret();
    void slowKeyringKeepsSecretsAndSurvivesLateAnswers();
    void serverCommandsWithoutTheKeyringsPasswordSaySo_data();
    void serverCommandsWithoutTheKeyringsPasswordSaySo();
    void lockedKeyringKeepsSecrets();
    void lockedKeyringHoldsNewPasswordsForTheRun();
    void stalledKeyringWaitsOncePerSave();
    void stalledKeyringIsWaitedForOncePerRun();
    void lockedKeyringIsAskedOncePerRun();

private:
    TestSupport::PrivateBus m_bus;
    TestSupport::TestKeyring m_keyring;
};

void TestFtpSecrets::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    if (!TestSupport::PrivateBus::available() || !TestSupport::TestKeyring::available()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon and gnome-keyring-daemon are needed");
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed");
    }

    // A session bus of our own: the test never reaches the keyring of a real session.
    QVERIFY(m_bus.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());

    QVERIFY(m_keyring.start(m_bus.address()));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(FtpSecretStore::isAvailable(), 10000);
    QVERIFY(QDir().mkpath(QFileInfo(FtpUtil::settingsFilePath()).absolutePath()));
}

void TestFtpSecrets::cleanupTestCase()
{
    FtpSecretStore::setTimeoutMs(15000);
    m_keyring.stop();
    m_bus.stop();
}

void TestFtpSecrets::passwordGoesToTheKeyring()
{
    FtpInfo info;
    info.host = "ftp.test";
    info.userName = QStringLiteral("Zoë");
    info.password = QStringLiteral("kéyring-sécret-✓");
    TestSupport::MessageCapture capture;
    const bool saved = FtpUtil::saveFtpSettings({{"p", info}});
    FtpInfoHash loaded;
    const bool read = FtpUtil::loadFtpSettings(loaded);
    capture.stop();
    QVERIFY(saved);
    QVERIFY(read);

    const QJsonObject stored = storedProfile("p");
    QCOMPARE(stored.value("passwordInKeyring").toBool(), true);
    QCOMPARE(stored.value("password").toString(), encoded(QString(), false));
    QVERIFY(!readFile(FtpUtil::settingsFilePath()).contains("sécret"));
    QCOMPARE(QFile::permissions(FtpUtil::settingsFilePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("p"), &secret));
    QCOMPARE(secret, info.password);
    QCOMPARE(loaded.value("p").password, info.password);
    QCOMPARE(loaded.value("p").userName, info.userName);
    QVERIFY(!capture.messages().join('\n').contains(info.password));

    // An empty password leaves nothing behind in the store.
    loaded["p"].password.clear();
    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    QVERIFY(!FtpSecretStore::read(FtpSecretStore::passwordKey("p"), &secret));
    QVERIFY(!storedProfile("p").contains("passwordInKeyring"));
}

void TestFtpSecrets::oldFormMovesOnSave()
{
    const QJsonObject old{{"id", "legacy"},
                          {"host", "ftp.test"},
                          {"port", 21},
                          {"threadcount", 2},
                          {"username", encoded(QStringLiteral("Jürgen"), true)},
                          {"password", encoded(QStringLiteral("façade"), true)}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{old}}}).toJson()));

    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QCOMPARE(loaded.value("legacy").password, QStringLiteral("façade"));
    QCOMPARE(loaded.value("legacy").userName, QStringLiteral("Jürgen"));

    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    QCOMPARE(storedProfile("legacy").value("passwordInKeyring").toBool(), true);
    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("legacy"), &secret));
    QCOMPARE(secret, QStringLiteral("façade"));
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("legacy").password, QStringLiteral("façade"));
    QCOMPARE(again.value("legacy").userName, QStringLiteral("Jürgen"));
}

void TestFtpSecrets::deletedProfileLosesItsSecret()
{
    FtpInfo info;
    info.password = "first";
    FtpInfo other;
    other.password = "second";
    QVERIFY(FtpUtil::saveFtpSettings({{"a", info}, {"b", other}}));
    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("a"), &secret));

    QVERIFY(FtpUtil::saveFtpSettings({{"b", other}}));
    QVERIFY(!FtpSecretStore::read(FtpSecretStore::passwordKey("a"), &secret));
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey("b"), &secret));
    QCOMPARE(secret, QString("second"));
}

// A keyring that answers only after the time-out: the load goes on without the passwords, the late answers
// arrive into jobs that still exist, and a save keeps both secrets where they were.
void TestFtpSecrets::slowKeyringKeepsSecretsAndSurvivesLateAnswers()
{
    FtpInfo info;
    info.host = "ftp.test";
    info.password = "first";
    FtpInfo other = info;
    other.password = "second";
    QVERIFY(FtpUtil::saveFtpSettings({{"a", info}, {"b", other}}));

    FtpSecretStore::setTimeoutMs(700);
    const pid_t daemon = pid_t(m_keyring.processId());
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    FtpInfoHash loaded;
    const bool read = FtpUtil::loadFtpSettings(loaded);
    QCOMPARE(::kill(daemon, SIGCONT), 0);
    QVERIFY(read);
    QVERIFY(loaded.value("a").password.isEmpty());
    QVERIFY(loaded.value("a").passwordUnread);
    QVERIFY(loaded.value("b").passwordUnread);
    QVERIFY(FtpUtil::unreadPasswordsText(loaded).contains("keyring could not be read"));

    // The daemon answers the requests it was holding; they reach jobs that are still there.
    QTest::qWait(1500);
    FtpSecretStore::setTimeoutMs(15000);

    loaded["a"].port = 2121;
    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    QCOMPARE(storedProfile("a").value("passwordInKeyring").toBool(), true);
    QCOMPARE(storedProfile("b").value("passwordInKeyring").toBool(), true);
    QCOMPARE(storedProfile("a").value("port").toInt(), 2121);
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("a").password, QString("first"));
    QCOMPARE(again.value("b").password, QString("second"));
    QVERIFY(!again.value("a").passwordUnread);
    QVERIFY(FtpUtil::unreadPasswordsText(again).isEmpty());
}

void TestFtpSecrets::serverCommandsWithoutTheKeyringsPasswordSaySo_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("publish") << "publish";
    QTest::newRow("list a folder") << "list";
    QTest::newRow("rename a published folder") << "rename";
    QTest::newRow("remove a published folder") << "remove";
    QTest::newRow("make a folder") << "make";
}

// A profile whose password the keyring does not give is not used to log in with an empty password: the
// upload or folder command ends at once and says why.
void TestFtpSecrets::serverCommandsWithoutTheKeyringsPasswordSaySo()
{
    QFETCH(QString, command);
    const QJsonObject stored{{"id", "gone"},
                             {"host", "127.0.0.1"},
                             {"port", 9},
                             {"useLogin", true},
                             {"project.path", "demos"},
                             {"username", encoded("user", false)},
                             {"password", encoded(QString(), false)},
                             {"passwordInKeyring", true}};
    QVERIFY(writeFile(FtpUtil::settingsFilePath(),
                      QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{stored}}}).toJson()));
    Document document;
    document.setProperty("document.name", "Demo");
    document.setProperty("document.ftp.id", "gone");
    document.setFolderPath(QDir::homePath());
    QVERIFY(writeFile(QDir::homePath() + "/upload/Demo/index.html", "<p>x</p>"));

    FtpUtil util;
    util.setDocument(&document);
    IncrementalUpload job;
    QList<UploadResult> results;
    connect(&job, &IncrementalUpload::finished, this, [&](const UploadResult &result) { results << result; });
    QSignalSpy commands(&util, &FtpUtil::commandDone);
    QString error;
    if (command == "publish") {
        util.startUpload(&job, QDir::homePath() + "/upload/Demo");
        QCOMPARE(results.size(), 1);
        QCOMPARE(int(results.first().status), int(UploadResult::Status::Failed));
        QVERIFY(job.sentFiles().isEmpty());
        error = results.first().errorText;
    } else {
        util.connectToServer();
        QVERIFY(util.profile().has_value());
        QSignalSpy listFailed(&util, &FtpUtil::directoryListFailed);
        QSignalSpy renamed(&util, &FtpUtil::directoryRenamed);
        QSignalSpy removed(&util, &FtpUtil::directoryRemoved);
        QSignalSpy made(&util, &FtpUtil::directoryMade);
        if (command == "list")
            util.listDirectory(QString());
        else if (command == "rename")
            util.renameDirectory("demos/Demo", "Demo", "Renamed");
        else if (command == "remove")
            util.removeDirectory("demos/Demo", "Demo");
        else
            util.makeDirectory("demos/New");
        // Answered at once, before any connection could have been tried.
        const QList<QSignalSpy *> answers{&listFailed, &renamed, &removed, &made};
        for (QSignalSpy *answer : answers) {
            if (answer->isEmpty())
                continue;
            QCOMPARE(answer->size(), 1);
            const QList<QVariant> arguments = answer->first();
            if (arguments.size() == 2)
                QCOMPARE(arguments.first().toBool(), false);
            error = arguments.last().toString();
        }
    }
    QVERIFY2(error.contains("keyring could not be read"), qPrintable(error));
    QVERIFY(error.contains("gone"));
    // Nothing reached a server, and nothing answers later.
    QTest::qWait(200);
    if (command == "publish")
        QCOMPARE(results.size(), 1);
    QCOMPARE(commands.size(), 0);
}

// The login collection locked: profiles load without passwords, and neither a changed profile nor the
// deletion of another one takes the locked secrets away. Once unlocked, both are there.
void TestFtpSecrets::lockedKeyringKeepsSecrets()
{
    FtpInfo info;
    info.host = "ftp.test";
    info.password = "first";
    FtpInfo other = info;
    other.password = "second";
    FtpInfo doomed = info;
    doomed.password = "third";
    QVERIFY(FtpUtil::saveFtpSettings({{"a", info}, {"b", other}, {"c", doomed}}));

    QVERIFY(TestSupport::TestKeyring::lockLoginKeyring());

    // Whatever the store does with a locked item (ask for the keyring's password, or say nothing), the
    // load does not wait long for it.
    FtpSecretStore::setTimeoutMs(3000);
    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QVERIFY(loaded.value("a").password.isEmpty());
    QVERIFY(loaded.value("a").passwordUnread);
    QVERIFY(loaded.value("b").passwordUnread);

    // A changed profile, then the deletion of another one.
    loaded["a"].host = "ftp2.test";
    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    loaded.remove("c");
    QVERIFY(FtpUtil::saveFtpSettings(loaded));
    for (const QString id : {"a", "b"}) {
        QCOMPARE(storedProfile(id).value("passwordInKeyring").toBool(), true);
        QCOMPARE(storedProfile(id).value("password").toString(), encoded(QString(), false));
    }
    QCOMPARE(storedProfile("a").value("host").toString(), QString("ftp2.test"));

    // Unlocked with the keyring's password, as the daemon's log-in hook does: both passwords are there.
    QVERIFY(TestSupport::TestKeyring::unlockLoginKeyring());
    FtpSecretStore::setTimeoutMs(15000);
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("a").password, QString("first"));
    QCOMPARE(again.value("b").password, QString("second"));
    QVERIFY(!again.contains("c"));
}

// The keyring runs but is locked while profiles are saved: a password typed now, a new profile's and one
// that an earlier version kept in the file. None of them goes into the file from here on (the old one stays
// as it was), the keyring's entries stay named, the user hears which ones were not stored and why, and this
// run goes on using them. Once the keyring is unlocked, a save puts them all in it.
void TestFtpSecrets::lockedKeyringHoldsNewPasswordsForTheRun()
{
    QVERIFY(FtpUtil::saveFtpSettings({{"edited", profileWithPassword("old-edited")},
                                      {"untouched", profileWithPassword("kept-untouched")}}));
    FtpInfoHash profiles;
    QVERIFY(FtpUtil::loadFtpSettings(profiles));
    QCOMPARE(profiles.value("untouched").password, QString("kept-untouched"));
    // A profile as an earlier version wrote it, with its password in the file.
    QJsonObject root = QJsonDocument::fromJson(readFile(FtpUtil::settingsFilePath())).object();
    QJsonArray array = root.value("ftpInfos").toArray();
    array.append(QJsonObject{{"id", "older"},
                             {"host", "ftp.test"},
                             {"username", encoded("user", false)},
                             {"password", encoded("older-in-file", false)}});
    root.insert("ftpInfos", array);
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), QJsonDocument(root).toJson()));
    QVERIFY(FtpUtil::loadFtpSettings(profiles));

    QVERIFY(TestSupport::TestKeyring::lockLoginKeyring());
    FtpSecretStore::setTimeoutMs(3000);
    profiles["edited"].password = "typed-now";
    profiles.insert("added", profileWithPassword("brand-new"));
    QString notice;
    QVERIFY(FtpUtil::saveFtpSettings(profiles, nullptr, &notice));

    QCOMPARE(passwordsInFile(), QStringList{"older-in-file"});
    for (const QString id : {"edited", "untouched", "added"})
        QVERIFY2(storedProfile(id).value("passwordInKeyring").toBool(), qPrintable(id));
    QVERIFY(!storedProfile("older").contains("passwordInKeyring"));
    QVERIFY2(notice.contains("were not stored") && notice.contains("refused"), qPrintable(notice));
    QVERIFY(notice.contains("added") && notice.contains("edited"));
    // Its password is in the keyring already: nothing to tell about it.
    QVERIFY2(!notice.contains("untouched"), qPrintable(notice));

    // The rest of the run has the passwords; the keyring still holds the old one of the edited profile.
    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QCOMPARE(loaded.value("edited").password, QString("typed-now"));
    QCOMPARE(loaded.value("added").password, QString("brand-new"));
    QCOMPARE(loaded.value("older").password, QString("older-in-file"));
    QVERIFY(!loaded.value("edited").passwordUnread);

    QVERIFY(TestSupport::TestKeyring::unlockLoginKeyring());
    // The keyring refused the passwords: it is asked again once it tells of the unlock.
    QTRY_VERIFY(!FtpSecretStore::isHeldBack());
    FtpSecretStore::setTimeoutMs(15000);
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QCOMPARE(loaded.value("untouched").password, QString("kept-untouched"));
    notice.clear();
    QVERIFY(FtpUtil::saveFtpSettings(loaded, nullptr, &notice));
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    QVERIFY(passwordsInFile().isEmpty());
    QCOMPARE(storedProfile("older").value("passwordInKeyring").toBool(), true);
    const QHash<QString, QString> expected{{"edited", "typed-now"},
                                           {"untouched", "kept-untouched"},
                                           {"added", "brand-new"},
                                           {"older", "older-in-file"}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QString secret;
        QVERIFY2(FtpSecretStore::read(FtpSecretStore::passwordKey(it.key()), &secret), qPrintable(it.key()));
        QCOMPARE(secret, it.value());
    }
    QVERIFY(FtpUtil::saveFtpSettings({}));
}

// A keyring that does not answer at all (its daemon paused): a load and a save each wait for it once,
// however many profiles they hold, and the save writes none of the passwords into the file.
void TestFtpSecrets::stalledKeyringWaitsOncePerSave()
{
    const QStringList ids{"one", "two", "three"};
    FtpInfoHash profiles;
    for (const QString &id : ids)
        profiles.insert(id, profileWithPassword("old-" + id));
    QVERIFY(FtpUtil::saveFtpSettings(profiles));

    // Long beside what a load costs without waiting: a slow machine still shows how often it waited.
    const int timeout = 3000;
    FtpSecretStore::setTimeoutMs(timeout);
    const pid_t daemon = pid_t(m_keyring.processId());
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    FtpInfoHash loaded;
    const bool read = FtpUtil::loadFtpSettings(loaded);
    const qint64 loadTook = clock.restart();
    for (const QString &id : ids)
        loaded[id].password = "new-" + id;
    QString notice;
    const bool saved = FtpUtil::saveFtpSettings(loaded, nullptr, &notice);
    const qint64 saveTook = clock.restart();
    FtpInfoHash reloaded;
    FtpUtil::loadFtpSettings(reloaded);
    const qint64 reloadTook = clock.elapsed();
    QCOMPARE(::kill(daemon, SIGCONT), 0);

    QVERIFY(read);
    QVERIFY(saved);
    QVERIFY2(loadTook < 2 * timeout, qPrintable(QString::number(loadTook)));
    QVERIFY2(saveTook >= timeout / 2 && saveTook < 2 * timeout, qPrintable(QString::number(saveTook)));
    QVERIFY(passwordsInFile().isEmpty());
    for (const QString &id : ids) {
        QVERIFY(loaded.value(id).password.startsWith("new-"));
        QVERIFY(storedProfile(id).value("passwordInKeyring").toBool());
        QVERIFY2(notice.contains(id), qPrintable(notice));
        // Held for the run: no wait for the keyring to give them.
        QCOMPARE(reloaded.value(id).password, "new-" + id);
    }
    QVERIFY2(notice.contains("did not answer"), qPrintable(notice));
    // Its requests stay with it and it may yet store them: the user is not told they were not stored.
    QVERIFY2(notice.contains("are not stored yet") && !notice.contains("were not stored"),
             qPrintable(notice));
    QVERIFY2(reloadTook < timeout, qPrintable(QString::number(reloadTook)));

    // Once it answers again, the next save puts them where they belong.
    FtpSecretStore::setTimeoutMs(15000);
    QVERIFY(FtpUtil::saveFtpSettings(reloaded));
    for (const QString &id : ids) {
        QString secret;
        QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey(id), &secret));
        QCOMPARE(secret, "new-" + id);
    }
    QVERIFY(FtpUtil::saveFtpSettings({}));
}

// A keyring that keeps silent (its daemon paused, or an unlock prompt nobody answers) is waited for once:
// the later loads of the run (a publication makes several) answer at once without asking it again, until
// it answers the request it was holding.
void TestFtpSecrets::stalledKeyringIsWaitedForOncePerRun()
{
    QVERIFY(FtpUtil::saveFtpSettings(
        {{"a", profileWithPassword("first")}, {"b", profileWithPassword("second")}}));

    // Long beside what a load costs without waiting: a slow machine still shows how often it waited.
    const int timeout = 3000;
    FtpSecretStore::setTimeoutMs(timeout);
    const pid_t daemon = pid_t(m_keyring.processId());
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    QList<qint64> took;
    bool allUnread = true;
    QElapsedTimer clock;
    for (int load = 0; load < 4; ++load) {
        clock.start();
        FtpInfoHash loaded;
        const bool read = FtpUtil::loadFtpSettings(loaded);
        took << clock.elapsed();
        allUnread = allUnread && read && loaded.value("a").passwordUnread && loaded.value("b").passwordUnread;
    }
    FtpSecretStore::Failure heldBack = FtpSecretStore::Failure::None;
    const bool held = FtpSecretStore::isHeldBack(&heldBack);
    QCOMPARE(::kill(daemon, SIGCONT), 0);

    QVERIFY(allUnread);
    QVERIFY(held);
    QCOMPARE(int(heldBack), int(FtpSecretStore::Failure::NoAnswer));
    QVERIFY2(took.first() >= timeout / 2 && took.first() < 2 * timeout,
             qPrintable(QString::number(took.first())));
    for (int load = 1; load < took.size(); ++load)
        QVERIFY2(took.at(load) < timeout / 3, qPrintable(QString::number(took.at(load))));

    // Awake again, the keyring answers the request it held: from then on it is asked again.
    FtpSecretStore::setTimeoutMs(15000);
    QTRY_VERIFY_WITH_TIMEOUT(!FtpSecretStore::isHeldBack(), 10000);
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("a").password, QString("first"));
    QCOMPARE(again.value("b").password, QString("second"));
    QVERIFY(FtpUtil::saveFtpSettings({}));
}

// A locked keyring refuses: it is asked once, the question says it is locked (not that it kept silent), and
// the later loads of the run (a publication makes several, one after a password was typed for the run) do
// not ask it again. Here it is paused after its first answer: asking it again would wait for it.
void TestFtpSecrets::lockedKeyringIsAskedOncePerRun()
{
    QVERIFY(FtpUtil::saveFtpSettings(
        {{"a", profileWithPassword("first")}, {"b", profileWithPassword("second")}}));
    QVERIFY(TestSupport::TestKeyring::lockLoginKeyring());
    // Long beside what a load costs without waiting: a slow machine still shows how often it waited.
    const int timeout = 3000;
    FtpSecretStore::setTimeoutMs(timeout);
    FtpInfoHash loaded;
    QVERIFY(FtpUtil::loadFtpSettings(loaded));
    QVERIFY(loaded.value("a").passwordUnread && loaded.value("b").passwordUnread);
    FtpSecretStore::Failure heldBack = FtpSecretStore::Failure::None;
    QVERIFY(FtpSecretStore::isHeldBack(&heldBack));
    QCOMPARE(int(heldBack), int(FtpSecretStore::Failure::Locked));
    const QString reason = FtpProfileStore::unreadPasswordReason();
    QVERIFY2(reason.contains("locked") && !reason.contains("did not answer"), qPrintable(reason));
    FtpProfileStore::usePasswordForThisRun("a", "typed-for-now");

    const pid_t daemon = pid_t(m_keyring.processId());
    QCOMPARE(::kill(daemon, SIGSTOP), 0);
    QList<qint64> took;
    FtpInfoHash later;
    QElapsedTimer clock;
    for (int load = 0; load < 3; ++load) {
        clock.start();
        later.clear();
        FtpUtil::loadFtpSettings(later);
        took << clock.elapsed();
    }
    QCOMPARE(::kill(daemon, SIGCONT), 0);
    for (const qint64 ms : std::as_const(took))
        QVERIFY2(ms < timeout / 3, qPrintable(QString::number(ms)));
    QCOMPARE(later.value("a").password, QString("typed-for-now"));
    QVERIFY(later.value("b").passwordUnread);

    // Unlocked, it tells of the change and is asked again.
    QVERIFY(TestSupport::TestKeyring::unlockLoginKeyring());
    QTRY_VERIFY_WITH_TIMEOUT(!FtpSecretStore::isHeldBack(), 10000);
    FtpSecretStore::setTimeoutMs(15000);
    FtpInfoHash again;
    QVERIFY(FtpUtil::loadFtpSettings(again));
    QCOMPARE(again.value("b").password, QString("second"));
    QVERIFY(FtpUtil::saveFtpSettings({}));
}

QTEST_GUILESS_MAIN(TestFtpSecrets)
#include "TestFtpSecrets.moc"
