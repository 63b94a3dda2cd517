// Start-up and editor figures of the real program.
//
// bench_startup [--rounds N] [--screens N]
//   window:  runs the quillet program N times with one temporary HOME (the first run is a warm-up
//            that installs the store files) and times each from its start to its first window shown.
//   paint:   starts a process N times that begins as the program does, once with an empty library
//            (the first-run page) and once with a demo in it (the library page), and times each from
//            the process's start to its window's first expose and to the end of its first paint.
//   editor:  in this process, with the program's own main window, opens a project of 100 screens in
//            the editor (until its first screen has loaded), then switches screens; memory is the
//            resident size of this process and of its web engine helper processes after that.
// Run by hand under a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/ProgramTranslations.h"
#include "model/Project.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineProfile>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <time.h>
#include <unistd.h>

namespace {

using BenchSupport::loadAverage;
using BenchSupport::median;
using BenchSupport::print;
using BenchSupport::processTree;
using BenchSupport::residentKiB;
using BenchSupport::screenHtml;
using BenchSupport::timeWindowStarts;
using BenchSupport::waitUntil;

// One project of `screens` screens with three steps each, registered in the library index.
int writeProject(int screens)
{
    Project *project = Project::instance();
    const int id =
        project->addItem(QStringLiteral("https://127.0.0.1/"), QStringLiteral("Large"), QString(), false, -1);
    if (id == -1 || !project->save())
        return -1;
    Document document;
    document.setFolderPath(project->itemFolderPath(id));
    document.setName(QStringLiteral("Large"));
    int order = 1;
    for (int screen = 1; screen <= screens; ++screen) {
        DocumentPage *page = document.createPage();
        page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(screen));
        const QString folder = page->folderPath(document.folderPath());
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/index.html"));
        if (!file.open(QIODevice::WriteOnly) || file.write(screenHtml(screen, 120)) < 0)
            return -1;
        for (int n = 0; n < 3; ++n) {
            auto *step = new StepAction;
            step->setWidget(QStringLiteral("text"));
            step->setProperty(StepAction::OrderKey, order++);
            step->addDefaultTextItem();
            page->addStep(step);
        }
    }
    return document.save() ? id : -1;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const char kStartedAt[] = "QUILLET_BENCH_STARTED_NS";
const char kPaintChild[] = "--first-paint-child";
const char kSeedChild[] = "--seed-library";

// The child of the paint figures: the program's own start (without the single-instance guard and the
// log), which prints the milliseconds from its process's start to the first expose of its window and
// to the end of that expose, in which the window paints, and ends.
int runPaintChild(int argc, char *argv[])
{
    const qint64 started = qEnvironmentVariable(kStartedAt).toLongLong();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QApplication app(argc, argv);
    installProgramTranslations();
    registerInterfaceFonts();
    QCoreApplication::setOrganizationName(QStringLiteral("Brantor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MainWindow/quillet.ico")));
    MainWindow window;
    window.show();
    struct FirstExpose : QObject
    {
        qint64 started = 0;
        qint64 exposed = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && exposed < 0) {
                exposed = monotonicNs();
                // The window paints while this expose is handled; the timer fires after that.
                QTimer::singleShot(0, this, [this] {
                    print(QStringLiteral("%1 %2")
                              .arg((exposed - started) / 1e6)
                              .arg((monotonicNs() - started) / 1e6));
                    QCoreApplication::exit(0);
                });
            }
            return false;
        }
    } watcher;
    watcher.started = started;
    window.windowHandle()->installEventFilter(&watcher);
    return QApplication::exec();
}

