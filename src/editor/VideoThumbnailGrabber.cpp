#include "editor/VideoThumbnailGrabber.h"

#include "model/StoreFile.h"

#include <QDebug>
#include <QDir>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

VideoThumbnailGrabber::VideoThumbnailGrabber(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &VideoThumbnailGrabber::timedOut);
}

VideoThumbnailGrabber::~VideoThumbnailGrabber()
{
    releasePlayer();
}

void VideoThumbnailGrabber::selectMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

bool VideoThumbnailGrabber::start(const QString &videoPath, const QString &thumbnailPath, int timeoutMs)
{
    if (isRunning())
        return false;
    selectMediaBackend();
    m_videoPath = videoPath;
    m_thumbnailPath = QDir::cleanPath(thumbnailPath);
    m_targetUs = 0;
    m_playing = false;
    m_lastImage = QImage();

    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    // Decoder threads emit frames: the grabber as context queues them onto the GUI thread.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { mediaStatusChanged(status); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { mediaError(text); });
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoThumbnailGrabber::frameArrived,
            Qt::QueuedConnection);
    m_deadline.start(timeoutMs);
    // A back end may fail on the source at once: the caller hears of it only after start() returned.
    // The back end opens the file itself, blocking on a FIFO: it gets only a plain file of bounded size.
    const QString unfit = unfitFileReason(videoPath, StoreFileLimit::kMedia);
    QMetaObject::invokeMethod(
        m_player,
        [this, player = m_player, videoPath, unfit] {
            if (unfit.isNull())
                player->setSource(QUrl::fromLocalFile(videoPath));
            else
                mediaError(QStringLiteral("The video cannot be played: %1.").arg(unfit));
        },
        Qt::QueuedConnection);
    return true;
}

void VideoThumbnailGrabber::cancel()
{
    m_deadline.stop();
    releasePlayer();
}

void VideoThumbnailGrabber::mediaStatusChanged(int status)
{
    if (!m_player)
        return;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        if (!m_playing) {
            m_playing = true;
            const qint64 middleMs = qMax<qint64>(0, m_player->duration() / 2);
            m_targetUs = middleMs * 1000;
            m_player->setPosition(middleMs);
            m_player->play();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        finish(false, QStringLiteral("The video cannot be played."));
        break;
    case QMediaPlayer::EndOfMedia:
        if (!m_lastImage.isNull()) {
            QString errorText;
            const bool saved = saveImage(m_lastImage, &errorText);
            finish(saved, errorText);
        } else {
            finish(false, QStringLiteral("The video showed no picture."));
        }
        break;
    default:
        break;
    }
}

void VideoThumbnailGrabber::frameArrived(const QVideoFrame &frame)
{
    if (!m_player || !m_playing || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    // A back end may still hand out a picture from before the seek; it is kept only as a fallback.
    const qint64 endUs = frame.endTime() > 0 ? frame.endTime() : frame.startTime();
    if (frame.startTime() >= 0 && endUs + 1000 < m_targetUs) {
        m_lastImage = image;
        return;
    }
    QString errorText;
    const bool saved = saveImage(image, &errorText);
    finish(saved, errorText);
}

void VideoThumbnailGrabber::mediaError(const QString &errorText)
{
    if (m_player)
        finish(false, errorText.isEmpty() ? QStringLiteral("The video cannot be played.") : errorText);
}

void VideoThumbnailGrabber::timedOut()
{
    if (!m_player)
        return;
    if (!m_lastImage.isNull()) {
        QString errorText;
        const bool saved = saveImage(m_lastImage, &errorText);
        finish(saved, errorText);
        return;
    }
    finish(false, QStringLiteral("No picture of the video came in time."));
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
    m_deadline.stop();
    releasePlayer();
    if (!saved)
        qDebug() << "No video thumbnail:" << errorText;
    emit finished(saved, errorText);
}

void VideoThumbnailGrabber::releasePlayer()
{
    if (!m_player)
        return;
    disconnect(m_player, nullptr, this, nullptr);
    disconnect(m_sink, nullptr, this, nullptr);
    m_player->stop();
    // The grab may end inside one of the player's own signals: it goes once that has returned.
    m_player->deleteLater();
    m_sink->deleteLater();
    m_player = nullptr;
    m_sink = nullptr;
    m_playing = false;
    m_lastImage = QImage();
}
