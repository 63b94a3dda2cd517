#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "model/Document.h"
#include "model/StepAction.h"

class QComboBox;
class QWidget;
class StepEditContext;
class VideoThumbnailGrabber;
namespace Ui {
class EditorViewClass;
}

// The media page of the editor's Box page for image and video steps: the media file copied into the
// screen's assets folder (or a video's address), the media frame's size and stroke, and the video's
// playback switches. It drives the controls of the editor form and writes only the current step's box
// (not the document's default look), through the edit context.
//
// GUI thread only. Video thumbnails are taken asynchronously, one grab per step; a grab whose step
// is deleted is cancelled, and a thumbnail reaches the page only while its step still holds that copy.
class MediaPage : public QObject
{
    Q_OBJECT

public:
    // view parents the file dialog and the messages.
    MediaPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *view);
    ~MediaPage() override;

    // Shows the media settings of the edit context's step; writes nothing.
    void updateMediaSettings();

    // Widths of 100 px to 400 px in steps of 10, each with its own text as data, after "Auto" when asked.
    static void fillSizesComboBox(QComboBox *combo, bool withAuto);

    int runningGrabs() const { return int(m_grabs.size()); }

    void on_ui_boxSelectBox_clicked(bool checked);
    void on_ui_boxSelectMedia_clicked(bool checked);
    void on_ui_boxSelectMediaFile_clicked();
    void on_ui_editMediaFile_clicked();
    void on_ui_deleteMediaFile_clicked();
    void on_ui_uploadMediaType_toggled(bool checked);
    void on_ui_manualMediaType_toggled(bool checked);
    void on_ui_boxVideoURL_textChanged(const QString &text);
    void on_ui_boxMediaWidth_currentIndexChanged(int index);
    void on_ui_boxMediaRoundedCornerSpin_valueChanged(int value);
    void on_ui_boxMediaStrokeColor_colorChanged(const QColor &color);
    void on_ui_boxMediaStrokeSpin_valueChanged(int value);
    void on_ui_boxVideoPlayAuto_clicked();
    void on_ui_boxVideoLoop_clicked();

signals:
    // The thumbnail of the step's video is on disk now.
    void thumbnailReady(StepAction *step);

private:
    StepBoxProperties *currentBox() const;
    // A value that themes set, edited by hand: the theme becomes "User Settings".
    void writeThemedValue(const char *key, const QVariant &value);
    QString assetsFolder() const;
    void showFileControls(const QString &name);
    void showPreview(const QString &path);
    QString previewPath(const QString &name) const;
    // A chosen file as the user named it, and the step's file before it.
    struct Choice
    {
        QString fileName;
        QString earlierFile;
    };
    // Tells the user that fileName is not taken, and why.
    void refuse(const QString &fileName, const QString &reason, bool video);
    void startThumbnail(StepAction *step, const QString &folder, const QString &copyName,
                        const Choice &choice);
    void cancelThumbnail(StepAction *step);
    void thumbnailFinished(StepAction *step, QPointer<StepAction> alive, const QString &folder,
                           const QString &copyName, const Choice &choice, bool saved);
    // Gives the step its earlier file back and removes the copy of a video that cannot be played.
    void takeBackChoice(StepAction *step, const QString &folder, const QString &copyName,
                        const QString &earlierFile);

    Ui::EditorViewClass *m_ui;
    StepEditContext *m_context;
    QWidget *m_view;
    QHash<StepAction *, VideoThumbnailGrabber *> m_grabs;
};