// Medians of the paint child's two figures over `rounds` starts with HOME at home, after one warm-up.
QPair<double, double> timeFirstPaints(const QString &home, int rounds)
{
    QVector<double> exposed;
    QVector<double> painted;
    for (int round = 0; round <= rounds; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QString::fromLatin1(kStartedAt), QString::number(monotonicNs()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                    {QString::fromLatin1(kPaintChild)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return {-1, -1};
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
        if (round > 0) {
            exposed << figures.value(0).toDouble();
            painted << figures.value(1).toDouble();
        }
    }
    return {median(exposed), median(painted)};
}

// What a process is, for the breakdown: the web engine's helpers name their role with --type=.
QString processRole(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> words = file.readAll().split('\0');
    QString role = QFileInfo(QString::fromLocal8Bit(words.value(0))).fileName();
    for (const QByteArray &word : words) {
        if (word.startsWith("--type="))
            role += QLatin1Char(' ') + QString::fromLatin1(word.mid(7));
    }
    return role;
}

// Resident size of a process and all its descendants (the web engine's helper processes), with one
// line per process in `breakdown`.
qint64 treeResidentKiB(qint64 root, QStringList *breakdown = nullptr)
{
    qint64 total = 0;
    for (const qint64 pid : processTree(root)) {
        const qint64 kib = residentKiB(pid);
        total += kib;
        if (breakdown)
            breakdown->append(
                QStringLiteral("  %1 MB  %2").arg(kib / 1024.0, 5, 'f', 0).arg(processRole(pid)));
    }
    return total;
}

int runEditorFigures(int screens, int switches)
{
    const int id = writeProject(screens);
    if (id == -1) {
        print(QStringLiteral("could not write the project"));
        return 1;
    }
    MainWindow window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    // The web engine starts after the window's first paint; time it on its own.
    window.completeStartup();
    print(QStringLiteral("rest of the start (web engine, content fonts): %1 ms")
              .arg(clock.nsecsElapsed() / 1e6, 0, 'f', 0));
    clock.restart();
    // The editor page is built on first use, as when the user first opens a project.
    window.editProject(id, false);
    EditorView *editor = window.editorPage();
    if (!waitUntil([&] { return !editor->isLoading(); }, 60000)) {
        print(QStringLiteral("the editor did not load its first screen"));
        return 1;
    }
    print(QStringLiteral("open %1-screen project in the editor: %2 ms")
              .arg(screens)
              .arg(clock.nsecsElapsed() / 1e6, 0, 'f', 0));

    QVector<double> switchTimes;
    QPushButton *next = editor->form()->ui_btnNextScreen;
    for (int n = 0; n < switches && next->isEnabled(); ++n) {
        const int from = editor->currentPage();
        clock.restart();
        next->click();
        if (!waitUntil([&] { return editor->currentPage() != from && !editor->isLoading(); }, 30000)) {
            print(QStringLiteral("screen switch %1 did not end").arg(n + 1));
            return 1;
        }
        switchTimes.append(clock.nsecsElapsed() / 1e6);
    }
    print(QStringLiteral("screen switch (median of %1): %2 ms, slowest %3 ms")
              .arg(switchTimes.size())
              .arg(median(switchTimes), 0, 'f', 0)
              .arg(*std::max_element(switchTimes.cbegin(), switchTimes.cend()), 0, 'f', 0));
    const qint64 self = residentKiB(QCoreApplication::applicationPid());
    QStringList breakdown;
    const qint64 all = treeResidentKiB(QCoreApplication::applicationPid(), &breakdown);
    print(QStringLiteral("memory after opening: %1 MB in the program, %2 MB with its web engine processes")
              .arg(self / 1024.0, 0, 'f', 0)
              .arg(all / 1024.0, 0, 'f', 0));
    print(breakdown.join(QLatin1Char('\n')));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kPaintChild) == 0)
        return runPaintChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kSeedChild) == 0) {
        QCoreApplication app(argc, argv);
        Project::instance()->load();
        return writeProject(2) == -1 ? 1 : 0;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QStringLiteral("--help"))) {
        print(QStringLiteral(
            "bench_startup [--rounds N] [--screens N]\n"
            "Times the program's start to its first window (needs an X display and xdotool),\n"
            "then opens an N-screen project (default 100) in the editor and switches screens."));
        return 0;
    }
    const auto option = [&](const QString &name, int fallback) {
        const int at = arguments.indexOf(name);
        return at >= 0 ? arguments.value(at + 1).toInt() : fallback;
    };
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), 5));
    const int screens = std::max(2, option(QStringLiteral("--screens"), 100));

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // The web engine refuses its sandbox to root, as on a build machine.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    print(QStringLiteral("load average at the start: ") + loadAverage());
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        print(QStringLiteral("no display: window start-up times skipped"));
    } else {
        const QTemporaryDir windowHome;
        const QVector<double> starts =
            timeWindowStarts(QStringLiteral(QUILLET_PROGRAM), windowHome.path(), rounds, 30000);
        if (!starts.isEmpty())
            print(QStringLiteral("warm start to first window (median of %1): %2 ms")
                      .arg(starts.size())
                      .arg(median(starts), 0, 'f', 0));
    }

    if (!qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen") {
        const auto printFirstPaints = [rounds](const QString &page, const QString &home) {
            const QPair<double, double> times = timeFirstPaints(home, rounds);
            print(QStringLiteral("%1 window exposed at %2 ms, first paint done at %3 ms")
                      .arg(QStringLiteral("%1, median of %2:").arg(page).arg(rounds), -28)
                      .arg(times.first, 0, 'f', 0)
                      .arg(times.second, 0, 'f', 0));
        };
        const QTemporaryDir firstRunHome;
        printFirstPaints(QStringLiteral("first-run page"), firstRunHome.path());
        // A demo in the library opens the library page.
        const QTemporaryDir libraryHome;
        {
            QProcess seed;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), libraryHome.path());
            seed.setProcessEnvironment(environment);
            seed.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                       {QString::fromLatin1(kSeedChild)});
            seed.waitForFinished(60000);
        }
        printFirstPaints(QStringLiteral("library page"), libraryHome.path());
    }

    // As the program starts: the shared GL context is made with the web engine.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QApplication app(argc, argv);
    registerInterfaceFonts();
    QCoreApplication::setOrganizationName(QStringLiteral("Brantor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    const int result = runEditorFigures(screens, 10);
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return result;
}
