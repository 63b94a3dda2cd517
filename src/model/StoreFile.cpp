#include "model/StoreFile.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString storeCopyrightText()
{
    return QStringLiteral("Copyright (c) Brantor. Quillet library file.");
}

namespace {

// Finds a free "<name>.unreadable-<stamp>" name; a second file set aside in the same second gets a
// counter so the first one is never overwritten.
QString freeAsidePath(const QString &path)
{
    const QString base =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

StoreReadResult unreadable(const QString &path, const QString &reason)
{
    StoreReadResult result;
    result.status = StoreReadStatus::Unreadable;
    const QString aside = freeAsidePath(path);
    if (QFile::rename(path, aside)) {
        result.movedAsidePath = aside;
        result.errorText = QStringLiteral("%1 could not be read (%2) and was moved to %3.")
                               .arg(QFileInfo(path).fileName(), reason, aside);
    } else {
        result.errorText = QStringLiteral("%1 could not be read (%2) and could not be moved aside.")
                               .arg(QFileInfo(path).fileName(), reason);
    }
    qWarning() << "Store file unreadable:" << path << reason << result.movedAsidePath;
    return result;
}

QString tooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("it is larger than %1 MB").arg(maxBytes / (1024 * 1024));
}

QString reasonForStat(const struct stat &status, qint64 maxBytes)
{
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a plain file");
    if (status.st_size > maxBytes)
        return tooLargeReason(maxBytes);
    return QString();
}

// The file's bytes; false with result filled in when it is missing, cannot be opened, or is no plain file
// of at most maxBytes. Opened without blocking: a FIFO would otherwise wait for a writer for ever.
bool readStoreBytes(const QString &path, qint64 maxBytes, QByteArray *bytes, StoreReadResult *result)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result->errorText = QStringLiteral("%1 does not exist.").arg(path);
        return false;
    }
    // Looked at before it is opened: opening a device may do more than read it. A file that cannot be
    // looked at is left to the open below, which tells why.
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (const QString reason = reasonForStat(status, maxBytes); !reason.isNull()) {
            *result = unreadable(path, reason);
            return false;
        }
    }
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // A file we may not open is left where it is: moving it would not make it readable, and a
        // later save must not replace it either.
        result->status = StoreReadStatus::Unreadable;
        result->errorText =
            QStringLiteral("%1 cannot be opened: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Checked again on what was opened: the name may have been given to another file in between.
    QString reason = fstat(descriptor, &status) == 0 ? reasonForStat(status, maxBytes)
                                                     : QStringLiteral("its type cannot be told");
    QFile file;
    if (reason.isNull() && file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // In slices, so that a file that grew since it was looked at costs no more than the bound.
        bytes->reserve(status.st_size);
        for (QByteArray slice; bytes->size() <= maxBytes; bytes->append(slice)) {
            slice = file.read(qMin<qint64>(1024 * 1024, maxBytes + 1 - bytes->size()));
            if (slice.isEmpty())
                break;
        }
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        else if (bytes->size() > maxBytes)
            reason = tooLargeReason(maxBytes);
        else
            return true;
    } else if (!file.isOpen()) {
        ::close(descriptor);
    }
    bytes->clear();
    *result = unreadable(path, reason.isNull() ? file.errorString() : reason);
    return false;
}

StoreReadResult parseStoreBytes(const QString &path, const QByteArray &bytes, bool requireMarker)
{
    StoreReadResult result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return unreadable(path, parseError.errorString());
    if (!document.isObject())
        return unreadable(path, QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    if (requireMarker && object.value(QStringLiteral("copyright")).toString() != storeCopyrightText())
        return unreadable(path, QStringLiteral("not a Quillet library file"));

    result.status = StoreReadStatus::Ok;
    result.object = object;
    result.bytes = bytes;
    return result;
}

} // namespace

QString unfitFileReason(const QString &path, qint64 maxBytes)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be examined: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    return reasonForStat(status, maxBytes);
}

StoreReadResult readStoreFile(const QString &path, bool requireMarker, qint64 maxBytes)
{
    StoreReadResult result;
    QByteArray bytes;
    if (!readStoreBytes(path, maxBytes, &bytes, &result))
        return result;
    return parseStoreBytes(path, bytes, requireMarker);
}

StoreReadResult readStoreFile(const QString &path, bool requireMarker, qint64 maxBytes, JsonTree *tree)
{
    StoreReadResult result;
    QByteArray bytes;
    if (!readStoreBytes(path, maxBytes, &bytes, &result))
        return result;
    if (!tree->parse(bytes)) {
        result = parseStoreBytes(path, bytes, requireMarker);
        if (result.status == StoreReadStatus::Ok)
            *tree = JsonTree::fromJsonObject(std::exchange(result.object, QJsonObject()));
        return result;
    }
    const JsonNode *marker = tree->root().member("copyright");
    if (requireMarker && (!marker || marker->toString() != storeCopyrightText())) {
        *tree = JsonTree();
        return unreadable(path, QStringLiteral("not a Quillet library file"));
    }
    result.status = StoreReadStatus::Ok;
    result.bytes = bytes;
    return result;
}

bool readPlainFile(const QString &path, qint64 maxBytes, bool ownOnly, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    const auto fail = [reason, bytes](const QString &why) {
        bytes->clear();
        if (reason)
            *reason = why;
        return false;
    };
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    struct stat status
    {
    };
    QString why = fstat(descriptor, &status) == 0 ? reasonForStat(status, maxBytes)
                                                  : QStringLiteral("its type cannot be told");
    if (why.isNull() && ownOnly && status.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    // Straight into one buffer of the size looked at, a byte more to tell a file that grew since.
    qint64 got = 0;
    if (why.isNull()) {
        bytes->resize(qsizetype(status.st_size) + 1);
        for (;;) {
            if (got == bytes->size()) {
                if (got > maxBytes)
                    break;
                bytes->resize(qsizetype(qMin<qint64>(got * 2, maxBytes + 1)));
            }
            const ssize_t read = ::read(descriptor, bytes->data() + got, size_t(bytes->size() - got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                why = QString::fromLocal8Bit(strerror(errno));
            if (read <= 0)
                break;
            got += read;
        }
    }
    ::close(descriptor);
    if (why.isNull() && got > maxBytes)
        why = tooLargeReason(maxBytes);
    if (!why.isNull())
        return fail(why);
    bytes->resize(qsizetype(got));
    return true;
}

StoreReadResult moveStoreFileAside(const QString &path, const QString &reason)
{
    return unreadable(path, reason);
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *errorText,
                    QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    file.setPermissions(permissions);
    // QSaveFile::commit() does not notice a write that failed while its buffer was flushed on close
    // (a full disk, a file size limit) and would put a truncated file in place: flush first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be saved: %2").arg(path, file.errorString());
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be saved: %2").arg(path, file.errorString());
        return false;
    }
    // The permissions of the temporary file carry over on the rename; set them again for the case
    // where QSaveFile fell back to writing in place.
    QFile::setPermissions(path, permissions);
    return true;
}

bool writeStoreFile(const QString &path, const QJsonObject &object, QString *errorText,
                    QFileDevice::Permissions permissions)
{
    return writeWholeFile(path, indentedJsonText(object), errorText, permissions);
}
