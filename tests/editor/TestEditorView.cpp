/*
 * Drives the editor through a three-screen demo project that init builds afresh for each test. The
 * tests cover opening, switching screens with the save that comes with a switch, refused saves,
 * screens whose page file is missing or bad, a project that cannot be opened, the settings dialog
 * and sub-project mode. A test opens the editor through openEditor, then waits for isLoading to
 * turn false before using screen controls. MessageBox is set to answer Ok and to record each shown
 * text, so tests count messages instead of blocking on them. whenDialogShows handles modal dialogs
 * the same way. cleanup deletes the editor and clears the queued answer.
 */
#include "BrowserTestKit.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/PopupOverlayWidget.h"
#include "editor/ScreensLayoutWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StoreFile.h"
#include "widgets/MessageBox.h"

#include "EditorFixture.h"
#include "LockedPath.h"
#include "TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

#include <memory>

#include <sys/stat.h>

namespace {

// A captured page as the capture leaves it: every element marked by a numbered class.
QByteArray screenHtml(int number)
{
    // The number fills the title, the heading and each class suffix. For 2, the title reads
    // "Screen 2" and the three classes end in 2-1, 2-2 and 2-3, so every screen's markup differs.
    return QStringLiteral("<!DOCTYPE html><html><head><title>Screen %1</title></head><body>"
                          "<h1 class=\"quilletClass%1-1\">Page %1</h1>"
                          "<p class=\"intro quilletClass%1-2\">Some text</p>"
                          "<a class=\"quilletClass%1-3\" href=\"https://127.0.0.1/next\">Next</a>"
                          "</body></html>")
        .arg(number)
        .toUtf8();
}

// Runs the next modal dialog's action once it is up.
void whenDialogShows(const std::function<void(QWidget *)> &action)
{
    // A zero-delay shot runs on the next event loop turn, and that includes the loop a modal
    // dialog's exec runs. If no modal widget is up yet, the function schedules itself again and
    // retries on each turn until one appears.
    QTimer::singleShot(0, [action] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            whenDialogShows(action);
            return;
        }
        // The action is held by value in the lambda, so it outlives the caller's reference while
        // it waits.
        action(dialog);
    });
}

} // namespace

class TestEditorView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnFirstScreen();
    void nextAndPreviousSwitchScreensAndSave();
    void failedSaveKeepsTheScreen();
    void missingScreenFileClearsTheView_data();
    void missingScreenFileClearsTheView();
    void unopenableProjectGoesBack();
    void settingsAreStoredOrKept_data();
    void settingsAreStoredOrKept();
    void unsavedOldAnalyticsIdIsExplained();
    void subProjectShowsOnlyDone();

private:
    void openEditor(int id, bool subProject = false);
    // This is the demo item's folder on disk, where tests remove, link, lock or enlarge screen
    // files.
    QString itemFolder() const { return Project::instance()->itemFolderPath(m_id); }

    // A single web profile, parented to the test object, serves every editor this test case opens.
    QWebEngineProfile *m_profile = nullptr;
    EditorView *m_editor = nullptr;
    // Stays -1 until init builds the demo. init requires a positive id.
    int m_id = -1;
};

void TestEditorView::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    m_profile = new QWebEngineProfile(this);
}

void TestEditorView::init()
{
    // The editor's slots bind to its form by name: a slot without its control is a fault.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No matching signal")));
    // Every message box answers Ok. The recorded texts are cleared so each test counts only its
    // own messages.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();

    // Builds three screens from screenHtml. Each page gets a 280x176 thumbnail whose red channel
    // is 40 times its number: 40, 80 and 120 for pages 1 to 3.
    m_id = EditorFixture::makeDemo(QStringLiteral("Fixture"), {screenHtml(1), screenHtml(2), screenHtml(3)},
                                   [](Document *document) {
                                       for (DocumentPage *page : document->pages()) {
                                           QImage thumbnail(280, 176, QImage::Format_RGB32);
                                           thumbnail.fill(QColor(40 * page->number(), 80, 120));
                                           page->setProperty(DocumentPage::ThumbnailKey, thumbnail);
                                       }
                                   });
    QVERIFY(m_id > 0);
}

