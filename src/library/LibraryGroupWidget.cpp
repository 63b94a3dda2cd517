/*
 * Builds and runs the row of a group in the library page: its own name and menu, and an inner list
 * of project rows that it creates, selects, filters, renames and resizes. Gestures on the project
 * rows come here and leave as the base row's signals carrying project and group ids, while drags
 * in the inner list pass through a LibraryGroupDropFilter whose signals are forwarded the same
 * way. Opening or closing the group changes the row's size hint, which updateRowSize writes back
 * to the group's item in the page's list so the outer layout follows. Renames and settings go
 * through Project::renameEntry, and any save error is shown to the user.
 */
#include "library/LibraryGroupWidget.h"

#include "library/GroupProjectSettingsDialog.h"
#include "library/LibraryDropFilter.h"
#include "library/LibraryGroupItemWidget.h"
#include "library/LibraryNames.h"
#include "model/Document.h"
#include "model/Project.h"
#include "platform/ProductName.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/WaitCursorClass.h"

#include <QDebug>
#include <QListWidget>
#include <QMenu>
#include <QScopedPointer>

namespace {

// Hover and selection use the darker frame; otherwise the frame keeps the lighter colour.
const QString kNormalFrame = QStringLiteral("QFrame#frame { background-color: rgb(38, 55, 85); }");
const QString kHighlightedFrame = QStringLiteral("QFrame#frame { background-color: rgb(25, 39, 62); }");
const QString kClosedIcon = QStringLiteral(":/LibrayEditor/Resources/Library/arrow-icon.svg");
const QString kOpenIcon = QStringLiteral(":/LibrayEditor/Resources/Library/dropdown-arrow.svg");
// Height of one project row and of a closed group row; sizeHint builds the open height from it.
const int kRowHeight = 48;
const int kRowWidth = 260;

// The entry's name property; empty when the id is unknown to the project.
QString entryName(int id)
{
    const QObject *entry = Project::instance()->item(id);
    return entry ? entry->property("name").toString() : QString();
}

void tellSaveFailure(QWidget *parent, const QString &what, const QString &error)
{
    MessageBox::warning(
        parent, kProductName,
        QCoreApplication::translate("LibraryGroupWidget", "%1 could not be saved. %2").arg(what, error));
}

// The library index and the project's document are saved apart, so each error gets its own warning
// and both can appear.
void tellRenameFailures(QWidget *parent, const QString &name, const Project::Renamed &renamed)
{
    if (!renamed.indexError.isEmpty())
        tellSaveFailure(parent, LibraryGroupWidget::tr("The library"), renamed.indexError);
    if (!renamed.documentError.isEmpty())
        tellSaveFailure(parent, LibraryGroupWidget::tr("The project \"%1\"").arg(name),
                        renamed.documentError);
}

} // namespace

