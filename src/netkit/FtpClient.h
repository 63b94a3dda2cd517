#pragma once

#include "netkit/NetKit.h"
#include "netkit/RemoteClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace netkit {

struct FtpEntry
{
    QString name;
    qint64 size = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    QString owner;
    QString group;
    QString permissions;    // nine characters "rwxr-x---"
    QDateTime lastModified; // invalid when the server gave none
};

// The error text of a server that refused AUTH TLS begins with this, followed by its reply.
inline constexpr char kTlsRefusedError[] = "the server does not offer TLS: ";

// An FTP/FTPS client over libcurl. One object is used by one thread at a time, except abortCurrent(),
// which any thread may call. Every call returns bool and keeps lastErrorText(). TLS servers are verified
// against the system store and the host name; a certificate pinned with setTrustedCertificate() is
// accepted by its SHA-256 fingerprint.
class FtpClient final : public RemoteClient
{
public:
    FtpClient();
    ~FtpClient() override;
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    void setHost(const QString &host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    void setTls(FtpTls tls) { m_tls = tls; }
    void setPassive(bool passive) { m_passive = passive; }
    // HTTP CONNECT proxy; an empty host means a direct connection. User and password are sent with Basic
    // authentication when the user is not empty.
    void setHttpProxy(const QString &host, int port, const QString &user = QString(),
                      const QString &password = QString());
    void setTimeouts(const Timeouts &timeouts) override { m_timeouts = timeouts; }
    void setTrustedCertificate(const QSslCertificate &certificate);
    // The same pin by the certificate's SHA-256 digest (raw bytes), as a profile keeps it.
    void setTrustedCertificateSha256(const QByteArray &digest) { m_verifyPin = digest; }
    // Called from the transfer thread with bytes done and the total (0 when unknown).
    void setProgressCallback(std::function<void(qint64, qint64)> callback) override
    {
        m_progress = std::move(callback);
    }

    // Resolves the host and opens a TCP connection to check that the server can be reached.
    bool connectOnly();
    // Logs in (TLS first when asked) and learns the login folder.
    bool login(const QString &user, const QString &password);
    bool isConnected() const override { return m_loggedIn; }
    bool disconnect() override;
    QString currentRemoteDir() const { return m_currentDir; }

    bool changeRemoteDir(const QString &path);
    bool createRemoteDir(const QString &name);
    bool removeRemoteDir(const QString &name);
    bool deleteRemoteFile(const QString &name);
    bool renameRemoteFile(const QString &from, const QString &to);
    // Deletes everything below the current folder; symbolic links are removed, never followed.
    bool deleteTree();
    // Entries of the current folder, without "." and "..", by MLSD where the server offers it, else by
    // LIST (Unix or MS-DOS style). An answer with lines but no line understood fails.
    bool listCurrentDir(QList<FtpEntry> *entries);
    // Entries of a folder (without "." and "..") listed on the control connection; false where the
    // server does not list that way, and the caller lists the folder as usual.
    bool statusListing(const QString &folder, QList<FtpEntry> *entries);
    // With `maxBytes` of 0 or more, a file longer than that fails as soon as the limit is passed.
    bool getFile(const QString &remotePath, const QString &localPath, qint64 maxBytes = -1);
    bool putFile(const QString &localPath, const QString &remotePath);
    // Uploads to `temporaryPath` and renames that to `remotePath` only after the server took the whole
    // file. Only where the server does not know RNFR or RNTO (500, 502) is the file sent under its own
    // name instead, and `note` says so. After any other refusal the file goes up under its own name only
    // where nothing is there nor aside, or where the user chose to replace files in place; otherwise it
    // fails alone, its live copy as it was or, where it moved aside and could not come back, named in the
    // error (missingLiveFileText). Sizes are read in binary type. A small
    // file whose name a fresh listing of its folder (or the folder's creation) showed to be free goes up
    // under its own name at once: no live file can be cut short there. Where the server has neither rename
    // nor SIZE, every file goes up under its own name, confirmed by a listing of its folder, and `note` says
    // once that uploads to this server are not atomic.
    bool putFileAtomically(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                           QString *note) override;
    // Removes `absoluteFolder` with everything below it; links are removed, never followed.
    bool removeTree(const QString &absoluteFolder) override;
    QString loginDir() const { return m_loginDir; }
    // Runs a folder plan: lines "c,<folder>" change to a folder, "d,<folder>" create one (an existing folder
    // is fine). Each finished line is appended to progressFile when that is not empty. `madeFolders` gets
    // the folders the plan made itself (absolute, clean): they are empty.
    bool putPlan(const QString &plan, const QString &progressFile, QStringList *madeFolders = nullptr);
    bool folderRefused() const override { return m_folderRefused; }
    bool credentialsAccepted() const override { return m_credentialsAccepted; }

    void abortCurrent() override;
    // A flag of the owner that, once set, aborts the current call and every later one.
    void setCancelFlag(const std::atomic_bool *flag) override { m_cancel = flag; }
    QString lastErrorText() const override { return m_lastError; }
    // Waits begun, over the client's life, while libcurl named no socket to wait on: each one holds a
    // request up for as long as it lasts.
    int blindWaits() const;
    // Waits, over the client's life, that ran their full length while a reply already stood on the
    // control connection: each one held a request up for nothing.
    int lateReplies() const;

    // After a failed connect or login over TLS: true when the server's certificate was not trusted, with
    // the certificate the server showed.
    bool certificateUntrusted() const { return m_certificateUntrusted; }
    QSslCertificate peerCertificate() const { return m_peerCertificate; }

    // The transfer library's calls (RemoteClient).
    void setServer(const ServerOptions &options) override;
    bool open() override { return connectOnly(); }
    bool logIn(const QString &user, const QString &password, QString *home) override;
    std::optional<QSslCertificate> untrustedCertificate() const override;
    bool refusedAtConnectionLimit(int *limit) const override;
    QString workingFolder() const override { return m_currentDir; }
    // Lists by changing to the folder, which later relative paths then start from.
    bool listFolder(const QString &folder, QList<RemoteEntry> *entries) override;
    // On the control connection (STAT), with no data connection to open.
    bool quickListing(const QString &folder, QList<RemoteEntry> *entries) override;
    bool createFolder(const QString &folder) override { return createRemoteDir(folder); }
    bool makeFolders(const QStringList &planLines, QStringList *made) override;
    bool removeFolder(const QString &folder) override { return removeRemoteDir(folder); }
    bool removeFile(const QString &path) override { return deleteRemoteFile(path); }
    bool renamePath(const QString &from, const QString &to) override { return renameRemoteFile(from, to); }
    void setReplaceInPlace(bool inPlace) override
    {
        m_replaceInPlace = inPlace;
        m_refusedAfterInPlaceChosen = m_refusedAfterInPlaceChosen && inPlace;
    }
    bool downloadFile(const QString &remotePath, const QString &localPath, qint64 maxBytes = -1) override
    {
        return getFile(remotePath, localPath, maxBytes);
    }

    // Used by the libcurl callbacks.
    struct VerifyState;
    struct Handle;

private:
    struct Request;
    bool perform(Request &request);
    bool runCommands(const QStringList &commands);
    qsizetype commandsCarriedOut(const QStringList &commands);
    bool entryOf(const QString &absolutePath, std::optional<FtpEntry> *entry);
    bool listFolder(const QString &absoluteFolder, QList<FtpEntry> *entries, bool *linksMarked = nullptr);
    void learnListCommand();
    bool mayList(const QString &folder);
    bool remoteSize(const QString &absolutePath, qint64 *size);
    bool sizeByListing(const QString &absolutePath, qint64 *size);
    bool sizeAfterRefusal(const QString &absolutePath, qint64 *size);
    bool placeFile(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                   QString *note);
    bool putNewFile(QFile &source, const QString &target);
    bool replaceMovedAside(const QString &target, const QString &temporary, const QString &aside,
                           QString *note);
    std::optional<bool> putWithoutRename(QFile &source, const QString &target, const QString &aside,
                                         QString *note, const QString &temporary = QString(),
                                         const QString &refusal = QString());
    bool putUnderOwnName(QFile &source, const QString &target, QString *note);
    bool renamesForbidden(const QString &temporary, const QString &target, const QString &refusal);
    QString renameRefusal(const QString &temporary, const QString &target, const QString &refusal);
    void forgetServerTraits();
    QString serverKey() const;
    bool planRemoval(const QString &absoluteFolder, int depth, QStringList *commands);
    bool deleteBelow(const QString &absoluteFolder);
    QByteArray urlFor(const QString &absolutePath, bool folder) const;
    bool refuseName(const QString &name);
    void beginCall();
    void setError(const QString &text);

    std::unique_ptr<Handle> m_handle;
    std::unique_ptr<VerifyState> m_verify;
    QByteArray m_verifyPin;
    QString m_host;
    int m_port = 21;
    FtpTls m_tls = FtpTls::None;
    bool m_passive = true;
    QString m_proxyHost;
    int m_proxyPort = 8080;
    QString m_proxyUser;
    QString m_proxyPassword;
    Timeouts m_timeouts;
    QString m_user;
    QString m_password;
    std::atomic_bool m_loggedIn{false};
    QString m_loginDir;
    QString m_currentDir;
    QString m_lastError;
    bool m_certificateUntrusted = false;
    // The last request's transfer went through but a command sent after it failed.
    bool m_postQuoteFailed = false;
    // Files that are surely new go up under their own name; off once the server has no SIZE to confirm them.
    bool m_directUploads = true;
    // What this server lacks, learnt from its refusals: sizes then come from listings, and without either
    // a file can only go up under its own name.
    bool m_sizeMissing = false;
    bool m_renameMissing = false;
    // Renames onto an existing name are refused here: a live file moves aside at once.
    bool m_replaceRefused = false;
    // A rename was refused on this log-in: files with nothing to protect go up under their own names.
    bool m_renameRefused = false;
    QString m_renameRefusal; // the server's reply to it
    // The file being sent has an empty live name and its copy aside, which goes once the file is in.
    bool m_asideWaits = false;
    // A rename onto a free name was refused too, for good: this server renames nothing here.
    bool m_renamesForbidden = false;
    // A rename was carried out on this log-in: the server renames.
    bool m_renameWorked = false;
    // The last failed command may have acted: its reply was lost and the server's files could not be
    // looked at.
    bool m_outcomeUnknown = false;
    // The user chose to let files that cannot be renamed into place be written over in place.
    bool m_replaceInPlace = false;
    // A rename was refused on this log-in after that choice: files go in place without trying it.
    bool m_refusedAfterInPlaceChosen = false;
    bool m_notAtomicNoted = false;
    bool m_folderRefused = false;
    bool m_credentialsAccepted = false;
    // How folders are listed here: MLSD where the server offers it (FEAT), else LIST.
    enum class ListCommand { Unknown, Mlsd, List };
    ListCommand m_listCommand = ListCommand::Unknown;
    QSslCertificate m_peerCertificate;
    std::atomic_bool m_abort{false};
    const std::atomic_bool *m_cancel = nullptr;
    std::function<void(qint64, qint64)> m_progress;
};

} // namespace netkit
