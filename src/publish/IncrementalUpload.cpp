#include "publish/IncrementalUpload.h"

#include "FtpManager/CFtpLibrary.h"
#include "model/FileHelpers.h"
#include "model/JsonTree.h"
#include "model/StoreFile.h"
#include "netkit/NetKit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <xxhash.h>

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

// A digest as the checksum file holds it: `bytes` bytes in lowercase hexadecimal digits; anything else is
// none.
void addDigest(const QString &file, const QJsonValue &value, int bytes, QHash<QString, QByteArray> *digests)
{
    static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]+$"));
    const QString text = value.toString();
    if (text.size() == 2 * bytes && kHex.match(text).hasMatch())
        digests->insert(file, QByteArray::fromHex(text.toLatin1()));
}

// An entry's digest, and the SHA-256 that entries of earlier versions held in its place.
constexpr char kDigestKey[] = "xxh128";
constexpr int kDigestBytes = 16;
constexpr char kSha256Key[] = "sha256";
constexpr int kSha256Bytes = 32;

// One read of a file for each sum asked for (a null pointer is not asked for).
bool sumFile(const QString &path, quint16 *crc, QByteArray *digest, QByteArray *sha256)
{
    QFile file;
    QString reason;
    if (const LibraryFileState state = openLibraryFile(path, StoreFileLimit::kMedia, &file, &reason);
        state != LibraryFileState::Opened) {
        if (state != LibraryFileState::Missing)
            qWarning() << "No checksum for" << path << reason;
        return false;
    }
    quint16 value = 0xffff;
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> fast(digest ? XXH3_createState() : nullptr,
                                                                        XXH3_freeState);
    if (digest && (!fast || XXH3_128bits_reset(fast.get()) != XXH_OK))
        return false;
    // OpenSSL's SHA-256 uses the processor's own instructions where it has them: several times Qt's pace.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(sha256 ? EVP_MD_CTX_new() : nullptr,
                                                                       EVP_MD_CTX_free);
    if (sha256 && (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1))
        return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (crc)
            value = updateCrc(value, reinterpret_cast<const uchar *>(buffer.constData()), read);
        if (digest && XXH3_128bits_update(fast.get(), buffer.constData(), size_t(read)) != XXH_OK)
            return false;
        if (sha256 && EVP_DigestUpdate(hash.get(), buffer.constData(), size_t(read)) != 1)
            return false;
    }
    if (sha256) {
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(hash.get(), sum, &length) != 1)
            return false;
        *sha256 = QByteArray(reinterpret_cast<const char *>(sum), int(length));
    }
    if (digest) {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(fast.get()));
        *digest = QByteArray(reinterpret_cast<const char *>(canonical.digest), kDigestBytes);
    }
    if (crc)
        *crc = quint16(~value);
    return true;
}

} // namespace

bool IncrementalUpload::fileChecksum(const QString &path, quint16 *crc)
{
    return sumFile(path, crc, nullptr, nullptr);
}

bool IncrementalUpload::fileDigest(const QString &path, QByteArray *digest, QByteArray *sha256)
{
    return sumFile(path, nullptr, digest, sha256);
}

bool IncrementalUpload::readCrcFile(const QString &path, QHash<QString, quint16> &crcs,
                                    QHash<QString, QByteArray> *digests, QHash<QString, QByteArray> *sha256s)
{
    QByteArray text;
    QString reason;
    if (readLibraryFile(path, StoreFileLimit::kChecksums, &text, &reason) != LibraryFileState::Opened)
        return false;
    // Read while the whole re-publication waits: the fast reader first, Qt's for what it does not take.
    JsonTree tree;
    if (tree.parse(text)) {
        const JsonNode *array = tree.root().member("fileCrcs");
        if (!array || !array->isArray())
            return true;
        for (const JsonNode &entry : array->values()) {
            const JsonNode *name = entry.member("file");
            const JsonNode *crc = entry.member("crc");
            if (!name || !crc)
                continue;
            crcs.insert(name->toString(), quint16(crc->toJsonValue().toInt()));
            if (const JsonNode *digest = entry.member(kDigestKey); digest && digests)
                addDigest(name->toString(), digest->toJsonValue(), kDigestBytes, digests);
            if (const JsonNode *digest = entry.member(kSha256Key); digest && sha256s)
                addDigest(name->toString(), digest->toJsonValue(), kSha256Bytes, sha256s);
        }
        return true;
    }
    const QJsonArray array = QJsonDocument::fromJson(text).object().value("fileCrcs").toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        if (!object.contains(QStringLiteral("file")) || !object.contains(QStringLiteral("crc")))
            continue;
        const QString name = object.value(QStringLiteral("file")).toString();
        crcs.insert(name, quint16(object.value(QStringLiteral("crc")).toInt()));
        if (digests)
            addDigest(name, object.value(QLatin1String(kDigestKey)), kDigestBytes, digests);
        if (sha256s)
            addDigest(name, object.value(QLatin1String(kSha256Key)), kSha256Bytes, sha256s);
    }
    return true;
}

