// How long the editor takes from opening a screen to a step added on it, for screen pages of several
// sizes made as a capture makes a page of photographs: pictures inlined as data addresses.
//
// bench_screen_page [--sizes 32,64,128] [--rounds N] [--kind pictures|markup]
//   For each size (in MB): a demo whose one screen is a page of that size, opened in the editor as the
//   program opens it: a page of photographs (pictures), or one whose bulk is markup, text in many
//   elements, as a long captured article or table is (markup); the figures are the time until Add step can be
//   used (the page and the editor's scripts are in) and until the new step is in the list, with the memory of
//   the web engine then. A page over the bound on a screen page's size is refused by the editor: it says so.
// Run by hand with HOME set to an empty temporary folder (the demos go into its library), with
// QT_QPA_PLATFORM=offscreen or under a display.
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StoreFile.h"
#include "widgets/MessageBox.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QWebEngineProfile>

#include <unistd.h>

#include "ui_EditorView.h"

namespace {

using BenchSupport::loadAverage;
using BenchSupport::median;
using BenchSupport::print;
using BenchSupport::processTree;
using BenchSupport::residentKiB;
using BenchSupport::waitUntil;

// A photograph's worth of noise as a PNG of about `bytes` bytes: noise does not compress, as photographs
// hardly do.
QByteArray noisePicture(qint64 bytes, quint32 seed)
{
    const int side = std::max(1, int(std::sqrt(bytes / 3.0)));
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return buffer.data();
}

// A page of at most `megabytes` MB, within a little of it: a heading, text, and pictures of up to 6 MB
// each inlined as a capture inlines them (as base64 text, a third larger).
QByteArray largePage(int megabytes)
{
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    QByteArray page = "<!DOCTYPE html><html><head><title>Photographs</title></head><body>"
                      "<h1 class=\"quilletClass1-2\">Photographs</h1>";
    for (int n = 0;; ++n) {
        // What is left, less room for the markup and the PNG's own overhead.
        const qint64 left = (target - page.size()) * 3 / 4 - 256 * 1024;
        if (left < 64 * 1024)
            break;
        page += "<p class=\"quilletClass1-" + QByteArray::number(n + 3) + "\">Photograph " +
                QByteArray::number(n) + "</p><img width=\"400\" height=\"300\" src=\"data:image/png;base64," +
                noisePicture(std::min<qint64>(left, 6 * 1024 * 1024), quint32(n + 1)).toBase64() + "\">";
    }
    return page + "</body></html>";
}

// A page of `megabytes` MB whose bulk is elements with text, styled and classed as a capture leaves them.
QByteArray markupPage(int megabytes)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Article</title></head><body>";
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    for (int n = 0; page.size() < target; ++n) {
        page += "<div class=\"quilletClass1-" + QByteArray::number(n) + "\" style=\"color: rgb(" +
                QByteArray::number(n % 256) + ", 40, 60); margin: 2px 0\"><span>Paragraph " +
                QByteArray::number(n) + " of the article, with a little more text to read.</span></div>";
    }
    return page + "</body></html>";
}

int writeDemo(int megabytes, bool markup)
{
    Project *project = Project::instance();
    const QString name = QStringLiteral("Page of %1 MB").arg(megabytes);
    const int id = project->addItem(QStringLiteral("https://127.0.0.1/"), name, QString(), false, -1);
    if (id == -1 || !project->save())
        return -1;
    Document document;
    document.setFolderPath(project->itemFolderPath(id));
    document.setName(name);
    DocumentPage *page = document.createPage();
    page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(1));
    const QString folder = page->folderPath(document.folderPath());
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/index.html"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(markup ? markupPage(megabytes) : largePage(megabytes)) < 0)
        return -1;
    return document.save() ? id : -1;
}

void measure(QWebEngineProfile *profile, int megabytes, int rounds, bool markup)
{
    const int id = writeDemo(megabytes, markup);
    if (id == -1) {
        print(QStringLiteral("%1 MB: the demo could not be written").arg(megabytes));
        return;
    }
    const qint64 size =
        QFileInfo(Project::instance()->itemFolderPath(id) + QStringLiteral("/Screen001/index.html")).size();
    QVector<double> ready;
    QVector<double> added;
    double engineMegabytes = 0;
    for (int round = 0; round < rounds; ++round) {
        MessageBox::clearShownTexts();
        QElapsedTimer clock;
        clock.start();
        auto *editor = new EditorView;
        editor->resize(1332, 846);
        editor->setProfile(profile);
        editor->prepareView();
        editor->show();
        editor->setCurrentDocument(id);
        editor->updateView();
        QPushButton *addStep = editor->form()->ui_btnAddStep;
        const bool loaded = waitUntil([&] { return !editor->isLoading() && addStep->isEnabled(); }, 180000);
        if (!loaded || !MessageBox::shownTexts().isEmpty()) {
            print(QStringLiteral("%1 MB (%2): not shown in the editor: %3")
                      .arg(megabytes)
                      .arg(fileSizeText(size))
                      .arg(MessageBox::shownTexts().value(0, QStringLiteral("no load in 180 s"))));
            delete editor;
            return;
        }
        ready << clock.nsecsElapsed() / 1e9;
        const int rows = editor->form()->ui_layoutItemSteps->count();
        addStep->click();
        if (!waitUntil([&] { return editor->form()->ui_layoutItemSteps->count() > rows; }, 60000)) {
            print(QStringLiteral("%1 MB: the step was not added").arg(megabytes));
            delete editor;
            return;
        }
        added << clock.nsecsElapsed() / 1e9;
        qint64 engine = 0;
        for (const qint64 pid : processTree(QCoreApplication::applicationPid()))
            engine += residentKiB(pid);
        engineMegabytes = engine / 1024.0;
        delete editor;
        waitUntil([] { return false; }, 500);
    }
    print(QStringLiteral("%1 MB (%2): Add step usable after %3 s, step added after %4 s (median of %5); "
                         "%6 MB resident with the web engine")
              .arg(megabytes)
              .arg(fileSizeText(size))
              .arg(median(ready), 0, 'f', 1)
              .arg(median(added), 0, 'f', 1)
              .arg(ready.size())
              .arg(engineMegabytes, 0, 'f', 0));
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto option = [&](const QString &name, const QString &fallback) {
        const int at = arguments.indexOf(name);
        return at >= 0 ? arguments.value(at + 1) : fallback;
    };
    QList<int> sizes;
    for (const QString &size : option(QStringLiteral("--sizes"), QStringLiteral("32,64,128")).split(','))
        sizes << size.toInt();
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("3")).toInt());
    const bool markup =
        option(QStringLiteral("--kind"), QStringLiteral("pictures")) == QLatin1String("markup");

    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    makePath(projectsFolderPath());
    Project::instance()->clear();
    auto *profile = new QWebEngineProfile(&app);
    print(QStringLiteral("bound on a screen page: %1 MB; pages of %2")
              .arg(StoreFileLimit::kScreenPage / (1024 * 1024))
              .arg(markup ? QStringLiteral("markup") : QStringLiteral("pictures")));
    print(QStringLiteral("load average at the start: ") + loadAverage());
    for (const int megabytes : std::as_const(sizes))
        measure(profile, megabytes, rounds, markup);
    print(QStringLiteral("load average at the end: ") + loadAverage());
    waitUntil([] { return false; }, 0);
    delete profile;
    return 0;
}
