#pragma once

#include "netkit/NetKit.h"
#include "netkit/RemoteClient.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct ssh_channel_struct;
struct sftp_file_struct;
class QFile;

namespace netkit {

struct SftpEntry
{
    QString name;
    qint64 size = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    QString owner;
    QString group;
    int permissions = 0;
    QDateTime lastModified;
};

// An SFTP client over libssh. One object is used by one thread at a time, except abortCurrent(). Every
// call returns bool and keeps lastErrorText(). The server's host key must be in the known-hosts file or
// match the fingerprint given to setTrustedHostKey(); a trusted key is then recorded in the file (unless
// setRecordTrustedHostKey(false)), in place of any other key the file held for that host.
class SftpClient final : public RemoteClient
{
public:
    SftpClient();
    ~SftpClient() override;
    SftpClient(const SftpClient &) = delete;
    SftpClient &operator=(const SftpClient &) = delete;

    void setHttpProxy(const QString &host, int port, const QString &user = QString(),
                      const QString &password = QString());
    void setTimeouts(const Timeouts &timeouts) override { m_timeouts = timeouts; }
    void setKnownHostsFile(const QString &path) { m_knownHostsFile = path; }
    // "SHA256:<base64>" as ssh-keygen -l prints it.
    void setTrustedHostKey(const QString &fingerprint) { m_trustedHostKey = fingerprint; }
    // False: a key trusted for this connection only is not written to the known-hosts file.
    void setRecordTrustedHostKey(bool record) { m_recordTrustedHostKey = record; }

    bool connect(const QString &host, int port);
    bool authenticatePassword(const QString &user, const QString &password);
    bool initializeSftp();
    bool realPath(const QString &path, QString *resolved);

    // Folder reading in three steps, like the server protocol: a handle, its entries, closing it.
    bool openDir(const QString &path, int *handle);
    bool readDir(int handle, QList<SftpEntry> *entries);
    bool closeHandle(int handle);

    bool createDir(const QString &path);
    bool removeDir(const QString &path);
    bool removeFile(const QString &path) override;
    bool rename(const QString &from, const QString &to);
    // Renames onto an existing file in one step where the server offers that; otherwise a plain rename.
    // `status` gets the SFTP status of a refusal, or -1 when the server gave none.
    bool replacingRename(const QString &from, const QString &to, int *status);
    bool isPlainFile(const QString &path);
    enum class Entry { Missing, File, Other, Unknown };
    Entry entryAt(const QString &path);
    // With `maxBytes` of 0 or more, a file longer than that fails as soon as the limit is passed.
    bool downloadFile(const QString &remotePath, const QString &localPath, qint64 maxBytes = -1) override;
    bool uploadFile(const QString &remotePath, const QString &localPath);

    // Stops the current call from any thread. A call blocked in the SSH layer is freed by shutting the
    // connection down, which ends the session as well.
    void abortCurrent() override;
    // Called from the calling thread with bytes done and the total while a file goes up.
    void setProgressCallback(std::function<void(qint64, qint64)> callback) override
    {
        m_progress = std::move(callback);
    }
    // A flag of the owner that, once set, aborts the current call and every later transfer.
    void setCancelFlag(const std::atomic_bool *flag) override { m_cancel = flag; }
    bool isConnected() const override;
    bool isReusable() const override;
    bool stillUsable(int timeoutMs) override;
    bool disconnect() override;
    QString lastErrorText() const override { return m_lastError; }

    // After a failed connect: true when the host key was unknown or changed, with its fingerprint.
    bool hostKeyUntrusted() const { return m_hostKeyUntrusted; }
    QString hostKeyFingerprint() const { return m_hostKeyFingerprint; }

