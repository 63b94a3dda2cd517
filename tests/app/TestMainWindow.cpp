/*
 * Drives the main window through its starts and page routes in a temporary home. init empties the
 * projects folder, sets the message box to answer Ok and clears its recorded texts. restart
 * destroys any window before building a new one, so a case can store state through Project or
 * Styles and see what the next start makes of it. A loopback HTTP server, set up once, serves a
 * small page at /, and every project the cases add uses it as its address. Checks read the stacked
 * widget's current page, the store files in the projects folder and the texts the message box
 * recorded.
 */
#include "BrowserTestKit.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

#include "browser/BrowserRules.h"
#include "browser/WebView.h"
#include "capture/CaptureScreensWidget.h"
#include "createpanels/CreateDemoWidget.h"
#include "editor/EditorView.h"
#include "library/LibraryBaseItemWidget.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/Styles.h"
#include "styleeditor/StyleEditorBottomBar.h"
#include "styleeditor/StyleEditorWidget.h"
#include "widgets/MessageBox.h"
#include "widgets/PageBackdrop.h"

#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "TestHome.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTest>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <atomic>
#include <memory>
#include <thread>

using TestSupport::readJson;

namespace {

QString libraryFile(const QString &name)
{
    // Joins a name to the projects folder and cleans the path; used for the three store files and
    // for the names of set-aside copies.
    return QDir::cleanPath(projectsFolderPath() + QLatin1Char('/') + name);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsFirstRunPage();
    void firstRunAndCreatePagesShowTheirPicture();
    void pictureIsDrawnOnlyForAStartThatShowsIt_data();
    void pictureIsDrawnOnlyForAStartThatShowsIt();
    void webEngineStartsAfterFirstPaint();
    void pagesAreBuiltOnFirstUse();
    void storeFilesAreNotWritableForOthers();
    void unfitStoreFilesAreSetAsideWithTheirReason_data();
    void unfitStoreFilesAreSetAsideWithTheirReason();
    void fifoThumbnailDoesNotHoldTheFirstPaint();
    void emptyIndexShowsFirstRunPage();
    void unreadableIndexIsSetAsideAndReported();
    void createsFirstDemoAndReturnsToLibrary();
    void newGroupBecomesCurrentRow();
    void routesBackAreExclusive();
    void styleEditorBackShowsTheGroupsStyle();
    void doneWithoutIdChangesNothing();
    void deletingLastEntryShowsFirstRunPage();

private:
    QWidget *currentPage() const { return m_window->form()->ui_stackedWidget->currentWidget(); }
    void restart();

    LoopbackHttpServer m_server;
    QScopedPointer<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    // Cases delete and rewrite the projects folder, so they run only in a temporary home.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/"), 200,
                      "<!DOCTYPE html><html><head><title>Site</title><style>body{color:#123}</style></head>"
                      "<body class=\"home\"><h1>Welcome</h1><p>A page to capture.</p></body></html>");
}

void TestMainWindow::init()
{
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();
    // Every case starts from an empty home.
    removeDirectory(projectsFolderPath(), false);
}

void TestMainWindow::cleanup()
{
    // Each case ends with its window destroyed, so nothing from it is left over for init's empty
    // home.
    m_window.reset();
}

void TestMainWindow::restart()
{
    // Reset to null first, because reset(new MainWindow) alone would build the new window before
    // the old one is destroyed.
    m_window.reset();
    m_window.reset(new MainWindow);
}

void TestMainWindow::firstStartShowsFirstRunPage()
{
    QVERIFY(!QFileInfo::exists(projectsFolderPath()));
    restart();
    QCOMPARE(currentPage(), m_window->form()->pageNewProject);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillet v2.2"));
    // Even with no entries, the first start writes all three store files.
    for (const QString &name : {QStringLiteral("quillet.json"), QStringLiteral("styles.json"),
                                QStringLiteral("widget_themes.json")})
        QVERIFY2(QFileInfo::exists(libraryFile(name)), qPrintable(name));
    QCOMPARE(m_window->libraryPage()->ui_listProjects->count(), 0);
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // The browsing profile is as safe as the default one: no pop-ups without a click, no insecure
    // content, no local files, and the program's user agent.
    QWebEngineSettings *settings = m_window->profile()->settings();
    // Each of these attributes must be off on the window's own profile.
    for (const auto attribute :
         {QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::AllowRunningInsecureContent,
          QWebEngineSettings::LocalContentCanAccessFileUrls,
          QWebEngineSettings::LocalContentCanAccessRemoteUrls,
          QWebEngineSettings::JavascriptCanAccessClipboard})
        QVERIFY2(!settings->testAttribute(attribute), qPrintable(QString::number(attribute)));
    QCOMPARE(m_window->profile()->httpUserAgent(), QString::fromLatin1(kBrowserUserAgent));
}

