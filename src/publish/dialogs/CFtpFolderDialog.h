#pragma once

#include "ui_FtpFolderDialog.h"

#include <QDialog>

// Asks for the name of a new remote folder: letters, digits, "_" and blanks only.
class CFtpFolderDialog : public QDialog, private Ui_FtpFolderDialog
{
    Q_OBJECT
public:
    explicit CFtpFolderDialog(const QString &suggestedName, QWidget *parent = nullptr);

    QString folderName() const;
};
