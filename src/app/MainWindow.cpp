/*
 * Builds the main window's pages and moves the user between them, with the web engine held back
 * until after the first paint. The constructor loads the style and theme stores and the library
 * index, restores the geometry, and shows either the library or the first-run page. Each page is
 * built on first use by its getter and added to the stacked widget. showEvent and eventFilter wait
 * for the first expose and queue completeStartup, which makes the profile and gives views to pages
 * already built. Navigation slots connect a page's done signal to one return route, calling
 * dropRoutes first so that only one route stays connected.
 */
#include "app/MainWindow.h"
#include "platform/ProductName.h"
#include "ui_MainWindow.h"

#include "app/Startup.h"
#include "browser/BrowserRules.h"
#include "browser/PageCleaner.h"
#include "capture/CaptureScreensWidget.h"
#include "createpanels/CreateDemoWidget.h"
#include "editor/EditorView.h"
#include "library/LibraryWidget.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/Styles.h"
#include "model/WidgetThemes.h"
#include "publish/UploadObject.h"
#include "styleeditor/StyleEditorWidget.h"
#include "widgets/MessageBox.h"
#include "widgets/PageBackdrop.h"
#include "widgets/WaitCursorClass.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

// Name of an application-wide property that the window sets to true at start and before each new
// project.
const char kShowScrollMessage[] = "QUILLET_SHOW_SCROLL_MESSAGE";

