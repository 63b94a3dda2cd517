/*
 * Base of a library list row. It holds the entry's id, parent id and group flag, a styled popup
 * menu and the row's name label. storeName, setUnreadable and applyNameLook keep the label's text
 * and colour in line with the stored name, the selection and the unreadable state. confirmDeletion
 * asks before a delete and offers online deletion only when the entry's document opens as
 * published. A left press followed by a move past the drag distance starts a move drag whose
 * payload carries the id, group flag and parent id under DragType.
 */
#include "library/LibraryBaseItemWidget.h"

#include "library/LibraryDropFilter.h"
#include "model/Document.h"
#include "model/Project.h"
#include "platform/ProductName.h"
#include "widgets/EditableLabel.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDebug>
#include <QDrag>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedPointer>

namespace {

// applyNameLook fills %1 with the current colour.
const QString kNameStyle = QStringLiteral("color: %1; font: 700 14px \"Montserrat\";");
const QString kLineEditStyle = QStringLiteral("color: #000000; font: 700 14px \"Montserrat\";");

} // namespace

// The MIME format of row drags; the drop side must read the same string.
const QString LibraryBaseItemWidget::DragType = QStringLiteral("quillet/internal_project_list_item");

namespace {

// Rows are made inside the list's viewport, where the list puts them anyway: moving a row there after
// its style sheets were applied would apply them all once more.
QWidget *rowParent(QWidget *list)
{
    auto *view = qobject_cast<QListWidget *>(list);
    return view ? view->viewport() : list;
}

} // namespace

// The menu has no parent, so the destructor deletes it; m_list is null when list is not a
// QListWidget.
LibraryBaseItemWidget::LibraryBaseItemWidget(int id, int parentId, bool group, QWidget *list)
    : QWidget(rowParent(list)), m_menu(new QMenu), m_id(id), m_parentId(parentId), m_group(group),
      m_list(qobject_cast<QListWidget *>(list))
{
    m_menu->setStyleSheet(rowMenuStyleSheet());
}

LibraryBaseItemWidget::~LibraryBaseItemWidget()
{
    delete m_menu;
}

QString LibraryBaseItemWidget::rowMenuStyleSheet()
{
    return QStringLiteral(
        "QMenu { background-color: rgb(29, 35, 46); border: none; }"
        "QMenu::icon { padding-left: 20px; }"
        "QMenu::item { background-color: transparent; color: white; height: 48px; width: 154px; margin: 0px;"
        " padding-left: 24px; }"
        "QMenu::item:selected, QMenu::item:hover { background-color: #29af76; }"
        "QMenu::separator { height: 2px; background: rgb(43, 61, 93); margin-left: 10px; margin-right: 5px; "
        "}");
}

void LibraryBaseItemWidget::storeName(const QString &text)
{
    m_name = text;
    EditableLabel *label = nameLabel();
    label->setText(text);
    label->setLineEditStyleSheet(kLineEditStyle);
    applyNameLook();
}

void LibraryBaseItemWidget::setUnreadable(const QString &movedFileName)
{
    // An empty name means the row is readable again.
    m_unreadableFileName = movedFileName;
    EditableLabel *label = nameLabel();
    if (movedFileName.isEmpty()) {
        // Clearing the mark shows the stored name on its own once more.
        label->setText(m_name);
    } else {
        // For example, a stored name "Tour" shows as "Tour (unreadable)".
        label->setText(tr("%1 (unreadable)").arg(m_name));
        label->setToolTip(tr("The file of \"%1\" could not be read. It was kept as \"%2\" in its folder.")
                              .arg(m_name, movedFileName));
    }
    applyNameLook();
}

void LibraryBaseItemWidget::applyNameLook()
{
    QString color = m_selected ? QStringLiteral("#6EFFC0") : QStringLiteral("white");
    // The grey for an unreadable row overrides the selection colour.
    if (isUnreadable())
        color = QStringLiteral("rgb(170, 180, 198)");
    nameLabel()->setLabelStyleSheet(kNameStyle.arg(color));
}

bool LibraryBaseItemWidget::confirmDeletion(const QString &question, bool *alsoOnline)
{
    *alsoOnline = false;
    bool published = false;
    // Only an entry the library knows is opened; the scoped pointer frees the document at the end
    // of the block, and a failed open counts as not published.
    if (Project *library = Project::instance(); library && library->item(m_id)) {
        const QScopedPointer<Document> document(library->openDocument(m_id));
        published = document && document->isPublished();
    }
    const auto buttons = QMessageBox::Yes | QMessageBox::No;
    // No is the default either way; alsoOnline can become true only through the check box shown
    // for a published project.
    const auto answer =
        published ? MessageBox::questionWithCheckBox(window(), kProductName, question,
                                                     tr("Also delete online project"), alsoOnline, buttons,
                                                     QMessageBox::No)
                  : MessageBox::question(window(), kProductName, question, buttons, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void LibraryBaseItemWidget::popUpMenu(QWidget *button)
{
    // Lines the menu's right edge up with the button's right edge, just below it: with a button 30
    // wide and a menu 154 wide, x = 30 − 154 = −124.
    const QPoint corner(button->width() - m_menu->sizeHint().width(), button->height());
    m_menu->popup(button->mapToGlobal(corner));
}

void LibraryBaseItemWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void LibraryBaseItemWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // For example, with a drag distance of 10, a move of 4 right and 5 down (Manhattan length 9)
    // does not yet start a drag.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    auto *mimeData = new QMimeData;
    mimeData->setData(DragType, LibraryDragPayload{m_id, m_group, m_parentId}.encode());
    // The drag owns nothing of the row: a drop may refill the list and release this row, which then
    // goes only once control is back in the event loop.
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData);
    // The row's own image is dragged, held at the point where it was pressed.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressPosition);
    // Returns only after the drop or cancel, because exec runs its own event loop until then.
    drag->exec(Qt::MoveAction);
    QWidget::mouseMoveEvent(event);
}
