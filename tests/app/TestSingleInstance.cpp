/*
 * Exercises the single-instance guard from three sides: pure checks of the activation-message
 * parser and of the server-name choice, live connections to the server run by this process's own
 * SingleInstanceApp, and child processes of the built program given their own home and runtime
 * folders. The functions share only the application object and the process environment, which
 * serverNameStaysOutOfSharedFolders changes just for its own run. QtTest runs the slots in
 * declaration order, so activationWithoutWindowDoesNothing runs before
 * secondStartRaisesFirstAndExits hands a window to the guard, and that function takes the window
 * back before it returns.
 */
#include "app/SingleInstanceApp.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// This test program is itself the running instance: its application object is the guard, and the
// built program, started as a second process, has to bring the test's window to the front.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void activationMessage_data();
    void activationMessage();
    void serverIsOwnerOnly();
    void serverNameStaysOutOfSharedFolders_data();
    void serverNameStaysOutOfSharedFolders();
    void activationWithoutWindowDoesNothing();
    void secondStartRaisesFirstAndExits();
    void startTakesOverStaleServerAndWritesLog();
    void traceLinesGoOnlyToTheLog_data();
    void traceLinesGoOnlyToTheLog();

private:
    // Where the program writes its log when started with --enable-log: the Desktop folder of the
    // given home. Used both for the test's own home and for the temporary homes of child
    // processes.
    static QString desktopLogPath(const QString &home);
};

void TestSingleInstance::initTestCase()
{
    // The child processes write under the home they are given, and one check looks for a log under
    // the test's own home, so a real home must never be in use.
    QVERIFY2(TestSupport::homeIsTemporary(), "run through run-test.sh");
    // QUILLET_PROGRAM is a path set by the build. Every test that starts a second process needs
    // that file to exist.
    QVERIFY(QFileInfo::exists(QStringLiteral(QUILLET_PROGRAM)));
}

void TestSingleInstance::activationMessage_data()
{
    // Each row feeds its chunks one after another into a single pending buffer, as bytes arriving
    // in separate reads would. It counts how many calls report a complete message.
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("activations");

    QTest::newRow("whole") << QByteArrayList{"activate"} << 1;
    QTest::newRow("two halves") << QByteArrayList{"acti", "vate"} << 1;
    QTest::newRow("byte by byte") << QByteArrayList{"a", "c", "t", "i", "v", "a", "t", "e"} << 1;
    QTest::newRow("twice") << QByteArrayList{"activate", "activate"} << 2;
    // The zero rows expect exact matching: an extra line end, another case or a missing last
    // letter all give no activation.
    QTest::newRow("line end appended") << QByteArrayList{"activate\n"} << 0;
    QTest::newRow("other word") << QByteArrayList{"hello"} << 0;
    QTest::newRow("upper case") << QByteArrayList{"ACTIVATE"} << 0;
    QTest::newRow("truncated") << QByteArrayList{"activat"} << 0;
    // Leading junk must not block a whole message that follows it. Junk after half a message
    // spoils that message ("acti" + "xate").
    QTest::newRow("junk then message") << QByteArrayList{"xx", "activate"} << 1;
    QTest::newRow("half then junk") << QByteArrayList{"acti", "xate"} << 0;
}

void TestSingleInstance::activationMessage()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, activations);

    // The buffer lives across every chunk of a row, so a message split over several calls can
    // still be recognised.
    QByteArray pending;
    int seen = 0;
    for (const QByteArray &chunk : chunks) {
        if (SingleInstanceApp::takeActivationMessage(pending, chunk))
            ++seen;
    }
    QCOMPARE(seen, activations);
}

void TestSingleInstance::serverIsOwnerOnly()
{
    // The name of the server this process's application object already listens on, so its socket
    // file must exist.
    const QString name = SingleInstanceApp::serverName();
    QVERIFY2(QDir::isAbsolutePath(name), qPrintable(name));
    QVERIFY2(name.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)),
             qPrintable(name));
    const QFileInfo socket(name);
    QVERIFY2(socket.exists(), qPrintable(name));
    // Any group or other bit on the socket file would let other users connect; the masked
    // permissions must come out empty.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(socket.permissions() & others, QFileDevice::Permissions());
}

enum class RuntimeFolder { Private, OpenToOthers };
Q_DECLARE_METATYPE(RuntimeFolder)

void TestSingleInstance::serverNameStaysOutOfSharedFolders_data()
{
    // expectedFolder is relative to the temporary root. A null string means serverName must return
    // no name at all.
    QTest::addColumn<bool>("runtimeIsPrivate");
    QTest::addColumn<bool>("cacheIsALink");
    QTest::addColumn<QString>("expectedFolder");

    QTest::newRow("private runtime folder") << true << false << "run";
    QTest::newRow("no private runtime folder") << false << false << "cache/quillet";
    // The cache folder leads elsewhere: no guard rather than a socket in a folder others may share.
    QTest::newRow("cache folder is a link") << false << true << QString();
}

