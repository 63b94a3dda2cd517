/*
 * Drives all FTP, FTPS and SFTP work through one lazily made command connection and, for each
 * upload, one CFtpSession. Listings, downloads and folder commands queue onto the command
 * connection, and its signals are forwarded or pass through the retry and log-in slots here. An
 * upload first makes its remote folders (and sends any leading file) on the command connection.
 * Back on the library's thread, that connection is handed to the new session as its first worker
 * and the session starts. Every terminal slot releases the session and, except on full success,
 * drops the kept log-ins before re-emitting. The static plan builders produce the "c,"/"d," folder
 * lines the folder step consumes.
 */
#include "FtpManager/CFtpLibrary.h"

#include "FtpManager/CFtpSession.h"
#include "FtpManager/CFtpSocket.h"
#include "FtpManager/KeptSessions.h"
#include "FtpManager/TransferConnection.h"
#include "netkit/NetKit.h"

#include <QDir>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>

#include <algorithm>

namespace {

// Retries after the first attempt: m_downloadTries starts at 0 and a retry is made while it is
// below this, so a download is tried at most six times.
constexpr int kDownloadRetries = 5;

// QString::replace goes once from the left, so a join such as "/" + "/site" giving "//site"
// becomes "/site".
QString collapseSlashes(QString path)
{
    return path.replace(QStringLiteral("//"), QStringLiteral("/"));
}

} // namespace

// Registered so these types can be carried by queued signal connections between threads.
CFtpLibrary::CFtpLibrary(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QUrlInfo>();
    qRegisterMetaType<QList<QUrlInfo>>();
    qRegisterMetaType<RemoteListing>();
}

// The session's signals are cut before it is deleted, so its destruction cannot reach the slots of
// a half-destroyed library; it is deleted at once here, not later as in releaseSession().
CFtpLibrary::~CFtpLibrary()
{
    releaseCommandConnection();
    if (m_session) {
        disconnectSessionSignals();
        delete m_session;
        m_session = nullptr;
    }
}

// Only the command connection is updated; a running session keeps the copy it was made with.
void CFtpLibrary::setConnectionSettings(const ConnectionSettings &settings)
{
    m_settings = settings;
    if (m_commandConnection)
        m_commandConnection->setSettings(m_settings);
}

// Goes through setConnectionSettings() so an existing command connection receives the change too.
void CFtpLibrary::setReplaceInPlace(bool inPlace)
{
    ConnectionSettings settings = m_settings;
    settings.replaceInPlace = inPlace;
    setConnectionSettings(settings);
}

void CFtpLibrary::setConnectionDetails(const QUrl &url, bool useSSL, bool spare, bool passive,
                                       bool explicitTLS, int threadCount, bool useSFTP,
                                       const QSslCertificate *trustedCertificate)
{
    // The trust and proxy fields copied below are kept from the current settings, whatever
    // fromFlags() puts in them.
    Q_UNUSED(spare)
    ConnectionSettings settings = ConnectionSettings::fromFlags(
        url, useSSL, passive, explicitTLS, threadCount, useSFTP,
        trustedCertificate ? *trustedCertificate : m_settings.trustedCertificate);
    settings.proxyHost = m_settings.proxyHost;
    settings.proxyPort = m_settings.proxyPort;
    settings.trustedHostKey = m_settings.trustedHostKey;
    settings.recordTrustedHostKey = m_settings.recordTrustedHostKey;
    settings.trustedCertificateSha256 = m_settings.trustedCertificateSha256;
    setConnectionSettings(settings);
}

void CFtpLibrary::setProxy(const QString &host, int port)
{
    ConnectionSettings settings = m_settings;
    settings.proxyHost = host;
    settings.proxyPort = port;
    setConnectionSettings(settings);
}

void CFtpLibrary::setTrustedHostKey(const QString &fingerprint, bool record)
{
    ConnectionSettings settings = m_settings;
    settings.trustedHostKey = fingerprint;
    settings.recordTrustedHostKey = record;
    setConnectionSettings(settings);
}

void CFtpLibrary::setTrustedCertificateSha256(const QByteArray &digest)
{
    ConnectionSettings settings = m_settings;
    settings.trustedCertificateSha256 = digest;
    setConnectionSettings(settings);
}

