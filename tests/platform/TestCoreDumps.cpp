// Core dumps of a program that holds passwords: each case crashes a child of this program on purpose,
// with core dumps allowed by its limits as a user may have set them.
#include "platform/CoreDumps.h"
#include "platform/StackTrace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char kCrashSwitch[] = "QUILLET_TEST_CRASH";

bool coreFilesIn(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files).isEmpty();
}

} // namespace

// In the child: core dumps on as far as the limits go, then what the case asks, a call stack, a crash.
// Not in the anonymous namespace: the call stack names exported functions only.
[[noreturn]] void crashOnPurpose(bool holdingSecrets)
{
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CORE, &limit);
    if (holdingSecrets)
        keepSecretsOutOfCoreDumps();
    std::printf("dumps allowed: %d\n%s\n", coreDumpsAllowed() ? 1 : 0, qPrintable(stackTraceText()));
    std::fflush(stdout);
    std::abort();
}

class TestCoreDumps : public QObject
{
    Q_OBJECT

private slots:
    void crashWritesNoCoreWhileSecretsAreHeld_data();
    void crashWritesNoCoreWhileSecretsAreHeld();
};

void TestCoreDumps::crashWritesNoCoreWhileSecretsAreHeld_data()
{
    QTest::addColumn<bool>("holdingSecrets");

    QTest::newRow("before any secret") << false;
    QTest::newRow("secrets held") << true;
}

void TestCoreDumps::crashWritesNoCoreWhileSecretsAreHeld()
{
    QFETCH(bool, holdingSecrets);

    QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
    const bool dumpsToFolder = pattern.open(QIODevice::ReadOnly) && !pattern.readAll().startsWith('|');
    rlimit limit{};
    const bool limitAllows = getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max != 0;

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashSwitch),
                       holdingSecrets ? QStringLiteral("secrets") : QStringLiteral("none"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder.path());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The crash log's call stack is made in the process, dumps or not.
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    QVERIFY2(output.contains(QLatin1String("crashOnPurpose")), qPrintable(output));
    QVERIFY2(output.startsWith(holdingSecrets ? QLatin1String("dumps allowed: 0")
                                              : QLatin1String("dumps allowed: 1")),
             qPrintable(output.left(40)));

    if (holdingSecrets) {
        QVERIFY(!coreFilesIn(folder.path()));
    } else if (dumpsToFolder && limitAllows) {
        // Shows that this system writes core files where the other case finds none.
        QTRY_VERIFY(coreFilesIn(folder.path()));
    } else {
        QSKIP("This system writes no core files into the working folder, so their absence proves nothing");
    }
}

int main(int argc, char *argv[])
{
    const QByteArray crash = qgetenv(kCrashSwitch);
    if (!crash.isEmpty())
        crashOnPurpose(crash == "secrets");
    QCoreApplication application(argc, argv);
    TestCoreDumps test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCoreDumps.moc"
