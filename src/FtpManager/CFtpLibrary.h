#pragma once

#include "FtpManager/QUrlInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CFtpSession;
class CFtpSocket;
class QSslCertificate;

// The one object through which publishing reaches an FTP, FTPS or SFTP server: connection settings, one
// command connection for listings, downloads and folder commands, and one transfer session per upload job.
// Every result arrives as a signal on the thread that created the library.
class CFtpLibrary : public QObject
{
    Q_OBJECT
public:
    explicit CFtpLibrary(QObject *parent = nullptr);
    ~CFtpLibrary() override;

    // `spare` is kept for callers that pass it; nothing reads it.
    void setConnectionDetails(const QUrl &url, bool useSSL, bool spare, bool passive, bool explicitTLS,
                              int threadCount, bool useSFTP, const QSslCertificate *trustedCertificate);
    void setProxy(const QString &host, int port);
    // SFTP: a host key the user chose to trust ("SHA256:<base64>"), handed to the command connection.
    void setTrustedHostKey(const QString &fingerprint);

    void list(const QString &logFolder, const QString &remoteFolder);
    void downloadFile(const QString &logFolder, const QString &remoteFile, const QString &localFile);
    bool makeDirectory(const QString &path);
    bool removeDir(const QString &path, const QString &name);
    bool renameDir(const QString &path, const QString &oldName, const QString &newName);
    void uploadFiles(const QList<QFileInfo> &files, const QString &localFolder, const QString &baseFolder,
                     const QString &remoteFolder);
    void cancelTransfer();
    void resumeTransfer();
    void closeConnections();
    void disconnectFromServer();

    // The remote folder the command connection reported at its last login.
    QString currentRemoteFolder() const { return m_currentRemoteFolder; }

    // The upload plan's folder lines ("d,<remote path>") for every sub-folder of `localFolder`, depth first,
    // leaving out "DO_NOT_UPLOAD" and "logs" folders (any case) with everything below them.
    static QStringList collectUploadFolders(const QString &localFolder, const QString &remotePath);
    // The whole plan for an upload of `localFolder` into `remoteFolder` below `loginFolder`.
    static QStringList uploadPlan(const QString &loginFolder, const QString &remoteFolder,
                                  const QString &localFolder);

    // How long a folder command waits for the connect and login that it needs.
    static void setLoginWaitMs(int milliseconds);

signals:
    void serverConnected(bool success, QString response);
    void serverConnectRetry(int retryAttempts);
    void certificateUntrusted(QSslError sslError);
    void hostKeyUntrusted(QString host, int port, QString fingerprint);
    void serverLoggedIn(bool success, QString response);
    void listComplete(QList<QUrlInfo> listInfo, QString response);
    void listInfo(QUrlInfo urlInfo);
    void queueFile(QString sourceFile, QString destinationFile, int size, bool upload);
    void updateQueuedFile(QString sourceFile, QString status);
    void transferProgress(int filesToUpload, int filesDone, bool success, QString fileName, QString reason);
    void fileTransferProgress(QString fileName, qlonglong bytesTransferred, qlonglong totalBytes);
    void transferComplete(int successful, int failed);
    void singleTransferComplete(bool success, QString response);
    void singleTransferProgress(qlonglong bytesWritten, qlonglong totalBytes);
    void transferFailed(QString response);
    void transferCancelled();
    void transferConnectionError();
    void tooManyConnectionsError();
    void systemInfo(QString info);
    void featureDetails(QString features);
    void commandDone(bool success, QString command, QString response);

public slots:
    void slotSocketConnected(bool success, QString response);
    void slotSocketConnectRetry(int retryAttempt);
    void slotCertificateUntrusted(QSslError sslError);
    void slotLoginComplete(bool success, QString response);
    void slotListComplete(QList<QUrlInfo> listInfo, QString response);
    void slotListInfo(QUrlInfo urlInfo);
    void slotQueueFile(QString sourceFile, QString destinationFile, int size, bool upload);
    void slotUpdateQueuedFile(QString sourceFile, QString status);
    void slotUpdateProgress(int filesToTransfer, int filesDone, bool success, QString fileName,
                            QString reason);
    void slotUpdateTransferProgress(QString fileName, qlonglong bytesWritten, qlonglong totalBytes);
    void slotTransferComplete(int successful, int failed);
    void slotSingleTransferComplete(bool success, QString response);
    void slotSingleTransferProgress(qlonglong bytesWritten, qlonglong totalBytes);
    void slotTransferFailed(QString response);
    void slotTransferCancelled();
    void slotTransferConnectionError();
    void slotTooManyConnectionsError();
    void slotSystemInfo(QString response);
    void slotFeatureDetails(QString features);
    void slotCommandDone(bool success, QString command, QString response);

private:
    CFtpSocket *ensureCommandConnection();
    bool connectAndLogin();
    void connectSessionSignals();
    void disconnectSessionSignals();
    void releaseSession();
    void releaseCommandConnection();

    QUrl m_url;
    bool m_useSSL = false;
    bool m_explicitTLS = true;
    bool m_passive = true;
    bool m_spare = false;
    int m_threadCount = 1;
    bool m_useSFTP = false;
    std::unique_ptr<QSslCertificate> m_trustedCertificate;
    QString m_trustedHostKey;
    QString m_proxyHost;
    int m_proxyPort = 8080;
    CFtpSocket *m_commandConnection = nullptr;
    CFtpSession *m_session = nullptr;
    bool m_sessionMode = false;
    int m_downloadTries = 0;
    QFile m_downloadFile;
    QString m_currentRemoteFolder;
};
