#pragma once

#include "model/Project.h"
#include "ui_LibraryWidget.h"

#include <QHash>
#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <functional>

class Document;
class LibraryBaseItemWidget;
class LibraryBottomBar;
class LibraryDropFilter;
class LibraryGroupWidget;
class LibraryScreenWidget;
class QAction;
class QListWidgetItem;
class QMenu;

// The library page: the list of projects and groups on the left, the screens (or a group's projects) of
// the selected row on the right, and the create panels on its own stack. It changes the library through
// the model and reaches the other pages only through its signals, which the main window answers.
//
// Everything runs on the GUI thread. Rows and cards that a refill replaces are released with
// deleteLater, since the refill may run inside one of their own handlers. The list holds an item for
// every entry, but a row widget only for the entries scrolled into view (or asked for by rowForId):
// a library of thousands would otherwise build, lay out and paint thousands of widgets per refill.
class LibraryWidget : public QWidget, public Ui::LibraryWidgetClass
{
    Q_OBJECT

public:
    explicit LibraryWidget(QWidget *parent = nullptr);
    ~LibraryWidget() override;

    // Refills the list and selects the row of id (or its group's row), or the first row.
    void fillProjects(int id);
    void fillStyleComboBox(int styleId);
    // Back from the style editor: the combo box shows the style the selected group keeps (a style only
    // looked at there is no choice); without a selected group, the given style.
    void showGroupStyle(int styleId);
    void refreshSelectedItem();

    void doFillProjects(int id);
    void setScreenWidget();
    void setGroupWidget();
    void setGroupControlsVisible(bool visible);

    LibraryBottomBar *bottomBar() const { return m_bottomBar; }
    QMenu *mainMenu() const { return m_mainMenu; }
    QMenu *projectMenu() const { return m_projectMenu; }
    Document *panelDocument() const;
    QListWidgetItem *itemForId(int id) const;
    // The row widget of a top-level entry, built now if it was not yet.
    LibraryBaseItemWidget *rowForId(int id);

    // Actions on library entries (each reports its own failures to the user).
    void publishProject(int id);
    void viewOnlineSlot(int id);
    void duplicateProjectSlot(int id);
    void duplicateGroupSlot(int id);
    void deleteProject(int id, bool alsoOnline);
    void deleteGroup(int id, bool alsoOnline);
    void deleteProjectInGroupSlot(int projectId, int groupId);
    void deleteProjectInGroupSlot(int projectId);
    void renameItem(int id, const QString &name);
    void changeSettingsSlot(int id, LibraryBaseItemWidget *row);
    bool applyGroupSettings(QWidget *parent, int id, QString *name);
    void createDemoCompleted();
    void createGroupCompleted();
    void createProjectInGroupCompleted();
    void listProjects_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

signals:
    void newProjectAdded(const QString &url, const QString &name, const QString &menuDescription,
                         int parentId);
    void newGroupAdded(const QString &name, const QString &menuDescription);
    void addScreensSignal(int projectId);
    void addSingleScreenSignal(int projectId, int screenNumber);
    void editProjectSignal(int projectId, bool memberOfGroup);
    void projectDeleted();
    void addProjectSignal();
    void addGroupSignal();
    void editStylesSignal(int styleId);
    void goMenuStyles();
    // Told as the online actions start: publishing an entry, removing its published copy (before the
    // local delete) and renaming its published folder (after the local rename).
    void publishRequested(int id);
    void removePublishedRequested(int id, const QString &name);
    void renamePublishedRequested(int id, const QString &oldName, const QString &newName);

public slots:
    void applySearchFilter(const QString &text);
    void on_ui_btnMenu_clicked();
    void on_ui_listProjects_itemClicked(QListWidgetItem *item);
    void on_ui_btnPublish_clicked();
    void on_ui_btnView_clicked();
    void addScreensToProject();
    void createDemoForProject();
    void addProjectSlot();
    void addProjectToGroupSlot(int groupId);
    void addGroupSlot();
    void itemInGroupChanged(int projectId, QListWidgetItem *groupItem);
    void on_ui_groupSettings_clicked();
    void on_ui_groupStyle_currentIndexChanged(int index);
    void moveItemToLastInList(int idToMove);
    void moveItemToGroup(int idToMove, int itemDropLocationId);
    void moveItemInsideList(int idToMove, int itemDropLocationId);
    void moveItemGroupInSameGroup(int idToMove, int itemDropLocationId, int idGroup);
    void moveItemGroupToOtherGroup(int idToMove, int itemDropLocationId, int idGroup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenu();
    void createMenuProject();
    void connectRow(LibraryBaseItemWidget *row, int id);
    LibraryBaseItemWidget *buildRow(QListWidgetItem *item);
    // Builds the rows of the items in view and a few beyond, so that scrolling finds them ready.
    void buildVisibleRows();
    // Walks the rows that exist; the others take their look when they are built.
    void forEachBuiltRow(const std::function<void(QListWidgetItem *, LibraryBaseItemWidget *)> &visit);
    void selectAfterFill(int requestedId, int parentToMatch);
    // Runs a panel fill unless one is running; a fill asked for meanwhile runs right after it.
    void runPanelFill(std::function<void()> fill);
    void clearPanel();
    // Opens the entry's document; when its file is found unreadable, tells the user and marks the row.
    Document *openForPanel(int id);
    void markUnreadable(int id, const QString &movedAsidePath);
    void addScreenCards(Document *document, int projectId, int groupId);
    void addProjectCard(int childId);
    LibraryScreenWidget *appendCard(bool groupProject, const QString &name, const QString &date,
                                    const QImage &thumbnail);
    void refreshPanelFor(int projectId, int groupId);
    // The copy a screen card's action works on: the panel's own, or, when the file was saved by another
    // copy since (a publication, a rename), the file as it is now, held in current. Null when the screen
    // the card shows is no longer the one with its number.
    Document *documentForCard(Document *shown, int number, int projectId, QScopedPointer<Document> &current);
    void duplicateScreen(Document *document, int number, int projectId, int groupId);
    void deleteScreen(Document *document, int number, int projectId, int groupId);
    void replaceScreen(int projectId, int number);
    // Tells what the rename could not save, then renames the published folder and, once the server did,
    // stores the new address.
    void finishRename(QWidget *parent, int id, const QString &newName, const Project::Renamed &renamed);
    // False when the local delete must not go on: the online copy could not be removed and the user
    // chose to keep the project.
    bool removePublishedCopy(int id, bool alsoOnline);
    void removeEntry(int id, int selectAfter);
    bool saveIndex();
    void tellFailure(const QString &text);
    // Moves the entry and, when that changed the index, saves it and refills with selectId current.
    void applyMove(int id, int parentId, int index, int selectId);
    int currentRowId() const;
    bool currentRowIsGroup() const;

    LibraryBottomBar *m_bottomBar = nullptr;
    QMenu *m_mainMenu = nullptr;
    QMenu *m_projectMenu = nullptr;
    QListWidgetItem *m_lastClickedItem = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_clearSearchAction = nullptr;
    LibraryDropFilter *m_dropFilter = nullptr;
    QPointer<Document> m_panelDocument;
    bool m_fillingPanel = false;
    std::function<void()> m_pendingPanelFill;
    QHash<int, QListWidgetItem *> m_itemsById;
    QHash<int, LibraryBaseItemWidget *> m_rowsById;
    bool m_buildingRows = false;
};