QByteArray IncrementalUpload::crcFileContent(const QHash<QString, quint16> &crcs,
                                             const QHash<QString, QByteArray> &digests)
{
    QJsonArray array;
    for (auto it = crcs.cbegin(); it != crcs.cend(); ++it) {
        QJsonObject entry{{"file", it.key()}, {"crc", int(qint16(it.value()))}};
        if (const auto digest = digests.constFind(it.key()); digest != digests.cend())
            entry.insert(QLatin1String(kDigestKey), QString::fromLatin1(digest->toHex()));
        array.append(entry);
    }
    return QJsonDocument(QJsonObject{{"fileCrcs", array}}).toJson(QJsonDocument::Indented);
}

bool IncrementalUpload::writeCrcFile(const QString &path, const QHash<QString, quint16> &crcs,
                                     const QHash<QString, QByteArray> &digests)
{
    return writeCrcContent(path, crcFileContent(crcs, digests));
}

bool IncrementalUpload::writeCrcContent(const QString &path, const QByteArray &bytes)
{
    // Made anew for every publication and sent only when written whole: waiting for the disk to keep it
    // (as a save does) cost more than the rest of a small re-publication.
    // A new file each time, never written through a link.
    QFile::remove(path);
    QFile file;
    QString error;
    if (!createNewFile(path,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther,
                       &file, &error) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        qWarning() << "Couldn't open save file." << error;
        return false;
    }
    return true;
}

IncrementalUpload::IncrementalUpload(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
    m_waitTimer.setInterval(1500);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { emit waiting(kWaitingText); });
    m_cancelTimer.setSingleShot(true);
    m_cancelTimer.setInterval(kCancelGraceMs);
    connect(&m_cancelTimer, &QTimer::timeout, this, [this] {
        qWarning() << "IncrementalUpload: the cancel was not confirmed in time; closing the connections";
        if (m_library)
            m_library->closeConnections();
        endCancelled();
    });
}

IncrementalUpload::~IncrementalUpload() = default;

// --- Connecting --------------------------------------------------------------------------------------------

void IncrementalUpload::slotConnected(bool success, const QString &response)
{
    if (success)
        return;
    if (m_phase != Phase::Listing && m_phase != Phase::FetchingChecksums)
        return;
    m_waitTimer.stop();
    disconnectListingSignals();
    disconnectDownloadSignals();
    m_phase = Phase::Ended;
    UploadResult result;
    result.status = UploadResult::Status::ConnectionFailed;
    result.errorText = response;
    end(result);
}

