/*
 * Shows and edits the media settings of the current step's box for image and video steps.
 * updateMediaSettings fills the form from the box under a fill scope with the controls' signals
 * blocked, so filling never writes back. Each control's handler writes one box key through the
 * edit context, and size and stroke edits first reset the theme. Choosing a file checks it, copies
 * it into the screen's assets folder and writes its name inside changeStep. For a video it then
 * starts a thumbnail grab kept in m_grabs under the step. When a grab finishes, it either undoes
 * an unplayable choice or shows the thumbnail and emits thumbnailReady.
 */
#include "editor/MediaPage.h"

#include "editor/VideoThumbnailGrabber.h"
#include "editor/panels/ShapePropertiesFrame.h"
#include "editor/panels/StepEditContext.h"
#include "model/DocumentPage.h"
#include "model/MediaFiles.h"
#include "model/StepBoxProperties.h"
#include "platform/ProductName.h"
#include "ui_EditorView.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/WaitCursorClass.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace {

// Pixel width that showFileControls elides the file name to.
constexpr int kNameWidth = 140;

// A null step counts as not an image, so callers given no step take the video path.
bool isImageStep(const StepAction *step)
{
    return step && step->widget() == QLatin1String("image");
}

} // namespace

// The width list is filled once here without "Auto" and again on every fill. The colour button
// drives its hex label, opacity label and opacity slider itself. Each control is connected to its
// handler by hand, and every handler writes to the step, which is why updateMediaSettings blocks
// these signals.
MediaPage::MediaPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *view)
    : QObject(view), m_ui(ui), m_context(context), m_view(view)
{
    fillSizesComboBox(m_ui->ui_boxMediaWidth, false);
    m_ui->ui_boxMediaStrokeSpin->setRange(0, StepBoxProperties::MaxMediaStrokeSize);
    m_ui->ui_boxMediaStrokeColor->setHexLabel(m_ui->ui_labelBoxMediaStrokeColor);
    m_ui->ui_boxMediaStrokeColor->setOpacityLabel(m_ui->ui_labelBoxMediaStrokeOpacity);
    m_ui->ui_boxMediaStrokeColor->setOpacitySlider(m_ui->ui_boxMediaStrokeOpacity);

    connect(m_ui->ui_boxSelectBox, &QPushButton::clicked, this, &MediaPage::on_ui_boxSelectBox_clicked);
    connect(m_ui->ui_boxSelectMedia, &QPushButton::clicked, this, &MediaPage::on_ui_boxSelectMedia_clicked);
    connect(m_ui->ui_boxSelectMediaFile, &QPushButton::clicked, this,
            &MediaPage::on_ui_boxSelectMediaFile_clicked);
    connect(m_ui->ui_editMediaFile, &QPushButton::clicked, this, &MediaPage::on_ui_editMediaFile_clicked);
    connect(m_ui->ui_deleteMediaFile, &QPushButton::clicked, this, &MediaPage::on_ui_deleteMediaFile_clicked);
    connect(m_ui->ui_uploadMediaType, &QRadioButton::toggled, this,
            &MediaPage::on_ui_uploadMediaType_toggled);
    connect(m_ui->ui_manualMediaType, &QRadioButton::toggled, this,
            &MediaPage::on_ui_manualMediaType_toggled);
    connect(m_ui->ui_boxVideoURL, &QLineEdit::textChanged, this, &MediaPage::on_ui_boxVideoURL_textChanged);
    connect(m_ui->ui_boxMediaWidth, &QComboBox::currentIndexChanged, this,
            &MediaPage::on_ui_boxMediaWidth_currentIndexChanged);
    connect(m_ui->ui_boxMediaRoundedCornerSpin, &QSpinBox::valueChanged, this,
            &MediaPage::on_ui_boxMediaRoundedCornerSpin_valueChanged);
    connect(m_ui->ui_boxMediaStrokeColor, &ColorPushButton::colorChanged, this,
            &MediaPage::on_ui_boxMediaStrokeColor_colorChanged);
    connect(m_ui->ui_boxMediaStrokeSpin, &QSpinBox::valueChanged, this,
            &MediaPage::on_ui_boxMediaStrokeSpin_valueChanged);
    connect(m_ui->ui_boxVideoPlayAuto, &QPushButton::clicked, this,
            &MediaPage::on_ui_boxVideoPlayAuto_clicked);
    connect(m_ui->ui_boxVideoLoop, &QPushButton::clicked, this, &MediaPage::on_ui_boxVideoLoop_clicked);
}

