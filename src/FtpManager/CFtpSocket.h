#pragma once

#include "FtpManager/ConnectionSettings.h"
#include "FtpManager/QUrlInfo.h"
#include "FtpManager/RemoteListing.h"
#include "netkit/NetKit.h"

#include <QAbstractSocket>
#include <QFile>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace netkit {
class RemoteClient;
struct RemoteEntry;
} // namespace netkit

// One connection to an FTP, FTPS or SFTP server.
//
// Threads: the object lives on its owner's thread, which calls list(), slotTransferFile(), runCommand(),
// connectToServer() and the setters. Those calls only queue the work and return at once; a task on the FTP
// thread pool takes the queue in order, connecting and logging in first when needed, and every result
// arrives as a signal from that task (queued to the owner). The settings are copied into the queued work,
// so a change never reaches a connect or transfer already under way: it takes effect with the next log-in.
// cancel() may be called from any thread; the owner ends the connection with dispose(), which never waits.
// Only the task touches the client: the blocking folder commands (makeDirectory(), removeDir(), renameDir(),
// createRemoteFolders(), uploadFileNow()) run as its work. Inside a command of runCommand() they run at
// once; called from another thread they are queued behind the work before them and the caller waits for
// the answer, so such a caller must be a thread that may wait. Every step goes to the connection's own log
// file.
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

    CFtpSocket(QObject *parent, const ConnectionSettings &settings, int connectionNumber);
    ~CFtpSocket() override;

    // Used from the next log-in on; a connection logged in with other settings logs in again first.
    void setSettings(const ConnectionSettings &settings);
    ConnectionSettings settings() const;
    void setProxy(const QString &host, int port);
    // SFTP: a host key the user trusts ("SHA256:<base64>"); it is added to the known-hosts file on use.
    void setTrustedHostKey(const QString &fingerprint);

    // Connects and logs in (when not logged in yet) and does nothing more.
    void connectSocket(const QString &host, int port);
    void connectToServer(const QUrl &url);
    void list(const QString &logFolder, const QUrl &url, const QString &remoteFolder);
    // A download with `maxBytes` of 0 or more fails once the file passes that size.
    void setTransfer(const QUrl &url, const QString &logFolder, const QString &source,
                     const QString &destination, bool upload, QFile *downloadTarget, qint64 maxBytes = -1);
    // Queues the transfer given to setTransfer() (again, for a retry).
    void slotTransferFile();
    // Runs `command` on the connection's task once logged in, with an empty failure text; when the
    // connect or log-in fails, with the reason instead (the connection is then not usable). Not run at all
    // after a cancel. False when the connection takes no more work: the command will never run.
    using Command = std::function<void(CFtpSocket *socket, const QString &failure)>;
    bool runCommand(const QUrl &url, const QString &logFolder, const Command &command);

    // Blocking folder commands on a connection that is logged in already; see the class comment.
    bool makeDirectory(const QUrl &url, const QString &path);
    bool removeDir(const QString &path, const QString &name);
    // Removes one empty folder below the login folder; never anything inside it.
    bool removeEmptyDirectory(const QString &path);
    bool renameDir(const QString &path, const QString &oldName, const QString &newName);
    // Makes the plan's folders that are missing; with `clearLeftovers`, also removes what failed uploads
    // left under temporary names in each of them. Where the server refused a folder (not there, or not
    // to be made) and the connection is fine, `refusal` gets the server's answer, naming the folder.
    bool createRemoteFolders(const QStringList &planLines, bool clearLeftovers = false,
                             QString *refusal = nullptr);
    // Sends one file in place of `destination` (below the login folder unless absolute), as a worker
    // would: under a temporary name first. False with the reason.
    bool uploadFileNow(const QString &source, const QString &destination, QString *reason);

    // Hands a sound, idle log-in to KeptSessions for a later job on the same server and leaves this
    // connection unconnected; its next work logs in again, from a kept session where there is one. For the
    // owner at the clean end of a job, once the job's last work has answered: it waits for the task to end.
    // False (and nothing changes) when work is queued, the connection was cancelled, or its session is not to
    // be kept.
    bool keepSession();

    // Closes the connection once the work queued before has run.
    void disconnectSocket();
    bool isConnected() const;
    // Ends the connection's useful life; safe from any thread.
    void cancel();
    // Cancels the connection and, once its thread is back in its event loop, deletes it on the FTP thread
    // pool: its owner never waits for the task to let go of the client, nor for the client's goodbye (an
    // FTP client says QUIT and waits for a reply that a server that stopped answering never sends). Nothing
    // is heard from the connection any more; the caller, on its thread, does not touch it again.
    void dispose();
    // True after a cancel or a failed log-in: the connection takes no more work.
    bool isSpent() const { return m_cancelled.load(); }
    // Work waits in the queue behind what is under way.
    bool hasQueuedWork();

    SocketState state() const { return m_state.load(); }
    QString currentRemoteFolder() const;

    // The known-hosts file of SFTP connections; by default "ssh_known_hosts" in the application's data
    // folder.
    static void setKnownHostsFile(const QString &path);
    static QString knownHostsFile();

    // The pool that runs every connection's work; FTP work never shares Qt's global pool.
    static QThreadPool *threadPool();
    // Wait before retrying a name or route failure (5000 ms); tests shorten it.
    static void setRetryDelayMs(int milliseconds);
    // The connect, reply and stall time-outs of connections logged in from now on; tests shorten them.
    static void setTimeouts(const netkit::Timeouts &timeouts);
    // The suffix of the temporary name each file is uploaded under before it is renamed into place.
    static QString temporaryUploadSuffix();
    static QString liveNameOfAside(const QString &name);