// Only a job that is still connecting stops for the question; the failed connect or log-in that the library
// reports right after belongs to the question, so the job ends here without a connection failure.
bool IncrementalUpload::stopForTrustQuestion()
{
    if (m_phase != Phase::Listing && m_phase != Phase::FetchingChecksums)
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

void IncrementalUpload::slotCertificateUntrusted(const QSslError &error)
{
    if (!m_request.stopForUntrustedCertificate || !stopForTrustQuestion())
        return;
    UploadResult result;
    result.status = UploadResult::Status::ServerUntrusted;
    result.server.kind = ServerTrustRequest::Kind::Certificate;
    result.server.error = error;
    if (m_request.profile) {
        result.server.host = m_request.profile->host;
        result.server.port = m_request.profile->port;
    }
    end(result);
}

void IncrementalUpload::slotHostKeyUntrusted(const QString &host, int port, const QString &fingerprint)
{
    if (!m_request.stopForUntrustedHostKey || !stopForTrustQuestion())
        return;
    UploadResult result;
    result.status = UploadResult::Status::ServerUntrusted;
    result.server.kind = ServerTrustRequest::Kind::HostKey;
    result.server.host = host;
    result.server.port = port;
    result.server.hostKeyFingerprint = fingerprint;
    end(result);
}

// --- The job -----------------------------------------------------------------------------------------------

QString IncrementalUpload::localUploadFolder() const
{
    return QDir::cleanPath(m_baseFolder + QLatin1Char('/') + m_publicationName);
}

QString IncrementalUpload::remoteFolder() const
{
    QString folder = m_request.profile ? m_request.profile->projectFolder() : QString();
    if (!folder.isEmpty())
        folder += QLatin1Char('/');
    return folder;
}

QString IncrementalUpload::checksumEntry() const
{
    return m_publicationName + QLatin1Char('/') + kChecksumFileName;
}

QString IncrementalUpload::relativePath(const QString &sourceFile) const
{
    const QString clean = QDir::cleanPath(sourceFile);
    return clean.startsWith(m_baseFolder) ? clean.mid(m_baseFolder.size()) : clean;
}

void IncrementalUpload::start(CFtpLibrary *library, const UploadRequest &request)
{
    m_library = library;
    m_request = request;
    emit preparing(tr("Preparing Connection..."));

    const QFileInfo folder(QDir::cleanPath(request.folderPath));
    m_baseFolder = folder.absolutePath();
    if (!m_baseFolder.endsWith(QLatin1Char('/')))
        m_baseFolder += QLatin1Char('/');
    m_publicationName = folder.fileName();

    if (!m_request.document || !m_request.profile || !m_library) {
        finish(false, tr("The demo has no FTP profile to publish to."));
        return;
    }
    // Writing in place is chosen for one publication at a time.
    m_library->setReplaceInPlace(false);
    m_serverKey = m_library->connectionSettings().serverKey();
    if (const QString problem = FtpInfo::projectPathProblem(m_request.profile->projectPath);
        !problem.isEmpty()) {
        finish(false, problem);
        return;
    }
    if (!m_request.loginProblem.isEmpty()) {
        finish(false, m_request.loginProblem);
        return;
    }
    connect(m_library, &CFtpLibrary::serverConnected, this, &IncrementalUpload::slotConnected);
    connect(m_library, &CFtpLibrary::serverLoggedIn, this, &IncrementalUpload::slotConnected);
    connect(m_library, &CFtpLibrary::certificateUntrusted, this,
            &IncrementalUpload::slotCertificateUntrusted);
    connect(m_library, &CFtpLibrary::hostKeyUntrusted, this, &IncrementalUpload::slotHostKeyUntrusted);

    // The server is asked first, even before the publication's files are listed: its connect, log-in and
    // first answer take their time on the pool's threads while the files are listed and summed here, and
    // the answer is handled only once this function has returned. A publication that is there has its
    // checksum file; only where that cannot be fetched does a listing tell whether the folder is there.
    fetchServerChecksums();

    QStringList folders;
    m_pendingFiles.clear();
    if (folder.isDir() && !folder.isSymLink())
        listDirectoryTree(m_baseFolder, m_publicationName, folders, m_pendingFiles, true);
    emit preparing(tr("Preparing Connection..."));

    for (const QString &pattern : request.excludePatterns) {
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
    // the files are summed side by side, by their digest alone: the CRC-16 that the checksum file also
    // holds is summed only for the files that travel, and an unchanged file's is the server's entry's.
    struct Checksum
    {
        bool read = false;
        QByteArray digest;
        FileStamp stamp;
    };
    const QString base = m_baseFolder;
    const QList<Checksum> checksums =
        QtConcurrent::blockingMapped(m_pendingFiles, [base](const QString &file) {
            Checksum checksum;
            checksum.stamp = fileStamp(base + file);
            checksum.read = fileDigest(base + file, &checksum.digest);
            return checksum;
        });
    for (qsizetype i = 0; i < m_pendingFiles.size(); ++i) {
        const QString &file = m_pendingFiles.at(i);
        const Checksum &checksum = checksums.at(i);
        if (checksum.read)
            m_localDigests.insert(file, checksum.digest);
        m_fileSizes.insert(file, std::max<qint64>(checksum.stamp.size, 0));
        m_fileTimes.insert(file, checksum.stamp.changedNs);
    }
}

void IncrementalUpload::disconnectListingSignals()
{
    if (!m_library)
        return;
    disconnect(m_library, &CFtpLibrary::listComplete, this, &IncrementalUpload::slotFolderListed);
}

void IncrementalUpload::disconnectDownloadSignals()
{
    if (!m_library)
        return;
    disconnect(m_library, &CFtpLibrary::singleTransferProgress, this, &IncrementalUpload::slotChecksumBytes);
    disconnect(m_library, &CFtpLibrary::singleTransferComplete, this,
               &IncrementalUpload::slotChecksumsFetched);
}

void IncrementalUpload::disconnectTransferSignals()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_transferConnections))
        QObject::disconnect(connection);
    m_transferConnections.clear();
}

void IncrementalUpload::fetchServerChecksums()
{
    m_phase = Phase::FetchingChecksums;
    // A private folder of our own: nobody else can place or swap a file under the name we download to.
    m_downloadFolder = std::make_unique<QTemporaryDir>();
    if (!m_downloadFolder->isValid()) {
        m_downloadFolder.reset();
        listPublicationParent();
        return;
    }
    connect(m_library, &CFtpLibrary::singleTransferProgress, this, &IncrementalUpload::slotChecksumBytes);
    connect(m_library, &CFtpLibrary::singleTransferComplete, this, &IncrementalUpload::slotChecksumsFetched);
    m_waitTimer.start();
    m_library->downloadFile(localUploadFolder(), remoteFolder() + checksumEntry(),
                            m_downloadFolder->filePath(QStringLiteral("server-crc.json")),
                            maxServerChecksumBytes());
}