// A connection spent by a cancel or a failed log-in is replaced, so the next operation starts afresh
// with the settings as they are now.
CFtpSocket *CFtpLibrary::ensureCommandConnection()
{
    // A spent connection is disposed and a new one is built from the current m_settings.
    if (m_commandConnection && m_commandConnection->isSpent())
        releaseCommandConnection();
    if (!m_commandConnection) {
        // Owned by the library until handOverCommandConnection() re-parents it to nothing and
        // passes it to a session.
        m_commandConnection = new CFtpSocket(this, m_settings, 0);
        connect(m_commandConnection, &CFtpSocket::socketConnected, this, &CFtpLibrary::serverConnected);
        connect(m_commandConnection, &CFtpSocket::certificateUntrusted, this,
                &CFtpLibrary::certificateUntrusted);
        connect(m_commandConnection, &CFtpSocket::hostKeyUntrusted, this, &CFtpLibrary::hostKeyUntrusted);
        connect(m_commandConnection, &CFtpSocket::loginComplete, this, &CFtpLibrary::slotLoginComplete);
        connect(m_commandConnection, &CFtpSocket::cancelled, this, &CFtpLibrary::slotTransferCancelled);
        connect(m_commandConnection, &CFtpSocket::listComplete, this, &CFtpLibrary::listComplete);
        // Downloads go through slotSingleTransferComplete(), which may retry before anything is
        // emitted.
        connect(m_commandConnection, &CFtpSocket::downloadComplete, this,
                &CFtpLibrary::slotSingleTransferComplete);
        connect(m_commandConnection, &CFtpSocket::transferProgress, this,
                &CFtpLibrary::singleTransferProgress);
        connect(m_commandConnection, &CFtpSocket::commandDone, this, &CFtpLibrary::commandDone);
    }
    return m_commandConnection;
}

void CFtpLibrary::list(const QString &logFolder, const QString &remoteFolder)
{
    // Makes cancelTransfer() act on the command connection instead of a session.
    m_sessionMode = false;
    ensureCommandConnection()->list(logFolder, m_settings.url, remoteFolder);
}

void CFtpLibrary::downloadFile(const QString &logFolder, const QString &remoteFile, const QString &localFile,
                               qint64 maxBytes)
{
    // The connection is made before the local check, so it exists even when the file cannot be
    // opened.
    CFtpSocket *connection = ensureCommandConnection();
    // Each new download starts its retry count afresh; slotSingleTransferComplete() increments it.
    m_downloadTries = 0;
    m_sessionMode = false;
    QFile target(localFile);
    // Opening with Truncate both proves the file is writable and empties it before any byte
    // arrives; on failure the network is never touched.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit singleTransferComplete(false, QStringLiteral("ERROR - Failed to open Local file for writing"));
        return;
    }
    // Closed again at once; the connection opens it itself when it writes.
    target.close();
    connection->setTransfer(m_settings.url, logFolder, remoteFile, localFile, false, nullptr, maxBytes);
    connection->slotTransferFile();
}

// runCommand() reports a connect or log-in failure as a non-empty string; the command then never
// runs and commandDone, forwarded by the connection made in ensureCommandConnection(), carries
// `name` and the failure. The bool the command returns is dropped here.
bool CFtpLibrary::runFolderCommand(const QString &name, const std::function<bool(CFtpSocket *)> &command)
{
    return ensureCommandConnection()->runCommand(m_settings.url, QString(),
                                                 [name, command](CFtpSocket *socket, const QString &failure) {
                                                     if (failure.isEmpty())
                                                         command(socket);
                                                     else
                                                         emit socket->commandDone(false, name, failure);
                                                 });
}

bool CFtpLibrary::makeDirectory(const QString &path)
{
    // The URL is captured now, so a later settings change does not redirect a queued command.
    const QUrl url = m_settings.url;
    return runFolderCommand(QStringLiteral("Make Dir"),
                            [url, path](CFtpSocket *socket) { return socket->makeDirectory(url, path); });
}

bool CFtpLibrary::removeDir(const QString &path, const QString &name)
{
    return runFolderCommand(QStringLiteral("Remove Folder"),
                            [path, name](CFtpSocket *socket) { return socket->removeDir(path, name); });
}

bool CFtpLibrary::removeEmptyDirectory(const QString &path)
{
    return runFolderCommand(QStringLiteral("Remove Empty Dir"),
                            [path](CFtpSocket *socket) { return socket->removeEmptyDirectory(path); });
}

