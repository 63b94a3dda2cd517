#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One entry of a remote folder listing. Travels through queued signals, so it is a registered value type.
class QUrlInfo
{
public:
    QUrlInfo();
    QUrlInfo(const QUrlInfo &other);
    QUrlInfo &operator=(const QUrlInfo &other);
    virtual ~QUrlInfo();

    virtual void setName(const QString &name);
    virtual void setDir(bool isDir);
    virtual void setFile(bool isFile);
    virtual void setSymLink(bool isSymLink);
    virtual void setOwner(const QString &owner);
    virtual void setGroup(const QString &group);
    virtual void setSize(qint64 size);
    virtual void setWritable(bool writable);
    virtual void setReadable(bool readable);
    virtual void setPermissions(int permissions);
    virtual void setLastModified(const QDateTime &dateTime);

    // A record without data answers like an empty name, not a folder and not a file.
    bool isValid() const { return d != nullptr; }
    QString name() const;
    int permissions() const;
    QString owner() const;
    QString group() const;
    qint64 size() const;
    QDateTime lastModified() const;
    QDateTime lastRead() const;
    bool isDir() const;
    bool isFile() const;
    bool isSymLink() const;
    bool isWritable() const;
    bool isReadable() const;
    bool isExecutable() const;

    bool operator==(const QUrlInfo &other) const;
    bool operator!=(const QUrlInfo &other) const { return !operator==(other); }

    static void registerMetaTypes();

private:
    struct Data;
    Data *ensureData();
    Data *d = nullptr;
};

Q_DECLARE_METATYPE(QUrlInfo)
