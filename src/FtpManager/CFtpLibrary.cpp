#include "FtpManager/CFtpLibrary.h"

#include "FtpManager/CFtpSession.h"
#include "FtpManager/CFtpSocket.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>

namespace {

constexpr int kDownloadRetries = 5;
int s_loginWaitMs = 30000;

QString collapseSlashes(QString path)
{
    return path.replace(QStringLiteral("//"), QStringLiteral("/"));
}

} // namespace

CFtpLibrary::CFtpLibrary(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QUrlInfo>();
    qRegisterMetaType<QList<QUrlInfo>>();
}

CFtpLibrary::~CFtpLibrary()
{
    if (m_commandConnection) {
        disconnect(m_commandConnection, nullptr, this, nullptr);
        delete m_commandConnection;
        m_commandConnection = nullptr;
    }
    if (m_session) {
        disconnectSessionSignals();
        delete m_session;
        m_session = nullptr;
    }
}

void CFtpLibrary::setLoginWaitMs(int milliseconds)
{
    s_loginWaitMs = milliseconds;
}

void CFtpLibrary::setConnectionDetails(const QUrl &url, bool useSSL, bool spare, bool passive,
                                       bool explicitTLS, int threadCount, bool useSFTP,
                                       const QSslCertificate *trustedCertificate)
{
    m_url = url;
    m_useSSL = useSSL;
    m_spare = spare;
    m_passive = passive;
    m_explicitTLS = explicitTLS;
    m_threadCount = threadCount;
    m_useSFTP = useSFTP;
    if (trustedCertificate) {
        // Replaced in place: an existing command connection keeps pointing at the stored copy.
        if (m_trustedCertificate)
            *m_trustedCertificate = *trustedCertificate;
        else
            m_trustedCertificate = std::make_unique<QSslCertificate>(*trustedCertificate);
    }
}

void CFtpLibrary::setProxy(const QString &host, int port)
{
    m_proxyHost = host;
    m_proxyPort = port;
}

void CFtpLibrary::setTrustedHostKey(const QString &fingerprint)
{
    m_trustedHostKey = fingerprint;
    if (m_commandConnection)
        m_commandConnection->setTrustedHostKey(fingerprint);
}

CFtpSocket *CFtpLibrary::ensureCommandConnection()
{
    if (!m_commandConnection) {
        m_commandConnection = new CFtpSocket(this, m_passive, m_useSSL, m_explicitTLS, m_useSFTP, 0,
                                             m_trustedCertificate.get());
        if (!m_trustedHostKey.isEmpty())
            m_commandConnection->setTrustedHostKey(m_trustedHostKey);
        connect(m_commandConnection, &CFtpSocket::socketConnected, this, &CFtpLibrary::slotSocketConnected);
        connect(m_commandConnection, &CFtpSocket::socketConnectRetry, this,
                &CFtpLibrary::slotSocketConnectRetry);
        connect(m_commandConnection, &CFtpSocket::certificateUntrusted, this,
                &CFtpLibrary::slotCertificateUntrusted);
        connect(m_commandConnection, &CFtpSocket::hostKeyUntrusted, this, &CFtpLibrary::hostKeyUntrusted);
        connect(m_commandConnection, &CFtpSocket::loginComplete, this, &CFtpLibrary::slotLoginComplete);
        connect(m_commandConnection, &CFtpSocket::cancelled, this, &CFtpLibrary::slotTransferCancelled);
    }
    m_commandConnection->setProxy(m_proxyHost, m_proxyPort);
    return m_commandConnection;
}

// Folder commands need a logged-in connection; the wait is bounded and also ends on a failed connect or a
// cancel, and returns at once when the connection refuses to start (spent by an earlier failure).
bool CFtpLibrary::connectAndLogin()
{
    CFtpSocket *connection = ensureCommandConnection();
    if (connection->isConnected())
        return true;

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(connection, &CFtpSocket::loginFinished, &loop, &QEventLoop::quit);
    connect(connection, &CFtpSocket::socketConnected, &loop, [&loop](bool connected) {
        if (!connected)
            loop.quit();
    });
    connect(connection, &CFtpSocket::cancelled, &loop, &QEventLoop::quit);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connection->connectToServer(m_url);
    const CFtpSocket::SocketState state = connection->state();
    if (state == CFtpSocket::Connecting || state == CFtpSocket::Connected || state == CFtpSocket::LoggingIn) {
        timeout.start(s_loginWaitMs);
        loop.exec();
    }
    if (m_commandConnection != connection)
        return false;
    m_currentRemoteFolder = connection->currentRemoteFolder();
    return connection->state() == CFtpSocket::LoggedIn;
}

