// A media file from the media page of a real editor form to the published demo: every file a step may be
// given is either refused at the page, with the kinds a demo can show, or published and shown by Chromium,
// or it fails the build, which names the step and the file.
#include "editor/MediaPage.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/VideoThumbnailGrabber.h"
#include "editor/panels/ImagePreviewLabel.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/MediaFiles.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StoreFile.h"
#include "publish/UploadObject.h"
#include "ui_EditorView.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include "TestFiles.h"
#include "TestHome.h"

#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kMediaData = QStringLiteral(QUILLET_TEST_DATA "/media");
const QString kPictures =
    QStringLiteral("Quillet publishes pictures as GIF, JPEG, PNG or WebP files of up to "
                   "2047 MB.");
const QString kVideos =
    QStringLiteral("Quillet publishes videos as MP4, M4V or WebM files of up to 2047 MB.");

// A thumbnail grab ends within the helper's bound and its grace.
constexpr int kGrabBoundMs = 20000;
// Every picture fixture is red, of 8 × 4 pixels.
const QSize kPictureSize(8, 4);

bool isRed(const QColor &color)
{
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

// Runs the build to its end; false when it did not end in time.
bool build(UploadObject &upload, bool *success)
{
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    if (!finished.wait(60000))
        return false;
    *success = finished.first().first().toBool();
    return upload.isBuildIdle();
}

} // namespace

class TestMediaPublication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void mediaFile_data();
    void mediaFile();
    void publishedMediaShowInChromium();
    void everyPictureKindIsDrawn_data();
    void everyPictureKindIsDrawn();
    void stepWithoutFileShowsNoFrame_data();
    void stepWithoutFileShowsNoFrame();

private:
    // Whether the page's preview and the editor's preview draw the step's picture at the proportions of
    // size; says why not in failure.
    bool drawnAtItsSize(StepAction *step, const QSize &size, QString *failure);
    QJsonObject play(const QString &publication, const QStringList &files);
    QString assets() const { return m_item + QStringLiteral("/Screen001/assets"); }
    QString picked(const QString &name) const { return m_item + QStringLiteral("/picked/") + name; }
    bool makeSource(const QString &source, QString *path);
    StepAction *addStep(const QString &widget);

    int m_id = -1;
    QString m_item;
    std::unique_ptr<QWidget> m_host;
    Ui::EditorViewClass m_ui;
    std::unique_ptr<Document> m_document;
    StepEditContext *m_context = nullptr;
    MediaPage *m_page = nullptr;
    // The published files of the rows, relative to the publication, with their step's widget.
    QList<QPair<QString, QString>> m_published;
};

void TestMediaPublication::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    VideoThumbnailGrabber::setHelperProgram(QStringLiteral(QUILLET_VIDEO_THUMBNAILER));
    Project::instance()->clear();
    m_id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Media"),
                                        QString(), false, -1);
    QVERIFY(m_id > 0);
    m_item = Project::instance()->itemFolderPath(m_id);
    QVERIFY(TestSupport::writeFile(m_item + QStringLiteral("/Screen001/index.html"), "<p>screen</p>"));
    QVERIFY(QDir().mkpath(m_item + QStringLiteral("/picked")));

    m_host = std::make_unique<QWidget>();
    m_ui.setupUi(m_host.get());
    m_context = new StepEditContext(m_host.get());
    m_page = new MediaPage(&m_ui, m_context, m_host.get());
    m_document.reset(Project::instance()->openDocument(m_id));
    QVERIFY(m_document);
    m_document->createPage()->setProperty(DocumentPage::FolderKey, QStringLiteral("Screen001"));
    m_context->setDocument(m_document.get());
}

void TestMediaPublication::cleanupTestCase()
{
    m_host.reset();
    m_document.reset();
}

void TestMediaPublication::init()
{
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();
}

void TestMediaPublication::cleanup()
{
    FileDialog::clearNextAnswer();
    MessageBox::clearNextAnswer();
    // Each row's step goes; its copies stay in the screen's folder, as the editor leaves them.
    m_context->setStep(nullptr);
    while (!m_document->page(1)->steps().isEmpty())
        QVERIFY(m_document->removeStep(m_document->page(1)->steps().first()));
    QTRY_COMPARE(m_page->runningGrabs(), 0);
}

