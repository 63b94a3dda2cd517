/*
 * Implements the one object through which publishing reaches a server. connectToServer() takes a
 * given profile or the document's, builds the login URL, replaces the CFtpLibrary with a fresh one
 * wired to this object, and hands library and profile to the FolderCommandRunner.
 * connectionSettings() turns the profile plus what the user trusted in this run into the library's
 * settings, so trust takes effect only at the next connectToServer(). An untrusted server during a
 * folder command is asked about here and the command is restarted over a new connection; a stopped
 * upload job is answered through trustServer() and the questions the caller set.
 */
#include "publish/FtpUtil.h"

#include "FtpManager/CFtpLibrary.h"
#include "model/Document.h"
#include "publish/FtpProfileStore.h"
#include "publish/IncrementalUpload.h"

#include <QDebug>

// m_folders is a child of this object, so Qt deletes it with it.
FtpUtil::FtpUtil(QObject *parent) : QObject(parent), m_folders(new FolderCommandRunner(this))
{
    // Registering the list type lets it travel through queued connections and QVariant.
    qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
    // The lambda reads m_profile when it is called, not when it is set, so each later
    // connectToServer() changes its answer.
    m_folders->setLoginProblem([this] { return unreadPasswordProblem(); });
    // The runner's signals are forwarded, so callers connect to this object only.
    connect(m_folders, &FolderCommandRunner::waiting, this, &FtpUtil::waiting);
    connect(m_folders, &FolderCommandRunner::directoryListComplete, this, &FtpUtil::directoryListComplete);
    connect(m_folders, &FolderCommandRunner::directoryListFailed, this, &FtpUtil::directoryListFailed);
    connect(m_folders, &FolderCommandRunner::directoryMade, this, &FtpUtil::directoryMade);
    connect(m_folders, &FolderCommandRunner::writePermissionTested, this, &FtpUtil::writePermissionTested);
    connect(m_folders, &FolderCommandRunner::directoryRemoved, this, &FtpUtil::directoryRemoved);
    connect(m_folders, &FolderCommandRunner::directoryRenamed, this, &FtpUtil::directoryRenamed);
}

FtpUtil::~FtpUtil()
{
    // The runner lets go of the library before the library is closed.
    m_folders->setConnection(nullptr, std::nullopt);
    if (m_library) {
        // Disconnecting first keeps the closing library's signals from reaching an object being
        // destroyed; deleteLater leaves the deletion to the event loop.
        disconnect(m_library, nullptr, this, nullptr);
        m_library->disconnectFromServer();
        m_library->deleteLater();
    }
}

QString FtpUtil::inPlaceQuestionText(const QStringList &files)
{
    // With 13 files the text lists the first 10 names and then "and 3 more".
    constexpr int kNamesShown = 10;
    QStringList names = files.mid(0, kNamesShown);
    if (files.size() > kNamesShown)
        names << tr("and %n more", nullptr, int(files.size() - kNamesShown));
    return tr("The server does not allow files to be renamed, so these files can only be replaced in "
              "place:\n%1\n\nWhile a file is replaced in place it is incomplete on the server, and it stays "
              "so if the upload breaks off. Click Yes to replace them in place, or No to send none of "
              "them: their published copies stay as they are, and the upload ends without them.")
        .arg(names.join(QLatin1Char('\n')));
}

QString FtpUtil::retryQuestionText(netkit::FailureKind why)
{
    switch (why) {
    case netkit::FailureKind::ConnectionLost:
        return tr("Warning - Some files failed to upload because the connection to the server was lost.\r\n"
                  "Click Yes to retry these files at this time");
    case netkit::FailureKind::TimedOut:
        return tr("Warning - Some files failed to upload because the server did not answer in time.\r\n"
                  "Click Yes to retry these files at this time");
    // Covers ConnectionLimit and every other kind.
    default:
        return tr("Warning - Some files failed to upload due to too many connections.\r\n"
                  "Click Yes to retry these files at this time");
    }
}

void FtpUtil::setTrustedCertificate(const QSslCertificate &certificate)
{
    // A null certificate forgets the one trusted before.
    if (certificate.isNull())
        m_trustedCertificate.reset();
    else
        m_trustedCertificate = certificate;
}

// --- Profiles ----------------------------------------------------------------------------------------------

QString FtpUtil::settingsFilePath()
{
    return FtpProfileStore::defaultFilePath();
}