// Grabs still running belong to steps that outlive the page. Each is cancelled before deletion so
// it writes no thumbnail, and nothing is left to call thumbnailFinished on a dead page.
MediaPage::~MediaPage()
{
    for (VideoThumbnailGrabber *grabber : std::as_const(m_grabs)) {
        grabber->cancel();
        delete grabber;
    }
}

void MediaPage::fillSizesComboBox(QComboBox *combo, bool withAuto)
{
    qDebug() << "static void __cdecl MediaPage::fillSizesComboBox(class QComboBox *,bool) called";
    // The list is built by ShapePropertiesFrame, so both panels offer the same widths.
    ShapePropertiesFrame::fillSizesComboBox(combo, withAuto);
    qDebug() << "static void __cdecl MediaPage::fillSizesComboBox(class QComboBox *,bool) exit";
}

// Null when there is no current step or the step has no box; every writing handler stops on null.
StepBoxProperties *MediaPage::currentBox() const
{
    StepAction *step = m_context->step();
    return step ? step->box() : nullptr;
}

// Empty when there is no document or the step lies on none of its pages. Callers treat empty as
// "no place to copy to".
QString MediaPage::assetsFolder() const
{
    const Document *document = m_context->document();
    const DocumentPage *screen = document ? document->pageOfStep(m_context->step()) : nullptr;
    return screen ? screenAssetsFolder(document->folderPath(), *screen) : QString();
}

// Image steps preview the copied file itself; video steps preview the thumbnail file named after
// the video. For example, name "clip.mp4" in folder "/doc/a" gives the path "/doc/a/" plus
// videoThumbnailFileName("clip.mp4"), with cleanPath folding doubled separators. An empty name or
// folder gives an empty path.
QString MediaPage::previewPath(const QString &name) const
{
    const QString folder = assetsFolder();
    if (name.isEmpty() || folder.isEmpty())
        return QString();
    const QString file = isImageStep(m_context->step()) ? name : videoThumbnailFileName(name);
    return QDir::cleanPath(folder + QLatin1Char('/') + file);
}

void MediaPage::showPreview(const QString &path)
{
    // The label draws from imagePath; update() schedules the repaint for the new path.
    m_ui->ui_labelPreview->imagePath = path;
    m_ui->ui_labelPreview->update();
}

// With a name the page shows the name, edit and delete; with an empty name it shows only the
// upload button. Middle eliding keeps both the start of a long name and its extension.
void MediaPage::showFileControls(const QString &name)
{
    const bool hasFile = !name.isEmpty();
    const QFontMetrics metrics(m_ui->ui_labelMediaFileName->font());
    m_ui->ui_labelMediaFileName->setText(metrics.elidedText(name, Qt::ElideMiddle, kNameWidth));
    m_ui->ui_labelMediaFileName->setVisible(hasFile);
    m_ui->ui_boxSelectMediaFile->setVisible(!hasFile);
    m_ui->ui_editMediaFile->setVisible(hasFile);
    m_ui->ui_deleteMediaFile->setVisible(hasFile);
}

