/*
 * Provides the file-system helpers used by the model: locating the projects folder, reading
 * version numbers, checking containment, and copying, removing and listing folder trees. Copy and
 * removal share kTreeEntries, so hidden and system entries are seen, and both treat symbolic links
 * as entries of their own, never following them. removeDirectoryRecursive falls back to
 * removeEntry, which can add write permission to a folder that is being deleted anyway.
 * copyDirectoryRecursive hands each regular file to copyLibraryFile and stops at the first
 * failure.
 */
#include "model/FileHelpers.h"

#include "model/StoreFile.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// NoDotAndDotDot keeps recursion from re-entering the folder itself or its parent; Hidden and
// System make dot files and special files visible.
const QDir::Filters kTreeEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool isExcluded(const QString &filePath, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        // Matched against the whole path, so "*.tmp" excludes "/a/b/x.tmp" but a bare "x.tmp"
        // pattern matches nothing below a folder.
        QRegExp expression(pattern, Qt::CaseSensitive, QRegExp::Wildcard);
        if (expression.exactMatch(filePath))
            return true;
    }
    return false;
}

// Removal depends on the folder's write permission, not the file's. A folder that is itself on its way out
// may be made writable for its owner first, through what was opened as that folder, never through a link.
bool removeEntry(const QFileInfo &entry, bool folderGoesToo)
{
    QFile file(entry.absoluteFilePath());
    if (file.remove())
        return true;
    if (!folderGoesToo)
        return false;
    // O_NOFOLLOW refuses a link as the parent folder, and the mode and unlink both go through this
    // descriptor, so they act on the same folder.
    const int folder = ::open(QFile::encodeName(entry.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status
    {
    };
    // Adds owner write and search to the folder's current permission bits; the descriptor is
    // closed whatever the outcome.
    const bool removed = ::fstat(folder, &status) == 0 &&
                         ::fchmod(folder, (status.st_mode & 07777) | S_IWUSR | S_IXUSR) == 0 &&
                         ::unlinkat(folder, QFile::encodeName(entry.fileName()).constData(), 0) == 0;
    ::close(folder);
    return removed;
}

} // namespace

QString projectsFolderPath()
{
    // Computed once on the first call; later changes to the home location are not seen.
    static const QString path =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Quillet Projects/");
    return path;
}

QPair<int, int> versionMajorMinor(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // For example "3" gives (-1, -1), and "2." splits into "2" and "", whose empty minor fails to
    // parse.
    if (parts.size() < 2)
        return {-1, -1};
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts.at(0).toInt(&majorOk, 10);
    const int minor = parts.at(1).toInt(&minorOk, 10);
    if (!majorOk || !minorOk)
        return {-1, -1};
    return {major, minor};
}

bool pathIsInside(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The path itself may not exist yet (or may be a link): resolve its parent instead.
    const QFileInfo info(QDir::cleanPath(path));
    QString resolvedParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (resolvedParent.isEmpty())
        return false;
    const QString resolved = QDir::cleanPath(resolvedParent + QLatin1Char('/') + info.fileName());
    // For example, folder "/h/lib" and path "/h/lib/../lib/a" resolve to "/h/lib/a" and count as
    // inside; the folder itself and "/h/library" do not, because of the trailing slash and the
    // length check.
    return resolved.startsWith(root + QLatin1Char('/')) && resolved.size() > root.size() + 1;
}

bool copyDirectory(const QDir &source, const QDir &destination, bool recursive, bool overwrite,
                   const QStringList &excludePatterns)
{
    if (!source.exists())
        return false;
    return copyDirectoryRecursive(source, destination, recursive, overwrite, excludePatterns);
}

bool copyDirectoryRecursive(const QDir &source, const QDir &destination, bool recursive, bool overwrite,
                            const QStringList &excludePatterns)
{
    // mkpath also creates missing parents of the destination.
    if (!destination.exists() && !QDir().mkpath(destination.path()))
        return false;

    const QFileInfoList entries = source.entryInfoList(kTreeEntries, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        // Exclusion is checked first, so an excluded link gets no warning.
        if (isExcluded(entry.filePath(), excludePatterns))
            continue;
        if (entry.isSymLink()) {
            qWarning() << "Symbolic link not copied:" << entry.filePath();
            continue;
        }
        const QString target = destination.path() + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            // With recursive false, subfolders are skipped without error.
            if (recursive && !copyDirectoryRecursive(QDir(entry.filePath()), QDir(target), recursive,
                                                     overwrite, excludePatterns))
                return false;
            continue;
        }
        // Anything that is neither a folder nor a regular file, such as a device or socket, is
        // skipped.
        if (!entry.isFile())
            continue;
        const QFileInfo targetInfo(target);
        // isSymLink catches a dangling link, for which exists() is false.
        if (targetInfo.exists() || targetInfo.isSymLink()) {
            if (!overwrite)
                continue;
            QFile::remove(target);
        }
        // A new file the owner may write, so that the next copy with overwrite can replace it.
        QString error;
        if (!copyLibraryFile(entry.filePath(), target, StoreFileLimit::kMedia,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                             &error)) {
            qWarning() << error;
            return false;
        }
    }
    return true;
}

bool removeDirectory(const QString &path, bool stopOnError)
{
    return removeDirectoryRecursive(path, false, stopOnError);
}

bool removeDirectoryRecursive(const QString &path, bool keepFolder, bool stopOnError)
{
    const QFileInfo top(path);
    if (top.isSymLink())
        return keepFolder ? false : QFile::remove(path);
    if (!top.isDir())
        return false;

    bool ok = true;
    const QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(kTreeEntries, QDir::Name);
    for (const QFileInfo &entry : entries) {
        bool removed;
        if (entry.isDir() && !entry.isSymLink())
            removed = removeDirectoryRecursive(entry.filePath(), false, stopOnError);
        else
            removed = removeEntry(entry, !keepFolder);
        if (!removed) {
            ok = false;
            if (stopOnError)
                return false;
        }
    }
    if (keepFolder)
        return ok;
    // rmdir is tried even after earlier failures, but the result stays false if any entry was
    // left.
    return QDir().rmdir(path) && ok;
}

void listDirectoryTree(const QString &basePath, const QString &relativePath, QStringList &folders,
                       QStringList &files, bool skipEmptyFolders)
{
    // The current folder is listed before its contents, so parents come before children.
    folders.append(relativePath);
    const QDir dir(basePath + QLatin1Char('/') + relativePath);
    // Hidden entries too: a publication's ".htaccess" or dot folder is sent like any other file.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString relative = relativePath + QLatin1Char('/') + entry.fileName();
        // A link could loop for ever or bring in files from outside the tree.
        if (entry.isSymLink()) {
            qWarning() << "Skipped, it is a symbolic link:" << entry.filePath();
            continue;
        }
        if (entry.isDir()) {
            // Only folders with no entries at all are skipped; a folder that holds just an empty
            // subfolder is still listed.
            if (skipEmptyFolders &&
                QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                continue;
            listDirectoryTree(basePath, relative, folders, files, skipEmptyFolders);
        } else if (entry.isFile()) {
            files.append(relative);
        }
    }
}

QString readTextFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QByteArray readResourceFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open resource file:" << filePath;
        return QByteArray();
    }
    return file.readAll();
}

bool makePath(const QString &folderPath)
{
    // The mkpath result is not used: a folder that already existed also gives true, while a file
    // at that path gives false.
    QDir().mkpath(folderPath);
    return QFileInfo(folderPath).isDir();
}
