/*
 * Holds a listing entry's fields in a Data record that is allocated only when needed: d stays null
 * until the first setter calls ensureData(), and every getter gives a default while it is null.
 * Copying duplicates Data, so each copy owns its record and the destructor deletes it. Equality
 * compares field by field; two null records are equal, and a null record never equals a filled
 * one. registerMetaTypes() registers the entry, its list and RemoteListing by name for queued
 * signals.
 */
#include "FtpManager/QUrlInfo.h"

#include "FtpManager/RemoteListing.h"

// Defaults make a new entry a readable, writable file that is not a folder.
struct QUrlInfo::Data
{
    QString name;
    int permissions = 0;
    QString owner;
    QString group;
    qint64 size = 0;
    QDateTime lastModified;
    QDateTime lastRead;
    bool isDir = false;
    bool isFile = true;
    bool isSymLink = false;
    bool isWritable = true;
    bool isReadable = true;
    bool isExecutable = false;

    bool operator==(const Data &o) const
    {
        return name == o.name && permissions == o.permissions && owner == o.owner && group == o.group &&
               size == o.size && lastModified == o.lastModified && lastRead == o.lastRead &&
               isDir == o.isDir && isFile == o.isFile && isSymLink == o.isSymLink &&
               isWritable == o.isWritable && isReadable == o.isReadable && isExecutable == o.isExecutable;
    }
};

QUrlInfo::QUrlInfo() = default;

QUrlInfo::QUrlInfo(const QUrlInfo &other) : d(other.d ? new Data(*other.d) : nullptr) {}

QUrlInfo &QUrlInfo::operator=(const QUrlInfo &other)
{
    if (this == &other)
        return *this;
    // Reuses the existing record when both have one, and becomes null again when the other is
    // null.
    if (!other.d) {
        delete d;
        d = nullptr;
    } else if (d) {
        *d = *other.d;
    } else {
        d = new Data(*other.d);
    }
    return *this;
}

QUrlInfo::~QUrlInfo()
{
    delete d;
}

QUrlInfo::Data *QUrlInfo::ensureData()
{
    if (!d)
        d = new Data;
    return d;
}

void QUrlInfo::setName(const QString &name)
{
    ensureData()->name = name;
}

void QUrlInfo::setDir(bool isDir)
{
    ensureData()->isDir = isDir;
}

void QUrlInfo::setFile(bool isFile)
{
    ensureData()->isFile = isFile;
}

void QUrlInfo::setSymLink(bool isSymLink)
{
    ensureData()->isSymLink = isSymLink;
}

void QUrlInfo::setOwner(const QString &owner)
{
    ensureData()->owner = owner;
}

void QUrlInfo::setGroup(const QString &group)
{
    ensureData()->group = group;
}

void QUrlInfo::setSize(qint64 size)
{
    ensureData()->size = size;
}

void QUrlInfo::setWritable(bool writable)
{
    ensureData()->isWritable = writable;
}

void QUrlInfo::setReadable(bool readable)
{
    ensureData()->isReadable = readable;
}

void QUrlInfo::setPermissions(int permissions)
{
    ensureData()->permissions = permissions;
}

void QUrlInfo::setLastModified(const QDateTime &dateTime)
{
    ensureData()->lastModified = dateTime;
}

QString QUrlInfo::name() const
{
    return d ? d->name : QString();
}

int QUrlInfo::permissions() const
{
    return d ? d->permissions : 0;
}

QString QUrlInfo::owner() const
{
    return d ? d->owner : QString();
}

QString QUrlInfo::group() const
{
    return d ? d->group : QString();
}

qint64 QUrlInfo::size() const
{
    return d ? d->size : 0;
}

QDateTime QUrlInfo::lastModified() const
{
    return d ? d->lastModified : QDateTime();
}

QDateTime QUrlInfo::lastRead() const
{
    return d ? d->lastRead : QDateTime();
}

bool QUrlInfo::isDir() const
{
    return d && d->isDir;
}

bool QUrlInfo::isFile() const
{
    // isFile's default of true applies once any setter has run, so an entry given only a name
    // already reports being a file.
    return d && d->isFile;
}

bool QUrlInfo::isSymLink() const
{
    return d && d->isSymLink;
}

bool QUrlInfo::isWritable() const
{
    return d && d->isWritable;
}

bool QUrlInfo::isReadable() const
{
    return d && d->isReadable;
}

bool QUrlInfo::isExecutable() const
{
    return d && d->isExecutable;
}

bool QUrlInfo::operator==(const QUrlInfo &other) const
{
    if (!d || !other.d)
        return !d && !other.d;
    return *d == *other.d;
}

void QUrlInfo::registerMetaTypes()
{
    // Must run before these types cross a queued connection, which looks them up by these names.
    qRegisterMetaType<QUrlInfo>("QUrlInfo");
    qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
    qRegisterMetaType<RemoteListing>("RemoteListing");
}
