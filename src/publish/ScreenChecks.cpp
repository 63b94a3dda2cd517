#include "publish/ScreenChecks.h"

#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "publish/UploadObject.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>

#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Far above what a library's record holds.
constexpr qint64 kRecordLimit = 64 * 1024 * 1024;

bool isSum(const QByteArray &sum)
{
    static const QByteArray hex = "0123456789abcdef";
    if (sum.size() != 64)
        return false;
    return std::all_of(sum.cbegin(), sum.cend(), [](char c) { return hex.contains(c); });
}

// A folder of the user's own: no link, no other user's folder, which could hand us their record or
// take what we write.
bool isOwnFolder(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

// The record's folder when it and the program's cache folder above it are the user's own, made when
// `create` and missing; else empty, and nothing is read or written there.
QString fitFolder(bool create)
{
    const QString folder = ScreenChecks::folder();
    if (folder.isEmpty())
        return QString();
    const QString parent = QFileInfo(folder).absolutePath();
    if (create && !makePath(QFileInfo(parent).absolutePath()))
        return QString();
    for (const QString &path : {parent, folder}) {
        // mkdir makes no folder through a link that stands there.
        if (create && ::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return QString();
        if (!isOwnFolder(path))
            return QString();
    }
    if (create)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// Captured pages whose record is being written: a publication reads the record once they are in it.
QMutex capturesLock;
QWaitCondition capturesDone;
int capturesPending = 0;
// One capture's read, change and write of the record at a time.
QMutex recordLock;

QString copyPath(const QString &folder, const QByteArray &sum)
{
    return folder + QLatin1Char('/') + QString::fromLatin1(sum) + QStringLiteral(".html");
}

} // namespace

ScreenChecks::ScreenChecks(const QString &cleanerIdentity) : m_cleaner(cleanerIdentity) {}

QString ScreenChecks::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir::cleanPath(cache + QStringLiteral("/quillet/screen-checks"));
}

QByteArray ScreenChecks::sumOf(const QByteArray &text, const std::atomic_bool *stop)
{
    // OpenSSL's SHA-256 uses the processor's own instructions where it has them: several times Qt's pace.
    // In parts, so that a stop is heard within a part's time.
    constexpr qsizetype kPart = 4 * 1024 * 1024;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return QByteArray();
    for (qsizetype at = 0; at < text.size(); at += kPart) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QByteArray();
        if (EVP_DigestUpdate(context.get(), text.constData() + at,
                             size_t(std::min(kPart, text.size() - at))) != 1)
            return QByteArray();
    }
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

void ScreenChecks::load(const std::atomic_bool *stop)
{
    {
        QMutexLocker locker(&capturesLock);
        while (capturesPending > 0) {
            if (stop && stop->load())
                return;
            capturesDone.wait(&capturesLock, 50);
        }
    }
    readRecord();
}

void ScreenChecks::readRecord()
{
    m_files.clear();
    m_clean.clear();
    m_cleaned.clear();
    m_changed = false;
    m_folder = fitFolder(false);
    QByteArray bytes;
    if (m_cleaner.isEmpty() || m_folder.isEmpty() ||
        !readPlainFile(m_folder + QStringLiteral("/record.json"), kRecordLimit, true, &bytes))
        return;
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue &value : record.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QByteArray sum = entry.value(QStringLiteral("sum")).toString().toLatin1();
        if (isSum(sum))
            m_files.insert(entry.value(QStringLiteral("path")).toString(), sum);
    }
    // What another cleaner said no longer holds.
    if (record.value(QStringLiteral("cleaner")).toString() != m_cleaner) {
        m_changed = true;
        return;
    }
    for (const QJsonValue &value : record.value(QStringLiteral("clean")).toArray()) {
        const QByteArray sum = value.toString().toLatin1();
        if (isSum(sum))
            m_clean.insert(sum);
    }
    for (const QJsonValue &value : record.value(QStringLiteral("cleaned")).toArray()) {
        const QByteArray sum = value.toString().toLatin1();
        if (isSum(sum))
            m_cleaned.insert(sum);
    }
}

