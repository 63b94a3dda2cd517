/*
 * Checks the log helpers. logOptionGiven decides from the argument list whether logging is on,
 * logMessageHandler appends one dated line per message to the file at logFilePath, startLogFile
 * writes a start banner and installs a handler that logs, and withoutAddressSecrets cuts queries
 * and fragments out of addresses. Cases write to the real log path, so initTestCase insists on a
 * temporary home, and cleanup uninstalls the handler and deletes the file before the next case.
 * The fatal path runs in a child copy of this program, chosen in main by an environment variable,
 * because qFatal ends the process.
 */
#include "app/LogHandler.h"

#include "TestHome.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QtTest>

class TestLogHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void logOption_data();
    void logOption();
    void messageLines_data();
    void messageLines();
    void criticalLineCarriesStackText();
    void startKeepsOrDropsOldFile_data();
    void startKeepsOrDropsOldFile();
    void fatalLineIsWrittenBeforeAbort();
    void addressesLoseQueryAndFragment_data();
    void addressesLoseQueryAndFragment();

private:
    static QByteArray readLog();
};

void TestLogHandler::initTestCase()
{
    QVERIFY2(TestSupport::homeIsTemporary(), "run through run-test.sh");
}

void TestLogHandler::cleanup()
{
    // Uninstalled before the file is removed, so messages after the case no longer reach the log
    // and the next case starts with no file.
    qInstallMessageHandler(nullptr);
    QFile::remove(logFilePath());
}

QByteArray TestLogHandler::readLog()
{
    QFile file(logFilePath());
    // A missing file reads as empty text, so a case that wrote nothing fails on its pattern rather
    // than on the open.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestLogHandler::logOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("enabled");

    // The switch must be a whole argument in exact case; its position and repeats do not matter,
    // and that includes the first entry, which usually holds the program path.
    QTest::newRow("none") << QStringList{"quillet"} << false;
    QTest::newRow("exact") << QStringList{"quillet", "--enable-log"} << true;
    QTest::newRow("among others") << QStringList{"quillet", "-x", "--enable-log", "file"} << true;
    QTest::newRow("twice") << QStringList{"quillet", "--enable-log", "--enable-log"} << true;
    QTest::newRow("as program path") << QStringList{"--enable-log"} << true;
    QTest::newRow("other case") << QStringList{"quillet", "--Enable-Log"} << false;
    QTest::newRow("appended") << QStringList{"quillet", "--enable-log=1"} << false;
    QTest::newRow("blank appended") << QStringList{"quillet", "--enable-log "} << false;
    QTest::newRow("single dash") << QStringList{"quillet", "-enable-log"} << false;
}

void TestLogHandler::logOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, enabled);
    QCOMPARE(logOptionGiven(arguments), enabled);
}

void TestLogHandler::messageLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("linePattern");

    // The %1 in the message must come out exactly as written, so the text is not used as a format
    // string.
    QTest::newRow("debug") << int(QtDebugMsg) << "hello %1 world"
                           << "^(?<date>.+) - Debug: hello %1 world\\n$";
    QTest::newRow("warning") << int(QtWarningMsg) << "careful"
                             << "^(?<date>.+) - Warning: careful\\n$";
    // An info message writes only a newline; this pattern then has no date group, and messageLines
    // skips the time check.
    QTest::newRow("info is an empty line") << int(QtInfoMsg) << "ignored"
                                           << "^\\n$";
    QTest::newRow("non-ASCII") << int(QtDebugMsg) << QString::fromUtf8("Größe ✓")
                               << QString::fromUtf8("^(?<date>.+) - Debug: Größe ✓\\n$");
}

