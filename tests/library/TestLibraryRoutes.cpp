/*
 * End-to-end check of the route from the library page to the capture page and back, driven through
 * a real main window. The library is seeded with one top-level project whose address is the
 * loopback server's root page. The test then clicks Add, waits for the capture page's web view to
 * load that page, captures one screen, and presses Done. Back on the library, it checks the
 * counter, the new card, the edit button and the saved document. initTestCase must run first,
 * because it sets up the server route and the pre-set message box answer that the route relies on.
 */
#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include "app/MainWindow.h"
#include "ui_MainWindow.h"

#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "library/LibraryBottomBar.h"
#include "library/LibraryScreenWidget.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "widgets/MessageBox.h"

#include <QScopedPointer>
#include <QSignalSpy>
#include <QTest>

// The library page driven through the main window, as the user goes from page to page.
class TestLibraryRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addScreensThroughCapturePage();

private:
    // Serves the single HTML page the seeded project points to; its url() becomes the project's
    // address, so capture never leaves the machine.
    LoopbackHttpServer m_server;
};

void TestLibraryRoutes::initTestCase()
{
    // Refuses to run unless the home folder is a temporary one, since the test writes a real
    // library index and project folders there.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/"), 200,
                      "<!DOCTYPE html><html><head><title>Site</title></head>"
                      "<body><h1>Welcome</h1><p>A page to capture.</p></body></html>");
    // Any message box shown during the route is answered Ok at once instead of blocking the test.
    MessageBox::setNextAnswer(QMessageBox::Ok);
}

void TestLibraryRoutes::addScreensThroughCapturePage()
{
    // A library with one project and no screens yet, opened as on a later start.
    QVERIFY(makePath(projectsFolderPath()));
    Project *project = Project::instance();
    // The project singleton may still hold entries from earlier state, so it is emptied before the
    // one project is added; parent -1 places the entry at the top level.
    project->clear();
    const int id =
        project->addItem(m_server.url().toString(), QStringLiteral("Routed"), QString(), false, -1);
    // A positive id means the entry was added; save() then writes the index that the new
    // MainWindow reads on start.
    QVERIFY(id > 0);
    QVERIFY(project->save());

    QScopedPointer<MainWindow> window(new MainWindow);
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);
    window->resize(1300, 900);
    window->show();
    Ui::MainWindowClass *form = window->form();
    LibraryWidget *library = window->libraryPage();
    QCOMPARE(form->ui_stackedWidget->currentWidget(), library);
    // The panel's document is loaded after the selection settles in the event loop, so it is
    // polled for rather than checked at once.
    QUILLET_TRY_VERIFY(library->panelDocument());
    QCOMPARE(library->ui_capturesNumber->text(), QStringLiteral("Screens (0)"));
    QVERIFY(!library->bottomBar()->ui_editDemo->isVisibleTo(library));

    // " Add" opens the project on the capture page, whose view is made once the window has painted.
    CaptureScreensWidget *capture = window->capturePage();
    // The capture view is created only after the window has been painted, so the window must be
    // exposed before the web view can be spied on.
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    QUILLET_TRY_VERIFY(capture->webView());
    // The spy is attached before the click so that a pageLoaded emitted during the click itself is
    // still counted.
    QSignalSpy loaded(capture->webView(), &WebView::pageLoaded);
    QTest::mouseClick(library->bottomBar()->ui_addScreens, Qt::LeftButton);
    QCOMPARE(form->ui_stackedWidget->currentWidget(), capture);
    // wait() returns false when the signal already arrived before the call, so a non-zero count is
    // accepted as well.
    QVERIFY(loaded.wait(30000) || loaded.count() > 0);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(capture->bottomBar()->captureButton()->isEnabled(), 30000);

    QTest::mouseClick(capture->bottomBar()->captureButton(), Qt::LeftButton);
    // Capturing runs on after the click returns; waitUntil polls for up to 60 seconds until
    // isCapturing() turns false.
    QVERIFY(BrowserTestKit::waitUntil([capture] { return !capture->isCapturing(); }, 60000));
    QUILLET_TRY_VERIFY(capture->ui_doneCapture->isEnabled());

    // Done comes back to the library, which shows the new screen's card.
    capture->ui_doneCapture->click();
    QUILLET_TRY_COMPARE(form->ui_stackedWidget->currentWidget(), library);
    QUILLET_TRY_COMPARE(library->ui_capturesNumber->text(), QStringLiteral("Screens (1)"));
    QCOMPARE(library->ui_screensWidget->count(), 1);
    auto *card = qobject_cast<LibraryScreenWidget *>(
        library->ui_screensWidget->itemWidget(library->ui_screensWidget->item(0)));
    QVERIFY(card);
    QCOMPARE(card->ui_labelName->text(), QStringLiteral("Screen 001"));
    QVERIFY(card->ui_labelCreation->text().startsWith(QStringLiteral("Added ")));
    QVERIFY(library->bottomBar()->ui_editDemo->isVisibleTo(library));

    // Reopening the document from disk shows the screen was saved, not only shown as a card.
    QScopedPointer<Document> document(project->openDocument(id));
    QCOMPARE(document->pageCount(), 1);
}

QTEST_MAIN(TestLibraryRoutes)
#include "TestLibraryRoutes.moc"
