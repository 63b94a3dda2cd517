// A media file from the media page of a real editor form to the published demo: every file a step may be
// given is either refused at the page, with the kinds a demo can show, or published and shown by Chromium,
// or it fails the build, which names the step and the file.
#include "editor/MediaPage.h"
#include "editor/VideoThumbnailGrabber.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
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
#include <QJsonDocument>
#include <QJsonObject>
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

private:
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
    QTest::newRow("link chosen") << image << chosen << "linked.png"
                                 << "link:red.gif" << published << QString();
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
        << "over bound" << refused << "huge.mp4 cannot be added: it is larger than 2047 MB (2047.0 MB). " + kVideos;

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
}

void TestMediaPublication::mediaFile()
{
    QFETCH(QString, widget);
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, outcome);
    QFETCH(QString, text);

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
    QVERIFY2(upload.leftAtHome().contains(QStringLiteral(
                 "\"Media\", screen 1: assets/red-blue.mp4_screenshot.png (it is larger than 2047 MB (2047.0 MB))")),
             qPrintable(upload.leftAtHome().join('\n')));
    QFile::remove(thumbnail);

    QProcess player;
    player.setProcessChannelMode(QProcess::SeparateChannels);
    player.start(QStringLiteral(QUILLET_NODE),
                 QStringList{QStringLiteral(QUILLET_PUBLICATION_PLAYER), upload.publicationFolder()} + files);
    QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    const bool ended = player.waitForFinished(120000);
    const QByteArray errors = player.readAllStandardError();
    QVERIFY2(ended, qPrintable("the player still ran after 120 s; it said:\n" + errors));
    QVERIFY2(player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0,
             qPrintable(QStringLiteral("the player %1; it said:\n")
                            .arg(player.exitStatus() == QProcess::NormalExit
                                     ? QStringLiteral("exited with %1").arg(player.exitCode())
                                     : QStringLiteral("crashed")) +
                        errors));
    const QJsonObject seen =
        QJsonDocument::fromJson(player.readAllStandardOutput().trimmed().split('\n').last()).object();
    QVERIFY2(!seen.isEmpty() && !seen.contains("failure"), qPrintable(QJsonDocument(seen).toJson() + errors));
    QVERIFY2(seen.value("firstMedia").toString() == QLatin1String("shown"),
             qPrintable(QJsonDocument(seen).toJson()));
    const QJsonObject media = seen.value("media").toObject();
    for (const QString &file : std::as_const(files))
        QVERIFY2(media.value(file).toString() == QLatin1String("shown"),
                 qPrintable(file + QStringLiteral(": ") + media.value(file).toString()));
}

QTEST_MAIN(TestMediaPublication)
#include "TestMediaPublication.moc"