// The picture behind the first-run page and the create panel fills the page: where no control covers it,
// the page shows the picture as drawn at the page's size.
void TestMainWindow::firstRunAndCreatePagesShowTheirPicture()
{
    // The resource picture is rendered onto a transparent image at the grabbed page's size and
    // compared at four points 8 pixels in from the corners and at (w/8, h - h/5), which is (125,
    // 560) on a 1000 by 700 page; each colour channel may differ by 3.
    QSvgRenderer picture(QStringLiteral(":/MainWindow/Resources/enterance screen.svg"));
    QVERIFY(picture.isValid());
    restart();
    m_window->resize(1013, 749);
    const auto showsPicture = [&picture](QWidget *page) -> QString {
        const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        picture.render(&painter, QRectF(QPointF(0, 0), shown.size()));
        painter.end();
        const int w = shown.width();
        const int h = shown.height();
        for (const QPoint &point : {QPoint(8, 8), QPoint(w - 8, 8), QPoint(8, h - 8), QPoint(w - 8, h - 8),
                                    QPoint(w / 8, h - h / 5)}) {
            const QColor want = expected.pixelColor(point);
            const QColor got = shown.pixelColor(point);
            // Alpha is not compared; the first point outside the tolerance is returned as text, so
            // the QCOMPARE against an empty string prints it.
            if (qAbs(want.red() - got.red()) > 3 || qAbs(want.green() - got.green()) > 3 ||
                qAbs(want.blue() - got.blue()) > 3)
                return QStringLiteral("%1,%2: %3 shown, %4 drawn")
                    .arg(point.x())
                    .arg(point.y())
                    .arg(got.name(), want.name());
        }
        return QString();
    };
    QCOMPARE(currentPage(), m_window->form()->pageNewProject);
    QCOMPARE(showsPicture(currentPage()), QString());
    // Create switches to the create panel, which must show the same picture.
    QTest::mouseClick(m_window->form()->ui_btnCreate, Qt::LeftButton);
    QVERIFY(qobject_cast<CreateDemoWidget *>(currentPage()));
    QCOMPARE(showsPicture(currentPage()), QString());
}

void TestMainWindow::pictureIsDrawnOnlyForAStartThatShowsIt_data()
{
    QTest::addColumn<bool>("withDemo");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("first run") << false << true;
    QTest::newRow("library") << true << false;
}

// The picture takes longer to draw than the rest of the first paint: a start on the library page, where
// it does not show, never draws it.
void TestMainWindow::pictureIsDrawnOnlyForAStartThatShowsIt()
{
    QFETCH(bool, withDemo);
    QFETCH(bool, drawn);
    // A first window stores one project, so the start under test opens on the library instead of
    // the first-run page.
    if (withDemo) {
        restart();
        QVERIFY(Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Shown"), QString(),
                                             false, -1) > 0);
        QVERIFY(Project::instance()->save());
    }
    restart();
    // Before showing, the backdrop may be prepared only in the row where it is drawn; after the
    // window is exposed, it is prepared exactly when the first-run page is current.
    QVERIFY(!m_window->backdrop()->isPrepared() || drawn);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(currentPage() == m_window->form()->pageNewProject, drawn);
    QCOMPARE(m_window->backdrop()->isPrepared(), drawn);
}

void TestMainWindow::webEngineStartsAfterFirstPaint()
{
    restart();
    CaptureScreensWidget *capture = m_window->capturePage();
    EditorView *editor = m_window->editorPage();
    // Before the first paint, neither the capture page nor the editor page has a web view and
    // startup is not complete; both views appear after exposure, on the window's profile, and by
    // then the font family checked below is available.
    QVERIFY(!capture->webView());
    QVERIFY(!editor->webView());
    QVERIFY(!m_window->isStartupComplete());

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QUILLET_TRY_VERIFY(capture->webView() && editor->webView());
    QCOMPARE(capture->webView()->page()->profile(), m_window->profile());
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Archivo Narrow")));
}

