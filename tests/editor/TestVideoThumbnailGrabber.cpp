#include "editor/VideoThumbnailGrabber.h"

#include "TestFiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kMediaData = QStringLiteral(QUILLET_TEST_DATA "/media");

// Red, green and blue of a picture's centre, each rounded to the nearer of 0 and 255, so that the
// encoder's small colour shifts do not matter.
QColor roughCentreColour(const QImage &image)
{
    const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
    auto rough = [](int value) { return value < 128 ? 0 : 255; };
    return QColor(rough(colour.red()), rough(colour.green()), rough(colour.blue()));
}

} // namespace

class TestVideoThumbnailGrabber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savesPictureFromTheMiddle_data();
    void savesPictureFromTheMiddle();
    void undecodableFileEndsWithoutThumbnail_data();
    void undecodableFileEndsWithoutThumbnail();
    void cancelledGrabWritesNothing();
    void unwritableThumbnailIsAFailure();
};

void TestVideoThumbnailGrabber::initTestCase()
{
    VideoThumbnailGrabber::setHelperProgram(QStringLiteral(QUILLET_VIDEO_THUMBNAILER));
}

void TestVideoThumbnailGrabber::savesPictureFromTheMiddle_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("mp4") << QStringLiteral("red-blue.mp4") << QColor(0, 0, 255);
    // Qt 6.4's FFmpeg back end tells no length for WebM files: their thumbnail is the first picture.
    QTest::newRow("webm") << QStringLiteral("red-blue.webm") << QColor(255, 0, 0);
}

void TestVideoThumbnailGrabber::savesPictureFromTheMiddle()
{
    QFETCH(QString, video);
    QFETCH(QColor, colour);
    QTemporaryDir folder;
    const QString copy = folder.filePath(video);
    QVERIFY(QFile::copy(kMediaData + QLatin1Char('/') + video, copy));
    const QString thumbnail = copy + QStringLiteral("_screenshot.png");

    VideoThumbnailGrabber grabber;
    QSignalSpy finished(&grabber, &VideoThumbnailGrabber::finished);
    QVERIFY(grabber.start(copy, thumbnail));
    QVERIFY(grabber.isRunning());
    // A second grab is refused while one runs.
    QVERIFY(!grabber.start(copy, thumbnail));
    QVERIFY(finished.wait(VideoThumbnailGrabber::DefaultTimeoutMs + 2000));
    QCOMPARE(finished.count(), 1);
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
    QVERIFY(!grabber.isRunning());

    const QImage image(thumbnail);
    QCOMPARE(image.size(), QSize(64, 48));
    QCOMPARE(roughCentreColour(image), colour);
}

void TestVideoThumbnailGrabber::undecodableFileEndsWithoutThumbnail_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("random bytes") << TestSupport::randomBytes(4096);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("mp4 cut short")
        << TestSupport::readFile(kMediaData + QStringLiteral("/red-blue.mp4")).left(300);
    const QByteArray mp4 = TestSupport::readFile(kMediaData + QStringLiteral("/red-blue.mp4"));
    QTest::newRow("mp4 cut in half") << mp4.left(mp4.size() / 2);
    // Ends the media back end (SIGFPE in Qt 6.4's FFmpeg): the helper's process, not this one.
    QTest::newRow("theora") << TestSupport::readFile(kMediaData + QStringLiteral("/red-blue.ogg"));
}

void TestVideoThumbnailGrabber::undecodableFileEndsWithoutThumbnail()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("broken.mp4"));
    QVERIFY(TestSupport::writeFile(video, content));
    const QString thumbnail = video + QStringLiteral("_screenshot.png");

    VideoThumbnailGrabber grabber;
    QSignalSpy finished(&grabber, &VideoThumbnailGrabber::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(grabber.start(video, thumbnail, 5000));
    // The helper gives up after the 5 s it was given, the grabber a little later; a slow machine is late to
    // see either, and a wait that ignored the 5 s would take the 15 s default.
    QVERIFY(finished.wait(20000));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!finished.first().at(1).toString().isEmpty());
    // A verdict on the video, not a grab that ran out of time.
    QVERIFY2(grabber.videoUnplayable(), qPrintable(finished.first().at(1).toString()));
    QVERIFY(!QFileInfo::exists(thumbnail));
    QCOMPARE(TestSupport::readFile(video), content);
}

void TestVideoThumbnailGrabber::cancelledGrabWritesNothing()
{
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(QFile::copy(kMediaData + QStringLiteral("/red-blue.mp4"), video));

    VideoThumbnailGrabber cancelled;
    QSignalSpy cancelledFinished(&cancelled, &VideoThumbnailGrabber::finished);
    QVERIFY(cancelled.start(video, folder.filePath(QStringLiteral("cancelled.png"))));
    cancelled.cancel();
    QVERIFY(!cancelled.isRunning());

    // A second grab of the same video gives the first all the time it would have needed.
    VideoThumbnailGrabber witness;
    QSignalSpy witnessFinished(&witness, &VideoThumbnailGrabber::finished);
    QVERIFY(witness.start(video, folder.filePath(QStringLiteral("witness.png"))));
    QVERIFY(witnessFinished.wait(VideoThumbnailGrabber::DefaultTimeoutMs + 2000));
    QVERIFY(witnessFinished.first().at(0).toBool());
    QCoreApplication::processEvents();
    QCOMPARE(cancelledFinished.count(), 0);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("cancelled.png"))));

    // The cancelled grabber can start again.
    QVERIFY(cancelled.start(video, folder.filePath(QStringLiteral("again.png"))));
    QVERIFY(cancelledFinished.wait(VideoThumbnailGrabber::DefaultTimeoutMs + 2000));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("again.png"))));
}

void TestVideoThumbnailGrabber::unwritableThumbnailIsAFailure()
{
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(QFile::copy(kMediaData + QStringLiteral("/red-blue.mp4"), video));
    const QString thumbnail = folder.filePath(QStringLiteral("missing-folder/clip.png"));

    VideoThumbnailGrabber grabber;
    QSignalSpy finished(&grabber, &VideoThumbnailGrabber::finished);
    QVERIFY(grabber.start(video, thumbnail));
    QVERIFY(finished.wait(VideoThumbnailGrabber::DefaultTimeoutMs + 2000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!QFileInfo::exists(thumbnail));
}

QTEST_MAIN(TestVideoThumbnailGrabber)
#include "TestVideoThumbnailGrabber.moc"
