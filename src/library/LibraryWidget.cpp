/*
 * The library screen: a list of top-level projects and groups whose row widgets are built only
 * near the visible area, and a panel of cards showing the selected project's screens or a group's
 * projects. Project is the shared index behind all of it; each change (duplicate, delete, rename,
 * move) goes through it and then refills the list with doFillProjects, which selects an entry on a
 * zero timer. Panel refills go through runPanelFill, which defers a refill requested while another
 * is running. The Document shown in the panel is held here until the next clear. Creation wizards
 * are pages of a stacked widget, and published copies are renamed or removed through FTP dialogs.
 */
#include "library/LibraryWidget.h"

#include "library/GroupSettingsDialog.h"
#include "library/LibraryBottomBar.h"
#include "library/LibraryDropFilter.h"
#include "library/LibraryGroupWidget.h"
#include "library/LibraryItemWidget.h"
#include "library/LibraryNames.h"
#include "library/LibraryOrder.h"
#include "library/LibraryScreenWidget.h"
#include "model/ContentsStyle.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/Styles.h"
#include "netkit/NetKit.h"
#include "platform/ProductName.h"
#include "publish/PublicationRecord.h"
#include "publish/dialogs/FtpRemoteOperationsDialog.h"
#include "publish/dialogs/PublishSequence.h"
#include "widgets/HelpPage.h"
#include "widgets/MenuStyleSheets.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"
#include "widgets/WaitCursorClass.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

namespace {

// The row width also serves as the bottom bar's left offset in eventFilter.
const int kRowWidth = 260;
const int kRowHeight = 48;
// On the add button, a press left of this x creates a project at once; a press to the right opens
// the New Project / New Group menu.
const int kCreateArrowX = 75;
// Every list item stores its entry's id and type in these roles, so look-ups work without a built
// row widget.
const int kIdRole = Qt::UserRole;
const int kTypeRole = Qt::UserRole + 1;
const QString kGroupType = QStringLiteral("group");

Project *library()
{
    return Project::instance();
}

bool hasIndex()
{
    return !library()->items().isEmpty();
}

QString entryText(int id, const char *key)
{
    const QObject *entry = library()->item(id);
    return entry ? entry->property(key).toString() : QString();
}

// Gives a null image when there is no page or its thumbnail property cannot become a QImage; a
// card given that null image shows an empty picture.
QImage thumbnailOf(const DocumentPage *page)
{
    if (!page)
        return QImage();
    const QVariant value = page->property(DocumentPage::ThumbnailKey);
    return value.canConvert<QImage>() ? value.value<QImage>() : QImage();
}

} // namespace

LibraryWidget::LibraryWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    // The group controls stay hidden until a group's panel is filled.
    setGroupControlsVisible(false);

    m_bottomBar = new LibraryBottomBar(this);
    connect(m_bottomBar, &LibraryBottomBar::addScreens, this, &LibraryWidget::addScreensToProject);
    connect(m_bottomBar, &LibraryBottomBar::createDemo, this, &LibraryWidget::createDemoForProject);
    setScreenWidget();

    ui_listProjects->setAcceptDrops(true);
    ui_listProjects->setDragEnabled(true);
    ui_listProjects->setDropIndicatorShown(true);
    ui_listProjects->setDragDropMode(QAbstractItemView::InternalMove);
    // The add button and the list viewport are watched by eventFilter below.
    ui_addProject->installEventFilter(this);
    ui_listProjects->viewport()->installEventFilter(this);
    // Scrolling or a change of range can bring unbuilt items into view.
    connect(ui_listProjects->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LibraryWidget::buildVisibleRows);
    connect(ui_listProjects->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &LibraryWidget::buildVisibleRows);

    // The drop filter turns drops on the list into the move slots near the end of this file.
    m_dropFilter = new LibraryDropFilter(ui_listProjects);
    connect(m_dropFilter, &LibraryDropFilter::moveItemToGroup, this, &LibraryWidget::moveItemToGroup);
    connect(m_dropFilter, &LibraryDropFilter::moveItemInsideList, this, &LibraryWidget::moveItemInsideList);
    connect(m_dropFilter, &LibraryDropFilter::moveItemToLastInList, this,
            &LibraryWidget::moveItemToLastInList);

    // This widget's own resize events are caught so the bottom bar can be laid over its lower
    // edge.
    installEventFilter(this);
    createMenu();
    createMenuProject();

    connect(pageCreateDemo, &CreateDemoWidget::wizardCompleted, this, &LibraryWidget::createDemoCompleted);
    connect(pageCreateGroup, &CreateGroupWidget::wizardCompleted, this, &LibraryWidget::createGroupCompleted);
    connect(pageCreateProjectGroup, &CreateProjectInGroupWidget::wizardCompleted, this,
            &LibraryWidget::createProjectInGroupCompleted);
    connect(pageCreateDemo, &CreateDemoWidget::cancelClicked, this, &LibraryWidget::setScreenWidget);
    connect(pageCreateGroup, &CreateGroupWidget::cancelClicked, this, &LibraryWidget::setScreenWidget);
    connect(pageCreateProjectGroup, &CreateProjectInGroupWidget::cancelClicked, this,
            &LibraryWidget::setScreenWidget);
    connect(this, &LibraryWidget::addProjectSignal, this, &LibraryWidget::addProjectSlot);
    connect(this, &LibraryWidget::addGroupSignal, this, &LibraryWidget::addGroupSlot);

    // The search icon shows while the field is empty and the clear icon while it has text;
    // applySearchFilter switches them.
    m_searchAction = ui_edtSearch->addAction(
        QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/search.svg")), QLineEdit::TrailingPosition);
    m_clearSearchAction = new QAction(
        QIcon(QStringLiteral(":/LibrayEditor/Resources/Library/search_clear.svg")), QString(), ui_edtSearch);
    ui_edtSearch->addAction(m_clearSearchAction, QLineEdit::TrailingPosition);
    m_clearSearchAction->setVisible(false);
    connect(m_clearSearchAction, &QAction::triggered, ui_edtSearch, &QLineEdit::clear);
    // The field is cleared before textChanged is connected, so construction never runs the filter.
    ui_edtSearch->clear();
    connect(ui_edtSearch, &QLineEdit::textChanged, this, &LibraryWidget::applySearchFilter);
}

// The two menus have no parent and the panel document is held as a raw pointer, so all three are
// freed here.
LibraryWidget::~LibraryWidget()
{
    delete m_panelDocument;
    delete m_mainMenu;
    delete m_projectMenu;
}

