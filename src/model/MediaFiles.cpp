#include "model/MediaFiles.h"

#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