void TestMainWindow::pagesAreBuiltOnFirstUse()
{
    const auto builtPages = [this] {
        // The object names of the stack's pages, in order, so the list shows which pages have been
        // built so far.
        QStringList names;
        QStackedWidget *stack = m_window->form()->ui_stackedWidget;
        for (int i = 0; i < stack->count(); ++i)
            names << stack->widget(i)->objectName();
        return names;
    };
    restart();
    QCOMPARE(builtPages(), QStringList{QStringLiteral("pageNewProject")});

    // Once the web engine runs, a page gets its view on the browsing profile as it is built.
    m_window->completeStartup();
    // Startup was completed directly, without showing the window, so the editor page built now
    // gets its view at once; asking for it again returns the same page.
    EditorView *editor = m_window->editorPage();
    QVERIFY(editor->webView());
    QCOMPARE(editor->webView()->page()->profile(), m_window->profile());
    QCOMPARE(m_window->editorPage(), editor);
    QCOMPARE(builtPages(), (QStringList{QStringLiteral("pageNewProject"), QStringLiteral("pageEditor")}));

    // A start with a project in the library builds the library page alone, wired to the others.
    const int id = Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Built"), QString(),
                                                false, -1);
    QVERIFY(id > 0);
    QVERIFY(Project::instance()->save());
    restart();
    // With a stored project, the second start builds only the library next to the first-run page,
    // and the styles page is built when the library asks for it.
    QCOMPARE(builtPages(), (QStringList{QStringLiteral("pageNewProject"), QStringLiteral("pageLibrary")}));
    QCOMPARE(currentPage()->objectName(), QStringLiteral("pageLibrary"));
    emit m_window->libraryPage()->goMenuStyles();
    QCOMPARE(currentPage(), m_window->stylesPage());
    QCOMPARE(currentPage()->objectName(), QStringLiteral("pageStyles"));
}

void TestMainWindow::storeFilesAreNotWritableForOthers()
{
    restart();
    for (const QString &name : {QStringLiteral("quillet.json"), QStringLiteral("styles.json"),
                                QStringLiteral("widget_themes.json")}) {
        // Every store file the start wrote is writable by its owner and by no group or other user.
        const QFile::Permissions permissions = QFile::permissions(libraryFile(name));
        QVERIFY2(permissions & QFile::WriteOwner, qPrintable(name));
        QVERIFY2(!(permissions & (QFile::WriteOther | QFile::WriteGroup)), qPrintable(name));
    }
    m_window.reset();
    // Made read-only (or world-writable) by the user in between: the program did not write them now, and
    // leaves their mode as it is.
    QFile::setPermissions(libraryFile("styles.json"), QFile::ReadOwner);
    // In Qt's flags 0x6666 is read and write for owner, group and others, which modeOf reports as
    // 0666; both modes must come through the next start unchanged.
    QFile::setPermissions(libraryFile("quillet.json"), QFile::Permissions(0x6666));
    restart();
    QCOMPARE(TestSupport::modeOf(libraryFile("styles.json")), 0400);
    QCOMPARE(TestSupport::modeOf(libraryFile("quillet.json")), 0666);
}

void TestMainWindow::unfitStoreFilesAreSetAsideWithTheirReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason");
    // One row for each store file and each unfit shape, with the word the message box uses for
    // that file.
    const QList<QPair<QString, QString>> files{{"quillet.json", "library"},
                                               {"styles.json", "content styles"},
                                               {"widget_themes.json", "widget themes"}};
    for (const auto &file : files) {
        for (const auto &shape : TestSupport::unfitFileShapes())
            QTest::addRow("%s, %s", qPrintable(file.first), qPrintable(shape.first))
                << file.first << file.second << shape.first << shape.second;
    }
}

