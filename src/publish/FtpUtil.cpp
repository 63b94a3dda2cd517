#include "publish/FtpUtil.h"

#include "FtpManager/CFtpLibrary.h"
#include "model/Document.h"
#include "model/FileHelpers.h"
#include "model/JsonTree.h"
#include "netkit/NetKit.h"
#include "publish/FtpProfileStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <numeric>

#include <sys/stat.h>

namespace {

const QString kChecksumFileName = QStringLiteral("crc.json");
const QString kWaitingText = QStringLiteral("Waiting on response from server...");
// How long a cancelled transfer may take to confirm before the connections are simply closed.
constexpr int kCancelGraceMs = 10000;

// The table of the reflected CCITT polynomial, as ISO 3309 (HDLC) uses it.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

// Tables to take eight bytes a step: entry k of a byte is its CRC followed by k zero bytes.
constexpr std::array<std::array<quint16, 256>, 8> makeSlicedCrcTables()
{
    std::array<std::array<quint16, 256>, 8> tables{};
    tables[0] = makeCrcTable();
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i) {
            const quint16 previous = tables[k - 1][i];
            tables[k][i] = quint16((previous >> 8) ^ tables[0][previous & 0xff]);
        }
    }
    return tables;
}
constexpr std::array<std::array<quint16, 256>, 8> kSlicedCrcTables = makeSlicedCrcTables();

quint16 updateCrc(quint16 crc, const uchar *bytes, qint64 length)
{
    const auto &t = kSlicedCrcTables;
    for (; length >= 8; bytes += 8, length -= 8) {
        const quint16 low = quint16(crc ^ (bytes[0] | (bytes[1] << 8)));
        crc = quint16(t[7][low & 0xff] ^ t[6][low >> 8] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^ t[3][bytes[4]] ^
                      t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    for (; length > 0; ++bytes, --length)
        crc = quint16((crc >> 8) ^ kCrcTable[(crc ^ *bytes) & 0xff]);
    return crc;
}

// What the transfer library never sends: its own log folders, "DO_NOT_UPLOAD" folders and ".log" files.
bool isNeverSent(const QString &relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    for (int i = 1; i + 1 < parts.size(); ++i) {
        if (parts.at(i).compare(QLatin1String("logs"), Qt::CaseInsensitive) == 0 ||
            parts.at(i).compare(QLatin1String("DO_NOT_UPLOAD"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return relativePath.endsWith(QLatin1String(".log"), Qt::CaseInsensitive);
}

// When a file was last changed, in UTC: QFileInfo's local time costs more than the look at the file itself
// and takes a lock that every thread shares.
// A file's size and modification time in one system call (each file is looked at again after the server
// has answered); a size of -1 for a file that cannot be looked at.
struct FileStamp
{
    qint64 size = -1;
    qint64 changedNs = 0;
};

FileStamp fileStamp(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// The stamps of many files, looked at side by side in a few runs of files: a task per file cost more than
// the look itself.
QList<FileStamp> fileStamps(const QString &base, const QStringList &files)
{
    QList<FileStamp> stamps(files.size());
    FileStamp *const stamped = stamps.data();
    const qsizetype runs = std::clamp<qsizetype>(files.size() / 64, 1, QThread::idealThreadCount());
    QList<qsizetype> starts(runs);
    std::iota(starts.begin(), starts.end(), 0);
    QtConcurrent::blockingMap(starts, [&](qsizetype start) {
        for (qsizetype i = start; i < files.size(); i += runs)
            stamped[i] = fileStamp(base + files.at(i));
    });
    return stamps;
}

} // namespace

FtpUtil::FtpUtil(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
    m_waitTimer.setInterval(1500);
    connect(&m_waitTimer, &QTimer::timeout, this, &FtpUtil::slotSleepTimer);
    m_cancelTimer.setSingleShot(true);
    m_cancelTimer.setInterval(kCancelGraceMs);
    connect(&m_cancelTimer, &QTimer::timeout, this, [this] {
        qWarning() << "FtpUtil: the cancel was not confirmed in time; closing the connections";
        if (m_library)
            m_library->closeConnections();
        endCancelled();
    });
    m_folderTimer.setSingleShot(true);
    connect(&m_folderTimer, &QTimer::timeout, this,
            [this] { endFolderWait(false, tr("The server did not answer in time (timed out).")); });
}

FtpUtil::~FtpUtil()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_folderConnections))
        disconnect(connection);
    if (m_library) {
        disconnect(m_library, nullptr, this, nullptr);
        m_library->disconnectFromServer();
        m_library->deleteLater();
    }
}

QString FtpUtil::retryQuestionText()
{
    return tr("Warning - Some files failed to upload due to too many connections.\r\n"
              "Click Yes to retry these files at this time");
}

void FtpUtil::setTrustedCertificate(const QSslCertificate &certificate)
{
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
    return FtpProfileStore().load(infos, errorText);
}

FtpInfoHash FtpUtil::loadFtpSettings()
{
    FtpInfoHash infos;
    FtpProfileStore().load(infos);
    return infos;
}

bool FtpUtil::saveFtpSettings(const FtpInfoHash &infos, QString *errorText)
{
    return FtpProfileStore().save(infos, errorText);
}

QString FtpUtil::unreadPasswordsText(const FtpInfoHash &infos)
{
    return FtpProfileStore::unreadPasswordsText(infos);
}

bool FtpUtil::saveTrustedCertificate(const FtpInfoHash &infos)
{
    QString error;
    if (!saveFtpSettings(infos, &error)) {
        ServerTrust::tell(
            tr("The trusted certificate could not be stored, so it will be asked about again. %1")
                .arg(error));
        return false;
    }
    const QString unread = unreadPasswordsText(infos);
    if (!unread.isEmpty())
        ServerTrust::tell(unread);
    return true;
}

bool FtpUtil::profileExists(const QString &profileId) const
{
    FtpInfo info;
    return FtpProfileStore().find(profileId, info);
}

bool FtpUtil::loadDocumentProfile(FtpInfo &info) const
{
    return m_document && FtpProfileStore().find(m_document->ftpProfileId(), info);
}

// --- Checksums ---------------------------------------------------------------------------------------------

bool FtpUtil::fileChecksum(const QString &path, quint16 *crc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    quint16 value = 0xffff;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        value = updateCrc(value, reinterpret_cast<const uchar *>(buffer.constData()), read);
    }
    *crc = quint16(~value);
    return true;
}

bool FtpUtil::readCrcFile(const QString &path, QHash<QString, quint16> &crcs)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    // Read while the whole re-publication waits: the fast reader first, Qt's for what it does not take.
    JsonTree tree;
    if (tree.parse(text)) {
        const JsonNode *array = tree.root().member("fileCrcs");
        if (!array || !array->isArray())
            return true;
        for (const JsonNode &entry : array->values()) {
            const JsonNode *name = entry.member("file");
            const JsonNode *crc = entry.member("crc");
            if (name && crc)
                crcs.insert(name->toString(), quint16(crc->toJsonValue().toInt()));
        }
        return true;
    }
    const QJsonArray array = QJsonDocument::fromJson(text).object().value("fileCrcs").toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        if (!object.contains(QStringLiteral("file")) || !object.contains(QStringLiteral("crc")))
            continue;
        crcs.insert(object.value(QStringLiteral("file")).toString(),
                    quint16(object.value(QStringLiteral("crc")).toInt()));
    }
    return true;
}