bool FtpUtil::loadFtpSettings(FtpInfoHash &infos, QString *errorText)
{
    // Each call builds a fresh store; nothing is cached between calls.
    return FtpProfileStore().load(infos, errorText);
}

FtpInfoHash FtpUtil::loadFtpSettings()
{
    FtpInfoHash infos;
    // Errors are dropped: an unreadable file gives an empty hash.
    FtpProfileStore().load(infos);
    return infos;
}

bool FtpUtil::saveFtpSettings(const FtpInfoHash &infos, QString *errorText, QString *noticeText)
{
    return FtpProfileStore().save(infos, errorText, noticeText);
}

QString FtpUtil::unreadPasswordsText(const FtpInfoHash &infos)
{
    return FtpProfileStore::unreadPasswordsText(infos);
}

bool FtpUtil::saveTrustedCertificate(const FtpInfoHash &infos)
{
    QString error;
    QString notice;
    // A failed write leaves no pin, so the certificate is asked about again in a later run.
    if (!saveFtpSettings(infos, &error, &notice)) {
        ServerTrust::tell(
            tr("The trusted certificate could not be stored, so it will be asked about again. %1")
                .arg(error));
        return false;
    }
    if (!notice.isEmpty())
        ServerTrust::tell(notice);
    return true;
}

bool FtpUtil::profileExists(const QString &profileId) const
{
    FtpInfo info;
    // The found record is discarded; only its presence counts.
    return FtpProfileStore().find(profileId, info);
}

bool FtpUtil::loadDocumentProfile(FtpInfo &info) const
{
    // m_document is a QPointer, so a destroyed document gives false like a missing profile.
    return m_document && FtpProfileStore().find(m_document->ftpProfileId(), info);
}

// --- Connection --------------------------------------------------------------------------------------------

void FtpUtil::connectToServer(const std::optional<FtpInfo> &profile)
{
    FtpInfo info;
    // A given profile leaves m_profileId alone; the document's profile sets it only when none was
    // set.
    if (profile) {
        info = *profile;
    } else if (!loadDocumentProfile(info)) {
        // Without a profile, the URL, m_profile and the library stay as they were.
        return;
    } else if (m_profileId.isEmpty()) {
        m_profileId = m_document->ftpProfileId();
    }
    m_profile = info;

    // A fresh URL, so nothing of an earlier profile carries over.
    m_url = QUrl();
    if (info.useLogin) {
        // DecodedMode takes the name and password literally, so QUrl encodes characters such as
        // '@' or ':' instead of parsing them.
        m_url.setUserName(info.userName, QUrl::DecodedMode);
        m_url.setPassword(info.password, QUrl::DecodedMode);
    } else {
        // Without the login details ticked the server gets an anonymous log-in, not the stored account.
        m_url.setUserName(QStringLiteral("anonymous"), QUrl::DecodedMode);
        m_url.setPassword(QStringLiteral("anonymous@"), QUrl::DecodedMode);
    }
    m_url.setHost(info.host, QUrl::DecodedMode);
    m_url.setPort(info.port);

    // Every call builds a new library, so no connection or settings of the old one are reused.
    if (m_library) {
        // Nothing of ours listens to the old library any more; a job on it has ended by now.
        disconnect(m_library, nullptr, this, nullptr);
        m_library->closeConnections();
        m_library->deleteLater();
    }
    m_library = new CFtpLibrary();
    connect(m_library, &CFtpLibrary::commandDone, this, &FtpUtil::commandDone);
    connect(m_library, &CFtpLibrary::certificateUntrusted, this, &FtpUtil::folderCertificateUntrusted);
    connect(m_library, &CFtpLibrary::hostKeyUntrusted, this, &FtpUtil::folderHostKeyUntrusted);
    // A profile without SSL drops a certificate trusted earlier, so it cannot reach a later
    // connection.
    if (!info.useSSL)
        m_trustedCertificate.reset();
    m_library->setConnectionSettings(connectionSettings(info));
    m_folders->setConnection(m_library, m_profile);
}