void CFtpLibrary::list(const QString &logFolder, const QString &remoteFolder)
{
    CFtpSocket *connection = ensureCommandConnection();
    connect(connection, &CFtpSocket::listComplete, this, &CFtpLibrary::slotListComplete,
            Qt::UniqueConnection);
    connect(connection, &CFtpSocket::listInfo, this, &CFtpLibrary::slotListInfo, Qt::UniqueConnection);
    connection->list(logFolder, m_url, remoteFolder);
}

void CFtpLibrary::downloadFile(const QString &logFolder, const QString &remoteFile, const QString &localFile)
{
    CFtpSocket *connection = ensureCommandConnection();
    m_downloadTries = 0;
    m_sessionMode = false;

    m_downloadFile.close();
    m_downloadFile.setFileName(localFile);
    if (!m_downloadFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit singleTransferComplete(false, QStringLiteral("ERROR - Failed to open Local file for writing"));
        return;
    }
    connect(connection, &CFtpSocket::downloadComplete, this, &CFtpLibrary::slotSingleTransferComplete,
            Qt::UniqueConnection);
    connect(connection, &CFtpSocket::transferProgress, this, &CFtpLibrary::slotSingleTransferProgress,
            Qt::UniqueConnection);
    connection->setTransfer(m_url, logFolder, remoteFile, localFile, false, &m_downloadFile);
    connection->slotTransferFile();
}

bool CFtpLibrary::makeDirectory(const QString &path)
{
    connectAndLogin();
    CFtpSocket *connection = ensureCommandConnection();
    connect(connection, &CFtpSocket::commandDone, this, &CFtpLibrary::slotCommandDone, Qt::UniqueConnection);
    return connection->makeDirectory(m_url, path);
}

bool CFtpLibrary::removeDir(const QString &path, const QString &name)
{
    connectAndLogin();
    CFtpSocket *connection = ensureCommandConnection();
    connect(connection, &CFtpSocket::commandDone, this, &CFtpLibrary::slotCommandDone, Qt::UniqueConnection);
    return connection->removeDir(path, name);
}

bool CFtpLibrary::renameDir(const QString &path, const QString &oldName, const QString &newName)
{
    connectAndLogin();
    CFtpSocket *connection = ensureCommandConnection();
    connect(connection, &CFtpSocket::commandDone, this, &CFtpLibrary::slotCommandDone, Qt::UniqueConnection);
    return connection->renameDir(path, oldName, newName);
}