QByteArray FtpUtil::crcFileContent(const QHash<QString, quint16> &crcs)
{
    QJsonArray array;
    for (auto it = crcs.cbegin(); it != crcs.cend(); ++it)
        array.append(QJsonObject{{"file", it.key()}, {"crc", int(qint16(it.value()))}});
    return QJsonDocument(QJsonObject{{"fileCrcs", array}}).toJson(QJsonDocument::Indented);
}

bool FtpUtil::writeCrcFile(const QString &path, const QHash<QString, quint16> &crcs)
{
    return writeCrcContent(path, crcFileContent(crcs));
}

bool FtpUtil::writeCrcContent(const QString &path, const QByteArray &bytes)
{
    // Made anew for every publication and sent only when written whole: waiting for the disk to keep it
    // (as a save does) cost more than the rest of a small re-publication.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        qWarning() << "Couldn't open save file.";
        return false;
    }
    return true;
}

// --- Connection --------------------------------------------------------------------------------------------

void FtpUtil::connectToServer(const std::optional<FtpInfo> &profile)
{
    FtpInfo info;
    if (profile) {
        info = *profile;
    } else if (!loadDocumentProfile(info)) {
        return;
    } else if (m_profileId.isEmpty()) {
        m_profileId = m_document->ftpProfileId();
    }
    m_profile = info;

    m_url = QUrl();
    if (info.useLogin) {
        m_url.setUserName(info.userName, QUrl::DecodedMode);
        m_url.setPassword(info.password, QUrl::DecodedMode);
    } else {
        // Without the login details ticked the server gets an anonymous log-in, not the stored account.
        m_url.setUserName(QStringLiteral("anonymous"), QUrl::DecodedMode);
        m_url.setPassword(QStringLiteral("anonymous@"), QUrl::DecodedMode);
    }
    m_url.setHost(info.host, QUrl::DecodedMode);
    m_url.setPort(info.port);

    if (m_library) {
        disconnect(m_library, nullptr, this, nullptr);
        m_library->closeConnections();
        m_library->deleteLater();
    }
    m_library = new CFtpLibrary();
    connect(m_library, &CFtpLibrary::serverConnected, this, &FtpUtil::slotSocketConnected);
    connect(m_library, &CFtpLibrary::serverLoggedIn, this, &FtpUtil::slotLoginComplete);
    connect(m_library, &CFtpLibrary::commandDone, this, &FtpUtil::commandDone);
    connect(m_library, &CFtpLibrary::certificateUntrusted, this, &FtpUtil::slotCertificateUntrusted);
    connect(m_library, &CFtpLibrary::hostKeyUntrusted, this, &FtpUtil::slotHostKeyUntrusted);
    connect(m_library, &CFtpLibrary::certificateUntrusted, this, &FtpUtil::folderCertificateUntrusted);
    connect(m_library, &CFtpLibrary::hostKeyUntrusted, this, &FtpUtil::folderHostKeyUntrusted);
    if (!info.useSSL)
        m_trustedCertificate.reset();
    m_library->setConnectionSettings(connectionSettings(info));
}

ConnectionSettings FtpUtil::connectionSettings(const FtpInfo &info) const
{
    ConnectionSettings settings;
    settings.url = m_url;
    settings.protocol = info.useSFTP ? ConnectionSettings::Protocol::Sftp : ConnectionSettings::Protocol::Ftp;
    settings.tls = !info.useSSL       ? ConnectionSettings::Tls::None
                   : info.explicitTLS ? ConnectionSettings::Tls::Explicit
                                      : ConnectionSettings::Tls::Implicit;
    settings.passive = info.passive;
    settings.threadCount = info.threadCount;
    if (info.useProxy) {
        settings.proxyHost = info.proxyHost;
        settings.proxyPort = info.proxyPort;
    }
    // A certificate trusted in this run stands before the profile's pin.
    if (m_trustedCertificate)
        settings.trustedCertificate = *m_trustedCertificate;
    else if (info.useSSL && !info.useSFTP && !info.trustedCertificateSha256.isEmpty())
        settings.trustedCertificateSha256 = QByteArray::fromHex(info.trustedCertificateSha256.toLatin1());
    if (!m_trustedHostKey.isEmpty()) {
        settings.trustedHostKey = m_trustedHostKey;
        settings.recordTrustedHostKey = m_recordTrustedHostKey;
    }
    return settings;
}

// --- Servers that cannot be verified -----------------------------------------------------------------------

