#pragma once

#include "library/LibraryBaseItemWidget.h"
#include "ui_LibraryGroupWidget.h"

class LibraryGroupDropFilter;

// The row of a group: its name, a button that opens the inner list of its projects, the group's menu
// and its settings. The group row handles the gestures of its project rows.
class LibraryGroupWidget : public LibraryBaseItemWidget, public Ui::LibraryGroupWidgetClass
{
    Q_OBJECT

public:
    LibraryGroupWidget(int id, int parentId, QWidget *list);

    void setName(const QString &text) override;
    void setSelected(bool selected) override;
    void setEditButtonVisible(bool visible) override;

    // Appends the row of one project of the group; groupItem is the group's own item in the page's list.
    void addSubItem(int id, const QString &name, QListWidgetItem *groupItem);
    // Hides the projects whose names lack text and opens the group when one matches; false when
    // neither the group nor any of its projects matches.
    bool filterSubItems(const QString &text);
    void clearSubItemSelection();
    // Library id of the project selected in the inner list; -1 when there is none.
    int currentSubItemId() const;
    bool isExpanded() const { return m_expanded; }
    LibraryBaseItemWidget *subItemWidget(int id) const;

    QSize sizeHint() const override;
    void updateRowSize();

    // The settings of a project inside a group; true when the user accepted them, name then holds the
    // new name.
    static bool applySubProjectSettings(QWidget *parent, int id, QString *name);
    static void renameSubItem(QWidget *parent, int projectId, const QString &name);

public slots:
    void on_ui_menu_clicked();
    void onHideMenu();
    void on_ui_listWidget_itemClicked(QListWidgetItem *item);
    void toggleExpansion();

protected:
    EditableLabel *nameLabel() const override { return ui_groupName; }
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setFrameHighlighted(bool highlighted);
    void setExpanded(bool expanded);

    bool m_expanded = false;
    QListWidgetItem *m_lastClickedItem = nullptr;
    LibraryGroupDropFilter *m_dropFilter = nullptr;
};
