#pragma once

#include <QStyledItemDelegate>

// Paints a selected row like an unselected one: the rows of the field and button lists are editors,
// not choices.
class NoSelectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
