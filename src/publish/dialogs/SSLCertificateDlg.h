#pragma once

#include "publish/ServerTrust.h"
#include "ui_SSLCertificateDlg.h"

#include <QDialog>
#include <QSslCertificate>

// Shows a server that could not be verified, an FTPS certificate with its subject and issuer or an SSH
// host key, and asks whether to trust it. "Always trust" is read by the caller (alwaysTrust()).
class SSLCertificateDlg : public QDialog
{
    Q_OBJECT
public:
    SSLCertificateDlg(QWidget *parent, const ServerTrustRequest &request);

    bool alwaysTrust() const;
    ServerTrustAnswer answer() const;
    Ui::SSLCertificateDlg &form() { return m_ui; }

    // The certificate's key algorithm by its real name ("RSA", "EC", "DSA", "DH").
    static QString keyAlgorithmName(const QSslCertificate &certificate);

public slots:
    void accept() override;
    void reject() override;

private:
    void showCertificate(const QSslCertificate &certificate);
    void showHostKey(const ServerTrustRequest &request);

    Ui::SSLCertificateDlg m_ui;
};

// Installs the dialog as the answer to every unverified server, shown on the GUI thread whichever thread
// asks (a caller on another thread waits for the answer).
namespace CertificatePrompt {

void install();
ServerTrustAnswer ask(const ServerTrustRequest &request);

} // namespace CertificatePrompt
