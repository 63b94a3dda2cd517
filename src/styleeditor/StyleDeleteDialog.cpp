/*
 * A frameless, see-through confirm dialog. Cancel rejects and OK accepts, and the caller acts only
 * on Accepted.
 */
#include "styleeditor/StyleDeleteDialog.h"

StyleDeleteDialog::StyleDeleteDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUi(this);
}

void StyleDeleteDialog::on_ui_btnCancel_clicked()
{
    reject();
}

void StyleDeleteDialog::on_ui_btnOK_clicked()
{
    accept();
}
