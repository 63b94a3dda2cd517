#include "FtpManager/CTransferThread.h"

#include "netkit/FailureKind.h"

#include <QSslCertificate>

CTransferThread::CTransferThread(QObject *parent, const ConnectionSettings &settings, int connectionNumber,
                                 TransferConnectionFactory connectionFactory)
    : QObject(parent), m_settings(settings), m_connectionNumber(connectionNumber),
      m_connectionFactory(std::move(connectionFactory))
{
    if (!m_connectionFactory)
        m_connectionFactory = createSocketConnection;
}

void CTransferThread::createConnection()
{
    m_connection = m_connectionFactory(m_settings, m_connectionNumber);
    wireConnection();
}

void CTransferThread::adoptConnection(TransferConnection *connection)
{
    dropConnection();
    m_connection = connection;
    wireConnection();
}

void CTransferThread::wireConnection()
{
    m_connection->setParent(this);
    connect(m_connection, &TransferConnection::uploadComplete, this, &CTransferThread::slotUploadComplete);
    connect(m_connection, &TransferConnection::downloadComplete, this,
            &CTransferThread::slotDownloadComplete);
    connect(m_connection, &TransferConnection::transferProgress, this,
            &CTransferThread::slotTransferProgress);
    connect(m_connection, &TransferConnection::cancelled, this, &CTransferThread::slotCancelled);
    connect(m_connection, &TransferConnection::tooManyIPConnections, this,
            &CTransferThread::slotTooManyIPConnections);
    connect(m_connection, &TransferConnection::connectionFailed, this,
            &CTransferThread::slotConnectionFailed);
    connect(m_connection, &TransferConnection::certificateUntrusted, this,
            &CTransferThread::certificateUntrusted);
}

// Deleted later: this may run inside one of the connection's own signals.
void CTransferThread::dropConnection()
{
    if (!m_connection)
        return;
    disconnect(m_connection, nullptr, this, nullptr);
    m_connection->deleteLater();
    m_connection = nullptr;
}

void CTransferThread::setTransfer(const TransferFile &fileToTransfer, bool upload, const QString &logFolder)
{
    m_fileToTransfer = fileToTransfer;
    m_upload = upload;
    m_logFolder = logFolder;
}

void CTransferThread::startTransfer()
{
    m_busy = true;
    ++m_fileToTransfer.tries;
    if (m_upload) {
        m_file.setFileName(m_fileToTransfer.sourceFile);
    } else {
        m_file.close();
        m_file.setFileName(m_fileToTransfer.destinationFile);
        if (!m_file.open(QIODevice::WriteOnly)) {
            // Reported from the event loop so that the session never sees a result inside its own dispatch.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    slotDownloadComplete(false,
                                         QStringLiteral("ERROR - Failed to Open Local file for writing"));
                },
                Qt::QueuedConnection);
            return;
        }
    }
    if (!m_connection)
        createConnection();

    TransferConnection::Request request;
    request.url = m_settings.url;
    request.logFolder = m_logFolder;
    request.source = m_fileToTransfer.sourceFile;
    request.destination = m_fileToTransfer.destinationFile;
    request.upload = m_upload;
    request.downloadTarget = m_upload ? nullptr : &m_file;
    m_connection->startTransfer(request);
}

void CTransferThread::keepSession()
{
    if (m_connection && !m_busy)
        m_connection->keepSession();
}

void CTransferThread::cancel()
{
    if (m_connection)
        m_connection->cancel();
}

// Each file gets exactly one answer: whichever of result, cancel or connection failure comes first.
void CTransferThread::slotUploadComplete(bool success, QString response)
{
    if (!m_busy)
        return;
    m_busy = false;
    emit fileUploaded(this, success, response, m_fileToTransfer);
}

void CTransferThread::slotDownloadComplete(bool success, QString response)
{
    if (!m_busy)
        return;
    m_busy = false;
    m_file.close();
    emit fileDownloaded(this, success, response, m_fileToTransfer);
}

void CTransferThread::slotTransferProgress(qlonglong bytesWritten, qlonglong totalBytes)
{
    emit fileTransferProgress(m_fileToTransfer.sourceFile, bytesWritten, totalBytes);
}

void CTransferThread::slotCancelled()
{
    if (!m_busy)
        return;
    m_busy = false;
    m_file.close();
    emit threadCancelled(this);
}

void CTransferThread::slotTooManyIPConnections(int numConnections)
{
    m_refusedForLimit = true;
    emit tooManyIPConnections(this, numConnections);
}

void CTransferThread::slotConnectionFailed(QString response)
{
    // A connection that could not connect or log in is spent: the next file gets a fresh one.
    dropConnection();
    // A server that is full is reachable: its own reply says why, and the job goes on without this
    // connection instead of ending with a connection error. So is one that took the connection and then
    // answered nothing (no greeting, no reply to the log-in): its file is tried again like after any
    // time-out, for as long as the session lets a server be silent.
    const bool silentAfterConnect = netkit::failureKind(response) == netkit::FailureKind::TimedOut;
    const QString reason = m_refusedForLimit || silentAfterConnect
                               ? response
                               : QString::fromLatin1(netkit::kCouldNotConnectText);
    m_refusedForLimit = false;
    if (m_upload)
        slotUploadComplete(false, reason);
    else
        slotDownloadComplete(false, reason);
}
