#pragma once

#include "FtpManager/ConnectionSettings.h"
#include "FtpManager/QUrlInfo.h"
#include "model/Document.h"
#include "netkit/FailureKind.h"
#include "publish/FolderCommandRunner.h"
#include "publish/FtpInfo.h"
#include "publish/ServerTrust.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CFtpLibrary;
class IncrementalUpload;

// Publishing's one way to a server: the profiles (FtpProfileStore), the FTP transfer library built from a
// profile's ConnectionSettings, the folder commands over it (FolderCommandRunner) and the start of upload
// jobs (IncrementalUpload) on it. It keeps what they share: the profile, the library and what the user
// chose to trust, and asks the trust questions.
//
// Threads: an FtpUtil object, its parts and the CFtpLibrary it creates live on the thread that created it
// (the GUI thread for a publish run); every slot runs there and the library's signals come there. The
// static profile functions may be called from any thread that runs an event loop (the secret store answers
// through it). One object serves one publish run; it is not reused for a second one at the same time.
//
// An upload job belongs to its caller, which hears its end and progress from the job itself (see
// IncrementalUpload); this object only prepares the library and the request for it and answers the trust
// question a job stops for.
class FtpUtil : public QObject
{
    Q_OBJECT
public:
    explicit FtpUtil(QObject *parent = nullptr);
    ~FtpUtil() override;

    // --- Profiles ---------------------------------------------------------------------------------------
    // The library root's profile file, as FtpProfileStore reads and writes it.
    static QString settingsFilePath();
    static bool loadFtpSettings(FtpInfoHash &infos, QString *errorText = nullptr);
    // Every profile of the file; empty when it cannot be read.
    static FtpInfoHash loadFtpSettings();
    // `noticeText`: what the user should be told of where the passwords went (FtpProfileStore::save).
    static bool saveFtpSettings(const FtpInfoHash &infos, QString *errorText = nullptr,
                                QString *noticeText = nullptr);
    static QString unreadPasswordsText(const FtpInfoHash &infos);
    // Saves profiles that took the certificate the user chose to always trust; the user is told
    // (ServerTrust::tell) when the file could not be written or of where the passwords went.
    static bool saveTrustedCertificate(const FtpInfoHash &infos);
    bool profileExists(const QString &profileId) const;
    // The profile named by the document's "document.ftp.id"; false (record unchanged) when there is none.
    bool loadDocumentProfile(FtpInfo &info) const;

    // --- Upload -----------------------------------------------------------------------------------------
    void setDocument(Document *document) { m_document = document; }
    Document *document() const { return m_document; }
    // A server certificate or SFTP host key the user chose to trust, used by the next connection.
    void setTrustedCertificate(const QSslCertificate &certificate);
    // `record`: the key goes into the known-hosts file on use; else it is trusted by this object only.
    void setTrustedHostKey(const QString &fingerprint, bool record = true)
    {
        m_trustedHostKey = fingerprint;
        m_recordTrustedHostKey = record;
    }
    // The id under which the profile of connectToServer() is stored: "always trust" writes the trusted
    // certificate's fingerprint there. Taken from the document when connectToServer() loads its profile.
    void setProfileId(const QString &profileId) { m_profileId = profileId; }
    QString profileId() const { return m_profileId; }
    // The profile of the last connectToServer(), with what the user chose to trust since.
    std::optional<FtpInfo> profile() const { return m_profile; }
    // Asked when files failed at the end of a transfer call for a reason that sending them again may cure
    // (see UploadRequest::retryQuestion): true sends them again. Without one, failed files end the job at
    // once. Called on this object's thread; it may show a modal question.
    void setRetryQuestion(std::function<bool(netkit::FailureKind why, const QStringList &files)> question)
    {
        m_retryQuestion = std::move(question);
    }
    // The question for files that failed because of `why`: ConnectionLimit, ConnectionLost or TimedOut.
    static QString retryQuestionText(netkit::FailureKind why);
    // Asked once per job where the server refused to rename files into place (see
    // UploadRequest::inPlaceQuestion): true writes them over their live copies. Without one, such files fail.
    void setInPlaceQuestion(std::function<bool(const QStringList &files)> question)
    {
        m_inPlaceQuestion = std::move(question);
    }
    static QString inPlaceQuestionText(const QStringList &files);
    // Asked by trustServer() for a job that stopped while it connected, because the server's certificate
    // (FTPS) or host key (SFTP) cannot be verified: true trusts it for this object's later connections. A
    // host key trusted once is used by this object only; one trusted always goes into the known-hosts file in
    // place of the host's old key. Without a question such a server ends the job as a connection failure.
    void setCertificateQuestion(std::function<bool(const QSslError &error, const QUrl &address)> question)
    {
        m_certificateQuestion = std::move(question);
    }
    void setHostKeyQuestion(
        std::function<ServerTrustAnswer(const QString &host, int port, const QString &fingerprint)> question)
    {
        m_hostKeyQuestion = std::move(question);
    }

