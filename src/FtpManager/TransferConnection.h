#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;

// What a transfer worker needs of its connection. The connection lives in the worker's own thread:
// `startTransfer` is always invoked there, `cancel` may be called from any thread. The production
// connection wraps CFtpSocket; tests put scripted connections behind the same seam.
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
        QString proxyHost;
        int proxyPort = 8080;
    };

    using QObject::QObject;

    // Sends one file; answers with exactly one of uploadComplete/downloadComplete, connectionFailed, or
    // cancelled (after `cancel`).
    virtual void startTransfer(const TransferConnection::Request &request) = 0;
    virtual void cancel() = 0;

signals:
    void uploadComplete(bool success, QString response);
    void downloadComplete(bool success, QString response);
    void transferProgress(qlonglong bytesDone, qlonglong totalSize);
    void cancelled();
    void tooManyIPConnections(int maxConnections);
    // The connection could not connect or log in; it is spent and the worker replaces it.
    void connectionFailed(QString response);
};

struct TransferConnectionSettings
{
    bool passive = true;
    bool useSSL = false;
    bool explicitTLS = true;
    bool useSFTP = false;
    int connectionNumber = 1;
    QSslCertificate trustedCertificate; // null when none
    QString trustedHostKey;             // SFTP: "SHA256:<base64>" the user chose to trust, empty when none
};

using TransferConnectionFactory = std::function<TransferConnection *(const TransferConnectionSettings &)>;

// The connection that production workers use: one CFtpSocket.
TransferConnection *createSocketConnection(const TransferConnectionSettings &settings);
