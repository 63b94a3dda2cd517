// The whole road through the real main window, as a user takes it: a site's address, two captured
// screens, steps in the editor, a group with a content style, an FTP profile, publication, the
// published demo playing in Chromium, and a second publication that sends only what changed.
//
// The stages run in order and each builds on the one before.
#include "BrowserTestKit.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "createpanels/CreateDemoWidget.h"
#include "createpanels/CreateGroupWidget.h"
#include "createpanels/CreateProjectInGroupWidget.h"
#include "editor/EditorView.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepItemWidget.h"
#include "editor/WidgetTypeSelector.h"
#include "editor/panels/CustomFlowButtonWidget.h"
#include "editor/panels/TextEditorWidget.h"
#include "library/LibraryBottomBar.h"
#include "library/LibraryGroupWidget.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/Styles.h"
#include "styleeditor/StyleEditorBottomBar.h"
#include "styleeditor/StyleEditorWidget.h"
#include "ui_CustomFlowButtonWidget.h"
#include "ui_EditorView.h"
#include "ui_TextEditorWidget.h"
#include "widgets/ColorPushButton.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"

#include "publish/dialogs/FtpWizard.h"
#include "publish/dialogs/FtpWizardPages.h"
#include "publish/dialogs/PublishSelectDialog.h"
#include "publish/dialogs/UploadDialog.h"
#include "widgets/SystemBrowser.h"

#include "EditorDriver.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestImages.h"
#include "TestServers.h"

#include <QPointer>
#include <QProcess>
#include <QUrlQuery>
#include <functional>

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

namespace {

// Both captured pages share this style. Its @font-face points at a font served by m_site, so
// capturing has to bring a web font into the screen, and playPublishedSite later checks that it
// loaded.
const char pageStyle[] =
    "<style>@font-face{font-family:'Site Sans';src:url('/fonts/site.woff') format('woff')}"
    "body{font-family:'Site Sans',sans-serif;margin:0}"
    "header{background:#263755;color:#fff;padding:16px}"
    "main{padding:24px}.plan{display:inline-block;width:220px;margin:8px;padding:12px;"
    "border:1px solid #ccd;border-radius:6px}</style>";

using TestSupport::pngImage;
using TestSupport::readBytes;
using TestSupport::readJson;
using TestSupport::TestServer;

// Matched both by the answer function and by the check afterwards, so both look for the same text.
const QString kNoStepsWarning = QStringLiteral("\"Acme Pricing\" has no steps");

// Acme Pricing has a screen but no steps: Publish says so before uploading, and the user goes on.
void answerNoStepsWarning()
{
    // Any later message box is answered Ok, so only the no-steps question gets Yes and lets
    // publishing go on. Shown texts are cleared first, so the check afterwards sees only what this
    // publication showed.
    MessageBox::clearShownTexts();
    MessageBox::setAnswerFunction([](const QString &text) {
        return text.contains(kNoStepsWarning) ? QMessageBox::Yes : QMessageBox::Ok;
    });
}

// Drops the keyring notice, resets the next answer and clears the shown texts so the next stage
// starts clean. It returns true only when exactly one message is left and it is the no-steps
// warning; otherwise it logs what was shown.
bool noStepsWarningWasTheOnlyMessage()
{
    QStringList shown = MessageBox::shownTexts();
    // Where no keyring runs, the user also hears once where FTP passwords are kept.
    shown.removeIf(
        [](const QString &text) { return text.startsWith(QStringLiteral("No keyring is running")); });
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();
    if (shown.size() == 1 && shown.first().startsWith(kNoStepsWarning))
        return true;
    qWarning().noquote() << "Messages shown while publishing:" << shown.join(" | ");
    return false;
}

} // namespace

class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstStartCreatesDemo();
    void captureTwoScreens();
    void openInEditor();
    void addSteps();
    void addLeadAndImageSteps();
    void groupWithSecondProject();
    void publishGroup();
    void playPublishedSite();
    void republishSendsOnlyTheChange();

private:
    // Evaluates a script in the editor's page and returns its result; addSteps uses it to wait for
    // the editor's state.
    QVariant evaluateInEditor(const QString &script)
    {
        return EditorDriver::evaluate(m_window->editorPage(), script);
    }
    StepItemWidget *addStep(const QString &type)
    {
        return EditorDriver::addStep(m_window->editorPage(), type);
    }
    // The tab of the step's property panel that the button shows.
    void showPropertyPage(QAbstractButton *tab)
    {
        // Clicked only when not already checked, so calling it for the page already shown leaves
        // that page in place.
        if (!tab->isChecked())
            QTest::mouseClick(tab, Qt::LeftButton);
    }
    // The project or group id is kept under Qt::UserRole in each library row. -1 means no row is
    // selected.
    static int currentRowId(LibraryWidget *library)
    {
        QListWidgetItem *item = library->ui_listProjects->currentItem();
        return item ? item->data(Qt::UserRole).toInt() : -1;
    }
    QWidget *currentPage() const { return m_window->form()->ui_stackedWidget->currentWidget(); }
    QString itemFolder() const { return Project::instance()->itemFolderPath(m_projectId); }

    // The site the user captures; its routes are set up in initTestCase.
    LoopbackHttpServer m_site;
    // The published site as visitors reach it: the FTP server's folder over HTTP.
    LoopbackHttpServer m_web;
    // Started only in publishGroup, as the server the wizard's profile points at.
    TestServer m_ftp{TestServer::Kind::PyFtp};
    // Addresses the application asked the system browser to open: one after the first publication,
    // two after the second.
    QList<QUrl> m_opened;
    // The FTP server's folder, kept for republishSendsOnlyTheChange to read modification times
    // from.
    QString m_served;
    QScopedPointer<MainWindow> m_window;
    // The ids are filled in by the stages in order. They stay -1 until then, and later stages use
    // them.
    int m_projectId = -1;
    int m_groupId = -1;
    int m_secondId = -1;
    int m_themeId = -1;
    // The user's own box colour for the lead form. playPublishedSite expects it in the visitor's
    // page, and the last stage checks the editor still shows it before changing it.
    QColor m_leadFill{40, 120, 200};
    // Holds the picture that stands for a file on the user's disk in the image step.
    QTemporaryDir m_files;
};

