#pragma once

#include "publish/FtpInfo.h"

#include "ui_FTPAdvancedSettings.h"

#include <QWizardPage>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTextEdit;

// The advanced connection settings below the login details: protocol, encryption, passive mode, port,
// connections and proxy.
class FTPAdvancedSettings : public QWidget, public Ui_FTPAdvancedSettingsUI
{
    Q_OBJECT
public:
    explicit FTPAdvancedSettings(QWidget *parent = nullptr);
};

// Page 0: the profile's name, the server address and the log-in, with the advanced settings.
class ConnectLoginPage : public QWizardPage
{
    Q_OBJECT
public:
    ConnectLoginPage(const QString &profileId, FtpInfo *profile, QWidget *parent = nullptr);

    bool isComplete() const override;
    int nextId() const override;

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    QLineEdit *userNameEdit() const { return m_userNameEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QGroupBox *loginGroup() const { return m_loginGroup; }
    FTPAdvancedSettings *advancedSettings() const { return m_advanced; }

public slots:
    void slotProtocolIndexChanged(int index);

private:
    void showProtocol(int index);

    QLineEdit *m_nameEdit;
    QLineEdit *m_addressEdit;
    QGroupBox *m_loginGroup;
    QLineEdit *m_userNameEdit;
    QLineEdit *m_passwordEdit;
    FTPAdvancedSettings *m_advanced;
};

// Page 2: the public http address of the chosen folder, proposed from the server and the folder.
class ConfirmPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ConfirmPage(QWidget *parent = nullptr);

    void setVisible(bool visible) override;
    // Complete when the address is an http or https address with a host.
    bool isComplete() const override;
    int nextId() const override;

    QLineEdit *httpEdit() const { return m_httpEdit; }
    QTextEdit *ftpLocationBox() const { return m_ftpLocation; }

private:
    QLineEdit *m_httpEdit;
    QTextEdit *m_ftpLocation;
    QLabel *m_addressHint;
};
