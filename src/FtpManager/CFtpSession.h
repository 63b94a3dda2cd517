#pragma once

#include "FtpManager/TransferConnection.h"
#include "FtpManager/TransferFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

class CTransferThread;

// One upload job: a queue of files sent over up to `maxThreads` parallel worker connections, with retries,
// a lowered connection allowance after time-outs, a stop after repeated failures (a file the server
// refuses again and again fails alone, whatever the number of connections) and a job log. A server
// that answers nothing at all (no byte moves, no file is confirmed or refused) is reported while it is
// silent and ends the job once it has been silent for silenceLimitMs(), or when its retries run out. Every
// job ends with exactly one of uploadComplete, transferFailed, transferConnectionError,
// serverStoppedAnswering or transferCancelled.
//
// A job may have a trailing file (a record of the other files, say). It is sent only once every other file
// was confirmed and no other worker is busy, and tried again after them; when one of them failed it is not
// sent and counts as failed. It counts in the job's files and bytes like the others.
//
// Threads: the session, its workers and their connections live on the thread that created the session (the
// library's); the connections' network work runs on the FTP thread pool, and letting a worker or connection
// go never waits for the network.
class CFtpSession : public QObject
{
    Q_OBJECT
public:
    // Up to settings.threadCount workers, each with a connection made from `settings`.
    CFtpSession(QObject *parent, const ConnectionSettings &settings);
    ~CFtpSession() override;

    // Replaces the connections that workers create (scripted connections in tests).
    void setConnectionFactory(TransferConnectionFactory factory);
    // A connection that is already logged in, for the first worker. While it is at work, further
    // connections open only for more files or bytes than it sends sooner on its own.
    void adoptConnection(TransferConnection *connection);

    // `files` (a folder with everything below it) go to `remoteFolder` in place of `baseFolder`, and the
    // trailing file, when there is one, to `trailingDestination`. The trailing file is sent once, last, also
    // when it is among the files or in one of their folders.
    void uploadFiles(const QList<QFileInfo> &files, const QString &logFolder, const QString &baseFolder,
                     const QString &remoteFolder, const QString &trailingFile = QString(),
                     const QString &trailingDestination = QString());
    void ProcessTransfer(bool upload);
    void resume();
    // Stops dispatching and cancels every busy worker; the job then ends with transferCancelled().
    void cancelBusyThreads();
    void setRunning(bool running) { m_running = running; }
    bool isRunning() const { return m_running; }

    // How long the trailing file waits for busy workers before idle ones are tried again (60 s).
    void setRetryIntervalMs(int milliseconds) { m_retryTimer.setInterval(milliseconds); }

    // How long a server may answer nothing before the job ends (2 minutes); tests shorten it.
    static void setSilenceLimitMs(int milliseconds) { s_silenceLimitMs = milliseconds; }
    static int silenceLimitMs() { return s_silenceLimitMs; }

signals:
    void updateProgress(int filesToTransfer, int filesComplete, bool success, QString sourceFile,
                        QString reason);
    void uploadComplete(int successful, int failed);
    void downloadComplete(int successful, int failed);
    void queueFile(QString sourceFile, QString destinationFile, int size, bool upload);
    void updateQueuedFile(QString sourceFile, QString status);
    void updateTransferProgress(QString sourceFile, qlonglong bytesWritten, qlonglong totalBytes);
    // The whole job: files finished (sent or given up) of all files, and their bytes plus the bytes of
    // the files under way, of all bytes.
    void jobProgress(int filesDone, int filesTotal, qlonglong bytesDone, qlonglong bytesTotal);
    // A worker's server showed a certificate that is not trusted; the job then ends with a connection
    // error.
    void certificateUntrusted(QSslError sslError);
    void transferFailed(QString reason);
    void transferCancelled();
    void transferConnectionError();
    void tooManyConnectionsError();
    // The server has answered nothing since `since` (local time); `file` is being sent for the `retry`th
    // time of `retries` (retry 0: its first try). An invalid `since`: the server answers again.
    void serverSilent(QDateTime since, QString file, int retry, int retries);
    // The job ended because the server answered nothing since `since`: for silenceLimitMs(), or through
    // the time-outs of the retries in a row that it allows.
    void serverStoppedAnswering(QDateTime since);

public slots:
    void slotFileUploaded(CTransferThread *pTransferThread, bool success, QString response,
                          TransferFile fileToTransfer);
    void slotFileDownloaded(CTransferThread *pTransferThread, bool success, QString response,
                            TransferFile fileToTransfer);
    void slotFileTransferProgress(QString sourceFile, qlonglong bytesWritten, qlonglong totalBytes);
    void slotThreadCancelled(CTransferThread *pTransferThread);
    void slotTooManyIPConnections(CTransferThread *pTransferThread, int numConnections);
    void slotConnectionTimerTimeout();
    void slotRetryThreads();

private:
    enum class JobEnd { Complete, Failed, ConnectionError, Cancelled, Silent };
    enum class TrailingFileTurn { Send, Wait, Dropped };

    void enqueue(const TransferFile &file);
    CTransferThread *idleThread();
    bool warmWorkerSuffices() const;
    void connectWorker(CTransferThread *worker);
    void disconnectWorker(CTransferThread *worker);
    void removeWorker(CTransferThread *worker);
    void removeIdleWorkers();
    void removeAllWorkers();
    bool isTrailingFile(const TransferFile &file) const;
    TrailingFileTurn trailingFileTurn();
    void finishIfStopped(const QString &response);
    void endJob(JobEnd end, const QString &response = QString());
    void writeLog(const QString &message);

    void emitJobProgress();
    void serverAnswered();
    void checkSilence();

    ConnectionSettings m_settings;
    TransferConnectionFactory m_connectionFactory;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesFinished = 0;
    QHash<QString, qint64> m_bytesUnderWay;
    QString m_baseFolder;
    QString m_remoteFolder;
    QString m_logFolder;
    QString m_trailingSource; // absolute, empty when the job has no trailing file

    QList<TransferFile> m_queue;
    QList<CTransferThread *> m_workers;
    // Workers whose connection the server refused for its connection limit, until their file is back.
    QSet<CTransferThread *> m_refusedWorkers;
    QPointer<TransferConnection> m_warmConnection;
    QPointer<CTransferThread> m_warmWorker;
    int m_filesToTransfer = 0;
    int m_successful = 0;
    int m_failed = 0;
    int m_completed = 0;
    int m_failedInARow = 0;
    // The files refused since the last success.
    QSet<QString> m_refusedInARow;
    // The reason of the latest failed file: the job's end names it, whatever the last worker to finish said.
    QString m_lastFailure;
    QString m_noSpaceFailure;
    int m_configuredMaximum;
    int m_currentMaximum;
    int m_busy = 0;
    bool m_running = true;
    bool m_connectionError = false;
    bool m_cancelRequested = false;
    bool m_ended = false;
    bool m_upload = true;
    QTimer m_connectionTimer;
    QTimer m_retryTimer;
    QFile m_jobLog;
    QMutex m_mutex;
    // The last sign of the server: a byte moved, a file confirmed or refused.
    QElapsedTimer m_sinceAnswer;
    QDateTime m_lastAnswerAt;
    QTimer m_silenceTimer;
    bool m_silenceReported = false;
    // The file last handed to a worker and which try it was on.
    QString m_lastFile;
    int m_lastTry = 0;
    inline static int s_silenceLimitMs = 120000;
};
