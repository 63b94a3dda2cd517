#pragma once

#include "ui_ProjectScreenWidget.h"

#include <QImage>
#include <QWidget>

// One row of a screen list: the screen's thumbnail (in colour or grey) and its name.
class ProjectScreenWidget : public QWidget, public Ui::ProjectScreenWidgetClass
{
    Q_OBJECT

public:
    ProjectScreenWidget(bool grey, const QImage &image, const QString &name, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(296, 79); }
    void setSelectedStyle();
    void setUnselectedStyle();
};
