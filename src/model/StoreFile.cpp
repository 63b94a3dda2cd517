#include "model/StoreFile.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QBuffer>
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
    // exists() follows a link and reports false for one that leads nowhere, so isSymLink() is
    // tested too; otherwise the rename would replace that dangling link.
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

// movedAsidePath is filled only when the rename succeeds, which is how Styles::load tells a file
// set aside from one still standing in its place.
StoreReadResult unreadable(const QString &path, const QString &reason)
{
    StoreReadResult result;
    result.status = StoreReadStatus::Unreadable;
    result.reason = reason;
    const QString aside = freeAsidePath(path);
    // The entry itself, whatever it is: a link is moved as a link, even one that leads nowhere.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        result.movedAsidePath = aside;
        result.errorText = QStringLiteral("%1 could not be read (%2) and was moved to %3.")
                               .arg(QFileInfo(path).fileName(), reason, aside);
    } else {
        // The rename failed, for instance when the folder may not be written, so the file stays
        // where it is and movedAsidePath stays empty.
        result.errorText = QStringLiteral("%1 could not be read (%2) and could not be moved aside.")
                               .arg(QFileInfo(path).fileName(), reason);
    }
    qWarning() << "Store file unreadable:" << path << reason << result.movedAsidePath;
    return result;
}

// The bound is shown in whole MB by integer division, so 16 * 1024 * 1024 gives "it is larger than
// 16 MB". A known size of 20 MB adds " (20.0 MB)", while the default -1 leaves the size out for
// readers that only saw the file grow.
QString tooLargeReason(qint64 maxBytes, qint64 size = -1)
{
    const QString reason = QStringLiteral("it is larger than %1 MB").arg(maxBytes / (1024 * 1024));
    return size < 0 ? reason : reason + QStringLiteral(" (%1)").arg(fileSizeText(size));
}

// Returns a null QString when the file may be read, and callers test isNull(). The link test comes
// first because lstat describes the link itself, and size is compared only for regular files.
QString reasonForStat(const struct stat &status, qint64 maxBytes)
{
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a link, not a plain file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a plain file");
    if (status.st_size > maxBytes)
        return tooLargeReason(maxBytes, qint64(status.st_size));
    return QString();
}

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The file's bytes; false with result filled in when it is missing, cannot be opened, or is no plain file
// of at most maxBytes.
bool readStoreBytes(const QString &path, qint64 maxBytes, QByteArray *bytes, StoreReadResult *result)
{
    // Opened returns true. Missing keeps the default status Missing, Refused marks the result
    // Unreadable but leaves the file in place, and Unfit renames the file aside.
    QString reason;
    switch (readLibraryFile(path, maxBytes, bytes, &reason)) {
    case LibraryFileState::Opened:
        return true;
    case LibraryFileState::Missing:
        result->errorText = QStringLiteral("%1 does not exist.").arg(path);
        return false;
    case LibraryFileState::Refused:
        // A file we may not open is left where it is: moving it would not make it readable, and a
        // later save must not replace it either.
        result->status = StoreReadStatus::Unreadable;
        result->reason = reason;
        result->errorText = QStringLiteral("%1 cannot be read: %2").arg(path, reason);
        return false;
    // A link, a non-regular file or one over maxBytes is moved aside, which frees the name for a
    // later save.
    case LibraryFileState::Unfit:
        break;
    }
    *result = unreadable(path, reason);
    return false;
}

// The checks run in order: valid JSON, a top-level object, then the marker when it is required.
// The first failure sets the file aside with its reason, and on success the raw bytes are kept
// with the object.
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

// The rest of a file opened by openLibraryFile; a file that grows meanwhile costs no
// more than the bound (it is then Unfit).
LibraryFileState readOpenedFile(QFile *file, qint64 maxBytes, QByteArray *bytes, QString *reason)
{
    // Straight into one buffer of the size looked at, a byte more to tell a file that grew since.
    qint64 got = 0;
    // The buffer holds one byte past min(size, maxBytes): a 10-byte file gets 11 bytes, the reads
    // return 10 and then 0, and got ends at 10. An empty file reads nothing.
    bytes->resize(qsizetype(qMin(file->size(), maxBytes) + 1));
    for (;;) {
        // When the buffer is full and already holds maxBytes + 1 bytes, the file is over the
        // bound. Otherwise the file grew after it was sized, and the buffer grows too.
        if (got == bytes->size()) {
            if (got > maxBytes)
                break;
            // The growth is capped at maxBytes + 1, so at most one byte past the bound is ever
            // held: with a bound of 16, a buffer of 11 grows to 17, not 22.
            bytes->resize(qsizetype(qMin<qint64>(got * 2, maxBytes + 1)));
        }
        const qint64 read = file->read(bytes->data() + got, bytes->size() - got);
        if (read <= 0)
            break;
        got += read;
    }
    bytes->resize(qsizetype(got));
    // A failed read is Refused, not Unfit, so readStoreBytes leaves the file where it is.
    if (file->error() != QFileDevice::NoError) {
        *reason = QStringLiteral("it cannot be read: %1").arg(file->errorString());
        bytes->clear();
        return LibraryFileState::Refused;
    }
    if (bytes->size() > maxBytes) {
        *reason = tooLargeReason(maxBytes);
        bytes->clear();
        return LibraryFileState::Unfit;
    }
    return LibraryFileState::Opened;
}

} // namespace

