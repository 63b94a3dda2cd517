#pragma once

#include "ui_ProjectItemWidget.h"

#include <QWidget>

// The capture page's project row: the project's name and its number of screens.
class ProjectItemWidget : public QWidget, public Ui::ProjectItemWidgetClass
{
    Q_OBJECT

public:
    explicit ProjectItemWidget(QWidget *parent = nullptr);

    void setProjectName(const QString &name);
    void setCapturesCount(int count);
};
