#pragma once

#include <QFile>
#include <QFileDevice>
#include <QImage>
#include <QJsonObject>
#include <QString>

class JsonTree;

// Shared reading and writing of the library's JSON store files (index, project, group, styles,
// themes and the other files kept under the library root).

// The fixed marker text under "copyright" of every store file.
QString storeCopyrightText();

enum class StoreReadStatus { Ok, Missing, Unreadable };

// The most bytes each kind of file may hold: far above what the program writes, far below what would
// stall the GUI thread or exhaust memory when a damaged or foreign file is read.
namespace StoreFileLimit {
constexpr qint64 kIndex = 16 * 1024 * 1024;
constexpr qint64 kGroup = 16 * 1024 * 1024;
constexpr qint64 kProject = 256 * 1024 * 1024;
constexpr qint64 kSettings = 16 * 1024 * 1024;
constexpr qint64 kProfiles = 4 * 1024 * 1024;
// A screen page's bytes, for the capture, the editor and the publication alike. Pages this large are pages of
// pictures (inlined as text, a third larger): from opening such a screen to Add step the editor took 1.1 s
// at 32 MB, 1.9 s at 64 MB, 3.6 s at 128 MB (bench_screen_page, on a machine busy with builds), far within
// its 15 s wait for a page's scripts, and pages of six or seven photographs fit. A page whose bulk is
// markup is slow at any of these sizes (24 s at 32 MB, 60 s at 64 MB): the number of its elements, not its
// bytes, decides there. Past this, memory grows with every copy the capture and the publication hold.
constexpr qint64 kScreenPage = 128 * 1024 * 1024;
// Thumbnails and step pictures.
constexpr qint64 kPicture = 64 * 1024 * 1024;
// Pictures and videos of media steps, and any other file copied out of a screen folder.
constexpr qint64 kMedia = 2047LL * 1024 * 1024;
// The publication's checksum file.
constexpr qint64 kChecksums = 64 * 1024 * 1024;
} // namespace StoreFileLimit

struct StoreReadResult
{
    StoreReadStatus status = StoreReadStatus::Missing;
    QJsonObject object;
    QString movedAsidePath;
    QString errorText;
    // Why the file could not be used, for the user ("it is not a plain file"); empty when it was.
    QString reason;
    // The file's text as read, when it was accepted.
    QByteArray bytes;
};

// Reads a store file. Unreadable (not a regular file, more than maxBytes, bad JSON, not an object, or
// marker differs when requireMarker) files are moved aside as "<name>.unreadable-<yyyyMMdd-HHmmss>" and
// never overwritten; movedAsidePath says where.
StoreReadResult readStoreFile(const QString &path, bool requireMarker, qint64 maxBytes);
// The same into tree (result.object stays empty): the fast reader first, Qt's reader for the rare
// text that one does not take, so errors and values are the same as readStoreFile()'s.
StoreReadResult readStoreFile(const QString &path, bool requireMarker, qint64 maxBytes, JsonTree *tree);

// A file's size for the user, in MB ("92.3 MB").
QString fileSizeText(qint64 bytes);
// The size of the plain file at path (a link is not followed); -1 when there is none.
qint64 plainFileSize(const QString &path);

// Why path, an existing file, must not be read: a link, not a regular file (a FIFO, a device, a folder) or
// more than maxBytes. Null when it may be. Never opens the file, so never blocks.
QString unfitFileReason(const QString &path, qint64 maxBytes);

enum class LibraryFileState { Opened, Missing, Unfit, Refused };

// Opens a file of the library for reading, the one way every such file is opened: looked at first without
// following a link (a link, anything but a regular file, or more than maxBytes is Unfit and never
// opened: opening a device may do more than read it), then opened without blocking and without following a
// link, and checked again on what was opened. file takes the descriptor. Otherwise reason says why
// (Refused: it may not be opened).
LibraryFileState openLibraryFile(const QString &path, qint64 maxBytes, QFile *file, QString *reason);
// The whole file through openLibraryFile, read in slices so that a file that grows meanwhile costs no
// more than the bound (it is then Unfit).
LibraryFileState readLibraryFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason);
// A thumbnail or step picture of the library read through readLibraryFile (kPicture) and decoded; a null
// image when it is missing, unfit (logged with its reason, and in reason) or no picture.
QImage readLibraryPicture(const QString &path, QString *reason = nullptr);
// Writes image in format as the whole file path through writeWholeFile (never into what a link, a FIFO
// or a device there leads to); false when it could not be encoded or written.
bool writeLibraryPicture(const QString &path, const QImage &image, const char *format, int quality = -1);
// Creates path as a new file for writing (an existing file or link there is an error, never followed)
// and gives it permissions on the descriptor; file takes it.
bool createNewFile(const QString &path, QFileDevice::Permissions permissions, QFile *file,
                   QString *errorText);
// Copies source, read through openLibraryFile with maxBytes, to target made by createNewFile.
bool copyLibraryFile(const QString &source, const QString &target, qint64 maxBytes,
                     QFileDevice::Permissions permissions, QString *errorText);
// readLibraryFile's read that, with ownOnly, also takes only a file owned by the user the program runs
// as. False with reason otherwise; nothing is moved aside.
bool readPlainFile(const QString &path, qint64 maxBytes, bool ownOnly, QByteArray *bytes,
                   QString *reason = nullptr);

// Sets aside a store file that was read but cannot be used (reason says why, for the log and the error
// text) exactly as an unreadable one: the result is Unreadable, with movedAsidePath when it was moved.
StoreReadResult moveStoreFileAside(const QString &path, const QString &reason);

// Writes bytes as the whole file through QSaveFile: every write checked and flushed before the commit,
// so a full disk never puts a short file in place. False (old file untouched) with errorText otherwise.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *errorText,
                    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther);

// Writes the whole file through writeWholeFile as indented JSON; returns the commit's result; permissions
// are applied to the new file.
bool writeStoreFile(const QString &path, const QJsonObject &object, QString *errorText = nullptr,
                    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
