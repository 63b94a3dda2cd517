/*
 * Asks for a style name and accepts it only if validateName passes it: not blank, not "." or "..",
 * accepted by Styles::isValidName, and not already in use. OK and Return both run the check. A
 * failure keeps the dialog open with a message in the status label, and the next edit clears it.
 * The accepted name is kept simplified in m_name.
 */
#include "styleeditor/StyleNameDialog.h"

#include "model/Styles.h"
#include "platform/ProductName.h"
#include "widgets/WaitCursorClass.h"

StyleNameDialog::StyleNameDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUi(this);
    // Return belongs to the name field alone; a default button would run the check a second time.
    ui_btnOK->setAutoDefault(false);
    ui_btnCancel->setAutoDefault(false);
    // OK starts disabled; on_ui_lineEdit_textChanged enables it once the field holds any text.
    ui_btnOK->setEnabled(false);
    ui_btnCancel->setEnabled(true);
    ui_btnCancel->setText(tr("Cancel"));
    ui_labelStatus->clear();
    ui_lineEdit->show();
    ui_btnOK->show();
    ui_btnCancel->show();
    ui_labelNewProject->setText(tr("Give your Group Style a name..."));
    ui_lineEdit->setPlaceholderText(tr("Example: %1 Style").arg(kProductName));
}

void StyleNameDialog::setName(const QString &name)
{
    ui_lineEdit->setText(name);
}

bool StyleNameDialog::validateName()
{
    const WaitCursorClass waitCursor;
    // Checked in the form it is stored in, so blanks alone or extra blanks cannot slip past the checks.
    const QString name = ui_lineEdit->text().simplified();
    // Example: "  Summer   Blue " is checked and kept as "Summer Blue", while a field of spaces
    // only becomes empty and fails here.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        ui_labelStatus->setText(tr("Please enter a valid name!"));
        return false;
    }
    if (!Styles::isValidName(name)) {
        ui_labelStatus->setText(tr("Please use a name without \"/\", \"\\\" or control characters!"));
        return false;
    }
    if (Styles::instance()->nameExists(name)) {
        ui_labelStatus->setText(tr("Style name already exists. Please use another name!"));
        return false;
    }
    // Set only after every check passes, so a rejected attempt leaves the last accepted name in
    // place.
    m_name = name;
    return true;
}

void StyleNameDialog::on_ui_btnCancel_clicked()
{
    reject();
}

void StyleNameDialog::on_ui_btnOK_clicked()
{
    if (validateName())
        accept();
}

void StyleNameDialog::on_ui_lineEdit_returnPressed()
{
    if (validateName())
        accept();
}

void StyleNameDialog::on_ui_lineEdit_textChanged(const QString &text)
{
    // Enabled for any text, including blanks alone; validateName is what rejects those.
    ui_btnOK->setEnabled(!text.isEmpty());
    ui_labelStatus->clear();
}