void TestEditorView::cleanup()
{
    delete m_editor;
    m_editor = nullptr;
    // Drops any queued answer so it cannot carry over into the next test.
    MessageBox::clearNextAnswer();
}

void TestEditorView::openEditor(int id, bool subProject)
{
    m_editor = EditorFixture::openEditor(m_profile, id, subProject);
}

void TestEditorView::opensOnFirstScreen()
{
    openEditor(m_id);
    Ui::EditorViewClass *ui = m_editor->form();
    // Adding a step waits for the screen's scripts.
    QVERIFY(m_editor->isLoading());
    QVERIFY(!ui->ui_btnAddStep->isEnabled());
    // Waits up to 30000 ms for the first screen's page and scripts to finish loading.
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));

    QCOMPARE(m_editor->currentPage(), 1);
    // The screen number is padded to three digits: page 1 shows "Screen 001", and its folder is
    // Screen001.
    QCOMPARE(ui->ui_labelScreenName->text(), QStringLiteral("Screen 001"));
    QVERIFY(m_editor->webView()->url().toLocalFile().endsWith(QStringLiteral("Screen001/index.html")));
    QVERIFY(!ui->ui_btnPreviousScreen->isEnabled());
    QVERIFY(ui->ui_btnNextScreen->isEnabled());
    QVERIFY(ui->ui_btnAddStep->isEnabled());
    // In a normal project, Publish and Settings show while View and Done stay hidden, the reverse
    // of subProjectShowsOnlyDone.
    QVERIFY(ui->ui_btnPublish->isVisible());
    QVERIFY(ui->ui_btnSettings->isVisible());
    QVERIFY(!ui->ui_btnView->isVisible());
    QVERIFY(!ui->ui_btnDoneSubProject->isVisible());
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageSteps);
    QVERIFY(!ui->ui_btnShowProperties->isEnabled());

    ScreensLayoutWidget *overview = m_editor->screensWidget();
    QVERIFY(overview && overview->isVisible());
    // The counter counts the demo's three screens.
    QCOMPARE(overview->findChild<QLabel *>(QStringLiteral("ui_counter"))->text(),
             QStringLiteral("3 Screens"));
    QCOMPARE(overview->currentScreen(), 1);
    // The overview covers the page's left edge below the top bar and follows its size.
    QCOMPARE(overview->geometry(), QRect(0, 104, 200, m_editor->height() - 103));
    m_editor->resize(1300, 900);
    // At a height of 900, the overview is 900 - 103 = 797 tall and still starts at y 104.
    QCOMPARE(overview->geometry(), QRect(0, 104, 200, 900 - 103));
    // The page itself still lays out on the resize the overview watches.
    QUILLET_TRY_COMPARE(ui->ui_frameNewProperties->geometry().right(), 1300 - 1);
    QVERIFY(MessageBox::shownTexts().isEmpty());
}

void TestEditorView::nextAndPreviousSwitchScreensAndSave()
{
    openEditor(m_id);
    Ui::EditorViewClass *ui = m_editor->form();
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));

    // An unsaved change in memory reaches the file at the switch.
    m_editor->document()->setProperty("document.meta.title", QStringLiteral("Switched"));
    // The click saves first and then switches. The page number and label change at once, while the
    // new page loads asynchronously, so the wait for loading comes only after the file check.
    QTest::mouseClick(ui->ui_btnNextScreen, Qt::LeftButton);
    QCOMPARE(m_editor->currentPage(), 2);
    QCOMPARE(ui->ui_labelScreenName->text(), QStringLiteral("Screen 002"));
    // Reads the saved project file back: the title sits under "settings".
    QCOMPARE(EditorFixture::readDemoFile(m_id)
                 .value("settings")
                 .toObject()
                 .value("document.meta.title")
                 .toString(),
             QStringLiteral("Switched"));
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));
    QVERIFY(m_editor->webView()->url().toLocalFile().endsWith(QStringLiteral("Screen002/index.html")));
    QVERIFY(ui->ui_btnPreviousScreen->isEnabled());
    QVERIFY(ui->ui_btnNextScreen->isEnabled());
    QCOMPARE(m_editor->screensWidget()->currentScreen(), 2);

    QTest::mouseClick(ui->ui_btnNextScreen, Qt::LeftButton);
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));
    QCOMPARE(m_editor->currentPage(), 3);
    // On the last screen, Next is disabled.
    QVERIFY(!ui->ui_btnNextScreen->isEnabled());

    QTest::mouseClick(ui->ui_btnPreviousScreen, Qt::LeftButton);
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));
    QCOMPARE(m_editor->currentPage(), 2);
    QCOMPARE(ui->ui_labelScreenName->text(), QStringLiteral("Screen 002"));
    QVERIFY(MessageBox::shownTexts().isEmpty());
}

