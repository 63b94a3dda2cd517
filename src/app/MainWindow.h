#pragma once

#include <QMainWindow>

namespace Ui {
class MainWindowClass;
}

class CaptureScreensWidget;
class CreateDemoWidget;
class EditorView;
class LibraryWidget;
class PageBackdrop;
class QWebEngineProfile;
class StyleEditorWidget;

// The program's only top-level window: owns the page stack and the persistent web profile that the
// capture page and the editor browse on, and hands the user from one page to the next.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void openLibrary();

    Ui::MainWindowClass *form() const { return m_ui; }
    // The pages are built on first use: a start builds only the page it shows.
    CreateDemoWidget *createPage();
    CaptureScreensWidget *capturePage();
    LibraryWidget *libraryPage();
    StyleEditorWidget *stylesPage();
    EditorView *editorPage();

    // The persistent browsing profile; starts the web engine if it is not running yet.
    QWebEngineProfile *profile();

    // What the first window does not need: the web engine with its profiles and the views of the pages
    // built so far, and the font families offered for contents. Runs once, right after the window's
    // first paint, or earlier when a page needs it.
    void completeStartup();
    bool isStartupComplete() const { return m_startupComplete; }
    // The picture behind the first-run and create pages.
    const PageBackdrop *backdrop() const { return m_backdrop; }

public slots:
    void on_ui_btnCreate_clicked();
    void firstProjectAdded();
    void on_newProjectAdded(const QString &url, const QString &name, const QString &menuDescription,
                            int nParentId);
    void on_newGroupAdded(const QString &name, const QString &sMenuDescription);
    void addScreens(int id);
    void addSingleScreen(int id, int screenNumber);
    void editProject(int id, bool memberOfGroup);
    void captureScreensDone(int id);
    void captureScreensDoneAndFill(int nID);
    void projectDeleted();
    void editStyles(int styleId);
    void goToStyles();
    void goToLibrary(int styleId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installStoreFiles();
    void addPage(QWidget *page, const QString &objectName);
    void restoreWindow();
    // Adds a project to the index and saves it; -1 (after telling the user) when either fails.
    int addProjectAndSave(const QString &url, const QString &name, const QString &menuDescription,
                          int parentId);
    void openNewProjectForCapture(int id);
    void dropRoutes();
    void tellUnreadableFile(const QString &what, const QString &movedAsidePath, const QString &reason);
    void tellUnreadableDocuments();

    Ui::MainWindowClass *m_ui = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    CreateDemoWidget *m_createPage = nullptr;
    CaptureScreensWidget *m_capturePage = nullptr;
    LibraryWidget *m_libraryPage = nullptr;
    StyleEditorWidget *m_stylesPage = nullptr;
    EditorView *m_editorPage = nullptr;
    PageBackdrop *m_backdrop = nullptr;
    bool m_startupComplete = false;
    bool m_watchingFirstExpose = false;
};
