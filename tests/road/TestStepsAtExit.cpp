// A project's steps survive the end of the program: every page of the real main window holds its own copy
// of the documents it showed, and the copies that were not changed, or that are older than the file, must
// not be written over the file when the pages go.
//
// The road, as a user takes it: a second demo exists; a new demo is created and one screen captured (the
// capture page keeps that demo open); it is edited and given a tooltip; the other demo is edited; the
// program ends.
#include "BrowserTestKit.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "createpanels/CreateDemoWidget.h"
#include "editor/EditorView.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepItemWidget.h"
#include "editor/WidgetTypeSelector.h"
#include "library/LibraryBottomBar.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "ui_EditorView.h"
#include "widgets/MessageBox.h"

#include "EditorDriver.h"
#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include <QListWidget>
#include <QMenu>
#include <QScopedPointer>
#include <QStackedWidget>
#include <QTest>
#include <QWebEnginePage>

namespace {

// Steps per screen as stored in the project file, read afresh.
QList<int> storedSteps(int id)
{
    QList<int> steps;
    QScopedPointer<Document> stored(Project::instance()->openDocument(id));
    if (!stored)
        return {-1};
    for (const DocumentPage *page : stored->pages())
        steps << page->stepCount();
    return steps;
}

} // namespace

class TestStepsAtExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void otherDemoExists();
    void newDemoWithOneScreen();
    void tooltipOnTheNewDemo();
    void otherDemoEdited();
    void exitKeepsTheSteps();

private:
    QWidget *currentPage() const { return m_window->form()->ui_stackedWidget->currentWidget(); }
    int idNamed(const QString &name) const;
    // Types the address and the name into a create panel; the capture page opens the demo.
    void createDemo(CreateDemoWidget *panel, const QString &path, const QString &name);
    void captureOneScreenAndFinish(const QString &path);
    // Chooses the demo's row in the library and presses Edit; true once its first screen has loaded.
    bool edit(int id);
    QVariant evaluateInEditor(const QString &script)
    {
        return EditorDriver::evaluate(m_window->editorPage(), script);
    }

    LoopbackHttpServer m_site;
    QScopedPointer<MainWindow> m_window;
    int m_otherId = -1;
    int m_tourId = -1;
};

void TestStepsAtExit::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_site.start());
    for (const QString &path : {QStringLiteral("/"), QStringLiteral("/other.html")}) {
        m_site.setRoute(path, 200,
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Acme</title></head><body>"
                        "<h1>Welcome</h1><p>Plan your week in minutes.</p>"
                        "<button id=\"start\" type=\"button\" style=\"margin:40px\">Start free trial</button>"
                        "</body></html>");
    }
    MessageBox::setNextAnswer(QMessageBox::Ok);
}

void TestStepsAtExit::cleanupTestCase()
{
    m_window.reset();
}

int TestStepsAtExit::idNamed(const QString &name) const
{
    for (const QObject *entry : Project::instance()->items()) {
        if (entry->property("name").toString() == name)
            return entry->property("id").toInt();
    }
    return -1;
}

void TestStepsAtExit::createDemo(CreateDemoWidget *panel, const QString &path, const QString &name)
{
    QTest::keyClicks(panel->ui_lineEdit, m_site.url(path).toString());
    QTest::mouseClick(panel->ui_btnNext, Qt::LeftButton);
    panel->ui_lineEdit->clear();
    QTest::keyClicks(panel->ui_lineEdit, name);
    QTest::mouseClick(panel->ui_btnNext, Qt::LeftButton);
    // The capture page's scroll hint would stop the road with a dialog.
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(currentPage(), m_window->capturePage(), 20000);
}

void TestStepsAtExit::captureOneScreenAndFinish(const QString &path)
{
    CaptureScreensWidget *capture = m_window->capturePage();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(capture->webView()->url(), m_site.url(path), 20000);
    QPushButton *captureButton = capture->bottomBar()->captureButton();
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(captureButton->isEnabled(), 30000);
    QTest::mouseClick(captureButton, Qt::LeftButton);
    QVERIFY(BrowserTestKit::waitUntil([capture] { return !capture->isCapturing(); }, 90000));
    QUILLET_TRY_VERIFY(capture->ui_doneCapture->isEnabled());
    QTest::mouseClick(capture->ui_doneCapture, Qt::LeftButton);
    QUILLET_TRY_COMPARE(currentPage(), m_window->libraryPage());
}