void FtpUtil::folderCertificateUntrusted(const QSslError &sslError)
{
    if (!m_folderDone)
        return;
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::Certificate;
    request.host = m_url.host();
    request.port = m_url.port(m_profile && m_profile->useSSL && !m_profile->explicitTLS ? 990 : 21);
    request.error = sslError;
    const QString stored = m_profile ? m_profile->trustedCertificateSha256 : QString();
    request.changed = !stored.isEmpty() && stored != ServerTrust::certificateSha256(sslError.certificate());
    askFolderTrust(request);
}

void FtpUtil::folderHostKeyUntrusted(const QString &host, int port, const QString &fingerprint)
{
    if (!m_folderDone)
        return;
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::HostKey;
    request.host = host;
    request.port = port;
    request.hostKeyFingerprint = fingerprint;
    request.changed = ServerTrust::knownHostsHasEntry(host, port);
    askFolderTrust(request);
}

// A folder command asks, and carries on over a new connection when the user trusts the server. (An upload
// job's own question is its owner's.)
void FtpUtil::askFolderTrust(const ServerTrustRequest &request)
{
    // The failed connection's later signals belong to a connection that is given up: nothing waits on them.
    disconnect(m_library, nullptr, this, nullptr);
    const auto done = std::move(m_folderDone);
    m_folderDone = nullptr;
    for (const QMetaObject::Connection &connection : std::as_const(m_folderConnections))
        disconnect(connection);
    m_folderConnections.clear();
    m_folderTimer.stop();
    m_waitTimer.stop();

    // A server that keeps showing new certificates is not asked about forever.
    const ServerTrustAnswer answer =
        ++m_trustQuestions > 3 ? ServerTrustAnswer::Reject : ServerTrust::ask(request);
    if (!applyTrustAnswer(request, answer) || !m_folderRestart || !m_profile) {
        done(false, request.kind == ServerTrustRequest::Kind::Certificate
                        ? tr("The server's certificate is not trusted.")
                        : tr("The server's host key is not trusted."));
        return;
    }
    const auto restart = m_folderRestart;
    connectToServer(m_profile);
    restart();
}

bool FtpUtil::applyTrustAnswer(const ServerTrustRequest &request, ServerTrustAnswer answer)
{
    if (answer == ServerTrustAnswer::Reject)
        return false;
    if (request.kind == ServerTrustRequest::Kind::HostKey) {
        m_trustedHostKey = request.hostKeyFingerprint;
        // Only an "always" answer goes into the known-hosts file.
        m_recordTrustedHostKey = answer == ServerTrustAnswer::TrustAlways;
        return true;
    }
    qDebug() << "Accepted";
    setTrustedCertificate(request.error.certificate());
    if (answer == ServerTrustAnswer::TrustAlways)
        storeTrustedCertificate(ServerTrust::certificateSha256(request.error.certificate()));
    return true;
}

void FtpUtil::storeTrustedCertificate(const QString &sha256)
{
    if (m_profile) {
        m_profile->trustedCertificateSha256 = sha256;
        FtpInfoHash profiles;
        if (FtpProfileStore().pinCertificate(m_profileId, m_profile->host, m_profile->port, sha256,
                                             &profiles))
            saveTrustedCertificate(profiles);
    }
    emit certificateAlwaysTrusted(sha256);
}

void FtpUtil::slotSocketConnected(bool success, const QString &response)
{
    if (success || !m_uploadMode)
        return;
    if (m_phase != Phase::Listing && m_phase != Phase::FetchingChecksums)
        return;
    m_waitTimer.stop();
    disconnectListingSignals();
    disconnectDownloadSignals();
    m_phase = Phase::Ended;
    m_lastError = response;
    emit connectionFailure(response);
}

void FtpUtil::slotLoginComplete(bool success, const QString &response)
{
    slotSocketConnected(success, response);
}

// Only an upload job that is still connecting asks; the failed connect or log-in that the library reports
// right after belongs to the question, so the job is ended here without a connection failure.
bool FtpUtil::stopForTrustQuestion()
{
    if (!m_uploadMode || (m_phase != Phase::Listing && m_phase != Phase::FetchingChecksums))
        return false;
    m_waitTimer.stop();
    disconnectListingSignals();
    disconnectDownloadSignals();
    m_downloadFolder.reset();
    m_phase = Phase::Ended;
    if (m_library)
        m_library->closeConnections();
    return true;
}

void FtpUtil::slotCertificateUntrusted(const QSslError &error)
{
    if (!m_certificateQuestion || !stopForTrustQuestion())
        return;
    QUrl address = m_url;
    address.setPassword(QString());
    const bool trusted = m_certificateQuestion(error, address);
    if (trusted)
        setTrustedCertificate(error.certificate());
    m_lastError = trusted ? QString() : tr("The server's certificate was not trusted.");
    emit trustedCertificate(trusted);
}

void FtpUtil::slotHostKeyUntrusted(const QString &host, int port, const QString &fingerprint)
{
    if (!m_hostKeyQuestion || !stopForTrustQuestion())
        return;
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::HostKey;
    request.host = host;
    request.port = port;
    request.hostKeyFingerprint = fingerprint;
    const bool trusted = applyTrustAnswer(request, m_hostKeyQuestion(host, port, fingerprint));
    m_lastError = trusted ? QString() : tr("The server's host key was not trusted.");
    emit trustedCertificate(trusted);
}

// --- Upload job --------------------------------------------------------------------------------------------

QString FtpUtil::localUploadFolder() const
{
    if (!m_baseFolder.isEmpty())
        return QDir::cleanPath(m_baseFolder + QLatin1Char('/') + m_publicationName);
    if (m_document)
        return QDir::cleanPath(m_document->folderPath() + QStringLiteral("/upload/") + m_document->name());
    return QString();
}