LibraryGroupWidget::LibraryGroupWidget(int id, int parentId, QWidget *list)
    : LibraryBaseItemWidget(id, parentId, true, list)
{
    // Starts closed: inner list hidden, closed arrow shown, and the edit button hidden until the
    // name label asks for it.
    setupUi(this);
    setFrameHighlighted(false);
    applyNameLook();
    ui_edit->hide();
    ui_listWidget->hide();
    ui_expand->setIcon(QIcon(kClosedIcon));

    QAction *add = m_menu->addAction(QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/add_group.svg")),
                                     QStringLiteral("Add Project to Group"));
    m_menu->addSeparator();
    QAction *publish =
        m_menu->addAction(QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/publish_group.svg")),
                          QStringLiteral("Publish Group"));
    m_menu->addSeparator();
    QAction *duplicate =
        m_menu->addAction(QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/duplicate_group.svg")),
                          QStringLiteral("Duplicate Group"));
    m_menu->addSeparator();
    QAction *remove =
        m_menu->addAction(QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/delete_group.svg")),
                          QStringLiteral("Delete Group"));
    // The group's own id goes with the request, so the page knows which group receives the
    // project.
    connect(add, &QAction::triggered, this, [this] { emit addProjectToGroup(libraryId()); });
    connect(publish, &QAction::triggered, this, &LibraryBaseItemWidget::publishGroup);
    connect(duplicate, &QAction::triggered, this, &LibraryBaseItemWidget::duplicateGroup);
    // Deletion is emitted only after the user confirms; alsoOnline carries whether the published
    // copy goes too.
    connect(remove, &QAction::triggered, this, [this] {
        bool alsoOnline = false;
        if (confirmDeletion(tr("Are you sure you want to delete the selected group? This operation cannot be "
                               "reversed."),
                            &alsoOnline))
            emit deleteGroup(alsoOnline);
    });
    connect(m_menu, &QMenu::aboutToHide, this, &LibraryGroupWidget::onHideMenu);

    connect(ui_expand, &QPushButton::clicked, this, &LibraryGroupWidget::toggleExpansion);
    connect(ui_edit, &QPushButton::clicked, this, &LibraryBaseItemWidget::changeGroupSettings);
    connect(ui_groupName, &EditableLabel::hideEditButton, ui_edit, &QWidget::hide);
    connect(ui_groupName, &EditableLabel::showEditButton, ui_edit, &QWidget::show);
    connect(ui_groupName, &EditableLabel::labelChanged, this, &LibraryBaseItemWidget::nameChanged);

    // The filter is parented to the inner list; its reorder and move requests go out unchanged as
    // this row's signals.
    m_dropFilter = new LibraryGroupDropFilter(ui_listWidget);
    connect(m_dropFilter, &LibraryGroupDropFilter::moveItemInSameGroup, this,
            &LibraryBaseItemWidget::moveItemInSameGroup);
    connect(m_dropFilter, &LibraryGroupDropFilter::moveItemToOtherGroup, this,
            &LibraryBaseItemWidget::moveItemToOtherGroup);
    // A drop below the last project makes it the group's last one.
    connect(m_dropFilter, &LibraryGroupDropFilter::moveItemToLastInList, this, [this](int id) {
        // Example: with children [4, 9, 11], project 9 dragged below the last row emits
        // moveItemInSameGroup(9, 11, group), and project 20 from elsewhere emits
        // moveItemToOtherGroup(20, -1, group). An empty group emits nothing.
        const QList<int> children = Project::instance()->childIds(libraryId());
        if (children.isEmpty())
            return;
        if (children.contains(id))
            emit moveItemInSameGroup(id, children.last(), libraryId());
        else
            emit moveItemToOtherGroup(id, -1, libraryId());
    });
}

void LibraryGroupWidget::setName(const QString &text)
{
    storeName(text);
}

void LibraryGroupWidget::setSelected(bool selected)
{
    // Deselecting the group also clears the selection in its inner list.
    storeSelected(selected);
    setFrameHighlighted(selected);
    applyNameLook();
    if (!selected)
        clearSubItemSelection();
}

void LibraryGroupWidget::setEditButtonVisible(bool visible)
{
    ui_edit->setVisible(visible);
}

void LibraryGroupWidget::setFrameHighlighted(bool highlighted)
{
    frame->setStyleSheet(highlighted ? kHighlightedFrame : kNormalFrame);
}

