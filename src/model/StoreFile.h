#pragma once

#include <QFileDevice>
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
constexpr qint64 kScreenPage = 1024 * 1024 * 1024;
} // namespace StoreFileLimit

struct StoreReadResult
{
    StoreReadStatus status = StoreReadStatus::Missing;
    QJsonObject object;
    QString movedAsidePath;
    QString errorText;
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

// Why path, an existing file, must not be read: not a regular file (a FIFO, a device, a folder, a link to
// one of these) or more than maxBytes. Null when it may be. Never opens the file, so never blocks.
QString unfitFileReason(const QString &path, qint64 maxBytes);

// Reads the whole of path, a plain file of at most maxBytes that is not a link (and, with ownOnly, is
// owned by the user the program runs as), without blocking on a FIFO and never past the bound. False with
// reason otherwise; nothing is moved aside.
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
