/*
 * Builds the row of one project inside a group's inner list: a name label, an edit button shown
 * while the label asks for it, and a menu whose Duplicate and Delete actions only emit signals,
 * which the group row answers with the project's id.
 */
#include "library/LibraryGroupItemWidget.h"

#include <QMenu>

// Passes false as the group flag and the inner list as the row's holding list.
LibraryGroupItemWidget::LibraryGroupItemWidget(int id, int groupId, QWidget *innerList)
    : LibraryBaseItemWidget(id, groupId, false, innerList)
{
    setupUi(this);
    applyNameLook();
    ui_edit->hide();

    connect(m_menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
            &LibraryGroupItemWidget::duplicateGroupItemSignal);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
            &LibraryGroupItemWidget::deleteGroupItemSignal);
    // Repaints the menu button once the menu closes.
    connect(m_menu, &QMenu::aboutToHide, this, &LibraryGroupItemWidget::onHideMenu);

    connect(ui_projectName, &EditableLabel::hideEditButton, ui_edit, &QWidget::hide);
    connect(ui_projectName, &EditableLabel::showEditButton, ui_edit, &QWidget::show);
    connect(ui_projectName, &EditableLabel::labelChanged, this, &LibraryBaseItemWidget::nameChanged);
    connect(ui_edit, &QPushButton::clicked, this, &LibraryGroupItemWidget::changeGroupSubProjectSettings);
}

void LibraryGroupItemWidget::setName(const QString &text)
{
    storeName(text);
}

void LibraryGroupItemWidget::setSelected(bool selected)
{
    storeSelected(selected);
    applyNameLook();
}

void LibraryGroupItemWidget::setEditButtonVisible(bool visible)
{
    ui_edit->setVisible(visible);
}

void LibraryGroupItemWidget::on_ui_menu_clicked()
{
    popUpMenu(ui_menu);
}

void LibraryGroupItemWidget::onHideMenu()
{
    ui_menu->update();
}