// The path is cleaned, so a doubled separator between the folder and the name collapses.
QString libraryFilePath(const QString &name)
{
    return QDir::cleanPath(projectsFolderPath() + QLatin1Char('/') + name);
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_ui(new Ui::MainWindowClass)
{
    makePath(projectsFolderPath());
    installStoreFiles();

    m_ui->setupUi(this);
    m_backdrop = new PageBackdrop(QStringLiteral(":/MainWindow/Resources/enterance screen.svg"), this);
    m_backdrop->attach(m_ui->pageNewProject);
    qApp->setProperty(kShowScrollMessage, true);

    const QPair<int, int> version = versionMajorMinor(QStringLiteral(QUILLET_VERSION));
    setWindowTitle(QStringLiteral("%1 v%2.%3").arg(kProductName).arg(version.first).arg(version.second));

    // The geometry is restored before openLibrary, because the backdrop picture it prepares is
    // sized from the window's size.
    restoreWindow();
    openLibrary();
}

MainWindow::~MainWindow()
{
    // The pages' web views and pages live on the profile: they go first.
    delete takeCentralWidget();
    // The form goes after the central widget it set up, and the profile goes last; m_profile is
    // still null when startup never completed.
    delete m_ui;
    delete m_profile;
}

QWebEngineProfile *MainWindow::profile()
{
    // Callers never get a null profile, because asking for it starts the engine.
    completeStartup();
    return m_profile;
}

void MainWindow::completeStartup()
{
    if (m_startupComplete)
        return;
    // The flag is set before the work, so any call to this method that is reached from within the
    // work returns at once.
    m_startupComplete = true;
    // Starting the web engine is the longest part of a start, so the window is shown before it.
    createSharedGlContext();
    configureDefaultWebProfile();
    // The profile's name carries the Chromium version, so each engine version keeps its data under
    // a different name.
    m_profile =
        new QWebEngineProfile(QStringLiteral("quillet.%1").arg(QLatin1String(qWebEngineChromiumVersion())));
    // The browsing profile is as safe as the default one.
    applyBrowsingSettings(m_profile);
    // Screens stored before today's cleaning, or made by hand, are cleaned when they are published.
    UploadObject::setScreenCleanerFactory(PageCleaner::factory());
    // Pages built before this point got no view in their getters; they get the profile and their
    // view here.
    if (m_editorPage) {
        m_editorPage->setProfile(m_profile);
        m_editorPage->prepareView();
    }
    if (m_capturePage) {
        m_capturePage->setProfile(m_profile);
        m_capturePage->prepareView();
    }
    registerContentFonts();
}

void MainWindow::addPage(QWidget *page, const QString &objectName)
{
    // The window's style sheet picks pages by these names.
    page->setObjectName(objectName);
    // The stacked widget becomes the page's parent, so the page is deleted along with the central
    // widget.
    m_ui->ui_stackedWidget->addWidget(page);
}

CreateDemoWidget *MainWindow::createPage()
{
    if (m_createPage)
        return m_createPage;
    m_createPage = new CreateDemoWidget;
    addPage(m_createPage, QStringLiteral("pageCreate"));
    // The create page shares the first-run page's picture.
    m_backdrop->attach(m_createPage);
    // The first-run panel's Cancel ends the program; the library page has a panel of its own.
    connect(m_createPage, &CreateDemoWidget::cancelClicked, this, [] { QCoreApplication::quit(); });
    return m_createPage;
}

CaptureScreensWidget *MainWindow::capturePage()
{
    if (m_capturePage)
        return m_capturePage;
    m_capturePage = new CaptureScreensWidget;
    addPage(m_capturePage, QStringLiteral("pageCaptureScreens"));
    // Until the web engine runs, completeStartup gives the page its view.
    if (m_startupComplete) {
        m_capturePage->setProfile(m_profile);
        m_capturePage->prepareView();
    }
    return m_capturePage;
}

LibraryWidget *MainWindow::libraryPage()
{
    if (m_libraryPage)
        return m_libraryPage;
    m_libraryPage = new LibraryWidget;
    addPage(m_libraryPage, QStringLiteral("pageLibrary"));
    LibraryWidget *library = m_libraryPage;
    // These connections are made once, because the page is built only once.
    connect(library, &LibraryWidget::projectDeleted, this, &MainWindow::projectDeleted);
    connect(library, &LibraryWidget::goMenuStyles, this, &MainWindow::goToStyles);
    connect(library, &LibraryWidget::newProjectAdded, this, &MainWindow::on_newProjectAdded);
    connect(library, &LibraryWidget::newGroupAdded, this, &MainWindow::on_newGroupAdded);
    connect(library, &LibraryWidget::addScreensSignal, this, &MainWindow::addScreens);
    connect(library, &LibraryWidget::addSingleScreenSignal, this, &MainWindow::addSingleScreen);
    connect(library, &LibraryWidget::editProjectSignal, this, &MainWindow::editProject);
    connect(library, &LibraryWidget::editStylesSignal, this, &MainWindow::editStyles);
    return m_libraryPage;
}

StyleEditorWidget *MainWindow::stylesPage()
{
    if (m_stylesPage)
        return m_stylesPage;
    m_stylesPage = new StyleEditorWidget;
    addPage(m_stylesPage, QStringLiteral("pageStyles"));
    connect(m_stylesPage, &StyleEditorWidget::goBack, this, &MainWindow::goToLibrary);
    return m_stylesPage;
}

EditorView *MainWindow::editorPage()
{
    if (m_editorPage)
        return m_editorPage;
    m_editorPage = new EditorView;
    addPage(m_editorPage, QStringLiteral("pageEditor"));
    // Until the web engine runs, completeStartup gives the page its view.
    if (m_startupComplete) {
        m_editorPage->setProfile(m_profile);
        m_editorPage->prepareView();
    }
    return m_editorPage;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first expose is watched for only once. With no window handle, the start is left to the
    // first page or call that needs the engine.
    if (m_startupComplete || m_watchingFirstExpose || !windowHandle())
        return;
    m_watchingFirstExpose = true;
    windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only an expose that leaves the window visible counts. The filter is removed at once so that
    // this runs a single time, and m_watchingFirstExpose stays true so that showEvent never
    // installs it again.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // The window paints while this expose is handled; the rest of the start follows that paint.
        QTimer::singleShot(0, this, &MainWindow::completeStartup);
    }
    // Every event is passed on, the first expose included.
    return QMainWindow::eventFilter(watched, event);
}

