/*
 * Fills a project row's two labels: the name as given and the screen count as a decimal number.
 */
#include "capture/ProjectItemWidget.h"

ProjectItemWidget::ProjectItemWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

void ProjectItemWidget::setProjectName(const QString &name)
{
    ui_projectName->setText(name);
}

void ProjectItemWidget::setCapturesCount(int count)
{
    ui_capturesNumber->setText(QString::number(count));
}