void LibraryWidget::createMenu()
{
    m_mainMenu = new QMenu;
    m_mainMenu->setStyleSheet(menuStyleSheet);
    connect(m_mainMenu->addAction(QStringLiteral("New")), &QAction::triggered, this,
            &LibraryWidget::addProjectSignal);
    connect(m_mainMenu->addAction(QStringLiteral("Publish")), &QAction::triggered, this,
            &LibraryWidget::on_ui_btnPublish_clicked);
    connect(m_mainMenu->addAction(QStringLiteral("My Styles")), &QAction::triggered, this,
            &LibraryWidget::goMenuStyles);
    connect(m_mainMenu->addAction(QStringLiteral("Help")), &QAction::triggered, this, [] { openHelpPage(); });
    m_mainMenu->addSeparator();
    QAction *exit = m_mainMenu->addAction(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("ALT+F4")));
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void LibraryWidget::createMenuProject()
{
    m_projectMenu = new QMenu;
    m_projectMenu->setStyleSheet(menuStyleSheetBold);
    connect(m_projectMenu->addAction(QStringLiteral("New Project")), &QAction::triggered, this,
            &LibraryWidget::addProjectSignal);
    connect(m_projectMenu->addAction(QStringLiteral("New Group")), &QAction::triggered, this,
            &LibraryWidget::addGroupSignal);
}

bool LibraryWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The base filter runs first. Then the bar is pinned to the bottom edge, starting kRowWidth
    // from the left and keeping its own height.
    if (watched == this && event->type() == QEvent::Resize && m_bottomBar) {
        const bool result = QWidget::eventFilter(watched, event);
        const QRect area = rect();
        m_bottomBar->setGeometry(area.left() + kRowWidth, area.bottom() - m_bottomBar->height(),
                                 width() - 264, m_bottomBar->height());
        return result;
    }
    // A resized or newly shown viewport may show items that still have no row widget.
    if (watched == ui_listProjects->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        const bool result = QWidget::eventFilter(watched, event);
        buildVisibleRows();
        return result;
    }
    // The press is consumed, so the button never gets a click of its own; a press while the
    // project menu is open does nothing.
    if (watched == ui_addProject && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->position().x() < kCreateArrowX)
            emit addProjectSignal();
        else if (m_projectMenu && !m_projectMenu->isVisible())
            m_projectMenu->popup(ui_addProject->mapToGlobal(QPoint(0, ui_addProject->height())));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryWidget::on_ui_btnMenu_clicked()
{
    // The main menu opens below the button's lower-left corner and is not reopened while it is
    // showing.
    if (m_mainMenu && !m_mainMenu->isVisible())
        m_mainMenu->popup(ui_btnMenu->mapToGlobal(QPoint(0, ui_btnMenu->height())));
}

void LibraryWidget::setScreenWidget()
{
    ui_stackedWidget->setCurrentWidget(pageScreens);
    m_bottomBar->show();
    m_bottomBar->raise();
}

void LibraryWidget::setGroupWidget()
{
    // Finishing group creation returns to the same screens page as the other wizards.
    setScreenWidget();
}

// ---------------------------------------------------------------------------------------------- list

void LibraryWidget::fillProjects(int id)
{
    doFillProjects(id);
}

Document *LibraryWidget::panelDocument() const
{
    return m_panelDocument;
}

QListWidgetItem *LibraryWidget::itemForId(int id) const
{
    // Only top-level entries are in this map, so a project inside a group gives null.
    return m_itemsById.value(id, nullptr);
}

LibraryBaseItemWidget *LibraryWidget::rowForId(int id)
{
    QListWidgetItem *item = itemForId(id);
    // Asking for a row builds its widget when the item exists but has not been built yet.
    return item ? buildRow(item) : nullptr;
}

void LibraryWidget::doFillProjects(int id)
{
    qDebug() << Q_FUNC_INFO << id;
    // The old items are about to be deleted; clearing the pointer keeps itemClicked from comparing
    // against a dangling one.
    m_lastClickedItem = nullptr;
    // For a project inside a group, its group is selected when the project itself has no item.
    int parentToMatch = -1;
    if (id != -1) {
        if (const QObject *entry = library()->item(id))
            parentToMatch = entry->property("parent").toInt();
    }
    {
        // With signals blocked, clearing the list sends no current-item changes into the panel.
        const QSignalBlocker blocker(ui_listProjects);
        // The refill may run inside a handler of one of these rows (a drop, a menu action).
        for (LibraryBaseItemWidget *row : std::as_const(m_rowsById)) {
            // Group rows drop their item pointer before clear() deletes the items they point to.
            if (row->isGroup())
                row->setGroupItem(nullptr);
            row->deleteLater();
        }
        m_rowsById.clear();
        m_itemsById.clear();
        ui_listProjects->clear();
        ui_listProjects->clearSelection();
        ui_listProjects->setCurrentItem(nullptr);

        const QList<QObject *> entries = library()->items();
        m_itemsById.reserve(entries.size());
        // Only top-level entries get items; projects in a group appear inside the group's row. No
        // widgets are made here, since buildVisibleRows creates them afterwards.
        for (const QObject *entry : entries) {
            if (entry->property("parent").toInt() != -1)
                continue;
            const int entryId = entry->property("id").toInt();
            auto *item = new QListWidgetItem;
            item->setSizeHint(QSize(kRowWidth, kRowHeight));
            item->setData(kIdRole, entryId);
            item->setData(kTypeRole, entry->property("type").toString());
            // Items lack the drop flag; LibraryDropFilter handles drops instead.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
            ui_listProjects->addItem(item);
            m_itemsById.insert(entryId, item);
        }
    }
    // New items start visible, so an active search is applied again.
    if (!ui_edtSearch->text().isEmpty())
        applySearchFilter(ui_edtSearch->text());
    buildVisibleRows();
    // Files found damaged since the last look (by a duplicate, a migration, another page) are told here.
    const QStringList notices = library()->takeUnreadableNotices();
    if (!notices.isEmpty())
        tellFailure(notices.join(QLatin1Char('\n')));
    // Selection and the opening of a group wait until the new rows are laid out.
    QTimer::singleShot(0, this, [this, id, parentToMatch] { selectAfterFill(id, parentToMatch); });
}

