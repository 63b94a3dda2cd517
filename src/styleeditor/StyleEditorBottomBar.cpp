#include "styleeditor/StyleEditorBottomBar.h"

#include <QPainter>

StyleEditorBottomBar::StyleEditorBottomBar(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

void StyleEditorBottomBar::on_ui_back_clicked()
{
    emit back();
}

void StyleEditorBottomBar::on_ui_save_clicked()
{
    emit save();
}

void StyleEditorBottomBar::paintEvent(QPaintEvent *)
{
    // Half see-through, so the end of the form shows under the bar.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(29, 35, 46, 180));
    painter.drawRect(rect());
}
