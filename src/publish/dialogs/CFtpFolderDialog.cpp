/*
 * Builds the new-folder name dialog: the field starts with the suggested name, fully selected, and
 * takes only what the validator's pattern lets through; Ok accepts, Cancel rejects.
 */
#include "publish/dialogs/CFtpFolderDialog.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

CFtpFolderDialog::CFtpFolderDialog(const QString &suggestedName, QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    ui_leFolderName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z_0-9 _]*")), this));
    ui_leFolderName->setText(suggestedName);
    // Selected so that typing replaces the suggestion at once.
    ui_leFolderName->selectAll();
    connect(ui_buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
}

QString CFtpFolderDialog::folderName() const
{
    return ui_leFolderName->text();
}
