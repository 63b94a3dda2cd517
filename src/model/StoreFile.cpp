#include "model/StoreFile.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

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

// The file's bytes; false with result filled in when it is missing or cannot be opened.
bool readStoreBytes(const QString &path, QByteArray *bytes, StoreReadResult *result)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result->errorText = QStringLiteral("%1 does not exist.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file we may not open is left where it is: moving it would not make it readable, and a
        // later save must not replace it either.
        result->status = StoreReadStatus::Unreadable;
        result->errorText = QStringLiteral("%1 cannot be opened: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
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

StoreReadResult readStoreFile(const QString &path, bool requireMarker)
{
    StoreReadResult result;
    QByteArray bytes;
    if (!readStoreBytes(path, &bytes, &result))
        return result;
    return parseStoreBytes(path, bytes, requireMarker);
}

StoreReadResult readStoreFile(const QString &path, bool requireMarker, JsonTree *tree)
{
    StoreReadResult result;
    QByteArray bytes;
    if (!readStoreBytes(path, &bytes, &result))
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