// For each store, the built-in file is installed, then the store is loaded. When the load fails
// and the store set its file aside, the user is told, the built-in file is installed again and
// loaded. A failure with no set-aside path is left silent.
void MainWindow::installStoreFiles()
{
    Styles::installBuiltInFile();
    Styles *styles = Styles::instance();
    styles->clear();
    if (!styles->load() && !styles->movedAsidePath().isEmpty()) {
        tellUnreadableFile(tr("content styles"), styles->movedAsidePath(), styles->movedAsideReason());
        Styles::installBuiltInFile();
        styles->load();
    }

    WidgetThemes::installBuiltInFile();
    WidgetThemes *themes = WidgetThemes::instance();
    if (!themes->load() && !themes->movedAsidePath().isEmpty()) {
        tellUnreadableFile(tr("widget themes"), themes->movedAsidePath(), themes->movedAsideReason());
        WidgetThemes::installBuiltInFile();
        themes->load();
    }
}

void MainWindow::restoreWindow()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    // An empty value means nothing was saved yet; the version 0 passed to restoreState matches
    // saveState(0) in closeEvent.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = settings.value(QStringLiteral("windowState")).toByteArray();
    // A window that was closed while minimised comes back in its normal state.
    if (!state.isEmpty() && restoreState(state, 0) && isMinimized())
        showNormal();
}

void MainWindow::tellUnreadableFile(const QString &what, const QString &movedAsidePath, const QString &reason)
{
    MessageBox::warning(
        this, kProductName,
        tr("The file of your %1 could not be read: %2. It was kept as \"%3\", and %4 "
           "starts with a new one.")
            .arg(what, reason, QDir::toNativeSeparators(movedAsidePath), QString(kProductName)));
}

void MainWindow::tellUnreadableDocuments()
{
    const QStringList notices = Project::instance()->takeUnreadableNotices();
    // All notices go in one box, one per line; with no notices, no box is shown.
    if (!notices.isEmpty())
        MessageBox::warning(this, kProductName, notices.join(QLatin1Char('\n')));
}

void MainWindow::openLibrary()
{
    makePath(projectsFolderPath());
    const QString indexPath = libraryFilePath(QStringLiteral("quillet.json"));
    // This is checked before the built-in index is installed, so an index installed just now still
    // counts as a first run and shows the first-run page.
    const bool indexExisted = QFile::exists(indexPath);
    installBuiltInStoreFile(QStringLiteral(":/files/Resources/quillet.json"), indexPath);

    Project *project = Project::instance();
    project->clear();
    if (!project->load() && !project->movedAsidePath().isEmpty()) {
        // Never build on an index we could not read: start afresh beside the file that was set aside.
        tellUnreadableFile(tr("library"), project->movedAsidePath(), project->movedAsideReason());
        installBuiltInStoreFile(QStringLiteral(":/files/Resources/quillet.json"), indexPath);
        project->clear();
        project->load();
    } else if (project->isFileBlocked()) {
        MessageBox::warning(this, kProductName,
                            tr("The file of your library could not be read: %1\n%2 will not replace it. "
                               "Check that you may read it, then start %2 again.")
                                .arg(project->lastErrorText(), QString(kProductName)));
    }
    if (!project->skippedEntriesText().isEmpty())
        MessageBox::warning(this, kProductName, project->skippedEntriesText());
    tellUnreadableDocuments();

    // The library shows only when an index existed before and holds at least one item; otherwise
    // the first-run page shows.
    const bool showLibrary = indexExisted && !project->items().isEmpty();
    // The picture is drawn while the window is made, ready by its first paint; the first-run page fills
    // the window.
    if (!showLibrary)
        m_backdrop->prepare(size() * devicePixelRatioF());
    // The cast gives the two branches one type; libraryPage() builds the page only when it is the
    // one shown.
    m_ui->ui_stackedWidget->setCurrentWidget(showLibrary ? static_cast<QWidget *>(libraryPage())
                                                         : m_ui->pageNewProject);

    // When the library is opened again after startup, the views of pages already built are
    // prepared again.
    if (m_startupComplete) {
        if (m_editorPage)
            m_editorPage->prepareView();
        if (m_capturePage)
            m_capturePage->prepareView();
    }

    if (showLibrary)
        libraryPage()->fillProjects(-1);
}