void TestSingleInstance::serverNameStaysOutOfSharedFolders()
{
    QFETCH(bool, runtimeIsPrivate);
    QFETCH(bool, cacheIsALink);
    QFETCH(QString, expectedFolder);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // run, cache and tmp become XDG_RUNTIME_DIR, XDG_CACHE_HOME and TMPDIR below. shared is the
    // folder open to everyone that the cache link may point at.
    const QString run = root.filePath(QStringLiteral("run"));
    const QString cache = root.filePath(QStringLiteral("cache"));
    const QString shared = root.filePath(QStringLiteral("shared"));
    const QString temp = root.filePath(QStringLiteral("tmp"));
    // Where the runtime folder falls back to is open to everyone, as a shared temporary folder is.
    const QString tempRuntime =
        temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    for (const QString &folder : {run, cache, shared, tempRuntime})
        QVERIFY(QDir().mkpath(folder));
    // 0x7777 sets read, write and execute for owner, user, group and others. 0x7700 keeps only the
    // owner and user bits.
    const auto everyone = QFileDevice::Permissions(0x7777);
    QVERIFY(QFile::setPermissions(shared, everyone));
    QVERIFY(QFile::setPermissions(tempRuntime, everyone));
    QVERIFY(QFile::setPermissions(run, runtimeIsPrivate ? QFileDevice::Permissions(0x7700) : everyone));
    // The link sits at cache/quillet, the cache subfolder expected in the second row, and leads to
    // the folder open to everyone.
    if (cacheIsALink)
        QVERIFY(QFile::link(shared, cache + QStringLiteral("/quillet")));

    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Restores the three variables on every way out of the function, including the early return of
    // a failed check, so later tests see the original environment. TMPDIR is unset again when it
    // was absent before.
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_CACHE_HOME", oldCache);
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(temp));

    // Computed from the changed environment.
    const QString name = SingleInstanceApp::serverName();
    if (expectedFolder.isNull()) {
        QVERIFY2(name.isEmpty(), qPrintable(name));
        return;
    }
    const QString folder = root.filePath(expectedFolder);
    // 0x0077 masks the group and other bits. The chosen folder itself must have none of them, not
    // just hold the expected name.
    QCOMPARE(name, folder + QStringLiteral("/com.brantor.quillet"));
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
}

void TestSingleInstance::activationWithoutWindowDoesNothing()
{
    // No window handed over yet: a start that arrives now must not crash the running instance.
    QLocalSocket client;
    // Connects as a second start would, to the server of this process's own application object.
    client.connectToServer(SingleInstanceApp::serverName());
    QVERIFY(client.waitForConnected(5000));
    client.write("activate");
    QVERIFY(client.waitForBytesWritten(5000));
    // findChildren searches recursively. One socket below the application object shows the server
    // accepted the connection and is handling it with no window set. The parentless client here is
    // not counted.
    QTRY_COMPARE_WITH_TIMEOUT(qApp->findChildren<QLocalSocket *>().size(), 1, 5000);
    client.disconnectFromServer();
    // The count falling back to zero shows the server drops its side once the client leaves.
    QTRY_COMPARE_WITH_TIMEOUT(qApp->findChildren<QLocalSocket *>().size(), 0, 5000);
}

void TestSingleInstance::secondStartRaisesFirstAndExits()
{
    QWidget window;
    window.resize(200, 100);
    // Gives an activation a window to raise. The pointer is cleared at the end so the guard keeps
    // none to this stack object.
    static_cast<SingleInstanceApp *>(qApp)->setMainWindow(&window);
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    // Minimized and not active, so both changes can be seen once the second start raises it.
    QVERIFY(QApplication::activeWindow() != &window);

    QProcess second;
    // Keeps the child's standard error apart so it can be searched for the message below.
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QStringLiteral(QUILLET_PROGRAM), {QStringLiteral("--enable-log")});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Finding a running instance is a normal end for a second start, with exit code 0.
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(
        second.readAllStandardError().contains("Another instance is running. Sending activation signal."),
        "the second start did not find the running instance");

    // The QTRY macros keep the event loop running while they wait, which lets the activation
    // arrive over the socket.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), 10000);
    QVERIFY(window.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window, 10000);

    // The second start ends before it reads its options: no log file anywhere.
    QVERIFY(!QFileInfo::exists(desktopLogPath(QDir::homePath())));

    static_cast<SingleInstanceApp *>(qApp)->setMainWindow(nullptr);
}

QString TestSingleInstance::desktopLogPath(const QString &home)
{
    return home + QStringLiteral("/Desktop/quillet_log.txt");
}