signals:
    void socketConnected(bool connected, QString response);
    void certificateUntrusted(QSslError sslError);
    // SFTP: the server's host key is unknown or changed; fingerprint as "SHA256:<base64>".
    void hostKeyUntrusted(QString host, int port, QString fingerprint);
    void loginComplete(bool loggedIn, QString response);
    void listComplete(RemoteListing listing);
    void uploadComplete(bool success, QString response);
    void downloadComplete(bool success, QString response);
    // Bytes of the current file so far and its size (0 when unknown), a few times a second.
    void transferProgress(qlonglong bytesDone, qlonglong totalSize);
    void commandDone(bool success, QString command, QString response);
    void cancelled();
    // Ends every login wait: after loginComplete, and also after a failed connect (socketConnected false).
    void loginFinished();
    // The server refused the log-in because of its connection limit: the limit its reply names, or 0.
    // Comes before the failed loginComplete.
    void tooManyIPConnections(int maxConnections);

private:
    struct Job
    {
        enum class Kind { Login, List, Transfer, Command, Disconnect };
        Kind kind = Kind::Login;
        QUrl url;
        QString logFolder;
        QString folder;
        QString source;
        QString destination;
        bool upload = true;
        qint64 maxBytes = -1;
        Command command;
        bool loginFirst = true; // false: a command that runs only on a log-in that is there already
    };

    // False when the connection takes no more work.
    bool enqueue(Job job);
    bool onTask() const;
    bool runOnTask(const std::function<bool()> &command);
    void runJobs();
    bool ensureLoggedIn(const Job &job);
    bool useKeptSession(const ConnectionSettings &settings);
    bool connectClient(const ConnectionSettings &settings);
    bool loginClient(const ConnectionSettings &settings);
    void failJob(const Job &job, const QString &reason);
    void closeClient();
    void setState(SocketState state);
    void writeLog(const QString &message);
    void runList(const Job &job);
    void runDownload(const Job &job);
    void runUpload(const Job &job);
    bool putFileAtomically(const QString &source, const QString &destination, QString *reason);
    // Removes the temporary names that failed uploads left in `folder` (absolute), found by a listing;
    // false when the folder could not be listed.
    bool sweepLeftovers(const QString &folder);
    // A fresh look at the folder shows nothing under `live`.
    bool liveNameStillFree(const QString &absoluteFolder, const QString &live);
    void removeLeftovers(const QString &absoluteFolder, const QList<netkit::RemoteEntry> &entries);
    bool createDirectory(const QString &path);
    QString commandObstacle() const;
    bool refuseCommand(const QString &command);
    bool removeFolderTree(const QString &path, const QString &name, QString *reason);
    QString clientError() const;
    bool isCancelled() const { return m_cancelled.load(); }
    std::function<void(qint64, qint64)> progressReporter();

    void useClientFor(ConnectionSettings::Protocol protocol);
    bool event(QEvent *event) override;

    // The client of the protocol last logged in with. Only the task replaces it, under m_clientMutex, which
    // other threads hold to reach it (to abort a call, or to ask whether it is connected).
    std::unique_ptr<netkit::RemoteClient> m_client;
    ConnectionSettings::Protocol m_clientProtocol;
    mutable QMutex m_clientMutex;
    const int m_connectionNumber;
    mutable QMutex m_settingsMutex;
    ConnectionSettings m_settings;   // what the next log-in uses
    ConnectionSettings m_loggedInAs; // what the current log-in used (task only)
    QString m_logFolder;
    std::unique_ptr<QFile> m_logFile;
    QString m_currentRemoteFolder;
    QString m_loginUser;
    // Set by setTransfer() for the next slotTransferFile().
    Job m_nextTransfer;
    std::atomic<SocketState> m_state{Unconnected};
    std::atomic_bool m_cancelled{false};
    std::atomic_bool m_destroying{false};
    std::atomic_bool m_cancelRequested{false};
    bool m_disposed = false;    // owner's thread only
    QString m_loginFailure;     // task only
    int m_connectRetries = 0;   // task only
    quint64 m_loginStarted = 0; // KeptSessions::now() when the current log-in began (task only)
    // A failed transfer left the session's state in doubt: it is not kept.
    std::atomic_bool m_sessionDoubtful{false};
    // Spent on checking a kept session that no longer answered; the fresh connect has that much less.
    int m_checkSpentMs = 0; // task only
    // Held by the task while it runs a piece of work, and by whoever closes the client outside it.
    QMutex m_mutex;
    // The pool thread that runs the task now; none between runs.
    std::atomic<QThread *> m_taskThread{nullptr};
    QMutex m_logMutex;
    QMutex m_jobMutex;
    QList<Job> m_jobs;
    bool m_runnerActive = false;
    QFuture<void> m_task;
    QMutex m_retryMutex;
    QWaitCondition m_retryWait;
};