QStringList CFtpLibrary::collectUploadFolders(const QString &localFolder, const QString &remotePath)
{
    QStringList lines;
    const QFileInfoList folders =
        QDir(localFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : folders) {
        const QString name = folder.fileName();
        if (name.compare(QLatin1String("DO_NOT_UPLOAD"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("logs"), Qt::CaseInsensitive) == 0)
            continue;
        const QString remote = collapseSlashes(QStringLiteral("%1/%2").arg(remotePath, name));
        lines << QStringLiteral("d,%1").arg(remote);
        lines << collectUploadFolders(folder.absoluteFilePath(), remote);
    }
    return lines;
}

QStringList CFtpLibrary::uploadPlan(const QString &loginFolder, const QString &remoteFolder,
                                    const QString &localFolder)
{
    const QString target = collapseSlashes(
        QStringLiteral("%1/%2/%4").arg(loginFolder, remoteFolder, QFileInfo(localFolder).fileName()));
    QStringList lines;
    lines << QStringLiteral("c,%1/%2").arg(loginFolder, remoteFolder);
    lines << QStringLiteral("d,%1").arg(target);
    lines << collectUploadFolders(localFolder, target);
    return lines;
}

void CFtpLibrary::uploadFiles(const QList<QFileInfo> &files, const QString &localFolder,
                              const QString &baseFolder, const QString &remoteFolder)
{
    // A job still running from an earlier call goes on unheard: its end must not release the new session.
    disconnectSessionSignals();
    auto *session = new CFtpSession(this, m_passive, m_useSSL, m_explicitTLS, m_useSFTP, m_threadCount,
                                    m_trustedCertificate.get());
    session->setConnection(m_url, m_proxyHost, m_proxyPort);
    session->setTrustedHostKey(m_trustedHostKey);
    m_session = session;
    m_sessionMode = true;

    if (m_commandConnection && m_commandConnection->isConnected()) {
        const QStringList plan =
            uploadPlan(m_commandConnection->currentRemoteFolder(), remoteFolder, localFolder);
        m_commandConnection->createRemoteFolders(plan);
    }
    connectSessionSignals();
    // The job may end inside this call (nothing to send); the session is then already released.
    session->uploadFiles(files, localFolder, baseFolder, remoteFolder);
}

void CFtpLibrary::connectSessionSignals()
{
    const auto unique = Qt::UniqueConnection;
    connect(m_session, &CFtpSession::queueFile, this, &CFtpLibrary::slotQueueFile, unique);
    connect(m_session, &CFtpSession::updateQueuedFile, this, &CFtpLibrary::slotUpdateQueuedFile, unique);
    connect(m_session, &CFtpSession::uploadComplete, this, &CFtpLibrary::slotTransferComplete, unique);
    connect(m_session, &CFtpSession::downloadComplete, this, &CFtpLibrary::slotTransferComplete, unique);
    connect(m_session, &CFtpSession::updateProgress, this, &CFtpLibrary::slotUpdateProgress, unique);
    connect(m_session, &CFtpSession::updateTransferProgress, this, &CFtpLibrary::slotUpdateTransferProgress,
            unique);
    connect(m_session, &CFtpSession::transferFailed, this, &CFtpLibrary::slotTransferFailed, unique);
    connect(m_session, &CFtpSession::transferCancelled, this, &CFtpLibrary::slotTransferCancelled, unique);
    connect(m_session, &CFtpSession::transferConnectionError, this, &CFtpLibrary::slotTransferConnectionError,
            unique);
    connect(m_session, &CFtpSession::tooManyConnectionsError, this, &CFtpLibrary::slotTooManyConnectionsError,
            unique);
}

void CFtpLibrary::disconnectSessionSignals()
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
}

// The session is usually released from the slot of its own final signal, so it is deleted later.
void CFtpLibrary::releaseSession()
{
    if (!m_session)
        return;
    disconnectSessionSignals();
    m_session->deleteLater();
    m_session = nullptr;
}

void CFtpLibrary::releaseCommandConnection()
{
    if (!m_commandConnection)
        return;
    disconnect(m_commandConnection, nullptr, this, nullptr);
    m_commandConnection->deleteLater();
    m_commandConnection = nullptr;
}

void CFtpLibrary::cancelTransfer()
{
    if (m_sessionMode) {
        if (m_session) {
            m_session->setRunning(false);
            m_session->cancelBusyThreads();
        }
    } else if (m_commandConnection) {
        m_commandConnection->cancel();
    }
}

void CFtpLibrary::resumeTransfer()
{
    if (!m_session)
        return;
    connectSessionSignals();
    m_session->resume();
}

void CFtpLibrary::closeConnections()
{
    releaseSession();
    releaseCommandConnection();
}

void CFtpLibrary::disconnectFromServer()
{
    if (m_commandConnection && m_commandConnection->isConnected())
        m_commandConnection->disconnectSocket();
}

void CFtpLibrary::slotSocketConnected(bool success, QString response)
{
    emit serverConnected(success, response);
}

void CFtpLibrary::slotSocketConnectRetry(int retryAttempt)
{
    emit serverConnectRetry(retryAttempt);
}

void CFtpLibrary::slotCertificateUntrusted(QSslError sslError)
{
    emit certificateUntrusted(sslError);
}

void CFtpLibrary::slotLoginComplete(bool success, QString response)
{
    if (m_commandConnection)
        m_currentRemoteFolder = m_commandConnection->currentRemoteFolder();
    emit serverLoggedIn(success, response);
}

