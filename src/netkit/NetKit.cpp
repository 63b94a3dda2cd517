/*
 * Helpers for remote file clients: they check names a server listed before they go into a path,
 * build absolute remote paths, and build message texts. Most message builders have a matching
 * recognizer that looks for a fixed fragment, so a caller can sort an error by its text alone as
 * long as the fragment survives. Two process-wide records, each guarded by its own mutex and keyed
 * by serverKey() and then by a cleaned remote path, remember incomplete and moved-aside live
 * files. A separate mutex-guarded list makes chosen host names fail as unresolvable.
 */
#include "netkit/NetKit.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace netkit {

namespace {
// Guards the list that unresolvableHosts() returns; the list is a function-local static, built on
// first use.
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
    // Replaces the whole list, so an empty list turns the override off.
    unresolvableHosts() = hosts;
}

bool isUnresolvableHost(const QString &host)
{
    QMutexLocker locker(&unresolvableMutex);
    // Matches whole names only, ignoring case: "Host.test" matches "host.test", but "a.host.test"
    // does not.
    return unresolvableHosts().contains(host, Qt::CaseInsensitive);
}

bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

bool isPlainEntryName(const QString &name)
{
    // When joined, "." would stay in the folder and ".." would climb out of it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        // Other_Control covers NUL, CR and LF, so every plain name also passes hasLineBreak().
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

bool isPlainFolderName(const QString &name)
{
    // isPlainEntryName() alone accepts "   ", which the trim check turns away.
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
        // A tab shows as "\x09"; controls in U+0080 to U+009F show as, for example, "\x85".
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
    // Makes every result absolute, so "a" becomes "/a".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // One replace pass turns "///" into "//", so the loop runs until no double slash is left.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    // Drops a trailing slash but keeps the root "/" as it is.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString joinRemotePath(const QString &folder, const QString &name)
{
    // joinRemotePath("/a/", "/b") gives "/a///b", which cleans to "/a/b", so the name stays below
    // the folder.
    return cleanSlashes(folder + QLatin1Char('/') + name);
}

QString resolveRemotePath(const QString &currentFolder, const QString &path)
{
    // Neither branch collapses "." or "..", so "../x" from "/a" gives "/a/../x".
    return path.startsWith(QLatin1Char('/')) ? cleanSlashes(path) : joinRemotePath(currentFolder, path);
}

QString asidePath(const QString &remotePath, const QString &temporaryPath)
{
    static const QLatin1String mark(".old");
    // The name ends like the temporary copy: remotePath "/s/i.html" with temporaryPath
    // "/s/i.html.part" gives "/s/i.html.old.part". Any other temporary path just gets ".old"
    // appended.
    if (temporaryPath.startsWith(remotePath) && temporaryPath.size() > remotePath.size())
        return remotePath + mark + temporaryPath.mid(remotePath.size());
    return temporaryPath + mark;
}

namespace {
// The recognizers below look for these fragments, so the texts built here must keep them word for
// word.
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
    // The match ignores case and position, so a message that wraps this text is still recognized.
    return error.contains(kInPlaceOnly, Qt::CaseInsensitive);
}

QString renameIntoPlaceRefusedText(const QString &name, const QString &reply)
{
    return QStringLiteral("the server refused to rename \"%1\" into place (%2)").arg(name, reply);
}

bool isPassingRefusal(const QString &reply)
{
    // "450 busy" and "421-..." match because a space, a hyphen or the end must follow the three
    // digits, while "4500" does not. The other two phrases may match anywhere in the trimmed
    // reply.
    static const QRegularExpression passing(
        QStringLiteral("^4\\d\\d([ -]|$)|cannot access the file|being used by another process"),
        QRegularExpression::CaseInsensitiveOption);
    return passing.match(reply.trimmed()).hasMatch();
}

QString freshProbeToken()
{
    // A 64-bit random number written in base 36, at most 13 characters from 0-9 and a-z.
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString renameProbePath(const QString &remotePath, const QString &temporaryPath, const QString &token)
{
    // Uses the same rule as asidePath(): "/s/i.html" with "/s/i.html.part" and token "k3" gives
    // "/s/i.html.probe-k3.part".
    const QString mark = QStringLiteral(".probe-") + token;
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
    // The search here is case-sensitive. A marker at index 0 leaves no room for the closing quote
    // of the live path.
    const qsizetype marker = error.indexOf(kMissingLive);
    if (marker < 1)
        return QString();
    // The character at marker - 1 is the live path's closing quote, so searching back from marker
    // - 2 finds its opening quote.
    const qsizetype start = error.lastIndexOf(QLatin1Char('"'), marker - 2);
    const qsizetype copyStart = marker + kMissingLive.size();
    // copyStart is the copy path's opening quote, so the search from one past it finds the closing
    // quote. The result runs from the first quote to the last, for example "\"/a\" is missing ...
    // \"/a.old\"".
    const qsizetype end = error.indexOf(QLatin1Char('"'), copyStart + 1);
    if (start < 0 || end < 0)
        return QString();
    return error.mid(start, end + 1 - start);
}

QString serverKey(const QString &user, const QString &host, int port)
{
    // Only the host is lowered: "Bob@Host:21" and "Bob@host:21" give one key, while "bob@host:21"
    // gives another.
    return user + QLatin1Char('@') + host.toLower() + QLatin1Char(':') + QString::number(port);
}

namespace {

// Entries by server, then by remote path.
template <typename Entry> struct ServerRecords
{
    QMutex mutex;
    // Maps server key to cleaned remote path to entry; guarded by mutex.
    QHash<QString, QHash<QString, Entry>> servers;

    void note(const QString &server, const QString &remotePath, const Entry &entry)
    {
        QMutexLocker locker(&mutex);
        // QDir::cleanPath makes "/a//b/" and "/a/b" one key; noting the same path again replaces
        // the earlier entry.
        servers[server].insert(QDir::cleanPath(remotePath), entry);
    }
    void forget(const QString &server, const QString &remotePath)
    {
        QMutexLocker locker(&mutex);
        const auto found = servers.find(server);
        if (found == servers.end())
            return;
        found->remove(QDir::cleanPath(remotePath));
        // Removes a server's empty inner hash so the outer hash does not keep servers that no
        // longer have entries.
        if (found->isEmpty())
            servers.erase(found);
    }
    QList<Entry> of(const QString &server)
    {
        QMutexLocker locker(&mutex);
        // value() yields an empty hash for an unknown server, so the result is an empty list; the
        // copy is taken under the lock.
        return servers.value(server).values();
    }
};

ServerRecords<IncompleteLiveFile> &incompleteRecords()
{
    // Both records are function-local statics, constructed on first use with thread-safe
    // initialization.
    static ServerRecords<IncompleteLiveFile> records;
    return records;
}

ServerRecords<MovedAsideFile> &asideRecords()
{
    static ServerRecords<MovedAsideFile> records;
    return records;
}

} // namespace

void noteIncompleteLiveFile(const QString &server, const IncompleteLiveFile &file)
{
    incompleteRecords().note(server, file.remotePath, file);
}

void forgetIncompleteLiveFile(const QString &server, const QString &remotePath)
{
    incompleteRecords().forget(server, remotePath);
}

QList<IncompleteLiveFile> incompleteLiveFiles(const QString &server)
{
    return incompleteRecords().of(server);
}

void noteMovedAsideFile(const QString &server, const MovedAsideFile &file)
{
    MovedAsideFile entry = file;
    // The local path is cleaned as well; the remote path is cleaned as the key inside note().
    entry.localPath = QDir::cleanPath(file.localPath);
    asideRecords().note(server, file.remotePath, entry);
}

void forgetMovedAsideFile(const QString &server, const QString &remotePath)
{
    asideRecords().forget(server, remotePath);
}

QList<MovedAsideFile> movedAsideFiles(const QString &server)
{
    return asideRecords().of(server);
}

namespace {
const QLatin1String kUnknownOutcome(" is unknown: ");
}

QString unknownOutcomeText(const QString &what, const QString &why)
{
    return QStringLiteral("whether %1").arg(what) + kUnknownOutcome + why;
}

bool isUnknownOutcomeText(const QString &error)
{
    // Both fragments must be present, so a text with only " is unknown: " is not recognized.
    return error.contains(QLatin1String("whether ")) && error.contains(kUnknownOutcome);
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
    // start is "the file is larger than ". Only the prefix and the " bytes" ending are checked, so
    // any number in between passes.
    const QString start = kTooLarge.left(kTooLarge.indexOf(QLatin1Char('%')));
    return error.startsWith(start) && error.endsWith(QLatin1String(" bytes"));
}

QString listingTooLongText(const QString &folder, ListingExcess excess)
{
    QString limit;
    switch (excess) {
    case ListingExcess::Bytes:
        // maxBytes of 64 * 1024 * 1024 reads as "more than 64 MiB".
        limit = QStringLiteral("more than %1 MiB").arg(ListingLimits::maxBytes / (1024 * 1024));
        break;
    case ListingExcess::Lines:
        limit = QStringLiteral("more than %1 lines").arg(ListingLimits::maxLines);
        break;
    case ListingExcess::Entries:
        limit = QStringLiteral("more than %1 entries").arg(ListingLimits::maxEntries);
        break;
    }
    // The folder passes through printableName() so control characters in it cannot break the
    // message.
    return QStringLiteral("the listing of \"%1\" is too long to read: %2").arg(printableName(folder), limit);
}

} // namespace netkit