void TestRoad::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_site.start());
    // Visitors' lead details arrive at the publication's own web server.
    QVERIFY(m_web.start());
    // The lead form posts here. The JSON answer is what the published page takes as a sent form,
    // and the request is inspected in playPublishedSite.
    m_web.setRoute(QStringLiteral("/lead"), 200, "{\"ok\":true}", "application/json");
    // Both pages carry this header. Its "pricing" link is what captureTwoScreens clicks to reach
    // the second page.
    const QByteArray header = "<header class=\"top\"><img src=\"/img/logo.png\" alt=\"Acme\" width=\"120\" "
                              "height=\"32\"><nav><a id=\"home\" href=\"/\">Home</a> "
                              "<a id=\"pricing\" href=\"/pricing.html\">Pricing</a></nav></header>";
    m_site.setRoute(
        QStringLiteral("/"), 200,
        QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Acme Home</title>") +
            pageStyle + "</head><body>" + header +
            "<main><h1 id=\"welcome\">Welcome to Acme</h1><p>Plan your week in minutes.</p>"
            "<img src=\"/img/chart.png\" alt=\"Chart\" width=\"300\" height=\"160\">"
            "<iframe src=\"/frame.html\" width=\"320\" height=\"120\" title=\"News\"></iframe>"
            "<button id=\"start\" type=\"button\">Start free trial</button></main></body></html>");
    m_site.setRoute(
        QStringLiteral("/pricing.html"), 200,
        QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Acme Pricing</title>") +
            pageStyle + "</head><body>" + header +
            "<main><h1>Pricing</h1><div class=\"plan\" id=\"basic\"><h2>Basic</h2><p>Free</p></div>"
            "<div class=\"plan\" id=\"pro\"><h2>Pro</h2><p>$12 a month</p></div></main></body></html>");
    // The framed page has its own image, so capturing must bring a frame and its picture into the
    // screen.
    m_site.setRoute(
        QStringLiteral("/frame.html"), 200,
        "<!DOCTYPE html><html><body style=\"margin:0;background:#eef\"><p>Latest news: "
        "<b>version 2</b> is out.</p><img src=\"/img/dot.png\" width=\"16\" height=\"16\"></body></html>");
    m_site.setRoute(QStringLiteral("/img/logo.png"), 200, pngImage(QColor(240, 160, 40), 120, 32),
                    "image/png");
    m_site.setRoute(QStringLiteral("/img/chart.png"), 200, pngImage(QColor(60, 140, 90), 300, 160),
                    "image/png");
    m_site.setRoute(QStringLiteral("/img/dot.png"), 200, pngImage(Qt::red, 16, 16), "image/png");
    m_site.setRoute(QStringLiteral("/fonts/site.woff"), 200,
                    readBytes(QStringLiteral(":/Fonts/Fonts/Montserrat-Regular.woff")), "font/woff");
    // The font comes from the application's resources. An empty read fails here, not later as a
    // font that did not load.
    QVERIFY(!readBytes(QStringLiteral(":/Fonts/Fonts/Montserrat-Regular.woff")).isEmpty());
    MessageBox::setNextAnswer(QMessageBox::Ok);
}

void TestRoad::cleanupTestCase()
{
    ModalDialog::setAnswerForTesting(nullptr);
    m_window.reset();
}

void TestRoad::firstStartCreatesDemo()
{
    m_window.reset(new MainWindow);
    // The capture page's scroll hint would stop the road with a dialog.
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);
    m_window->resize(1500, 950);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    Ui::MainWindowClass *form = m_window->form();
    QCOMPARE(currentPage(), form->pageNewProject);

    QTest::mouseClick(form->ui_btnCreate, Qt::LeftButton);
    CreateDemoWidget *panel = m_window->createPage();
    QCOMPARE(currentPage(), panel);
    // The create panel takes the address on its first step and the name on the second, in the same
    // line edit, which is cleared in between.
    QTest::keyClicks(panel->ui_lineEdit, m_site.url().toString());
    QTest::mouseClick(panel->ui_btnNext, Qt::LeftButton);
    panel->ui_lineEdit->clear();
    QTest::keyClicks(panel->ui_lineEdit, QStringLiteral("Acme Tour"));
    QTest::mouseClick(panel->ui_btnNext, Qt::LeftButton);
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(currentPage(), m_window->capturePage(), 10000);

    // The project list on disk gives the new project's id. Exactly one entry shows that a single
    // demo was created.
    const QJsonArray entries = readJson(projectsFolderPath() + QStringLiteral("/quillet.json"))
                                   .value(QStringLiteral("projects"))
                                   .toArray();
    QCOMPARE(entries.size(), 1);
    m_projectId = entries.first().toObject().value(QStringLiteral("id")).toInt();
    QVERIFY(m_projectId > 0);
}