void IncrementalUpload::listPublicationParent()
{
    m_phase = Phase::Listing;
    connect(m_library, &CFtpLibrary::listComplete, this, &IncrementalUpload::slotFolderListed);
    m_waitTimer.start();
    m_library->list(localUploadFolder(), m_request.profile->projectFolder());
}

// Reached only when the server's checksum file could not be fetched.
void IncrementalUpload::slotFolderListed(const RemoteListing &listing)
{
    m_waitTimer.stop();
    disconnectListingSignals();
    if (m_phase != Phase::Listing)
        return;
    const auto &entries = listing.entries;
    const bool published = std::any_of(entries.cbegin(), entries.cend(), [this](const QUrlInfo &entry) {
        return entry.isDir() && entry.name() == m_publicationName;
    });
    // Only a listing that worked says the folder is not there; one that failed says nothing.
    m_publicationIsNew = !published && listing.listed;
    // No folder, no checksum file that could vouch for anything.
    m_serverChecksumsWithdrawn = m_publicationIsNew;
    uploadChangedFiles();
}

// Bytes of the server's checksum file arrive: the server is answering.
void IncrementalUpload::slotChecksumBytes()
{
    m_waitTimer.start();
}

void IncrementalUpload::slotChecksumsFetched(bool success, QString response)
{
    m_waitTimer.stop();
    disconnectDownloadSignals();
    if (m_phase != Phase::FetchingChecksums)
        return;
    if (!m_request.document) {
        finish(false, tr("The demo was closed during the upload."));
        return;
    }
    emit preparing(tr("Checking if Issue Exists..."));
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
    emit preparing(tr("Identifying changed files..."));
    // The private folder goes with the next run or with this object: removing it took longer than
    // comparing the whole publication, a wait that the files on their way need not have.
    m_remoteCrcsKnown = readCrcFile(downloaded, m_remoteCrcs, &m_remoteDigests, &m_remoteSha256s);

    // A file changed while the server was asked is read again; the others keep their digest.
    const QString base = m_baseFolder;
    const QList<FileStamp> stamps = fileStamps(base, m_pendingFiles);
    QList<bool> unchanged(m_pendingFiles.size(), false);
    QList<qsizetype> olderEntries;
    for (qsizetype i = 0; i < m_pendingFiles.size(); ++i) {
        const QString &file = m_pendingFiles.at(i);
        const FileStamp &stamp = stamps.at(i);
        if (stamp.size < 0 || stamp.size != m_fileSizes.value(file) ||
            stamp.changedNs != m_fileTimes.value(file)) {
            QByteArray digest;
            m_fileSizes.insert(file, std::max<qint64>(stamp.size, 0));
            if (fileDigest(base + file, &digest))
                m_localDigests.insert(file, digest);
            else
                m_localDigests.remove(file);
        }
        // Only an equal digest says the server has the file (the CRC-16 takes one change in 65536 for none),
        // and the entry's CRC is then that of the file here as well.
        const auto local = m_localDigests.constFind(file);
        const auto remoteCrc = m_remoteCrcs.constFind(file);
        if (local == m_localDigests.cend() || remoteCrc == m_remoteCrcs.cend())
            continue;
        if (const auto remote = m_remoteDigests.constFind(file); remote != m_remoteDigests.cend()) {
            unchanged[i] = remote.value() == local.value();
            if (unchanged.at(i))
                m_localCrcs.insert(file, remoteCrc.value());
        } else if (m_remoteSha256s.contains(file)) {
            olderEntries << i;
        }
    }
    // An entry of an earlier version vouches by its SHA-256: its file is read once more for it, and the
    // checksum file that follows holds the digest. An entry with a CRC-16 alone vouches for nothing.
    if (!olderEntries.isEmpty()) {
        struct Sums
        {
            bool read = false;
            QByteArray digest;
            QByteArray sha256;
        };
        const QStringList files = m_pendingFiles;
        const QList<Sums> sums = QtConcurrent::blockingMapped(olderEntries, [&base, &files](qsizetype i) {
            Sums sums;
            sums.read = fileDigest(base + files.at(i), &sums.digest, &sums.sha256);
            return sums;
        });
        for (qsizetype k = 0; k < olderEntries.size(); ++k) {
            const qsizetype i = olderEntries.at(k);
            const QString &file = files.at(i);
            if (!sums.at(k).read) {
                m_localDigests.remove(file);
                continue;
            }
            m_localDigests.insert(file, sums.at(k).digest);
            unchanged[i] = sums.at(k).sha256 == m_remoteSha256s.value(file);
            if (unchanged.at(i)) {
                m_localCrcs.insert(file, m_remoteCrcs.value(file));
                m_remoteDigests.insert(file, sums.at(k).digest);
            }
        }
    }
    QStringList changed;
    for (qsizetype i = 0; i < m_pendingFiles.size(); ++i) {
        if (!unchanged.at(i))
            changed << m_pendingFiles.at(i);
    }
    m_pendingFiles = changed;
    if (m_pendingFiles.isEmpty()) {
        // Everything is on the server already: nothing travels, not even the checksum file.
        finish(true);
        return;
    }
    uploadChangedFiles();
}

