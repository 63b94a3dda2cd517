/*
 * Draws each list row from a copy of the style option with its selected flag cleared, so a
 * selection never shows.
 */
#include "editor/panels/NoSelectionDelegate.h"

void NoSelectionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, copy, index);
}
