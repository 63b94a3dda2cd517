/*
 * Tests the editor's media page, which lets a step show an image or a video, against the real
 * generated editor form. init builds a fresh temporary document folder, a host widget holding the
 * form, a StepEditContext, the MediaPage, and one page whose folder is "Screen001". cleanup tears
 * these down and clears the canned file dialog and message box answers. addStep creates a step,
 * makes it current and refreshes the page, while chooseFile answers the next file dialog and
 * clicks the select button. Video tests then wait on the page's running thumbnail grabs, which run
 * a helper program whose path initTestCase sets.
 */
#include "editor/MediaPage.h"
#include "editor/VideoThumbnailGrabber.h"
#include "editor/panels/ImagePreviewLabel.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "ui_EditorView.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include "TestFiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Folder of the test videos, taken from a build-time macro.
const QString kMediaData = QStringLiteral(QUILLET_TEST_DATA "/media");
// Upper bound in milliseconds for an asynchronous thumbnail grab in the QTRY waits below.
constexpr int kGrabBoundMs = 17000;

} // namespace

// The media page on a real editor form, with a document of one screen in a temporary folder.
class TestMediaPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageCopiesShowAndGo();
    void videoCopyGetsItsThumbnail_data();
    void videoCopyGetsItsThumbnail();
    void undecodableVideoIsRefused();
    void videoWithoutVerdictKeepsItsFile();
    void videoThatEndsTheBackEndCostsOnlyItsThumbnail();
    void stepDeletedWhileItsThumbnailIsTaken();
    void failedCopyLeavesTheStepAlone();
    void unfitPictureIsNotRead_data();
    void unfitPictureIsNotRead();
    void editsReachTheStep_data();
    void editsReachTheStep();
    void fillShowsTheStep();

private:
    StepAction *addStep(const QString &widget);
    // The per-screen folder that receives copied files, recomputed from the current temporary
    // folder on each call.
    QString assets() const { return m_folder->filePath(QStringLiteral("Screen001/assets")); }
    QString chooseFile(const QString &source);

    // Held through unique_ptr so init can rebuild each object per test and cleanup can destroy
    // them in a chosen order.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QWidget> m_host;
    // A plain member: setupUi in init points its widget members at the new host for every test.
    Ui::EditorViewClass m_ui;
    std::unique_ptr<Document> m_document;
    // Both are children of m_host, so these raw pointers dangle once m_host is reset.
    StepEditContext *m_context = nullptr;
    MediaPage *m_page = nullptr;
};

void TestMediaPage::initTestCase()
{
    // Set once for the whole case, so a test that swaps the helper must put this path back itself.
    VideoThumbnailGrabber::setHelperProgram(QStringLiteral(QUILLET_VIDEO_THUMBNAILER));
}

void TestMediaPage::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_host = std::make_unique<QWidget>();
    m_ui.setupUi(m_host.get());
    // Parented to the host, so resetting m_host deletes the context and the page.
    m_context = new StepEditContext(m_host.get());
    m_page = new MediaPage(&m_ui, m_context, m_host.get());
    m_document = std::make_unique<Document>();
    m_context->setDocument(m_document.get());
    // The document's folder and the page's folder key together form the path that assets()
    // computes.
    m_document->setFolderPath(m_folder->path());
    m_document->createPage()->setProperty(DocumentPage::FolderKey, QStringLiteral("Screen001"));
    // Only the screen folder is made; its assets subfolder appears when the page copies the first
    // file into it.
    QVERIFY(QDir().mkpath(m_folder->filePath(QStringLiteral("Screen001"))));
    // Every message box the page shows is answered Ok, and its text is recorded into a list that
    // starts empty.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();
}

void TestMediaPage::cleanup()
{
    FileDialog::clearNextAnswer();
    FileDialog::clearShownFilters();
    MessageBox::clearNextAnswer();
    // The document goes first, then the host with the form, context and page, and the temporary
    // folder with its files last.
    m_document.reset();
    m_host.reset();
    m_folder.reset();
}

