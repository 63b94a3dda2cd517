/*
 * Runs one folder command at a time on a CFtpLibrary (list, make, rename, remove, write test) and
 * turns the library's signals into one answer per command. startWait opens a pending command: it
 * ends any earlier one, bumps m_serial, and hooks connect and log-in failures plus a timeout to
 * endWait. endWait calls the stored answer and tears down the connections and timers. Each public
 * command records itself in m_restart so that restart() can run it again, and hold() parks the
 * pending answer in m_held until restart() drops it or refuse() answers it with a failure.
 */
#include "publish/FolderCommandRunner.h"

#include "FtpManager/CFtpLibrary.h"
#include "netkit/NetKit.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString kWaitingText = QStringLiteral("Waiting on response from server...");

// The remote path split into its folders; false for "." or ".." anywhere.
bool plainSegments(const QString &path, QStringList *segments)
{
    *segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty pieces are skipped, so "/a//b/" gives "a" and "b"; any "." or ".." segment makes the
    // whole path unusable.
    return std::none_of(segments->cbegin(), segments->cend(), [](const QString &part) {
        return part == QLatin1String(".") || part == QLatin1String("..");
    });
}

} // namespace

FolderCommandRunner::FolderCommandRunner(QObject *parent) : QObject(parent)
{
    // Registered so that a QList<QUrlInfo> can be carried by queued signal connections.
    qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
    // Not single shot: while a listing is pending, the waiting text is emitted every 1.5 s until
    // endWait or hold stops the timer.
    m_waitTimer.setInterval(1500);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { emit waiting(kWaitingText); });
    // Started for each command with s_timeoutMs; when it fires, the pending command ends as a
    // failure.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { endWait(false, tr("The server did not answer in time (timed out).")); });
}

void FolderCommandRunner::setConnection(CFtpLibrary *library, const std::optional<FtpInfo> &profile)
{
    // Connections made to an old library are dropped when the library changes; the pending answer
    // itself stays.
    if (library != m_library)
        dropConnections();
    m_library = library;
    m_profile = profile;
}

void FolderCommandRunner::dropConnections()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void FolderCommandRunner::startWait(const Answer &done)
{
    // Any command still pending is answered as failed before the new one takes its place.
    endWait(false, tr("The command was replaced by a newer one."));
    // The serial lets run() tell, after start(), whether its command is still the pending one.
    ++m_serial;
    m_done = done;
    // A failed connect or log-in ends the command with the reason, whatever else the library says later.
    m_connections << connect(m_library, &CFtpLibrary::serverConnected, this,
                             [this](bool success, const QString &response) {
                                 if (!success)
                                     endWait(false, response);
                             });
    m_connections << connect(m_library, &CFtpLibrary::serverLoggedIn, this,
                             [this](bool success, const QString &response) {
                                 if (!success)
                                     endWait(false, response);
                             });
    m_timer.start(s_timeoutMs);
}

void FolderCommandRunner::endWait(bool success, const QString &reason)
{
    // Without a pending answer (already ended, held, or never started) nothing happens, so late
    // signals and timeouts do nothing.
    if (!m_done)
        return;
    // m_done is cleared before done runs, so a command started from inside the answer, as in
    // testWritePermission, finds nothing pending to end.
    const Answer done = std::move(m_done);
    m_done = nullptr;
    dropConnections();
    m_timer.stop();
    m_waitTimer.stop();
    if (success && m_library)
        m_library->keepIdleSessions();
    // A failure with an empty or blank reason gets a generic one; a success passes its reason
    // through as is.
    done(success, reason.trimmed().isEmpty() && !success ? tr("The server gave no reason.") : reason);
}

void FolderCommandRunner::hold()
{
    // Parks the pending answer without calling it and stops its signals and timers; after this
    // only refuse() can answer it.
    m_held = std::move(m_done);
    m_done = nullptr;
    dropConnections();
    m_timer.stop();
    m_waitTimer.stop();
}

void FolderCommandRunner::restart()
{
    // The held answer is dropped unanswered and the last command is started again from scratch.
    m_held = nullptr;
    if (m_restart) {
        // A copy: the command sets the next one as it runs.
        const auto restart = m_restart;
        restart();
    }
}

void FolderCommandRunner::refuse(const QString &reason)
{
    // Answers the held command with a failure; a second call finds nothing held and does nothing.
    const Answer held = std::move(m_held);
    m_held = nullptr;
    if (held)
        held(false, reason);
}

void FolderCommandRunner::run(const QString &command, const std::function<bool()> &start, const Answer &done)
{
    // These early answers come before startWait, so a command that is already pending is neither
    // replaced nor ended.
    if (!m_library) {
        done(false, tr("There is no connection to a server."));
        return;
    }
    if (const QString problem = loginProblem(); !problem.isEmpty()) {
        done(false, problem);
        return;
    }
    startWait(done);
    // Kept because start() or an answer may end this command and begin another before start()
    // returns.
    const int serial = m_serial;
    m_connections << connect(m_library, &CFtpLibrary::commandDone, this,
                             [this, command](bool success, const QString &name, const QString &response) {
                                 // The library names each finished command, so only a completion
                                 // with this run's name ends it; only one command is pending at a
                                 // time.
                                 if (name == command)
                                     endWait(success, response);
                             });
    // A command that was not queued gets no commandDone at all.
    if (!start() && serial == m_serial)
        endWait(false, tr("The command could not be sent: the connection to the server is closed."));
}

