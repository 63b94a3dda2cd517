#include "publish/dialogs/CListWidget.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

CItemDelegate::CItemDelegate(QObject *parent) : QItemDelegate(parent) {}

QSize CItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(20, 20);
}

QWidget *CItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    emit editorCreated();
    return QItemDelegate::createEditor(parent, option, index);
}

CListWidget::CListWidget(QWidget *parent, bool editable)
    : QListWidget(parent), m_editable(editable), m_delegate(new CItemDelegate(this))
{
    setItemDelegate(m_delegate);
    // Every row is as high as the delegate says: the view then lays out 200,000 rows without asking each.
    setUniformItemSizes(true);
    // Laid out a slice per turn of the event loop, however many rows there are.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
}

QModelIndexList CListWidget::selectedIndexes() const
{
    return selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
}

void CListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit itemRightClicked(itemAt(event->position().toPoint()));
    QListWidget::mousePressEvent(event);
}

void CListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseDoubleClicked(event->position().toPoint());
    QListWidget::mouseDoubleClickEvent(event);
}

void CListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QListWidget::keyPressEvent(event);
        return;
    }
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Delete:
        emit deleteKeyPressed();
        return;
    case Qt::Key_Up:
        if (row >= 1)
            setCurrentRow(row - 1);
        return;
    case Qt::Key_Down:
        if (row < count() - 1)
            setCurrentRow(row + 1);
        return;
    case Qt::Key_F2:
        if (m_editable && currentItem()) {
            QListWidgetItem *item = currentItem();
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            editItem(item);
            setCurrentItem(item);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the current folder; with nothing to open it goes on to the dialog's default button.
        if (currentItem() && (currentItem()->flags() & Qt::ItemIsEnabled) && currentItem()->isSelected()) {
            emit itemActivated(currentItem());
            return;
        }
        event->ignore();
        return;
    default:
        // Keys the list does not use belong to the dialog: Tab, Escape, shortcuts.
        event->ignore();
        return;
    }
}
