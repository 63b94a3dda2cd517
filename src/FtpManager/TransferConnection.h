#pragma once

#include "FtpManager/ConnectionSettings.h"

#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;

// What a transfer worker needs of its connection. The connection lives on its worker's thread (the
// session's), which makes every call; none of them waits for the network, and neither does deleting the
// connection, which ends its work. The production connection wraps CFtpSocket; tests put scripted
// connections behind the same seam.
class TransferConnection : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QUrl url;
        QString logFolder;
        QString source;
        QString destination;
        bool upload = true;
        QFile *downloadTarget = nullptr;
    };

    using QObject::QObject;

    // Sends one file; answers later (never inside this call) with exactly one of
    // uploadComplete/downloadComplete, connectionFailed, or cancelled (after `cancel`).
    virtual void startTransfer(const TransferConnection::Request &request) = 0;
    virtual void cancel() = 0;
    // The job ended cleanly and this connection is idle: its log-in may serve a later job (see
    // KeptSessions).
    virtual void keepSession() {}

signals:
    void uploadComplete(bool success, QString response);
    void downloadComplete(bool success, QString response);
    void transferProgress(qlonglong bytesDone, qlonglong totalSize);
    void cancelled();
    // The server's certificate is not trusted (the connection is spent, like after connectionFailed).
    void certificateUntrusted(QSslError sslError);
    // The server refused the connection because of its connection limit (the limit its reply names, or 0);
    // connectionFailed follows with the server's reply.
    void tooManyIPConnections(int maxConnections);
    // The connection could not connect or log in; it is spent and the worker replaces it.
    void connectionFailed(QString response);
};

using TransferConnectionFactory =
    std::function<TransferConnection *(const ConnectionSettings &settings, int connectionNumber)>;

class CFtpSocket;

// The connection that production workers use: one CFtpSocket.
TransferConnection *createSocketConnection(const ConnectionSettings &settings, int connectionNumber);
// A worker's connection over a socket that is already logged in (the library's command connection, on
// the worker's thread and without a parent: the connection owns it). Its transfers name their remote files
// from the login folder, whatever folder the socket's earlier commands left the server in.
TransferConnection *adoptSocketConnection(CFtpSocket *socket);