StepAction *TestMediaPublication::addStep(const QString &widget)
{
    auto *step = new StepAction;
    step->setWidget(widget);
    if (!m_document->insertStep(1, step))
        return nullptr;
    m_context->setStep(step);
    m_page->updateMediaSettings();
    return step;
}

// Puts the file a row chooses or leaves in the screen's folder at path: "fixture:<name>" a copy of a
// test file, "png" and "jpeg" pictures written here, "svg" a picture that runs a script, "link:<name>"
// a link to a copy of a test file, "fifo", "folder" and "over bound" no plain file of a media file's size.
bool TestMediaPublication::makeSource(const QString &source, QString *path)
{
    QFile::remove(*path);
    if (source.startsWith(QLatin1String("fixture:")))
        return QFile::copy(kMediaData + QLatin1Char('/') + source.mid(8), *path);
    if (source.startsWith(QLatin1String("link:"))) {
        const QString target = picked(QStringLiteral("target-") + source.mid(5));
        QFile::remove(target);
        return QFile::copy(kMediaData + QLatin1Char('/') + source.mid(5), target) &&
               QFile::link(target, *path);
    }
    if (source == QLatin1String("png") || source == QLatin1String("jpeg")) {
        QImage picture(8, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        return picture.save(*path, source == QLatin1String("png") ? "PNG" : "JPEG");
    }
    if (source == QLatin1String("svg"))
        return TestSupport::writeFile(*path,
                                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\">"
                                      "<script>alert(document.domain)</script></svg>");
    if (source == QLatin1String("html"))
        return TestSupport::writeFile(
            *path, "<!DOCTYPE html><html><body><img src=x onerror=alert(1)></body></html>");
    if (source == QLatin1String("text"))
        return TestSupport::writeFile(*path, "GIF89a is how this text begins, and PNG is a word in it.\n");
    // The first half of a test file's bytes, as a copy that broke off leaves it.
    if (source.startsWith(QLatin1String("cut:"))) {
        const QByteArray whole = TestSupport::readBytes(kMediaData + QLatin1Char('/') + source.mid(4));
        return !whole.isEmpty() && TestSupport::writeFile(*path, whole.left(whole.size() / 2));
    }
    if (source == QLatin1String("fifo"))
        return TestSupport::makeUnfitFile(*path, QStringLiteral("fifo"), 0);
    if (source == QLatin1String("folder"))
        return QDir().mkpath(*path);
    if (source == QLatin1String("over bound"))
        return TestSupport::makeUnfitFile(*path, QStringLiteral("sparse"), StoreFileLimit::kMedia);
    return false;
}

void TestMediaPublication::mediaFile_data()
{
    QTest::addColumn<QString>("widget");
    // "chosen" through the page's file dialog, or "left" in the screen's folder as an older version or
    // the user by hand put it there, and named by the step; "picture": the step's picture of the page.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    // What becomes of it: "published", "refused" at the page or the build "fails"; with the text said.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("text");

    const QString image = QStringLiteral("image");
    const QString video = QStringLiteral("video");
    const QString chosen = QStringLiteral("chosen");
    const QString left = QStringLiteral("left");
    const QString published = QStringLiteral("published");
    const QString refused = QStringLiteral("refused");
    const QString fails = QStringLiteral("fails");

    // Every kind the dialog offers, and the names it lets the user type.
    QTest::newRow("gif") << image << chosen << "red.gif"
                         << "fixture:red.gif" << published << QString();
    QTest::newRow("jpg") << image << chosen << "photo.jpg"
                         << "jpeg" << published << QString();
    QTest::newRow("jpeg typed") << image << chosen << "photo.jpeg"
                                << "jpeg" << published << QString();
    QTest::newRow("png") << image << chosen << "photo.png"
                         << "png" << published << QString();
    QTest::newRow("webp typed") << image << chosen << "red.webp"
                                << "fixture:red.webp" << published << QString();
    QTest::newRow("mp4") << video << chosen << "red-blue.mp4"
                         << "fixture:red-blue.mp4" << published << QString();
    QTest::newRow("m4v typed") << video << chosen << "clip.m4v"
                               << "fixture:red-blue.mp4" << published << QString();
    QTest::newRow("webm") << video << chosen << "red-blue.webm"
                          << "fixture:red-blue.webm" << published << QString();
    // The user's link to a picture: the copy is the picture it leads to.
    QTest::newRow("link chosen") << image << chosen << "linked.gif"
                                 << "link:red.gif" << published << QString();
    // A link is judged by the picture it leads to, under the name the copy gets.
    QTest::newRow("link to another kind")
        << image << chosen << "linked.png"
        << "link:red.gif" << refused
        << "linked.png cannot be added: its content cannot be read as a PNG "
           "picture. " +
               kPictures;
    QTest::newRow("svg typed") << image << chosen << "logo.svg"
                               << "svg" << refused
                               << "logo.svg cannot be added: it is not of a kind a published demo shows. " +
                                      kPictures;
    QTest::newRow("ogg") << video << chosen << "red-blue.ogg"
                         << "fixture:red-blue.ogg" << refused
                         << "red-blue.ogg cannot be added: it is not of a kind a published demo shows. " +
                                kVideos;
    QTest::newRow("video for a picture") << image << chosen << "clip.mp4"
                                         << "fixture:red-blue.mp4" << refused
                                         << "clip.mp4 cannot be added: it is not of a kind a published demo "
                                            "shows. " +
                                                kPictures;
    QTest::newRow("fifo chosen") << video << chosen << "pipe.mp4"
                                 << "fifo" << refused
                                 << "pipe.mp4 cannot be added: it is not a plain file. " + kVideos;
    QTest::newRow("folder chosen") << image << chosen << "album.png"
                                   << "folder" << refused
                                   << "album.png cannot be added: it is not a plain file. " + kPictures;
    QTest::newRow("over bound chosen")
        << video << chosen << "huge.mp4"
        << "over bound" << refused
        << "huge.mp4 cannot be added: it is larger than 2047 MB (2047.0 MB). " + kVideos;
    // Bytes that are not what the name says: no viewer would show them.
    QTest::newRow("svg under png")
        << image << chosen << "logo.png"
        << "svg" << refused
        << "logo.png cannot be added: its content cannot be read as a PNG picture. " + kPictures;
    QTest::newRow("html under gif")
        << image << chosen << "page.gif"
        << "html" << refused
        << "page.gif cannot be added: its content cannot be read as a GIF picture. " + kPictures;
    QTest::newRow("text under png")
        << image << chosen << "notes.png"
        << "text" << refused
        << "notes.png cannot be added: its content cannot be read as a PNG picture. " + kPictures;
    QTest::newRow("png under jpg") << image << chosen << "photo-png.jpg"
                                   << "png" << refused
                                   << "photo-png.jpg cannot be added: its content cannot be read as a JPEG "
                                      "picture. " +
                                          kPictures;
    QTest::newRow("theora under mp4") << video << chosen << "theora.mp4"
                                      << "fixture:red-blue.ogg" << refused
                                      << "theora.mp4 cannot be added: its content cannot be played as an MP4 "
                                         "video. " +
                                             kVideos;
    QTest::newRow("theora under webm")
        << video << chosen << "theora.webm"
        << "fixture:red-blue.ogg" << refused
        << "theora.webm cannot be added: its content cannot be played as a WebM "
           "video. " +
               kVideos;
    QTest::newRow("cut mp4") << video << chosen << "cut.mp4"
                             << "cut:red-blue.mp4" << refused
                             << "cut.mp4 cannot be added: its content cannot be played as an MP4 video. " +
                                    kVideos;

    // Files in the screen's folder that no page of this version copied.
    QTest::newRow("svg left") << image << left << "old.svg"
                              << "svg" << fails
                              << "a published demo shows no file of this kind. " + kPictures;
    QTest::newRow("ogg left") << video << left << "old.ogg"
                              << "fixture:red-blue.ogg" << fails
                              << "a published demo shows no file of this kind. " + kVideos;
    QTest::newRow("link left") << image << left << "hand.png"
                               << "link:red.gif" << fails << "it is a link, not a plain file.";
    QTest::newRow("fifo left") << video << left << "pipe.webm"
                               << "fifo" << fails << "it is not a plain file.";
    QTest::newRow("folder left") << image << left << "album.gif"
                                 << "folder" << fails << "it is not a plain file.";
    QTest::newRow("over bound left") << video << left << "huge.webm"
                                     << "over bound" << fails << "it is larger than 2047 MB (2047.0 MB).";
    QTest::newRow("missing") << image << left << "gone.png" << QString() << fails << "it does not exist.";

    // The step's own picture of the page, which the editor writes beside the screen's page.
    const QString picture = QStringLiteral("picture");
    const QString tooltip = QStringLiteral("tooltip");
    QTest::newRow("step picture") << tooltip << picture << "20260101_120000_000.jpg"
                                  << "jpeg" << published << QString();
    QTest::newRow("step picture missing")
        << tooltip << picture << "20260101_120000_001.jpg" << QString() << fails << "it does not exist.";
    QTest::newRow("step picture link") << tooltip << picture << "20260101_120000_002.jpg"
                                       << "link:red.gif" << fails << "it is a link, not a plain file.";
    QTest::newRow("step picture of another name")
        << tooltip << picture << "page.jpg"
        << "jpeg" << fails << "it is not a picture the editor writes.";
    QTest::newRow("step picture over bound")
        << tooltip << picture << "20260101_120000_003.jpg"
        << "over bound" << fails << "it is larger than 2047 MB (2047.0 MB).";
}

void TestMediaPublication::mediaFile()
{
    QFETCH(QString, widget);
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, outcome);
    QFETCH(QString, text);
    const QString image = QStringLiteral("image");

    StepAction *step = addStep(widget);
    QVERIFY(step);
    QString path = how == QLatin1String("chosen") ? picked(name)
                   : how == QLatin1String("picture")
                       ? QFileInfo(assets()).absolutePath() + QLatin1Char('/') + name
                       : assets() + QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (!source.isEmpty())
        QVERIFY(makeSource(source, &path));
    TestSupport::FifoRelease fifoRelease(path);

    QString stored = name;
    if (how == QLatin1String("chosen")) {
        const QStringList before = QDir(assets()).entryList(QDir::Files);
        FileDialog::setNextOpenFileName(path);
        FileDialog::clearShownFilters();
        m_ui.ui_boxSelectMediaFile->click();
        QVERIFY2(!fifoRelease.stop(), "the page waited on the file");
        // A video is judged by its thumbnail's grab.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->runningGrabs(), 0, kGrabBoundMs);
        // The dialog offers what the page takes, by name.
        const QString pattern = QStringLiteral("*.") + QFileInfo(name).suffix();
        QCOMPARE(FileDialog::shownFilters().size(), 1);
        QCOMPARE(FileDialog::shownFilters().first().contains(pattern),
                 !text.contains(QLatin1String("not of a kind")));
        if (outcome == QLatin1String("refused")) {
            QCOMPARE(MessageBox::shownTexts(), QStringList{text});
            QCOMPARE(step->box()->mediaFile(), QString());
            QCOMPARE(QDir(assets()).entryList(QDir::Files), before);
            return;
        }
        QCOMPARE(MessageBox::shownTexts(), QStringList());
        stored = step->box()->mediaFile();
        QVERIFY(!stored.isEmpty());
        QVERIFY(TestSupport::readBytes(assets() + QLatin1Char('/') + stored) ==
                TestSupport::readBytes(QFileInfo(path).canonicalFilePath()));
        // What the page takes, the editor draws, at the picture's own size.
        if (widget == image) {
            QString failure;
            QVERIFY2(drawnAtItsSize(step, kPictureSize, &failure), qPrintable(failure));
        }
    } else if (how == QLatin1String("picture")) {
        step->setProperty(StepAction::UseImageKey, true);
        step->setProperty(StepAction::ImageFileKey, name);
    } else {
        step->box()->setProperty(BoxKey::mediaFile, name);
    }
    QVERIFY(m_document->save());

    UploadObject upload(m_document.get(), m_id);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(fifoRelease.stop() == false, "the build waited on the file");
    const QString relative = QStringLiteral("assets/project/Screen001/") +
                             (how == QLatin1String("picture") ? QString() : QStringLiteral("assets/")) +
                             stored;
    const QString copy = upload.publicationFolder() + QLatin1Char('/') + relative;
    if (outcome == QLatin1String("fails")) {
        QVERIFY(!success);
        const QString said =
            QStringLiteral("Step 1 of \"Media\" shows %1, which cannot be published: %2").arg(path, text);
        QVERIFY2(upload.errorText().endsWith(QLatin1Char('\n') + said), qPrintable(upload.errorText()));
        return;
    }
    QVERIFY2(success, qPrintable(upload.errorText()));
    QCOMPARE(TestSupport::readBytes(copy),
             TestSupport::readBytes(QFileInfo(path).absolutePath() + QLatin1Char('/') + stored));
    if (how != QLatin1String("picture"))
        m_published.append({relative, widget});
}