void TestRoad::captureTwoScreens()
{
    QVERIFY(m_window);
    CaptureScreensWidget *capture = m_window->capturePage();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(capture->webView()->url(), m_site.url(), 20000);
    QPushButton *captureButton = capture->bottomBar()->captureButton();

    // QVERIFY inside the lambda returns only from the lambda, so the caller checks
    // QTest::currentTestFailed() after each capture.
    const auto captureNow = [&] {
        QUILLET_TRY_VERIFY_WITH_TIMEOUT(captureButton->isEnabled(), 30000);
        QTest::mouseClick(captureButton, Qt::LeftButton);
        QVERIFY(BrowserTestKit::waitUntil([capture] { return !capture->isCapturing(); }, 90000));
    };
    captureNow();
    if (QTest::currentTestFailed())
        return;

    // The user follows the site's own link to its second page.
    capture->webView()->page()->runJavaScript(QStringLiteral("document.getElementById('pricing').click()"));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(capture->webView()->url(), m_site.url(QStringLiteral("/pricing.html")),
                                     20000);
    captureNow();
    if (QTest::currentTestFailed())
        return;

    QUILLET_TRY_VERIFY(capture->ui_doneCapture->isEnabled());
    QTest::mouseClick(capture->ui_doneCapture, Qt::LeftButton);
    LibraryWidget *library = m_window->libraryPage();
    QUILLET_TRY_COMPARE(currentPage(), library);
    // The library's label counts captured screens, so both captures were stored.
    QUILLET_TRY_COMPARE(library->ui_capturesNumber->text(), QStringLiteral("Screens (2)"));

    // Both screens are self-contained pages: the font, the images and the frame are inside.
    for (const QString &screen : {QStringLiteral("Screen001"), QStringLiteral("Screen002")}) {
        QFile page(itemFolder() + QLatin1Char('/') + screen + QStringLiteral("/index.html"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QByteArray html = page.readAll();
        // No link to the site's images is left; a data: URL shows they are inside the page.
        QVERIFY2(!html.contains(m_site.origin().toUtf8() + "/img/"), qPrintable(screen));
        QVERIFY2(html.contains("data:image/png") || html.contains("data:image/"), qPrintable(screen));
    }
}

void TestRoad::openInEditor()
{
    QVERIFY(m_window);
    LibraryWidget *library = m_window->libraryPage();
    QTest::mouseClick(library->bottomBar()->ui_editDemo, Qt::LeftButton);
    EditorView *editor = m_window->editorPage();
    QUILLET_TRY_COMPARE(currentPage(), editor);
    QVERIFY(BrowserTestKit::waitUntil([&] { return !editor->isLoading(); }, 30000));
    // The editor opens the two captured screens and shows page 1.
    QCOMPARE(editor->document()->pageCount(), 2);
    QCOMPARE(editor->currentPage(), 1);
}

void TestRoad::addSteps()
{
    QVERIFY(m_window);
    EditorView *editor = m_window->editorPage();
    // The overview covers the page's left edge; the user closes it.
    editor->screensWidget()->hide();

    // A tooltip bound to the page's trial button by a click on it.
    StepItemWidget *tooltip = addStep(QStringLiteral("tooltip"));
    QVERIFY(tooltip);
    // The editor's script sets highlightElement once it waits for an element to be picked. Only
    // then does the click on the page's button bind the tooltip to it.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(evaluateInEditor(QStringLiteral("highlightElement === true")).toBool(),
                                    10000);
    QVERIFY(EditorDriver::clickElement(editor, QStringLiteral("button")));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isStepInTheMaking(), 20000);
    // A bound tooltip has a picture of its element and a class name in the "quilletClass" form.
    QVERIFY(StepAction::isImageFileName(tooltip->step()->property("step.image.file").toString()));
    QVERIFY(
        tooltip->step()->property("step.class.name").toString().startsWith(QLatin1String("quilletClass")));

    // A text step floats over the page: no element to pick. The user gives it one of the themes.
    StepItemWidget *text = addStep(QStringLiteral("text"));
    QVERIFY(text);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isStepInTheMaking(), 20000);
    QCOMPARE(editor->stepRows().size(), 2);
    QComboBox *themes = editor->form()->ui_theme;
    int themeIndex = -1;
    // The first theme with a non-negative id that is not already selected is taken, so setting the
    // index really changes the theme.
    for (int index = 0; index < themes->count() && themeIndex < 0; ++index) {
        if (themes->itemData(index).toInt() >= 0 && index != themes->currentIndex())
            themeIndex = index;
    }
    QVERIFY2(themeIndex >= 0, "no theme to choose");
    themes->setCurrentIndex(themeIndex);
    m_themeId = themes->itemData(themeIndex).toInt();
    // The chosen theme is applied to the text step that was just added, since it is the current
    // step.
    QCOMPARE(text->step()->property("step.theme.id").toInt(), m_themeId);
    QVERIFY(editor->saveDocument());
}

