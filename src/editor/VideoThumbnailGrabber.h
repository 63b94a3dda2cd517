#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QProcess;

// Takes one still picture from the middle of a video file and saves it as a PNG file.
//
// The picture is taken by the helper program quillet-video-thumbnail in a process of its own: a media
// back end that crashes on a video ends that process, and the grab ends without a thumbnail.
//
// Threading: the grabber lives on the GUI thread and never blocks it nor runs a nested event loop. A grab
// ends exactly once, by finished(), within the time bound given to start() and a little more, unless it
// is cancelled first (then nothing is written and nothing is emitted).
class VideoThumbnailGrabber : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 15000;

    explicit VideoThumbnailGrabber(QObject *parent = nullptr);
    ~VideoThumbnailGrabber() override;

    // The helper program: beside the program, or where the program's installation keeps it.
    static QString helperProgram();
    // Test seam: the helper at path from now on (empty: the usual places again).
    static void setHelperProgram(const QString &path);

    // Loads the video, seeks to its middle and saves the first picture it shows there (or the last one
    // before the end when none comes later) at thumbnailPath. Returns at once. False, with nothing
    // started, while a grab is running.
    bool start(const QString &videoPath, const QString &thumbnailPath, int timeoutMs = DefaultTimeoutMs);
    // Ends a running grab without writing anything and without finished().
    void cancel();
    bool isRunning() const { return m_running; }
    // After a grab without a thumbnail: whether the video itself cannot be played (the back end refused
    // it, found no picture in it, or stopped on it), rather than no picture having come in time.
    bool videoUnplayable() const { return m_unplayable; }

    QString videoPath() const { return m_videoPath; }
    QString thumbnailPath() const { return m_thumbnailPath; }

signals:
    // saved: the thumbnail file is complete on disk; otherwise errorText says why there is none.
    void finished(bool saved, const QString &errorText);

private:
    void helperEnded(int exitCode, bool crashed);
    void finish(bool saved, const QString &errorText);
    bool saveImage(const QImage &image, QString *errorText) const;
    void releaseHelper();

    QPointer<QProcess> m_helper;
    QTimer m_deadline;
    QString m_videoPath;
    QString m_thumbnailPath;
    QByteArray m_answer;
    bool m_running = false;
    bool m_unplayable = false;
    // Counts the grabs, so that an answer queued for an ended one is dropped.
    quint64 m_grab = 0;
};
