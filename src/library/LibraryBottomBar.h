#pragma once

#include "ui_LibraryBottomBar.h"

#include <QWidget>

// The bar over the lower edge of the screens panel: " Add" screens and " Edit" the project.
class LibraryBottomBar : public QWidget, public Ui::LibraryBottomBarClass
{
    Q_OBJECT

public:
    explicit LibraryBottomBar(QWidget *parent);

    // Shows or hides " Edit"; its enabled state never changes.
    void setEditDemoEnabled(bool enabled);

signals:
    void addScreens();
    void createDemo();

public slots:
    void on_ui_addScreens_clicked();
    void on_ui_editDemo_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
};
