/*
 * Shows an unverified server to the user and collects a trust answer, on the GUI thread, whichever
 * thread asks. The dialog fills either certificate fields (subject, issuer, dates, key algorithm,
 * SHA-256 fingerprint) or an SSH host key fingerprint from a ServerTrustRequest, and answer() or
 * alwaysTrust() reads the outcome after exec. CertificatePrompt::install routes ServerTrust's
 * question and notice hooks and TrustPrompt's two upload prompts to this dialog. Threads other
 * than the GUI thread block until the user answers. For FTPS uploads, "always" pins the
 * certificate's digest in every stored non-SFTP profile with the same host and port.
 */
#include "publish/dialogs/SSLCertificateDlg.h"

#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/TrustPrompt.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QPushButton>
#include <QSslKey>
#include <QStyle>
#include <QThread>

namespace {

QString joined(const QStringList &values)
{
    return values.join(QLatin1Char(','));
}

// SHA-256 gives 32 bytes, so toHex yields 64 lowercase hex characters, and the loop turns them
// into 32 two-character pairs, e.g. "ab12cd…" becomes "ab:12:cd:…". The i + 1 < size test only
// takes whole pairs.
QString hexDigest(const QSslCertificate &certificate)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex();
    QStringList pairs;
    for (int i = 0; i + 1 < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

} // namespace

SSLCertificateDlg::SSLCertificateDlg(QWidget *parent, const ServerTrustRequest &request)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    m_ui.setupUi(this);
    // The dialog cannot be resized; the form's layout must fit 600 by 550 pixels.
    setFixedSize(600, 550);
    // The icon is sized and styled like a standard information message box on the current style.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_ui.ui_lblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize));
    m_ui.ui_lblIcon->setAlignment(Qt::AlignTop);
    m_ui.ui_lblHost->setText(QStringLiteral("%1:%2").arg(request.host).arg(request.port));
    connect(m_ui.ui_bb, &QDialogButtonBox::accepted, this, &SSLCertificateDlg::accept);
    connect(m_ui.ui_bb, &QDialogButtonBox::rejected, this, &SSLCertificateDlg::reject);
    // Trusting must be a choice: Enter alone does not accept an unknown server.
    if (QPushButton *cancel = m_ui.ui_bb->button(QDialogButtonBox::Cancel))
        cancel->setDefault(true);

    // Only one of the two views is filled. For a host key, the certificate-only rows are hidden
    // rather than left blank.
    if (request.kind == ServerTrustRequest::Kind::HostKey)
        showHostKey(request);
    else
        showCertificate(request.error.certificate());

    // A changed host key is known by definition: say only that it changed.
    QString error;
    // A host key that is known yet asked about again must have changed, so request.changed picks
    // between "changed" and "unknown". For certificates, the TLS error text is always shown, with
    // the change warning put in front of it on its own line.
    if (request.kind == ServerTrustRequest::Kind::HostKey) {
        error = request.changed
                    ? tr("The server's host key has changed since you trusted it. Trust the new key "
                         "only if you know why it changed.")
                    : tr("The server's host key is not in the list of known hosts.");
    } else {
        error = request.error.errorString();
        if (request.changed) {
            error = tr("The server's certificate has changed since you trusted it. Trust the new certificate "
                       "only if you know why it changed.") +
                    QStringLiteral("\n") + error;
        }
    }
    m_ui.ui_lblError->setText(error);
}

// Opaque keys, and any algorithm not listed, give the translated "Unknown" rather than an empty
// label.
QString SSLCertificateDlg::keyAlgorithmName(const QSslCertificate &certificate)
{
    switch (certificate.publicKey().algorithm()) {
    case QSsl::Rsa:
        return QStringLiteral("RSA");
    case QSsl::Dsa:
        return QStringLiteral("DSA");
    case QSsl::Ec:
        return QStringLiteral("EC");
    case QSsl::Dh:
        return QStringLiteral("DH");
    case QSsl::Opaque:
        break;
    }
    return tr("Unknown");
}