bool CFtpLibrary::renameDir(const QString &path, const QString &oldName, const QString &newName)
{
    return runFolderCommand(QStringLiteral("Rename Folder"), [path, oldName, newName](CFtpSocket *socket) {
        return socket->renameDir(path, oldName, newName);
    });
}

// Recursion emits each folder line immediately before the lines of its sub-folders, siblings in
// QDir::Name order. Example: local A/B and C under remotePath "/r" give "d,/r/A", "d,/r/A/B",
// "d,/r/C".
QStringList CFtpLibrary::collectUploadFolders(const QString &localFolder, const QString &remotePath)
{
    QStringList lines;
    // Hidden folders are sent like the others; a linked folder is never followed, as in the file walk.
    const QFileInfoList folders =
        QDir(localFolder)
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &folder : folders) {
        const QString name = folder.fileName();
        // Skipping before the recursive call leaves out the folder's whole subtree too.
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
    // QString::arg fills the lowest-numbered markers first, so %4 takes the third argument, the
    // local folder's own name.
    const QString target = collapseSlashes(
        QStringLiteral("%1/%2/%4").arg(loginFolder, remoteFolder, QFileInfo(localFolder).fileName()));
    QStringList lines;
    // Example: login "/home", remote "site", local "/tmp/pub" give "c,/home/site" here, then
    // "d,/home/site/pub" and one line per sub-folder.
    lines << QStringLiteral("c,%1/%2").arg(loginFolder, remoteFolder);
    lines << QStringLiteral("d,%1").arg(target);
    lines << collectUploadFolders(localFolder, target);
    return lines;
}

// Only the plan's folders that will receive one of the files: a re-publication of a few changed files
// then costs a few folder commands instead of one per folder of the publication. A folder handed over
// whole keeps the full plan.
QStringList CFtpLibrary::foldersHoldingFiles(const QStringList &plan, const QString &localFolder,
                                             const QList<QFileInfo> &files)
{
    // Without a second line there is no target to build on, so the plan is returned unchanged.
    if (plan.size() < 2)
        return plan;
    // The trailing slash keeps "/a/pubx" from matching "/a/pub"; a file directly in the folder
    // also passes, because its cleaned path plus "/" equals `local`.
    const QString local = QDir::cleanPath(localFolder) + QLatin1Char('/');
    // The target folder is the second line with its "d," prefix removed.
    const QString target = plan.at(1).mid(2);
    QSet<QString> needed;
    for (const QFileInfo &file : files) {
        // A folder in the list means its whole subtree is uploaded, so every line is kept.
        if (file.isDir())
            return plan;
        QString relative = QDir::cleanPath(file.absolutePath());
        if (!(relative + QLatin1Char('/')).startsWith(local))
            return plan;
        // For a file directly in the local folder this leaves an empty string, so only the first
        // two lines are needed.
        relative = relative.mid(local.size());
        // Each ancestor is added in turn. Example: "a/b/c" inserts target/a/b/c, then target/a/b,
        // then target/a; section() of "a" with 0, -2 is empty, which ends the loop.
        while (!relative.isEmpty()) {
            needed.insert(collapseSlashes(QStringLiteral("%1/%2").arg(target, relative)));
            relative = relative.section(QLatin1Char('/'), 0, -2);
        }
    }
    // The "c," line and the target line are always kept, and the rest keep the plan's order.
    QStringList pruned = plan.mid(0, 2);
    for (int i = 2; i < plan.size(); ++i) {
        if (needed.contains(plan.at(i).mid(2)))
            pruned << plan.at(i);
    }
    return pruned;
}

