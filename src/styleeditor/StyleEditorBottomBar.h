#pragma once

#include "ui_StyleEditorBottomBar.h"

#include <QWidget>

// The style editor's floating bar with the way back to the library and Save.
class StyleEditorBottomBar : public QWidget, public Ui::StyleEditorBottomBarClass
{
    Q_OBJECT

public:
    explicit StyleEditorBottomBar(QWidget *parent = nullptr);

signals:
    void back();
    void save();

public slots:
    void on_ui_back_clicked();
    void on_ui_save_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
};