void MediaPage::updateMediaSettings()
{
    StepAction *step = m_context->step();
    if (!step)
        return;
    // The scope lasts the whole fill, blockers included, so the context can tell these changes
    // from user edits.
    const StepEditContext::FillScope filling(m_context);

    const bool image = isImageStep(step);
    m_ui->ui_boxSelectMedia->setText(image ? tr("Image") : tr("Video"));
    m_ui->ui_labelMedia->setText(tr("File"));
    m_ui->ui_boxSelectMediaFile->setText(image ? tr("Upload Image") : tr("Upload Video"));
    for (QWidget *videoOnly :
         {static_cast<QWidget *>(m_ui->framePlayAutomatic), static_cast<QWidget *>(m_ui->framePlayLoop),
          static_cast<QWidget *>(m_ui->ui_lineBoxImage), static_cast<QWidget *>(m_ui->ui_labelEmbedVideo),
          static_cast<QWidget *>(m_ui->ui_boxVideoURL), static_cast<QWidget *>(m_ui->ui_uploadMediaType),
          static_cast<QWidget *>(m_ui->ui_manualMediaType)})
        videoOnly->setVisible(!image);
    m_ui->frameMediaAdjustEmptySpace->setVisible(image);
    // Cleared first so a step without a box shows no stale preview from the previous step.
    showPreview(QString());

    if (StepBoxProperties *box = step->box()) {
        const QSignalBlocker width(m_ui->ui_boxMediaWidth);
        const QSignalBlocker corners(m_ui->ui_boxMediaRoundedCornerSpin);
        const QSignalBlocker address(m_ui->ui_boxVideoURL);
        const QSignalBlocker strokeSize(m_ui->ui_boxMediaStrokeSpin);
        const QSignalBlocker autoplay(m_ui->ui_boxVideoPlayAuto);
        const QSignalBlocker loop(m_ui->ui_boxVideoLoop);
        const QSignalBlocker upload(m_ui->ui_uploadMediaType);
        const QSignalBlocker manual(m_ui->ui_manualMediaType);
        const QSignalBlocker stroke(m_ui->ui_boxMediaStrokeColor);
        const QSignalBlocker opacity(m_ui->ui_boxMediaStrokeOpacity);

        const QColor strokeColor = box->property(BoxKey::mediaStrokeColor).value<QColor>();
        m_ui->ui_boxMediaStrokeColor->setColor(strokeColor);
        // Alpha 0..255 becomes a percentage by integer division: alpha 128 gives 12800 / 255 = 50.
        m_ui->ui_boxMediaStrokeOpacity->setValue(strokeColor.alpha() * 100 / 255);

        const QString name = QFileInfo(box->mediaFile()).fileName();
        // Any type other than "url", an empty one included, counts as an uploaded file.
        const bool isFile = box->mediaType() != QLatin1String("url");
        m_ui->ui_uploadMediaType->setChecked(isFile);
        m_ui->ui_manualMediaType->setChecked(!isFile);

        // The list is refilled before the lookup. A width that is not in it gives findData -1,
        // which leaves the combo with no current item.
        fillSizesComboBox(m_ui->ui_boxMediaWidth, false);
        m_ui->ui_boxMediaWidth->setCurrentIndex(m_ui->ui_boxMediaWidth->findData(box->mediaWidth()));
        m_ui->ui_boxMediaRoundedCornerSpin->setValue(box->mediaCornerRadius());
        m_ui->ui_boxVideoURL->setText(box->property(BoxKey::mediaUrl).toString());
        m_ui->ui_boxMediaStrokeSpin->setValue(box->mediaStrokeSize());
        m_ui->ui_boxVideoPlayAuto->setChecked(box->property(BoxKey::mediaAutoplay).toBool());
        m_ui->ui_boxVideoLoop->setChecked(box->property(BoxKey::mediaLoop).toBool());

        m_ui->ui_labelEmbedVideo->setVisible(!image && !isFile);
        m_ui->ui_boxVideoURL->setVisible(!image && !isFile);
        m_ui->ui_frameUploadMedia->setVisible(isFile);
        showFileControls(name);
        showPreview(previewPath(name));
    }
    // setChecked does not emit clicked, so this marks the Media button without switching the
    // stacked page.
    m_ui->ui_boxSelectMedia->setChecked(true);
}

void MediaPage::on_ui_boxSelectBox_clicked(bool checked)
{
    // Unchecking emits clicked(false), which is ignored so the page shown does not change.
    if (checked)
        m_ui->stackedWidgetBox->setCurrentWidget(m_ui->pageBox);
}

void MediaPage::on_ui_boxSelectMedia_clicked(bool checked)
{
    if (checked)
        m_ui->stackedWidgetBox->setCurrentWidget(m_ui->pageMedia);
}