void FolderCommandRunner::listDirectory(const QString &remoteFolder)
{
    // Set before the checks, so restart() repeats even a listing that failed at once.
    m_restart = [this, remoteFolder] { listDirectory(remoteFolder); };
    if (!m_library) {
        emit directoryListFailed(tr("There is no connection to a server."));
        return;
    }
    if (const QString problem = loginProblem(); !problem.isEmpty()) {
        emit directoryListFailed(problem);
        return;
    }
    // This answer reports only failures; success is sent as directoryListComplete from the
    // listComplete handler.
    startWait([this](bool success, const QString &reason) {
        if (!success)
            emit directoryListFailed(reason);
    });
    m_connections << connect(m_library, &CFtpLibrary::listComplete, this,
                             [this](const RemoteListing &listing) {
                                 // Never a part of a folder, nor a folder that is not there, shown as
                                 // an empty one: the user could pick it.
                                 if (!listing.listed) {
                                     endWait(false, listing.error);
                                     return;
                                 }
                                 QList<QUrlInfo> result = listing.entries;
                                 // A folder that listed with no entries is returned as a single
                                 // "." entry, so it never looks like an empty list.
                                 if (result.isEmpty()) {
                                     QUrlInfo dot;
                                     dot.setName(QStringLiteral("."));
                                     result << dot;
                                 }
                                 // endWait runs before the signal, so a command started by a
                                 // receiver is not ended as replaced.
                                 endWait(true, QString());
                                 emit directoryListComplete(result);
                             });
    // Only listings start the waiting timer, and the first waiting text appears after 1.5 s.
    m_waitTimer.start();
    m_library->list(QString(), remoteFolder);
}

void FolderCommandRunner::makeDirectory(const QString &remotePath)
{
    m_restart = [this, remotePath] { makeDirectory(remotePath); };
    run(
        QStringLiteral("Make Dir"), [this, remotePath] { return m_library->makeDirectory(remotePath); },
        [this](bool success, const QString &reason) { emit directoryMade(success, reason); });
}

void FolderCommandRunner::testWritePermission(const QString &remotePath, const QString &folderName)
{
    m_restart = [this, remotePath, folderName] { testWritePermission(remotePath, folderName); };
    // For example, "site/probe" with folderName "probe" passes, but "site/probe/" has an empty
    // last section and is refused.
    if (folderName.isEmpty() || remotePath.section(QLatin1Char('/'), -1) != folderName) {
        emit writePermissionTested(false, tr("The test folder's name does not end its path."));
        return;
    }
    // A plain make-folder and remove-folder: the probe is a new, empty folder, so nothing else can go.
    run(
        QStringLiteral("Make Dir"), [this, remotePath] { return m_library->makeDirectory(remotePath); },
        [this, remotePath](bool made, const QString &reason) {
            if (!made) {
                emit writePermissionTested(false, reason);
                return;
            }
            // The remove runs from inside the make answer; endWait has already cleared m_done, so
            // startWait has nothing to replace.
            run(
                QStringLiteral("Remove Empty Dir"),
                [this, remotePath] { return m_library->removeEmptyDirectory(remotePath); },
                [this](bool removed, const QString &removeReason) {
                    // A folder that could be made counts as writable even if removing it fails;
                    // the leftover folder is only logged.
                    if (!removed)
                        qWarning().noquote()
                            << "The write test's folder stays on the server:" << removeReason;
                    emit writePermissionTested(true, QString());
                });
        });
}

void FolderCommandRunner::removeDirectory(const QString &remotePath, const QString &folderName)
{
    m_restart = [this, remotePath, folderName] { removeDirectory(remotePath, folderName); };
    QStringList segments;
    QStringList projectSegments;
    // Both paths must be free of "." and ".."; without a profile the project path is empty and
    // splits into no segments.
    const bool plain = plainSegments(remotePath, &segments) &&
                       plainSegments(m_profile ? m_profile->projectFolder() : QString(), &projectSegments);
    // Exactly one folder below the project path: never the login folder, the project folder or above it.
    if (!m_profile || !netkit::isPlainFolderName(folderName) || !plain || segments.isEmpty() ||
        segments.last() != folderName || segments.mid(0, segments.size() - 1) != projectSegments) {
        emit directoryRemoved(false, tr("Refusing to remove \"%1\" on the server.").arg(remotePath));
        return;
    }
    // Below the log-in folder, as the upload put it, even when the path was written with a leading "/".
    const QString folder = segments.join(QLatin1Char('/'));
    run(
        QStringLiteral("Remove Folder"),
        [this, folder, folderName] { return m_library->removeDir(folder, folderName); },
        [this](bool success, const QString &reason) { emit directoryRemoved(success, reason); });
}

void FolderCommandRunner::renameDirectory(const QString &remotePath, const QString &oldName,
                                          const QString &newName)
{
    m_restart = [this, remotePath, oldName, newName] { renameDirectory(remotePath, oldName, newName); };
    QStringList segments;
    // Unlike removal, a rename is not tied to the project folder: any plain path whose last
    // segment is oldName is accepted.
    if (!netkit::isPlainFolderName(oldName) || !netkit::isPlainFolderName(newName) ||
        !plainSegments(remotePath, &segments) || segments.isEmpty() || segments.last() != oldName) {
        emit directoryRenamed(false, tr("Refusing to rename \"%1\" on the server.").arg(remotePath));
        return;
    }
    // A leading slash is dropped the same way, so "/a/b/old" becomes "a/b/old".
    const QString folder = segments.join(QLatin1Char('/'));
    run(
        QStringLiteral("Rename Folder"),
        [this, folder, oldName, newName] { return m_library->renameDir(folder, oldName, newName); },
        [this](bool success, const QString &reason) { emit directoryRenamed(success, reason); });
}