// The files the rows published, each the media of a step of one demo: the player shows the first one,
// and the browser every other one where the player's page shows them, under the player's policy.
void TestMediaPublication::publishedMediaShowInChromium()
{
    QVERIFY(!m_published.isEmpty());
    QStringList files;
    for (const auto &file : std::as_const(m_published)) {
        StepAction *step = addStep(file.second);
        QVERIFY(step);
        step->box()->setProperty(BoxKey::mediaFile, QFileInfo(file.first).fileName());
        files.append(file.first);
    }
    // A thumbnail that no step needs and that no publication could send stays at home, with its reason.
    const QString thumbnail = assets() + QStringLiteral("/red-blue.mp4_screenshot.png");
    QVERIFY(TestSupport::makeUnfitFile(thumbnail, QStringLiteral("sparse"), StoreFileLimit::kMedia));
    QVERIFY(m_document->save());
    UploadObject upload(m_document.get(), m_id);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));
    QVERIFY2(
        upload.leftAtHome().contains(QStringLiteral("\"Media\", screen 1: assets/red-blue.mp4_screenshot.png "
                                                    "(it is larger than 2047 MB (2047.0 MB))")),
        qPrintable(upload.leftAtHome().join('\n')));
    QFile::remove(thumbnail);

    const QJsonObject seen = play(upload.publicationFolder(), files);
    QVERIFY2(!seen.isEmpty() && !seen.contains("failure"), qPrintable(QJsonDocument(seen).toJson()));
    QVERIFY2(seen.value("firstMedia").toString() == QLatin1String("shown"),
             qPrintable(QJsonDocument(seen).toJson()));
    const QJsonObject media = seen.value("media").toObject();
    for (const QString &file : std::as_const(files))
        QVERIFY2(media.value(file).toString() == QLatin1String("shown"),
                 qPrintable(file + QStringLiteral(": ") + media.value(file).toString()));
}

