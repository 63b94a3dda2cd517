#pragma once

#include "FtpManager/QUrlInfo.h"
#include "FtpManager/RemoteListing.h"
#include "model/Document.h"
#include "netkit/FailureKind.h"
#include "platform/SleepInhibitor.h"
#include "publish/FtpInfo.h"
#include "publish/ServerTrust.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CFtpLibrary;
class QTemporaryDir;

// What one upload job is to do.
struct UploadRequest
{
    // The publication folder; the server's copy is the folder of the same name below the profile's project
    // path.
    QString folderPath;
    // Wildcards ("*", "?") of publication paths that are not sent.
    QStringList excludePatterns;
    // The demo being published: the job ends when it is closed.
    QPointer<Document> document;
    std::optional<FtpInfo> profile;
    // Why the profile cannot log in (its password was not read); empty when it can.
    QString loginProblem;
    // Asked when files failed at the end of a transfer call for a reason that sending them again may cure
    // (`why`: ConnectionLimit, ConnectionLost or TimedOut): true sends them again. Without one, or where
    // the server refused the files or its disk is full, failed files end the job at once with their
    // reasons. It may show a modal question.
    std::function<bool(netkit::FailureKind why, const QStringList &failedFiles)> retryQuestion;
    // Asked once per job when the server refused to rename files into place, so that they can only be
    // written over in place (`files`: those still to send): true writes them in place for the rest of the
    // job. Without one, or with false, such files fail with their reasons. It may show a modal question.
    std::function<bool(const QStringList &files)> inPlaceQuestion;
    // A server that cannot be verified while the job connects ends it with Status::ServerUntrusted (for the
    // owner's question); otherwise the refused connection ends it as a connection failure.
    bool stopForUntrustedCertificate = false;
    bool stopForUntrustedHostKey = false;
};

struct UploadResult
{
    enum class Status {
        Sent,             // every file is on the server (or was already)
        Failed,           // errorText says why; failedFiles did not arrive
        ConnectionFailed, // the connect or log-in failed before any file; errorText is the server's answer
        Cancelled,
        ServerUntrusted, // stopped while connecting for the owner's question about `server`
        Abandoned,       // given up after a lost connection (retryConnection(false))
    };

    Status status = Status::Failed;
    QString errorText;
    // The publication's files that did not arrive (Failed).
    QStringList failedFiles;
    // Files handed to the transfer library, in order, as publication-relative paths.
    QStringList sentFiles;
    ServerTrustRequest server;
};

// One incremental upload job over a transfer library: it sends only the files whose checksum differs from
// the server's "crc.json", and a new "crc.json" as the library's trailing file, which reaches the server
// only when every other file was confirmed. Before the first of them replaces a remote file, the server's
// "crc.json" loses their entries (the library's leading file), so a job that stops half-way never leaves it
// vouching for a file whose content changed.
//
// A job ends with exactly one finished(), also when it is cancelled, fails before it reaches the server or
// is given up after connectionLost(). Sleep is held off while files are being sent.
//
// Threads: the job and its library live on one thread, where the library's signals come; most come after
// the call that caused them has returned, but a cancel may be answered within it. One job per object.
class IncrementalUpload : public QObject
{
    Q_OBJECT
public:
    explicit IncrementalUpload(QObject *parent = nullptr);
    ~IncrementalUpload() override;

    // `library` is prepared for the request's profile and outlives the job (or the job ends with it).
    // finished() may come before this returns.
    void start(CFtpLibrary *library, const UploadRequest &request);
    void cancel();
    // The answer to connectionLost(): true sends what is still pending again, false gives the job up.
    void retryConnection(bool retry);
    bool isRunning() const { return m_phase != Phase::Idle && m_phase != Phase::Ended; }
    bool isSleepHeld() const { return m_sleep.isHeld(); }
    // Up to now; finished() carries the final lists.
    QStringList sentFiles() const { return m_sentFiles; }
    QStringList failedFiles() const { return m_failedFiles; }
    // The live files a failed replacement left missing and where each one's copy waits; empty when none.
    QString missingLiveFilesText() const;
    // How the end text of a job whose in-place question was answered no begins: it tells that choice.
    static QString inPlaceDeclinedText();
    // The publication's files that a write in place, of this job or an earlier one, left incomplete on the
    // server, each with what the server holds; empty when none.
    QString incompleteLiveFilesText() const;
    static bool namesIncompleteLiveFiles(const QString &text);
    // The end of a job where only the publication's checksum file did not arrive.
    static QString checksumFileFailedText(const QString &reason);

