/*
 * Edits a group project's name and description: the fields start with the given values, and the
 * getters return them with whitespace simplified. OK closes the dialog only when nameAccepted
 * approves the name for the entry id set by setEntryId; otherwise the dialog stays open.
 */
#include "library/GroupProjectSettingsDialog.h"

#include "library/SettingsDialogSupport.h"
#include "widgets/HelpPage.h"

using namespace SettingsDialogSupport;

GroupProjectSettingsDialog::GroupProjectSettingsDialog(const QString &name, const QString &description,
                                                       QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    prepare(this);
    ui_name->setText(name);
    ui_description->setText(description);
}

QString GroupProjectSettingsDialog::name() const
{
    // simplified trims both ends and collapses inner runs of whitespace, so "  My   Tour " becomes
    // "My Tour".
    return ui_name->text().simplified();
}

QString GroupProjectSettingsDialog::description() const
{
    return ui_description->text().simplified();
}

void GroupProjectSettingsDialog::accept()
{
    if (nameAccepted(this, ui_name, m_entryId))
        QDialog::accept();
}

void GroupProjectSettingsDialog::on_ui_showHelp1_clicked()
{
    openHelpPage();
}

void GroupProjectSettingsDialog::on_ui_showHelp2_clicked()
{
    openHelpPage();
}

void GroupProjectSettingsDialog::showEvent(QShowEvent *event)
{
    // Centred before the base show handler runs.
    centreOnActiveWindow(this);
    QDialog::showEvent(event);
}
