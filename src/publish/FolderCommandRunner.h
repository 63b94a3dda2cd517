#pragma once

#include "FtpManager/QUrlInfo.h"
#include "publish/FtpInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class CFtpLibrary;

// The profile wizard's folder commands over a transfer library, one at a time: each ends with exactly one
// answer signal, at the latest when timeoutMs() has passed without one; a newer command gives up the one
// still waiting. Paths are relative to the login folder.
//
// A server that cannot be verified is its owner's question: the owner holds the command (hold()), and
// either runs it again over a new connection (restart()) or refuses it.
//
// Threads: the runner and its library live on one thread; the library's signals arrive queued.
class FolderCommandRunner : public QObject
{
    Q_OBJECT
public:
    explicit FolderCommandRunner(QObject *parent = nullptr);

    // The library and profile of the commands from now on; a command still waiting hears nothing more
    // from the old library.
    void setConnection(CFtpLibrary *library, const std::optional<FtpInfo> &profile);
    // Why the profile cannot log in (its password was not read), or empty: such a command ends at once.
    void setLoginProblem(std::function<QString()> problem) { m_loginProblem = std::move(problem); }

    // directoryListComplete (an empty folder as the single entry ".") or directoryListFailed.
    void listDirectory(const QString &remoteFolder);
    // Makes a folder (and missing parents): directoryMade.
    void makeDirectory(const QString &remotePath);
    // Makes the folder `remotePath` (whose last part is `folderName`) and removes it again as a plain
    // empty folder: writePermissionTested.
    void testWritePermission(const QString &remotePath, const QString &folderName);
    // Removes the published folder `remotePath` (the profile's project path, then `folderName`) with its
    // content: directoryRemoved. Refused without a server command for an empty or unsafe name, a path
    // that is not exactly that folder, or "." / ".." segments.
    void removeDirectory(const QString &remotePath, const QString &folderName);
    // Renames the folder `remotePath` (ending with `oldName`) to `newName` in the same parent:
    // directoryRenamed. Unsafe names are refused without a server command.
    void renameDirectory(const QString &remotePath, const QString &oldName, const QString &newName);

    // A command waits for its answer.
    bool isWaiting() const { return bool(m_done); }
    // Stops waiting without an answer yet: the command is then either restarted or refused.
    void hold();
    void restart();
    void refuse(const QString &reason);

    static int timeoutMs() { return s_timeoutMs; }
    static void setTimeoutMs(int milliseconds) { s_timeoutMs = milliseconds; }

signals:
    void waiting(const QString &text);
    void directoryListComplete(const QList<QUrlInfo> &entries);
    void directoryListFailed(const QString &reason);
    void directoryMade(bool success, const QString &reason);
    void writePermissionTested(bool success, const QString &reason);
    void directoryRemoved(bool success, const QString &reason);
    void directoryRenamed(bool success, const QString &reason);

private:
    using Answer = std::function<void(bool success, const QString &reason)>;

    void startWait(const Answer &done);
    void endWait(bool success, const QString &reason);
    void dropConnections();
    // Runs a library command that answers with commandDone under the name `command`.
    void run(const QString &command, const std::function<bool()> &start, const Answer &done);
    QString loginProblem() const { return m_loginProblem ? m_loginProblem() : QString(); }

    QPointer<CFtpLibrary> m_library;
    std::optional<FtpInfo> m_profile;
    std::function<QString()> m_loginProblem;
    // The command under way: its answer, the connections that deliver it, its deadline and how to run it
    // again.
    Answer m_done;
    Answer m_held;
    std::function<void()> m_restart;
    QList<QMetaObject::Connection> m_connections;
    QTimer m_timer;
    QTimer m_waitTimer;
    int m_serial = 0;
    inline static int s_timeoutMs = 75000;
};