void SSLCertificateDlg::showCertificate(const QSslCertificate &certificate)
{
    m_ui.ui_lblSerialNumber->setText(QString::fromLatin1(certificate.serialNumber()));
    // Shows "true" for any non-null certificate; the validity dates are not checked here.
    m_ui.ui_lblIsValid->setText(certificate.isNull() ? QStringLiteral("false") : QStringLiteral("true"));
    m_ui.ui_lblValidityPeriod->setText(certificate.effectiveDate().toString(Qt::TextDate) +
                                       QStringLiteral("  -  ") +
                                       certificate.expiryDate().toString(Qt::TextDate));
    m_ui.ui_lblPublicKeyAlg->setText(keyAlgorithmName(certificate));
    m_ui.ui_lblFingerprintSHA256->setText(hexDigest(certificate));

    // One lambda fills both group boxes: subject picks subjectInfo, otherwise issuerInfo. A field
    // with several values shows them joined by commas, and a missing field leaves its label empty.
    const auto fill = [&certificate](bool subject, QLabel *common, QLabel *organization, QLabel *unit,
                                     QLabel *locality, QLabel *state, QLabel *country) {
        const auto info = [&](QSslCertificate::SubjectInfo what) {
            return joined(subject ? certificate.subjectInfo(what) : certificate.issuerInfo(what));
        };
        common->setText(info(QSslCertificate::CommonName));
        organization->setText(info(QSslCertificate::Organization));
        unit->setText(info(QSslCertificate::OrganizationalUnitName));
        locality->setText(info(QSslCertificate::LocalityName));
        state->setText(info(QSslCertificate::StateOrProvinceName));
        country->setText(info(QSslCertificate::CountryName));
    };
    fill(true, m_ui.ui_lblSubjectCommonName, m_ui.ui_lblSubjectOrganization,
         m_ui.ui_lblSubjectOrganizationUnit, m_ui.ui_lblSubjectLocality, m_ui.ui_lblSubjectStateProvince,
         m_ui.ui_lblSubjectCountry);
    fill(false, m_ui.ui_lblIssuerCommonName, m_ui.ui_lblIssuerOrganization, m_ui.ui_lblIssuerOrganizationUnit,
         m_ui.ui_lblIssuerLocality, m_ui.ui_lblIssuerStateProvince, m_ui.ui_lblIssuerCountry);
}

void SSLCertificateDlg::showHostKey(const ServerTrustRequest &request)
{
    setWindowTitle(tr("Verify SSH Host Key"));
    m_ui.ui_gbInformation->setTitle(tr("Host Key Information"));
    // The fingerprint label from the certificate view is reused, with the fingerprint shown as the
    // request gives it.
    m_ui.ui_lblFingerprintSHA256->setText(request.hostKeyFingerprint);
    m_ui.ui_lblQuestion->setText(tr("Do you want to trust this host key and continue connecting?"));
    m_ui.ui_ckAlwaysTrust->setText(tr("Always  trust this host key"));
    // A host key has no certificate fields.
    const QList<QWidget *> certificateOnly = {m_ui.ui_lblSerialNumber,   m_ui.ui_lblSerialNumberLabel,
                                              m_ui.ui_lblIsValid,        m_ui.ui_lblIsValidLabel,
                                              m_ui.ui_lblValidityPeriod, m_ui.ui_lblValidityPeriodLabel,
                                              m_ui.ui_lblPublicKeyAlg,   m_ui.ui_lblPublicKeyAlgLabel,
                                              m_ui.ui_gbSubject,         m_ui.ui_gbIssuer};
    for (QWidget *row : certificateOnly)
        row->hide();
}

bool SSLCertificateDlg::alwaysTrust() const
{
    return m_ui.ui_ckAlwaysTrust->isChecked();
}

// The checkbox only counts when the dialog was accepted; closing or Cancel is a Reject whatever is
// ticked.
ServerTrustAnswer SSLCertificateDlg::answer() const
{
    if (result() != QDialog::Accepted)
        return ServerTrustAnswer::Reject;
    return alwaysTrust() ? ServerTrustAnswer::TrustAlways : ServerTrustAnswer::TrustOnce;
}

void SSLCertificateDlg::accept()
{
    QDialog::accept();
}

void SSLCertificateDlg::reject()
{
    QDialog::reject();
}