ConnectionSettings FtpUtil::connectionSettings(const FtpInfo &info) const
{
    ConnectionSettings settings;
    settings.url = m_url;
    settings.protocol = info.useSFTP ? ConnectionSettings::Protocol::Sftp : ConnectionSettings::Protocol::Ftp;
    // Example: useSSL true and explicitTLS false give Implicit; useSSL false gives None whatever
    // explicitTLS says.
    settings.tls = !info.useSSL       ? ConnectionSettings::Tls::None
                   : info.explicitTLS ? ConnectionSettings::Tls::Explicit
                                      : ConnectionSettings::Tls::Implicit;
    settings.passive = info.passive;
    settings.threadCount = info.threadCount;
    // Without the proxy ticked the proxy fields keep their ConnectionSettings defaults.
    if (info.useProxy) {
        settings.proxyHost = info.proxyHost;
        settings.proxyPort = info.proxyPort;
    }
    // A certificate trusted in this run stands before the profile's pin.
    if (m_trustedCertificate)
        settings.trustedCertificate = *m_trustedCertificate;
    else if (info.useSSL && !info.useSFTP && !info.trustedCertificateSha256.isEmpty())
        settings.trustedCertificateSha256 = QByteArray::fromHex(info.trustedCertificateSha256.toLatin1());
    // The record flag goes along only with a trusted key.
    if (!m_trustedHostKey.isEmpty()) {
        settings.trustedHostKey = m_trustedHostKey;
        settings.recordTrustedHostKey = m_recordTrustedHostKey;
    }
    return settings;
}

// --- Servers that cannot be verified -----------------------------------------------------------------------

void FtpUtil::folderCertificateUntrusted(const QSslError &sslError)
{
    // Signals that come while no folder command waits are ignored; an upload job on the library
    // asks its own owner.
    if (!m_folders->isWaiting())
        return;
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::Certificate;
    request.host = m_url.host();
    // A URL without a port reports 990 for implicit TLS and 21 otherwise.
    request.port = m_url.port(m_profile && m_profile->useSSL && !m_profile->explicitTLS ? 990 : 21);
    request.error = sslError;
    const QString stored = m_profile ? m_profile->trustedCertificateSha256 : QString();
    // Without a stored pin the question is a first one, not a change.
    request.changed = !stored.isEmpty() && stored != ServerTrust::certificateSha256(sslError.certificate());
    askFolderTrust(request);
}

void FtpUtil::folderHostKeyUntrusted(const QString &host, int port, const QString &fingerprint)
{
    if (!m_folders->isWaiting())
        return;
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::HostKey;
    request.host = host;
    request.port = port;
    request.hostKeyFingerprint = fingerprint;
    // An entry already in known-hosts for this host and port means the offered key differs from
    // it.
    request.changed = ServerTrust::knownHostsHasEntry(host, port);
    askFolderTrust(request);
}

// A folder command asks, and carries on over a new connection when the user trusts the server. (An upload
// job's own question is its owner's.)
void FtpUtil::askFolderTrust(const ServerTrustRequest &request)
{
    // The failed connection's later signals belong to a connection that is given up: nothing waits on them.
    disconnect(m_library, nullptr, this, nullptr);
    // The waiting command is held while the question is shown, then either refused or restarted.
    m_folders->hold();

    // A server that keeps showing new certificates is not asked about forever.
    const ServerTrustAnswer answer =
        ++m_trustQuestions > 3 ? ServerTrustAnswer::Reject : ServerTrust::ask(request);
    // Without a profile there is nothing to reconnect with, so even a trusted server ends the
    // command.
    if (!applyTrustAnswer(request, answer) || !m_profile) {
        m_folders->refuse(request.kind == ServerTrustRequest::Kind::Certificate
                              ? tr("The server's certificate is not trusted.")
                              : tr("The server's host key is not trusted."));
        return;
    }
    // The new library gets the trust just recorded through connectionSettings().
    connectToServer(m_profile);
    m_folders->restart();
}

bool FtpUtil::applyTrustAnswer(const ServerTrustRequest &request, ServerTrustAnswer answer)
{
    // A rejection changes no trust state.
    if (answer == ServerTrustAnswer::Reject)
        return false;
    if (request.kind == ServerTrustRequest::Kind::HostKey) {
        m_trustedHostKey = request.hostKeyFingerprint;
        // Only an "always" answer goes into the known-hosts file.
        m_recordTrustedHostKey = answer == ServerTrustAnswer::TrustAlways;
        return true;
    }
    qDebug() << "Accepted";
    // The certificate is trusted for this object on either answer; only "always" also pins its
    // fingerprint.
    setTrustedCertificate(request.error.certificate());
    if (answer == ServerTrustAnswer::TrustAlways)
        storeTrustedCertificate(ServerTrust::certificateSha256(request.error.certificate()));
    return true;
}