// The same lines as foldersHoldingFiles(uploadPlan(...)), in the same order, but made from the files'
// own folders: a re-publication of a few files then reads no folder of the publication's local tree.
QStringList CFtpLibrary::planForFiles(const QString &loginFolder, const QString &remoteFolder,
                                      const QString &localFolder, const QList<QFileInfo> &files)
{
    const QString local = QDir::cleanPath(localFolder) + QLatin1Char('/');
    QSet<QString> needed;
    for (const QFileInfo &file : files) {
        const QString folder = QDir::cleanPath(file.absolutePath());
        // Any file this cannot place without the local tree falls back to walking it, which keeps
        // the result identical.
        if (file.isDir() || !(folder + QLatin1Char('/')).startsWith(local))
            return foldersHoldingFiles(uploadPlan(loginFolder, remoteFolder, localFolder), localFolder,
                                       files);
        // Parts are relative to the local folder; a file directly in it gives no parts and adds no
        // folder.
        QStringList parts = folder.mid(local.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Nothing at or below an excluded folder is made, as the walk of the tree leaves it out.
        const auto excluded = std::find_if(parts.cbegin(), parts.cend(), [](const QString &part) {
            return part.compare(QLatin1String("DO_NOT_UPLOAD"), Qt::CaseInsensitive) == 0 ||
                   part.compare(QLatin1String("logs"), Qt::CaseInsensitive) == 0;
        });
        // Example: "a/logs/b" keeps only "a". When the first part is excluded, nothing is kept.
        parts = parts.mid(0, excluded - parts.cbegin());
        // Every prefix is added, so "a/b" inserts "a" and "a/b"; the set merges folders shared by
        // several files.
        for (qsizetype depth = 1; depth <= parts.size(); ++depth)
            needed.insert(parts.mid(0, depth).join(QLatin1Char('/')));
    }
    // The set's order is arbitrary, so it is sorted as lists of parts. Comparing joined strings
    // would put "a-x" between "a" and "a/b", because '-' sorts before '/'. Comparing the parts
    // keeps a child right after its parent.
    QList<QStringList> folders;
    for (const QString &folder : std::as_const(needed))
        folders << folder.split(QLatin1Char('/'));
    // Depth first, each level by name: the order of the walk, every parent before its children.
    std::sort(folders.begin(), folders.end());
    // Built as in uploadPlan() so the first two lines match it exactly.
    const QString target = collapseSlashes(
        QStringLiteral("%1/%2/%4").arg(loginFolder, remoteFolder, QFileInfo(localFolder).fileName()));
    QStringList lines;
    lines << QStringLiteral("c,%1/%2").arg(loginFolder, remoteFolder);
    lines << QStringLiteral("d,%1").arg(target);
    for (const QStringList &folder : std::as_const(folders))
        lines << QStringLiteral("d,%1").arg(
            collapseSlashes(target + QLatin1Char('/') + folder.join(QLatin1Char('/'))));
    return lines;
}

// The job's folders are made on the command connection first (it logs in when needed, and a certificate
// the user has not trusted yet is raised there); the workers start once they exist.
void CFtpLibrary::uploadFiles(const QList<QFileInfo> &files, const QString &localFolder,
                              const QString &baseFolder, const QString &remoteFolder, RemoteFolders folders,
                              const LeadingFile &leading, const TrailingFile &trailing)
{
    // A job still running from an earlier call goes on unheard: its end must not release the new session.
    disconnectSessionSignals();
    // m_sessionStarted stays false until the folder step finishes, which lets cancelTransfer() end
    // the job without waiting on workers.
    auto *session = new CFtpSession(this, m_settings);
    m_session = session;
    m_sessionMode = true;
    m_sessionStarted = false;
    connectSessionSignals();

    // The callback runs on a connection task and is queued back later; the guards detect a library
    // or job deleted meanwhile.
    QPointer<CFtpLibrary> library(this);
    QPointer<CFtpSession> job(session);
    ensureCommandConnection()->runCommand(
        m_settings.url, localFolder, [=](CFtpSocket *socket, const QString &failure) {
            bool ready = failure.isEmpty();
            QString folderRefusal;
            if (ready) {
                // The trailing file joins the plan only so its remote folder is made; the session
                // is given `files` without it.
                QList<QFileInfo> planned = files;
                if (!trailing.source.isEmpty())
                    planned << QFileInfo(trailing.source);
                // The login folder is whatever the connection reports now, so the plan follows the
                // server's own starting folder.
                const QStringList plan =
                    planForFiles(socket->currentRemoteFolder(), remoteFolder, localFolder, planned);
                // Only folders that may have been there hold leftovers: a look into every folder was a
                // third of a first publication's time.
                ready = socket->createRemoteFolders(plan, folders == RemoteFolders::MayExist, &folderRefusal);
            }
            QString leadingFailure;
            // True when folders failed or there is no leading file, so false means only that a
            // real send of the leading file failed.
            const bool leadingSent =
                !ready || leading.source.isEmpty() ||
                socket->uploadFileNow(leading.source, leading.destination, &leadingFailure);
            // Queued with the library as context, so the outcome is handled on the library's
            // thread.
            QMetaObject::invokeMethod(
                library,
                [=] {
                    // A later uploadFiles() or a release has replaced m_session; the outcome of
                    // this job is then ignored.
                    if (!library || !job || job != library->m_session)
                        return;
                    // A folder refusal is reported first; a failure without refusal text falls
                    // through to the connection-error branch.
                    if (!folderRefusal.isEmpty()) {
                        library->slotRemoteFolderRefused(folderRefusal);
                    } else if (ready && !leadingSent) {
                        library->slotTransferFailed(leadingFailure);
                    } else if (ready) {
                        library->handOverCommandConnection(job);
                        library->startSession(job, files, localFolder, baseFolder, remoteFolder, trailing);
                    } else
                        library->slotTransferConnectionError();
                },
                Qt::QueuedConnection);
        });
}

// Once the job's folders exist the command connection is logged in and has nothing left to do: it
// becomes the job's first worker, which spares a connect, a TLS handshake and a log-in (most of what a
// re-publication of a few files costs). The next command opens a fresh connection.
void CFtpLibrary::handOverCommandConnection(CFtpSession *session)
{
    // Only a logged-in connection with nothing queued can be reused; otherwise the session starts
    // without it and the connection stays the command connection.
    CFtpSocket *socket = m_commandConnection;
    if (!socket || socket->isSpent() || !socket->isConnected() || socket->hasQueuedWork())
        return;
    // Its signals must no longer reach the command-connection slots once it works for the session.
    disconnect(socket, nullptr, this, nullptr);
    m_commandConnection = nullptr;
    // Removes the library as parent before the session takes it, so the library's destruction does
    // not delete it.
    socket->setParent(nullptr);
    session->adoptConnection(adoptSocketConnection(socket));
}

void CFtpLibrary::startSession(CFtpSession *session, const QList<QFileInfo> &files,
                               const QString &localFolder, const QString &baseFolder,
                               const QString &remoteFolder, const TrailingFile &trailing)
{
    // Set before the call, because the session may finish and be released inside it.
    m_sessionStarted = true;
    // The job may end inside this call (nothing to send); the session is then already released.
    session->uploadFiles(files, localFolder, baseFolder, remoteFolder, trailing.source, trailing.destination);
}

void CFtpLibrary::connectSessionSignals()
{
    // UniqueConnection lets resumeTransfer() call this again without duplicating every delivery.
    const auto unique = Qt::UniqueConnection;
    connect(m_session, &CFtpSession::updateQueuedFile, this, &CFtpLibrary::updateQueuedFile, unique);
    connect(m_session, &CFtpSession::uploadComplete, this, &CFtpLibrary::slotTransferComplete, unique);
    // Upload and download completion both end the job through slotTransferComplete().
    connect(m_session, &CFtpSession::downloadComplete, this, &CFtpLibrary::slotTransferComplete, unique);
    connect(m_session, &CFtpSession::updateProgress, this, &CFtpLibrary::transferProgress, unique);
    connect(m_session, &CFtpSession::updateTransferProgress, this, &CFtpLibrary::fileTransferProgress,
            unique);
    connect(m_session, &CFtpSession::jobProgress, this, &CFtpLibrary::jobProgress, unique);
    connect(m_session, &CFtpSession::certificateUntrusted, this, &CFtpLibrary::certificateUntrusted, unique);
    connect(m_session, &CFtpSession::transferFailed, this, &CFtpLibrary::slotTransferFailed, unique);
    connect(m_session, &CFtpSession::transferCancelled, this, &CFtpLibrary::slotTransferCancelled, unique);
    connect(m_session, &CFtpSession::serverSilent, this, &CFtpLibrary::serverSilent, unique);
    connect(m_session, &CFtpSession::serverStoppedAnswering, this, &CFtpLibrary::slotServerStoppedAnswering,
            unique);
    connect(m_session, &CFtpSession::transferConnectionError, this, &CFtpLibrary::slotTransferConnectionError,
            unique);
    connect(m_session, &CFtpSession::tooManyConnectionsError, this, &CFtpLibrary::tooManyConnectionsError,
            unique);
}

void CFtpLibrary::disconnectSessionSignals()
{
    // Every connection from the session to this library is cut, whatever signal it carries.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
}

// The session is usually released from the slot of its own final signal, so it is deleted later.
void CFtpLibrary::releaseSession()
{
    if (!m_session)
        return;
    disconnectSessionSignals();
    // Nulled at once, so a later call here or in cancelTransfer() sees no session while the object
    // still exists until deferred deletion.
    m_session->deleteLater();
    m_session = nullptr;
}

void CFtpLibrary::releaseCommandConnection()
{
    if (!m_commandConnection)
        return;
    // The header states that a let-go connection is closed and deleted on the FTP thread pool, not
    // here.
    m_commandConnection->dispose();
    m_commandConnection = nullptr;
}

void CFtpLibrary::cancelTransfer()
{
    // m_sessionMode tells which kind of operation was started last: uploadFiles() sets it and
    // list() and downloadFile() clear it.
    if (m_sessionMode) {
        if (m_session && !m_sessionStarted) {
            // Still making the job's folders: no worker to wait for.
            slotTransferCancelled();
        } else if (m_session) {
            // Stops new work before cancelling the busy workers.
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
    // Safe when already connected, thanks to UniqueConnection; after a release m_session is null
    // and nothing resumes.
    connectSessionSignals();
    m_session->resume();
}

void CFtpLibrary::keepIdleSessions()
{
    // A spent connection is not kept; the next command replaces it instead.
    if (m_commandConnection && !m_commandConnection->isSpent())
        m_commandConnection->keepSession();
}

void CFtpLibrary::dropKeptSessions()
{
    // The key comes from the current settings, so after a settings change it names the new
    // server's log-ins.
    KeptSessions::drop(KeptSessions::keyFor(m_settings, CFtpSocket::knownHostsFile()));
}

void CFtpLibrary::closeConnections()
{
    releaseSession();
    releaseCommandConnection();
}

void CFtpLibrary::disconnectFromServer()
{
    // Only the socket is closed; the object stays the command connection for the next operation.
    if (m_commandConnection && m_commandConnection->isConnected())
        m_commandConnection->disconnectSocket();
}

void CFtpLibrary::slotLoginComplete(bool success, QString response)
{
    // Recorded before the signal, so a receiver calling currentRemoteFolder() already sees it.
    if (m_commandConnection)
        m_currentRemoteFolder = m_commandConnection->currentRemoteFolder();
    emit serverLoggedIn(success, response);
}

void CFtpLibrary::slotTransferComplete(int successful, int failed)
{
    // Released before emitting, so a receiver may start the next upload at once; any failed file
    // also drops the kept log-ins.
    releaseSession();
    if (failed > 0)
        dropKeptSessions();
    emit transferComplete(successful, failed);
}

void CFtpLibrary::slotSingleTransferComplete(bool success, QString response)
{
    // A failure is retried only while the count is below the limit, the reply is not a 550 (file
    // unavailable), the file is not over its size limit and the connection is still usable.
    // Example: the sixth failure, with the count at 5, is reported.
    if (!success && m_downloadTries < kDownloadRetries && !response.startsWith(QLatin1String("550")) &&
        !netkit::isTooLargeText(response) && m_commandConnection && !m_commandConnection->isSpent()) {
        ++m_downloadTries;
        m_commandConnection->slotTransferFile();
        return;
    }
    emit singleTransferComplete(success, response);
}

void CFtpLibrary::slotTransferFailed(QString response)
{
    // Like every terminal slot below: release, drop the kept log-ins, then emit, so receivers see
    // no session left.
    releaseSession();
    dropKeptSessions();
    emit transferFailed(response);
}

void CFtpLibrary::slotRemoteFolderRefused(const QString &response)
{
    releaseSession();
    dropKeptSessions();
    emit remoteFolderRefused(response);
}

void CFtpLibrary::slotTransferCancelled()
{
    // Also reached directly from cancelTransfer() while the job's folders are still being made.
    releaseSession();
    dropKeptSessions();
    emit transferCancelled();
}

void CFtpLibrary::slotTransferConnectionError()
{
    releaseSession();
    dropKeptSessions();
    emit transferConnectionError();
}

void CFtpLibrary::slotServerStoppedAnswering(QDateTime since)
{
    releaseSession();
    dropKeptSessions();
    emit serverStoppedAnswering(since);
}
