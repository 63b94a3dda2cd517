// CPU at rest in the real main window: the editor on a tooltip step that shows its pulse, the editor on a
// text step, the capture page on a loopback page, and the library, each left alone for a stretch of time
// (20 s by default) after it settled. CPU is the time the program and its web engine processes spent, as
// a share of one core.
//
// bench_idle [--seconds N]
// Run by hand under a display (xvfb-run -a) with software rendering, as a laptop without a GPU draws; with
// QT_QPA_PLATFORM=offscreen nothing is composed and the figures say little.
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "editor/EditorView.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/PreviewPulseWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"

#include "BenchSupport.h"
#include "LoopbackHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace {

using BenchSupport::loadAverage;
using BenchSupport::print;
using BenchSupport::processTree;
using BenchSupport::screenHtml;
using BenchSupport::waitUntil;

// A demo of two screens: the first with a tooltip on its heading that shows its pulse, the second with a
// text step.
int writeProject(const QString &url)
{
    Project *project = Project::instance();
    const int id = project->addItem(url, QStringLiteral("At rest"), QString(), false, -1);
    if (id == -1 || !project->save())
        return -1;
    Document document;
    document.setFolderPath(project->itemFolderPath(id));
    document.setName(QStringLiteral("At rest"));
    for (int screen = 1; screen <= 2; ++screen) {
        DocumentPage *page = document.createPage();
        page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(screen));
        const QString folder = page->folderPath(document.folderPath());
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/index.html"));
        if (!file.open(QIODevice::WriteOnly) || file.write(screenHtml(screen, 24)) < 0)
            return -1;
        auto *step = new StepAction;
        step->setWidget(screen == 1 ? QStringLiteral("tooltip") : QStringLiteral("text"));
        step->setProperty(StepAction::OrderKey, screen);
        if (screen == 1) {
            step->setClass(2, QStringLiteral("quilletClass1-2"));
            step->box()->setPulseEnabled(true);
        }
        step->addDefaultTextItem();
        page->addStep(step);
    }
    return document.save() ? id : -1;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU ticks (user and system) of every process in the tree under root, by process id.
QHash<qint64, qint64> treeTicks(qint64 root)
{
    QHash<qint64, qint64> ticks;
    for (const qint64 pid : processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, ...; user and system time are fields 14 and 15 of the line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        ticks.insert(pid, fields.value(11).toLongLong() + fields.value(12).toLongLong());
    }
    return ticks;
}

// Leaves the program alone for the given time and prints its CPU as a share of one core.
void measure(const QString &what, int seconds)
{
    // Whatever the page was doing when it opened is over by then.
    runFor(3000);
    const qint64 self = QCoreApplication::applicationPid();
    const QHash<qint64, qint64> before = treeTicks(self);
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const double elapsedTicks = clock.nsecsElapsed() / 1e9 * double(sysconf(_SC_CLK_TCK));
    const QHash<qint64, qint64> after = treeTicks(self);
    qint64 all = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        all += it.value() - before.value(it.key(), 0);
    const qint64 own = after.value(self) - before.value(self);
    print(QStringLiteral("| %1 | %2 % | %3 % |")
              .arg(what)
              .arg(100.0 * own / elapsedTicks, 0, 'f', 1)
              .arg(100.0 * all / elapsedTicks, 0, 'f', 1));
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QStringLiteral("--help"))) {
        print(QStringLiteral("bench_idle [--seconds N]\n"
                             "CPU of the program left alone for N seconds (default 20) in the editor with a "
                             "pulse step and a text step, on the capture page and in the library.\n"
                             "Run under xvfb-run -a with software rendering."));
        return 0;
    }
    const int at = arguments.indexOf(QStringLiteral("--seconds"));
    const int seconds = at >= 0 ? qMax(1, arguments.value(at + 1).toInt()) : 20;

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QApplication app(argc, argv);
    registerInterfaceFonts();
    QCoreApplication::setOrganizationName(QStringLiteral("Brantor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));

    QTemporaryDir site;
    QFile page(site.filePath(QStringLiteral("index.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write(screenHtml(1, 24)) < 0)
        return 1;
    page.close();
    LoopbackHttpServer server;
    if (!server.start())
        return 1;
    server.setRootFolder(site.path());

    Project::instance()->load();
    const int id = writeProject(server.url().toString());
    if (id == -1) {
        print(QStringLiteral("could not write the project"));
        return 1;
    }
    MainWindow window;
    window.show();
    window.completeStartup();
    // No tip over the capture page while it is measured.
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);

    print(QStringLiteral("load average at the start: ") + loadAverage());
    print(QStringLiteral("%1 s each, after 3 s to settle; CPU as a share of one core").arg(seconds));
    print(QStringLiteral("| page | program | with its web engine processes |"));
    print(QStringLiteral("|---|---|---|"));

    window.editProject(id, false);
    EditorView *editor = window.editorPage();
    const auto pulseShown = [editor] {
        PreviewOverlayWidget *preview = editor->preview();
        return !editor->isLoading() && preview && preview->pulse() && preview->pulse()->isVisible();
    };
    if (!waitUntil(pulseShown, 60000)) {
        print(QStringLiteral("the editor did not show the tooltip step with its pulse"));
        return 1;
    }
    measure(QStringLiteral("editor, tooltip step with its pulse"), seconds);

    const int first = editor->currentPage();
    editor->form()->ui_btnNextScreen->click();
    if (!waitUntil([editor, first] { return editor->currentPage() != first && !editor->isLoading(); },
                   30000)) {
        print(QStringLiteral("the editor did not open its second screen"));
        return 1;
    }
    measure(QStringLiteral("editor, text step"), seconds);

    window.addScreens(id);
    measure(QStringLiteral("capture page"), seconds);

    window.goToLibrary(-1);
    measure(QStringLiteral("library"), seconds);
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return 0;
}
