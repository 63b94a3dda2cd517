#pragma once

#include "ui_ScrollMessageDialog.h"

#include <QDialog>

// The frameless "Before you begin" tip shown after the first page load of a new project.
class ScrollMessageDialog : public QDialog, public Ui::ScrollMessageDialogClass
{
    Q_OBJECT

public:
    explicit ScrollMessageDialog(QWidget *parent = nullptr);
};