void TestSingleInstance::startTakesOverStaleServerAndWritesLog()
{
    // A program of its own user folders, with a socket left behind by a crashed run.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    QVERIFY(QDir().mkpath(runtime));
    // Owner-only bits, so the program accepts this runtime folder as private and puts its socket
    // there.
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser));
    // The path serverName gives under this runtime folder, as the name check above shows.
    const QString staleName = runtime + QStringLiteral("/com.brantor.quillet");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // qstrncpy cuts the copy to fit sun_path and always ends it with a zero byte.
        qstrncpy(address.sun_path, QFile::encodeName(staleName).constData(), sizeof(address.sun_path));
        // bind creates the socket file. Closing it without listen leaves a file that no one
        // answers on.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd); // bound but never listening, and the file stays: what a crash leaves
    }
    QVERIFY(QFileInfo::exists(staleName));

    // Every user folder points inside the temporary root, so the child's settings, data, cache,
    // log and socket stay out of the test's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    QProcess program;
    program.setProcessEnvironment(environment);
    // The child's standard error goes straight to the test's own, so its start-up messages show in
    // the test output.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLET_PROGRAM), {QStringLiteral("--enable-log")});
    QVERIFY(program.waitForStarted(10000));
    // Stops the child on every way out. It tries terminate first, and kills the child if it has
    // not ended ten seconds later.
    auto stopProgram = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(5000);
    });

    // The log fills with the banner and the font registrations, and the program listens on the name.
    const QString logPath = desktopLogPath(home);
    // Empty while the log does not exist yet, so the wait below simply tries again.
    const auto readLog = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Once a font registration line is in, the banner lines at the top of the log have been
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(QLatin1String("Debug: QList(\"Montserrat")), 30000);
    const QString log = readLog();
    // Anchored at the start of the log: the banner with the version, then a date of two, two and
    // four digits and a time, then the cache path line.
    QVERIFY2(QRegularExpression(QStringLiteral("^QUILLET STARTED - v2\\.2\\.0\\.0 - \\d\\d-\\d\\d-\\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d\\nDefault Cache Path:.*\\n"))
                 .match(log)
                 .hasMatch(),
             qPrintable(log.left(300)));

    QLocalSocket probe;
    // Each try first aborts the last attempt. A connection proves the program took over the stale
    // name and now listens on it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            probe.abort();
            probe.connectToServer(staleName);
            return probe.waitForConnected(1000);
        }(),
        20000);
    probe.abort();
    // Still running: the stale file did not make the program act as a second start and exit.
    QVERIFY(program.state() == QProcess::Running);
}

void TestSingleInstance::traceLinesGoOnlyToTheLog_data()
{
    // Each row starts its own program, once without --enable-log and once with it.
    QTest::addColumn<bool>("logEnabled");
    QTest::newRow("without the log") << false;
    QTest::newRow("with the log") << true;
}

void TestSingleInstance::traceLinesGoOnlyToTheLog()
{
    QFETCH(bool, logEnabled);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Drops any logging rules inherited from the test's environment, so they cannot change what
    // the child prints.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(QUILLET_PROGRAM),
                  logEnabled ? QStringList{QStringLiteral("--enable-log")} : QStringList());
    QVERIFY(program.waitForStarted(10000));
    auto stopProgram = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(5000);
    });

    // The index is written once the fonts are in, just before the main window loads the library; with the
    // log, its line of the load says the load has run.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home + QStringLiteral("/Quillet Projects/quillet.json")),
                             30000);
    // Only with the log is there a load line to wait for. Without it, the index file alone marks
    // how far start-up got.
    if (logEnabled) {
        const auto loadLogged = [&home] {
            QFile file(desktopLogPath(home));
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Debug: bool Project::load()");
        };
        QTRY_VERIFY_WITH_TIMEOUT(loadLogged(), 30000);
    }
    // The guard is dismissed so that the stop can be checked here. Both channels are read only
    // after the child has ended, so they hold all it printed.
    stopProgram.dismiss();
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    const QByteArray terminal = program.readAllStandardError() + program.readAllStandardOutput();
    // Neither trace may reach the terminal, whether or not the log is on.
    for (const char *trace : {"QList(\"Montserrat", "bool Project::load()"})
        QVERIFY2(!terminal.contains(trace), terminal.constData());

    QFile log(desktopLogPath(home));
    // The log file exists exactly when --enable-log was given.
    QCOMPARE(log.exists(), logEnabled);
    if (logEnabled) {
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("Debug: bool Project::load()"), text.left(400).constData());
        // The log must have no group or other bits.
        QCOMPARE(log.permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    }
}

int main(int argc, char *argv[])
{
    // Qt requires this attribute before the application object is created; the web engine needs
    // shared GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Its server must already be listening before any test runs; serverIsOwnerOnly expects the
    // socket file to exist.
    SingleInstanceApp app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleInstance.moc"