void IncrementalUpload::uploadChangedFiles()
{
    if (!m_request.document) {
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
    if (m_localCrcContent.isEmpty()) {
        sumMissingCrcs();
        m_localCrcContent = crcFileContent(m_localCrcs, m_localDigests);
    }
    if (writeCrcContent(path, m_localCrcContent)) {
        m_pendingFiles << checksumEntry();
        m_fileSizes.insert(checksumEntry(), QFileInfo(path).size());
    } else {
        qWarning().noquote() << "FtpUtil: the checksum file is not sent:" << path;
    }
    m_phase = Phase::SendingFiles;
    startTransferCall(m_pendingFiles);
}

// The checksum file lists every file that was read, each with its CRC-16 for earlier versions: the files
// that travel are summed for it now, side by side. A file that can no longer be read gets no entry.
void IncrementalUpload::sumMissingCrcs()
{
    QStringList files;
    for (auto it = m_localDigests.cbegin(); it != m_localDigests.cend(); ++it) {
        if (!m_localCrcs.contains(it.key()))
            files << it.key();
    }
    if (files.isEmpty())
        return;
    struct Crc
    {
        bool read = false;
        quint16 crc = 0;
    };
    const QString base = m_baseFolder;
    const QList<Crc> crcs = QtConcurrent::blockingMapped(files, [&base](const QString &file) {
        Crc crc;
        crc.read = fileChecksum(base + file, &crc.crc);
        return crc;
    });
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (crcs.at(i).read)
            m_localCrcs.insert(files.at(i), crcs.at(i).crc);
        else
            m_localDigests.remove(files.at(i));
    }
}

// The server's checksum file must not vouch for a file that this job replaces: a job that stops half-way
// (server gone, full disk, cancel) would leave new content there under the old checksum, and a later job
// whose file is back to that old content would take it for unchanged. So before the first of them is
// replaced, the server gets a checksum file without their entries (the library renames it into place
// whole); the full one follows last, once every file is confirmed. False when that file cannot be written.
bool IncrementalUpload::prepareChecksumWithdrawal(const QStringList &relativeFiles, QString *path)
{
    QHash<QString, quint16> kept;
    QHash<QString, QByteArray> keptDigests;
    if (m_remoteCrcsKnown) {
        kept = m_remoteCrcs;
        keptDigests = m_remoteDigests;
        bool vouches = false;
        for (const QString &file : relativeFiles) {
            if (file == checksumEntry())
                continue;
            keptDigests.remove(file);
            if (kept.remove(file) > 0)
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
    return writeCrcFile(*path, kept, keptDigests);
}

void IncrementalUpload::startTransferCall(const QStringList &relativeFiles)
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
    CFtpLibrary::TrailingFile trailing;
    m_callBytesTotal = 0;
    m_callBytesDone = 0;
    m_bytesInFlight.clear();
    for (const QString &file : relativeFiles) {
        const QString path = QDir::cleanPath(m_baseFolder + file);
        // The checksum file goes as the trailing file, and counts in the bytes and sent files all the same.
        if (file == checksumEntry()) {
            trailing.source = path;
            trailing.destination = remoteFolder() + file;
        } else {
            files << QFileInfo(path);
        }
        m_callBytesTotal += m_fileSizes.value(file);
        m_sentFiles << file;
    }
    m_transferConnections += {
        connect(m_library, &CFtpLibrary::transferProgress, this, &IncrementalUpload::slotUpdateProgress),
        connect(m_library, &CFtpLibrary::fileTransferProgress, this,
                &IncrementalUpload::slotUpdateTransferProgress),
        connect(m_library, &CFtpLibrary::transferComplete, this, &IncrementalUpload::slotTransferComplete),
        connect(m_library, &CFtpLibrary::transferFailed, this, &IncrementalUpload::slotTransferFailed),
        connect(m_library, &CFtpLibrary::transferConnectionError, this,
                &IncrementalUpload::slotTransferConnectionError),
        connect(m_library, &CFtpLibrary::remoteFolderRefused, this,
                &IncrementalUpload::slotRemoteFolderRefused),
        connect(m_library, &CFtpLibrary::tooManyConnectionsError, this,
                &IncrementalUpload::tooManyConnectionsError),
        connect(m_library, &CFtpLibrary::serverSilent, this, &IncrementalUpload::slotServerSilent),
        connect(m_library, &CFtpLibrary::serverStoppedAnswering, this,
                &IncrementalUpload::slotServerStoppedAnswering),
    };
    m_sleep.acquire(tr("Uploading a demo"));
    m_waitTimer.start();
    // Only the first call makes the folders: one sent again after a failure may have left something there.
    m_library->uploadFiles(files, localUploadFolder(), m_baseFolder, remoteFolder(),
                           m_publicationIsNew ? CFtpLibrary::RemoteFolders::New
                                              : CFtpLibrary::RemoteFolders::MayExist,
                           leading, trailing);
    m_publicationIsNew = false;
}

void IncrementalUpload::slotUpdateProgress(int filesInCall, int filesHandled, bool success,
                                           const QString &sourceFile, const QString &reason)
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
        m_missingLiveFiles.remove(file);
        m_callBytesDone += m_fileSizes.value(file);
    } else {
        m_failureReasons.insert(file, reason);
        if (netkit::namesMissingLiveFile(reason))
            m_missingLiveFiles.insert(file, netkit::missingLiveFilePart(reason));
    }
    emit uploadProgress(filesInCall, filesHandled);
    emit uploadBytesProgress(m_callBytesDone, m_callBytesTotal);
}