void TestRoad::addLeadAndImageSteps()
{
    QVERIFY(m_window);
    EditorView *editor = m_window->editorPage();
    Ui::EditorViewClass *ui = editor->form();

    // A lead form with a second field, sent to the site's address, and a button that moves on.
    StepItemWidget *lead = addStep(QStringLiteral("lead"));
    QVERIFY(lead);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isStepInTheMaking(), 20000);
    showPropertyPage(ui->ui_btnShowPropertiesText);
    QTest::mouseClick(ui->ui_leadSelectInputFields, Qt::LeftButton);
    QUILLET_TRY_VERIFY(ui->ui_addInputField->isVisible());
    QTest::mouseClick(ui->ui_addInputField, Qt::LeftButton);
    // The form starts with one field, and the button adds a second.
    QCOMPARE(lead->step()->inputFieldItems().size(), 2);
    // The new field's row opens for its title.
    auto *emailRow =
        qobject_cast<TextEditorWidget *>(ui->ui_inputFieldsList->itemWidget(ui->ui_inputFieldsList->item(1)));
    QVERIFY(emailRow);
    QUILLET_TRY_VERIFY(emailRow->form()->ui_textEdit->isVisible());
    emailRow->form()->ui_textEdit->setFocus();
    QTest::keyClicks(emailRow->form()->ui_textEdit, QStringLiteral("E-mail"));
    // The typed title reaches the step's own text property, not only the widget.
    QVERIFY(lead->step()
                ->inputFieldItems()
                .at(1)
                ->property("text.item.text.internal")
                .toString()
                .contains(QLatin1String("E-mail")));

    showPropertyPage(ui->ui_btnShowPropertiesFlow);
    // A new lead step has a single flow button; its action address is set to the web server's
    // /lead route, and a second button is added.
    QCOMPARE(ui->ui_buttonList->count(), 1);
    auto *submit =
        qobject_cast<CustomFlowButtonWidget *>(ui->ui_buttonList->itemWidget(ui->ui_buttonList->item(0)));
    QVERIFY(submit);
    QTest::mouseClick(submit->form()->ui_btnExpand, Qt::LeftButton);
    QUILLET_TRY_VERIFY(submit->form()->ui_actionUrl->isVisible());
    QTest::keyClicks(submit->form()->ui_actionUrl, m_web.url(QStringLiteral("/lead")).toString());
    QTest::mouseClick(ui->ui_addButton, Qt::LeftButton);
    QCOMPARE(ui->ui_buttonList->count(), 2);

    // The form's box in a colour of the user's own.
    showPropertyPage(ui->ui_btnShowPropertiesBox);
    auto *fill = editor->findChild<ColorPushButton *>(QStringLiteral("ui_boxFillColor"));
    QVERIFY(fill);
    // colorSelected is called directly, as the colour button would after its picker closes, so no
    // colour dialog opens.
    fill->colorSelected(m_leadFill);
    QCOMPARE(lead->step()->box()->property("box.style.fill.color").value<QColor>(), m_leadFill);

    // An image step with a picture from the user's disk.
    const QString picture = m_files.filePath(QStringLiteral("team photo.png"));
    {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngImage(QColor(120, 40, 160), 240, 150));
    }
    StepItemWidget *image = addStep(QStringLiteral("image"));
    QVERIFY(image);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isStepInTheMaking(), 20000);
    showPropertyPage(ui->ui_btnShowPropertiesBox);
    QUILLET_TRY_VERIFY(ui->ui_boxSelectMediaFile->isVisible());
    // The file dialog answers with the preset path, so clicking the media button picks the picture
    // without a dialog.
    FileDialog::setNextOpenFileName(picture);
    QTest::mouseClick(ui->ui_boxSelectMediaFile, Qt::LeftButton);
    const QString mediaName = image->step()->box()->property("box.media.file").toString();
    QVERIFY2(!mediaName.isEmpty(), "the picture was not added");
    // The picture is copied into the screen's assets under the name the step records, which is
    // read back rather than assumed.
    QVERIFY(QFileInfo::exists(itemFolder() + QStringLiteral("/Screen001/assets/") + mediaName));

    QCOMPARE(editor->stepRows().size(), 4);
    QVERIFY(editor->saveDocument());
    // No message box may have appeared while the steps were made.
    QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(" | ")));
}

