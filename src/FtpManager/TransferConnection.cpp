#include "FtpManager/TransferConnection.h"

#include "FtpManager/CFtpSocket.h"
#include "netkit/NetKit.h"

namespace {

// A worker's connection over one CFtpSocket. Connect and login failures, which the socket reports only
// through its connect and login signals, become `connectionFailed` so the worker can answer for its file.
class SocketTransferConnection final : public TransferConnection
{
public:
    SocketTransferConnection(const ConnectionSettings &settings, int connectionNumber)
        : m_socket(new CFtpSocket(nullptr, settings, connectionNumber))
    {
        wire();
    }

    explicit SocketTransferConnection(CFtpSocket *socket) : m_socket(socket), m_fromLoginFolder(true)
    {
        wire();
    }

    // Whoever drops a connection must not wait for a server that may have stopped answering.
    ~SocketTransferConnection() override { m_socket->dispose(); }

    void startTransfer(const TransferConnection::Request &request) override
    {
        QString destination = request.destination;
        const QString loginFolder = m_fromLoginFolder ? m_socket->currentRemoteFolder() : QString();
        if (!loginFolder.isEmpty() && !destination.startsWith(QLatin1Char('/')))
            destination = netkit::joinRemotePath(loginFolder, destination);
        m_socket->setTransfer(request.url, request.logFolder, request.source, destination, request.upload,
                              request.downloadTarget);
        m_socket->slotTransferFile();
    }

    void cancel() override { m_socket->cancel(); }
    void keepSession() override { m_socket->keepSession(); }

private:
    // The socket's task reports through queued signals, so a result that comes after this connection has
    // gone goes with it.
    void wire()
    {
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

    CFtpSocket *m_socket = nullptr;
    bool m_fromLoginFolder = false;
};

} // namespace

TransferConnection *createSocketConnection(const ConnectionSettings &settings, int connectionNumber)
{
    return new SocketTransferConnection(settings, connectionNumber);
}

TransferConnection *adoptSocketConnection(CFtpSocket *socket)
{
    return new SocketTransferConnection(socket);
}
