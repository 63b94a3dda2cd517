#pragma once

#include "netkit/NetKit.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace netkit {

// One entry of a folder listing, whichever protocol listed it.
struct RemoteEntry
{
    QString name;
    qint64 size = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    QString owner;
    QString group;
    int permissions = 0;    // the nine bits of owner, group and others (0 when the server gave none)
    QDateTime lastModified; // invalid when the server gave none
};

// How to reach a server. Each protocol takes the parts that apply to it.
struct ServerOptions
{
    QString host;
    int port = 0;
    FtpTls tls = FtpTls::None;
    bool passive = true;
    QString proxyHost; // HTTP CONNECT proxy; empty for a direct connection
    int proxyPort = 8080;
    QSslCertificate trustedCertificate;
    QByteArray trustedCertificateSha256;
    QString knownHostsFile;
    QString trustedHostKey;
    bool recordTrustedHostKey = true;
};

// What the transfer library asks of a server, over FTP, FTPS or SFTP alike: FtpClient and SftpClient
// implement it. Paths are absolute. Every call returns bool and keeps lastErrorText(). One object is used
// by one thread at a time, except abortCurrent(), which any thread may call.
class RemoteClient
{
public:
    virtual ~RemoteClient() = default;

    virtual void setServer(const ServerOptions &options) = 0;
    virtual void setTimeouts(const Timeouts &timeouts) = 0;
    // A flag of the owner that, once set, aborts the current call and every later one.
    virtual void setCancelFlag(const std::atomic_bool *flag) = 0;
    // Bytes done and the total (0 when unknown) of the file under way, called on the calling thread.
    virtual void setProgressCallback(std::function<void(qint64, qint64)> callback) = 0;

    // Reaches the server of setServer().
    virtual bool open() = 0;
    // Logs in; `home` gets the folder the server starts in (empty when it does not say).
    virtual bool logIn(const QString &user, const QString &password, QString *home) = 0;
    virtual bool isConnected() const = 0;
    virtual bool disconnect() = 0;
    virtual void abortCurrent() = 0;
    virtual QString lastErrorText() const = 0;

    // A log-in that may serve a later job: connected, never aborted, and every failure so far an answer of
    // the server to one request, not a broken or timed-out connection. Only SFTP sessions are kept.
    virtual bool isReusable() const { return false; }
    // Before an idle log-in serves again: true when the server is still trusted as it was (the known-hosts
    // file may have changed meanwhile) and still answers one round trip within `timeoutMs`. A connection
    // closed meanwhile shows at once, a silent one after the wait.
    virtual bool stillUsable(int timeoutMs)
    {
        Q_UNUSED(timeoutMs)
        return false;
    }

    // After a failed open(): the fingerprint ("SHA256:<base64>") of a host key that is not trusted.
    virtual std::optional<QString> untrustedHostKey() const { return std::nullopt; }
    // After a failed logIn(): the certificate the server showed, when that was what failed.
    virtual std::optional<QSslCertificate> untrustedCertificate() const { return std::nullopt; }
    // After a failed logIn(): the server took the user name and password, and what failed came after (the
    // connection dropped): no refused log-in.
    virtual bool credentialsAccepted() const { return false; }
    // After a failed logIn(): the server turned the connection away at its limit; `limit` gets the number
    // its reply named, or 0.
    virtual bool refusedAtConnectionLimit(int *limit) const
    {
        Q_UNUSED(limit)
        return false;
    }

    // Where the caller's relative paths start: the folder the last listing reached on FTP, the log-in
    // folder on SFTP.
    virtual QString workingFolder() const = 0;
    // A folder's entries without "." and ".."; a failure may leave the entries read before it.
    virtual bool listFolder(const QString &folder, QList<RemoteEntry> *entries) = 0;
    // A listing that costs less than listFolder() where the server offers one; false where it does not,
    // and the caller lists as usual.
    virtual bool quickListing(const QString &folder, QList<RemoteEntry> *entries) = 0;
    virtual bool createFolder(const QString &folder) = 0;
    // Runs a folder plan: "c,<folder>" lines change to a folder, "d,<folder>" lines make one (one that is
    // there is fine). `made` gets the folders made by the plan (absolute, clean): they are empty.
    virtual bool makeFolders(const QStringList &planLines, QStringList *made) = 0;
    // After a failed makeFolders(): the server answered that a folder of the plan is not there or may not
    // be made, and the connection is fine; lastErrorText() names the folder and gives the answer.
    virtual bool folderRefused() const { return false; }
    virtual bool removeFolder(const QString &folder) = 0;
    virtual bool removeFile(const QString &path) = 0;
    virtual bool renamePath(const QString &from, const QString &to) = 0;
    // Removes `folder` and everything below it. The whole tree is listed first: a listed name that is not
    // one plain segment stops the removal before anything goes. Links are removed, never followed.
    virtual bool removeTree(const QString &folder) = 0;
    // With `maxBytes` of 0 or more, a file longer than that fails as soon as the limit is passed.
    virtual bool downloadFile(const QString &remotePath, const QString &localPath, qint64 maxBytes = -1) = 0;
    // Where the server refuses to rename a file into place, write it over its live copy instead: the
    // user's choice for one publication, never the client's. Off until set.
    virtual void setReplaceInPlace(bool inPlace) = 0;
    // Sends the file under `temporaryPath` and renames it into place once it arrived whole, so that no
    // live file is ever cut short; once a live file has moved aside, only a rename brings a whole file
    // under its name. Where the server does not know renames, `note` says how it went instead. A file
    // with nothing under its name nor aside goes up under its own name where the server refuses renames.
    virtual bool putFileAtomically(const QString &localPath, const QString &remotePath,
                                   const QString &temporaryPath, QString *note) = 0;
};

} // namespace netkit
