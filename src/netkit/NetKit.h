#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Shared pieces of the FTP and SFTP clients.
namespace netkit {

// Host names that the clients treat as unresolvable ("host not found") without asking the resolver, so
// tests can produce a name failure on a machine whose own resolver they must not touch.
void setUnresolvableHosts(const QStringList &hosts);
bool isUnresolvableHost(const QString &host);

// Names that travel inside protocol commands must not be able to start another command.
bool hasLineBreak(const QString &name);

// A name a server listed that may become one segment of a path: not empty, not "." or "..", and no "/",
// "\\", NUL or other control character. Every place that builds a path from a listing asks this first.
bool isPlainEntryName(const QString &name);
// A folder name of the user's that may travel in a command: a plain entry name that is not only blanks.
bool isPlainFolderName(const QString &name);
// The name as a message can show it: control characters as "\xNN".
QString printableName(const QString &name);
// The first listed name that must not become part of a path, or none.
template <typename Entry> std::optional<QString> firstUnplainName(const QList<Entry> &entries)
{
    for (const Entry &entry : entries) {
        if (!isPlainEntryName(entry.name))
            return entry.name;
    }
    return std::nullopt;
}
// Why a tree removal stopped at such a name in the folder.
QString unplainNameRefusal(const QString &name, const QString &folder);

// Joins a folder and a name into an absolute remote path with single slashes. The name stays below the
// folder even when it starts with "/". "." and ".." stay as they are.
QString joinRemotePath(const QString &folder, const QString &name);
// A path of the caller's own against the current folder: an absolute path stands for itself.
QString resolveRemotePath(const QString &currentFolder, const QString &path);

// Where a live file waits while its replacement is renamed into place: beside the temporary copy, under a
// name that ends like it, so a sweep of failed uploads' leftovers takes it too.
QString asidePath(const QString &remotePath, const QString &temporaryPath);

// A file whose rename into place the server refused, with its reply: on such a server the file can be
// replaced only by writing over it in place, which the user may choose (failureKind() reads it as
// FailureKind::RenameRefused).
QString renamesRefusedText(const QString &name, const QString &reply);
bool isRenamesRefusedText(const QString &error);
// A refused rename of a file into place that says nothing about renames on the server as a whole: the
// server did rename, or the refusal passes. The file fails alone.
QString renameIntoPlaceRefusedText(const QString &name, const QString &reply);
// A refusal that passes: a 4xx reply, or a file that another process holds open ("550 The process cannot
// access the file because it is being used by another process.").
bool isPassingRefusal(const QString &reply);
// Where the whole copy just sent is renamed to learn whether the server renames at all: a name beside it
// that holds `token` (freshProbeToken(), a new one per try) and ends like it, so a sweep of failed uploads'
// leftovers takes it too.
QString renameProbePath(const QString &remotePath, const QString &temporaryPath, const QString &token);
QString freshProbeToken();
// A live file that is not under its name on the server, and where its published copy waits.
QString missingLiveFileText(const QString &livePath, const QString &copyPath);
bool namesMissingLiveFile(const QString &error);
// The part of `error` that missingLiveFileText() made, or empty.
QString missingLiveFilePart(const QString &error);

// Who a record of the server's files is about: the log-in (user, host and port) they were written through.
QString serverKey(const QString &user, const QString &host, int port);

// A live file that a write in place left incomplete on the server, or is writing now: what the server holds
// under `remotePath` (`exactSize`), or at most holds.
struct IncompleteLiveFile
{
    QString remotePath;
    qint64 size = 0;
    bool exactSize = false;
};
// By server (serverKey()) and remote path, for the whole program: a write that breaks off, however it ends,
// leaves its entry until a file is confirmed whole under that name on that server. Thread-safe.
void noteIncompleteLiveFile(const QString &server, const IncompleteLiveFile &file);
void forgetIncompleteLiveFile(const QString &server, const QString &remotePath);
// The entries of one server, in no order.
QList<IncompleteLiveFile> incompleteLiveFiles(const QString &server);

// A live file moved aside on the server while its replacement is on the way: its name stays empty until a
// rename fills it, and its published copy waits under `asidePath`. By server and remote path, for the whole
// program, like the incomplete files above. Thread-safe.
struct MovedAsideFile
{
    QString remotePath;
    QString asidePath;
    QString localPath;
};
void noteMovedAsideFile(const QString &server, const MovedAsideFile &file);
void forgetMovedAsideFile(const QString &server, const QString &remotePath);
QList<MovedAsideFile> movedAsideFiles(const QString &server);

// A removal whose last command may have acted or not: its reply was lost and the folder could not be
// looked at afterwards. Such an outcome is told as unknown, never as a failure.
QString unknownOutcomeText(const QString &what, const QString &why);
bool isUnknownOutcomeText(const QString &error);

// The error of a download stopped at its size limit: "the file is larger than <limit> bytes". Such a
// download is not worth trying again.
QString tooLargeText(qint64 limit);
bool isTooLargeText(const QString &error);

// What one folder listing may hold, on FTP and SFTP alike; past any limit the listing fails with
// listingTooLongText(). A real folder stays far below: a publication has some hundreds of names, and
// 200,000 MLSD lines of a long name each come to some 40 MB. The lines allow blank and unread lines
// beside the entries; the bytes bound what one endless line can take before it is seen to be one.
struct ListingLimits
{
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;
    static constexpr qint64 maxLines = 1000000;
    static constexpr qint64 maxEntries = 200000;
};
enum class ListingExcess { Bytes, Lines, Entries };
// "the listing of "<folder>" is too long: more than 200000 entries"
QString listingTooLongText(const QString &folder, ListingExcess excess);

enum class FtpTls { None, Explicit, Implicit };

// The connect timeout and the time a transfer may go without progress.
struct Timeouts
{
    int connectSeconds = 30;
    int replySeconds = 30;
    int stallSeconds = 60;
    // Already waited on this connection's behalf before it starts (SFTP: a kept session that did not
    // answer): its connect and its key exchange each wait that much less, so neither ends later than it would
    // have without that wait.
    int spentMs = 0;
};

} // namespace netkit
