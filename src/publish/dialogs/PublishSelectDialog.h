#pragma once

#include "ui_PublishSelectDialog.h"

#include <QDialog>
#include <QString>

#include <functional>

// Chooses the FTP profile a demo is published with; Add, Edit and Delete change the stored profiles at
// once, whatever the dialog's result. exec() returns Accepted only through Publish, and then
// selectedProfileId names a profile that is stored.
class PublishSelectDialog : public QDialog
{
    Q_OBJECT
public:
    PublishSelectDialog(const QString &profileId, const QString &projectName, QWidget *parent = nullptr);

    QString selectedProfileId;

    void fillProfiles();
    Ui::PublishSelectDialogClass &form() { return m_ui; }

    // Test seam: runs in place of the profile wizard (profile id, empty for Add) and returns the saved id.
    using ProfileEditor = std::function<QString(const QString &profileId, QWidget *parent)>;
    static void setProfileEditorForTesting(ProfileEditor editor);

public slots:
    void accept() override;

private slots:
    void on_ui_cbUploadIds_currentTextChanged(const QString &text);
    void on_ui_pbAdd_clicked();
    void on_ui_pbDelete_clicked();
    void on_ui_pbEdit_clicked();

private:
    void editProfile(bool isNew);
    void setProfileControlsEnabled(bool enabled);

    Ui::PublishSelectDialogClass m_ui;
    static ProfileEditor s_profileEditor;
};