void TestRoad::groupWithSecondProject()
{
    QVERIFY(m_window);
    // The editor's Back to Library.
    m_window->editorPage()->menu()->actions().last()->trigger();
    LibraryWidget *library = m_window->libraryPage();
    QUILLET_TRY_COMPARE(currentPage(), library);

    // A new group, named and described in its panel.
    library->addGroupSlot();
    CreateGroupWidget *groupPanel = library->pageCreateGroup;
    QCOMPARE(library->ui_stackedWidget->currentWidget(), groupPanel);
    QTest::keyClicks(groupPanel->ui_lineEdit, QStringLiteral("Acme Suite"));
    QTest::mouseClick(groupPanel->ui_btnNext, Qt::LeftButton);
    QTest::keyClicks(groupPanel->ui_lineEdit, QStringLiteral("Every Acme tour"));
    QTest::mouseClick(groupPanel->ui_btnNext, Qt::LeftButton);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(library->ui_stackedWidget->currentWidget() != groupPanel, 20000);
    // The group is found by its type; the tour created before is not a group.
    for (QObject *entry : Project::instance()->items()) {
        if (entry->property("type").toString() == QLatin1String("group"))
            m_groupId = entry->property("id").toInt();
    }
    QVERIFY(m_groupId > 0);

    // The first project is dropped into the group.
    library->moveItemToGroup(m_projectId, m_groupId);
    QCOMPARE(Project::instance()->item(m_projectId)->property("parent").toInt(), m_groupId);

    // A second project made inside the group, with one screen.
    library->fillProjects(m_groupId);
    QUILLET_TRY_COMPARE(currentRowId(library), m_groupId);
    library->addProjectToGroupSlot(m_groupId);
    CreateProjectInGroupWidget *projectPanel = library->pageCreateProjectGroup;
    // The second project is made from the pricing page and named on the panel's next steps. It
    // then gets a single capture, so it has a screen but no steps.
    QTest::keyClicks(projectPanel->ui_lineEdit, m_site.url(QStringLiteral("/pricing.html")).toString());
    QTest::mouseClick(projectPanel->ui_btnNext, Qt::LeftButton);
    projectPanel->ui_lineEdit->clear();
    QTest::keyClicks(projectPanel->ui_lineEdit, QStringLiteral("Acme Pricing"));
    QTest::mouseClick(projectPanel->ui_btnNext, Qt::LeftButton);
    QTest::keyClicks(projectPanel->ui_lineEdit, QStringLiteral("What it costs"));
    QTest::mouseClick(projectPanel->ui_btnNext, Qt::LeftButton);
    CaptureScreensWidget *capture = m_window->capturePage();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(currentPage(), capture, 20000);
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(capture->webView()->url(), m_site.url(QStringLiteral("/pricing.html")),
                                     20000);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(capture->bottomBar()->captureButton()->isEnabled(), 30000);
    QTest::mouseClick(capture->bottomBar()->captureButton(), Qt::LeftButton);
    QVERIFY(BrowserTestKit::waitUntil([capture] { return !capture->isCapturing(); }, 90000));
    QUILLET_TRY_VERIFY(capture->ui_doneCapture->isEnabled());
    QTest::mouseClick(capture->ui_doneCapture, Qt::LeftButton);
    QUILLET_TRY_COMPARE(currentPage(), library);
    for (QObject *entry : Project::instance()->items()) {
        if (entry->property("name").toString() == QLatin1String("Acme Pricing"))
            m_secondId = entry->property("id").toInt();
    }
    QVERIFY(m_secondId > 0);
    QCOMPARE(Project::instance()->item(m_secondId)->property("parent").toInt(), m_groupId);
    QVERIFY(QFileInfo::exists(Project::instance()->itemFolderPath(m_secondId) + "/Screen001/index.html"));

    // The group's content style: chosen in the group panel, one colour changed in the style editor.
    library->fillProjects(m_groupId);
    QUILLET_TRY_COMPARE(currentRowId(library), m_groupId);
    QUILLET_TRY_VERIFY(library->ui_groupStyle->isVisibleTo(library));
    QVERIFY(library->ui_groupStyle->count() > 0);
    // The last content style is taken; its id is kept to compare with what the group document
    // stores.
    library->ui_groupStyle->setCurrentIndex(library->ui_groupStyle->count() - 1);
    const int styleId = library->ui_groupStyle->currentData().toInt();
    QTest::mouseClick(library->ui_groupSettings, Qt::LeftButton);
    StyleEditorWidget *styles = m_window->stylesPage();
    QUILLET_TRY_COMPARE(currentPage(), styles);
    auto *color = styles->findChild<ColorPushButton *>(QStringLiteral("ui_ctaBackColor"));
    QVERIFY(color);
    color->colorSelected(QColor(200, 30, 90));
    QTest::mouseClick(styles->bottomBar()->ui_save, Qt::LeftButton);
    QTest::mouseClick(styles->bottomBar()->ui_back, Qt::LeftButton);
    QUILLET_TRY_COMPARE(currentPage(), library);

    // The styles are loaded from disk, apart from the window, so the colour checked is the saved
    // one written in rgba form.
    Styles stored;
    QVERIFY(stored.load());
    QJsonObject style;
    stored.item(styleId)->save(style);
    QCOMPARE(
        style.value(QStringLiteral("cta")).toObject().value(QStringLiteral("background.color")).toString(),
        QStringLiteral("rgba(200,30,90,1.00)"));
    // The group document keeps the chosen style as its menu style.
    QScopedPointer<Document> group(Project::instance()->openDocument(m_groupId));
    QVERIFY(group);
    QCOMPARE(group->property("document.menu.style").toInt(), styleId);
}

