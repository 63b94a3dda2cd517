#pragma once

#include <QString>
#include <QtGlobal>

// Makes a file or folder impossible to change for the length of a test, also when the tests run as
// root (where permission bits do not stop writes): the immutable attribute then, read-only bits
// otherwise. The lock is lifted when the object goes out of scope.
class LockedPath
{
public:
    explicit LockedPath(const QString &path);
    ~LockedPath();
    LockedPath(const LockedPath &) = delete;
    LockedPath &operator=(const LockedPath &) = delete;

    bool isLocked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
    bool m_usedAttribute = false;
};

// Lowers the size limit for files this process writes, so writes beyond it fail the way a full disk
// does; the previous limit comes back when the object goes out of scope.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_previousSoftLimit = -1;
};

// Makes a file impossible to open for reading for the length of a test: no permission bits, and when
// the tests run as root, the calling thread also gives up the capabilities that let root read any
// file. Everything comes back when the object goes out of scope.
class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    bool isUnreadable() const { return m_unreadable; }

private:
    QString m_path;
    unsigned m_savedEffective[2] = {0, 0};
    bool m_droppedCapabilities = false;
    bool m_unreadable = false;
};
