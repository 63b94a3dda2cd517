#pragma once

#include <QSslError>
#include <QString>

#include <functional>

// The question asked when a server cannot be verified: an FTPS certificate that the system store does not
// trust, or an SSH host key that the known-hosts file does not hold. The publishing dialogs install the
// prompt; without one every such server is refused.
struct ServerTrustRequest
{
    enum class Kind { Certificate, HostKey };

    Kind kind = Kind::Certificate;
    QString host;
    int port = 0;
    QSslError error;            // Certificate: the verification error with the server's certificate
    QString hostKeyFingerprint; // HostKey: "SHA256:<base64>"
    bool changed = false;       // the server shows another certificate or key than the one trusted before
};

enum class ServerTrustAnswer { Reject, TrustOnce, TrustAlways };

namespace ServerTrust {

using Question = std::function<ServerTrustAnswer(const ServerTrustRequest &)>;
using Notice = std::function<void(const QString &text)>;

// May be called from any thread; the installed question is responsible for reaching the GUI thread.
void setQuestion(Question question);
ServerTrustAnswer ask(const ServerTrustRequest &request);
// What the user must hear after an answer, such as an "always" that could not be stored in full. The same
// thread rules as the question; without a notice installed the text is only logged.
void setNotice(Notice notice);
void tell(const QString &text);

// Lower-case hex SHA-256 of the certificate's DER form, as profiles keep it.
QString certificateSha256(const QSslCertificate &certificate);
// True when the known-hosts file holds a key for this server (a new key there means the key changed).
bool knownHostsHasEntry(const QString &host, int port);

} // namespace ServerTrust