QString FtpUtil::remoteFolder() const
{
    QString folder = m_profile ? m_profile->projectPath : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString FtpUtil::checksumEntry() const
{
    return m_publicationName + QLatin1Char('/') + kChecksumFileName;
}

QString FtpUtil::relativePath(const QString &sourceFile) const
{
    const QString clean = QDir::cleanPath(sourceFile);
    return clean.startsWith(m_baseFolder) ? clean.mid(m_baseFolder.size()) : clean;
}

void FtpUtil::uploadFolder(const QString &folderPath, const QStringList &excludePatterns)
{
    m_uploadMode = true;
    m_publicationIsNew = false;
    m_phase = Phase::Idle;
    m_cancelling = false;
    m_lastError.clear();
    m_failedFiles.clear();
    m_failureReasons.clear();
    m_sentFiles.clear();
    m_localCrcs.clear();
    m_localCrcContent.clear();
    m_remoteCrcs.clear();
    m_remoteCrcsKnown = false;
    m_serverChecksumsWithdrawn = false;
    m_withdrawalUnderWay = false;
    m_fileSizes.clear();
    m_fileTimes.clear();
    emit uploadPreperation(tr("Preparing Connection..."));

    connectToServer(m_profile);

    const QFileInfo folder(QDir::cleanPath(folderPath));
    m_baseFolder = folder.absolutePath();
    if (!m_baseFolder.endsWith(QLatin1Char('/')))
        m_baseFolder += QLatin1Char('/');
    m_publicationName = folder.fileName();

    if (!m_document || !m_profile) {
        finish(false, tr("The demo has no FTP profile to publish to."));
        return;
    }
    if (const QString problem = unreadPasswordProblem(); !problem.isEmpty()) {
        finish(false, problem);
        return;
    }

    // The server is asked first, even before the publication's files are listed: its connect, log-in and
    // first answer take their time on the pool's threads while the files are listed and summed here, and
    // the answer is handled only once this function has returned. A publication that is there has its
    // checksum file; only where that cannot be fetched does a listing tell whether the folder is there.
    fetchServerChecksums();

    QStringList folders;
    m_pendingFiles.clear();
    if (folder.isDir() && !folder.isSymLink())
        listDirectoryTree(m_baseFolder, m_publicationName, folders, m_pendingFiles, true);
    emit uploadPreperation(tr("Preparing Connection..."));

    for (const QString &pattern : excludePatterns) {
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
        expression.replace(QStringLiteral("\\?"), QStringLiteral("."));
        const QRegularExpression matcher(expression);
        folders.removeIf([&](const QString &path) { return matcher.match(path).hasMatch(); });
        m_pendingFiles.removeIf([&](const QString &path) { return matcher.match(path).hasMatch(); });
    }
    // The checksum file is written afresh at the end, for what reached the server.
    m_pendingFiles.removeAll(checksumEntry());
    m_pendingFiles.removeIf(isNeverSent);

    if (m_pendingFiles.isEmpty()) {
        // The listing under way is not needed.
        disconnectListingSignals();
        m_library->closeConnections();
        finish(false, tr("There is nothing to upload in %1.").arg(folder.filePath()));
        return;
    }

    // Reading and summing a publication's files takes longer than the server's answer on a fast line;
    // the files are summed side by side.
    struct Checksum
    {
        bool read = false;
        quint16 crc = 0;
        FileStamp stamp;
    };
    const QString base = m_baseFolder;
    const QList<Checksum> checksums =
        QtConcurrent::blockingMapped(m_pendingFiles, [base](const QString &file) {
            Checksum checksum;
            checksum.stamp = fileStamp(base + file);
            checksum.read = fileChecksum(base + file, &checksum.crc);
            return checksum;
        });
    for (qsizetype i = 0; i < m_pendingFiles.size(); ++i) {
        const QString &file = m_pendingFiles.at(i);
        const Checksum &checksum = checksums.at(i);
        if (checksum.read)
            m_localCrcs.insert(file, checksum.crc);
        m_fileSizes.insert(file, std::max<qint64>(checksum.stamp.size, 0));
        m_fileTimes.insert(file, checksum.stamp.changedNs);
    }
    // Made while the server is still answering; the upload that follows only writes it.
    m_localCrcContent = crcFileContent(m_localCrcs);
}

void FtpUtil::disconnectListingSignals()
{
    if (!m_library)
        return;
    disconnect(m_library, &CFtpLibrary::listInfo, this, &FtpUtil::listInfo);
    disconnect(m_library, &CFtpLibrary::listComplete, this, &FtpUtil::slotUploadIssueFolderHandler);
}

void FtpUtil::disconnectDownloadSignals()
{
    if (!m_library)
        return;
    disconnect(m_library, &CFtpLibrary::singleTransferProgress, this, &FtpUtil::slotSingleTransferProgress);
    disconnect(m_library, &CFtpLibrary::singleTransferComplete, this,
               &FtpUtil::slotDownloadIssueCrcListComplete);
}

void FtpUtil::disconnectTransferSignals()
{
    if (!m_library)
        return;
    disconnect(m_library, &CFtpLibrary::transferProgress, this, &FtpUtil::slotUpdateProgress);
    disconnect(m_library, &CFtpLibrary::fileTransferProgress, this, &FtpUtil::slotUpdateTransferProgress);
    disconnect(m_library, &CFtpLibrary::transferComplete, this, &FtpUtil::slotUploadIssueFolderComplete);
    disconnect(m_library, &CFtpLibrary::transferFailed, this, &FtpUtil::slotTransferFailed);
    disconnect(m_library, &CFtpLibrary::transferConnectionError, this, &FtpUtil::slotTransferConnectionError);
    disconnect(m_library, &CFtpLibrary::tooManyConnectionsError, this, &FtpUtil::tooManyConnectionsError);
    disconnect(m_library, &CFtpLibrary::serverSilent, this, &FtpUtil::slotServerSilent);
    disconnect(m_library, &CFtpLibrary::serverStoppedAnswering, this, &FtpUtil::slotServerStoppedAnswering);
}

void FtpUtil::fetchServerChecksums()
{
    m_phase = Phase::FetchingChecksums;
    // A private folder of our own: nobody else can place or swap a file under the name we download to.
    m_downloadFolder = std::make_unique<QTemporaryDir>();
    if (!m_downloadFolder->isValid()) {
        m_downloadFolder.reset();
        listPublicationParent();
        return;
    }
    connect(m_library, &CFtpLibrary::singleTransferProgress, this, &FtpUtil::slotSingleTransferProgress);
    connect(m_library, &CFtpLibrary::singleTransferComplete, this,
            &FtpUtil::slotDownloadIssueCrcListComplete);
    m_waitTimer.start();
    m_library->downloadFile(localUploadFolder(), remoteFolder() + checksumEntry(),
                            m_downloadFolder->filePath(QStringLiteral("server-crc.json")),
                            maxServerChecksumBytes());
}

void FtpUtil::listPublicationParent()
{
    m_phase = Phase::Listing;
    connect(m_library, &CFtpLibrary::listInfo, this, &FtpUtil::listInfo);
    connect(m_library, &CFtpLibrary::listComplete, this, &FtpUtil::slotUploadIssueFolderHandler);
    m_waitTimer.start();
    m_library->list(localUploadFolder(), m_profile->projectPath);
}

// Reached only when the server's checksum file could not be fetched.
void FtpUtil::slotUploadIssueFolderHandler(const QList<QUrlInfo> &entries, const QString &response)
{
    m_waitTimer.stop();
    disconnectListingSignals();
    if (m_phase != Phase::Listing)
        return;
    const bool published = std::any_of(entries.cbegin(), entries.cend(), [this](const QUrlInfo &entry) {
        return entry.isDir() && entry.name() == m_publicationName;
    });
    // Only a listing that worked says the folder is not there; one that failed says nothing.
    m_publicationIsNew = !published && response.isEmpty();
    // No folder, no checksum file that could vouch for anything.
    m_serverChecksumsWithdrawn = m_publicationIsNew;
    uploadChangedFiles();
}

void FtpUtil::slotSingleTransferProgress(qlonglong bytesWritten, qlonglong totalBytes)
{
    m_waitTimer.start();
    emit fileTransferProgress(bytesWritten, totalBytes);
}

void FtpUtil::slotDownloadIssueCrcListComplete(bool success, QString response)
{
    m_waitTimer.stop();
    disconnectDownloadSignals();
    if (m_phase != Phase::FetchingChecksums)
        return;
    if (!m_document) {
        finish(false, tr("The demo was closed during the upload."));
        return;
    }
    emit uploadPreperation(tr("Checking if Issue Exists..."));
    const QString downloaded = m_downloadFolder->filePath(QStringLiteral("server-crc.json"));
    if (success && QFileInfo(downloaded).size() > maxServerChecksumBytes()) {
        success = false;
        response = netkit::tooLargeText(maxServerChecksumBytes());
    }
    if (!success) {
        qDebug().noquote() << "FtpUtil: no checksum file on the server, sending everything:" << response;
        m_downloadFolder.reset();
        listPublicationParent();
        return;
    }
    emit uploadPreperation(tr("Identifying changed files..."));
    // The private folder goes with the next run or with this object: removing it took longer than
    // comparing the whole publication, a wait that the files on their way need not have.
    m_remoteCrcsKnown = readCrcFile(downloaded, m_remoteCrcs);

    // A file changed while the server was asked is read again; the others keep their checksum.
    const QString base = m_baseFolder;
    const QList<FileStamp> stamps = fileStamps(base, m_pendingFiles);
    QStringList changed;
    for (qsizetype i = 0; i < m_pendingFiles.size(); ++i) {
        const QString &file = m_pendingFiles.at(i);
        const FileStamp &stamp = stamps.at(i);
        if (stamp.size < 0 || stamp.size != m_fileSizes.value(file) ||
            stamp.changedNs != m_fileTimes.value(file)) {
            quint16 crc = 0;
            m_fileSizes.insert(file, std::max<qint64>(stamp.size, 0));
            if (fileChecksum(base + file, &crc))
                m_localCrcs.insert(file, crc);
            else
                m_localCrcs.remove(file);
            m_localCrcContent.clear();
        }
        const auto local = m_localCrcs.constFind(file);
        const auto remote = m_remoteCrcs.constFind(file);
        if (local == m_localCrcs.cend() || remote == m_remoteCrcs.cend() || remote.value() != local.value())
            changed << file;
    }
    m_pendingFiles = changed;
    if (m_pendingFiles.isEmpty()) {
        // Everything is on the server already: nothing travels, not even the checksum file.
        finish(true);
        return;
    }
    uploadChangedFiles();
}

void FtpUtil::uploadChangedFiles()
{
    if (!m_document) {
        finish(false, tr("The demo was closed during the upload."));
        return;
    }
    m_pendingFiles.removeAll(checksumEntry());
    if (m_pendingFiles.isEmpty()) {
        finish(true);
        return;
    }
    // The checksum file goes last in the same call; the transfer library sends it only once every other
    // file of the call is confirmed, and drops it when one failed. Since it is sent only then, it may list
    // every file of the publication: the files of this call and the unchanged ones the server already has.
    const QString path = m_baseFolder + checksumEntry();
    if (m_localCrcContent.isEmpty())
        m_localCrcContent = crcFileContent(m_localCrcs);
    if (writeCrcContent(path, m_localCrcContent)) {
        m_pendingFiles << checksumEntry();
        m_fileSizes.insert(checksumEntry(), QFileInfo(path).size());
    } else {
        qWarning().noquote() << "FtpUtil: the checksum file is not sent:" << path;
    }
    m_phase = Phase::SendingFiles;
    startTransferCall(m_pendingFiles);
}

// The server's checksum file must not vouch for a file that this job replaces: a job that stops half-way
// (server gone, full disk, cancel) would leave new content there under the old checksum, and a later job
// whose file is back to that old content would take it for unchanged. So before the first of them is
// replaced, the server gets a checksum file without their entries (the library renames it into place
// whole); the full one follows last, once every file is confirmed. False when that file cannot be written.
bool FtpUtil::prepareChecksumWithdrawal(const QStringList &relativeFiles, QString *path)
{
    QHash<QString, quint16> kept;
    if (m_remoteCrcsKnown) {
        kept = m_remoteCrcs;
        bool vouches = false;
        for (const QString &file : relativeFiles) {
            if (file != checksumEntry() && kept.remove(file) > 0)
                vouches = true;
        }
        if (!vouches) {
            m_serverChecksumsWithdrawn = true;
            return true;
        }
    }
    // A checksum file that could not be read may say anything: it is replaced by an empty one.
    if (!m_downloadFolder || !m_downloadFolder->isValid())
        m_downloadFolder = std::make_unique<QTemporaryDir>();
    if (!m_downloadFolder->isValid())
        return false;
    *path = m_downloadFolder->filePath(QStringLiteral("withdrawn-crc.json"));
    return writeCrcFile(*path, kept);
}

void FtpUtil::startTransferCall(const QStringList &relativeFiles)
{
    CFtpLibrary::LeadingFile leading;
    m_withdrawalUnderWay = false;
    if (!m_serverChecksumsWithdrawn) {
        QString withdrawn;
        if (!prepareChecksumWithdrawal(relativeFiles, &withdrawn)) {
            finish(false, tr("The upload could not be prepared: a temporary file could not be written."));
            return;
        }
        if (!withdrawn.isEmpty()) {
            leading.source = withdrawn;
            leading.destination = remoteFolder() + checksumEntry();
            m_withdrawalUnderWay = true;
        }
    }
    QList<QFileInfo> files;
    m_callBytesTotal = 0;
    m_callBytesDone = 0;
    m_bytesInFlight.clear();
    for (const QString &file : relativeFiles) {
        files << QFileInfo(QDir::cleanPath(m_baseFolder + file));
        m_callBytesTotal += m_fileSizes.value(file);
        m_sentFiles << file;
    }
    connect(m_library, &CFtpLibrary::transferProgress, this, &FtpUtil::slotUpdateProgress);
    connect(m_library, &CFtpLibrary::fileTransferProgress, this, &FtpUtil::slotUpdateTransferProgress);
    connect(m_library, &CFtpLibrary::transferComplete, this, &FtpUtil::slotUploadIssueFolderComplete);
    connect(m_library, &CFtpLibrary::transferFailed, this, &FtpUtil::slotTransferFailed);
    connect(m_library, &CFtpLibrary::transferConnectionError, this, &FtpUtil::slotTransferConnectionError);
    connect(m_library, &CFtpLibrary::tooManyConnectionsError, this, &FtpUtil::tooManyConnectionsError);
    connect(m_library, &CFtpLibrary::serverSilent, this, &FtpUtil::slotServerSilent);
    connect(m_library, &CFtpLibrary::serverStoppedAnswering, this, &FtpUtil::slotServerStoppedAnswering);
    m_sleep.acquire(tr("Uploading a demo"));
    m_waitTimer.start();
    // Only the first call makes the folders: one sent again after a failure may have left something there.
    m_library->uploadFiles(
        files, localUploadFolder(), m_baseFolder, remoteFolder(),
        m_publicationIsNew ? CFtpLibrary::RemoteFolders::New : CFtpLibrary::RemoteFolders::MayExist, leading);
    m_publicationIsNew = false;
}

void FtpUtil::slotUpdateProgress(int filesInCall, int filesHandled, bool success, const QString &sourceFile,
                                 const QString &reason)
{
    if (sourceFile.isEmpty()) {
        // The job's opening report: the files start, so the checksum file sent ahead is in place.
        if (m_withdrawalUnderWay) {
            m_withdrawalUnderWay = false;
            m_serverChecksumsWithdrawn = true;
        }
        return;
    }
    m_waitTimer.stop();
    const QString file = relativePath(sourceFile);
    m_bytesInFlight.remove(file);
    if (success) {
        m_pendingFiles.removeOne(file);
        m_failureReasons.remove(file);
        m_callBytesDone += m_fileSizes.value(file);
    } else {
        m_failureReasons.insert(file, reason);
    }
    emit uploadProgress(filesInCall, filesHandled);
    emit uploadBytesProgress(m_callBytesDone, m_callBytesTotal);
}

void FtpUtil::slotUpdateTransferProgress(const QString &sourceFile, qlonglong bytesWritten,
                                         qlonglong totalBytes)
{
    m_waitTimer.start();
    m_bytesInFlight.insert(relativePath(sourceFile), bytesWritten);
    qint64 inFlight = 0;
    for (const qint64 bytes : std::as_const(m_bytesInFlight))
        inFlight += bytes;
    emit fileTransferProgress(bytesWritten, totalBytes);
    emit uploadBytesProgress(std::min(m_callBytesDone + inFlight, m_callBytesTotal), m_callBytesTotal);
}

void FtpUtil::slotUploadIssueFolderComplete(int successful, int failed)
{
    Q_UNUSED(successful)
    m_waitTimer.stop();
    disconnectTransferSignals();
    if (m_cancelling || m_phase != Phase::SendingFiles)
        return;
    if (failed > 0 || !m_pendingFiles.isEmpty()) {
        endFailedFiles(false);
        return;
    }
    finish(true);
}

// Files failed in a transfer call: the user may send the ones still pending again, else the job fails and
// says which files did not arrive. The server's checksum file was not touched, so the next run sends them.
void FtpUtil::endFailedFiles(bool stopped, const QString &stopReason)
{
    // The checksum file held back for them is not one of the user's files.
    QStringList failed = m_pendingFiles;
    if (failed.size() > 1)
        failed.removeAll(checksumEntry());
    if (m_retryQuestion && m_retryQuestion(failed)) {
        if (m_cancelling || m_phase == Phase::Ended)
            return;
        uploadChangedFiles();
        return;
    }
    m_failedFiles = failed;
    QStringList lines;
    for (const QString &file : failed) {
        const QString reason = m_failureReasons.value(file);
        lines << (reason.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, reason));
    }
    const QString list = lines.join(QLatin1Char('\n'));
    if (!stopped)
        finish(false, tr("These files could not be uploaded:\n%1").arg(list));
    else
        finish(false,
               tr("The upload stopped after repeated failures (%1). These files were not uploaded:\n%2")
                   .arg(stopReason, list));
}