QString fileSizeText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// Uses lstat, so a link, folder, FIFO or missing path all give -1.
qint64 plainFileSize(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return qint64(status.st_size);
}

QString unfitFileReason(const QString &path, qint64 maxBytes)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be examined: %1").arg(errnoText());
    return reasonForStat(status, maxBytes);
}

LibraryFileState openLibraryFile(const QString &path, qint64 maxBytes, QFile *file, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {
    };
    if (::lstat(name.constData(), &status) != 0) {
        // Only ENOENT counts as Missing. Any other lstat failure, such as a folder without search
        // permission, is Refused, and readStoreBytes leaves the file in place.
        const bool missing = errno == ENOENT;
        *reason = missing ? QStringLiteral("it does not exist")
                          : QStringLiteral("it cannot be examined: %1").arg(errnoText());
        return missing ? LibraryFileState::Missing : LibraryFileState::Refused;
    }
    if (*reason = reasonForStat(status, maxBytes); !reason->isNull())
        return LibraryFileState::Unfit;
    // Non-blocking: the name may have become a FIFO since it was looked at, which would wait for a writer.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        // O_NOFOLLOW fails with ELOOP when the last part of the name is a link, so a link put
        // there after the lstat is Unfit like one the lstat saw.
        if (error == ELOOP) {
            *reason = QStringLiteral("it is a link, not a plain file");
            return LibraryFileState::Unfit;
        }
        *reason = QStringLiteral("it cannot be opened: %1").arg(errnoText());
        return error == ENOENT ? LibraryFileState::Missing : LibraryFileState::Refused;
    }
    // Checked again on what was opened: the name may have been given to another file in between.
    *reason = ::fstat(descriptor, &status) == 0 ? reasonForStat(status, maxBytes)
                                                : QStringLiteral("its type cannot be told");
    // With AutoCloseHandle the QFile owns the descriptor and closes it. When it does not take the
    // descriptor, it is closed just below.
    if (reason->isNull() && file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return LibraryFileState::Opened;
    ::close(descriptor);
    if (reason->isNull()) {
        *reason = file->errorString();
        return LibraryFileState::Refused;
    }
    return LibraryFileState::Unfit;
}

LibraryFileState readLibraryFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    QFile file;
    if (const LibraryFileState state = openLibraryFile(path, maxBytes, &file, reason);
        state != LibraryFileState::Opened)
        return state;
    return readOpenedFile(&file, maxBytes, bytes, reason);
}

// A missing picture returns quietly, while other failures are logged. An opened file can still
// give a null image, because QImage::fromData returns one for bytes it cannot decode.
QImage readLibraryPicture(const QString &path, QString *reason)
{
    QByteArray bytes;
    QString why;
    const LibraryFileState state = readLibraryFile(path, StoreFileLimit::kPicture, &bytes, &why);
    if (state != LibraryFileState::Opened) {
        if (state != LibraryFileState::Missing)
            qWarning() << "Picture not read:" << path << why;
        if (reason)
            *reason = why;
        return QImage();
    }
    return QImage::fromData(bytes);
}