bool TestStepsAtExit::edit(int id)
{
    LibraryWidget *library = m_window->libraryPage();
    library->fillProjects(id);
    if (!BrowserTestKit::pollUntil(
            [library, id] {
                QListWidgetItem *item = library->ui_listProjects->currentItem();
                return item && item->data(Qt::UserRole).toInt() == id &&
                       library->bottomBar()->ui_editDemo->isEnabled();
            },
            10000))
        return false;
    QTest::mouseClick(library->bottomBar()->ui_editDemo, Qt::LeftButton);
    EditorView *editor = m_window->editorPage();
    return BrowserTestKit::waitUntil([&] { return currentPage() == editor && !editor->isLoading(); },
                                     30000) &&
           editor->document() && editor->document()->folderPath() == Project::instance()->itemFolderPath(id);
}

void TestStepsAtExit::otherDemoExists()
{
    m_window.reset(new MainWindow);
    m_window->resize(1500, 950);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    QTest::mouseClick(m_window->form()->ui_btnCreate, Qt::LeftButton);
    createDemo(m_window->createPage(), QStringLiteral("/other.html"), QStringLiteral("Other Tour"));
    captureOneScreenAndFinish(QStringLiteral("/other.html"));
    m_otherId = idNamed(QStringLiteral("Other Tour"));
    QVERIFY(m_otherId > 0);
    QCOMPARE(storedSteps(m_otherId), QList<int>{0});
}

void TestStepsAtExit::newDemoWithOneScreen()
{
    QVERIFY(m_otherId > 0);
    LibraryWidget *library = m_window->libraryPage();
    library->addProjectSlot();
    QCOMPARE(library->ui_stackedWidget->currentWidget(), library->pageCreateDemo);
    createDemo(library->pageCreateDemo, QStringLiteral("/"), QStringLiteral("Acme Tour"));
    captureOneScreenAndFinish(QStringLiteral("/"));
    m_tourId = idNamed(QStringLiteral("Acme Tour"));
    QVERIFY(m_tourId > 0);
    QCOMPARE(storedSteps(m_tourId), QList<int>{0});
    // The capture page still holds its copy of the new demo.
    QVERIFY(m_window->capturePage()->document());
}

void TestStepsAtExit::tooltipOnTheNewDemo()
{
    QVERIFY(m_tourId > 0);
    QVERIFY(edit(m_tourId));
    EditorView *editor = m_window->editorPage();
    // The overview covers the page's left edge; the user closes it.
    editor->screensWidget()->hide();
    StepItemWidget *tooltip = EditorDriver::addStep(editor, QStringLiteral("tooltip"));
    QVERIFY(tooltip);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(evaluateInEditor(QStringLiteral("highlightElement === true")).toBool(),
                                    10000);
    QVERIFY(EditorDriver::clickElement(editor, QStringLiteral("button")));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isStepInTheMaking(), 20000);
    QCOMPARE(tooltip->step()->widget(), QStringLiteral("tooltip"));

    // Back to Library.
    editor->menu()->actions().last()->trigger();
    QUILLET_TRY_COMPARE(currentPage(), m_window->libraryPage());
    QCOMPARE(storedSteps(m_tourId), QList<int>{1});
}

void TestStepsAtExit::otherDemoEdited()
{
    QVERIFY(m_tourId > 0);
    QVERIFY(edit(m_otherId));
    m_window->editorPage()->menu()->actions().last()->trigger();
    QUILLET_TRY_COMPARE(currentPage(), m_window->libraryPage());
    QCOMPARE(storedSteps(m_tourId), QList<int>{1});
    QCOMPARE(storedSteps(m_otherId), QList<int>{0});
}

void TestStepsAtExit::exitKeepsTheSteps()
{
    QVERIFY(m_tourId > 0);
    // The program's end: the window goes with its pages, as when Exit ends the event loop.
    m_window.reset();
    QCOMPARE(storedSteps(m_tourId), QList<int>{1});
    QCOMPARE(storedSteps(m_otherId), QList<int>{0});
    QScopedPointer<Document> stored(Project::instance()->openDocument(m_tourId));
    QVERIFY(stored);
    QCOMPARE(stored->page(1)->steps().first()->widget(), QStringLiteral("tooltip"));
    QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(" | ")));
}

QTEST_MAIN(TestStepsAtExit)
#include "TestStepsAtExit.moc"
