#pragma once

#include "FtpManager/ConnectionSettings.h"
#include "FtpManager/QUrlInfo.h"
#include "FtpManager/RemoteListing.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CFtpSession;
class CFtpSocket;
class QSslCertificate;

// The one object through which publishing reaches an FTP, FTPS or SFTP server: connection settings, one
// command connection for listings, downloads and folder commands, and one transfer session per upload job.
//
// Threads: the library lives on the thread that created it, and every operation is called there. No
// operation waits for the network: each one queues its work and returns at once. The upload session, its
// workers and every connection (CFtpSocket) live on the library's thread too; each connection runs its
// work in order on a task of the FTP thread pool, and a connection that is let go is closed and deleted
// there. Every result arrives as a signal on the library's thread. Settings are copied into each
// connection, so changing them never touches work under way: they take effect with the next operation.
class CFtpLibrary : public QObject
{
    Q_OBJECT
public:
    explicit CFtpLibrary(QObject *parent = nullptr);
    ~CFtpLibrary() override;

    void setConnectionSettings(const ConnectionSettings &settings);
    ConnectionSettings connectionSettings() const { return m_settings; }
    // The older flag form; the proxy and a trusted host key stay as they were. `spare` is not read. A
    // given certificate replaces the trusted one, none leaves it as it was.
    void setConnectionDetails(const QUrl &url, bool useSSL, bool spare, bool passive, bool explicitTLS,
                              int threadCount, bool useSFTP, const QSslCertificate *trustedCertificate);
    void setProxy(const QString &host, int port);
    // SFTP: a host key the user chose to trust ("SHA256:<base64>"); `record` adds it to the known hosts.
    void setTrustedHostKey(const QString &fingerprint, bool record = true);
    // FTPS: a certificate the user chose to trust, by its SHA-256 digest (raw bytes).
    void setTrustedCertificateSha256(const QByteArray &digest);
    // Files the server refuses to rename into place are written over their live copies from the next
    // transfer call on (ConnectionSettings::replaceInPlace).
    void setReplaceInPlace(bool inPlace);

    void list(const QString &logFolder, const QString &remoteFolder);
    // With `maxBytes` of 0 or more, a longer file fails at once (and is not tried again).
    void downloadFile(const QString &logFolder, const QString &remoteFile, const QString &localFile,
                      qint64 maxBytes = -1);
    // Folder commands run on the command connection after the work queued before them. What they return
    // says only whether the command was queued, never how it went: true, and commandDone brings its
    // result later, a refusal by the server included; false, and nothing was queued and no commandDone
    // follows.
    bool makeDirectory(const QString &path);
    bool removeDir(const QString &path, const QString &name);
    // One empty folder and nothing else; commandDone answers with "Remove Empty Dir".
    bool removeEmptyDirectory(const QString &path);
    bool renameDir(const QString &path, const QString &oldName, const QString &newName);
    // Whether the folders of an upload may be on the server already.
    enum class RemoteFolders {
        MayExist,
        // The caller saw that the upload's folder was not there before: every folder of the job is made by
        // it, so none can hold what an earlier upload left.
        New,
    };
    // A file that must be on the server before any file of the upload replaces another: the connection
    // that made the folders sends it, and the other files start only once it is confirmed. When it fails,
    // none of them is sent and transferFailed answers. `destination` is named as `remoteFolder` is.
    struct LeadingFile
    {
        QString source;
        QString destination;
    };
    // A file that may reach the server only when every other file of the upload is there: it is sent last,
    // once every other file was confirmed and no other is under way, and not at all when one of them failed
    // (it then counts as a failed file). It counts in the progress reports like the others. Its remote folder
    // is made as a file's at `source` would need it; `destination` is named as `remoteFolder` is.
    struct TrailingFile
    {
        QString source;
        QString destination;
    };
    // Creates the remote folders the upload needs (and clears leftovers of failed uploads in them), sends
    // the leading file when there is one, then the files, then the trailing file when there is one.
    void uploadFiles(const QList<QFileInfo> &files, const QString &localFolder, const QString &baseFolder,
                     const QString &remoteFolder, RemoteFolders folders = RemoteFolders::MayExist,
                     const LeadingFile &leading = LeadingFile(),
                     const TrailingFile &trailing = TrailingFile());
    void cancelTransfer();
    void resumeTransfer();
    // A job or command ended cleanly: the command connection's idle log-in is kept for the next job on the
    // same server (see KeptSessions); the next command here takes it back.
    void keepIdleSessions();
    // A job failed or was cancelled: the server's kept log-ins are closed, and those of the job with them.
    void dropKeptSessions();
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