// Returns the row already built, or null when the entry has left the index. Otherwise it creates a
// group or project row from the stored type, marks unreadable entries with the moved-aside file
// name, and adds a group's child projects.
LibraryBaseItemWidget *LibraryWidget::buildRow(QListWidgetItem *item)
{
    const int entryId = item->data(kIdRole).toInt();
    if (LibraryBaseItemWidget *row = m_rowsById.value(entryId, nullptr))
        return row;
    Project *project = library();
    const QObject *entry = project->item(entryId);
    if (!entry)
        return nullptr;

    const bool group = item->data(kTypeRole).toString() == kGroupType;
    LibraryBaseItemWidget *row = nullptr;
    if (group)
        row = new LibraryGroupWidget(entryId, -1, ui_listProjects);
    else
        row = new LibraryItemWidget(entryId, -1, ui_listProjects);
    row->setName(entry->property("name").toString());
    const QString movedAside = project->movedAsideDocumentPath(entryId);
    if (!movedAside.isEmpty())
        row->setUnreadable(QFileInfo(movedAside).fileName());
    if (auto *groupRow = qobject_cast<LibraryGroupWidget *>(row)) {
        // A group row finds its own item without searching the list when it changes its height.
        groupRow->setGroupItem(item);
        for (const int childId : project->childIds(entryId)) {
            const QObject *child = project->item(childId);
            if (!child)
                continue;
            groupRow->addSubItem(childId, child->property("name").toString(), item);
            const QString childMovedAside = project->movedAsideDocumentPath(childId);
            if (!childMovedAside.isEmpty())
                groupRow->subItemWidget(childId)->setUnreadable(QFileInfo(childMovedAside).fileName());
        }
    }
    m_rowsById.insert(entryId, row);
    ui_listProjects->setItemWidget(item, row);
    connectRow(row, entryId);
    // A row built after the selection, for example one scrolled into view, still takes the
    // selected look.
    const bool isCurrent = item == ui_listProjects->currentItem();
    if (isCurrent) {
        row->setSelected(true);
        row->setEditButtonVisible(true);
    }
    if (auto *groupRow = qobject_cast<LibraryGroupWidget *>(row)) {
        const QString filter = ui_edtSearch->text().trimmed();
        if (!filter.isEmpty())
            groupRow->filterSubItems(filter);
    }
    return row;
}

void LibraryWidget::buildVisibleRows()
{
    // m_buildingRows blocks re-entry, since building rows changes the layout and scroll range, and
    // those signals call back here.
    if (m_buildingRows || ui_listProjects->count() == 0)
        return;
    m_buildingRows = true;
    // Rows are found first and built after, so that the list lays its items out once. Right after a
    // refill the scroll position may still be the old one: rows above the view are passed over.
    const int margin = 4 * kRowHeight;
    const int bottom = ui_listProjects->viewport()->height() + margin;
    // The scan starts at the item under the viewport's top-left; when there is none, indexAt gives
    // row -1 and the scan starts at 0.
    int first = ui_listProjects->indexAt(QPoint(1, 1)).row();
    if (first < 0)
        first = 0;
    QList<QListWidgetItem *> wanted;
    for (int row = first; row < ui_listProjects->count(); ++row) {
        QListWidgetItem *item = ui_listProjects->item(row);
        // Items hidden by the search get no widget.
        if (item->isHidden())
            continue;
        const QRect place = ui_listProjects->visualItemRect(item);
        if (place.bottom() < -margin)
            continue;
        // Items run in list order, so the first one past the limit ends the scan.
        if (place.top() > bottom)
            break;
        if (!m_rowsById.contains(item->data(kIdRole).toInt()))
            wanted.append(item);
    }
    for (QListWidgetItem *item : std::as_const(wanted))
        buildRow(item);
    m_buildingRows = false;
}

void LibraryWidget::forEachBuiltRow(
    const std::function<void(QListWidgetItem *, LibraryBaseItemWidget *)> &visit)
{
    // Only rows whose item still exists are visited.
    for (auto it = m_rowsById.cbegin(); it != m_rowsById.cend(); ++it) {
        if (QListWidgetItem *item = itemForId(it.key()))
            visit(item, it.value());
    }
}

void LibraryWidget::selectAfterFill(int requestedId, int parentToMatch)
{
    // Nothing is selected when the index or the list is empty.
    if (!hasIndex() || ui_listProjects->count() == 0)
        return;
    QListWidgetItem *chosen = itemForId(requestedId);
    // A requested child project falls back to its group; with neither, the first row is chosen.
    if (!chosen && parentToMatch != -1)
        chosen = itemForId(parentToMatch);
    if (chosen) {
        ui_listProjects->setCurrentItem(chosen);
        // Selecting a group also opens it, so its projects show straight away.
        if (auto *group = qobject_cast<LibraryGroupWidget *>(buildRow(chosen))) {
            ui_listProjects->updateGeometry();
            if (!group->isExpanded())
                group->toggleExpansion();
        }
    } else {
        ui_listProjects->setCurrentRow(0);
    }
    // The panel is filled the same way a user click fills it.
    on_ui_listProjects_itemClicked(ui_listProjects->currentItem());
}

// Each lambda captures the row's own entry id, so the slot acts on that entry whatever is
// selected; signals from projects inside a group carry their own ids.
void LibraryWidget::connectRow(LibraryBaseItemWidget *row, int id)
{
    connect(row, &LibraryBaseItemWidget::subItemChanged, this, &LibraryWidget::itemInGroupChanged);
    connect(row, &LibraryBaseItemWidget::viewOnline, this, [this, id] { viewOnlineSlot(id); });
    connect(row, &LibraryBaseItemWidget::duplicateGroup, this, [this, id] { duplicateGroupSlot(id); });
    connect(row, &LibraryBaseItemWidget::duplicateProject, this, [this, id] { duplicateProjectSlot(id); });
    connect(row, &LibraryBaseItemWidget::duplicateProjectInGroup, this,
            [this](int projectId) { duplicateProjectSlot(projectId); });
    connect(row, &LibraryBaseItemWidget::deleteProject, this,
            [this, id](bool alsoOnline) { deleteProject(id, alsoOnline); });
    connect(row, &LibraryBaseItemWidget::deleteGroup, this,
            [this, id](bool alsoOnline) { deleteGroup(id, alsoOnline); });
    connect(row, &LibraryBaseItemWidget::deleteProjectInGroup, this,
            [this](int projectId, int groupId) { deleteProjectInGroupSlot(projectId, groupId); });
    connect(row, &LibraryBaseItemWidget::addProjectToGroup, this, [this, id] { addProjectToGroupSlot(id); });
    connect(row, &LibraryBaseItemWidget::publishGroup, this, [this, id] { publishProject(id); });
    connect(row, &LibraryBaseItemWidget::publishProject, this, [this, id] { publishProject(id); });
    connect(row, &LibraryBaseItemWidget::nameChanged, this,
            [this, id](const QString &name) { renameItem(id, name); });
    connect(row, &LibraryBaseItemWidget::changeGroupSettings, this,
            [this, id, row] { changeSettingsSlot(id, row); });
    connect(row, &LibraryBaseItemWidget::moveItemInSameGroup, this, &LibraryWidget::moveItemGroupInSameGroup);
    connect(row, &LibraryBaseItemWidget::moveItemToOtherGroup, this,
            &LibraryWidget::moveItemGroupToOtherGroup);
}