void FtpUtil::storeTrustedCertificate(const QString &sha256)
{
    if (m_profile) {
        // The in-memory profile takes the pin even if storing it fails.
        m_profile->trustedCertificateSha256 = sha256;
        FtpInfoHash profiles;
        // pinCertificate fills `profiles` with what to save; when it returns false nothing is
        // written.
        if (FtpProfileStore().pinCertificate(m_profileId, m_profile->host, m_profile->port, sha256,
                                             &profiles))
            saveTrustedCertificate(profiles);
    }
    // Emitted whether or not a profile was there to store it in.
    emit certificateAlwaysTrusted(sha256);
}

// A job stops for the question only when there is one; its owner starts it again once trusted.
bool FtpUtil::trustServer(const ServerTrustRequest &server, QString *errorText)
{
    bool trusted = false;
    if (server.kind == ServerTrustRequest::Kind::Certificate) {
        // The password is cleared from the address shown to the question.
        QUrl address = m_url;
        address.setPassword(QString());
        // Without a certificate question nothing is trusted; this path never pins, whatever the
        // question decides.
        trusted = m_certificateQuestion && m_certificateQuestion(server.error, address);
        if (trusted)
            setTrustedCertificate(server.error.certificate());
        *errorText = trusted ? QString() : tr("The server's certificate was not trusted.");
    } else {
        // The host-key answer goes through applyTrustAnswer(), so TrustAlways sets the record flag
        // and Reject gives false.
        trusted = m_hostKeyQuestion && applyTrustAnswer(server, m_hostKeyQuestion(server.host, server.port,
                                                                                  server.hostKeyFingerprint));
        *errorText = trusted ? QString() : tr("The server's host key was not trusted.");
    }
    return trusted;
}

// --- Upload job --------------------------------------------------------------------------------------------

void FtpUtil::startUpload(IncrementalUpload *job, const QString &folderPath,
                          const QStringList &excludePatterns)
{
    // A fresh library for each job; with no profile yet this loads the document's.
    connectToServer(m_profile);
    UploadRequest request;
    request.folderPath = folderPath;
    request.excludePatterns = excludePatterns;
    request.document = m_document;
    request.profile = m_profile;
    // Computed from the profile just loaded, so the job can end at once instead of logging in
    // without the password.
    request.loginProblem = unreadPasswordProblem();
    request.retryQuestion = m_retryQuestion;
    request.inPlaceQuestion = m_inPlaceQuestion;
    // A job stops for a trust question only when one is set to answer it.
    request.stopForUntrustedCertificate = bool(m_certificateQuestion);
    request.stopForUntrustedHostKey = bool(m_hostKeyQuestion);
    job->start(m_library, request);
}

// --- Folder commands ---------------------------------------------------------------------------------------

QString FtpUtil::currentDirectory() const
{
    // Empty before the first connectToServer().
    return m_library ? m_library->currentRemoteFolder() : QString();
}

QString FtpUtil::unreadPasswordProblem() const
{
    // Logging in without the password would only fail, and say less.
    if (!m_profile || !m_profile->useLogin || !m_profile->passwordUnread || !m_profile->password.isEmpty())
        return QString();
    // Without an id there is no entry to name, so a general text is given.
    if (m_profileId.isEmpty()) {
        return tr("The keyring could not be read (it may be locked), so this FTP profile has no password for "
                  "now. Unlock the keyring, or type the password again.");
    }
    // A one-entry hash puts this profile through the shared text.
    return unreadPasswordsText({{m_profileId, *m_profile}});
}

void FtpUtil::listDirectory(const QString &remoteFolder)
{
    // The runner does the command and answers through the signals forwarded in the constructor.
    m_folders->listDirectory(remoteFolder);
}

void FtpUtil::makeDirectory(const QString &remotePath)
{
    m_folders->makeDirectory(remotePath);
}

void FtpUtil::testWritePermission(const QString &remotePath, const QString &folderName)
{
    m_folders->testWritePermission(remotePath, folderName);
}

void FtpUtil::removeDirectory(const QString &remotePath, const QString &folderName)
{
    m_folders->removeDirectory(remotePath, folderName);
}

void FtpUtil::renameDirectory(const QString &remotePath, const QString &oldName, const QString &newName)
{
    m_folders->renameDirectory(remotePath, oldName, newName);
}
