/*
 * A top-level project row in the library list: it shows the project name as an in-place editable
 * label, tints its frame when hovered or selected, and pops up a menu shaped by whether the
 * project's document is published. Each menu action is passed on through the base class's signals,
 * which the list widget connects to its own slots. The Delete action asks for confirmation first.
 * Every time the menu opens, the View action is removed or put back and the separators are
 * rebuilt.
 */
#include "library/LibraryItemWidget.h"

#include "model/Document.h"
#include "model/Project.h"

#include <QDebug>
#include <QMenu>
#include <QScopedPointer>

namespace {

// Selected rows and hovered rows share the darker colour; every other row uses the normal one.
const QString kNormalFrame = QStringLiteral("QFrame#frame { background-color: rgb(38, 55, 85); }");
const QString kHighlightedFrame = QStringLiteral("QFrame#frame { background-color: rgb(25, 39, 62); }");

} // namespace

LibraryItemWidget::LibraryItemWidget(int id, int parentId, QWidget *list)
    : LibraryBaseItemWidget(id, parentId, false, list)
{
    // setupUi has to run first, because frame, ui_edit and ui_projectName only exist after it.
    setupUi(this);
    setFrameHighlighted(false);
    applyNameLook();
    // The edit button starts hidden; after that the label's show and hide signals and
    // setEditButtonVisible control it.
    ui_edit->hide();

    // m_menu comes from the base class. These four actions are created once and kept for the
    // widget's life; arrangeMenu only reorders them or takes View out.
    m_publishAction = m_menu->addAction(QStringLiteral("Publish"));
    m_viewAction = m_menu->addAction(QStringLiteral("View"));
    m_duplicateAction = m_menu->addAction(QStringLiteral("Duplicate"));
    m_deleteAction = m_menu->addAction(QStringLiteral("Delete"));
    connect(m_publishAction, &QAction::triggered, this, &LibraryBaseItemWidget::publishProject);
    connect(m_viewAction, &QAction::triggered, this, &LibraryBaseItemWidget::viewOnline);
    connect(m_duplicateAction, &QAction::triggered, this, &LibraryBaseItemWidget::duplicateProject);
    // confirmDeletion also reports whether the user chose to remove the published copy, and that
    // choice travels with the signal.
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        bool alsoOnline = false;
        if (confirmDeletion(tr("Are you sure you want to delete the selected project? This operation cannot "
                               "be reversed."),
                            &alsoOnline))
            emit deleteProject(alsoOnline);
    });
    connect(m_menu, &QMenu::aboutToHide, this, &LibraryItemWidget::onHideMenu);

    connect(ui_projectName, &EditableLabel::hideEditButton, ui_edit, &QWidget::hide);
    connect(ui_projectName, &EditableLabel::showEditButton, ui_edit, &QWidget::show);
    connect(ui_projectName, &EditableLabel::labelChanged, this, &LibraryBaseItemWidget::nameChanged);
    // Clicking the edit button starts the same in-place editing as double-clicking the label.
    connect(ui_edit, &QPushButton::clicked, ui_projectName, &EditableLabel::simulateDoubleClick);
}

void LibraryItemWidget::setName(const QString &text)
{
    storeName(text);
}

void LibraryItemWidget::setSelected(bool selected)
{
    // The flag is stored before the frame is repainted, so later enter and leave events see the
    // new state.
    storeSelected(selected);
    setFrameHighlighted(selected);
    applyNameLook();
}

void LibraryItemWidget::setEditButtonVisible(bool visible)
{
    ui_edit->setVisible(visible);
}

void LibraryItemWidget::setFrameHighlighted(bool highlighted)
{
    frame->setStyleSheet(highlighted ? kHighlightedFrame : kNormalFrame);
}

void LibraryItemWidget::arrangeMenu(bool published)
{
    // Separators are deleted on every opening because insertSeparator makes new actions; without
    // this, each opening would add three more. actions() returns a copy, so removing entries
    // inside the loop is fine.
    for (QAction *action : m_menu->actions()) {
        if (action->isSeparator()) {
            m_menu->removeAction(action);
            delete action;
        }
    }
    // Unpublished gives Publish, separator, Duplicate, separator, Delete; published gives Publish,
    // separator, View, separator, Duplicate, separator, Delete, with View put back before
    // Duplicate if it was removed earlier.
    if (published) {
        if (!m_menu->actions().contains(m_viewAction))
            m_menu->insertAction(m_duplicateAction, m_viewAction);
        m_menu->insertSeparator(m_viewAction);
    } else {
        m_menu->removeAction(m_viewAction);
    }
    m_menu->insertSeparator(m_duplicateAction);
    m_menu->insertSeparator(m_deleteAction);
}

void LibraryItemWidget::on_ui_menu_clicked()
{
    bool published = false;
    Project *project = Project::instance();
    // The document is opened only to read its published flag and is freed when the scoped pointer
    // ends; a missing entry or a failed open counts as unpublished.
    if (project->item(libraryId())) {
        const QScopedPointer<Document> document(project->openDocument(libraryId()));
        published = document && document->isPublished();
    }
    arrangeMenu(published);
    popUpMenu(ui_menu);
}

void LibraryItemWidget::onHideMenu()
{
    ui_menu->update();
}

void LibraryItemWidget::enterEvent(QEnterEvent *event)
{
    // Hovering only tints an unselected row, and leaving never clears the highlight of a selected
    // one.
    if (!isSelected())
        setFrameHighlighted(true);
    QWidget::enterEvent(event);
}

void LibraryItemWidget::leaveEvent(QEvent *event)
{
    if (!isSelected())
        setFrameHighlighted(false);
    QWidget::leaveEvent(event);
}