    // CRC-16 of ISO 3309 (what qChecksum computes), read in pieces; false when the file cannot be read.
    static bool fileChecksum(const QString &path, quint16 *crc);
    // The digest that tells whether the server has a file: its XXH3-128 (16 bytes, as xxhsum writes it),
    // and where asked for, from the same read, its SHA-256; false when the file cannot be read.
    static bool fileDigest(const QString &path, QByteArray *digest, QByteArray *sha256 = nullptr);
    // An entry's digest ("xxh128") goes to `digests` and an earlier version's SHA-256 ("sha256") to
    // `sha256s`, where it has them.
    static bool readCrcFile(const QString &path, QHash<QString, quint16> &crcs,
                            QHash<QString, QByteArray> *digests = nullptr,
                            QHash<QString, QByteArray> *sha256s = nullptr);
    static bool writeCrcFile(const QString &path, const QHash<QString, quint16> &crcs,
                             const QHash<QString, QByteArray> &digests = {});
    // The largest server "crc.json" that is read; a larger one counts as none.
    static constexpr qint64 maxServerChecksumBytes() { return 8 * 1024 * 1024; }
    // Why files that failed for these reasons may arrive when sent again: ConnectionLimit, ConnectionLost
    // or TimedOut, the first of them that one reason shows; none where they show only refusals, or a
    // full disk anywhere.
    static std::optional<netkit::FailureKind> retryReason(const QStringList &failures);

signals:
    void finished(const UploadResult &result);
    void preparing(const QString &phase);
    void uploadProgress(int filesInCall, int filesHandled);
    // Bytes of the whole transfer call: confirmed files plus the parts of those still under way.
    void uploadBytesProgress(qlonglong bytesSent, qlonglong totalBytes);
    void serverSilent(const QDateTime &since, const QString &file, int retry, int retries);
    // The server has not answered for a while.
    void waiting(const QString &text);
    void tooManyConnectionsError();
    // The connection broke while files were sent; the job waits for retryConnection().
    void connectionLost();

private:
    enum class Phase { Idle, Listing, FetchingChecksums, SendingFiles, Ended };

    static QByteArray crcFileContent(const QHash<QString, quint16> &crcs,
                                     const QHash<QString, QByteArray> &digests);
    static bool writeCrcContent(const QString &path, const QByteArray &bytes);
    void fetchServerChecksums();
    void listPublicationParent();
    void slotConnected(bool success, const QString &response);
    void slotCertificateUntrusted(const QSslError &error);
    void slotHostKeyUntrusted(const QString &host, int port, const QString &fingerprint);
    bool stopForTrustQuestion();
    void slotFolderListed(const RemoteListing &listing);
    void slotChecksumsFetched(bool success, QString response);
    void slotChecksumBytes();
    void slotUpdateProgress(int filesInCall, int filesHandled, bool success, const QString &sourceFile,
                            const QString &reason);
    void slotUpdateTransferProgress(const QString &sourceFile, qlonglong bytesWritten);
    void slotTransferComplete(int successful, int failed);
    void slotTransferFailed(const QString &response);
    void slotTransferConnectionError();
    void slotRemoteFolderRefused(const QString &response);
    void slotTransferCancelled();
    void slotServerSilent(const QDateTime &since, const QString &file, int retry, int retries);
    void slotServerStoppedAnswering(const QDateTime &since);

    void uploadChangedFiles();
    void startTransferCall(const QStringList &relativeFiles);
    void sumMissingCrcs();
    bool prepareChecksumWithdrawal(const QStringList &relativeFiles, QString *path);
    // `stopped`: the library stopped the call after failures in a row, for `stopReason`.
    void endFailedFiles(bool stopped, const QString &stopReason = QString());
    bool askToReplaceInPlace(const QStringList &failures, const QStringList &files);
    void finish(bool success, const QString &error = QString());
    void endCancelled();
    void end(UploadResult result);
    void disconnectListingSignals();
    void disconnectDownloadSignals();
    void disconnectTransferSignals();
    QString localUploadFolder() const;
    QString remoteFolder() const;
    QString relativePath(const QString &sourceFile) const;
    QString checksumEntry() const;
    QString remoteTail(const QString &file) const;
    QString jobFileAt(const QString &remotePath) const;

    QPointer<CFtpLibrary> m_library;
    UploadRequest m_request;
    // Whose records of cut writes and copies aside are this job's (netkit::serverKey()).
    QString m_serverKey;
    bool m_resultSent = false;

    QString m_baseFolder;
    QString m_publicationName;
    QStringList m_pendingFiles;
    // Every file that could be read has a digest; a CRC-16 only once it is known.
    QHash<QString, quint16> m_localCrcs;
    QHash<QString, QByteArray> m_localDigests;
    QByteArray m_localCrcContent; // the checksum file for m_localCrcs, once made
    QHash<QString, quint16> m_remoteCrcs;
    QHash<QString, QByteArray> m_remoteDigests;
    QHash<QString, QByteArray> m_remoteSha256s;
    // The server's checksum file was fetched and read: m_remoteCrcs is what it says.
    bool m_remoteCrcsKnown = false;
    // The server's checksum file vouches for none of the files this job sends (there is none, or the one
    // without their entries has arrived).
    bool m_serverChecksumsWithdrawn = false;
    bool m_withdrawalUnderWay = false;
    QHash<QString, qint64> m_fileSizes;
    // When each file was last changed (ns since the epoch) as its checksum was made.
    QHash<QString, qint64> m_fileTimes;
    std::unique_ptr<QTemporaryDir> m_downloadFolder;
    QTimer m_waitTimer;
    QTimer m_cancelTimer;
    // The listing showed no publication folder on the server: the next transfer call makes every folder.
    bool m_publicationIsNew = false;
    Phase m_phase = Phase::Idle;
    bool m_cancelling = false;
    // The library's signals of the transfer call under way.
    QList<QMetaObject::Connection> m_transferConnections;

    QHash<QString, qint64> m_bytesInFlight;
    qint64 m_callBytesTotal = 0;
    qint64 m_callBytesDone = 0;
    QHash<QString, QString> m_failureReasons;
    // Files whose live copy a failed replacement left aside, with where it waits; a file that arrives
    // later leaves the list.
    QHash<QString, QString> m_missingLiveFiles;
    bool m_inPlaceAsked = false;
    bool m_inPlaceDeclined = false;
    QStringList m_failedFiles;
    QStringList m_sentFiles;
    SleepInhibitor m_sleep;
};