void TestEditorView::failedSaveKeepsTheScreen()
{
    openEditor(m_id);
    Ui::EditorViewClass *ui = m_editor->form();
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));
    // Records each goToLibrary emission, with the project id as its first argument.
    QSignalSpy back(m_editor, &EditorView::goToLibrary);
    // Unsaved work: a document without a change has nothing to write and nothing to fail.
    m_editor->document()->setProperty("document.meta.title", QStringLiteral("Unsaved"));
    {
        // The lock makes the item folder refuse writes while this scope lasts. The save fails, so
        // the switch is refused: the page, the overview and the label all stay on screen 1, no
        // load starts, and one message names the failure.
        LockedPath lock(itemFolder());
        QVERIFY(lock.isLocked());
        QTest::mouseClick(ui->ui_btnNextScreen, Qt::LeftButton);
        QCOMPARE(m_editor->currentPage(), 1);
        QCOMPARE(m_editor->screensWidget()->currentScreen(), 1);
        QCOMPARE(ui->ui_labelScreenName->text(), QStringLiteral("Screen 001"));
        QVERIFY(!m_editor->isLoading());
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().startsWith(QStringLiteral("Could not save the project:")));

        // Back to Library does not leave unsaved work behind either.
        m_editor->menu()->actions().last()->trigger();
        QCOMPARE(back.count(), 0);
        QCOMPARE(MessageBox::shownTexts().size(), 2);
    }
    // With the lock released at the end of the scope, the same action saves and emits goToLibrary
    // once with the project's id.
    m_editor->menu()->actions().last()->trigger();
    QCOMPARE(back.count(), 1);
    QCOMPARE(back.first().first().toInt(), m_id);
}

void TestEditorView::missingScreenFileClearsTheView_data()
{
    // Each row pairs a way to spoil screen 2's page with a fragment the message must contain, and
    // says whether the message offers a new capture.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("offersCapture");
    QTest::newRow("missing") << "missing"
                             << "page file is missing" << true;
    // As root too: the thread that opens it gives up the right to read any file.
    QTest::newRow("unreadable") << "unreadable"
                                << "page file could not be read (it cannot be opened: " << true;
    // Set aside when the demo opens: the screen goes without its page, the demo opens all the same.
    QTest::newRow("link") << "link"
                          << "page file is missing" << true;
    QTest::newRow("fifo") << "fifo"
                          << "page file is missing" << true;
    // The same page captured again would be refused for its size.
    const int bound = int(StoreFileLimit::kScreenPage / (1024 * 1024));
    QTest::newRow("over the bound") << "over the bound"
                                    << QStringLiteral(
                                           "page file is too large (%1.0 MB; a screen page may hold at "
                                           "most %2 MB)")
                                           .arg(bound + 10)
                                           .arg(bound)
                                    << false;
}