void TestRoad::publishGroup()
{
    QVERIFY(m_window);
    QUILLET_START_SERVER(m_ftp);
    const QString served = m_ftp.localWritableFolder();
    m_served = served;
    // The web server serves the FTP folder, so the published group can be reached over HTTP as
    // visitors would.
    m_web.setRootFolder(served);
    // The system browser is replaced by a recorder. The published address is kept in m_opened,
    // which playPublishedSite hands to its player.
    SystemBrowser::setOpenerForTesting([this](const QUrl &url) {
        m_opened << url;
        return true;
    });

    // Publish on the group: no profile yet, so the user adds one with the wizard, then chooses it.
    LibraryWidget *library = m_window->libraryPage();
    library->fillProjects(m_groupId);
    QUILLET_TRY_COMPARE(currentRowId(library), m_groupId);
    bool wizardDone = false;
    bool uploadSeen = false;
    // With no profile yet, three dialogs come up: the publish chooser, the wizard opened by its
    // Add button, and the upload dialog. The same answer function handles each, and wizardDone is
    // set inside the nested wizard before the chooser decides.
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        if (auto *wizard = qobject_cast<FtpWizard *>(dialog)) {
            wizard->show();
            auto *login = qobject_cast<ConnectLoginPage *>(wizard->page(FtpWizard::ConnectLoginPageId));
            login->advancedSettings()->ui_comboProtocol->setCurrentIndex(0); // plain FTP on loopback
            login->nameEdit()->setText(QStringLiteral("Loopback"));
            login->addressEdit()->setText(QStringLiteral("ftp://") + m_ftp.host());
            login->userNameEdit()->setText(m_ftp.userName());
            login->passwordEdit()->setText(m_ftp.password());
            login->advancedSettings()->ui_spinPort->setValue(m_ftp.port());
            // The wizard counts as settled when it is not busy and Cancel is enabled again. If the
            // expected page is not reached within 30 s, the wizard is rejected so the road fails
            // instead of hanging.
            const auto idle = [wizard] {
                return !wizard->isBusy() && wizard->button(QWizard::CancelButton)->isEnabled();
            };
            wizard->button(QWizard::NextButton)->click();
            if (!BrowserTestKit::pollUntil(idle, 30000) || wizard->currentId() != FtpWizard::FolderPageId) {
                wizard->reject();
                return wizard->result();
            }
            wizard->button(QWizard::NextButton)->click();
            if (!BrowserTestKit::pollUntil(idle, 30000) || wizard->currentId() != FtpWizard::ConfirmPageId) {
                wizard->reject();
                return wizard->result();
            }
            auto *confirm = qobject_cast<ConfirmPage *>(wizard->page(FtpWizard::ConfirmPageId));
            // The web address given on the confirm page is m_web, so the published address the
            // application opens points at the served FTP folder.
            confirm->httpEdit()->setText(m_web.url().toString());
            wizard->button(QWizard::FinishButton)->click();
            wizardDone = wizard->result() == QDialog::Accepted;
            return wizard->result();
        }
        if (auto *select = qobject_cast<PublishSelectDialog *>(dialog)) {
            QTest::mouseClick(select->form().ui_pbAdd, Qt::LeftButton);
            // The chooser is accepted only when the wizard finished and the new "Loopback" profile
            // is selected.
            if (wizardDone && select->form().ui_cbUploadIds->currentText() == QLatin1String("Loopback"))
                select->accept();
            else
                select->reject();
            return select->result();
        }
        if (auto *upload = qobject_cast<UploadDialog *>(dialog)) {
            uploadSeen = true;
            // The upload dialog runs for real, with exec, so the publication actually reaches the
            // server.
            return upload->exec();
        }
        return int(QDialog::Rejected);
    });
    answerNoStepsWarning();
    QTest::mouseClick(library->ui_btnPublish, Qt::LeftButton);
    // The answer function is removed so no later dialog is answered by this one, which captures
    // locals of this stage.
    ModalDialog::setAnswerForTesting(nullptr);
    QVERIFY(wizardDone);
    QVERIFY(uploadSeen);
    QVERIFY(noStepsWarningWasTheOnlyMessage());

    // The published address opens in the browser and is stored with the group.
    QCOMPARE(m_opened.size(), 1);
    // The query of the opened address is left out of the comparison. The group is published in a
    // folder named after it, with spaces encoded in the URL.
    QCOMPARE(m_opened.first().toString(QUrl::RemoveQuery),
             m_web.url(QStringLiteral("/Acme%20Suite/index.html")).toString());
    QVERIFY(QFileInfo::exists(served + QStringLiteral("/Acme Suite/index.html")));
    QVERIFY(QFileInfo::exists(served + QStringLiteral("/Acme Suite/assets/menu.json")));
}

