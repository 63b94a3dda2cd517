/*
 * Lets rows of the library lists be dragged and dropped. A row's drag carries a small
 * LibraryDragPayload, and each filter sits on a list's viewport, accepts only that drag type,
 * draws a red line where the row would land and turns the drop into a move signal.
 * LibraryDropFilter serves the page's top list, where group rows and loose projects sit;
 * LibraryGroupDropFilter serves a group's inner list and refuses dragged groups. Both keep the row
 * under the cursor in m_dropRow, set on every accepted move and reset to -1 on drop and on leave.
 */
#include "library/LibraryDropFilter.h"

#include "library/LibraryBaseItemWidget.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QListWidget>
#include <QMimeData>
#include <QPalette>

namespace {

// Size of an encoded payload: a 4-byte qint32 id, a 1-byte flag and a 4-byte qint32 parent id.
const int kPayloadSize = 9;

// False for no data, another drag type or bytes that do not decode; payload is written only on
// success.
bool readPayload(const QMimeData *data, LibraryDragPayload *payload)
{
    return data && data->hasFormat(LibraryBaseItemWidget::DragType) &&
           LibraryDragPayload::decode(data->data(LibraryBaseItemWidget::DragType), payload);
}

// Row under the cursor; the row count for the place below the last row; -1 in an empty list.
int dropRowAt(QListWidget *list, const QPoint &position)
{
    // indexAt yields an invalid index, row -1, over empty space. Example: with 4 rows and the
    // cursor below the last, row is -1 and 4 is returned.
    const int row = list->indexAt(position).row();
    if (row == -1 && list->count() > 0)
        return list->count();
    return row;
}

// The indicator is a thin child of the viewport raised over the row widgets, which would hide a line
// painted on the viewport itself.
void showDropIndicator(QListWidget *list, QWidget *indicator, int dropRow)
{
    // Hidden when there is no drop row or no row to draw against.
    if (dropRow == -1 || list->count() == 0) {
        indicator->hide();
        return;
    }
    QRect rect;
    // A row inside the list puts the line on that row's top edge; the place past the end puts it
    // on the last row's bottom edge.
    if (dropRow < list->count()) {
        rect = list->visualItemRect(list->item(dropRow));
    } else {
        rect = list->visualItemRect(list->item(list->count() - 1));
        rect.setTop(rect.bottom());
    }
    // A 2-pixel line centred on the edge, starting one pixel above it; the rect is in viewport
    // coordinates, matching the indicator's parent.
    indicator->setGeometry(rect.left(), rect.top() - 1, rect.width(), 2);
    indicator->raise();
    indicator->show();
}

// Made once per filter and owned by the viewport, so it goes away with the list.
QWidget *createIndicator(QListWidget *list)
{
    auto *indicator = new QWidget(list->viewport());
    indicator->setObjectName(QStringLiteral("dropIndicator"));
    // The line sits under the cursor during a drag; this lets mouse events pass through it to the
    // viewport.
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With autoFillBackground the Window colour fills the widget, so the red palette alone draws
    // the bar.
    indicator->setAutoFillBackground(true);
    QPalette palette = indicator->palette();
    palette.setColor(QPalette::Window, Qt::red);
    indicator->setPalette(palette);
    indicator->hide();
    return indicator;
}

} // namespace

// Writes the fields in the order decode reads them.
QByteArray LibraryDragPayload::encode() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(id) << quint8(group ? 1 : 0) << qint32(parentId);
    return bytes;
}

// Rejects any size other than 9 before reading, and a stream error after; on either, the target
// payload is left as it was.
bool LibraryDragPayload::decode(const QByteArray &bytes, LibraryDragPayload *payload)
{
    if (bytes.size() != kPayloadSize)
        return false;
    QDataStream stream(bytes);
    qint32 id = -1;
    quint8 group = 0;
    qint32 parentId = -1;
    stream >> id >> group >> parentId;
    if (stream.status() != QDataStream::Ok)
        return false;
    *payload = LibraryDragPayload{id, group != 0, parentId};
    return true;
}

// Parented to the list, so the filter is destroyed with it.
LibraryDropFilter::LibraryDropFilter(QListWidget *list)
    : QObject(list), m_list(list), m_indicator(createIndicator(list))
{
    // Drags arrive at the viewport, not at the list itself.
    list->viewport()->installEventFilter(this);
}

