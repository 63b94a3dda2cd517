#pragma once

#include "FtpManager/TransferConnection.h"
#include "FtpManager/TransferFile.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QSslCertificate;

// One upload worker of a CFtpSession (a worker, not a thread): it sends one file at a time over its
// connection and answers for each. The worker and its connection live on the session's thread; the
// connection's network work runs on the FTP thread pool, and dropping it never waits for the server.
class CTransferThread : public QObject
{
    Q_OBJECT
public:
    CTransferThread(QObject *parent, const ConnectionSettings &settings, int connectionNumber,
                    TransferConnectionFactory connectionFactory = {});

    void setTransfer(const TransferFile &fileToTransfer, bool upload, const QString &logFolder);
    void startTransfer();
    // Takes a connection that is already logged in (on this object's thread) for the next transfers
    // instead of making one.
    void adoptConnection(TransferConnection *connection);
    bool isBusy() const { return m_busy; }
    // The job ended cleanly: an idle connection's log-in is kept for a later job.
    void keepSession();
    void cancel();
    int connectionNumber() const { return m_connectionNumber; }

signals:
    void fileUploaded(CTransferThread *pTransferThread, bool success, QString response,
                      TransferFile fileToTransfer);
    void fileDownloaded(CTransferThread *pTransferThread, bool success, QString response,
                        TransferFile fileToTransfer);
    void fileTransferProgress(QString sourceFile, qlonglong bytesWritten, qlonglong totalBytes);
    void threadCancelled(CTransferThread *pTransferThread);
    void tooManyIPConnections(CTransferThread *pTransferThread, int numConnections);
    void certificateUntrusted(QSslError sslError);

public slots:
    void slotUploadComplete(bool success, QString response);
    void slotDownloadComplete(bool success, QString response);
    void slotTransferProgress(qlonglong bytesWritten, qlonglong totalBytes);
    void slotCancelled();
    void slotTooManyIPConnections(int numConnections);
    void slotConnectionFailed(QString response);

private:
    void createConnection();
    void wireConnection();
    void dropConnection();

    ConnectionSettings m_settings;
    int m_connectionNumber;
    TransferConnectionFactory m_connectionFactory;
    // A child: it goes with this worker unless dropped before.
    QPointer<TransferConnection> m_connection;
    TransferFile m_fileToTransfer;
    bool m_upload = true;
    QString m_logFolder;
    bool m_busy = false;
    // The current connection was refused because the server is full.
    bool m_refusedForLimit = false;
    QFile m_file;
};
