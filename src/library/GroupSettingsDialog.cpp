/*
 * Edits a group's name, description, call-to-action text, meta title, meta description and
 * analytics id. The fields start with the constructor's values, and each getter returns its
 * field's text simplified, so leading, trailing and repeated whitespace never reach the caller.
 * accept closes the dialog only after nameAccepted approves the name for the entry id. The first
 * three help buttons open the help page; the other three open a named section.
 */
#include "library/GroupSettingsDialog.h"

#include "library/SettingsDialogSupport.h"
#include "widgets/HelpPage.h"

using namespace SettingsDialogSupport;

GroupSettingsDialog::GroupSettingsDialog(const QString &name, const QString &description,
                                         const QString &ctaText, const QString &metaTitle,
                                         const QString &metaDescription, const QString &analyticsId,
                                         QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    prepare(this);
    ui_name->setText(name);
    ui_description->setText(description);
    ui_cta->setText(ctaText);
    ui_meta_title->setText(metaTitle);
    ui_meta_description->setText(metaDescription);
    ui_meta_analyticsId->setText(analyticsId);
}

QString GroupSettingsDialog::name() const
{
    return ui_name->text().simplified();
}

QString GroupSettingsDialog::description() const
{
    return ui_description->text().simplified();
}

QString GroupSettingsDialog::ctaText() const
{
    return ui_cta->text().simplified();
}

QString GroupSettingsDialog::metaTitle() const
{
    return ui_meta_title->text().simplified();
}

QString GroupSettingsDialog::metaDescription() const
{
    return ui_meta_description->text().simplified();
}

QString GroupSettingsDialog::analyticsId() const
{
    // Inner runs of spaces collapse to one space rather than being removed.
    return ui_meta_analyticsId->text().simplified();
}

void GroupSettingsDialog::accept()
{
    // A refused name keeps the dialog open with all edits intact.
    if (nameAccepted(this, ui_name, m_entryId))
        QDialog::accept();
}

void GroupSettingsDialog::on_ui_showHelp1_clicked()
{
    openHelpPage();
}

void GroupSettingsDialog::on_ui_showHelp2_clicked()
{
    openHelpPage();
}

void GroupSettingsDialog::on_ui_showHelp3_clicked()
{
    openHelpPage();
}

void GroupSettingsDialog::on_ui_showHelp4_clicked()
{
    // Buttons 4, 5 and 6 map to the meta description, meta title and analytics id sections, in
    // that order.
    openHelpSection(HelpSections::MetaDescription);
}

void GroupSettingsDialog::on_ui_showHelp5_clicked()
{
    openHelpSection(HelpSections::MetaTitle);
}

void GroupSettingsDialog::on_ui_showHelp6_clicked()
{
    openHelpSection(HelpSections::AnalyticsId);
}

void GroupSettingsDialog::showEvent(QShowEvent *event)
{
    // Centred before the base show handler runs.
    centreOnActiveWindow(this);
    QDialog::showEvent(event);
}
