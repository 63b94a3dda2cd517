#pragma once

#include "library/LibraryBaseItemWidget.h"
#include "ui_LibraryGroupItemWidget.h"

// The row of a project inside an opened group row. Its gestures go to the group row that holds it.
class LibraryGroupItemWidget : public LibraryBaseItemWidget, public Ui::LibraryGroupItemWidgetClass
{
    Q_OBJECT

public:
    LibraryGroupItemWidget(int id, int groupId, QWidget *innerList);

    void setName(const QString &text) override;
    void setSelected(bool selected) override;
    void setEditButtonVisible(bool visible) override;

signals:
    void duplicateGroupItemSignal();
    void deleteGroupItemSignal();
    void changeGroupSubProjectSettings();

public slots:
    void on_ui_menu_clicked();
    void onHideMenu();

protected:
    EditableLabel *nameLabel() const override { return ui_projectName; }
};
