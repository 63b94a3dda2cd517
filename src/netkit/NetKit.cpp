#include "netkit/NetKit.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace netkit {

namespace {
QMutex unresolvableMutex;
QStringList &unresolvableHosts()
{
    static QStringList hosts;
    return hosts;
}
} // namespace

void setUnresolvableHosts(const QStringList &hosts)
{
    QMutexLocker locker(&unresolvableMutex);
    unresolvableHosts() = hosts;
}

bool isUnresolvableHost(const QString &host)
{
    QMutexLocker locker(&unresolvableMutex);
    return unresolvableHosts().contains(host, Qt::CaseInsensitive);
}

bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

bool isPlainEntryName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

bool isPlainFolderName(const QString &name)
{
    return !name.trimmed().isEmpty() && isPlainEntryName(name);
}

QString unplainNameRefusal(const QString &name, const QString &folder)
{
    return QStringLiteral(
               "refusing to remove: the server lists a name that is not a plain file name (\"%1\") in \"%2\"")
        .arg(printableName(name), folder);
}

QString printableName(const QString &name)
{
    QString shown;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

namespace {

QString cleanSlashes(QString path)
{
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString joinRemotePath(const QString &folder, const QString &name)
{
    return cleanSlashes(folder + QLatin1Char('/') + name);
}

QString resolveRemotePath(const QString &currentFolder, const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? cleanSlashes(path) : joinRemotePath(currentFolder, path);
}

QString asidePath(const QString &remotePath, const QString &temporaryPath)
{
    static const QLatin1String mark(".old");
    if (temporaryPath.startsWith(remotePath) && temporaryPath.size() > remotePath.size())
        return remotePath + mark + temporaryPath.mid(remotePath.size());
    return temporaryPath + mark;
}

namespace {
const QLatin1String kInPlaceOnly(" can only be replaced in place");
const QLatin1String kMissingLive(" is missing on the server; its published copy is ");
} // namespace

QString renamesRefusedText(const QString &name, const QString &reply)
{
    return QStringLiteral("the server does not allow renames, so \"%1\"").arg(name) + kInPlaceOnly +
           QStringLiteral(" (%1)").arg(reply);
}

bool isRenamesRefusedText(const QString &error)
{
    return error.contains(kInPlaceOnly, Qt::CaseInsensitive);
}

QString renameIntoPlaceRefusedText(const QString &name, const QString &reply)
{
    return QStringLiteral("the server refused to rename \"%1\" into place (%2)").arg(name, reply);
}

bool isPassingRefusal(const QString &reply)
{
    static const QRegularExpression passing(
        QStringLiteral("^4\\d\\d([ -]|$)|cannot access the file|being used by another process"),
        QRegularExpression::CaseInsensitiveOption);
    return passing.match(reply.trimmed()).hasMatch();
}

QString renameProbePath(const QString &remotePath, const QString &temporaryPath)
{
    static const QLatin1String mark(".probe");
    if (temporaryPath.startsWith(remotePath) && temporaryPath.size() > remotePath.size())
        return remotePath + mark + temporaryPath.mid(remotePath.size());
    return temporaryPath + mark;
}

QString missingLiveFileText(const QString &livePath, const QString &copyPath)
{
    return QStringLiteral("\"%1\"").arg(livePath) + kMissingLive + QStringLiteral("\"%1\"").arg(copyPath);
}

bool namesMissingLiveFile(const QString &error)
{
    return error.contains(kMissingLive, Qt::CaseInsensitive);
}

QString missingLiveFilePart(const QString &error)
{
    const qsizetype marker = error.indexOf(kMissingLive);
    if (marker < 1)
        return QString();
    const qsizetype start = error.lastIndexOf(QLatin1Char('"'), marker - 2);
    const qsizetype copyStart = marker + kMissingLive.size();
    const qsizetype end = error.indexOf(QLatin1Char('"'), copyStart + 1);
    if (start < 0 || end < 0)
        return QString();
    return error.mid(start, end + 1 - start);
}

namespace {

struct IncompleteLiveFiles
{
    QMutex mutex;
    QHash<QString, IncompleteLiveFile> files;
};

IncompleteLiveFiles &incompleteLiveFiles()
{
    static IncompleteLiveFiles files;
    return files;
}

} // namespace

void noteIncompleteLiveFile(const QString &localPath, const IncompleteLiveFile &file)
{
    IncompleteLiveFiles &registry = incompleteLiveFiles();
    QMutexLocker locker(&registry.mutex);
    registry.files.insert(QDir::cleanPath(localPath), file);
}

void forgetIncompleteLiveFile(const QString &localPath)
{
    IncompleteLiveFiles &registry = incompleteLiveFiles();
    QMutexLocker locker(&registry.mutex);
    registry.files.remove(QDir::cleanPath(localPath));
}

std::optional<IncompleteLiveFile> incompleteLiveFile(const QString &localPath)
{
    IncompleteLiveFiles &registry = incompleteLiveFiles();
    QMutexLocker locker(&registry.mutex);
    const auto found = registry.files.constFind(QDir::cleanPath(localPath));
    if (found == registry.files.cend())
        return std::nullopt;
    return *found;
}

namespace {
const QString kTooLarge = QStringLiteral("the file is larger than %1 bytes");
}

QString tooLargeText(qint64 limit)
{
    return kTooLarge.arg(limit);
}

bool isTooLargeText(const QString &error)
{
    const QString start = kTooLarge.left(kTooLarge.indexOf(QLatin1Char('%')));
    return error.startsWith(start) && error.endsWith(QLatin1String(" bytes"));
}

QString listingTooLongText(const QString &folder, ListingExcess excess)
{
    QString limit;
    switch (excess) {
    case ListingExcess::Bytes:
        limit = QStringLiteral("more than %1 MiB").arg(ListingLimits::maxBytes / (1024 * 1024));
        break;
    case ListingExcess::Lines:
        limit = QStringLiteral("more than %1 lines").arg(ListingLimits::maxLines);
        break;
    case ListingExcess::Entries:
        limit = QStringLiteral("more than %1 entries").arg(ListingLimits::maxEntries);
        break;
    }
    return QStringLiteral("the listing of \"%1\" is too long to read: %2").arg(printableName(folder), limit);
}

} // namespace netkit