void IncrementalUpload::slotUpdateTransferProgress(const QString &sourceFile, qlonglong bytesWritten)
{
    m_waitTimer.start();
    m_bytesInFlight.insert(relativePath(sourceFile), bytesWritten);
    qint64 inFlight = 0;
    for (const qint64 bytes : std::as_const(m_bytesInFlight))
        inFlight += bytes;
    emit uploadBytesProgress(std::min(m_callBytesDone + inFlight, m_callBytesTotal), m_callBytesTotal);
}

void IncrementalUpload::slotTransferComplete(int successful, int failed)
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

std::optional<netkit::FailureKind> IncrementalUpload::retryReason(const QStringList &failures)
{
    using netkit::FailureKind;
    // A full disk said on one connection explains the cut connections and time-outs on the others.
    static const std::array<FailureKind, 3> curable{FailureKind::ConnectionLimit, FailureKind::ConnectionLost,
                                                    FailureKind::TimedOut};
    QList<FailureKind> kinds;
    for (const QString &failure : failures) {
        FailureKind kind = netkit::failureKind(failure);
        if (kind == FailureKind::NoSpace)
            return std::nullopt;
        if (netkit::isTimeOut(kind))
            kind = FailureKind::TimedOut;
        // The job reached the server before: one that takes no connection now has gone away under it.
        if (kind == FailureKind::CouldNotConnect || kind == FailureKind::NameOrRoute ||
            failure.contains(QLatin1String("connection refused"), Qt::CaseInsensitive))
            kind = FailureKind::ConnectionLost;
        kinds << kind;
    }
    for (const FailureKind kind : curable) {
        if (kinds.contains(kind))
            return kind;
    }
    return std::nullopt;
}

// Files failed in a transfer call: where sending them again may help, the user may send the ones still
// pending again; else the job fails and says which files did not arrive and why. The server's checksum
// file was not touched, so the next run sends them.
void IncrementalUpload::endFailedFiles(bool stopped, const QString &stopReason)
{
    // The checksum file held back for them is not one of the user's files.
    QStringList failed = m_pendingFiles;
    failed.removeAll(checksumEntry());
    QStringList failures = m_failureReasons.values();
    if (stopped)
        failures << stopReason;
    if (askToReplaceInPlace(failures, failed)) {
        if (m_cancelling || m_phase == Phase::Ended)
            return;
        uploadChangedFiles();
        return;
    }
    const std::optional<netkit::FailureKind> why = retryReason(failures);
    if (why && m_request.retryQuestion && m_request.retryQuestion(*why, failed)) {
        if (m_cancelling || m_phase == Phase::Ended)
            return;
        uploadChangedFiles();
        return;
    }
    m_failedFiles = failed;
    if (failed.isEmpty()) {
        // Only the checksum file, which is the job's own: every file of the user's arrived.
        const QString reason = stopped ? stopReason : m_failureReasons.value(checksumEntry());
        finish(false, checksumFileFailedText(reason));
        return;
    }
    QStringList lines;
    for (const QString &file : failed) {
        QString reason = m_failureReasons.value(file);
        // After no, a refused rename is the choice itself; other reasons still say what happened.
        if (m_inPlaceDeclined && netkit::failureKind(reason) == netkit::FailureKind::RenameRefused)
            reason.clear();
        lines << (reason.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, reason));
    }
    const QString list = lines.join(QLatin1Char('\n'));
    if (m_inPlaceDeclined) {
        finish(false, inPlaceDeclinedText() + QLatin1Char(' ') +
                          tr("These files were not sent, and their published copies stay as they "
                             "were:\n%1")
                              .arg(list));
        return;
    }
    if (!stopped)
        finish(false, tr("These files could not be uploaded:\n%1").arg(list));
    else
        finish(false,
               tr("The upload stopped after repeated failures (%1). These files were not uploaded:\n%2")
                   .arg(stopReason, list));
}