// The image is encoded in memory first, so nothing on disk changes when it is null or cannot be
// encoded.
bool writeLibraryPicture(const QString &path, const QImage &image, const char *format, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format, quality))
        return false;
    QString error;
    if (!writeWholeFile(path, buffer.data(), &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

bool createNewFile(const QString &path, QFileDevice::Permissions permissions, QFile *file, QString *errorText)
{
    // Never through a link or into a file that is there already: only what this call creates is changed.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be written: %2").arg(path, errnoText());
        return false;
    }
    const auto bits = uint(permissions);
    // Qt keeps the owner bits in 0x7000, group in 0x0070 and other in 0x0007; the user bits are
    // ignored. ReadOwner|WriteOwner|ReadGroup|ReadOther gives 6, 4 and 4, which is mode 0644, and
    // fchmod applies it without the umask.
    const mode_t mode = mode_t(((bits >> 12) & 7) << 6 | ((bits >> 4) & 7) << 3 | (bits & 7));
    // On failure the new file is removed, so a later attempt does not hit its own leftover through
    // O_EXCL.
    if (::fchmod(descriptor, mode) != 0 ||
        !file->open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be written: %2").arg(path, errnoText());
        ::close(descriptor);
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

bool copyLibraryFile(const QString &source, const QString &target, qint64 maxBytes,
                     QFileDevice::Permissions permissions, QString *errorText)
{
    QFile in;
    QString reason;
    if (openLibraryFile(source, maxBytes, &in, &reason) != LibraryFileState::Opened) {
        if (errorText)
            *errorText = QStringLiteral("%1 could not be copied: %2").arg(source, reason);
        return false;
    }
    QFile out;
    if (!createNewFile(target, permissions, &out, errorText))
        return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Never asks for more than maxBytes + 1 bytes in total. With a bound of 10 and 10 bytes
        // copied, only 1 more byte is requested, and getting it means the source grew past the
        // bound.
        const qint64 read = in.read(buffer.data(), qMin<qint64>(buffer.size(), maxBytes + 1 - total));
        if (read == 0)
            break;
        total += qMax<qint64>(read, 0);
        // Any failure removes target, which this call created, so no partial copy is left behind.
        if (read < 0 || total > maxBytes || out.write(buffer.constData(), read) != read) {
            if (errorText) {
                *errorText = QStringLiteral("%1 could not be copied: %2")
                                 .arg(source, read < 0           ? in.errorString()
                                              : total > maxBytes ? tooLargeReason(maxBytes)
                                                                 : out.errorString());
            }
            out.close();
            QFile::remove(target);
            return false;
        }
    }
    // Flushing here reports a full disk while the error can still be returned; the close in
    // QFile's destructor could not report it.
    if (!out.flush()) {
        if (errorText)
            *errorText = QStringLiteral("%1 could not be copied: %2").arg(source, out.errorString());
        out.close();
        QFile::remove(target);
        return false;
    }
    return true;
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
    // When the fast reader refuses the bytes, parseStoreBytes gives the same errors and moving
    // aside as the other overload. An accepted object is moved into the tree, leaving
    // result.object empty.
    if (!tree->parse(bytes)) {
        result = parseStoreBytes(path, bytes, requireMarker);
        if (result.status == StoreReadStatus::Ok)
            *tree = JsonTree::fromJsonObject(std::exchange(result.object, QJsonObject()));
        return result;
    }
    // This is the same rule as in parseStoreBytes: a missing or different marker is refused only
    // when requireMarker is set.
    const JsonNode *marker = tree->root().member("copyright");
    if (requireMarker && (!marker || marker->toString() != storeCopyrightText())) {
        *tree = JsonTree();
        return unreadable(path, QStringLiteral("not a Quillet library file"));
    }
    result.status = StoreReadStatus::Ok;
    result.bytes = bytes;
    return result;
}

// Success is a null why, because openLibraryFile and readOpenedFile leave it null when they
// succeed, and readOpenedFile's state is seen only through it. The owner is checked with fstat on
// the opened descriptor, not on the name.
bool readPlainFile(const QString &path, qint64 maxBytes, bool ownOnly, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    QString why;
    QFile file;
    if (openLibraryFile(path, maxBytes, &file, &why) == LibraryFileState::Opened) {
        struct stat status
        {
        };
        if (ownOnly && (::fstat(file.handle(), &status) != 0 || status.st_uid != ::geteuid()))
            why = QStringLiteral("it belongs to another user");
        else
            readOpenedFile(&file, maxBytes, bytes, &why);
    }
    if (reason)
        *reason = why;
    return why.isNull();
}

StoreReadResult moveStoreFileAside(const QString &path, const QString &reason)
{
    return unreadable(path, reason);
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *errorText,
                    QFileDevice::Permissions permissions)
{
    // QSaveFile would write where a link leads: nothing is ever written through one.
    if (QFileInfo(path).isSymLink()) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be written: it is a link").arg(path);
        return false;
    }
    // QSaveFile writes a temporary file and puts it in place of path only at commit, so the old
    // file stays untouched until then.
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
        // After cancelWriting(), commit() discards the temporary file instead of replacing path.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = QStringLiteral("%1 cannot be saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writeStoreFile(const QString &path, const QJsonObject &object, QString *errorText,
                    QFileDevice::Permissions permissions)
{
    return writeWholeFile(path, indentedJsonText(object), errorText, permissions);
}