void LibraryWidget::applySearchFilter(const QString &text)
{
    // The icons follow the raw text, but matching uses the trimmed text, so a field of spaces
    // shows the clear icon and hides nothing.
    const QString filter = text.trimmed();
    m_searchAction->setVisible(text.isEmpty());
    m_clearSearchAction->setVisible(!text.isEmpty());
    if (!hasIndex() || ui_listProjects->count() == 0)
        return;
    // One pass over the index: a look-up per row would make filtering a large library quadratic.
    QHash<int, QString> names;
    QHash<int, QList<int>> children;
    for (const QObject *entry : library()->items()) {
        const int entryId = entry->property("id").toInt();
        names.insert(entryId, entry->property("name").toString());
        const int parent = entry->property("parent").toInt();
        if (parent != -1)
            children[parent].append(entryId);
    }
    // An empty filter matches everything; otherwise it is a case-insensitive substring test, so
    // "dem" matches "Demo 2".
    const auto matches = [&](int entryId) {
        return filter.isEmpty() || names.value(entryId).contains(filter, Qt::CaseInsensitive);
    };
    for (int i = 0; i < ui_listProjects->count(); ++i) {
        QListWidgetItem *item = ui_listProjects->item(i);
        const int entryId = item->data(kIdRole).toInt();
        // A project item is shown or hidden by its own name only.
        if (item->data(kTypeRole).toString() != kGroupType) {
            item->setHidden(!matches(entryId));
            continue;
        }
        bool childMatches = false;
        for (const int childId : children.value(entryId)) {
            if (!filter.isEmpty() && matches(childId)) {
                childMatches = true;
                break;
            }
        }
        // A group row built later takes the filter when it is built (and opens on a matching project).
        auto *group = qobject_cast<LibraryGroupWidget *>(m_rowsById.value(entryId, nullptr));
        // A built group decides through its own sub-item filter, which reports whether anything
        // matched; an unbuilt group is kept when its name or one of its projects matches.
        if (group)
            item->setHidden(!group->filterSubItems(filter));
        else
            item->setHidden(!(matches(entryId) || childMatches));
    }
    // Items that became visible may still need their widgets.
    buildVisibleRows();
}

int LibraryWidget::currentRowId() const
{
    const QListWidgetItem *current = ui_listProjects->currentItem();
    // Gives -1 when no item is current.
    return current ? current->data(kIdRole).toInt() : -1;
}

bool LibraryWidget::currentRowIsGroup() const
{
    const QListWidgetItem *current = ui_listProjects->currentItem();
    return current && current->data(kTypeRole).toString() == kGroupType;
}

// ---------------------------------------------------------------------------------------------- panel

void LibraryWidget::runPanelFill(std::function<void()> fill)
{
    // Only the newest deferred fill is kept; an earlier pending one is replaced. It runs on a
    // later turn of the event loop, not inside the current call stack.
    if (m_fillingPanel) {
        // Asked for from inside a running fill: the newest request runs once that one is done.
        m_pendingPanelFill = std::move(fill);
        return;
    }
    m_fillingPanel = true;
    fill();
    m_fillingPanel = false;
    if (m_pendingPanelFill) {
        std::function<void()> next = std::move(m_pendingPanelFill);
        m_pendingPanelFill = nullptr;
        QTimer::singleShot(0, this, [this, next] { runPanelFill(next); });
    }
}

void LibraryWidget::clearPanel()
{
    // A card's own handler may be what refreshes the panel: the cards go once it has returned.
    while (ui_screensWidget->count() > 0) {
        QListWidgetItem *item = ui_screensWidget->item(0);
        if (QWidget *card = ui_screensWidget->itemWidget(item))
            card->deleteLater();
        // takeItem detaches the item and delete frees it, so index 0 always names the next item
        // until the list is empty.
        delete ui_screensWidget->takeItem(0);
    }
    // Cards hold QPointers to this document, so the pointers turn null once the deferred delete
    // happens and late card actions do nothing.
    if (m_panelDocument)
        m_panelDocument->deleteLater();
    m_panelDocument = nullptr;
}

Document *LibraryWidget::openForPanel(int id)
{
    Project *project = library();
    // On success the caller owns the document; the list handler keeps it as m_panelDocument.
    Document *document = project->openDocument(id);
    if (document)
        return document;
    // On failure the row is marked unreadable and any queued notices are shown.
    const QString movedAside = project->movedAsideDocumentPath(id);
    if (!movedAside.isEmpty())
        markUnreadable(id, movedAside);
    const QStringList notices = project->takeUnreadableNotices();
    if (!notices.isEmpty())
        tellFailure(notices.join(QLatin1Char('\n')));
    return nullptr;
}

void LibraryWidget::markUnreadable(int id, const QString &movedAsidePath)
{
    const QString fileName = QFileInfo(movedAsidePath).fileName();
    // A project inside a group has no row of its own, so its group row's sub-item widget is marked
    // instead.
    LibraryBaseItemWidget *row = rowForId(id);
    if (!row) {
        const QObject *entry = library()->item(id);
        if (entry) {
            if (auto *group = qobject_cast<LibraryGroupWidget *>(rowForId(entry->property("parent").toInt())))
                row = group->subItemWidget(id);
        }
    }
    if (row)
        row->setUnreadable(fileName);
}

LibraryScreenWidget *LibraryWidget::appendCard(bool groupProject, const QString &name, const QString &date,
                                               const QImage &thumbnail)
{
    auto *card = new LibraryScreenWidget(groupProject, this);
    card->setName(name);
    card->setCreationDate(date);
    card->setPixmap(QPixmap::fromImage(thumbnail));
    auto *item = new QListWidgetItem;
    item->setSizeHint(groupProject ? QSize(269, 236) : QSize(269, 234));
    ui_screensWidget->addItem(item);
    ui_screensWidget->setItemWidget(item, card);
    return card;
}