namespace CertificatePrompt {

namespace {

ServerTrustAnswer askOnGuiThread(const ServerTrustRequest &request)
{
    // The active modal widget comes first, so the question stacks above a running modal dialog
    // such as the upload progress. With no window active, the parent is null and the dialog opens
    // top-level.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    SSLCertificateDlg dialog(parent, request);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return ServerTrustAnswer::Reject;
    return dialog.alwaysTrust() ? ServerTrustAnswer::TrustAlways : ServerTrustAnswer::TrustOnce;
}

void tellOnGuiThread(const QString &text)
{
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    MessageBox::warning(parent, kProductName, text);
}

// Without a QApplication there is no one to tell, so the notice is dropped. The thread check must
// come first, because a blocking queued call made from the GUI thread to itself would deadlock.
// Capturing text by reference is sound, since the caller's frame waits until the lambda has run.
void tell(const QString &text)
{
    if (!qApp)
        return;
    if (QThread::currentThread() == qApp->thread())
        tellOnGuiThread(text);
    else
        QMetaObject::invokeMethod(
            qApp, [&text] { tellOnGuiThread(text); }, Qt::BlockingQueuedConnection);
}

} // namespace

// Without a QApplication nothing can be shown, so the server is rejected. Off the GUI thread,
// answer starts as Reject and is written by the lambda before the blocking call returns.
ServerTrustAnswer ask(const ServerTrustRequest &request)
{
    if (!qApp)
        return ServerTrustAnswer::Reject;
    if (QThread::currentThread() == qApp->thread())
        return askOnGuiThread(request);
    ServerTrustAnswer answer = ServerTrustAnswer::Reject;
    QMetaObject::invokeMethod(
        qApp, [&answer, &request] { answer = askOnGuiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

// An upload run asks through its own hook with a yes/no answer; "always" then pins the certificate in
// every profile of that server.
bool askForUpload(const QSslError &error, const QUrl &address)
{
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::Certificate;
    request.host = address.host();
    // An address without a port counts as port 21, matching how profiles are compared below.
    request.port = address.port(21);
    request.error = error;
    const QString digest = ServerTrust::certificateSha256(error.certificate());
    FtpInfoHash profiles = FtpUtil::loadFtpSettings();
    QStringList sameServer;
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        // SFTP profiles are skipped because they trust by host key, not certificate. A profile
        // with no pinned digest does not mark the certificate as changed. Only a different pinned
        // digest does.
        if (it->host == request.host && it->port == request.port && !it->useSFTP) {
            sameServer << it.key();
            if (!it->trustedCertificateSha256.isEmpty() && it->trustedCertificateSha256 != digest)
                request.changed = true;
        }
    }
    const ServerTrustAnswer answer = ask(request);
    // With no matching profile, "always" has nowhere to be stored and acts like trusting once.
    // Every matching profile gets the new digest in one save.
    if (answer == ServerTrustAnswer::TrustAlways && !sameServer.isEmpty()) {
        for (const QString &id : std::as_const(sameServer))
            profiles[id].trustedCertificateSha256 = digest;
        FtpUtil::saveTrustedCertificate(profiles);
    }
    return answer != ServerTrustAnswer::Reject;
}

// "Always" is recorded by the connection that follows, in place of the host's old key.
ServerTrustAnswer askHostKeyForUpload(const QString &host, int port, const QString &fingerprint)
{
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::HostKey;
    request.host = host;
    request.port = port;
    request.hostKeyFingerprint = fingerprint;
    // Any existing known_hosts entry for this host and port means the offered key differs from it,
    // since the connection asked.
    request.changed = ServerTrust::knownHostsHasEntry(host, port);
    return ask(request);
}

// The TrustPrompt lambdas ignore their parent argument; the dialog finds its own parent when
// shown. A later call sets the same hooks again.
void install()
{
    ServerTrust::setQuestion(&CertificatePrompt::ask);
    ServerTrust::setNotice(&tell);
    TrustPrompt::setCertificatePrompt(
        [](QWidget *, const QSslError &error, const QUrl &address) { return askForUpload(error, address); });
    TrustPrompt::setHostKeyPrompt([](QWidget *, const QString &host, int port, const QString &fingerprint) {
        return askHostKeyForUpload(host, port, fingerprint);
    });
}

} // namespace CertificatePrompt
