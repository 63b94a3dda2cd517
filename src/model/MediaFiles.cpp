#include "model/MediaFiles.h"

#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "platform/ProductName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

namespace {

// A second copy of one name within one second waits for the next second; a few seconds of names all
// taken means something else is writing there.
constexpr int kStampAttempts = 4;

bool nameIsTaken(const QString &folder, const QString &name)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + name) ||
           QFileInfo::exists(folder + QLatin1Char('/') + videoThumbnailFileName(name));
}

void waitForNextSecond()
{
    const QTime now = QTime::currentTime();
    QThread::msleep(static_cast<unsigned long>(1000 - now.msec() + 5));
}

} // namespace

QString screenAssetsFolder(const QString &documentFolder, const DocumentPage &screen)
{
    const QString folder = screen.folderPath(documentFolder);
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QStringLiteral("/assets"));
}

QString videoThumbnailFileName(const QString &copyName)
{
    return copyName + QStringLiteral("_screenshot.png");
}

QString stampedCopyName(const QString &fileName, const QDateTime &time)
{
    const int firstDot = fileName.indexOf(QLatin1Char('.'));
    const int lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = firstDot < 0 ? fileName : fileName.left(firstDot);
    const QString suffix = lastDot < 0 ? QString() : fileName.mid(lastDot + 1);
    return base + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QLatin1Char('.') +
           suffix;
}

QString copyFileUnique(const QString &source, const QString &folder, QString *errorText)
{
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return QString();
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return fail(
            QStringLiteral("%1 is not a file that can be read.").arg(QDir::toNativeSeparators(source)));
    const QString target = QDir::cleanPath(folder);
    if (target.isEmpty() || !makePath(target))
        return fail(
            QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(target)));

    QString name = sourceInfo.fileName();
    for (int attempt = 0; nameIsTaken(target, name); ++attempt) {
        if (attempt == kStampAttempts)
            return fail(QStringLiteral("No free name for %1 in %2.")
                            .arg(sourceInfo.fileName(), QDir::toNativeSeparators(target)));
        if (attempt > 0)
            waitForNextSecond();
        name = stampedCopyName(sourceInfo.fileName(), QDateTime::currentDateTime());
    }

    // A new file of ours, written through no link; the source is read as a library file is, since a
    // FIFO or a device chosen by mistake would hold the program.
    const QString targetPath = target + QLatin1Char('/') + name;
    QString copyError;
    // The user's own file may be a link to the picture: the copy reads the file it leads to.
    if (!copyLibraryFile(sourceInfo.canonicalFilePath(), targetPath, StoreFileLimit::kMedia,
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                         &copyError))
        return fail(copyError);
    return name;
}

const QList<MediaKind> &mediaKinds()
{
    static const QList<MediaKind> kinds{
        {QStringLiteral("GIF"), {QStringLiteral("gif")}, false, "gif"},
        {QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}, false, "jpeg"},
        {QStringLiteral("PNG"), {QStringLiteral("png")}, false, "png"},
        // Read through Qt's extra image format plugins, which the program's packages bring.
        {QStringLiteral("WebP"), {QStringLiteral("webp")}, false, "webp"},
        // M4V is MP4 by another name; the player plays both as MP4. Ogg is none: its Theora pictures show in
        // no Chromium and no Safari.
        {QStringLiteral("MP4"), {QStringLiteral("mp4")}, true},
        {QStringLiteral("M4V"), {QStringLiteral("m4v")}, true},
        {QStringLiteral("WebM"), {QStringLiteral("webm")}, true}};
    return kinds;
}

QString mediaFileFilter(bool video)
{
    QStringList filters;
    QStringList all;
    for (const MediaKind &kind : mediaKinds()) {
        if (kind.video != video)
            continue;
        QStringList patterns;
        for (const QString &suffix : kind.suffixes)
            patterns << QStringLiteral("*.") + suffix;
        all << patterns;
        filters << QStringLiteral("%1 %2Files (%3)")
                       .arg(kind.name, video ? QStringLiteral("Video ") : QString(),
                            patterns.join(QLatin1Char(' ')));
    }
    const QString supported = QStringLiteral("All Supported Files (%1)").arg(all.join(QLatin1Char(' ')));
    // As the dialog always offered them: pictures open on all of their kinds, videos on MP4.
    if (video)
        filters.append(supported);
    else
        filters.prepend(supported);
    return filters.join(QStringLiteral(";;"));
}

const MediaKind *mediaKindOf(const QString &fileName, bool video)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return nullptr;
    const QString suffix = fileName.mid(dot + 1).toLower();
    for (const MediaKind &kind : mediaKinds()) {
        if (kind.video == video && kind.suffixes.contains(suffix))
            return &kind;
    }
    return nullptr;
}

bool isMediaFileName(const QString &fileName, bool video)
{
    return mediaKindOf(fileName, video) != nullptr;
}

QString mediaKindText(const MediaKind &kind)
{
    // By how the name is spoken: "an MP4", "a WebM".
    const bool vowelSound = QStringLiteral("AEFHILMNORSX").contains(kind.name.left(1));
    return QStringLiteral("%1 %2 %3")
        .arg(vowelSound ? QStringLiteral("an") : QStringLiteral("a"), kind.name,
             kind.video ? QStringLiteral("video") : QStringLiteral("picture"));
}

QString unreadablePictureReason(const QString &path)
{
    const MediaKind *kind = mediaKindOf(QFileInfo(path).fileName(), false);
    if (!kind)
        return QStringLiteral("it is not of a kind a published demo shows");
    const QString cannot = QStringLiteral("its content cannot be read as %1").arg(mediaKindText(*kind));
    // The user's link leads to the picture; the name may have become a FIFO since it was looked at.
    QFile file;
    QString unfit;
    if (openLibraryFile(QFileInfo(path).canonicalFilePath(), StoreFileLimit::kMedia, &file, &unfit) !=
        LibraryFileState::Opened)
        return unfit;
    // The reader of the kind the name says, and no other: a picture of another kind, or an SVG, a page or
    // text, is not what the name promises every viewer.
    QImageReader reader(&file, kind->readerFormat);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return cannot;
    // Decoded whole, as the editor draws it: a cut picture or one too large to decode is no picture here.
    if (reader.read().isNull())
        return cannot + QStringLiteral(" (%1)").arg(reader.errorString());
    return QString();
}

bool isAnyMediaFileName(const QString &fileName)
{
    return isMediaFileName(fileName, false) || isMediaFileName(fileName, true);
}

QString publishedMediaText(bool video)
{
    QStringList names;
    for (const MediaKind &kind : mediaKinds()) {
        if (kind.video == video)
            names << kind.name;
    }
    const QString last = names.takeLast();
    return QStringLiteral("%1 publishes %2 as %3 or %4 files of up to %5 MB.")
        .arg(kProductName, video ? QStringLiteral("videos") : QStringLiteral("pictures"),
             names.join(QStringLiteral(", ")), last)
        .arg(StoreFileLimit::kMedia / (1024 * 1024));
}

QString unfitMediaReason(const QString &path, bool video)
{
    const QFileInfo chosen(path);
    if (!isMediaFileName(chosen.fileName(), video))
        return QStringLiteral("it is not of a kind a published demo shows");
    // The user's own file may be a link to the picture: the copy reads the file it leads to.
    const QString target = chosen.canonicalFilePath();
    if (target.isEmpty())
        return QStringLiteral("it does not exist");
    return unfitFileReason(target, StoreFileLimit::kMedia);
}
