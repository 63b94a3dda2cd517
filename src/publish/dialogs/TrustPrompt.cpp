/*
 * Asks the user whether to trust an unverified FTPS certificate or SFTP host key during an upload.
 * Two function-local statics hold replaceable prompts; while one is empty, askCertificate or
 * askHostKey falls back to a plain yes/no message box built from the question texts. install hands
 * both ask functions to an FtpUtil, so its jobs reach whichever prompt is set when they actually
 * ask.
 */
#include "publish/dialogs/TrustPrompt.h"

#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "widgets/MessageBox.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSslCertificate>

namespace {

TrustPrompt::CertificatePrompt &certificatePrompt()
{
    static TrustPrompt::CertificatePrompt prompt;
    return prompt;
}

TrustPrompt::HostKeyPrompt &hostKeyPrompt()
{
    static TrustPrompt::HostKeyPrompt prompt;
    return prompt;
}

// Gives uppercase colon-separated pairs, e.g. bytes 0xAB 0x01 become "AB:01".
QString colonHex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

} // namespace

void TrustPrompt::setCertificatePrompt(CertificatePrompt prompt)
{
    certificatePrompt() = std::move(prompt);
}

void TrustPrompt::setHostKeyPrompt(HostKeyPrompt prompt)
{
    hostKeyPrompt() = std::move(prompt);
}

QString TrustPrompt::certificateQuestionText(const QSslError &error, const QUrl &address)
{
    const QSslCertificate certificate = error.certificate();
    // A URL without a port is shown as port 21. A null certificate leaves only this line and the
    // closing question.
    QString text = QObject::tr("The certificate of %1:%2 could not be verified: %3")
                       .arg(address.host())
                       .arg(address.port(21))
                       .arg(error.errorString());
    if (!certificate.isNull()) {
        text += QObject::tr("\n\nIssued to: %1\nIssued by: %2\nValid until: %3\nSHA-256 fingerprint:\n%4")
                    .arg(certificate.subjectInfo(QSslCertificate::CommonName).join(QLatin1Char(',')),
                         certificate.issuerInfo(QSslCertificate::CommonName).join(QLatin1Char(',')),
                         certificate.expiryDate().toString(Qt::TextDate),
                         colonHex(certificate.digest(QCryptographicHash::Sha256)));
    }
    return text + QObject::tr("\n\nDo you want to trust this certificate and continue connecting?");
}

QString TrustPrompt::hostKeyQuestionText(const QString &host, int port, const QString &fingerprint)
{
    return QObject::tr("The host key of %1:%2 is not known, or it has changed since the last connection.\n\n"
                       "Key fingerprint: %3\n\nDo you want to trust this host key and continue connecting?")
        .arg(host)
        .arg(port)
        .arg(fingerprint);
}

bool TrustPrompt::askCertificate(QWidget *parent, const QSslError &error, const QUrl &address)
{
    if (certificatePrompt())
        return certificatePrompt()(parent, error, address);
    // No is the default button, so pressing Enter declines trusting the server.
    return MessageBox::question(parent, kProductName, certificateQuestionText(error, address),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

ServerTrustAnswer TrustPrompt::askHostKey(QWidget *parent, const QString &host, int port,
                                          const QString &fingerprint)
{
    if (hostKeyPrompt())
        return hostKeyPrompt()(parent, host, port, fingerprint);
    // The plain question can only trust a host key once; it never returns TrustAlways, so nothing
    // is recorded.
    return MessageBox::question(parent, kProductName, hostKeyQuestionText(host, port, fingerprint),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes
               ? ServerTrustAnswer::TrustOnce
               : ServerTrustAnswer::Reject;
}

void TrustPrompt::install(FtpUtil *util, QWidget *parent)
{
    // A QPointer goes null if the widget is destroyed before a job asks, so the question then
    // opens without a parent instead of with a dangling one.
    const QPointer<QWidget> owner(parent);
    util->setCertificateQuestion([owner](const QSslError &error, const QUrl &address) {
        return askCertificate(owner, error, address);
    });
    util->setHostKeyQuestion([owner](const QString &host, int port, const QString &fingerprint) {
        return askHostKey(owner, host, port, fingerprint);
    });
}