StepAction *TestMediaPage::addStep(const QString &widget)
{
    auto *step = new StepAction;
    step->setWidget(widget);
    // init created a single page, and page(1) reaches it, so page numbers here start at 1.
    m_document->page(1)->addStep(step);
    m_context->setStep(step);
    // Fills the form from the newly current step; without it the form would still show the
    // previous step.
    m_page->updateMediaSettings();
    return step;
}

QString TestMediaPage::chooseFile(const QString &source)
{
    // The canned answer replaces the dialog, so the click returns at once with this file chosen.
    FileDialog::setNextOpenFileName(source);
    m_ui.ui_boxSelectMediaFile->click();
    // The preview path shows where the page put the copy, or for a video where its thumbnail will
    // be.
    return m_ui.ui_labelPreview->imagePath;
}

void TestMediaPage::imageCopiesShowAndGo()
{
    const QString photo = m_folder->filePath(QStringLiteral("picked/photo.png"));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(QDir().mkpath(QFileInfo(photo).absolutePath()));
    QVERIFY(picture.save(photo));

    StepAction *first = addStep(QStringLiteral("image"));
    QSignalSpy changed(m_context, &StepEditContext::pageChanged);
    // The first copy keeps the picked name, and the file dialog offered the image filters.
    QCOMPARE(chooseFile(photo), assets() + QStringLiteral("/photo.png"));
    QVERIFY(FileDialog::shownFilters().first().startsWith(QStringLiteral("All Supported Files (*.gif")));
    QCOMPARE(first->box()->property("box.media.file").toString(), QStringLiteral("photo.png"));
    QCOMPARE(m_ui.ui_labelMediaFileName->text(), QStringLiteral("photo.png"));
    QVERIFY(!m_ui.ui_labelMediaFileName->isHidden());
    QVERIFY(!m_ui.ui_editMediaFile->isHidden());
    QVERIFY(!m_ui.ui_deleteMediaFile->isHidden());
    QVERIFY(m_ui.ui_boxSelectMediaFile->isHidden());
    // Choosing the file stamps the screen once.
    QCOMPARE(changed.count(), 1);
    // Pictures start no thumbnail grab.
    QCOMPARE(m_page->runningGrabs(), 0);

    // The same picture for a second step of the screen is a second copy.
    StepAction *second = addStep(QStringLiteral("image"));
    const QString secondPreview = chooseFile(photo);
    const QString secondName = second->box()->property("box.media.file").toString();
    // The name clash in the assets folder gives the second copy a name starting "photo_" and
    // ending ".png"; the part between is not pinned.
    QVERIFY2(secondName.startsWith(QStringLiteral("photo_")) && secondName.endsWith(QStringLiteral(".png")),
             qPrintable(secondName));
    QCOMPARE(secondPreview, assets() + QLatin1Char('/') + secondName);
    QCOMPARE(first->box()->property("box.media.file").toString(), QStringLiteral("photo.png"));

    // Removing shows the empty look; the copy stays with the screen.
    m_ui.ui_deleteMediaFile->click();
    // Removing clears only the step's property and its preview path.
    QCOMPARE(second->box()->property("box.media.file").toString(), QString());
    QVERIFY(m_ui.ui_labelPreview->imagePath.isEmpty());
    QVERIFY(!m_ui.ui_boxSelectMediaFile->isHidden());
    QVERIFY(m_ui.ui_labelMediaFileName->isHidden());
    QVERIFY(m_ui.ui_editMediaFile->isHidden());
    QVERIFY(m_ui.ui_deleteMediaFile->isHidden());
    QVERIFY(QFileInfo::exists(assets() + QLatin1Char('/') + secondName));
    // Three changes: one for each of the two choices, plus one for the removal.
    QCOMPARE(changed.count(), 3);
}

void TestMediaPage::videoCopyGetsItsThumbnail_data()
{
    QTest::addColumn<QString>("video");
    QTest::newRow("mp4") << QStringLiteral("red-blue.mp4");
    QTest::newRow("webm") << QStringLiteral("red-blue.webm");
}

