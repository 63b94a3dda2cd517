// Opening a stored screen in the editor, with 0, 3 and 31 frames, against a bare view that loads the same
// file: the editor adds its bridge, its scripts in the top frame and its frame script in every frame.
// Each round waits on the event loop without sleeping, as the program's own loop does.
// Run offscreen: build/benchmarks/editor_load/bench_editor_load
#include "BrowserTestKit.h"
#include "EditorFixture.h"

#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 60000;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A captured screen's page with `frames` frames, each holding a short document of its own, as the saver
// stores frames (inline).
QByteArray screenWithFrames(int frames)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Frames</title><style>"
                      "body { font: 15px sans-serif; margin: 20px; } iframe { width: 300px; height: 80px; }"
                      "</style></head><body><h1 class=\"quilletClass1-2\">A screen with frames</h1>";
    for (int n = 0; n < 8; ++n)
        html += "<p>A paragraph of the page around its frames, long enough to wrap on the line.</p>";
    for (int n = 1; n <= frames; ++n)
        html += QStringLiteral("<iframe name=\"frame%1\" srcdoc=\"&lt;p&gt;Frame %1 and its text&lt;/p&gt;\">"
                               "</iframe>")
                    .arg(n)
                    .toUtf8();
    return html + "</body></html>";
}

// The demo with one screen of `frames` frames, in a library made afresh; its screen's file.
int demoWithFrames(int frames, QString *screen)
{
    const int id =
        EditorFixture::makeDemo(QStringLiteral("Frames %1").arg(frames), {screenWithFrames(frames)});
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document || document->pageCount() != 1)
        return -1;
    *screen = document->page(1)->folderPath(document->folderPath()) + QStringLiteral("/index.html");
    return id;
}

QWebEngineProfile *profile()
{
    static QWebEngineProfile *shared = new QWebEngineProfile(qApp);
    return shared;
}

// The editor opening the demo's screen until it can take a step: the page loaded, the bridge and the
// editor's scripts answered in the top frame, the step list built.
void editorOpensScreen(benchmark::State &state)
{
    QString screen;
    const int id = demoWithFrames(int(state.range(0)), &screen);
    if (id < 0) {
        state.SkipWithError("no demo");
        return;
    }
    std::unique_ptr<EditorView> editor(EditorFixture::openEditor(profile(), id));
    if (!BrowserTestKit::waitUntil([&] { return !editor->isLoading(); }, kTimeoutMs)) {
        state.SkipWithError("the editor did not load the screen");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        editor->setCurrentDocument(id);
        editor->updateView();
        if (!BrowserTestKit::waitUntil([&] { return !editor->isLoading(); }, kTimeoutMs)) {
            state.SkipWithError("the editor did not load the screen");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// A plain view of the same size loading the same file until its load finished.
void bareViewLoadsScreen(benchmark::State &state)
{
    QString screen;
    if (demoWithFrames(int(state.range(0)), &screen) < 0) {
        state.SkipWithError("no demo");
        return;
    }
    QWebEngineView view;
    view.setPage(new QWebEnginePage(profile(), &view));
    view.resize(1332, 846);
    view.show();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!BrowserTestKit::loadAndWait(&view, QUrl::fromLocalFile(screen))) {
            state.SkipWithError("the view did not load the screen");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(editorOpensScreen)
    ->ArgName("frames")
    ->Arg(0)
    ->Arg(3)
    ->Arg(31)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareViewLoadsScreen)
    ->ArgName("frames")
    ->Arg(0)
    ->Arg(3)
    ->Arg(31)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Named as the test runner names its homes: the library fixture empties only such a home's library.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quillet-test.XXXXXX"));
    if (!home.isValid())
        return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The engine's sandbox refuses to run for root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    MessageBox::setNextAnswer(QMessageBox::Ok);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine releases the pages a moment after their views; the profile goes after them.
    QCoreApplication::processEvents();
    delete profile();
    return 0;
}