// The publication played in Chromium, with what it saw: empty when the player could not run.
QJsonObject TestMediaPublication::play(const QString &publication, const QStringList &files)
{
    QProcess player;
    player.setProcessChannelMode(QProcess::SeparateChannels);
    player.start(QStringLiteral(QUILLET_NODE),
                 QStringList{QStringLiteral(QUILLET_PUBLICATION_PLAYER), publication} + files);
    if (!player.waitForStarted()) {
        qWarning() << "The player did not start:" << player.errorString();
        return QJsonObject();
    }
    const bool ended = player.waitForFinished(120000);
    const QByteArray errors = player.readAllStandardError();
    if (!ended) {
        qWarning() << "The player still ran after 120 s; it said:" << errors;
        return QJsonObject();
    }
    if (player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0) {
        qWarning().noquote()
            << QStringLiteral("The player %1; it said:").arg(TestSupport::processEnding(player)) << errors;
        return QJsonObject();
    }
    return QJsonDocument::fromJson(player.readAllStandardOutput().trimmed().split('\n').last()).object();
}

bool TestMediaPublication::drawnAtItsSize(StepAction *step, const QSize &size, QString *failure)
{
    // The media page's own preview: the picture scaled into the label, centred, not the empty look.
    const QImage label = m_ui.ui_labelPreview->grab().toImage();
    const QRect inside =
        QRect(QPoint(0, 0), size.scaled(label.size(), Qt::KeepAspectRatio))
            .translated((label.width() - size.scaled(label.size(), Qt::KeepAspectRatio).width()) / 2,
                        (label.height() - size.scaled(label.size(), Qt::KeepAspectRatio).height()) / 2);
    if (!isRed(label.pixelColor(inside.center())) ||
        !isRed(label.pixelColor(inside.topLeft() + QPoint(1, 1))) ||
        !isRed(label.pixelColor(inside.bottomRight() - QPoint(1, 1)))) {
        *failure = QStringLiteral("the media page's preview does not show the picture");
        return false;
    }
    const QRect outside = label.rect().adjusted(0, 0, -1, -1);
    for (const QPoint &corner : {outside.topLeft(), outside.bottomRight()}) {
        if (!inside.contains(corner) && isRed(label.pixelColor(corner))) {
            *failure = QStringLiteral("the media page's preview shows the picture at other proportions");
            return false;
        }
    }

    // The editor's preview of the step: the media row holds the picture at the width it is given, as
    // high as its proportions make it, with no stroke around it here.
    step->box()->setProperty(BoxKey::mediaStrokeSize, 0);
    PreviewOverlayWidget preview;
    preview.setDocument(m_document.get());
    preview.setPageNumber(1);
    preview.setStep(step);
    preview.updateDesign();
    const int height = preview.mediaHeight();
    for (const QLabel *row : preview.findChildren<QLabel *>()) {
        const QPixmap pixmap = row->pixmap();
        if (pixmap.isNull() || pixmap.height() != height || height == 0)
            continue;
        const QImage drawn = pixmap.toImage();
        const int expected = qRound(double(drawn.width()) * size.height() / size.width());
        if (qAbs(drawn.height() - expected) > 1) {
            *failure = QStringLiteral("the editor's preview draws it %1 × %2")
                           .arg(drawn.width())
                           .arg(drawn.height());
            return false;
        }
        if (!isRed(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2))) {
            *failure = QStringLiteral("the editor's preview does not show the picture");
            return false;
        }
        return true;
    }
    *failure = QStringLiteral("the editor's preview shows no picture (media height %1)").arg(height);
    return false;
}