QString IncrementalUpload::checksumFileFailedText(const QString &reason)
{
    return tr("Every file arrived, but the publication's checksum file could not be sent (%1), so the next "
              "publication sends these files again.")
        .arg(reason.trimmed());
}

// The server's path of a publication file, as the records of the server's files end: the project path
// (below the log-in folder), then the file.
QString IncrementalUpload::remoteTail(const QString &file) const
{
    return QDir::cleanPath(QLatin1Char('/') + remoteFolder() + file);
}

// The publication's file a record of this server is about, or empty.
QString IncrementalUpload::jobFileAt(const QString &remotePath) const
{
    const QString path = QDir::cleanPath(remotePath);
    for (auto it = m_fileSizes.cbegin(); it != m_fileSizes.cend(); ++it) {
        if (path.endsWith(remoteTail(it.key())))
            return it.key();
    }
    return QString();
}

QString IncrementalUpload::missingLiveFilesText() const
{
    QSet<QString> named(m_missingLiveFiles.cbegin(), m_missingLiveFiles.cend());
    // Also those moved aside when the job stopped, by a cancel or otherwise, whichever job moved them.
    if (!m_serverKey.isEmpty()) {
        for (const netkit::MovedAsideFile &aside : netkit::movedAsideFiles(m_serverKey)) {
            if (!jobFileAt(aside.remotePath).isEmpty())
                named.insert(netkit::missingLiveFileText(aside.remotePath, aside.asidePath));
        }
    }
    if (named.isEmpty())
        return QString();
    QStringList missing(named.cbegin(), named.cend());
    missing.sort();
    return tr("These published files are missing on the server; each waits under the name given and is "
              "put back at the next publication:\n%1")
        .arg(missing.join(QLatin1Char('\n')));
}

namespace {
const QString kIncompleteLiveFiles = QStringLiteral("These published files are incomplete on the server");
}

QString IncrementalUpload::incompleteLiveFilesText() const
{
    QStringList lines;
    // Only this server's: another server's copy of the same file says nothing of this one.
    const QList<netkit::IncompleteLiveFile> cuts = m_serverKey.isEmpty()
                                                       ? QList<netkit::IncompleteLiveFile>()
                                                       : netkit::incompleteLiveFiles(m_serverKey);
    for (const netkit::IncompleteLiveFile &cut : cuts) {
        const QString file = jobFileAt(cut.remotePath);
        if (file.isEmpty())
            continue;
        lines << (cut.exactSize ? tr("%1 (%2 of %3 bytes)") : tr("%1 (at most %2 of %3 bytes)"))
                     .arg(file)
                     .arg(cut.size)
                     .arg(m_fileSizes.value(file));
    }
    if (lines.isEmpty())
        return QString();
    lines.sort();
    return tr("%1, as writing them in place broke off:\n%2").arg(kIncompleteLiveFiles, lines.join('\n'));
}

bool IncrementalUpload::namesIncompleteLiveFiles(const QString &text)
{
    return text.contains(kIncompleteLiveFiles);
}

QString IncrementalUpload::inPlaceDeclinedText()
{
    return tr("As you chose, no file was replaced in place: the server does not allow renames.");
}

// Where the server refused to rename files into place, the user is told once that they can only be
// written over in place, and chooses; yes holds for the rest of the job. The checksum file is the job's
// own, not one of the user's files.
bool IncrementalUpload::askToReplaceInPlace(const QStringList &failures, const QStringList &files)
{
    QStringList usersFiles = files;
    usersFiles.removeAll(checksumEntry());
    if (m_inPlaceAsked || !m_request.inPlaceQuestion || !m_library || usersFiles.isEmpty() ||
        std::none_of(failures.cbegin(), failures.cend(), [](const QString &failure) {
            return netkit::failureKind(failure) == netkit::FailureKind::RenameRefused;
        }))
        return false;
    m_inPlaceAsked = true;
    if (!m_request.inPlaceQuestion(usersFiles) || !m_library) {
        m_inPlaceDeclined = true;
        return false;
    }
    m_library->setReplaceInPlace(true);
    return true;
}

// The library stopped the call after failures in a row: the files not yet confirmed are offered again
// like those of a call that ended with failures.
void IncrementalUpload::slotTransferFailed(const QString &response)
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    if (m_cancelling || m_phase != Phase::SendingFiles)
        return;
    if (m_withdrawalUnderWay) {
        // A connection lost on the way is asked about as at any other file.
        if (retryReason({response}) == netkit::FailureKind::ConnectionLost) {
            slotTransferConnectionError();
            return;
        }
        m_withdrawalUnderWay = false;
        QStringList files = m_pendingFiles;
        files.removeAll(checksumEntry());
        if (askToReplaceInPlace({response}, files)) {
            if (!m_cancelling && m_phase != Phase::Ended)
                uploadChangedFiles();
            return;
        }
        // Nothing was sent: the server keeps its files and the checksum file that describes them.
        m_failedFiles = m_pendingFiles;
        m_failedFiles.removeAll(checksumEntry());
        if (m_inPlaceDeclined) {
            finish(false, inPlaceDeclinedText() + QLatin1Char(' ') +
                              tr("No file was sent, and the published demo stays as it was."));
            return;
        }
        finish(false, tr("The server's checksum file could not be replaced (%1), so no file was sent.")
                          .arg(response.trimmed()));
        return;
    }
    endFailedFiles(true, response);
}

