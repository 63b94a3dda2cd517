/*
 * Builds one row of the screens overview from its designer form. setSelected switches the frame
 * and name label between a highlighted and a plain style sheet, and setThumbnail scales the image
 * to fit its label.
 */
#include "editor/ScreenLayoutItemWidget.h"

#include "ui_ScreenLayoutItemWidget.h"

#include <QDebug>

ScreenLayoutItemWidget::ScreenLayoutItemWidget(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ScreenLayoutItemWidgetClass)
{
    m_ui->setupUi(this);
    // A new row starts in the plain look; it is highlighted only when the list calls
    // setSelected(true).
    setSelected(false);
}

ScreenLayoutItemWidget::~ScreenLayoutItemWidget()
{
    delete m_ui;
}

void ScreenLayoutItemWidget::setSelected(bool selected)
{
    qDebug() << "void __cdecl ScreenLayoutItemWidget::setSelected(bool)";
    if (selected) {
        m_ui->frame->setStyleSheet(QStringLiteral("background-color: rgb(27, 41, 67); border-radius: 2px;"));
        m_ui->ui_name->setStyleSheet(
            QStringLiteral("color: rgb(110, 255, 192); font: 12px \"Montserrat\"; font-weight: 700;"));
    } else {
        m_ui->frame->setStyleSheet(QStringLiteral("background-color: transparent; border-radius: 2px;"));
        m_ui->ui_name->setStyleSheet(QStringLiteral("background-color: rgb(77, 97, 132); color: white; "
                                                    "font: 12px \"Montserrat\"; font-weight: 500;"));
    }
}

void ScreenLayoutItemWidget::setThumbnail(const QPixmap &pixmap)
{
    // The pixmap is scaled once, to the size the label has at this call, with its aspect ratio
    // ignored.
    m_ui->ui_image->setPixmap(
        pixmap.scaled(m_ui->ui_image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ScreenLayoutItemWidget::setName(const QString &name)
{
    m_ui->ui_name->setText(name);
}

QString ScreenLayoutItemWidget::name() const
{
    return m_ui->ui_name->text();
}