void TestMediaPage::videoCopyGetsItsThumbnail()
{
    QFETCH(QString, video);
    StepAction *step = addStep(QStringLiteral("video"));
    QSignalSpy ready(m_page, &MediaPage::thumbnailReady);
    // A video's thumbnail is its file name plus "_screenshot.png", next to the copy in the assets
    // folder.
    const QString thumbnail = assets() + QLatin1Char('/') + video + QStringLiteral("_screenshot.png");

    // The preview already points at the thumbnail path while the grab is still running, and the
    // video filters were offered.
    QCOMPARE(chooseFile(kMediaData + QLatin1Char('/') + video), thumbnail);
    QVERIFY(FileDialog::shownFilters().first().startsWith(QStringLiteral("MP4 Video Files (*.mp4)")));
    // The step holds its file before the grab has ended.
    QCOMPARE(step->box()->property("box.media.file").toString(), video);
    // Exactly one grab is running after the choice returns, so the choice did not block on it.
    QCOMPARE(m_page->runningGrabs(), 1);

    // thumbnailReady carries the step that the thumbnail belongs to.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kGrabBoundMs);
    QCOMPARE(ready.first().at(0).value<StepAction *>(), step);
    // The helper writes the thumbnail as a 64 x 48 picture.
    QCOMPARE(QImage(thumbnail).size(), QSize(64, 48));
    QCOMPARE(m_ui.ui_labelPreview->imagePath, thumbnail);
    QCOMPARE(m_page->runningGrabs(), 0);
}

// A video the thumbnail helper cannot play is no video any viewer shows: the step keeps the file it had,
// the copy goes, and the user hears why.
void TestMediaPage::undecodableVideoIsRefused()
{
    const QString broken = m_folder->filePath(QStringLiteral("picked/broken.mp4"));
    // 2048 random bytes under an .mp4 name give content that cannot be decoded.
    QVERIFY(TestSupport::writeFile(broken, TestSupport::randomBytes(2048)));
    StepAction *step = addStep(QStringLiteral("video"));
    // An earlier file is set and shown, so the refusal has something to keep.
    step->box()->setProperty("box.media.file", QStringLiteral("old.mp4"));
    m_page->updateMediaSettings();
    QSignalSpy ready(m_page, &MediaPage::thumbnailReady);

    chooseFile(broken);
    // The refusal is only known once the grab has ended, and no thumbnailReady is sent for it.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->runningGrabs(), 0, kGrabBoundMs);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(MessageBox::shownTexts(),
             QStringList{QStringLiteral("broken.mp4 cannot be added: its content cannot be played as an MP4 "
                                        "video. Quillet publishes videos as MP4, M4V or WebM files of up to "
                                        "2047 MB.")});
    QCOMPARE(step->box()->property("box.media.file").toString(), QStringLiteral("old.mp4"));
    QCOMPARE(m_ui.ui_labelMediaFileName->text(), QStringLiteral("old.mp4"));
    // The preview goes back to the old file's thumbnail path.
    QCOMPARE(m_ui.ui_labelPreview->imagePath, assets() + QStringLiteral("/old.mp4_screenshot.png"));
    // No files at all remain in the assets folder: the refused copy and any thumbnail have gone.
    QCOMPARE(QDir(assets()).entryList(QDir::Files), QStringList());
}

