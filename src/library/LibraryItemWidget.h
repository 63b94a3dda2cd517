#pragma once

#include "library/LibraryBaseItemWidget.h"
#include "ui_LibraryItemWidget.h"

class QAction;

// The row of a top-level project: its name, renamed in place, and the menu Publish, View (only once
// published), Duplicate, Delete.
class LibraryItemWidget : public LibraryBaseItemWidget, public Ui::LibraryItemWidgetClass
{
    Q_OBJECT

public:
    LibraryItemWidget(int id, int parentId, QWidget *list);

    void setName(const QString &text) override;
    void setSelected(bool selected) override;
    void setEditButtonVisible(bool visible) override;

    // Lays the menu out for the project's state: "View" only when it is published.
    void arrangeMenu(bool published);

public slots:
    void on_ui_menu_clicked();
    void onHideMenu();

protected:
    EditableLabel *nameLabel() const override { return ui_projectName; }
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setFrameHighlighted(bool highlighted);

    QAction *m_publishAction = nullptr;
    QAction *m_viewAction = nullptr;
    QAction *m_duplicateAction = nullptr;
    QAction *m_deleteAction = nullptr;
};