// A store file that is a FIFO, a device, a link to one or too large: the start neither waits nor changes
// what it is or leads to (as root, the device keeps its mode); it is set aside, and the box says why.
void TestMainWindow::unfitStoreFilesAreSetAsideWithTheirReason()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QString, shape);
    QFETCH(QString, reason);
    restart();
    // The first start writes the store files; the window is then destroyed so a file can be
    // replaced by an unfit one before the next start.
    m_window.reset();
    const QString path = libraryFile(name);
    QVERIFY(TestSupport::makeUnfitFile(path, shape, 16 * 1024 * 1024));
    // The modes of the file and of any device it leads to are taken before the start, to show
    // afterwards that the start changed neither.
    const QString device = TestSupport::unfitDeviceOf(path);
    const int deviceMode = TestSupport::modeOf(device);
    const int mode = TestSupport::modeOf(path);

    restart();
    QCOMPARE(TestSupport::modeOf(device), deviceMode);
    // QDir::System is needed so that FIFOs, device files and broken links show up in the listing;
    // exactly one set-aside entry must exist.
    const QStringList aside =
        QDir(projectsFolderPath()).entryList({name + ".unreadable-*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    // Except for the zero shape, the set-aside entry keeps the mode it had at the original path.
    if (shape != "zero")
        QCOMPARE(TestSupport::modeOf(libraryFile(aside.first())), mode);
    const QString told = MessageBox::shownTexts().join('\n');
    QVERIFY2(told.contains("The file of your " + what + " could not be read: ") && told.contains(reason) &&
                 told.contains(aside.first()),
             qPrintable(told));
    // After the start, a regular file, not a link, stands at the store file's path.
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
}

// The screens' pictures of the library page's first demo are read while the window is first painted: one
// that is a FIFO is skipped at once, the window paints and the library shows.
void TestMainWindow::fifoThumbnailDoesNotHoldTheFirstPaint()
{
    restart();
    // One project whose single page has a Screen001 folder holding an index.html; its
    // thumbnail.png is then made a FIFO.
    const int id = Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Pictured"),
                                                QString(), false, -1);
    QVERIFY(id > 0);
    QVERIFY(Project::instance()->save());
    QString folder;
    {
        // The document is destroyed when this block ends, after it is saved and before the next
        // window is built.
        std::unique_ptr<Document> document(Project::instance()->openDocument(id));
        QVERIFY(document);
        DocumentPage *page = document->createPage();
        page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(page->number()));
        QVERIFY(QDir().mkpath(document->folderPath() + "/Screen001"));
        QVERIFY(TestSupport::writeFile(document->folderPath() + "/Screen001/index.html", "<p>screen</p>"));
        QVERIFY(document->save());
        folder = document->folderPath();
    }
    const QString thumbnail = folder + "/Screen001/thumbnail.png";
    QVERIFY(TestSupport::makeUnfitFile(thumbnail, "fifo", 0));

    // A true result from stop() is reported as the start having waited on the picture.
    TestSupport::FifoRelease fifoRelease(thumbnail);
    QElapsedTimer painted;
    painted.start();
    restart();
    m_window->show();
    // Results are kept in variables and checked only after stop(), so a wait on the FIFO is
    // reported before any other failure.
    const bool exposed = QTest::qWaitForWindowExposed(m_window.get());
    // The library's first row is made current, and its screens shown, after the first turn of the event
    // loop.
    const bool shown = BrowserTestKit::pollUntil(
        [this] { return m_window->libraryPage()->ui_listProjects->currentRow() == 0; }, 5000);
    const qint64 took = painted.elapsed();
    QVERIFY2(!fifoRelease.stop(),
             qPrintable(QStringLiteral("the start waited %1 ms on the picture").arg(took)));
    QVERIFY(exposed);
    QVERIFY(shown);
    QCOMPARE(currentPage()->objectName(), QStringLiteral("pageLibrary"));
    // The FIFO is left where it was.
    QVERIFY(QFileInfo(thumbnail).exists());
}

void TestMainWindow::emptyIndexShowsFirstRunPage()
{
    // The first start writes an index with no entries; the second start reads it and still opens
    // the first-run page.
    restart();
    m_window.reset();
    // The index file is there now, but it holds no entry.
    restart();
    QCOMPARE(currentPage(), m_window->form()->pageNewProject);
}