void MainWindow::dropRoutes()
{
    // Both capture routes and the editor route are dropped, and pages not built yet are skipped.
    // Disconnecting a route that was never connected does nothing.
    if (CaptureScreensWidget *capture = m_capturePage) {
        disconnect(capture, &CaptureScreensWidget::doneCaptureClicked, this, &MainWindow::captureScreensDone);
        disconnect(capture, &CaptureScreensWidget::doneCaptureClicked, this,
                   &MainWindow::captureScreensDoneAndFill);
    }
    if (m_editorPage)
        disconnect(m_editorPage, &EditorView::goToLibrary, this, &MainWindow::captureScreensDone);
}

int MainWindow::addProjectAndSave(const QString &url, const QString &name, const QString &menuDescription,
                                  int parentId)
{
    Project *project = Project::instance();
    const int id = project->addItem(url, name, menuDescription, false, parentId);
    // -1 from addItem means the item was not made. A failed save only warns, and the new id is
    // still returned.
    if (id == -1) {
        MessageBox::warning(this, kProductName,
                            tr("The project could not be created. %1").arg(project->lastErrorText()));
        return -1;
    }
    if (!project->save()) {
        MessageBox::warning(this, kProductName,
                            tr("The library could not be saved. %1").arg(project->lastErrorText()));
    }
    return id;
}

void MainWindow::openNewProjectForCapture(int id)
{
    // Startup runs before the page getter, so a page built here gets its view at once.
    completeStartup();
    CaptureScreensWidget *capture = capturePage();
    capture->setSingleCaptureMode(false);
    capture->setCurrentDocument(id);
    m_ui->ui_stackedWidget->setCurrentWidget(capture);
    dropRoutes();
    // A new project returns through the route that refills the library, so the new project gets
    // listed and selected.
    connect(capture, &CaptureScreensWidget::doneCaptureClicked, this, &MainWindow::captureScreensDoneAndFill);
}

void MainWindow::on_ui_btnCreate_clicked()
{
    CreateDemoWidget *panel = createPage();
    panel->resetWizard();
    panel->setExitButtonText();
    m_ui->ui_stackedWidget->setCurrentWidget(panel);
    // Disconnecting first keeps clicks from stacking up connections; without it, a second click
    // would run firstProjectAdded twice.
    disconnect(panel, &CreateDemoWidget::wizardCompleted, this, &MainWindow::firstProjectAdded);
    connect(panel, &CreateDemoWidget::wizardCompleted, this, &MainWindow::firstProjectAdded);
}

void MainWindow::firstProjectAdded()
{
    CreateDemoWidget *panel = createPage();
    const int id = addProjectAndSave(panel->url, panel->name, QString(), -1);
    // On failure the wizard starts over and stays connected, so the user can try again.
    if (id == -1) {
        panel->resetWizard();
        panel->setExitButtonText();
        return;
    }
    openNewProjectForCapture(id);
    // Disconnected on success, so later runs of the wizard do not add a first project again.
    disconnect(panel, &CreateDemoWidget::wizardCompleted, this, &MainWindow::firstProjectAdded);
}

void MainWindow::on_newProjectAdded(const QString &url, const QString &name, const QString &menuDescription,
                                    int nParentId)
{
    qApp->setProperty(kShowScrollMessage, true);
    const int id = addProjectAndSave(url, name, menuDescription, nParentId);
    if (id != -1)
        openNewProjectForCapture(id);
}

void MainWindow::on_newGroupAdded(const QString &name, const QString &sMenuDescription)
{
    Project *project = Project::instance();
    // A group has no address and no parent; the library is refilled with the new group as its
    // selection.
    const int id = project->addItem(QString(), name, sMenuDescription, true, -1);
    if (id == -1) {
        MessageBox::warning(this, kProductName,
                            tr("The group could not be created. %1").arg(project->lastErrorText()));
        return;
    }
    if (!project->save()) {
        MessageBox::warning(this, kProductName,
                            tr("The library could not be saved. %1").arg(project->lastErrorText()));
    }
    libraryPage()->fillProjects(id);
    m_ui->ui_stackedWidget->setCurrentWidget(libraryPage());
}

