/*
 * Lists the stored FTP profiles in a combo box and lets the user pick one to publish with, add or
 * edit one through the profile wizard, or delete one. Every fill reloads the profile hash from
 * settings, so the combo box is rebuilt from what is stored. selectedProfileId carries the choice
 * across refills and out of the dialog after accept. A static editor function can take the
 * wizard's place for tests.
 */
#include "publish/dialogs/PublishSelectDialog.h"

#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/FtpWizard.h"
#include "widgets/MessageBox.h"

#include <QSignalBlocker>

// This is empty by default; while it is empty, editProfile runs FtpWizard::editProfile.
PublishSelectDialog::ProfileEditor PublishSelectDialog::s_profileEditor;

PublishSelectDialog::PublishSelectDialog(const QString &profileId, const QString &projectName,
                                         QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), selectedProfileId(profileId)
{
    m_ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Publish %1").arg(projectName));
    connect(m_ui.ui_pbPublish, &QPushButton::clicked, this, &PublishSelectDialog::accept);
    connect(m_ui.ui_pbCancel, &QPushButton::clicked, this, &PublishSelectDialog::reject);
    connect(m_ui.ui_btnClose, &QPushButton::clicked, this, &PublishSelectDialog::reject);
    fillProfiles();
}

void PublishSelectDialog::setProfileEditorForTesting(ProfileEditor editor)
{
    s_profileEditor = std::move(editor);
}

void PublishSelectDialog::setProfileControlsEnabled(bool enabled)
{
    m_ui.ui_pbDelete->setEnabled(enabled);
    m_ui.ui_pbEdit->setEnabled(enabled);
    m_ui.ui_cbUploadIds->setEnabled(enabled);
    m_ui.ui_pbPublish->setEnabled(enabled);
}

void PublishSelectDialog::fillProfiles()
{
    // Signals are blocked so that clearing and refilling does not fire currentTextChanged, which
    // would overwrite selectedProfileId with the first item or with an empty string.
    const QSignalBlocker blocker(m_ui.ui_cbUploadIds);
    m_ui.ui_cbUploadIds->clear();
    const FtpInfoHash profiles = FtpUtil::loadFtpSettings();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        m_ui.ui_cbUploadIds->addItem(it.key());
    const bool any = m_ui.ui_cbUploadIds->count() > 0;
    // With no profiles, Delete, Edit, the combo box and Publish are switched off, leaving Add.
    setProfileControlsEnabled(any);
    if (!any)
        return;
    const int index =
        m_ui.ui_cbUploadIds->findText(selectedProfileId, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the id is not found, the combo box stays on its first item in hash order. Because
    // signals are blocked, selectedProfileId keeps the id that was not found.
    if (index >= 0)
        m_ui.ui_cbUploadIds->setCurrentIndex(index);
}

void PublishSelectDialog::on_ui_cbUploadIds_currentTextChanged(const QString &text)
{
    selectedProfileId = text;
    m_ui.ui_pbEdit->setEnabled(true);
    m_ui.ui_pbDelete->setEnabled(true);
}

void PublishSelectDialog::on_ui_pbAdd_clicked()
{
    editProfile(true);
}

void PublishSelectDialog::on_ui_pbEdit_clicked()
{
    editProfile(false);
}

void PublishSelectDialog::editProfile(bool isNew)
{
    const QString id = isNew ? QString() : m_ui.ui_cbUploadIds->currentText();
    // An empty id means the user cancelled, so nothing is refreshed.
    const QString savedId = s_profileEditor ? s_profileEditor(id, this) : FtpWizard::editProfile(id, this);
    if (savedId.isEmpty())
        return;
    selectedProfileId = savedId.trimmed();
    fillProfiles();
    const QSignalBlocker blocker(m_ui.ui_cbUploadIds);
    // The match is exact and case-sensitive. When it fails, findText returns -1 and the combo box
    // is left with no current item, while selectedProfileId keeps the saved id.
    m_ui.ui_cbUploadIds->setCurrentIndex(
        m_ui.ui_cbUploadIds->findText(selectedProfileId, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void PublishSelectDialog::on_ui_pbDelete_clicked()
{
    const auto answer =
        MessageBox::question(this, kProductName,
                             tr("Deleting FTP Profiles cannot be reverted. Are you sure you want "
                                "to delete the selected FTP Profile?"),
                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    FtpInfoHash profiles;
    QString error;
    // The profiles are reloaded from storage so the save writes back every other stored profile.
    // If the current name is not in the loaded hash, nothing is removed or saved.
    FtpUtil::loadFtpSettings(profiles, &error);
    {
        const QSignalBlocker blocker(m_ui.ui_cbUploadIds);
        const QString current = m_ui.ui_cbUploadIds->currentText();
        if (profiles.contains(current)) {
            profiles.remove(current);
            QString notice;
            // The item leaves the combo box only after the save succeeds. A notice is shown as a
            // warning and does not undo the deletion.
            if (FtpUtil::saveFtpSettings(profiles, &error, &notice)) {
                m_ui.ui_cbUploadIds->removeItem(m_ui.ui_cbUploadIds->currentIndex());
                if (!notice.isEmpty())
                    MessageBox::warning(this, kProductName, notice);
            } else
                MessageBox::critical(this, kProductName,
                                     tr("The FTP profile could not be deleted. %1").arg(error));
        }
    }
    // Refilling resyncs the combo box with storage and switches the controls on or off for the
    // remaining count.
    fillProfiles();
}

void PublishSelectDialog::accept()
{
    // The name is read from the combo box, because fills with blocked signals can leave
    // selectedProfileId out of step with what is shown.
    selectedProfileId = m_ui.ui_cbUploadIds->currentText();
    // Publish is only on with a profile shown; a profile deleted meanwhile by another window is not used.
    if (selectedProfileId.isEmpty() || !FtpUtil::loadFtpSettings().contains(selectedProfileId)) {
        MessageBox::information(this, kProductName, tr("Choose an FTP profile or add one with +."));
        fillProfiles();
        return;
    }
    QDialog::accept();
}