void LibraryWidget::addScreenCards(Document *document, int projectId, int groupId)
{
    // The card actions check this pointer, so one that fires after the panel was cleared does
    // nothing.
    const QPointer<Document> panelDocument(document);
    // Pages are numbered from 1 and missing ones are skipped, so each card's number stays the
    // page's number in the document.
    for (int number = 1; number <= document->pageCount(); ++number) {
        const DocumentPage *page = document->page(number);
        if (!page)
            continue;
        LibraryScreenWidget *card = appendCard(false, page->name(), page->dateLabel(), thumbnailOf(page));
        connect(card, &LibraryScreenWidget::duplicateScreen, this,
                [this, panelDocument, number, projectId, groupId] {
                    if (panelDocument)
                        duplicateScreen(panelDocument, number, projectId, groupId);
                });
        connect(card, &LibraryScreenWidget::deleteScreen, this,
                [this, panelDocument, number, projectId, groupId] {
                    if (panelDocument)
                        deleteScreen(panelDocument, number, projectId, groupId);
                });
        // Replace needs only the ids and does not touch the shown document.
        connect(card, &LibraryScreenWidget::recaptureScreen, this,
                [this, number, projectId] { replaceScreen(projectId, number); });
    }
}

void LibraryWidget::addProjectCard(int childId)
{
    // The child document is opened only for its first page's thumbnail and closed before the card
    // is made; a child that fails to open gets no card.
    QScopedPointer<Document> child(library()->openDocument(childId));
    if (!child)
        return;
    const QImage thumbnail = thumbnailOf(child->page(1));
    child.reset();
    LibraryScreenWidget *card = appendCard(true, entryText(childId, "name"), QString(), thumbnail);
    connect(card, &LibraryScreenWidget::duplicateProjectInGroup, this,
            [this, childId] { duplicateProjectSlot(childId); });
    connect(card, &LibraryScreenWidget::deleteProjectInGroup, this,
            [this, childId] { deleteProjectInGroupSlot(childId); });
}

void LibraryWidget::on_ui_listProjects_itemClicked(QListWidgetItem *item)
{
    qDebug() << Q_FUNC_INFO << "- Entered";
    // Clicking the same item again passes no previous item.
    QListWidgetItem *previous = item == m_lastClickedItem ? nullptr : m_lastClickedItem;
    listProjects_currentItemChanged(item, previous);
    m_lastClickedItem = item;
    qDebug() << Q_FUNC_INFO << "- exit";
}

void LibraryWidget::listProjects_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    Q_UNUSED(previous)
    if (!current)
        return;
    const int id = current->data(kIdRole).toInt();
    // The fill may run later, after a refill, so it looks the item up again by id and stops when
    // it is gone.
    runPanelFill([this, id] {
        qDebug() << "LibraryWidget::listProjects_currentItemChanged - Entered" << id;
        QListWidgetItem *item = itemForId(id);
        if (!item)
            return;
        clearPanel();

        // Every other row loses its selected look, the current one takes it.
        buildRow(item);
        forEachBuiltRow([item](QListWidgetItem *other, LibraryBaseItemWidget *row) {
            const bool isCurrent = other == item;
            // The current row always has its selected look applied again, while other rows are
            // touched only when their state changes.
            if (row->isSelected() != isCurrent || isCurrent)
                row->setSelected(isCurrent);
            row->setEditButtonVisible(isCurrent);
        });

        Document *document = openForPanel(id);
        // An unreadable document leaves the panel empty with its controls hidden and editing
        // disabled.
        if (!document) {
            ui_capturesNumber->clear();
            ui_btnView->hide();
            ui_btnPublish->hide();
            m_bottomBar->setEditDemoEnabled(false);
            setGroupControlsVisible(false);
            return;
        }
        ui_btnView->setVisible(document->isPublished());
        ui_btnPublish->setVisible(document->hasSteps());
        m_bottomBar->setEditDemoEnabled(document->pageCount() > 0);
        ui_screensWidget->setSpacing(20);

        // For a group, Publish needs every child project to have steps, editing stays off, and
        // each child gets a card; a group with three children shows "Projects (3)".
        if (document->isGroup()) {
            ui_btnPublish->setVisible(library()->allChildrenHaveSteps(id));
            m_bottomBar->setEditDemoEnabled(false);
            if (auto *group = qobject_cast<LibraryGroupWidget *>(buildRow(item)))
                group->clearSubItemSelection();
            setGroupControlsVisible(true);
            fillStyleComboBox(document->menuStyleId());
            ui_capturesNumber->setText(tr("Projects (%1)").arg(library()->childCount(id)));
            for (const int childId : library()->childIds(id))
                addProjectCard(childId);
        } else {
            setGroupControlsVisible(false);
            ui_capturesNumber->setText(tr("Screens (%1)").arg(document->pageCount()));
            addScreenCards(document, id, -1);
        }
        // The document is kept until the next clearPanel, so the screen cards can act on it.
        m_panelDocument = document;
        qDebug() << "LibraryWidget::listProjects_currentItemChanged - exit";
    });
}

void LibraryWidget::itemInGroupChanged(int projectId, QListWidgetItem *groupItem)
{
    // A missing group item gives -1, which matches no item.
    const int groupId = groupItem ? groupItem->data(kIdRole).toInt() : -1;
    runPanelFill([this, projectId, groupId] {
        qDebug() << "LibraryWidget::itemInGroupChanged" << projectId << groupId;
        // Signals are blocked, so making the group current below does not start a fill for the
        // group's own panel.
        const QSignalBlocker blocker(ui_listProjects);
        clearPanel();
        QListWidgetItem *group = itemForId(groupId);
        QListWidgetItem *current = ui_listProjects->currentItem();
        if (current && current != group) {
            if (auto *row = m_rowsById.value(current->data(kIdRole).toInt(), nullptr)) {
                row->setSelected(false);
                row->setEditButtonVisible(false);
            }
        }
        if (group && group != current) {
            ui_listProjects->setCurrentItem(group);
            m_lastClickedItem = group;
            // The group row looks selected but shows no edit button, because a project inside it
            // is the chosen one.
            if (auto *row = buildRow(group)) {
                row->setSelected(true);
                row->setEditButtonVisible(false);
            }
        }

        Document *document = openForPanel(projectId);
        if (!document)
            return;
        setGroupControlsVisible(false);
        ui_capturesNumber->setText(tr("Screens (%1)").arg(document->pageCount()));
        // A project inside a group gets no View or Publish buttons in the panel.
        ui_btnView->hide();
        ui_btnPublish->hide();
        m_bottomBar->setEditDemoEnabled(document->pageCount() > 0);
        addScreenCards(document, projectId, groupId);
        m_panelDocument = document;
    });
}

void LibraryWidget::refreshPanelFor(int projectId, int groupId)
{
    // A groupId of -1 means a top-level project, refreshed as if clicked; otherwise the panel of
    // the project inside that group is filled again.
    if (groupId == -1) {
        if (QListWidgetItem *item = itemForId(projectId))
            on_ui_listProjects_itemClicked(item);
    } else {
        itemInGroupChanged(projectId, itemForId(groupId));
    }
}

void LibraryWidget::setGroupControlsVisible(bool visible)
{
    ui_groupStyleLabel->setVisible(visible);
    ui_groupStyle->setVisible(visible);
    ui_groupSettings->setVisible(visible);
}