void LibraryGroupWidget::addSubItem(int id, const QString &name, QListWidgetItem *groupItem)
{
    // The project row lives in the inner list and keeps the group's item from the page's list,
    // which it hands on in subItemChanged.
    auto *row = new LibraryGroupItemWidget(id, libraryId(), ui_listWidget);
    row->setGroupItem(groupItem);
    row->setName(name);

    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(kRowWidth, kRowHeight));
    // UserRole holds the project id and UserRole+1 the group id; LibraryGroupDropFilter reads both
    // to tell a reorder from a move between groups.
    item->setData(Qt::UserRole, id);
    item->setData(Qt::UserRole + 1, libraryId());
    ui_listWidget->addItem(item);
    ui_listWidget->setItemWidget(item, row);

    connect(row, &LibraryGroupItemWidget::duplicateGroupItemSignal, this,
            [this, id] { emit duplicateProjectInGroup(id); });
    // A plain Yes/No question defaulting to No; unlike the group's delete, it offers no online
    // deletion.
    connect(row, &LibraryGroupItemWidget::deleteGroupItemSignal, this, [this, id] {
        const auto answer = MessageBox::question(
            window(), kProductName,
            tr("Are you sure you want to delete the selected project? This operation cannot be reversed."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            emit deleteProjectInGroup(id, libraryId());
    });
    connect(row, &LibraryGroupItemWidget::changeGroupSubProjectSettings, this, [this, id, row] {
        QString newName;
        // The row's label changes only when the settings were accepted and gave a non-empty name.
        if (applySubProjectSettings(this, id, &newName) && !newName.isEmpty()) {
            row->setName(newName);
            row->update();
        }
    });
    connect(row, &LibraryBaseItemWidget::nameChanged, this, [this, id, row](const QString &name) {
        // A rejected name is warned about and the label goes back to the stored name.
        const QString problem = libraryNameProblem(name, id);
        if (!problem.isEmpty()) {
            MessageBox::warning(window(), kProductName, problem);
            row->setName(entryName(id));
            return;
        }
        // The label is then read back from the entry, so it shows the simplified name the project
        // kept, or the old one if renaming did not take.
        renameSubItem(window(), id, name.simplified());
        row->setName(entryName(id));
    });
}

LibraryBaseItemWidget *LibraryGroupWidget::subItemWidget(int id) const
{
    // Linear search by project id; nullptr when no row of this group has it.
    for (int i = 0; i < ui_listWidget->count(); ++i) {
        QListWidgetItem *item = ui_listWidget->item(i);
        if (item->data(Qt::UserRole).toInt() == id)
            return qobject_cast<LibraryBaseItemWidget *>(ui_listWidget->itemWidget(item));
    }
    return nullptr;
}

bool LibraryGroupWidget::filterSubItems(const QString &text)
{
    // With no library entries every group passes and no row is touched.
    if (Project::instance()->items().isEmpty())
        return true;
    const QString filter = text.trimmed();
    // Case-insensitive substring match on the trimmed text; an empty filter matches everything.
    const bool groupMatch = filter.isEmpty() || entryName(libraryId()).contains(filter, Qt::CaseInsensitive);
    bool anyMatch = false;
    for (int i = 0; i < ui_listWidget->count(); ++i) {
        QListWidgetItem *item = ui_listWidget->item(i);
        const bool match = filter.isEmpty() ||
                           entryName(item->data(Qt::UserRole).toInt()).contains(filter, Qt::CaseInsensitive);
        item->setHidden(!match);
        anyMatch = anyMatch || match;
    }
    // Clearing the filter restores the open or closed state. A match in a closed group opens it
    // through setExpanded, so it stays open after the filter is cleared. Example: filter "ma" on
    // group "Maps" with projects "Intro" and "Main" hides Intro, opens the group and returns true.
    if (filter.isEmpty()) {
        ui_listWidget->setVisible(m_expanded);
        updateRowSize();
    } else if (anyMatch && !m_expanded) {
        setExpanded(true);
    }
    return filter.isEmpty() || groupMatch || anyMatch;
}

void LibraryGroupWidget::clearSubItemSelection()
{
    for (int i = 0; i < ui_listWidget->count(); ++i) {
        if (auto *row =
                qobject_cast<LibraryBaseItemWidget *>(ui_listWidget->itemWidget(ui_listWidget->item(i)))) {
            row->setSelected(false);
            row->setEditButtonVisible(false);
        }
    }
    // Also drops the current item, so currentSubItemId returns -1 afterwards.
    ui_listWidget->clearSelection();
    ui_listWidget->setCurrentItem(nullptr);
}

int LibraryGroupWidget::currentSubItemId() const
{
    const QListWidgetItem *current = ui_listWidget->currentItem();
    return current ? current->data(Qt::UserRole).toInt() : -1;
}

void LibraryGroupWidget::on_ui_listWidget_itemClicked(QListWidgetItem *item)
{
    if (item) {
        // Clicking the same row again leaves it selected; clicking another one deselects the row
        // clicked before.
        QListWidgetItem *previous = item == m_lastClickedItem ? nullptr : m_lastClickedItem;
        if (previous) {
            if (auto *row = qobject_cast<LibraryBaseItemWidget *>(ui_listWidget->itemWidget(previous))) {
                row->setSelected(false);
                row->setEditButtonVisible(false);
            }
        }
        ui_listWidget->setCurrentItem(item);
        if (auto *row = qobject_cast<LibraryBaseItemWidget *>(ui_listWidget->itemWidget(item))) {
            row->setSelected(true);
            row->setEditButtonVisible(true);
            emit subItemChanged(item->data(Qt::UserRole).toInt(), row->groupItem());
        }
    }
    // Recorded even when item is null.
    m_lastClickedItem = item;
}

void LibraryGroupWidget::toggleExpansion()
{
    setExpanded(!m_expanded);
}

void LibraryGroupWidget::setExpanded(bool expanded)
{
    m_expanded = expanded;
    ui_listWidget->setVisible(m_expanded);
    ui_expand->setIcon(QIcon(m_expanded ? kOpenIcon : kClosedIcon));
    updateRowSize();
}

QSize LibraryGroupWidget::sizeHint() const
{
    if (!m_expanded)
        return QSize(kRowWidth, kRowHeight);
    // Example: three projects give a height of 48 * 3 + 50 = 194.
    return QSize(kRowWidth, kRowHeight * ui_listWidget->count() + 50);
}

void LibraryGroupWidget::updateRowSize()
{
    QListWidget *list = holdingList();
    if (!list)
        return;
    // The stored group item is tried first; without it, the holding list is searched for the item
    // that shows this widget. Nothing changes unless that item really shows this row.
    QListWidgetItem *own = groupItem();
    for (int i = 0; !own && i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == this)
            own = list->item(i);
    }
    if (!own || list->itemWidget(own) != this)
        return;
    // After the new size hint the outer list must lay out again for the row to grow or shrink; it
    // then scrolls so the group stays in view.
    own->setSizeHint(sizeHint());
    list->updateGeometry();
    list->doItemsLayout();
    list->scrollToItem(own);
}

