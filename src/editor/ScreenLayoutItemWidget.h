#pragma once

#include <QWidget>

namespace Ui {
class ScreenLayoutItemWidgetClass;
}

// One row of the screens overview: the screen's name above its thumbnail.
class ScreenLayoutItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenLayoutItemWidget(QWidget *parent = nullptr);
    ~ScreenLayoutItemWidget() override;

    void setSelected(bool selected);
    void setThumbnail(const QPixmap &pixmap);
    void setName(const QString &name);
    QString name() const;

private:
    Ui::ScreenLayoutItemWidgetClass *m_ui;
};
