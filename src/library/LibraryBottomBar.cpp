/*
 * A translucent bar whose two buttons only re-emit their clicks as addScreens and createDemo, and
 * which paints its own background.
 */
#include "library/LibraryBottomBar.h"

#include <QDebug>
#include <QPainter>

LibraryBottomBar::LibraryBottomBar(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

void LibraryBottomBar::setEditDemoEnabled(bool enabled)
{
    ui_editDemo->setVisible(enabled);
}

void LibraryBottomBar::on_ui_addScreens_clicked()
{
    emit addScreens();
}

void LibraryBottomBar::on_ui_editDemo_clicked()
{
    emit createDemo();
}

void LibraryBottomBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Dark fill at alpha 180 of 255, so the content beneath shows through.
    painter.setBrush(QColor(29, 35, 46, 180));
    painter.drawRect(rect());
}