void LibraryGroupWidget::on_ui_menu_clicked()
{
    popUpMenu(ui_menu);
}

void LibraryGroupWidget::onHideMenu()
{
    ui_menu->update();
}

void LibraryGroupWidget::enterEvent(QEnterEvent *event)
{
    // Hover darkens only an unselected group, so a selected one keeps its highlight when the mouse
    // leaves.
    if (!isSelected())
        setFrameHighlighted(true);
    QWidget::enterEvent(event);
}

void LibraryGroupWidget::leaveEvent(QEvent *event)
{
    if (!isSelected())
        setFrameHighlighted(false);
    QWidget::leaveEvent(event);
}

bool LibraryGroupWidget::applySubProjectSettings(QWidget *parent, int id, QString *name)
{
    Project *project = Project::instance();
    if (!project->item(id))
        return false;
    // The document is read only for the dialog's starting name and description, and is released
    // before the dialog runs.
    QScopedPointer<Document> document(project->openDocument(id));
    if (!document)
        return false;

    GroupProjectSettingsDialog dialog(document->name(), document->description(), parent);
    document.reset();
    dialog.setEntryId(id);
    // False on a missing entry, an unopened document, a cancelled dialog or a failed rename; name
    // is written only on success.
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return false;

    const WaitCursorClass waitCursor;
    Project::Renamed renamed;
    // The new description is written through the callback into the entry's settings document as
    // part of the rename.
    const bool stored = project->renameEntry(id, dialog.name(), &renamed, [&dialog](Document &settings) {
        settings.setDescription(dialog.description());
    });
    if (!stored)
        return false;
    *name = dialog.name();
    // Save errors are shown afterwards; the result stays true because renameEntry reported the
    // entry stored.
    tellRenameFailures(parent, dialog.name(), renamed);
    return true;
}

void LibraryGroupWidget::renameSubItem(QWidget *parent, int projectId, const QString &name)
{
    // Errors are reported only when renameEntry succeeds; a failed rename returns without a
    // message.
    const WaitCursorClass waitCursor;
    Project::Renamed renamed;
    // A project inside a group is published in its group's folder: nothing online follows its name.
    if (Project::instance()->renameEntry(projectId, name, &renamed))
        tellRenameFailures(parent, name, renamed);
}