void LibraryWidget::fillStyleComboBox(int styleId)
{
    // Blocking stops the refill from reaching on_ui_groupStyle_currentIndexChanged, which would
    // save a style to the document.
    const QSignalBlocker blocker(ui_groupStyle);
    ui_groupStyle->clear();
    for (const ContentsStyle *style : Styles::instance()->styles())
        ui_groupStyle->addItem(style->name(), style->id());
    // An unknown style id leaves the combo on its first entry.
    const int found = ui_groupStyle->findData(styleId);
    if (found != -1)
        ui_groupStyle->setCurrentIndex(found);
}

void LibraryWidget::showGroupStyle(int styleId)
{
    // The styleId passed in is used only when the current row is not a readable group.
    const int id = currentRowId();
    if (id != -1 && library()->item(id)) {
        QScopedPointer<Document> document(library()->openDocument(id));
        if (document && document->isGroup())
            styleId = document->menuStyleId();
    }
    fillStyleComboBox(styleId);
}

void LibraryWidget::refreshSelectedItem()
{
    if (QListWidgetItem *current = ui_listProjects->currentItem()) {
        on_ui_listProjects_itemClicked(current);
        ui_listProjects->setCurrentItem(current);
    }
}

// ---------------------------------------------------------------------------------------------- actions

void LibraryWidget::tellFailure(const QString &text)
{
    MessageBox::warning(window(), kProductName, text);
}

bool LibraryWidget::saveIndex()
{
    // On failure the index's error text is shown, and false is returned.
    if (library()->save())
        return true;
    tellFailure(tr("The library could not be saved. %1").arg(library()->lastErrorText()));
    return false;
}

void LibraryWidget::addProjectSlot()
{
    qDebug() << Q_FUNC_INFO;
    ui_btnPublish->hide();
    ui_btnView->hide();
    pageCreateDemo->resetWizard();
    // -1 makes the wizard create a top-level project.
    pageCreateDemo->parentId = -1;
    pageCreateDemo->hideLogo();
    ui_stackedWidget->setCurrentWidget(pageCreateDemo);
    m_bottomBar->hide();
}

void LibraryWidget::addGroupSlot()
{
    qDebug() << Q_FUNC_INFO;
    ui_btnPublish->hide();
    ui_btnView->hide();
    pageCreateGroup->resetWizard();
    pageCreateGroup->hideLogo();
    ui_stackedWidget->setCurrentWidget(pageCreateGroup);
    m_bottomBar->hide();
}

void LibraryWidget::addProjectToGroupSlot(int groupId)
{
    qDebug() << Q_FUNC_INFO << groupId;
    ui_btnPublish->hide();
    ui_btnView->hide();
    pageCreateProjectGroup->resetWizard();
    pageCreateProjectGroup->parentId = groupId;
    pageCreateProjectGroup->hideLogo();
    ui_stackedWidget->setCurrentWidget(pageCreateProjectGroup);
    m_bottomBar->hide();
}

void LibraryWidget::createDemoCompleted()
{
    // The project is created elsewhere; this widget only passes on what the wizard collected.
    emit newProjectAdded(pageCreateDemo->url, pageCreateDemo->name, QString(), pageCreateDemo->parentId);
    setScreenWidget();
}

void LibraryWidget::createGroupCompleted()
{
    emit newGroupAdded(pageCreateGroup->name, pageCreateGroup->menuDescription);
    setGroupWidget();
}

void LibraryWidget::createProjectInGroupCompleted()
{
    setScreenWidget();
    emit newProjectAdded(pageCreateProjectGroup->url, pageCreateProjectGroup->name,
                         pageCreateProjectGroup->menuDescription, pageCreateProjectGroup->parentId);
}

void LibraryWidget::addScreensToProject()
{
    qDebug() << Q_FUNC_INFO;
    QListWidgetItem *current = ui_listProjects->currentItem();
    if (!current)
        return;
    const int id = current->data(kIdRole).toInt();
    // With no project chosen inside the group, adding screens starts the wizard for a new project
    // in that group.
    if (currentRowIsGroup()) {
        auto *group = qobject_cast<LibraryGroupWidget *>(buildRow(current));
        if (!group)
            return;
        const int projectId = group->currentSubItemId();
        if (projectId == -1)
            addProjectToGroupSlot(id);
        else
            emit addScreensSignal(projectId);
        return;
    }
    emit addScreensSignal(id);
}

void LibraryWidget::createDemoForProject()
{
    qDebug() << Q_FUNC_INFO;
    QListWidgetItem *current = ui_listProjects->currentItem();
    if (!current)
        return;
    if (currentRowIsGroup()) {
        auto *group = qobject_cast<LibraryGroupWidget *>(buildRow(current));
        // A group with none of its projects chosen has nothing to edit.
        if (group && group->currentSubItemId() != -1)
            emit editProjectSignal(group->currentSubItemId(), true);
        return;
    }
    // The flag sent with editProjectSignal is true only for a project chosen inside a group.
    emit editProjectSignal(current->data(kIdRole).toInt(), false);
}

void LibraryWidget::publishProject(int id)
{
    qDebug() << Q_FUNC_INFO << id;
    if (!library()->item(id))
        return;
    // The document is opened to make sure it can be read before publishRequested is sent; the View
    // button appears once the sequence reports a publication.
    QScopedPointer<Document> document(library()->openDocument(id));
    if (!document)
        return;
    emit publishRequested(id);
    PublishSequence::Hooks hooks;
    hooks.published = [this](const QString &) { ui_btnView->show(); };
    PublishSequence::run(document.data(), id, this, hooks);
}

void LibraryWidget::on_ui_btnPublish_clicked()
{
    qDebug() << Q_FUNC_INFO;
    const int id = currentRowId();
    if (id != -1)
        publishProject(id);
}

void LibraryWidget::viewOnlineSlot(int id)
{
    const WaitCursorClass waitCursor;
    QScopedPointer<Document> document(library()->openDocument(id));
    if (!document || !document->isPublished())
        return;
    const QString address = document->publishedUrl();
    // The query and fragment are removed only from the logged address; the browser gets the full
    // one.
    qDebug() << "opening URL:" << QUrl(address).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    SystemBrowser::open(QUrl(address, QUrl::TolerantMode));
}

void LibraryWidget::on_ui_btnView_clicked()
{
    qDebug() << Q_FUNC_INFO;
    const int id = currentRowId();
    if (id != -1)
        viewOnlineSlot(id);
}