void MainWindow::addScreens(int id)
{
    completeStartup();
    qDebug() << Q_FUNC_INFO << id;
    CaptureScreensWidget *capture = capturePage();
    capture->setSingleCaptureMode(false);
    capture->setCurrentDocument(id);
    m_ui->ui_stackedWidget->setCurrentWidget(capture);
    dropRoutes();
    // Added screens return through the route that refreshes only the selected item, not the whole
    // list.
    connect(capture, &CaptureScreensWidget::doneCaptureClicked, this, &MainWindow::captureScreensDone);
}

void MainWindow::addSingleScreen(int id, int screenNumber)
{
    completeStartup();
    qDebug() << Q_FUNC_INFO << id << screenNumber;
    CaptureScreensWidget *capture = capturePage();
    capture->setSingleCaptureMode(true);
    capture->setReplacePageNumber(screenNumber);
    capture->setCurrentDocument(id);
    m_ui->ui_stackedWidget->setCurrentWidget(capture);
    dropRoutes();
    connect(capture, &CaptureScreensWidget::doneCaptureClicked, this, &MainWindow::captureScreensDone);
}

void MainWindow::editProject(int id, bool memberOfGroup)
{
    completeStartup();
    qDebug() << Q_FUNC_INFO << id << memberOfGroup;
    EditorView *editor = editorPage();
    editor->setSubProject(memberOfGroup);
    editor->setCurrentDocument(id);
    editor->updateView();
    m_ui->ui_stackedWidget->setCurrentWidget(editor);
    dropRoutes();
    // The editor's way back goes through the same route as captures.
    connect(editor, &EditorView::goToLibrary, this, &MainWindow::captureScreensDone);
}

void MainWindow::captureScreensDone(int id)
{
    // -1 leaves the current page showing and keeps the routes connected.
    if (id == -1)
        return;
    m_ui->ui_stackedWidget->setCurrentWidget(libraryPage());
    dropRoutes();
    libraryPage()->refreshSelectedItem();
}

void MainWindow::captureScreensDoneAndFill(int nID)
{
    if (nID == -1)
        return;
    LibraryWidget *library = libraryPage();
    m_ui->ui_stackedWidget->setCurrentWidget(library);
    m_ui->ui_stackedWidget->update();
    library->update();
    // Pending events run here, so the library page paints before its list is filled.
    QCoreApplication::processEvents();
    library->fillProjects(nID);
    dropRoutes();
}

void MainWindow::projectDeleted()
{
    // The create page is reset, so the next creation starts fresh; an empty library goes back to
    // the first-run page.
    createPage()->resetWizard();
    createPage()->setExitButtonText();
    const bool empty = Project::instance()->items().isEmpty();
    m_ui->ui_stackedWidget->setCurrentWidget(empty ? m_ui->pageNewProject
                                                   : static_cast<QWidget *>(libraryPage()));
}

void MainWindow::editStyles(int styleId)
{
    // Startup is completed before the styles page is built or shown.
    completeStartup();
    stylesPage()->setStyles(styleId);
    m_ui->ui_stackedWidget->setCurrentWidget(stylesPage());
}

void MainWindow::goToStyles()
{
    completeStartup();
    // -1 is passed when no particular style is chosen.
    stylesPage()->setStyles(-1);
    m_ui->ui_stackedWidget->setCurrentWidget(stylesPage());
}

void MainWindow::goToLibrary(int styleId)
{
    libraryPage()->showGroupStyle(styleId);
    m_ui->ui_stackedWidget->setCurrentWidget(libraryPage());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The wait cursor stays up while the settings are written and until the close is handled.
    const WaitCursorClass waitCursor;
    QSettings settings;
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    // Version 0 must stay the same as in restoreWindow; otherwise the saved state is not restored.
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    QMainWindow::closeEvent(event);
}