bool ScreenChecks::save(QString *errorText)
{
    if (!m_changed || m_cleaner.isEmpty())
        return true;
    m_folder = fitFolder(true);
    if (m_folder.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("The folder %1 is not a folder of your own.").arg(folder());
        return false;
    }
    // Only what files still on disk name is kept, so the record grows with the library, not with time.
    QSet<QByteArray> named;
    QJsonArray files;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (!QFileInfo::exists(it.key()))
            continue;
        named.insert(it.value());
        files.append(QJsonObject{{"path", it.key()}, {"sum", QString::fromLatin1(it.value())}});
    }
    QJsonArray clean;
    for (const QByteArray &sum : std::as_const(m_clean)) {
        if (named.contains(sum))
            clean.append(QString::fromLatin1(sum));
    }
    QJsonArray cleaned;
    for (const QByteArray &sum : std::as_const(m_cleaned)) {
        if (named.contains(sum))
            cleaned.append(QString::fromLatin1(sum));
    }
    const QJsonObject record{
        {"cleaner", m_cleaner}, {"files", files}, {"clean", clean}, {"cleaned", cleaned}};
    // The record is written in place of whatever stands there: a link would have it written through.
    QFile::remove(m_folder + QStringLiteral("/record.json"));
    if (!writeWholeFile(m_folder + QStringLiteral("/record.json"),
                        QJsonDocument(record).toJson(QJsonDocument::Compact), errorText, kOwnerOnly))
        return false;
    // Cleaned copies that no kept entry names go with the record's entries.
    const QStringList copies =
        QDir(m_folder).entryList({QStringLiteral("*.html")}, QDir::Files | QDir::System);
    for (const QString &name : copies) {
        const QByteArray sum = name.chopped(5).toLatin1();
        if (!named.contains(sum) || !m_cleaned.contains(sum))
            QFile::remove(m_folder + QLatin1Char('/') + name);
    }
    m_changed = false;
    return true;
}

bool ScreenChecks::cleanedCopy(const QByteArray &sum, QByteArray *text) const
{
    return m_cleaned.contains(sum) && !m_folder.isEmpty() &&
           readPlainFile(copyPath(m_folder, sum), StoreFileLimit::kScreenPage, true, text);
}

void ScreenChecks::noteFile(const QString &path, const QByteArray &sum)
{
    const QString key = QDir::cleanPath(path);
    if (m_cleaner.isEmpty() || m_files.value(key) == sum)
        return;
    m_files.insert(key, sum);
    m_changed = true;
}

void ScreenChecks::rememberClean(const QByteArray &sum)
{
    if (m_cleaner.isEmpty() || m_clean.contains(sum))
        return;
    m_clean.insert(sum);
    m_changed = true;
}

bool ScreenChecks::rememberCleaned(const QByteArray &sum, const QString &cleanedFile)
{
    if (m_cleaner.isEmpty() || !isSum(sum))
        return false;
    m_folder = fitFolder(true);
    QByteArray text;
    if (m_folder.isEmpty() || !readPlainFile(cleanedFile, StoreFileLimit::kScreenPage, true, &text))
        return false;
    const QString target = copyPath(m_folder, sum);
    QFile::remove(target);
    if (!writeWholeFile(target, text, nullptr, kOwnerOnly))
        return false;
    m_cleaned.insert(sum);
    m_changed = true;
    return true;
}

bool ScreenChecks::rememberCapturedPage(const QString &path, const QString &cleanerIdentity)
{
    QByteArray text;
    if (cleanerIdentity.isEmpty() || !readPlainFile(path, StoreFileLimit::kScreenPage, false, &text))
        return false;
    // What publishing would change was not what the capture cleaned.
    if (UploadObject::publishedScreenPage(text) != text)
        return false;
    const QByteArray sum = sumOf(text);
    text = QByteArray();
    const QMutexLocker locker(&recordLock);
    ScreenChecks checks(cleanerIdentity);
    checks.readRecord();
    checks.rememberClean(sum);
    checks.noteFile(path, sum);
    QString error;
    if (!checks.save(&error)) {
        qWarning().noquote() << "The record of clean screens could not be written:" << error;
        return false;
    }
    return true;
}

void ScreenChecks::rememberCapturedPageLater(const QString &path, const QString &cleanerIdentity)
{
    {
        const QMutexLocker locker(&capturesLock);
        ++capturesPending;
    }
    QThreadPool::globalInstance()->start([path, cleanerIdentity] {
        rememberCapturedPage(path, cleanerIdentity);
        const QMutexLocker locker(&capturesLock);
        --capturesPending;
        capturesDone.wakeAll();
    });
}