    // Prepares a fresh FTP library for the profile, or for the document's profile when none is given.
    void connectToServer(const std::optional<FtpInfo> &profile = std::nullopt);
    // Starts `job` on a fresh library for the profile of the last connectToServer() (the document's at
    // first), with what the user chose to trust and the questions set here. Connect to the job's signals
    // first: it may end before this returns. The job must outlive its run or be cancelled first.
    void startUpload(IncrementalUpload *job, const QString &folderPath,
                     const QStringList &excludePatterns = {});
    // For a job that ended with UploadResult::Status::ServerUntrusted: asks the question about `server`.
    // True when it is trusted now, and a job started again goes on; else `errorText` says why not.
    bool trustServer(const ServerTrustRequest &server, QString *errorText);

    // --- Folder commands (the profile wizard) -------------------------------------------------------------
    // Each needs connectToServer() first and ends with exactly one answer signal, at the latest when
    // folderCommandTimeoutMs() has passed without one. Paths are relative to the login folder.
    // Lists a folder: directoryListComplete (an empty folder as the single entry ".") or directoryListFailed.
    void listDirectory(const QString &remoteFolder);
    // Makes a folder (and missing parents): directoryMade.
    void makeDirectory(const QString &remotePath);
    // Makes the folder `remotePath` (whose last part is `folderName`) and removes it again as a plain empty
    // folder: writePermissionTested.
    void testWritePermission(const QString &remotePath, const QString &folderName);
    // A profile whose password the keyring did not give ends each of them at once with
    // unreadPasswordsText(), as an upload job does: logging in without it would only be refused.
    // Removes the published folder `remotePath` (the profile's project path, then `folderName`) with its
    // content: directoryRemoved. Refused without a server command for an empty or unsafe name, a path
    // that is not exactly that folder, or "." / ".." segments.
    void removeDirectory(const QString &remotePath, const QString &folderName);
    // Renames the folder `remotePath` (ending with `oldName`) to `newName` in the same parent:
    // directoryRenamed. Unsafe names are refused without a server command.
    void renameDirectory(const QString &remotePath, const QString &oldName, const QString &newName);
    // The folder the server reported at the last log-in.
    QString currentDirectory() const;
    static int folderCommandTimeoutMs() { return FolderCommandRunner::timeoutMs(); }
    static void setFolderCommandTimeoutMs(int milliseconds)
    {
        FolderCommandRunner::setTimeoutMs(milliseconds);
    }

    CFtpLibrary *library() const { return m_library; }

signals:
    void waiting(QString text);
    void commandDone(bool success, QString command, QString response);
    void directoryListComplete(QList<QUrlInfo> entries);
    void directoryListFailed(QString reason);
    void directoryMade(bool success, QString reason);
    void writePermissionTested(bool success, QString reason);
    void directoryRemoved(bool success, QString reason);
    void directoryRenamed(bool success, QString reason);
    // "Always trust" during a folder command: the certificate's fingerprint now belongs to the profile
    // (and is stored when the profile id names a stored profile).
    void certificateAlwaysTrusted(QString sha256);

private:
    ConnectionSettings connectionSettings(const FtpInfo &info) const;
    void folderCertificateUntrusted(const QSslError &sslError);
    void folderHostKeyUntrusted(const QString &host, int port, const QString &fingerprint);
    void askFolderTrust(const ServerTrustRequest &request);
    bool applyTrustAnswer(const ServerTrustRequest &request, ServerTrustAnswer answer);
    void storeTrustedCertificate(const QString &sha256);
    // The profile's password was in the keyring but could not be read: why it cannot log in, else empty.
    QString unreadPasswordProblem() const;

    QPointer<Document> m_document;
    CFtpLibrary *m_library = nullptr;
    std::optional<FtpInfo> m_profile;
    QUrl m_url;
    std::optional<QSslCertificate> m_trustedCertificate;
    QString m_trustedHostKey;
    bool m_recordTrustedHostKey = true;
    QString m_profileId;
    int m_trustQuestions = 0;
    std::function<bool(netkit::FailureKind, const QStringList &)> m_retryQuestion;
    std::function<bool(const QStringList &)> m_inPlaceQuestion;
    std::function<bool(const QSslError &, const QUrl &)> m_certificateQuestion;
    std::function<ServerTrustAnswer(const QString &, int, const QString &)> m_hostKeyQuestion;
    FolderCommandRunner *m_folders = nullptr;
};