void TestEditorView::missingScreenFileClearsTheView()
{
    QFETCH(QString, page);
    QFETCH(QString, told);
    QFETCH(bool, offersCapture);
    // Only screen 2's page is spoiled. Screen 1 is left alone, so the editor still opens and loads
    // normally.
    const QString path = itemFolder() + QStringLiteral("/Screen002/index.html");
    if (page == "missing")
        QVERIFY(QFile::remove(path));
    if (page == "link") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(itemFolder() + QStringLiteral("/Screen001/index.html"), path));
    }
    if (page == "fifo")
        QVERIFY(QFile::remove(path) && mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    if (page == "over the bound") {
        QFile file(path);
        // ReadWrite keeps the existing content while resize extends the file past the limit.
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.resize(StoreFileLimit::kScreenPage + 10 * 1024 * 1024));
    }
    openEditor(m_id);
    QVERIFY(m_editor->document());
    Ui::EditorViewClass *ui = m_editor->form();
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));

    {
        // Makes the page unreadable only for the click that switches to it. Leaving the scope ends
        // that state.
        std::unique_ptr<UnreadableFile> unreadable;
        if (page == "unreadable") {
            unreadable = std::make_unique<UnreadableFile>(path);
            QVERIFY(unreadable->isUnreadable());
        }
        QTest::mouseClick(ui->ui_btnNextScreen, Qt::LeftButton);
    }
    // Unlike a refused save, a spoiled page still moves the editor to screen 2, and it shows
    // exactly one message.
    QCOMPARE(m_editor->currentPage(), 2);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // On failure, the actual message text is printed.
    QVERIFY2(MessageBox::shownTexts().first().contains(told), qPrintable(MessageBox::shownTexts().first()));
    QCOMPARE(MessageBox::shownTexts().first().contains(QStringLiteral("Capture the screen again")),
             offersCapture);
    QVERIFY(!ui->ui_btnAddStep->isEnabled());
    // The main window's refresh after a switch keeps it off: no screen is on display.
    m_editor->updateView();
    QVERIFY(!ui->ui_btnAddStep->isEnabled());
    // The view no longer shows screen 1, whose image a new step would otherwise take.
    QUILLET_TRY_VERIFY(
        !m_editor->webView()->url().toLocalFile().endsWith(QStringLiteral("Screen001/index.html")));
    QCOMPARE(ui->ui_layoutItemSteps->count(), 1);

    // The next screen loads as usual.
    QTest::mouseClick(ui->ui_btnNextScreen, Qt::LeftButton);
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 30000));
    QVERIFY(ui->ui_btnAddStep->isEnabled());
}

void TestEditorView::unopenableProjectGoesBack()
{
    // Without project.json the project cannot be opened. The editor is assembled by hand, and the
    // spy is made before setCurrentDocument so the signal is caught.
    QVERIFY(QFile::remove(itemFolder() + QStringLiteral("/project.json")));
    m_editor = new EditorView;
    m_editor->setProfile(m_profile);
    m_editor->prepareView();
    QSignalSpy back(m_editor, &EditorView::goToLibrary);
    m_editor->setCurrentDocument(m_id);
    m_editor->updateView();
    // The editor keeps no document and no overview, Add Step stays off, and one message names the
    // failure.
    QVERIFY(!m_editor->document());
    QVERIFY(!m_editor->screensWidget());
    QVERIFY(!m_editor->form()->ui_btnAddStep->isEnabled());
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().contains(QStringLiteral("could not be opened")));
    // The return to the library may come after pending events, so the count is polled until it
    // reaches 1.
    QUILLET_TRY_COMPARE(back.count(), 1);
    QCOMPARE(back.first().first().toInt(), m_id);
}

void TestEditorView::settingsAreStoredOrKept_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("typedId");
    QTest::addColumn<QString>("storedId");
    QTest::newRow("closed") << false << QStringLiteral("G-AB12CD34EF") << QStringLiteral("G-AB12CD34EF");
    // Escape discards everything typed, so the id stays "UA-1".
    QTest::newRow("escape") << true << QStringLiteral("G-ZZZ") << QStringLiteral("UA-1");
    // A script cannot be typed into the id: only letters, digits and "-" get in.
    QTest::newRow("script refused") << false << QStringLiteral("G-1'</script>")
                                    << QStringLiteral("G-1script");
    // A cleared id with nothing typed is stored empty.
    QTest::newRow("empty") << false << QString() << QString();
}