// The server answered, so neither the connection nor the same files again would help: the profile's
// folder is missing or closed to this log-in, and the user learns which and why.
void IncrementalUpload::slotRemoteFolderRefused(const QString &response)
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    m_withdrawalUnderWay = false;
    if (m_cancelling || m_phase != Phase::SendingFiles)
        return;
    m_failedFiles = m_pendingFiles;
    m_failedFiles.removeAll(checksumEntry());
    finish(false, tr("The server refused a folder of the publication: %1").arg(response.trimmed()));
}

void IncrementalUpload::slotTransferConnectionError()
{
    m_waitTimer.stop();
    disconnectTransferSignals();
    m_withdrawalUnderWay = false;
    if (m_cancelling)
        return;
    m_sleep.release();
    emit connectionLost();
}

void IncrementalUpload::slotServerSilent(const QDateTime &since, const QString &file, int retry, int retries)
{
    emit serverSilent(since, file.isEmpty() ? QString() : relativePath(file), retry, retries);
}

// Unlike failures the server reports, silence is not offered for a retry: the job just waited as long as
// anyone should.
void IncrementalUpload::slotServerStoppedAnswering(const QDateTime &since)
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
    m_failedFiles.removeAll(checksumEntry());
    finish(false, tr("The server stopped answering at %1 and had not answered for %2 when the upload was "
                     "stopped. The files not yet confirmed are sent again at the next publication.")
                      .arg(since.toString(QStringLiteral("HH:mm:ss")), wait));
}

void IncrementalUpload::retryConnection(bool retry)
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
    UploadResult result;
    result.status = UploadResult::Status::Abandoned;
    end(result);
}

void IncrementalUpload::cancel()
{
    if (!m_library || m_phase == Phase::Ended || m_phase == Phase::Idle || m_cancelling)
        return;
    m_cancelling = true;
    if (m_phase == Phase::SendingFiles) {
        connect(m_library, &CFtpLibrary::transferCancelled, this, &IncrementalUpload::slotTransferCancelled,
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

void IncrementalUpload::slotTransferCancelled()
{
    endCancelled();
}

void IncrementalUpload::endCancelled()
{
    if (m_phase == Phase::Ended)
        return;
    m_cancelTimer.stop();
    m_waitTimer.stop();
    if (m_library) {
        disconnect(m_library, &CFtpLibrary::transferCancelled, this,
                   &IncrementalUpload::slotTransferCancelled);
        disconnectTransferSignals();
    }
    m_downloadFolder.reset();
    m_sleep.release();
    m_phase = Phase::Ended;
    UploadResult result;
    result.status = UploadResult::Status::Cancelled;
    result.errorText = tr("The upload was cancelled.");
    end(result);
}

void IncrementalUpload::finish(bool success, const QString &error)
{
    m_waitTimer.stop();
    m_sleep.release();
    m_phase = Phase::Ended;
    if (!success)
        qWarning().noquote() << "IncrementalUpload: upload failed:" << error;
    UploadResult result;
    result.status = success ? UploadResult::Status::Sent : UploadResult::Status::Failed;
    result.errorText = success ? QString() : error;
    end(result);
}

// The one way out: whatever ended the job, its owner hears it once.
void IncrementalUpload::end(UploadResult result)
{
    if (m_resultSent)
        return;
    m_resultSent = true;
    // Before the owner hears it: a re-publication started right away finds the log-in waiting.
    if (m_library && result.status == UploadResult::Status::Sent)
        m_library->keepIdleSessions();
    else if (m_library)
        m_library->dropKeptSessions();
    result.failedFiles = m_failedFiles;
    result.sentFiles = m_sentFiles;
    if (const QString missing = missingLiveFilesText();
        result.status != UploadResult::Status::Sent && !missing.isEmpty()) {
        if (!result.errorText.isEmpty())
            result.errorText += QStringLiteral("\n\n");
        result.errorText += missing;
    }
    if (const QString incomplete = incompleteLiveFilesText();
        result.status != UploadResult::Status::Sent && !incomplete.isEmpty()) {
        if (!result.errorText.isEmpty())
            result.errorText += QStringLiteral("\n\n");
        result.errorText += incomplete;
    }
    emit finished(result);
}