void LibraryWidget::duplicateProjectSlot(int id)
{
    const WaitCursorClass waitCursor;
    const int copyId = library()->duplicateItem(id);
    // On failure copyId is -1, so the refill selects the first row.
    if (copyId == -1)
        tellFailure(tr("The project could not be duplicated. %1").arg(library()->lastErrorText()));
    doFillProjects(copyId);
}

void LibraryWidget::duplicateGroupSlot(int id)
{
    const WaitCursorClass waitCursor;
    const int copyId = library()->duplicateGroup(id);
    if (copyId == -1)
        tellFailure(tr("The group could not be duplicated. %1").arg(library()->lastErrorText()));
    doFillProjects(copyId);
}

Document *LibraryWidget::documentForCard(Document *shown, int number, int projectId,
                                         QScopedPointer<Document> &current)
{
    // An outdated document is swapped for a freshly opened one only when the page count, and the
    // page's folder and creation date at that number, are unchanged, so the number still names the
    // same screen. The fresh document belongs to the caller's scoped pointer.
    if (!shown->isOutdated())
        return shown;
    current.reset(library()->openDocument(projectId));
    if (!current || current->pageCount() != shown->pageCount())
        return nullptr;
    const DocumentPage *before = shown->page(number);
    const DocumentPage *now = current->page(number);
    if (!before || !now || before->folder() != now->folder() ||
        before->property(DocumentPage::CreationDateKey) != now->property(DocumentPage::CreationDateKey))
        return nullptr;
    return current.data();
}

void LibraryWidget::duplicateScreen(Document *document, int number, int projectId, int groupId)
{
    {
        const WaitCursorClass waitCursor;
        QScopedPointer<Document> current;
        Document *target = documentForCard(document, number, projectId, current);
        if (!target)
            tellFailure(tr("The project was changed since its screens were shown. Please try again."));
        else if (!target->duplicatePage(number))
            tellFailure(tr("The screen could not be duplicated. %1").arg(target->lastErrorText()));
    }
    // The panel is refreshed whatever the outcome, so it shows what is really stored.
    refreshPanelFor(projectId, groupId);
}

void LibraryWidget::deleteScreen(Document *document, int number, int projectId, int groupId)
{
    {
        const WaitCursorClass waitCursor;
        QScopedPointer<Document> current;
        Document *target = documentForCard(document, number, projectId, current);
        if (!target)
            tellFailure(tr("The project was changed since its screens were shown. Please try again."));
        else if (!target->removePage(number))
            tellFailure(tr("The screen could not be deleted. %1").arg(target->lastErrorText()));
    }
    refreshPanelFor(projectId, groupId);
}

void LibraryWidget::replaceScreen(int projectId, int number)
{
    emit addSingleScreenSignal(projectId, number);
}