    // The plan's lines for the folders that hold one of `files` (all lines when a folder is handed over).
    static QStringList foldersHoldingFiles(const QStringList &plan, const QString &localFolder,
                                           const QList<QFileInfo> &files);
    // foldersHoldingFiles() of the whole plan, without reading the local tree where every file lies in it.
    static QStringList planForFiles(const QString &loginFolder, const QString &remoteFolder,
                                    const QString &localFolder, const QList<QFileInfo> &files);

signals:
    void serverConnected(bool success, QString response);
    void certificateUntrusted(QSslError sslError);
    void hostKeyUntrusted(QString host, int port, QString fingerprint);
    void serverLoggedIn(bool success, QString response);
    // A listing that could not be made (connect or log-in failed, folder refused or not readable, more
    // entries than a listing may hold) is not `listed`, and its error says why.
    void listComplete(RemoteListing listing);
    void updateQueuedFile(QString sourceFile, QString status);
    void transferProgress(int filesToUpload, int filesDone, bool success, QString fileName, QString reason);
    // Bytes of one file of an upload job so far, a few times a second.
    void fileTransferProgress(QString fileName, qlonglong bytesTransferred, qlonglong totalBytes);
    // The upload job as a whole: files finished of all files, bytes done of all bytes.
    void jobProgress(int filesDone, int filesTotal, qlonglong bytesDone, qlonglong bytesTotal);
    void transferComplete(int successful, int failed);
    void singleTransferComplete(bool success, QString response);
    void singleTransferProgress(qlonglong bytesWritten, qlonglong totalBytes);
    void transferFailed(QString response);
    void transferCancelled();
    void transferConnectionError();
    // The server refused a folder of the upload (not there, or not to be made) before any file was sent;
    // the connection was fine, so trying again changes nothing. `response` names the folder.
    void remoteFolderRefused(QString response);
    void tooManyConnectionsError();
    // The upload job's server has answered nothing since `since`; see CFtpSession::serverSilent.
    void serverSilent(QDateTime since, QString file, int retry, int retries);
    // The upload job ended: its server answered nothing since `since` for CFtpSession::silenceLimitMs().
    void serverStoppedAnswering(QDateTime since);
    void commandDone(bool success, QString command, QString response);

public slots:
    void slotLoginComplete(bool success, QString response);
    void slotTransferComplete(int successful, int failed);
    void slotSingleTransferComplete(bool success, QString response);
    void slotTransferFailed(QString response);
    void slotTransferCancelled();
    void slotTransferConnectionError();
    void slotRemoteFolderRefused(const QString &response);
    void slotServerStoppedAnswering(QDateTime since);

private:
    CFtpSocket *ensureCommandConnection();
    bool runFolderCommand(const QString &name, const std::function<bool(CFtpSocket *)> &command);
    void handOverCommandConnection(CFtpSession *session);
    void startSession(CFtpSession *session, const QList<QFileInfo> &files, const QString &localFolder,
                      const QString &baseFolder, const QString &remoteFolder, const TrailingFile &trailing);
    void connectSessionSignals();
    void disconnectSessionSignals();
    void releaseSession();
    void releaseCommandConnection();

    ConnectionSettings m_settings;
    CFtpSocket *m_commandConnection = nullptr;
    CFtpSession *m_session = nullptr;
    bool m_sessionStarted = false; // false while the job's folders are being made
    bool m_sessionMode = false;
    int m_downloadTries = 0;
    QString m_currentRemoteFolder;
};
