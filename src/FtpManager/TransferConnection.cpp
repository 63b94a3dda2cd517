#include "FtpManager/TransferConnection.h"

#include "FtpManager/CFtpSocket.h"

namespace {

// A worker's connection over one CFtpSocket. Connect and login failures, which the socket reports only
// through its connect and login signals, become `connectionFailed` so the worker can answer for its file.
class SocketTransferConnection final : public TransferConnection
{
public:
    SocketTransferConnection(const ConnectionSettings &settings, int connectionNumber)
    {
        m_socket = new CFtpSocket(this, settings, connectionNumber);
        connect(m_socket, &CFtpSocket::uploadComplete, this, &TransferConnection::uploadComplete);
        connect(m_socket, &CFtpSocket::downloadComplete, this, &TransferConnection::downloadComplete);
        connect(m_socket, &CFtpSocket::transferProgress, this, &TransferConnection::transferProgress);
        connect(m_socket, &CFtpSocket::cancelled, this, &TransferConnection::cancelled);
        connect(m_socket, &CFtpSocket::certificateUntrusted, this, &TransferConnection::certificateUntrusted);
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

    void startTransfer(const TransferConnection::Request &request) override
    {
        m_socket->setTransfer(request.url, request.logFolder, request.source, request.destination,
                              request.upload, request.downloadTarget);
        m_socket->slotTransferFile();
    }

    void cancel() override { m_socket->cancel(); }

private:
    CFtpSocket *m_socket = nullptr;
};

} // namespace

TransferConnection *createSocketConnection(const ConnectionSettings &settings, int connectionNumber)
{
    return new SocketTransferConnection(settings, connectionNumber);
}
