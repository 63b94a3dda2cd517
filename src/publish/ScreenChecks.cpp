#include "publish/ScreenChecks.h"

#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "publish/UploadObject.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString recordPath()
{
    const QString folder = ScreenChecks::folder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/record.json");
}

QString copyPath(const QByteArray &sum)
{
    const QString folder = ScreenChecks::folder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QString::fromLatin1(sum) + ".html";
}

// The folder and the program's folder above it, made owner-only when this call makes them; one that is
// there keeps its mode.
bool makePrivateFolder(const QString &folder)
{
    const QString programFolder = QFileInfo(folder).absolutePath();
    if (!makePath(QFileInfo(programFolder).absolutePath()))
        return false;
    ::mkdir(QFile::encodeName(programFolder).constData(), 0700);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    const QFileInfo made(folder);
    return made.isDir() && !made.isSymLink();
}

bool isSum(const QByteArray &sum)
{
    static const QByteArray hex = "0123456789abcdef";
    if (sum.size() != 64)
        return false;
    return std::all_of(sum.cbegin(), sum.cend(), [](char c) { return hex.contains(c); });
}

} // namespace

ScreenChecks::ScreenChecks(const QString &cleanerIdentity) : m_cleaner(cleanerIdentity) {}

QString ScreenChecks::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir::cleanPath(cache + QStringLiteral("/quillet/screen-checks"));
}

void ScreenChecks::load()
{
    m_files.clear();
    m_clean.clear();
    m_cleaned.clear();
    m_changed = false;
    QByteArray bytes;
    QString reason;
    if (m_cleaner.isEmpty() ||
        readLibraryFile(recordPath(), StoreFileLimit::kProject, &bytes, &reason) != LibraryFileState::Opened)
        return;
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue &value : record.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QByteArray sum = entry.value(QStringLiteral("sum")).toString().toLatin1();
        if (!isSum(sum))
            continue;
        m_files.insert(entry.value(QStringLiteral("path")).toString(),
                       {entry.value(QStringLiteral("size")).toInteger(-1),
                        entry.value(QStringLiteral("modified")).toInteger(),
                        entry.value(QStringLiteral("changed")).toInteger(), sum});
    }
    // What another cleaner said no longer holds; the sums of the files still do.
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
    const QString path = recordPath();
    if (!m_changed || m_cleaner.isEmpty() || path.isEmpty())
        return true;
    if (!makePrivateFolder(folder())) {
        if (errorText)
            *errorText = QStringLiteral("The folder %1 could not be created.").arg(folder());
        return false;
    }
    // Only what files still on disk name is kept, so the record grows with the library, not with time.
    QSet<QByteArray> named;
    QJsonArray files;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (!QFileInfo::exists(it.key()))
            continue;
        named.insert(it->sum);
        files.append(QJsonObject{{"path", it.key()},
                                 {"size", it->size},
                                 {"modified", it->modified},
                                 {"changed", it->changed},
                                 {"sum", QString::fromLatin1(it->sum)}});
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
    if (!writeWholeFile(path, QJsonDocument(record).toJson(QJsonDocument::Compact), errorText, kOwnerOnly))
        return false;
    // Cleaned copies that no kept entry names go with the record's entries.
    const QStringList copies = QDir(folder()).entryList({QStringLiteral("*.html")}, QDir::Files);
    for (const QString &name : copies) {
        const QByteArray sum = name.chopped(5).toLatin1();
        if (!named.contains(sum) || !m_cleaned.contains(sum))
            QFile::remove(folder() + QLatin1Char('/') + name);
    }
    m_changed = false;
    return true;
}

ScreenChecks::Seen ScreenChecks::seenNow(const QFileInfo &info)
{
    // The change time moves with every write and cannot be set back by hand, unlike the modification time.
    return {info.size(), info.lastModified().toMSecsSinceEpoch(),
            info.metadataChangeTime().toMSecsSinceEpoch(), QByteArray()};
}

QByteArray ScreenChecks::sumOf(const QFileInfo &info, const QByteArray &text)
{
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    Seen now = seenNow(info);
    const auto known = m_files.constFind(path);
    if (known != m_files.cend() && known->size == now.size && known->modified == now.modified &&
        known->changed == now.changed)
        return known->sum;
    now.sum = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    m_files.insert(path, now);
    m_changed = true;
    return now.sum;
}

QString ScreenChecks::cleanedCopy(const QByteArray &sum) const
{
    if (!m_cleaned.contains(sum))
        return QString();
    const QString path = copyPath(sum);
    return QFileInfo::exists(path) ? path : QString();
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
    const QString target = copyPath(sum);
    if (m_cleaner.isEmpty() || target.isEmpty() || !makePrivateFolder(folder()))
        return false;
    QFile::remove(target);
    QString error;
    if (!copyLibraryFile(cleanedFile, target, StoreFileLimit::kScreenPage, kOwnerOnly, &error)) {
        qWarning() << error;
        return false;
    }
    m_cleaned.insert(sum);
    m_changed = true;
    return true;
}

bool ScreenChecks::rememberCapturedPage(const QString &path, const QString &cleanerIdentity)
{
    QByteArray text;
    QString reason;
    if (cleanerIdentity.isEmpty() ||
        readLibraryFile(path, StoreFileLimit::kScreenPage, &text, &reason) != LibraryFileState::Opened)
        return false;
    // What publishing would change was not what the capture cleaned.
    if (UploadObject::publishedScreenPage(text) != text)
        return false;
    ScreenChecks checks(cleanerIdentity);
    checks.load();
    checks.rememberClean(checks.sumOf(QFileInfo(path), text));
    QString error;
    if (!checks.save(&error)) {
        qWarning().noquote() << "The record of clean screens could not be written:" << error;
        return false;
    }
    return true;
}
