#pragma once

#include "FtpManager/QUrlInfo.h"

#include <QAbstractSocket>
#include <QFile>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QThreadPool;

namespace netkit {
class FtpClient;
class SftpClient;
} // namespace netkit

// One connection to an FTP, FTPS or SFTP server. It connects and logs in as a task on the FTP thread pool
// and then runs its pending operation (a listing or one file transfer); folder commands run synchronously
// under the connection's mutex. Every step goes to the connection's own log file.
class CFtpSocket : public QObject
{
    Q_OBJECT

public:
    enum SocketState {
        Unconnected = 0,
        Connecting = 2,
        Connected = 3,
        LoggingIn = 4,
        LoggedIn = 5,
        Closing = 6,
        Closed = 7,
    };
    Q_ENUM(SocketState)

    CFtpSocket(QObject *parent, bool passive, bool useSSL, bool explicitTLS, bool useSFTP,
               int connectionNumber, QSslCertificate *trustedCertificate);
    ~CFtpSocket() override;

    void connectSocket(const QString &host, int port);
    void connectToServer(const QUrl &url);
    void list(const QString &logFolder, const QUrl &url, const QString &remoteFolder);
    void setTransfer(const QUrl &url, const QString &logFolder, const QString &source,
                     const QString &destination, bool upload, QFile *downloadTarget);
    bool makeDirectory(const QUrl &url, const QString &path);
    bool removeDir(const QString &path, const QString &name);
    bool renameDir(const QString &path, const QString &oldName, const QString &newName);
    bool createRemoteFolders(const QStringList &planLines);
    void disconnectSocket();
    bool isConnected() const;
    void setProxy(const QString &host, int port);
    // Ends the connection's useful life; safe from any thread.
    void cancel();

    SocketState state() const { return m_state.load(); }
    QString currentRemoteFolder() const { return m_currentRemoteFolder; }

    // SFTP: a host key the user trusts ("SHA256:<base64>"); it is added to the known-hosts file on use.
    void setTrustedHostKey(const QString &fingerprint);
    // The known-hosts file of SFTP connections; by default "ssh_known_hosts" in the application's data
    // folder.
    static void setKnownHostsFile(const QString &path);
    static QString knownHostsFile();

    // The pool that runs every connect task; FTP work never shares Qt's global pool.
    static QThreadPool *threadPool();
    // Wait before retrying a name or route failure (5000 ms); tests shorten it.
    static void setRetryDelayMs(int milliseconds);

signals:
    void doLogin();
    void socketConnected(bool connected, QString response);
    void socketConnectRetry(int retryAttempt);
    void certificateUntrusted(QSslError sslError);
    // SFTP: the server's host key is unknown or changed; fingerprint as "SHA256:<base64>".
    void hostKeyUntrusted(QString host, int port, QString fingerprint);
    void loginComplete(bool loggedIn, QString response);
    void listComplete(QList<QUrlInfo> listInfos, QString response);
    void listInfo(QUrlInfo urlInfo);
    void uploadComplete(bool success, QString response);
    void downloadComplete(bool success, QString response);
    void transferProgress(qlonglong bytesDone, qlonglong totalSize);
    void socketError(QString errorDescription);
    void systemInfo(QString sysInfo);
    void featureDetails(QString featDets);
    void dataConnectionCreated();
    void stateChanged(CFtpSocket::SocketState state);
    void commandDone(bool success, QString command, QString response);
    void cancelSocket();
    void cancelled();
    void tooManyIPConnections(int maxConnections);
    // Ends every login wait: after loginComplete, and also after a failed connect (socketConnected false).
    void loginFinished();
    void commandComplete();

public slots:
    void onLogin();
    void slotSocketConnected();
    void slotLoginComplete(bool success, QString response);
    void slotTransferFile();
    void slotPeerVerifyError(QSslError error);
    void slotSocketError(QAbstractSocket::SocketError error);
    void slotCancelSocket();
    void slotCertificateUntrusted();

private:
    enum class Pending { None, List, Transfer };
    enum class Command { None, ConnectToHost, Login, List, Transfer, Folder };

    void runConnectTask();
    void setState(SocketState state);
    void writeLog(const QString &message);
    void runList();
    void runDownload();
    void runUpload();
    bool createDirectory(const QString &path);
    void removeSftpTree(const QString &folder);
    bool sftpRemoveTreeBelow(const QString &folder, int depth);
    QString clientError() const;
    bool refuseName(const QString &name, bool forDelete);
    bool isCancelled() const { return m_cancelled.load(); }
    void startConnectTask();
    void lockTrace(const char *operation, bool taking);

    std::unique_ptr<netkit::FtpClient> m_ftp;
    std::unique_ptr<netkit::SftpClient> m_sftp;
    bool m_passive;
    bool m_useSSL;
    bool m_explicitTLS;
    bool m_useSFTP;
    int m_connectionNumber;
    QSslCertificate *m_trustedCertificate;
    QString m_trustedHostKey;
    QUrl m_url;
    QString m_host;
    int m_port = -1;
    QString m_logFolder;
    std::unique_ptr<QFile> m_logFile;
    QString m_proxyHost;
    int m_proxyPort = 8080;
    QString m_currentRemoteFolder;
    QString m_remoteFolderToList;
    QString m_source;
    QString m_destination;
    bool m_upload = false;
    QFile *m_downloadTarget = nullptr;
    QList<QUrlInfo> m_listing;
    QString m_responseText;
    QString m_loginUser;
    std::atomic<SocketState> m_state{Unconnected};
    Command m_currentCommand = Command::None;
    Pending m_pending = Pending::None;
    int m_connectRetries = 0;
    std::atomic_bool m_cancelled{false};
    std::atomic_bool m_cancelRequested{false};
    std::atomic_bool m_destroying{false};
    // Folder commands, disconnect and destruction, and the connect task while it uses the client. Recursive
    // because a failed login disconnects from inside the task.
    QRecursiveMutex m_mutex;
    QMutex m_logMutex;
    QMutex m_taskMutex;
    QFuture<void> m_task;
    int m_taskGeneration = 0;
    QMutex m_retryMutex;
    QWaitCondition m_retryWait;
};