// Chromium plays the published group from the web server over the upload folder, as a visitor.
void TestRoad::playPublishedSite()
{
    // The player is a Node script that opens the published address in Chromium and prints a JSON
    // report as its last line of output.
    QVERIFY(!m_opened.isEmpty());
    QProcess player;
    player.setProcessChannelMode(QProcess::SeparateChannels);
    player.start(QStringLiteral(QUILLET_NODE),
                 {QStringLiteral(QUILLET_ROAD_PLAYER), m_opened.last().toString()});
    QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    // The server answers on this thread: wait with the event loop running.
    const bool ended =
        BrowserTestKit::pollUntil([&] { return player.state() == QProcess::NotRunning; }, 180000);
    const QByteArray errors = player.readAllStandardError();
    QVERIFY2(ended, qPrintable("the player still ran after 180 s; it said:\n" + errors));
    QVERIFY2(player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0,
             qPrintable(QStringLiteral("the player %1; it said:\n").arg(TestSupport::processEnding(player)) +
                        errors));
    const QList<QByteArray> lines = player.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject seen = QJsonDocument::fromJson(lines.last()).object();
    QVERIFY2(!seen.contains(QStringLiteral("failure")), qPrintable(QJsonDocument(seen).toJson() + errors));

    QCOMPARE(seen.value(QStringLiteral("title")).toString(), QStringLiteral("Acme Tour"));
    // The captured page keeps its pictures, its frame and its web font.
    const QJsonObject shown = seen.value(QStringLiteral("page")).toObject();
    // The widths are those of the logo and the chart from the main page; the frame is counted on
    // its own.
    QCOMPARE(shown.value(QStringLiteral("pictures")).toArray(), QJsonArray({120, 300}));
    QCOMPARE(shown.value(QStringLiteral("frames")).toInt(), 1);
    QVERIFY(shown.value(QStringLiteral("font")).toBool());
    const QJsonArray steps = seen.value(QStringLiteral("steps")).toArray();
    QCOMPARE(steps.size(), 4);
    QStringList widgets;
    for (const QJsonValue &step : steps)
        widgets << step.toObject().value(QStringLiteral("widget")).toString();
    // The steps play in the order they were added.
    QCOMPARE(widgets, QStringList({"tooltip", "text", "lead", "image"}));

    // The theme's box colour and the user's own colour for the form reach the visitor.
    QScopedPointer<Document> tour(Project::instance()->openDocument(m_projectId));
    QVERIFY(tour);
    // The text step is step 1 of page 1, and its box colour comes from the theme chosen in
    // addSteps.
    const QColor themed =
        tour->page(1)->steps().at(1)->box()->property("box.style.fill.color").value<QColor>();
    // Formats a colour as a browser reports computed styles. An opaque colour gives "rgb(r, g,
    // b)", so the lead fill 40,120,200 becomes "rgb(40, 120, 200)"; any other gives "rgba" with
    // the alpha as a fraction.
    const auto cssColor = [](const QColor &color) {
        return color.alpha() == 255
                   ? QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue())
                   : QStringLiteral("rgba(%1, %2, %3, %4)")
                         .arg(color.red())
                         .arg(color.green())
                         .arg(color.blue())
                         .arg(color.alphaF());
    };
    QCOMPARE(steps.at(1).toObject().value(QStringLiteral("background")).toString(), cssColor(themed));
    const QJsonObject lead = steps.at(2).toObject();
    QCOMPARE(lead.value(QStringLiteral("background")).toString(), cssColor(m_leadFill));

    // Both fields travel to the address the user gave the Submit button.
    const QJsonArray fields = lead.value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 2);
    QCOMPARE(lead.value(QStringLiteral("fieldTitles")).toArray(),
             QJsonArray({QStringLiteral("Title"), QStringLiteral("E-mail")}));
    // Exactly one POST reached /lead. Its body is form-encoded under the field names from the
    // report, and it holds the values the player typed into the two fields.
    QList<LoopbackHttpServer::Request> posts;
    for (const LoopbackHttpServer::Request &request : m_web.requests()) {
        if (request.method == "POST")
            posts << request;
    }
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().path, QStringLiteral("/lead"));
    QUrlQuery sent(QString::fromUtf8(posts.first().body));
    QCOMPARE(sent.queryItemValue(fields.at(0).toString(), QUrl::FullyDecoded), QStringLiteral("value 1"));
    QCOMPARE(sent.queryItemValue(fields.at(1).toString(), QUrl::FullyDecoded), QStringLiteral("value 2"));
    QCOMPARE(seen.value(QStringLiteral("dialogs")).toArray(),
             QJsonArray({QStringLiteral("Details Sent Successfully")}));

    const QJsonObject image = seen.value(QStringLiteral("image")).toObject();
    // The picture keeps the 240 by 150 size it was written with in addLeadAndImageSteps.
    QVERIFY2(image.value(QStringLiteral("width")).toInt() == 240, qPrintable(QJsonDocument(image).toJson()));
    QCOMPARE(image.value(QStringLiteral("height")).toInt(), 150);

    // The group's content style colours its menu button.
    QCOMPARE(seen.value(QStringLiteral("menuButton")).toString(), QStringLiteral("rgb(200, 30, 90)"));
    // The last step completes the tour; the menu shows the group with the first tour done.
    const QJsonObject menu = seen.value(QStringLiteral("menu")).toObject();
    QVERIFY(menu.value(QStringLiteral("open")).toBool());
    QCOMPARE(menu.value(QStringLiteral("heading")).toString(), QStringLiteral("Acme Suite"));
    const QJsonArray rows = menu.value(QStringLiteral("rows")).toArray();
    // One of the group's two tours is done, so the menu shows 50%.
    QCOMPARE(rows, QJsonArray({QJsonArray({QStringLiteral("Acme Tour"), true, true}),
                               QJsonArray({QStringLiteral("Acme Pricing"), false, false})}));
    QCOMPARE(menu.value(QStringLiteral("percent")).toString(), QStringLiteral("50%"));
    QCOMPARE(seen.value(QStringLiteral("errors")).toArray(), QJsonArray());
    // Nothing is asked of another host, not even fonts.
    QCOMPARE(seen.value(QStringLiteral("outside")).toArray(), QJsonArray());
}