bool LibraryWidget::removePublishedCopy(int id, bool alsoOnline)
{
    // Returns whether the local delete should go ahead. It is true at once when online removal was
    // not asked for or nothing is published; otherwise it is the FTP dialog's result, or after a
    // failure the user's answer, which defaults to No.
    if (!alsoOnline)
        return true;
    const QString name = library()->publishedFolderName(id);
    if (name.isEmpty())
        return true;
    emit removePublishedRequested(id, name);
    FtpRemoteOperationsDialog dialog(*library(), id, RemoteOperation::Remove, name, name,
                                     tr("Please wait! We're removing your online published project."), this);
    if (dialog.exec() == QDialog::Accepted)
        return true;
    // A removal the server may have carried out is not told as failed.
    const QString question =
        netkit::isUnknownOutcomeText(dialog.errorText())
            ? tr("Whether the online project \"%1\" was deleted from the server is unknown:\n%2\n\nDo you "
                 "want to delete the project on this computer anyway?")
            : tr("The online project \"%1\" could not be deleted from the server:\n%2\n\nDo you want to "
                 "delete the project on this computer anyway?");
    const auto answer = MessageBox::question(this, kProductName, question.arg(name, dialog.errorText()),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void LibraryWidget::removeEntry(int id, int selectAfter)
{
    const QString name = entryText(id, "name");
    const bool removed = library()->removeItem(id);
    // The error text is read right after removeItem, before saveIndex can replace it.
    const QString error = library()->lastErrorText();
    // The index is saved even after a partial failure, since removeItem may already have changed
    // it.
    saveIndex();
    if (!removed)
        tellFailure(tr("\"%1\" could not be deleted completely. %2").arg(name, error));
    // selectAfter -1 selects the first row; a group id selects and opens that group.
    doFillProjects(selectAfter);
    if (removed)
        emit projectDeleted();
}

void LibraryWidget::deleteProject(int id, bool alsoOnline)
{
    const WaitCursorClass waitCursor;
    if (!library()->item(id))
        return;
    if (removePublishedCopy(id, alsoOnline))
        removeEntry(id, -1);
}

void LibraryWidget::deleteGroup(int id, bool alsoOnline)
{
    const WaitCursorClass waitCursor;
    if (!library()->item(id))
        return;
    if (removePublishedCopy(id, alsoOnline))
        removeEntry(id, -1);
}

void LibraryWidget::deleteProjectInGroupSlot(int projectId, int groupId)
{
    const WaitCursorClass waitCursor;
    if (!library()->item(projectId))
        return;
    removeEntry(projectId, groupId);
}

void LibraryWidget::deleteProjectInGroupSlot(int projectId)
{
    const WaitCursorClass waitCursor;
    const QObject *entry = library()->item(projectId);
    // This overload is used by group-project cards; the group is taken from the entry's parent.
    if (!entry)
        return;
    removeEntry(projectId, entry->property("parent").toInt());
}

void LibraryWidget::renameItem(int id, const QString &name)
{
    LibraryBaseItemWidget *row = rowForId(id);
    // The name is checked before anything is stored; when it is refused, the row goes back to the
    // stored name.
    const QString problem = libraryNameProblem(name, id);
    if (!problem.isEmpty()) {
        tellFailure(problem);
        if (row)
            row->setName(entryText(id, "name"));
        return;
    }
    const QString newName = name.simplified();
    const WaitCursorClass waitCursor;
    Project::Renamed renamed;
    if (!library()->renameEntry(id, newName, &renamed))
        return;
    if (row)
        row->setName(newName);
    finishRename(this, id, newName, renamed);
}

void LibraryWidget::finishRename(QWidget *parent, int id, const QString &newName,
                                 const Project::Renamed &renamed)
{
    if (!renamed.indexError.isEmpty())
        tellFailure(tr("The library could not be saved. %1").arg(renamed.indexError));
    if (!renamed.documentError.isEmpty())
        tellFailure(tr("\"%1\" could not be saved. %2").arg(newName, renamed.documentError));
    // Only an entry published under a folder has an old folder; in that case the folder is renamed
    // on the server through the FTP dialog.
    if (renamed.oldPublishedFolder.isEmpty())
        return;

    const QString &oldFolder = renamed.oldPublishedFolder;
    const QString &newFolder = renamed.newPublishedFolder;
    emit renamePublishedRequested(id, oldFolder, newFolder);
    FtpRemoteOperationsDialog dialog(*library(), id, RemoteOperation::Rename, oldFolder, newFolder,
                                     tr("Please wait! We're updating your published project URL."), parent);
    if (dialog.exec() != QDialog::Accepted) {
        // The folder on the server keeps its old name, and so does the address that reaches it.
        MessageBox::warning(parent, kProductName,
                            tr("The published project could not be renamed on the server, so it stays online "
                               "under its old address.\n%1")
                                .arg(dialog.errorText()));
        return;
    }
    // The folder moved where the demo was published, whatever profile it names now.
    const QString address = PublicationRecord::publishedAddress(dialog.webRoot(), newFolder);
    // When no address can be built, nothing is stored.
    if (address.isEmpty())
        return;
    if (!library()->storePublishedAddress(id, address))
        tellFailure(tr("\"%1\" could not be saved. %2").arg(newName, library()->lastErrorText()));
}

void LibraryWidget::changeSettingsSlot(int id, LibraryBaseItemWidget *row)
{
    QString newName;
    // The row shows the new name only when the dialog was accepted and stored.
    if (applyGroupSettings(this, id, &newName) && !newName.isEmpty() && row) {
        row->setName(newName);
        row->update();
    }
}

bool LibraryWidget::applyGroupSettings(QWidget *parent, int id, QString *name)
{
    Project *project = library();
    if (!project->item(id))
        return false;
    QScopedPointer<Document> document(project->openDocument(id));
    if (!document)
        return false;

    GroupSettingsDialog dialog(document->name(), document->description(), document->menuCta(),
                               document->metaTitle(), document->metaDescription(), document->analyticsId(),
                               parent);
    // The document is released before the modal dialog runs, so it is not held open while the user
    // edits.
    document.reset();
    dialog.setEntryId(id);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return false;

    const WaitCursorClass waitCursor;
    Project::Renamed renamed;
    // renameEntry stores the name and lets the callback write the remaining settings into the
    // entry's document; name is set only when this succeeds.
    const bool stored = project->renameEntry(id, dialog.name(), &renamed, [&dialog](Document &settings) {
        settings.setDescription(dialog.description());
        settings.setMenuCta(dialog.ctaText());
        settings.setMetaTitle(dialog.metaTitle());
        settings.setMetaDescription(dialog.metaDescription());
        settings.setAnalyticsId(dialog.analyticsId());
    });
    if (!stored)
        return false;
    *name = dialog.name();
    finishRename(parent, id, dialog.name(), renamed);
    return true;
}

void LibraryWidget::on_ui_groupSettings_clicked()
{
    // Passes on the id of the style shown in the combo.
    emit editStylesSignal(ui_groupStyle->currentData().toInt());
}

void LibraryWidget::on_ui_groupStyle_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    const WaitCursorClass waitCursor;
    const int id = currentRowId();
    if (id == -1)
        return;
    QScopedPointer<Document> document(library()->openDocument(id));
    if (!document)
        return;
    // Each user change of the combo saves the chosen style to the current row's document; refills
    // never get here because fillStyleComboBox blocks signals.
    document->setMenuStyleId(ui_groupStyle->currentData().toInt());
    if (!document->save())
        tellFailure(tr("The style could not be saved. %1").arg(document->lastErrorText()));
}

// ---------------------------------------------------------------------------------------------- moves

void LibraryWidget::applyMove(int id, int parentId, int position, int selectId)
{
    // A move that moveLibraryEntry refuses leaves the library and the list untouched.
    if (!moveLibraryEntry(library(), id, parentId, position))
        return;
    saveIndex();
    // selectId is the group's id, to reopen it, or the moved entry's id for top-level moves.
    doFillProjects(selectId);
}

void LibraryWidget::moveItemGroupInSameGroup(int idToMove, int itemDropLocationId, int idGroup)
{
    qDebug() << Q_FUNC_INFO << idToMove << itemDropLocationId << idGroup;
    const WaitCursorClass waitCursor;
    if (!library()->item(idToMove) || !library()->item(itemDropLocationId))
        return;
    // The drop location's index is used with the moved entry not counted: in A, B, C, dropping A
    // on C gives position 2, and the list becomes B, C, A.
    const int position = libraryEntryIndex(library(), itemDropLocationId, idGroup);
    if (position != -1)
        applyMove(idToMove, idGroup, position, idGroup);
}

void LibraryWidget::moveItemGroupToOtherGroup(int idToMove, int itemDropLocationId, int idGroup)
{
    qDebug() << Q_FUNC_INFO << idToMove << itemDropLocationId << idGroup;
    const WaitCursorClass waitCursor;
    if (!library()->item(idToMove))
        return;
    // No drop location: below the group's last project.
    int position = library()->childCount(idGroup);
    if (itemDropLocationId != -1) {
        // A drop location outside the group cancels the move.
        position = libraryEntryIndex(library(), itemDropLocationId, idGroup);
        if (position == -1)
            return;
    }
    applyMove(idToMove, idGroup, position, idGroup);
}

void LibraryWidget::moveItemInsideList(int idToMove, int itemDropLocationId)
{
    qDebug() << Q_FUNC_INFO << idToMove << itemDropLocationId;
    const WaitCursorClass waitCursor;
    if (!library()->item(idToMove) || !library()->item(itemDropLocationId))
        return;
    const int position = libraryEntryIndex(library(), itemDropLocationId, -1);
    if (position != -1)
        applyMove(idToMove, -1, position, idToMove);
}

void LibraryWidget::moveItemToGroup(int idToMove, int itemDropLocationId)
{
    qDebug() << Q_FUNC_INFO << idToMove << itemDropLocationId;
    const WaitCursorClass waitCursor;
    if (!library()->item(idToMove) || !library()->item(itemDropLocationId))
        return;
    // The entry is appended after the target group's last project.
    applyMove(idToMove, itemDropLocationId, library()->childCount(itemDropLocationId), itemDropLocationId);
}

void LibraryWidget::moveItemToLastInList(int idToMove)
{
    qDebug() << Q_FUNC_INFO << idToMove;
    const WaitCursorClass waitCursor;
    if (!library()->item(idToMove))
        return;
    // The entry is placed at the end of the top-level list; moveLibraryEntry clamps the index to
    // that list in any case.
    applyMove(idToMove, -1, library()->childCount(-1), idToMove);
}
