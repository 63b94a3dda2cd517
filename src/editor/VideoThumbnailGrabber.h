#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// Takes one still picture from the middle of a video file and saves it as a PNG file.
//
// Threading: the grabber lives on the GUI thread and never blocks it nor runs a nested event loop.
// The media back end decodes on threads of its own; its frames reach the grabber as queued signals.
// A grab ends exactly once, by finished(), within the time bound given to start(), unless it is
// cancelled first (then nothing is written and nothing is emitted).
class VideoThumbnailGrabber : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 15000;

    explicit VideoThumbnailGrabber(QObject *parent = nullptr);
    ~VideoThumbnailGrabber() override;

    // Chooses the FFmpeg back end of Qt Multimedia unless the user chose one: its decoders come with
    // Qt Multimedia's own libraries. Has effect only before the first media object exists.
    static void selectMediaBackend();

    // Loads the video, seeks to its middle and saves the first picture it shows there (or the last one
    // before the end when none comes later) at thumbnailPath. Returns at once. False, with nothing
    // started, while a grab is running.
    bool start(const QString &videoPath, const QString &thumbnailPath, int timeoutMs = DefaultTimeoutMs);
    // Ends a running grab without writing anything and without finished().
    void cancel();
    bool isRunning() const { return m_player != nullptr; }

    QString videoPath() const { return m_videoPath; }
    QString thumbnailPath() const { return m_thumbnailPath; }

signals:
    // saved: the thumbnail file is complete on disk; otherwise errorText says why there is none.
    void finished(bool saved, const QString &errorText);

private:
    void mediaStatusChanged(int status);
    void frameArrived(const QVideoFrame &frame);
    void mediaError(const QString &errorText);
    void timedOut();
    void finish(bool saved, const QString &errorText);
    bool saveImage(const QImage &image, QString *errorText) const;
    void releasePlayer();

    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QTimer m_deadline;
    QString m_videoPath;
    QString m_thumbnailPath;
    qint64 m_targetUs = 0;
    bool m_playing = false;
    QImage m_lastImage;
};