void TestMediaPublication::everyPictureKindIsDrawn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("suffix");
    for (const MediaKind &kind : mediaKinds()) {
        if (kind.video)
            continue;
        for (const QString &suffix : kind.suffixes)
            QTest::newRow(qPrintable(suffix)) << kind.name << kind.readerFormat << suffix;
    }
}

// Every picture kind the media page offers has its reader on this machine, which decodes a real picture of
// the kind at its size, and the page and the editor's preview draw it.
void TestMediaPublication::everyPictureKindIsDrawn()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, format);
    QFETCH(QString, suffix);
    QVERIFY2(
        QImageReader::supportedImageFormats().contains(format),
        qPrintable(
            QStringLiteral("Qt has no %1 reader: %2 pictures cannot be drawn").arg(QString(format), kind)));

    // The test's own picture of the kind, or one written here for a kind Qt writes.
    const QString source = picked(QStringLiteral("drawn.") + suffix);
    QFile::remove(source);
    const QString fixture = kMediaData + QStringLiteral("/red.") + suffix;
    if (QFileInfo::exists(fixture)) {
        QVERIFY(QFile::copy(fixture, source));
    } else {
        QImage picture(kPictureSize, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY2(picture.save(source, format.constData()),
                 qPrintable(QStringLiteral("no test picture of %1: add %2").arg(kind, fixture)));
    }
    QImageReader reader(source, format);
    const QImage decoded = reader.read();
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(decoded.size(), kPictureSize);

    StepAction *step = addStep(QStringLiteral("image"));
    QVERIFY(step);
    FileDialog::setNextOpenFileName(source);
    m_ui.ui_boxSelectMediaFile->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QVERIFY(!step->box()->mediaFile().isEmpty());
    QString failure;
    QVERIFY2(drawnAtItsSize(step, kPictureSize, &failure), qPrintable(failure));
}

