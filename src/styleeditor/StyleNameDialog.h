#pragma once

#include "ui_StyleNameDialog.h"

#include <QDialog>

// Asks for the name of a new style or the new name of the shown style. Refuses names that are empty once
// blanks are simplified, names unsafe in folder names and addresses, and names a style already has.
class StyleNameDialog : public QDialog, public Ui::StyleNameDialogClass
{
    Q_OBJECT

public:
    explicit StyleNameDialog(QWidget *parent = nullptr);

    // Prefills the name field, for a rename.
    void setName(const QString &name);
    // The checked name, simplified; set only when the dialog was accepted.
    QString name() const { return m_name; }

    // Shows why the typed name is refused and returns false, or keeps it and returns true.
    bool validateName();

public slots:
    void on_ui_btnCancel_clicked();
    void on_ui_btnOK_clicked();
    void on_ui_lineEdit_returnPressed();
    void on_ui_lineEdit_textChanged(const QString &text);

private:
    QString m_name;
};