void MediaPage::on_ui_boxSelectMediaFile_clicked()
{
    // Step and box are guarded pointers, and the folder is saved, so they can be compared after
    // the modal dialog returns.
    const QPointer<StepAction> step(m_context->step());
    const QPointer<StepBoxProperties> box(currentBox());
    const QString folder = assetsFolder();
    if (!box || folder.isEmpty())
        return;
    const bool image = isImageStep(step);
    const QString source = FileDialog::getOpenFileName(
        m_view, tr("Select a media file"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), mediaFileFilter(!image));
    // The dialog let the user do anything meanwhile, even delete the step or open another one.
    if (source.isEmpty() || !step || step != m_context->step() || !box || currentBox() != box ||
        assetsFolder() != folder)
        return;

    // A typed name passes the dialog's filter: what the published demo could not show is refused here.
    QString unfit = unfitMediaReason(source, !image);
    // The slower content probe runs only for images whose name already passed, under a wait
    // cursor.
    if (unfit.isNull() && image) {
        // Bytes that are not the picture the name says would show as nothing in every viewer.
        WaitCursorClass waitCursor;
        unfit = unreadablePictureReason(source);
    }
    if (!unfit.isNull()) {
        refuse(QFileInfo(source).fileName(), unfit, !image);
        return;
    }

    QString name;
    QString errorText;
    {
        WaitCursorClass waitCursor;
        // The copy gets a name unique in the folder; an empty name means failure, with the reason
        // in errorText.
        name = copyFileUnique(source, folder, &errorText);
    }
    if (name.isEmpty()) {
        MessageBox::warning(m_view, kProductName,
                            tr("The file could not be added to the screen: %1").arg(errorText));
        return;
    }

    // An earlier grab for this step could otherwise finish later and act on the file being
    // replaced.
    cancelThumbnail(step);
    // Kept so an unplayable video can be reverted to the file the step had before.
    const QString earlier = box->mediaFile();
    m_context->changeStep([&](StepAction *) {
        // The step's keys are written before any grab starts: the step owns its file from now on, unless
        // the grab finds a video that cannot be played.
        box->setProperty(BoxKey::mediaFile, name);
        showFileControls(name);
        showPreview(previewPath(name));
        if (!image)
            startThumbnail(step, folder, name, {QFileInfo(source).fileName(), earlier});
    });
}

void MediaPage::refuse(const QString &fileName, const QString &reason, bool video)
{
    // The message joins the file name, the reason and the text on which media can be published.
    MessageBox::warning(m_view, kProductName,
                        tr("%1 cannot be added: %2. %3").arg(fileName, reason, publishedMediaText(video)));
}

void MediaPage::on_ui_editMediaFile_clicked()
{
    // Replacing a file runs the same checks and copy as a first upload.
    on_ui_boxSelectMediaFile_clicked();
}

void MediaPage::on_ui_deleteMediaFile_clicked()
{
    StepBoxProperties *box = currentBox();
    if (!box)
        return;
    // The grab is cancelled before the name is cleared, so no thumbnail arrives for a file the
    // step no longer has.
    cancelThumbnail(m_context->step());
    m_ui->ui_frameUploadMedia->show();
    showFileControls(QString());
    showPreview(QString());
    m_context->writeLook(box, nullptr, BoxKey::mediaFile, QString());
}

void MediaPage::on_ui_uploadMediaType_toggled(bool checked)
{
    StepBoxProperties *box = currentBox();
    // Radio exclusivity also sends toggled(false) to the other button; only the checked one
    // writes.
    if (!checked || !box)
        return;
    m_ui->ui_labelEmbedVideo->hide();
    m_ui->ui_boxVideoURL->hide();
    m_ui->ui_frameUploadMedia->show();
    // The stored file name comes back into view, since switching to an address kept it in the box.
    showFileControls(QFileInfo(box->mediaFile()).fileName());
    m_context->writeLook(box, nullptr, BoxKey::mediaType, QStringLiteral("file"));
}

void MediaPage::on_ui_manualMediaType_toggled(bool checked)
{
    StepBoxProperties *box = currentBox();
    if (!checked || !box)
        return;
    m_ui->ui_labelEmbedVideo->show();
    m_ui->ui_boxVideoURL->show();
    m_ui->ui_frameUploadMedia->hide();
    m_context->writeLook(box, nullptr, BoxKey::mediaType, QStringLiteral("url"));
}

void MediaPage::on_ui_boxVideoURL_textChanged(const QString &text)
{
    // Every keystroke writes the address; nothing waits for editing to end.
    if (StepBoxProperties *box = currentBox())
        m_context->writeLook(box, nullptr, BoxKey::mediaUrl, text);
}

void MediaPage::on_ui_boxMediaWidth_currentIndexChanged(int index)
{
    // Index -1 comes from a cleared selection and is not written. The item's text data is the
    // stored width.
    if (index >= 0)
        writeThemedValue(BoxKey::mediaWidth, m_ui->ui_boxMediaWidth->itemData(index).toString());
}

void MediaPage::on_ui_boxMediaRoundedCornerSpin_valueChanged(int value)
{
    writeThemedValue(BoxKey::mediaCornerRadius, value);
}

void MediaPage::on_ui_boxMediaStrokeColor_colorChanged(const QColor &color)
{
    writeThemedValue(BoxKey::mediaStrokeColor, color);
}

void MediaPage::on_ui_boxMediaStrokeSpin_valueChanged(int value)
{
    writeThemedValue(BoxKey::mediaStrokeSize, value);
}

