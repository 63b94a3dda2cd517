/*
 * Takes one thumbnail per grab by running a helper process that writes a PNG picture to its
 * standard output. The grabber collects that output with a size bound, decodes it as PNG when the
 * helper exits normally, and writes it to the thumbnail path. Every ending goes through finish:
 * the deadline, an unfit file or missing helper, a failed start, a crash, too much output, or a
 * decode or write error. finish stops the timer, releases the process, clears the running flag and
 * then emits finished. Handlers check that their process is still the current one, and queued
 * refusals check the grab counter, so signals left over from an ended grab do nothing.
 */
#include "editor/VideoThumbnailGrabber.h"

#include "model/StoreFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

const QString kHelperName = QStringLiteral("quillet-video-thumbnail");
// The helper's own bound comes first; this is for a helper that hangs in spite of it.
constexpr int kHelperGraceMs = 3000;

// A function-local static, so there is one override for every grabber in the program, set by
// setHelperProgram.
QString &helperOverride()
{
    static QString path;
    return path;
}

} // namespace

VideoThumbnailGrabber::VideoThumbnailGrabber(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    // The deadline acts only on a grab still running; a finished or cancelled grab has already
    // stopped it.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_running)
            finish(false, QStringLiteral("No picture of the video came in time."));
    });
}

VideoThumbnailGrabber::~VideoThumbnailGrabber()
{
    releaseHelper();
}

// The override wins if set. Otherwise the first executable path of the two is taken, cleaned: a
// program in /opt/app/bin finds /opt/app/libexec/... when nothing sits beside it. The result is
// empty when neither path is executable.
QString VideoThumbnailGrabber::helperProgram()
{
    if (!helperOverride().isEmpty())
        return helperOverride();
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString &path : {folder + QLatin1Char('/') + kHelperName,
                                folder + QStringLiteral("/../libexec/quillet/") + kHelperName}) {
        if (QFileInfo(path).isExecutable())
            return QDir::cleanPath(path);
    }
    return QString();
}

void VideoThumbnailGrabber::setHelperProgram(const QString &path)
{
    helperOverride() = path;
}

bool VideoThumbnailGrabber::start(const QString &videoPath, const QString &thumbnailPath, int timeoutMs)
{
    if (m_running)
        return false;
    // The state is reset before any check, so a refused grab still ends through finish like any
    // other.
    m_running = true;
    m_unplayable = false;
    ++m_grab;
    m_videoPath = videoPath;
    m_thumbnailPath = QDir::cleanPath(thumbnailPath);
    m_answer.clear();
    // With the default timeout this is 15000 + 3000 = 18000 ms.
    m_deadline.start(timeoutMs + kHelperGraceMs);

    // The back end opens the file itself, blocking on a FIFO: it gets only a plain file of bounded size.
    QString unfit = unfitFileReason(videoPath, StoreFileLimit::kMedia);
    if (!unfit.isNull())
        unfit = QStringLiteral("The video cannot be played: %1.").arg(unfit);
    const QString helper = helperProgram();
    // The helper is looked up only for a fit file; the first reason found is the one reported.
    if (unfit.isNull() && helper.isEmpty())
        unfit = QStringLiteral("The program that takes video thumbnails (%1) is missing.").arg(kHelperName);
    if (!unfit.isNull()) {
        // The caller hears of it only after start() returned.
        QMetaObject::invokeMethod(
            this,
            [this, grab = m_grab, unfit] {
                // A grab cancelled and restarted before this runs has a new counter, so the stale
                // refusal is dropped.
                if (m_running && m_grab == grab)
                    finish(false, unfit);
            },
            Qt::QueuedConnection);
        // True even for a refused grab: the refusal arrives through finished.
        return true;
    }

    m_helper = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the helper run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_helper->setProcessEnvironment(environment);
    // The back end's own messages go where the program's do.
    m_helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Captured so each handler can tell whether its process has since been released.
    QProcess *process = m_helper;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process != m_helper)
            return;
        m_answer += process->readAllStandardOutput();
        // The grab ends as soon as the collected output passes the picture limit, even before the
        // helper exits.
        if (m_answer.size() > StoreFileLimit::kPicture)
            finish(false, QStringLiteral("The video's picture is too large."));
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_helper)
            helperEnded(exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start is handled here; every other ending comes through finished or the
        // deadline.
        if (process == m_helper && error == QProcess::FailedToStart)
            finish(false,
                   QStringLiteral("%1 could not be started: %2").arg(kHelperName, process->errorString()));
    });
    // The helper gets the video path and the same timeout in milliseconds, as text.
    process->start(helper, {videoPath, QString::number(timeoutMs)});
    return true;
}

void VideoThumbnailGrabber::cancel()
{
    m_deadline.stop();
    releaseHelper();
    m_running = false;
}

void VideoThumbnailGrabber::helperEnded(int exitCode, bool crashed)
{
    // Collects what the helper wrote after the last readyReadStandardOutput.
    m_answer += m_helper->readAllStandardOutput();
    // The helper's verdict: the back end stopped on the video (Theora in Qt 6.4's FFmpeg), or said it
    // cannot play it (exit code 1).
    constexpr int kUnplayableExit = 1;
    if (crashed) {
        m_unplayable = true;
        finish(false, QStringLiteral("The media back end stopped on the video."));
        return;
    }
    if (exitCode != 0) {
        // Only exit code 1 marks the video unplayable; any other nonzero code does not. Up to the
        // first 1000 bytes of output become the message.
        m_unplayable = exitCode == kUnplayableExit;
        const QString said = QString::fromUtf8(m_answer.left(1000)).trimmed();
        finish(false, said.isEmpty() ? QStringLiteral("The video cannot be played.") : said);
        return;
    }
    const QImage image = QImage::fromData(m_answer, "PNG");
    if (image.isNull()) {
        finish(false, QStringLiteral("The video's picture could not be read."));
        return;
    }
    QString errorText;
    const bool saved = saveImage(image, &errorText);
    // On success errorText stays empty.
    finish(saved, errorText);
}

bool VideoThumbnailGrabber::saveImage(const QImage &image, QString *errorText) const
{
    if (writeLibraryPicture(m_thumbnailPath, image, "PNG")) {
        qDebug() << "Screenshot saved to:" << m_thumbnailPath;
        return true;
    }
    if (errorText)
        *errorText = QStringLiteral("The thumbnail could not be written: %1").arg(m_thumbnailPath);
    return false;
}

void VideoThumbnailGrabber::finish(bool saved, const QString &errorText)
{
    // The timer stops and the helper is released before the signal, so a slot on finished may call
    // start again at once.
    m_deadline.stop();
    releaseHelper();
    m_running = false;
    if (!saved)
        qDebug() << "No video thumbnail:" << errorText;
    emit finished(saved, errorText);
}

void VideoThumbnailGrabber::releaseHelper()
{
    m_answer.clear();
    QProcess *process = m_helper;
    m_helper = nullptr;
    if (!process)
        return;
    // Cuts every connection from the process to the grabber, so no handler of this grab runs
    // again.
    disconnect(process, nullptr, this, nullptr);
    // The grab may end inside one of the process's own signals: it goes once it has ended.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}
