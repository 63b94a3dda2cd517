#pragma once

#include "publish/ServerTrust.h"

#include <QSslError>
#include <QString>
#include <QUrl>

#include <functional>

class FtpUtil;
class QWidget;

// The question asked when a server cannot be verified: an FTPS certificate that does not check out, or
// an SFTP host key that is unknown or changed. A fuller certificate dialog can take the place of the plain
// question (setCertificatePrompt); whatever asks, true means the user trusts the server for this run. A host
// key may be trusted once (this run) or always (recorded); the plain question trusts it once.
namespace TrustPrompt {

using CertificatePrompt = std::function<bool(QWidget *parent, const QSslError &error, const QUrl &address)>;
using HostKeyPrompt = std::function<ServerTrustAnswer(QWidget *parent, const QString &host, int port,
                                                      const QString &fingerprint)>;

// Replace the plain questions; an empty function brings the plain one back.
void setCertificatePrompt(CertificatePrompt prompt);
void setHostKeyPrompt(HostKeyPrompt prompt);

bool askCertificate(QWidget *parent, const QSslError &error, const QUrl &address);
ServerTrustAnswer askHostKey(QWidget *parent, const QString &host, int port, const QString &fingerprint);

// The plain questions' texts.
QString certificateQuestionText(const QSslError &error, const QUrl &address);
QString hostKeyQuestionText(const QString &host, int port, const QString &fingerprint);

// Lets an FtpUtil's upload jobs ask both questions, parented to `parent`.
void install(FtpUtil *util, QWidget *parent);

} // namespace TrustPrompt