    // The transfer library's calls (RemoteClient).
    void setServer(const ServerOptions &options) override;
    bool open() override { return connect(m_serverHost, m_serverPort); }
    bool logIn(const QString &user, const QString &password, QString *home) override;
    std::optional<QString> untrustedHostKey() const override;
    QString workingFolder() const override { return m_homeFolder; }
    bool listFolder(const QString &folder, QList<RemoteEntry> *entries) override;
    // SFTP lists on the channel that is open anyway.
    bool quickListing(const QString &folder, QList<RemoteEntry> *entries) override
    {
        return listFolder(folder, entries);
    }
    bool createFolder(const QString &folder) override { return createDir(folder); }
    // Each folder on its own ("c" lines are not needed: the paths are absolute).
    bool makeFolders(const QStringList &planLines, QStringList *made) override;
    bool folderRefused() const override { return m_folderRefused; }
    bool credentialsAccepted() const override { return m_credentialsAccepted; }
    bool removeFolder(const QString &folder) override { return removeDir(folder); }
    bool renamePath(const QString &from, const QString &to) override { return rename(from, to); }
    bool removeTree(const QString &folder) override;
    bool putFileAtomically(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                           QString *note) override;

    void setReplaceInPlace(bool inPlace) override { m_replaceInPlace = inPlace; }

private:
    struct Removal
    {
        QString path;
        bool folder = false;
    };
    bool planRemoval(const QString &folder, int depth, QList<Removal> *steps);
    bool fail(const QString &text);
    static QString statusText(int code, const QString &serverWords);
    // The file's bytes to an open remote file, several writes at a time. `refusal` gets the status code of
    // a write the server refused, or 0.
    bool writeFile(struct sftp_file_struct *remote, QFile *local, quint32 *refusal);
    // The server offers statvfs@openssh.com and says its disk at `path` has less room than `bytes`.
    bool diskFullAt(const QString &path, qint64 bytes);
    bool failSftp(const QString &what);
    bool checkHostKey();
    bool admitHostKey();
    struct ssh_channel_struct *openSessionChannel();
    void resetSession();
    bool refusePath(const QString &path);
    void beginCall();

    struct Session;
    std::unique_ptr<Session> m_session;
    QString m_proxyHost;
    int m_proxyPort = 8080;
    QString m_proxyUser;
    QString m_proxyPassword;
    Timeouts m_timeouts;
    QString m_knownHostsFile;
    QString m_serverHost; // of setServer()
    int m_serverPort = 22;
    QString m_homeFolder; // the log-in folder, for workingFolder()
    QString m_host;       // of the last connect()
    int m_port = 22;
    QString m_user; // of the last log-in
    QString m_trustedHostKey;
    bool m_recordTrustedHostKey = true;
    QString m_lastError;
    bool m_hostKeyUntrusted = false;
    QString m_hostKeyFingerprint;
    bool aborted() const { return m_abort.load() || (m_cancel && m_cancel->load()); }
    bool putNewFile(const QString &remotePath, const QString &localPath);
    std::optional<bool> putWithoutRename(const QString &localPath, const QString &remotePath,
                                         const QString &aside, const QString &temporaryPath = QString(),
                                         const QString &refusal = QString());
    bool writeInPlace(const QString &remotePath, const QString &localPath);
    bool renamesForbidden(const QString &temporaryPath, const QString &remotePath, const QString &refusal);
    bool placeFile(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                   QString *note);
    QString serverKey() const;
    QString renameRefusal(const QString &temporaryPath, const QString &remotePath, const QString &refusal);

    std::atomic_bool m_abort{false};
    // The connection failed or was aborted: its state is not known, so it never serves another job.
    std::atomic_bool m_unsound{false};
    bool m_replaceInPlace = false;
    bool m_folderRefused = false;
    bool m_credentialsAccepted = false;
    const std::atomic_bool *m_cancel = nullptr;
    std::function<void(qint64, qint64)> m_progress;
    mutable QMutex m_socketMutex; // guards m_socket and m_session against use after close
    int m_socket = -1;
};

} // namespace netkit
