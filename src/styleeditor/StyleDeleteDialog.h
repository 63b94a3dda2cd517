#pragma once

#include "ui_StyleDeleteDialog.h"

#include <QDialog>

// Asks before the shown style is deleted.
class StyleDeleteDialog : public QDialog, public Ui::StyleDeleteDialogClass
{
    Q_OBJECT

public:
    explicit StyleDeleteDialog(QWidget *parent = nullptr);

public slots:
    void on_ui_btnCancel_clicked();
    void on_ui_btnOK_clicked();
};