// The library stopped the call after failures in a row: the files not yet confirmed are offered again
// like those of a call that ended with failures.
void FtpUtil::slotTransferFailed(const QString &response)
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    if (m_cancelling || m_phase != Phase::SendingFiles)
        return;
    if (m_withdrawalUnderWay) {
        // Nothing was sent: the server keeps its files and the checksum file that describes them.
        m_withdrawalUnderWay = false;
        m_failedFiles = m_pendingFiles;
        m_failedFiles.removeAll(checksumEntry());
        finish(false, tr("The server's checksum file could not be replaced (%1), so no file was sent.")
                          .arg(response.trimmed()));
        return;
    }
    endFailedFiles(true, response);
}

void FtpUtil::slotTransferConnectionError()
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    m_withdrawalUnderWay = false;
    if (m_cancelling)
        return;
    m_sleep.release();
    emit transferConnectionError();
}

void FtpUtil::slotServerSilent(const QDateTime &since, const QString &file, int retry, int retries)
{
    emit serverSilent(since, file.isEmpty() ? QString() : relativePath(file), retry, retries);
}

// Unlike failures the server reports, silence is not offered for a retry: the job just waited as long as
// anyone should.
void FtpUtil::slotServerStoppedAnswering(const QDateTime &since)
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    if (m_cancelling || m_phase != Phase::SendingFiles)
        return;
    const qint64 silent = std::max<qint64>(since.secsTo(QDateTime::currentDateTime()), 1);
    const qint64 minutes = silent / 60;
    const QString wait = minutes > 1    ? tr("%1 minutes").arg(minutes)
                         : minutes == 1 ? tr("1 minute")
                         : silent > 1   ? tr("%1 seconds").arg(silent)
                                        : tr("1 second");
    m_withdrawalUnderWay = false;
    m_failedFiles = m_pendingFiles;
    if (m_failedFiles.size() > 1)
        m_failedFiles.removeAll(checksumEntry());
    finish(false, tr("The server stopped answering at %1 and had not answered for %2 when the upload was "
                     "stopped. The files not yet confirmed are sent again at the next publication.")
                      .arg(since.toString(QStringLiteral("HH:mm:ss")), wait));
}