void TestEditorView::settingsAreStoredOrKept()
{
    QFETCH(bool, escape);
    QFETCH(QString, typedId);
    QFETCH(QString, storedId);

    openEditor(m_id);
    Document *document = m_editor->document();
    document->setProperty("document.meta.title", QStringLiteral("Old title"));
    document->setProperty("document.meta.description", QStringLiteral("Old description"));
    document->setProperty("document.analytics.id", QStringLiteral("UA-1"));

    // The action is registered before the click, because the click opens a modal dialog and blocks
    // until it closes. Capturing by reference holds because that happens inside this function.
    whenDialogShows([&](QWidget *dialog) {
        auto *title = dialog->findChild<QLineEdit *>(QStringLiteral("ui_title"));
        auto *description = dialog->findChild<QLineEdit *>(QStringLiteral("ui_description"));
        auto *id = dialog->findChild<QLineEdit *>(QStringLiteral("ui_analyticsId"));
        QCOMPARE(title->text(), QStringLiteral("Old title"));
        QCOMPARE(id->text(), QStringLiteral("UA-1"));
        title->setText(QStringLiteral("A <b>title</b> & more"));
        description->clear();
        id->clear();
        // Typing key by key passes each character through the field's input filter, which is what
        // drops the characters it refuses.
        QTest::keyClicks(id, typedId);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("ui_btnClose")),
                              Qt::LeftButton);
    });
    // Returns only once the dialog has closed, so the file below already holds whatever closing it
    // saved.
    QTest::mouseClick(m_editor->form()->ui_btnSettings, Qt::LeftButton);

    const QJsonObject settings = EditorFixture::readDemoFile(m_id).value("settings").toObject();
    // After Escape, the document keeps its old values and the file does not hold the new title.
    if (escape) {
        QCOMPARE(document->property("document.meta.title").toString(), QStringLiteral("Old title"));
        QCOMPARE(document->property("document.meta.description").toString(),
                 QStringLiteral("Old description"));
        QCOMPARE(document->property("document.analytics.id").toString(), storedId);
        QVERIFY(settings.value("document.meta.title").toString() != QStringLiteral("A <b>title</b> & more"));
        return;
    }
    // Stored as typed; publishing escapes them.
    QCOMPARE(settings.value("document.meta.title").toString(), QStringLiteral("A <b>title</b> & more"));
    // A cleared description is stored as an empty string.
    QCOMPARE(settings.value("document.meta.description").toString(), QString());
    QCOMPARE(settings.value("document.analytics.id").toString(), storedId);
}

// An id stored before ids were checked shows in the dialog but is not written back: the user is told.
void TestEditorView::unsavedOldAnalyticsIdIsExplained()
{
    openEditor(m_id);
    Document *document = m_editor->document();
    // The space and parentheses would be refused if typed into the field, so this stored id cannot
    // pass the dialog's check.
    document->setProperty("document.analytics.id", QStringLiteral("G-1 (old)"));
    // Clears earlier texts so the count below covers only closing this dialog.
    MessageBox::clearShownTexts();
    whenDialogShows([](QWidget *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("ui_btnClose")), Qt::LeftButton);
    });
    QTest::mouseClick(m_editor->form()->ui_btnSettings, Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(
        MessageBox::shownTexts().first().startsWith(QStringLiteral("The Google Analytics ID was not saved")),
        qPrintable(MessageBox::shownTexts().first()));
    // The old id is kept in memory, and the message explains why it was not written.
    QCOMPARE(document->property("document.analytics.id").toString(), QStringLiteral("G-1 (old)"));
}

void TestEditorView::subProjectShowsOnlyDone()
{
    // Opened as a sub-project, the editor shows only Done, with Publish, Settings and View hidden.
    openEditor(m_id, true);
    Ui::EditorViewClass *ui = m_editor->form();
    QVERIFY(ui->ui_btnDoneSubProject->isVisible());
    QVERIFY(!ui->ui_btnPublish->isVisible());
    QVERIFY(!ui->ui_btnSettings->isVisible());
    QVERIFY(!ui->ui_btnView->isVisible());
    QSignalSpy back(m_editor, &EditorView::goToLibrary);
    m_editor->document()->setProperty("document.meta.title", QStringLiteral("Done"));
    // Done saves the unsaved title and emits goToLibrary once.
    QTest::mouseClick(ui->ui_btnDoneSubProject, Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QCOMPARE(EditorFixture::readDemoFile(m_id)
                 .value("settings")
                 .toObject()
                 .value("document.meta.title")
                 .toString(),
             QStringLiteral("Done"));
}

// QTEST_MAIN builds main() for this class. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_MAIN(TestEditorView)
#include "TestEditorView.moc"
