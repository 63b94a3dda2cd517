#include "widgets/SvgPixmap.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

void setSvgPixmap(QLabel *label, const QString &svgFilePath)
{
    QSvgRenderer renderer(svgFilePath);
    QPixmap pixmap(label->size());
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(label->size())));
    }
    label->setPixmap(pixmap);
}