void FtpUtil::retryConnection(bool retry)
{
    if (!m_library)
        return;
    if (retry) {
        // The library has dropped the interrupted job; what is still pending is sent again.
        if (m_phase == Phase::SendingFiles)
            uploadChangedFiles();
        return;
    }
    disconnectTransferSignals();
    m_library->closeConnections();
    m_waitTimer.stop();
    m_sleep.release();
    m_phase = Phase::Ended;
}

void FtpUtil::cancelTransfer()
{
    if (!m_library || m_phase == Phase::Ended || m_phase == Phase::Idle || m_cancelling)
        return;
    m_cancelling = true;
    if (m_phase == Phase::SendingFiles) {
        connect(m_library, &CFtpLibrary::transferCancelled, this, &FtpUtil::slotTransferCancelled,
                Qt::UniqueConnection);
        m_cancelTimer.start();
        m_library->cancelTransfer();
        return;
    }
    // Listing or fetching the checksum file: nothing was sent; drop the command connection's work.
    disconnectListingSignals();
    disconnectDownloadSignals();
    m_library->cancelTransfer();
    m_library->closeConnections();
    endCancelled();
}

void FtpUtil::slotTransferCancelled()
{
    endCancelled();
}

void FtpUtil::endCancelled()
{
    if (m_phase == Phase::Ended)
        return;
    m_cancelTimer.stop();
    m_waitTimer.stop();
    if (m_library) {
        disconnect(m_library, &CFtpLibrary::transferCancelled, this, &FtpUtil::slotTransferCancelled);
        disconnectTransferSignals();
    }
    m_downloadFolder.reset();
    m_sleep.release();
    m_phase = Phase::Ended;
    m_lastError = tr("The upload was cancelled.");
    emit transferCancelled(false);
}

