#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class EditableLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;

// The abstract row of the library page's lists: a project, a group, or a project inside a group. A row
// keeps no library data beyond ids and its name; every gesture leaves it as a signal for the page.
class LibraryBaseItemWidget : public QWidget
{
    Q_OBJECT

public:
    // The drag type of every row.
    static const QString DragType;

    LibraryBaseItemWidget(int id, int parentId, bool group, QWidget *list);
    ~LibraryBaseItemWidget() override;

    int libraryId() const { return m_id; }
    int parentId() const { return m_parentId; }
    bool isGroup() const { return m_group; }
    QString name() const { return m_name; }
    bool isSelected() const { return m_selected; }
    QMenu *menu() const { return m_menu; }
    QListWidget *holdingList() const { return m_list; }
    QListWidgetItem *groupItem() const { return m_groupItem; }
    void setGroupItem(QListWidgetItem *item) { m_groupItem = item; }

    // Shows that the row's file could not be read and was kept under movedFileName; empty clears it.
    void setUnreadable(const QString &movedFileName);
    bool isUnreadable() const { return !m_unreadableFileName.isEmpty(); }

    virtual void setName(const QString &text) = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void setEditButtonVisible(bool visible) = 0;

    // The look shared by the rows' pop-up menus.
    static QString rowMenuStyleSheet();

signals:
    void publishProject();
    void publishGroup();
    void deleteProject(bool alsoOnline);
    void deleteProjectInGroup(int projectId, int groupId);
    void deleteGroup(bool alsoOnline);
    void viewOnline();
    void duplicateProject();
    void duplicateProjectInGroup(int projectId);
    void duplicateGroup();
    void nameChanged(const QString &name);
    void subItemChanged(int projectId, QListWidgetItem *groupItem);
    void addProjectToGroup(int groupId);
    void changeGroupSettings();
    void moveItemInSameGroup(int idToMove, int itemDropLocationId, int idGroup);
    void moveItemToOtherGroup(int idToMove, int itemDropLocationId, int idGroup);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    virtual EditableLabel *nameLabel() const = 0;
    // The name label in its current look: selected, unreadable or normal.
    void applyNameLook();
    void storeName(const QString &text);
    void storeSelected(bool selected) { m_selected = selected; }
    // Pops the menu up under button, its right edge on the button's right edge.
    void popUpMenu(QWidget *button);
    // Asks whether to delete the entry; only a published one offers to delete its online copy too, and
    // `alsoOnline` tells whether that was chosen.
    bool confirmDeletion(const QString &question, bool *alsoOnline);

    QMenu *m_menu = nullptr;

private:
    int m_id = -1;
    int m_parentId = -1;
    bool m_group = false;
    bool m_selected = false;
    QString m_name;
    QString m_unreadableFileName;
    QListWidget *m_list = nullptr;
    QListWidgetItem *m_groupItem = nullptr;
    QPoint m_pressPosition;
};