bool LibraryDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Entry is judged by drag type alone; the payload is decoded and checked on each move.
    // Returning true keeps the list's own drag handling from seeing the event.
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (enter->mimeData()->hasFormat(LibraryBaseItemWidget::DragType))
            enter->acceptProposedAction();
        else
            enter->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        LibraryDragPayload payload;
        if (!readPayload(move->mimeData(), &payload)) {
            move->ignore();
            return true;
        }
        const QPoint position = move->position().toPoint();
        // Only a row under the cursor can forbid the drop; empty space always accepts it.
        if (const QListWidgetItem *target = m_list->itemAt(position)) {
            // Group rows hold the text "group" under UserRole+1 and their id under UserRole; a
            // dragged group is refused over another group row.
            const bool groupOnGroup =
                payload.group && target->data(Qt::UserRole + 1).toString() == QLatin1String("group");
            // A project of a group dropped on its own group's row would go nowhere.
            const bool ownGroup = target->data(Qt::UserRole).toInt() == payload.parentId;
            if (groupOnGroup || ownGroup) {
                move->ignore();
                return true;
            }
        }
        move->acceptProposedAction();
        m_dropRow = dropRowAt(m_list, position);
        showDropIndicator(m_list, m_indicator, m_dropRow);
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        LibraryDragPayload payload;
        if (!readPayload(drop->mimeData(), &payload)) {
            drop->ignore();
            return true;
        }
        // Reset first, so dropRow() reads -1 and the line is gone before the page acts on the
        // signal.
        drop->acceptProposedAction();
        m_dropRow = -1;
        showDropIndicator(m_list, m_indicator, m_dropRow);
        const QPoint position = drop->position().toPoint();
        const QListWidgetItem *target = m_list->itemAt(position);
        // Empty space below the rows moves the entry to the end. Example: project 7 dropped on
        // group row 3 emits moveItemToGroup(7, 3); dropped on project row 5 it emits
        // moveItemInsideList(7, 5).
        if (!target) {
            emit moveItemToLastInList(payload.id);
        } else {
            const int targetId = target->data(Qt::UserRole).toInt();
            if (target->data(Qt::UserRole + 1).toString() == QLatin1String("group"))
                emit moveItemToGroup(payload.id, targetId);
            else
                emit moveItemInsideList(payload.id, targetId);
        }
        return true;
    }
    // Not consumed: after the line is hidden, the event goes on through the default filter
    // handling.
    case QEvent::DragLeave:
        m_dropRow = -1;
        showDropIndicator(m_list, m_indicator, m_dropRow);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

LibraryGroupDropFilter::LibraryGroupDropFilter(QListWidget *list)
    : QObject(list), m_list(list), m_indicator(createIndicator(list))
{
    list->viewport()->installEventFilter(this);
}

bool LibraryGroupDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (enter->mimeData()->hasFormat(LibraryBaseItemWidget::DragType))
            enter->acceptProposedAction();
        else
            enter->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        LibraryDragPayload payload;
        // Dragged groups are refused here whatever row is under the cursor.
        if (!readPayload(move->mimeData(), &payload) || payload.group) {
            move->ignore();
            return true;
        }
        move->acceptProposedAction();
        m_dropRow = dropRowAt(m_list, move->position().toPoint());
        showDropIndicator(m_list, m_indicator, m_dropRow);
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        LibraryDragPayload payload;
        if (!readPayload(drop->mimeData(), &payload) || payload.group) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        m_dropRow = -1;
        showDropIndicator(m_list, m_indicator, m_dropRow);
        const QListWidgetItem *target = m_list->itemAt(drop->position().toPoint());
        if (!target) {
            emit moveItemToLastInList(payload.id);
            return true;
        }
        // Inner rows hold the project id under UserRole and the group id under UserRole+1.
        // Example: project 7 of group 3 dropped on project 12 of group 5 gives targetGroup 5 and
        // emits moveItemToOtherGroup(7, 12, 5); on a project of group 3 it emits
        // moveItemInSameGroup. A target whose group reads -1 emits nothing.
        const int targetId = target->data(Qt::UserRole).toInt();
        const int targetGroup = target->data(Qt::UserRole + 1).toInt();
        if (targetGroup == payload.parentId)
            emit moveItemInSameGroup(payload.id, targetId, payload.parentId);
        else if (targetGroup != -1)
            emit moveItemToOtherGroup(payload.id, targetId, targetGroup);
        return true;
    }
    case QEvent::DragLeave:
        m_dropRow = -1;
        showDropIndicator(m_list, m_indicator, m_dropRow);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