void TestLogHandler::messageLines()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, linePattern);

    // The handler is called directly here, without startLogFile, so the log's folder is made
    // first.
    QDir().mkpath(QFileInfo(logFilePath()).absolutePath());
    // A second of margin on each side, since the stamp is read back with Qt::TextDate, which holds
    // whole seconds only.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    logMessageHandler(QtMsgType(type), QMessageLogContext(), message);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QString text = QString::fromUtf8(readLog());
    const QRegularExpressionMatch match = QRegularExpression(linePattern).match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    // captured returns empty for a group the pattern lacks, which is how the info row skips the
    // date check.
    if (!match.captured(QStringLiteral("date")).isEmpty()) {
        const QDateTime stamp = QDateTime::fromString(match.captured(QStringLiteral("date")), Qt::TextDate);
        QVERIFY2(stamp.isValid(), qPrintable(match.captured(QStringLiteral("date"))));
        QVERIFY(stamp >= before && stamp <= after);
    }
}

void TestLogHandler::criticalLineCarriesStackText()
{
    QDir().mkpath(QFileInfo(logFilePath()).absolutePath());
    // Installed for real so that qCritical goes through Qt's message machinery, and the stack
    // block shows the calls that led into the handler.
    qInstallMessageHandler(logMessageHandler);
    qCritical("disk on fire");
    qDebug("after");
    qInstallMessageHandler(nullptr);

    const QString text = QString::fromUtf8(readLog());
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() > 5, qPrintable(text));
    QVERIFY2(lines.at(0).endsWith(QLatin1String(" - Critical: disk on fire")), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Stack Trace:"));

    // Frames up to the empty line that closes the block, then the next message.
    const int end = lines.indexOf(QString(), 2);
    // end is the first empty line after the Stack Trace line; end > 2 demands at least one frame,
    // and the line after the empty one must be the next message.
    QVERIFY2(end > 2, qPrintable(text));
    QVERIFY2(lines.at(end + 1).endsWith(QLatin1String(" - Debug: after")), qPrintable(text));

    const QRegularExpression resolved(QStringLiteral("^(.+) - 0x[0-9a-f]+$"));
    const QRegularExpression bare(QStringLiteral("^0x[0-9a-f]+$"));
    QStringList names;
    // Each frame line is either a resolved name followed by a hex address, or a bare hex address;
    // only the resolved names are collected.
    for (int i = 2; i < end; ++i) {
        const QRegularExpressionMatch match = resolved.match(lines.at(i));
        if (match.hasMatch())
            names.append(match.captured(1));
        else
            QVERIFY2(bare.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }
    QVERIFY2(!names.isEmpty(), qPrintable(text));
    // The handler's own frame must appear exactly once among the resolved names.
    QVERIFY2(names.filter(QStringLiteral("logMessageHandler")).size() == 1, qPrintable(names.join('\n')));
}

void TestLogHandler::startKeepsOrDropsOldFile_data()
{
    QTest::addColumn<qint64>("oldSize"); // -1: no file and no desktop folder
    QTest::addColumn<bool>("oldKept");

    // The old file is kept and appended to up to and including 52428800 bytes, and dropped at
    // 52428801; the first row has no folder at all.
    QTest::newRow("no desktop folder") << qint64(-1) << false;
    QTest::newRow("small") << qint64(10) << true;
    QTest::newRow("exactly the limit") << qint64(52428800) << true;
    QTest::newRow("one byte over") << qint64(52428801) << false;
}

void TestLogHandler::startKeepsOrDropsOldFile()
{
    QFETCH(qint64, oldSize);
    QFETCH(bool, oldKept);

    const QString path = logFilePath();
    // The whole log folder is removed, so each row starts from only what it creates itself.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    if (oldSize >= 0) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.resize(oldSize)); // sparse: zero bytes
        old.close();
    }

    // In Qt's permission flags 0x6644 gives group and others read access, so the mode check below
    // proves that startLogFile narrows a file that was already there; the mask 0x0077 picks every
    // group and other bit.
    if (oldSize >= 0)
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    const QDateTime beforeStart = QDateTime::currentDateTime().addSecs(-1);
    startLogFile();
    const QDateTime afterStart = QDateTime::currentDateTime().addSecs(1);
    qDebug("first line");
    qInstallMessageHandler(nullptr);
    // Users pass the log on with bug reports: it is the owner's alone, also when it was there before.
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());

    QByteArray log = readLog();
    // When the old file is kept, its zero bytes must come first with the banner right after them,
    // which proves an append; when it is dropped, the text must start with the banner.
    if (oldKept) {
        QCOMPARE(log.left(oldSize), QByteArray(oldSize, '\0'));
        log = log.mid(oldSize);
    }
    const QString text = QString::fromUtf8(log);
    const QString cachePath = QWebEngineProfile::defaultProfile()->cachePath();
    // The banner is a start line with a dd-MM-yyyy hh:mm:ss stamp, then the default web profile's
    // cache path, escaped because a path may hold regex characters, then the one debug line and
    // nothing else.
    const QRegularExpression banner(
        QStringLiteral("^QUILLET STARTED - v2\\.2\\.0\\.0 - (\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d)\\n"
                       "Default Cache Path:%1\\n"
                       ".+ - Debug: first line\\n$")
            .arg(QRegularExpression::escape(cachePath)));
    const QRegularExpressionMatch match = banner.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text.left(400)));
    const QDateTime started = QDateTime::fromString(match.captured(1), QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    // Measured around the start itself: reading back a 50 MB log may take a while on a busy machine.
    QVERIFY(started >= beforeStart && started <= afterStart);
}

