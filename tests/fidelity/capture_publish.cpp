// Captures live pages the way the program does and builds their publications, for the fidelity test that
// compares them in Chromium. For each "name=address" argument: a demo in the library (below HOME, which the
// test runner makes temporary), one screen captured in the capture page's real WebEngine view, one text step
// on it without a backdrop, and the publication build. Prints one line per demo: name, a tab, the
// publication folder, a tab, the captured screen's folder. Exits non-zero when any part fails.
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "publish/UploadObject.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

namespace {

const int kLoadTimeoutMs = 30000;
const int kCaptureTimeoutMs = 90000;

bool fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

bool capture(QWebEngineProfile *profile, int id)
{
    CaptureScreensWidget page;
    page.setProfile(profile);
    page.prepareView();
    // The viewport the comparison uses.
    page.resize(1280, 900);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return fail(QStringLiteral("The capture page was not shown."));
    QSignalSpy loaded(page.webView(), &WebView::pageLoaded);
    page.setCurrentDocument(id);
    if (!loaded.wait(kLoadTimeoutMs))
        return fail(QStringLiteral("The page did not load."));
    QTest::mouseClick(page.bottomBar()->captureButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&page] { return !page.isCapturing(); }, kCaptureTimeoutMs))
        return fail(QStringLiteral("The capture did not end."));
    QTest::mouseClick(page.ui_doneCapture, Qt::LeftButton);
    return true;
}

bool addStep(int id, QString *screenFolder)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document || document->pageCount() != 1)
        return fail(QStringLiteral("The capture left no screen."));
    *screenFolder = document->page(1)->folderPath(document->folderPath());
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("text"));
    step->setProperty(StepAction::OrderKey, 1);
    step->background()->setProperty("background", false);
    document->page(1)->addStep(step);
    return document->save() || fail(document->lastErrorText());
}

bool publish(int id, QString *folder)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document)
        return fail(QStringLiteral("The demo could not be opened."));
    UploadObject upload(document.get(), id);
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    if (!finished.wait(60000) || !finished.first().first().toBool())
        return fail(QStringLiteral("The publication build failed: ") + upload.errorText());
    // The upload that follows has no profile to go to and ends by itself.
    QTest::qWaitFor([&upload] { return upload.isIdle(); }, 10000);
    *folder = upload.publicationFolder();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);
    makePath(projectsFolderPath());
    Project::instance()->clear();
    auto *profile = new QWebEngineProfile(&app);

    bool ok = true;
    for (const QString &argument : app.arguments().mid(1)) {
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const QString address = argument.section(QLatin1Char('='), 1);
        const int id = Project::instance()->addItem(address, name, QString(), false, -1);
        QString folder;
        QString screenFolder;
        if (id < 0 || !Project::instance()->save()) {
            ok = fail(QStringLiteral("No demo for ") + name);
            continue;
        }
        if (!capture(profile, id) || !addStep(id, &screenFolder) || !publish(id, &folder)) {
            ok = fail(QStringLiteral("No publication for ") + name);
            continue;
        }
        std::printf("%s\t%s\t%s\n", qPrintable(name), qPrintable(folder), qPrintable(screenFolder));
        std::fflush(stdout);
    }
    // Pages are released by the engine a moment after their views; the profile goes after them.
    QTest::qWait(0);
    delete profile;
    return ok ? 0 : 1;
}