void FtpUtil::finish(bool success, const QString &error)
{
    m_waitTimer.stop();
    m_sleep.release();
    m_phase = Phase::Ended;
    m_lastError = success ? QString() : error;
    if (!success)
        qWarning().noquote() << "FtpUtil: upload failed:" << error;
    emit uploadIssueComplete(success);
}

// --- Folder commands ---------------------------------------------------------------------------------------

QString FtpUtil::currentDirectory() const
{
    return m_library ? m_library->currentRemoteFolder() : QString();
}

void FtpUtil::startFolderWait(const std::function<void(bool, const QString &)> &done)
{
    // One folder command at a time: an earlier one still waiting is given up.
    endFolderWait(false, tr("The command was replaced by a newer one."));
    ++m_folderSerial;
    m_uploadMode = false;
    m_folderDone = done;
    // A failed connect or log-in ends the command with the reason, whatever else the library says later.
    m_folderConnections << connect(m_library, &CFtpLibrary::serverConnected, this,
                                   [this](bool success, const QString &response) {
                                       if (!success)
                                           endFolderWait(false, response);
                                   });
    m_folderConnections << connect(m_library, &CFtpLibrary::serverLoggedIn, this,
                                   [this](bool success, const QString &response) {
                                       if (!success)
                                           endFolderWait(false, response);
                                   });
    m_folderTimer.start(s_folderCommandTimeoutMs);
}

void FtpUtil::endFolderWait(bool success, const QString &reason)
{
    if (!m_folderDone)
        return;
    const auto done = std::move(m_folderDone);
    m_folderDone = nullptr;
    for (const QMetaObject::Connection &connection : std::as_const(m_folderConnections))
        disconnect(connection);
    m_folderConnections.clear();
    m_folderTimer.stop();
    m_waitTimer.stop();
    done(success, reason.trimmed().isEmpty() && !success ? tr("The server gave no reason.") : reason);
}

QString FtpUtil::unreadPasswordProblem() const
{
    // Logging in without the password would only fail, and say less.
    if (!m_profile || !m_profile->useLogin || !m_profile->passwordUnread || !m_profile->password.isEmpty())
        return QString();
    if (m_profileId.isEmpty()) {
        return tr("The keyring could not be read (it may be locked), so this FTP profile has no password for "
                  "now. Unlock the keyring, or type the password again.");
    }
    return unreadPasswordsText({{m_profileId, *m_profile}});
}