void TestMainWindow::unreadableIndexIsSetAsideAndReported()
{
    // The index holds cut-off JSON: the start shows one message naming the set-aside copy, keeps
    // the bytes unchanged there and writes a fresh index with a projects array.
    makePath(projectsFolderPath());
    {
        QFile index(libraryFile("quillet.json"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("{ \"projects\": [ truncated");
    }
    restart();
    QCOMPARE(currentPage(), m_window->form()->pageNewProject);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    const QStringList aside =
        QDir(projectsFolderPath()).entryList({QStringLiteral("quillet.json.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(MessageBox::shownTexts().first().contains(aside.first()));
    QFile kept(libraryFile(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{ \"projects\": [ truncated"));
    // A fresh index stands in its place.
    QVERIFY(readJson(libraryFile("quillet.json")).value("projects").isArray());
}

void TestMainWindow::createsFirstDemoAndReturnsToLibrary()
{
    restart();
    Ui::MainWindowClass *form = m_window->form();
    QTest::mouseClick(form->ui_btnCreate, Qt::LeftButton);
    CreateDemoWidget *panel = m_window->createPage();
    QCOMPARE(currentPage(), panel);
    // On the first step of a first demo, the cancel button reads Exit.
    QCOMPARE(panel->ui_btnCancel->text(), QStringLiteral("Exit"));

    // The first Next takes the address and the second takes the name; the capture page may take up
    // to 10 s to appear.
    panel->ui_lineEdit->setText(m_server.url().toString());
    panel->ui_btnNext->click();
    panel->ui_lineEdit->setText(QStringLiteral("First Demo"));
    panel->ui_btnNext->click();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(currentPage(), m_window->capturePage(), 10000);

    // The index was saved with the new project, and the capture page browses its address.
    const QJsonArray entries = readJson(libraryFile("quillet.json")).value("projects").toArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().toObject().value("name").toString(), QStringLiteral("First Demo"));
    const int id = entries.first().toObject().value("id").toInt();
    CaptureScreensWidget *capture = m_window->capturePage();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(capture->webView()->url(), m_server.url(), 15000);
    QCOMPARE(capture->ui_mainUrl->text(), m_server.url().toString());

    // Done returns to the library, which lists and selects the new project.
    capture->ui_doneCapture->click();
    QCOMPARE(currentPage(), m_window->libraryPage());
    QListWidget *list = m_window->libraryPage()->ui_listProjects;
    QUILLET_TRY_COMPARE(list->currentRow(), 0);
    // The project's id is held in the list item's Qt::UserRole data.
    QCOMPARE(list->currentItem()->data(Qt::UserRole).toInt(), id);

    // A second start finds the project and opens the library.
    restart();
    QCOMPARE(currentPage(), m_window->libraryPage());
    QCOMPARE(m_window->libraryPage()->ui_listProjects->count(), 1);
    QCOMPARE(m_window->libraryPage()->rowForId(id)->name(), QStringLiteral("First Demo"));
}

void TestMainWindow::newGroupBecomesCurrentRow()
{
    restart();
    LibraryWidget *library = m_window->libraryPage();
    // Adding a group stores it at once as an index entry of type group and leaves the library as
    // the current page.
    emit library->newGroupAdded(QStringLiteral("Team"), QStringLiteral("All our demos"));
    QCOMPARE(currentPage(), library);
    const QJsonArray entries = readJson(libraryFile("quillet.json")).value("projects").toArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().toObject().value("type").toString(), QStringLiteral("group"));
    QUILLET_TRY_COMPARE(library->ui_listProjects->currentRow(), 0);

    // A project in that group goes straight to the capture page.
    const int groupId = entries.first().toObject().value("id").toInt();
    // A project added into a group opens the capture page, sets the application property
    // QUILLET_SHOW_SCROLL_MESSAGE to true, and is stored with the group's id as its parent.
    emit library->newProjectAdded(m_server.url().toString(), QStringLiteral("Member"),
                                  QStringLiteral("About"), groupId);
    QCOMPARE(currentPage(), m_window->capturePage());
    QCOMPARE(qApp->property("QUILLET_SHOW_SCROLL_MESSAGE").toBool(), true);
    QObject *member = nullptr;
    for (QObject *entry : Project::instance()->items()) {
        if (entry->property("name").toString() == QLatin1String("Member"))
            member = entry;
    }
    QVERIFY(member);
    QCOMPARE(member->property("parent").toInt(), groupId);
}

void TestMainWindow::routesBackAreExclusive()
{
    restart();
    const int id = Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Routed"),
                                                QString(), false, -1);
    QVERIFY(id > 0);
    QVERIFY(Project::instance()->save());

    // Each page opened from the library has one way back: signals from another page are ignored,
    // and once the way back is taken, later back signals change nothing.
    emit m_window->libraryPage()->editProjectSignal(id, false);
    QCOMPARE(currentPage(), m_window->editorPage());
    // The capture page's Done is not a route while the editor is open.
    emit m_window->capturePage()->doneCaptureClicked(id);
    QCOMPARE(currentPage(), m_window->editorPage());
    emit m_window->editorPage()->goToLibrary(id);
    QCOMPARE(currentPage(), m_window->libraryPage());

    emit m_window->libraryPage()->addScreensSignal(id);
    QCOMPARE(currentPage(), m_window->capturePage());
    emit m_window->editorPage()->goToLibrary(id);
    QCOMPARE(currentPage(), m_window->capturePage());
    emit m_window->capturePage()->doneCaptureClicked(id);
    QCOMPARE(currentPage(), m_window->libraryPage());
    // Once answered, no route is left.
    emit m_window->capturePage()->doneCaptureClicked(id);
    emit m_window->editorPage()->goToLibrary(id);
    QCOMPARE(currentPage(), m_window->libraryPage());

    emit m_window->libraryPage()->goMenuStyles();
    QCOMPARE(currentPage(), m_window->stylesPage());
    // goBack(-1) from the styles page returns to the library.
    emit m_window->stylesPage()->goBack(-1);
    QCOMPARE(currentPage(), m_window->libraryPage());

    // A group's style opens on that style; the page's own way back leads to the library.
    const int styleId = Styles::instance()->addStyle(QStringLiteral("Second"));
    emit m_window->libraryPage()->editStylesSignal(styleId);
    QCOMPARE(currentPage(), m_window->stylesPage());
    // addStyle returns the new style's id, and the editor opens with that style chosen in its
    // combo box.
    QCOMPARE(m_window->stylesPage()->ui_comboStyle->currentText(), QStringLiteral("Second"));
    m_window->stylesPage()->bottomBar()->ui_back->click();
    QCOMPARE(currentPage(), m_window->libraryPage());
}

// Another style looked at in the style editor is no choice: back in the library, the group's combo box
// shows the style the group keeps.
void TestMainWindow::styleEditorBackShowsTheGroupsStyle()
{
    restart();
    LibraryWidget *library = m_window->libraryPage();
    const int other = Styles::instance()->addStyle(QStringLiteral("Other look"));
    QVERIFY(other > 0);
    emit library->newGroupAdded(QStringLiteral("Team"), QStringLiteral("All our demos"));
    QUILLET_TRY_COMPARE(library->ui_listProjects->currentRow(), 0);
    // The style the new group keeps, read from the library's group combo box, must differ from the
    // added one, so that a wrongly shown style would be noticed.
    const int kept = library->ui_groupStyle->currentData().toInt();
    QVERIFY(kept != other);

    library->ui_groupSettings->click();
    QCOMPARE(currentPage(), m_window->stylesPage());
    QComboBox *styles = m_window->stylesPage()->ui_comboStyle;
    // Choosing the other style changes only what the editor displays.
    styles->setCurrentIndex(styles->findData(other));
    QCOMPARE(m_window->stylesPage()->displayedStyleId(), other);
    m_window->stylesPage()->bottomBar()->ui_back->click();

    QCOMPARE(currentPage(), library);
    QCOMPARE(library->ui_groupStyle->currentData().toInt(), kept);
    const QJsonArray entries = readJson(libraryFile("quillet.json")).value("projects").toArray();
    QScopedPointer<Document> group(
        Project::instance()->openDocument(entries.first().toObject().value("id").toInt()));
    QVERIFY(group);
    // The group's stored document property still holds the kept style id.
    QCOMPARE(group->property("document.menu.style").toInt(), kept);
}

void TestMainWindow::doneWithoutIdChangesNothing()
{
    restart();
    const int id =
        Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Stay"), QString(), false, -1);
    QVERIFY(id > 0);
    // addSingleScreenSignal opens the capture page for the entry; a Done with id -1 is no route
    // and leaves the capture page current.
    emit m_window->libraryPage()->addSingleScreenSignal(id, 1);
    QCOMPARE(currentPage(), m_window->capturePage());
    emit m_window->capturePage()->doneCaptureClicked(-1);
    QCOMPARE(currentPage(), m_window->capturePage());
}

void TestMainWindow::deletingLastEntryShowsFirstRunPage()
{
    restart();
    Ui::MainWindowClass *form = m_window->form();
    const int id =
        Project::instance()->addItem(m_server.url().toString(), QStringLiteral("Gone"), QString(), false, -1);
    QVERIFY(id > 0);
    // With an entry left, projectDeleted keeps the library; once the last entry is removed, the
    // same signal shows the first-run page and sets the create panel back to step 1 with Exit.
    emit m_window->libraryPage()->projectDeleted();
    QCOMPARE(currentPage(), m_window->libraryPage());
    QVERIFY(Project::instance()->removeItem(id));
    emit m_window->libraryPage()->projectDeleted();
    QCOMPARE(currentPage(), form->pageNewProject);
    QCOMPARE(m_window->createPage()->currentStep, 1);
    QCOMPARE(m_window->createPage()->ui_btnCancel->text(), QStringLiteral("Exit"));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