// The user changes one step of the tour and publishes the group again.
void TestRoad::republishSendsOnlyTheChange()
{
    QVERIFY(m_window);
    QVERIFY(!m_served.isEmpty());
    // Everything on the server so far looks a day old; what travels now is new.
    const QDateTime before = QDateTime::currentDateTime().addDays(-1);
    QDirIterator files(m_served, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int onServer = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
        ++onServer;
    }
    QVERIFY(onServer > 20);

    LibraryWidget *library = m_window->libraryPage();
    // The tour is chosen inside its group's row, then edited.
    library->fillProjects(m_groupId);
    QUILLET_TRY_COMPARE(currentRowId(library), m_groupId);
    auto *group = qobject_cast<LibraryGroupWidget *>(
        library->ui_listProjects->itemWidget(library->ui_listProjects->currentItem()));
    QVERIFY(group);
    // The group's row is expanded if needed, and the tour is clicked inside it, so the edit button
    // opens the tour and not the group.
    if (!group->isExpanded())
        QTest::mouseClick(group->ui_expand, Qt::LeftButton);
    QListWidgetItem *tourRow = nullptr;
    for (int row = 0; row < group->ui_listWidget->count(); ++row) {
        if (group->ui_listWidget->item(row)->data(Qt::UserRole).toInt() == m_projectId)
            tourRow = group->ui_listWidget->item(row);
    }
    QVERIFY(tourRow);
    QUILLET_TRY_VERIFY(group->ui_listWidget->isVisible());
    const QRect place = group->ui_listWidget->visualItemRect(tourRow);
    QTest::mouseClick(group->ui_listWidget->viewport(), Qt::LeftButton, {}, place.center());
    QUILLET_TRY_COMPARE(group->currentSubItemId(), m_projectId);
    QTest::mouseClick(library->bottomBar()->ui_editDemo, Qt::LeftButton);
    EditorView *editor = m_window->editorPage();
    QUILLET_TRY_COMPARE(currentPage(), editor);
    QVERIFY(BrowserTestKit::waitUntil([&] { return !editor->isLoading(); }, 30000));
    QCOMPARE(editor->stepRows().size(), 4);
    StepItemWidget *lead = editor->stepRows().at(2);
    QCOMPARE(lead->step()->widget(), QStringLiteral("lead"));
    QTest::mouseClick(lead, Qt::LeftButton, {}, QPoint(lead->width() / 3, lead->height() / 2));
    showPropertyPage(editor->form()->ui_btnShowPropertiesBox);
    auto *fill = editor->findChild<ColorPushButton *>(QStringLiteral("ui_boxFillColor"));
    QVERIFY(fill);
    // The editor must show the colour saved earlier before it is changed, or the later upload
    // would not come from this change.
    QUILLET_TRY_COMPARE(fill->color(), m_leadFill);
    fill->colorSelected(QColor(230, 90, 20));
    QVERIFY(editor->saveDocument());
    editor->menu()->actions().last()->trigger();
    QUILLET_TRY_COMPARE(currentPage(), library);

    library->fillProjects(m_groupId);
    QUILLET_TRY_COMPARE(currentRowId(library), m_groupId);
    bool uploadSeen = false;
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        if (auto *select = qobject_cast<PublishSelectDialog *>(dialog)) {
            if (select->form().ui_cbUploadIds->currentText() == QLatin1String("Loopback"))
                select->accept();
            else
                select->reject();
            return select->result();
        }
        if (auto *upload = qobject_cast<UploadDialog *>(dialog)) {
            uploadSeen = true;
            return upload->exec();
        }
        return int(QDialog::Rejected);
    });
    answerNoStepsWarning();
    QTest::mouseClick(library->ui_btnPublish, Qt::LeftButton);
    ModalDialog::setAnswerForTesting(nullptr);
    QVERIFY(uploadSeen);
    // QUILLET_TRY_COMPARE waits for the second opening of the published address, which marks the
    // end of the publication.
    QUILLET_TRY_COMPARE(m_opened.size(), 2);
    QVERIFY(noStepsWarningWasTheOnlyMessage());

    QStringList sent;
    QDirIterator after(m_served, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int stillThere = 0;
    while (after.hasNext()) {
        const QFileInfo file(after.next());
        ++stillThere;
        // A file counts as sent when it is more than a minute newer than the back-dated time.
        // Untouched files sit exactly at that time, and rewritten ones are about a day newer.
        if (file.lastModified() > before.addSecs(60))
            sent << QDir(m_served).relativeFilePath(file.filePath());
    }
    sent.sort();
    // The same number of files shows that nothing was added or removed. Only the tour's project
    // file and the checksum list were sent for a colour change.
    QCOMPARE(stillThere, onServer);
    QCOMPARE(sent, QStringList({QStringLiteral("Acme Suite/assets/00000001/project.json"),
                                QStringLiteral("Acme Suite/crc.json")}));
}

QTEST_MAIN(TestRoad)
#include "TestRoad.moc"