void FtpUtil::runFolderCommand(const QString &command, const std::function<bool()> &start,
                               const std::function<void(bool, const QString &)> &done)
{
    if (!m_library) {
        done(false, tr("There is no connection to a server."));
        return;
    }
    if (const QString problem = unreadPasswordProblem(); !problem.isEmpty()) {
        done(false, problem);
        return;
    }
    startFolderWait(done);
    const int serial = m_folderSerial;
    m_folderConnections << connect(
        m_library, &CFtpLibrary::commandDone, this,
        [this, command](bool success, const QString &name, const QString &response) {
            if (name == command)
                endFolderWait(success, response);
        });
    // A command refused before it ran answers with no commandDone at all.
    if (!start() && serial == m_folderSerial)
        endFolderWait(false, tr("The server could not be reached."));
}

void FtpUtil::listDirectory(const QString &remoteFolder)
{
    m_folderRestart = [this, remoteFolder] { listDirectory(remoteFolder); };
    if (!m_library) {
        emit directoryListFailed(tr("There is no connection to a server."));
        return;
    }
    if (const QString problem = unreadPasswordProblem(); !problem.isEmpty()) {
        emit directoryListFailed(problem);
        return;
    }
    startFolderWait([this](bool success, const QString &reason) {
        if (!success)
            emit directoryListFailed(reason);
    });
    m_folderConnections << connect(m_library, &CFtpLibrary::listComplete, this,
                                   [this](const QList<QUrlInfo> &entries, const QString &response) {
                                       if (entries.isEmpty() &&
                                           response.toLower().contains(QLatin1String("error"))) {
                                           endFolderWait(false, response);
                                           return;
                                       }
                                       QList<QUrlInfo> result = entries;
                                       if (result.isEmpty()) {
                                           QUrlInfo dot;
                                           dot.setName(QStringLiteral("."));
                                           result << dot;
                                       }
                                       endFolderWait(true, QString());
                                       emit directoryListComplete(result);
                                   });
    m_folderConnections << connect(m_library, &CFtpLibrary::listInfo, this, &FtpUtil::listInfo);
    m_waitTimer.start();
    m_library->list(QString(), remoteFolder);
}

void FtpUtil::makeDirectory(const QString &remotePath)
{
    m_folderRestart = [this, remotePath] { makeDirectory(remotePath); };
    runFolderCommand(
        QStringLiteral("Make Dir"), [this, remotePath] { return m_library->makeDirectory(remotePath); },
        [this](bool success, const QString &reason) { emit directoryMade(success, reason); });
}

void FtpUtil::testWritePermission(const QString &remotePath, const QString &folderName)
{
    m_folderRestart = [this, remotePath, folderName] { testWritePermission(remotePath, folderName); };
    if (folderName.isEmpty() || remotePath.section(QLatin1Char('/'), -1) != folderName) {
        emit writePermissionTested(false, tr("The test folder's name does not end its path."));
        return;
    }
    // A plain make-folder and remove-folder: the probe is a new, empty folder, so nothing else can go.
    runFolderCommand(
        QStringLiteral("Make Dir"), [this, remotePath] { return m_library->makeDirectory(remotePath); },
        [this, remotePath](bool made, const QString &reason) {
            if (!made) {
                emit writePermissionTested(false, reason);
                return;
            }
            runFolderCommand(
                QStringLiteral("Remove Empty Dir"),
                [this, remotePath] { return m_library->removeEmptyDirectory(remotePath); },
                [this](bool removed, const QString &removeReason) {
                    if (!removed)
                        qWarning().noquote()
                            << "The write test's folder stays on the server:" << removeReason;
                    emit writePermissionTested(true, QString());
                });
        });
}

namespace {

// The remote path split into its folders; false for "." or ".." anywhere.
bool plainSegments(const QString &path, QStringList *segments)
{
    *segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::none_of(segments->cbegin(), segments->cend(), [](const QString &part) {
        return part == QLatin1String(".") || part == QLatin1String("..");
    });
}

} // namespace

void FtpUtil::removeDirectory(const QString &remotePath, const QString &folderName)
{
    m_folderRestart = [this, remotePath, folderName] { removeDirectory(remotePath, folderName); };
    QStringList segments;
    QStringList projectSegments;
    const bool plain = plainSegments(remotePath, &segments) &&
                       plainSegments(m_profile ? m_profile->projectPath : QString(), &projectSegments);
    // Exactly one folder below the project path: never the login folder, the project folder or above it.
    if (!m_profile || !netkit::isPlainFolderName(folderName) || !plain || segments.isEmpty() ||
        segments.last() != folderName || segments.mid(0, segments.size() - 1) != projectSegments) {
        emit directoryRemoved(false, tr("Refusing to remove \"%1\" on the server.").arg(remotePath));
        return;
    }
    runFolderCommand(
        QStringLiteral("Remove Folder"),
        [this, remotePath, folderName] { return m_library->removeDir(remotePath, folderName); },
        [this](bool success, const QString &reason) { emit directoryRemoved(success, reason); });
}

void FtpUtil::renameDirectory(const QString &remotePath, const QString &oldName, const QString &newName)
{
    m_folderRestart = [this, remotePath, oldName, newName] { renameDirectory(remotePath, oldName, newName); };
    QStringList segments;
    if (!netkit::isPlainFolderName(oldName) || !netkit::isPlainFolderName(newName) ||
        !plainSegments(remotePath, &segments) || segments.isEmpty() || segments.last() != oldName) {
        emit directoryRenamed(false, tr("Refusing to rename \"%1\" on the server.").arg(remotePath));
        return;
    }
    runFolderCommand(
        QStringLiteral("Rename Folder"),
        [this, remotePath, oldName, newName] { return m_library->renameDir(remotePath, oldName, newName); },
        [this](bool success, const QString &reason) { emit directoryRenamed(success, reason); });
}

void FtpUtil::slotSleepTimer()
{
    emit waiting(kWaitingText);
}
