#include "FtpManager/TransferConnection.h"

#include "FtpManager/CFtpSocket.h"

namespace {

// A worker's connection over one CFtpSocket. Connect and login failures, which the socket reports only
// through its connect and login signals, become `connectionFailed` so the worker can answer for its file.
class SocketTransferConnection final : public TransferConnection
{
public:
    explicit SocketTransferConnection(const TransferConnectionSettings &settings)
    {
        if (!settings.trustedCertificate.isNull())
            m_certificate = std::make_unique<QSslCertificate>(settings.trustedCertificate);
        m_socket = new CFtpSocket(this, settings.passive, settings.useSSL, settings.explicitTLS,
                                  settings.useSFTP, settings.connectionNumber, m_certificate.get());
        if (!settings.trustedHostKey.isEmpty())
            m_socket->setTrustedHostKey(settings.trustedHostKey);
        connect(m_socket, &CFtpSocket::uploadComplete, this, &TransferConnection::uploadComplete);
        connect(m_socket, &CFtpSocket::downloadComplete, this, &TransferConnection::downloadComplete);
        connect(m_socket, &CFtpSocket::transferProgress, this, &TransferConnection::transferProgress);
        connect(m_socket, &CFtpSocket::cancelled, this, &TransferConnection::cancelled);
        connect(m_socket, &CFtpSocket::tooManyIPConnections, this, &TransferConnection::tooManyIPConnections);
        connect(m_socket, &CFtpSocket::socketConnected, this,
                [this](bool connected, const QString &response) {
                    if (!connected)
                        emit connectionFailed(response);
                });
        connect(m_socket, &CFtpSocket::loginComplete, this, [this](bool loggedIn, const QString &response) {
            if (!loggedIn)
                emit connectionFailed(response);
        });
    }

    ~SocketTransferConnection() override
    {
        // The socket keeps a pointer to the certificate, so it goes first.
        delete m_socket;
    }

    void startTransfer(const TransferConnection::Request &request) override
    {
        if (!request.proxyHost.isEmpty())
            m_socket->setProxy(request.proxyHost, request.proxyPort);
        m_socket->setTransfer(request.url, request.logFolder, request.source, request.destination,
                              request.upload, request.downloadTarget);
        m_socket->slotTransferFile();
    }

    void cancel() override { m_socket->cancel(); }

private:
    std::unique_ptr<QSslCertificate> m_certificate;
    CFtpSocket *m_socket = nullptr;
};

} // namespace

TransferConnection *createSocketConnection(const TransferConnectionSettings &settings)
{
    return new SocketTransferConnection(settings);
}