// A grab that gives no verdict on the video (no picture in time) takes nothing from the step.
void TestMediaPage::videoWithoutVerdictKeepsItsFile()
{
    const QString helper = m_folder->filePath(QStringLiteral("slow-helper"));
    // The script writes no picture and exits with status 2, which the page must treat as no
    // verdict rather than as a refusal.
    QVERIFY(TestSupport::writeFile(helper,
                                   "#!/bin/sh\nprintf 'No picture of the video came in time.'\nexit 2\n"));
    // Owner read, write and execute bits let the script run as the helper.
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    VideoThumbnailGrabber::setHelperProgram(helper);
    StepAction *step = addStep(QStringLiteral("video"));

    chooseFile(kMediaData + QStringLiteral("/red-blue.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(m_page->runningGrabs(), 0, kGrabBoundMs);
    // Restored right after the grab ends, before the checks below.
    VideoThumbnailGrabber::setHelperProgram(QStringLiteral(QUILLET_VIDEO_THUMBNAILER));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(step->box()->property("box.media.file").toString(), QStringLiteral("red-blue.mp4"));
    // The copy stays on disk and no message was shown.
    QVERIFY(QFileInfo::exists(assets() + QStringLiteral("/red-blue.mp4")));
}

// Theora pictures end Qt 6.4's FFmpeg back end (SIGFPE) seconds after a first frame: in a file whose name
// the page takes, that ends the helper alone, and the file is refused as one no viewer shows. The program
// goes on, with the step and the edits made meanwhile.
void TestMediaPage::videoThatEndsTheBackEndCostsOnlyItsThumbnail()
{
    const QString video = m_folder->filePath(QStringLiteral("picked/theora.webm"));
    QVERIFY(QDir().mkpath(QFileInfo(video).absolutePath()));
    // The Theora fixture is copied under a .webm name inside the picked folder.
    QVERIFY(QFile::copy(kMediaData + QStringLiteral("/red-blue.ogg"), video));
    StepAction *step = addStep(QStringLiteral("video"));
    QSignalSpy ready(m_page, &MediaPage::thumbnailReady);

    const QString thumbnail = chooseFile(video);
    // An edit made while the grab is running, checked at the end to have survived.
    m_ui.ui_boxMediaStrokeSpin->setValue(7);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->runningGrabs(), 0, kGrabBoundMs);
    // A second grab, of a sound video, outlives whatever the first left running.
    StepAction *witness = addStep(QStringLiteral("video"));
    chooseFile(kMediaData + QStringLiteral("/red-blue.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kGrabBoundMs);
    QCOMPARE(ready.first().at(0).value<StepAction *>(), witness);

    // The refused step had no file before, so it is left with none.
    QCOMPARE(step->box()->property("box.media.file").toString(), QString());
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().startsWith(
        QStringLiteral("theora.webm cannot be added: its content cannot be played as a WebM video.")));
    QVERIFY(!QFileInfo::exists(assets() + QStringLiteral("/theora.webm")));
    QCOMPARE(step->box()->mediaStrokeSize(), 7);
    // The thumbnail path returned at the choice has also been removed.
    QVERIFY(!QFileInfo::exists(thumbnail));
}

void TestMediaPage::stepDeletedWhileItsThumbnailIsTaken()
{
    StepAction *doomed = addStep(QStringLiteral("video"));
    QSignalSpy ready(m_page, &MediaPage::thumbnailReady);
    chooseFile(kMediaData + QStringLiteral("/red-blue.mp4"));
    // The grab for the step is running when the step goes.
    QCOMPARE(m_page->runningGrabs(), 1);
    const QString doomedThumbnail = assets() + QStringLiteral("/red-blue.mp4_screenshot.png");

    m_document->page(1)->removeStep(doomed);
    delete doomed;
    // Removing and deleting the step ends its grab at once: the count is 0 without any waiting.
    QCOMPARE(m_page->runningGrabs(), 0);

    // A grab for another step gives the first one all the time it would have needed.
    StepAction *witness = addStep(QStringLiteral("video"));
    chooseFile(kMediaData + QStringLiteral("/red-blue.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kGrabBoundMs);
    QCOMPARE(ready.first().at(0).value<StepAction *>(), witness);
    // Even after the witness grab has finished, no thumbnail ever appears for the deleted step.
    QVERIFY(!QFileInfo::exists(doomedThumbnail));
}

void TestMediaPage::failedCopyLeavesTheStepAlone()
{
    StepAction *step = addStep(QStringLiteral("video"));
    step->box()->setProperty("box.media.file", QStringLiteral("old.mp4"));
    m_page->updateMediaSettings();
    // A file where the assets folder should be: nothing can be copied there.
    QVERIFY(TestSupport::writeFile(assets(), "in the way"));
    QSignalSpy changed(m_context, &StepEditContext::pageChanged);

    chooseFile(kMediaData + QStringLiteral("/red-blue.mp4"));

    // Exactly one message; the step keeps its old file, no grab starts and the screen is not
    // stamped.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().startsWith(QStringLiteral("The file could not be added")));
    QCOMPARE(step->box()->property("box.media.file").toString(), QStringLiteral("old.mp4"));
    QCOMPARE(m_ui.ui_labelMediaFileName->text(), QStringLiteral("old.mp4"));
    QCOMPARE(m_page->runningGrabs(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestMediaPage::unfitPictureIsNotRead_data()
{
    QTest::addColumn<QString>("shape");
    // One row per shape that unfitFileShapes lists, named by the first element of each entry.
    for (const auto &shape : TestSupport::unfitFileShapes())
        QTest::newRow(qPrintable(shape.first)) << shape.first;
}

// A step's picture in the screen's folder that is a FIFO, a device or too large is not read for its preview:
// the page paints at once with the empty look, and nothing is changed there.
void TestMediaPage::unfitPictureIsNotRead()
{
    QFETCH(QString, shape);
    StepAction *step = addStep(QStringLiteral("image"));
    QVERIFY(QDir().mkpath(assets()));
    const QString picture = assets() + QStringLiteral("/photo.png");
    // 64 * 1024 * 1024 = 67108864 bytes is passed as the size argument.
    QVERIFY(TestSupport::makeUnfitFile(picture, shape, 64 * 1024 * 1024));
    const QString device = TestSupport::unfitDeviceOf(picture);
    // The device's mode is recorded so the test can check afterwards that showing the preview left
    // it unchanged.
    const int deviceMode = TestSupport::modeOf(device);
    step->box()->setProperty("box.media.file", QStringLiteral("photo.png"));

    // Created before the refresh; a true result from stop() is reported as the preview having
    // waited, so it must be false.
    TestSupport::FifoRelease fifoRelease(picture);
    m_page->updateMediaSettings();
    const QImage painted = m_ui.ui_labelPreview->grab().toImage();
    QVERIFY2(!fifoRelease.stop(), "the preview waited on the picture");
    // imagePath still names the file; the label simply paints without reading it.
    QCOMPARE(m_ui.ui_labelPreview->imagePath, picture);
    QVERIFY(!painted.isNull());
    QCOMPARE(TestSupport::modeOf(device), deviceMode);
}

void TestMediaPage::editsReachTheStep_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("themed");
    // Each row gives the edit to make, the box property it must set, the expected value, and
    // whether the edit also emits themeReset.
    QTest::newRow("width") << "width" << QByteArray("box.media.width") << QVariant("250 px") << true;
    QTest::newRow("corners") << "corners" << QByteArray("box.media.corner.radius") << QVariant(12) << true;
    QTest::newRow("stroke size") << "stroke" << QByteArray("box.media.stroke.size") << QVariant(7) << true;
    // A 50 percent stroke opacity on white is expected as alpha 128.
    QTest::newRow("stroke opacity") << "opacity" << QByteArray("box.media.stroke.color")
                                    << QVariant(QColor(255, 255, 255, 128)) << true;
    QTest::newRow("address") << "address" << QByteArray("box.media.url") << QVariant("https://example.org/v")
                             << false;
    QTest::newRow("link type") << "link" << QByteArray("box.media.type") << QVariant("url") << false;
    QTest::newRow("autoplay") << "autoplay" << QByteArray("box.media.autoplay") << QVariant(true) << false;
    QTest::newRow("loop") << "loop" << QByteArray("box.media.loop") << QVariant(true) << false;
}

void TestMediaPage::editsReachTheStep()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, value);
    QFETCH(bool, themed);
    StepAction *step = addStep(QStringLiteral("video"));
    QSignalSpy changed(m_context, &StepEditContext::pageChanged);
    QSignalSpy themeEdited(m_context, &StepEditContext::themeReset);

    // Each branch drives one widget the way a user would, through its setter or a click.
    if (edit == QLatin1String("width"))
        m_ui.ui_boxMediaWidth->setCurrentIndex(m_ui.ui_boxMediaWidth->findData(QStringLiteral("250 px")));
    else if (edit == QLatin1String("corners"))
        m_ui.ui_boxMediaRoundedCornerSpin->setValue(12);
    else if (edit == QLatin1String("stroke"))
        m_ui.ui_boxMediaStrokeSpin->setValue(7);
    else if (edit == QLatin1String("opacity"))
        m_ui.ui_boxMediaStrokeOpacity->setValue(50);
    else if (edit == QLatin1String("address"))
        m_ui.ui_boxVideoURL->setText(QStringLiteral("https://example.org/v"));
    else if (edit == QLatin1String("link"))
        m_ui.ui_manualMediaType->click();
    else if (edit == QLatin1String("autoplay"))
        m_ui.ui_boxVideoPlayAuto->click();
    else if (edit == QLatin1String("loop"))
        m_ui.ui_boxVideoLoop->click();

    // Colours by their 8-bit components: an opacity slider keeps its percent at full precision.
    if (value.userType() == QMetaType::QColor)
        QCOMPARE(step->box()->property(key.constData()).value<QColor>().rgba(), value.value<QColor>().rgba());
    else
        QCOMPARE(step->box()->property(key.constData()), value);
    // Every media edit refreshes the preview and stamps the screen, autoplay and loop included.
    QVERIFY(changed.count() >= 1);
    // Only the styling edits (width, corners, stroke size and opacity) emit themeReset; address,
    // link type, autoplay and loop must not.
    QCOMPARE(themeEdited.count() > 0, themed);
}

void TestMediaPage::fillShowsTheStep()
{
    StepAction *image = addStep(QStringLiteral("image"));
    // The image step only sets the form up for its checks.
    Q_UNUSED(image);
    QVERIFY(m_ui.framePlayAutomatic->isHidden());
    QVERIFY(m_ui.ui_manualMediaType->isHidden());
    QVERIFY(!m_ui.frameMediaAdjustEmptySpace->isHidden());
    QCOMPARE(m_ui.ui_boxSelectMediaFile->text(), QStringLiteral("Upload Image"));
    // 31 width choices, with "180 px" picked for a new image step.
    QCOMPARE(m_ui.ui_boxMediaWidth->count(), 31);
    QCOMPARE(m_ui.ui_boxMediaWidth->currentData().toString(), QStringLiteral("180 px"));

    StepAction *video = addStep(QStringLiteral("video"));
    // All properties are set before the step becomes current, so a single fill sees them together.
    video->box()->setProperty("box.media.type", QStringLiteral("url"));
    video->box()->setProperty("box.media.url", QStringLiteral("https://example.org/clip"));
    video->box()->setProperty("box.media.width", QStringLiteral("999 px"));
    video->box()->setProperty("box.media.stroke.color", QColor(255, 255, 255));
    QSignalSpy changed(m_context, &StepEditContext::pageChanged);
    m_context->setStep(video);
    m_page->updateMediaSettings();

    // Filling the form from a step is not an edit, so the screen is not stamped.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_ui.ui_boxSelectMediaFile->text(), QStringLiteral("Upload Video"));
    QVERIFY(m_ui.ui_manualMediaType->isChecked());
    QVERIFY(!m_ui.ui_boxVideoURL->isHidden());
    QVERIFY(m_ui.ui_frameUploadMedia->isHidden());
    QCOMPARE(m_ui.ui_boxVideoURL->text(), QStringLiteral("https://example.org/clip"));
    // "999 px" matches no entry, so no width is selected.
    QCOMPARE(m_ui.ui_boxMediaWidth->currentIndex(), -1);
    // A stroke colour with full alpha shows as 100 on the slider and "100%" in its label.
    QCOMPARE(m_ui.ui_boxMediaStrokeOpacity->value(), 100);
    QCOMPARE(m_ui.ui_labelBoxMediaStrokeOpacity->text(), QStringLiteral("100%"));
    QVERIFY(m_ui.ui_boxSelectMedia->isChecked());
}

// Creates the application object and runs the private slots, with initTestCase first and
// init/cleanup around each one.
QTEST_MAIN(TestMediaPage)
#include "TestMediaPage.moc"