void CFtpLibrary::slotListComplete(QList<QUrlInfo> listInfo, QString response)
{
    if (m_commandConnection) {
        disconnect(m_commandConnection, &CFtpSocket::listComplete, this, &CFtpLibrary::slotListComplete);
        disconnect(m_commandConnection, &CFtpSocket::listInfo, this, &CFtpLibrary::slotListInfo);
    }
    emit listComplete(listInfo, response);
}

void CFtpLibrary::slotListInfo(QUrlInfo urlInfo)
{
    emit listInfo(urlInfo);
}

void CFtpLibrary::slotQueueFile(QString sourceFile, QString destinationFile, int size, bool upload)
{
    emit queueFile(sourceFile, destinationFile, size, upload);
}

void CFtpLibrary::slotUpdateQueuedFile(QString sourceFile, QString status)
{
    emit updateQueuedFile(sourceFile, status);
}

void CFtpLibrary::slotUpdateProgress(int filesToTransfer, int filesDone, bool success, QString fileName,
                                     QString reason)
{
    emit transferProgress(filesToTransfer, filesDone, success, fileName, reason);
}

void CFtpLibrary::slotUpdateTransferProgress(QString fileName, qlonglong bytesWritten, qlonglong totalBytes)
{
    emit fileTransferProgress(fileName, bytesWritten, totalBytes);
}

void CFtpLibrary::slotTransferComplete(int successful, int failed)
{
    releaseSession();
    emit transferComplete(successful, failed);
}

void CFtpLibrary::slotSingleTransferComplete(bool success, QString response)
{
    if (!success && m_downloadTries < kDownloadRetries && !response.startsWith(QLatin1String("550")) &&
        m_commandConnection) {
        ++m_downloadTries;
        qDebug().noquote() << "FAILED File Transfer : [" << response << "] after [" << m_downloadTries
                           << "] tries";
        m_commandConnection->slotTransferFile();
        return;
    }
    if (m_commandConnection) {
        disconnect(m_commandConnection, &CFtpSocket::uploadComplete, this,
                   &CFtpLibrary::slotSingleTransferComplete);
        disconnect(m_commandConnection, &CFtpSocket::downloadComplete, this,
                   &CFtpLibrary::slotSingleTransferComplete);
        disconnect(m_commandConnection, &CFtpSocket::transferProgress, this,
                   &CFtpLibrary::slotSingleTransferProgress);
    }
    m_downloadFile.close();
    emit singleTransferComplete(success, response);
}

void CFtpLibrary::slotSingleTransferProgress(qlonglong bytesWritten, qlonglong totalBytes)
{
    emit singleTransferProgress(bytesWritten, totalBytes);
}

void CFtpLibrary::slotTransferFailed(QString response)
{
    releaseSession();
    emit transferFailed(response);
}

void CFtpLibrary::slotTransferCancelled()
{
    qDebug() << "CFtpLibrary:slotTransferCancelled";
    releaseSession();
    emit transferCancelled();
}

void CFtpLibrary::slotTransferConnectionError()
{
    qDebug() << "CFtpLibrary:slotTransferConnectionError";
    releaseSession();
    emit transferConnectionError();
}

void CFtpLibrary::slotTooManyConnectionsError()
{
    emit tooManyConnectionsError();
}

void CFtpLibrary::slotSystemInfo(QString response)
{
    if (m_commandConnection)
        disconnect(m_commandConnection, &CFtpSocket::systemInfo, this, &CFtpLibrary::slotSystemInfo);
    emit systemInfo(response);
}

void CFtpLibrary::slotFeatureDetails(QString features)
{
    if (m_commandConnection)
        disconnect(m_commandConnection, &CFtpSocket::featureDetails, this, &CFtpLibrary::slotFeatureDetails);
    emit featureDetails(features);
}

void CFtpLibrary::slotCommandDone(bool success, QString command, QString response)
{
    if (m_commandConnection)
        disconnect(m_commandConnection, &CFtpSocket::commandDone, this, &CFtpLibrary::slotCommandDone);
    emit commandDone(success, command, response);
}