void TestMediaPublication::stepWithoutFileShowsNoFrame_data()
{
    QTest::addColumn<QString>("widget");
    QTest::newRow("image") << QStringLiteral("image");
    QTest::newRow("video") << QStringLiteral("video");
}

// A picture or video step whose file was never chosen, or was refused, is published, and the player shows
// its box without a media frame: no broken picture, and no request for the screen's assets folder.
void TestMediaPublication::stepWithoutFileShowsNoFrame()
{
    QFETCH(QString, widget);
    StepAction *step = addStep(widget);
    QVERIFY(step);
    QCOMPARE(step->box()->mediaFile(), QString());
    QVERIFY(m_document->save());
    UploadObject upload(m_document.get(), m_id);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));

    const QJsonObject seen = play(upload.publicationFolder(), {});
    QVERIFY2(!seen.isEmpty() && !seen.contains("failure"), qPrintable(QJsonDocument(seen).toJson()));
    QCOMPARE(seen.value("firstMedia").toString(), QStringLiteral("none"));
    for (const QJsonValue &request : seen.value("requests").toArray())
        QVERIFY2(!request.toString().endsWith(QLatin1String("/assets/")), qPrintable(request.toString()));
}

QTEST_MAIN(TestMediaPublication)
#include "TestMediaPublication.moc"