void TestLogHandler::addressesLoseQueryAndFragment_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");

    QTest::newRow("query and fragment")
        << "Navigation request to:  QUrl(\"https://shop.test/cart?session=abc123#pay\")"
        << "Navigation request to:  QUrl(\"https://shop.test/cart\")";
    QTest::newRow("fragment only") << "loaded http://127.0.0.1:8080/a/b#token=x done"
                                   << "loaded http://127.0.0.1:8080/a/b done";
    QTest::newRow("two addresses") << "from https://a.test/?t=1 to https://b.test/x?y=2&z=3"
                                   << "from https://a.test/ to https://b.test/x";
    QTest::newRow("in an error text")
        << "Error transferring https://cdn.test/i.png?sig=Zm9v - server replied: Not Found"
        << "Error transferring https://cdn.test/i.png - server replied: Not Found";
    QTest::newRow("plain text keeps its question") << "Replace screen 3? yes #2"
                                                   << "Replace screen 3? yes #2";
    QTest::newRow("address without secrets") << "https://site.test/page.html"
                                             << "https://site.test/page.html";
}

void TestLogHandler::addressesLoseQueryAndFragment()
{
    QFETCH(QString, message);
    QFETCH(QString, logged);
    // Checked directly and again through the handler, so what reaches the file is the cut text.
    QCOMPARE(withoutAddressSecrets(message), logged);

    QDir().mkpath(QFileInfo(logFilePath()).absolutePath());
    logMessageHandler(QtDebugMsg, QMessageLogContext(), message);
    QVERIFY(QString::fromUtf8(readLog()).endsWith(QStringLiteral(" - Debug: ") + logged + QLatin1Char('\n')));
}

void TestLogHandler::fatalLineIsWrittenBeforeAbort()
{
    // A fatal message ends the process, so it runs in a child: this program started with a switch.
    QProcess child;
    // The child gets this process's environment plus the switch and no arguments, so main takes
    // the fatal branch instead of running the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLET_TEST_FATAL"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    // qFatal aborts the child, which QProcess reports as a crash.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QString text = QString::fromUtf8(readLog());
    // The log must end with the fatal line, its stack block and the closing empty line, so
    // everything was written out before the abort.
    const QRegularExpression fatal(QStringLiteral("^QUILLET STARTED[^\\n]*\\nDefault Cache Path:[^\\n]*\\n"
                                                  ".+ - Debug: before\\n"
                                                  ".+ - Fatal: cannot go on\\nStack Trace:\\n"
                                                  "(?:[^\\n]+\\n)+\\n$"));
    QVERIFY2(fatal.match(text).hasMatch(), qPrintable(text.left(600)));
    QVERIFY(text.contains(QLatin1String("logMessageHandler")));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Checked before any test object exists: the child writes a banner and one debug line, then
    // calls qFatal, and never reaches qExec.
    if (qEnvironmentVariableIsSet("QUILLET_TEST_FATAL")) {
        startLogFile();
        qDebug("before");
        qFatal("cannot go on");
    }
    TestLogHandler test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestLogHandler.moc"
