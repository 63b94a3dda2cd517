// quillet-video-thumbnail <video file> <time bound in ms>
//
// Takes one still picture from the middle of a video (or the last one before the end when none comes
// later) and writes it as PNG to standard output, exit code 0. Otherwise writes why there is none: exit
// code 1 when the video cannot be played (it did not even open within the bound), 2 when that is not
// known (it opened, but no picture came in time). The program
// runs this in a process of its own: a media back end that crashes on a video (Qt 6.4's FFmpeg on Theora)
// ends this process and costs the program nothing but the thumbnail.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The back end's threads are not stopped: the answer is out, and tearing the back end down is where it
// may crash after all.
[[noreturn]] void answer(const QByteArray &bytes, int code)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    std::_Exit(code);
}

constexpr int kUnplayable = 1;
constexpr int kNoVerdict = 2;

[[noreturn]] void fail(const QString &reason, int code = kUnplayable)
{
    answer(reason.toUtf8(), code);
}

[[noreturn]] void deliver(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image))
        fail(QStringLiteral("The picture could not be encoded: %1").arg(writer.errorString()), kNoVerdict);
    answer(png, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    // A crash on a video is an answer here, not a fault to keep a core file of.
    const struct rlimit noCore
    {
        0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);
    // Nothing is shown; the FFmpeg back end brings its decoders with Qt Multimedia's own libraries.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool bounded = false;
    const int timeoutMs = arguments.size() == 3 ? arguments.at(2).toInt(&bounded) : 0;
    if (!bounded || timeoutMs <= 0)
        fail(QStringLiteral("usage: quillet-video-thumbnail <video file> <time bound in ms>"), kNoVerdict);

    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    qint64 targetUs = 0;
    bool playing = false;
    QImage lastImage;

    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &app, [&](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
            // FFmpeg makes something of nearly any bytes (lyrics, a bare audio stream): a file without a
            // video stream shows no viewer a picture.
            if (!player.hasVideo())
                fail(QStringLiteral("The file holds no video."));
            if (!playing) {
                playing = true;
                const qint64 middleMs = qMax<qint64>(0, player.duration() / 2);
                targetUs = middleMs * 1000;
                player.setPosition(middleMs);
                player.play();
            }
            break;
        case QMediaPlayer::InvalidMedia:
            fail(QStringLiteral("The video cannot be played."));
        case QMediaPlayer::EndOfMedia:
            if (lastImage.isNull())
                fail(QStringLiteral("The video showed no picture."));
            deliver(lastImage);
        default:
            break;
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &app,
                     [](QMediaPlayer::Error, const QString &text) {
                         fail(text.isEmpty() ? QStringLiteral("The video cannot be played.") : text);
                     });
    // Decoder threads emit frames: they are looked at here, on the main thread.
    QObject::connect(
        &sink, &QVideoSink::videoFrameChanged, &app,
        [&](const QVideoFrame &frame) {
            if (!playing || !frame.isValid())
                return;
            const QImage image = frame.toImage();
            if (image.isNull())
                return;
            // A back end may still hand out a picture from before the seek; it is kept only as a fallback.
            const qint64 endUs = frame.endTime() > 0 ? frame.endTime() : frame.startTime();
            if (frame.startTime() >= 0 && endUs + 1000 < targetUs) {
                lastImage = image;
                return;
            }
            deliver(image);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &app, [&] {
        // A video file opens in moments; one whose header the back end still has not made out of it by
        // now is one it cannot play (a file cut off within its header).
        if (!playing)
            fail(QStringLiteral("The video could not be opened."));
        if (lastImage.isNull())
            fail(QStringLiteral("No picture of the video came in time."), kNoVerdict);
        deliver(lastImage);
    });
    player.setSource(QUrl::fromLocalFile(arguments.at(1)));
    return app.exec();
}
