// Loading a large library index, and opening and saving a large project.
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// With these sizes, the project holds 100 × 20 = 2,000 steps and the index holds 1,000 entries.
constexpr int kIndexEntries = 1000;
constexpr int kScreens = 100;
constexpr int kStepsPerScreen = 20;

void writeIndex()
{
    QJsonArray entries;
    for (int id = 1; id <= kIndexEntries; ++id) {
        // Every tenth entry is a group holding the nine entries after it.
        const int group = (id - 1) / 10 * 10 + 1;
        // Group ids are 1, 11, 21 and so on. Groups get order group/10+1 (id 1 gives 1, id 11
        // gives 2), while members get id-group, which is 1 to 9 inside their group.
        const bool isGroup = id == group;
        entries.append(QJsonObject{{"id", id},
                                   {"parent", isGroup ? -1 : group},
                                   {"name", QStringLiteral("Demo %1").arg(id)},
                                   {"url", QStringLiteral("https://127.0.0.1/page/%1").arg(id)},
                                   {"folder", Project::folderNameForNumber(id)},
                                   {"type", isGroup ? "group" : "single"},
                                   {"order", isGroup ? group / 10 + 1 : id - group}});
    }
    // loadIndex rejects any load that does not yield exactly kIndexEntries items.
    writeStoreFile(Project::indexFilePath(), QJsonObject{{"copyright", storeCopyrightText()},
                                                         {"app.version", "2.2.0.0"},
                                                         {"document.version", "1.1"},
                                                         {"projects", entries}});
}

// Two fixed folders: 00000002 holds the project with thumbnails and 00000001 the one without.
QString projectFolder(bool thumbnails)
{
    return projectsFolderPath() + (thumbnails ? "00000002" : "00000001");
}

// Step order runs from 1 to 2,000 across the whole document, not per screen. Every page with
// thumbnails shares the same 320×200 image.
void writeProject(bool thumbnails)
{
    Document document;
    document.setFolderPath(projectFolder(thumbnails));
    document.setName(QStringLiteral("Large"));
    int order = 1;
    QImage thumbnail(320, 200, QImage::Format_RGB32);
    thumbnail.fill(QColor(38, 55, 85));
    for (int screen = 1; screen <= kScreens; ++screen) {
        DocumentPage *page = document.createPage();
        page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(screen));
        // The screen folder is created before save writes into it.
        QDir().mkpath(page->folderPath(document.folderPath()));
        if (thumbnails)
            page->setProperty(DocumentPage::ThumbnailKey, thumbnail);
        for (int n = 0; n < kStepsPerScreen; ++n) {
            auto *step = new StepAction;
            step->setWidget(QStringLiteral("walkthrough"));
            step->setProperty(StepAction::OrderKey, order++);
            step->addDefaultTextItem();
            step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
            page->addStep(step);
        }
    }
    document.save();
}

// Each iteration builds and loads a fresh Project, so the timing includes reading the index file.
void loadIndex(benchmark::State &state)
{
    for (auto _ : state) {
        Project project;
        if (!project.load() || project.items().size() != kIndexEntries)
            state.SkipWithError("index did not load");
    }
}

// Argument 0 or 1 selects the folder without or with thumbnails. A load that fails or yields other
// than 2,000 steps marks the run as an error.
void openDocument(benchmark::State &state)
{
    const bool thumbnails = state.range(0) != 0;
    for (auto _ : state) {
        Document document;
        document.setFolderPath(projectFolder(thumbnails));
        if (!document.load() || document.stepCount() != kScreens * kStepsPerScreen)
            state.SkipWithError("document did not load");
    }
}

// The document is loaded once, outside the timed loop, so each iteration measures save alone.
void saveDocument(benchmark::State &state)
{
    const bool thumbnails = state.range(0) != 0;
    Document document;
    document.setFolderPath(projectFolder(thumbnails));
    document.load();
    for (auto _ : state) {
        if (!document.save())
            state.SkipWithError("document did not save");
    }
}

// Drops debug messages and writes every other type to stderr, keeping the benchmark table
// readable.
void silentDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

BENCHMARK(loadIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(openDocument)->Arg(0)->Arg(1)->ArgName("thumbnails")->Unit(benchmark::kMillisecond);
BENCHMARK(saveDocument)->Arg(0)->Arg(1)->ArgName("thumbnails")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The library root follows HOME: keep every file in a temporary home.
    QTemporaryDir home;
    // Without a temporary home, nothing can be written in isolation, so the run stops with status
    // 1.
    if (!home.isValid())
        return 1;
    // HOME is set before QCoreApplication exists and before projectsFolderPath or any index path
    // is computed.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(silentDebug);
    // All fixtures are written before benchmark::Initialize, so no benchmark measures their
    // creation.
    QDir().mkpath(projectsFolderPath());
    writeIndex();
    writeProject(false);
    writeProject(true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
