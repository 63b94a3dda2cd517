/*
 * Builds one screen-list row from a thumbnail and a name, and switches the name label between a
 * selected and an unselected style sheet.
 */
#include "capture/ProjectScreenWidget.h"

#include <QPixmap>

ProjectScreenWidget::ProjectScreenWidget(bool grey, const QImage &image, const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    if (!image.isNull()) {
        // The image is stretched to the label's size from setupUi, ignoring its aspect ratio; a
        // null image leaves the label without a pixmap.
        QImage scaled = image.scaled(ui_screenImage->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (grey)
            scaled = scaled.convertToFormat(QImage::Format_Grayscale8);
        ui_screenImage->setPixmap(QPixmap::fromImage(scaled));
    }
    ui_screenName->setText(name);
}

void ProjectScreenWidget::setSelectedStyle()
{
    ui_screenName->setStyleSheet(QStringLiteral("color: rgb(139, 255, 206); font: 700 12px \"Montserrat\";"));
}

void ProjectScreenWidget::setUnselectedStyle()
{
    ui_screenName->setStyleSheet(QStringLiteral("color: gray; font: 700 12px \"Montserrat\";"));
}