void MediaPage::on_ui_boxVideoPlayAuto_clicked()
{
    if (StepBoxProperties *box = currentBox())
        m_context->writeLook(box, nullptr, BoxKey::mediaAutoplay, m_ui->ui_boxVideoPlayAuto->isChecked());
}

void MediaPage::on_ui_boxVideoLoop_clicked()
{
    if (StepBoxProperties *box = currentBox())
        m_context->writeLook(box, nullptr, BoxKey::mediaLoop, m_ui->ui_boxVideoLoop->isChecked());
}

void MediaPage::writeThemedValue(const char *key, const QVariant &value)
{
    StepBoxProperties *box = currentBox();
    // Without a box the theme is left as it is.
    if (!box)
        return;
    // The theme goes first: the write lets events run (the preview). The media look stays the
    // step's own.
    m_context->resetThemeToUserSettings();
    m_context->writeLook(box, nullptr, key, value);
}

void MediaPage::startThumbnail(StepAction *step, const QString &folder, const QString &copyName,
                               const Choice &choice)
{
    const QString video = QDir::cleanPath(folder + QLatin1Char('/') + copyName);
    // The page parents the grabber, and m_grabs keys it by step so later choices and deletions can
    // find it.
    auto *grabber = new VideoThumbnailGrabber(this);
    m_grabs.insert(step, grabber);
    const QPointer<StepAction> alive(step);
    connect(grabber, &VideoThumbnailGrabber::finished, this,
            [this, step, alive, folder, copyName, choice](bool saved) {
                thumbnailFinished(step, alive, folder, copyName, choice, saved);
            });
    // A step deleted meanwhile gets nothing: its grab stops and writes no file.
    connect(step, &QObject::destroyed, grabber, [this, step] { cancelThumbnail(step); });
    // The thumbnail goes beside the video under the same name previewPath builds, so the preview
    // finds it.
    grabber->start(video, QDir::cleanPath(folder + QLatin1Char('/') + videoThumbnailFileName(copyName)));
}

void MediaPage::cancelThumbnail(StepAction *step)
{
    // Taking the entry out means a later finish of this grab finds no grabber. deleteLater lets
    // any call in progress on the grabber return first.
    VideoThumbnailGrabber *grabber = m_grabs.take(step);
    if (!grabber)
        return;
    grabber->cancel();
    grabber->deleteLater();
}

void MediaPage::thumbnailFinished(StepAction *step, QPointer<StepAction> alive, const QString &folder,
                                  const QString &copyName, const Choice &choice, bool saved)
{
    bool unplayable = false;
    // The unplayable flag is read before the grabber is released.
    if (VideoThumbnailGrabber *grabber = m_grabs.take(step)) {
        unplayable = grabber->videoUnplayable();
        grabber->deleteLater();
    }
    // A result is ignored when the step is gone, has no box, or has been given another file since
    // the grab began.
    if (!alive || !alive->box() || alive->box()->mediaFile() != copyName)
        return;
    if (unplayable) {
        // No viewer would show it: the choice is undone, the copy goes, and the user hears why.
        takeBackChoice(alive, folder, copyName, choice.earlierFile);
        const MediaKind *kind = mediaKindOf(choice.fileName, true);
        refuse(choice.fileName,
               kind ? tr("its content cannot be played as %1").arg(mediaKindText(*kind))
                    : tr("its content cannot be played"),
               true);
        return;
    }
    if (!saved)
        return;
    // Only the step being edited shows the preview, but the signal goes out for any step so other
    // views can refresh.
    if (alive == m_context->step())
        showPreview(previewPath(copyName));
    emit thumbnailReady(alive);
}

void MediaPage::takeBackChoice(StepAction *step, const QString &folder, const QString &copyName,
                               const QString &earlierFile)
{
    // The copy is removed whatever the earlier file was; an empty earlier file leaves the step
    // with none.
    QFile::remove(QDir::cleanPath(folder + QLatin1Char('/') + copyName));
    StepBoxProperties *box = step->box();
    // For a step that is not being edited, the key is set directly, leaving the form, which shows
    // another step, untouched.
    if (step != m_context->step()) {
        box->setProperty(BoxKey::mediaFile, earlierFile);
        return;
    }
    m_context->changeStep([&](StepAction *) {
        box->setProperty(BoxKey::mediaFile, earlierFile);
        const QString name = QFileInfo(earlierFile).fileName();
        showFileControls(name);
        showPreview(previewPath(name));
    });
}
