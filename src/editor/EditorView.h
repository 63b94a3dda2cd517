#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "model/StepAction.h"
#include "ui_EditorView.h"

class BackgroundPage;
class BoxPage;
class Document;
class DocumentPage;
class MediaPage;
class FlowPage;
class TextPage;
class PopupOverlayWidget;
class PreviewOverlayWidget;
class QAction;
class QComboBox;
class QImage;
class QMenu;
class QSpacerItem;
class QWebEngineProfile;
class RebuildInputHold;
class ScreensLayoutWidget;
class StepEditContext;
class StepImageCapture;
class StepItemWidget;
class WebPage;
class WebView;
namespace PreviewPlacement {
struct ScrollRoom;
}

// The step editor page: one open document, one of its screens in the page view in highlight mode,
// the screens overview, and the side panel with the step list and the property pages.
//
// Everything runs on the GUI thread. The document is written only at fixed save points (screen
// change, menu Save and Back to Library, Done, settings, leaving); a failed write keeps the user on
// the page.
class EditorView : public QWidget
{
    Q_OBJECT

public:
    explicit EditorView(QWidget *parent = nullptr);
    ~EditorView() override;

    void setProfile(QWebEngineProfile *profile);
    void prepareView();
    void setSubProject(bool subProject);
    void setCurrentDocument(int id);
    void updateView();

    Document *document() const { return m_pDocument; }
    int currentPage() const { return m_nCurrentPage; }
    bool isLoading() const { return m_bLoading; }
    // True from the end of a screen load, while the side panel is rebuilt, until it is drawn: input on the
    // panel made meanwhile is dropped.
    bool isHoldingInput() const;
    // True until the rebuilt side panel is drawn; its grace, over the step rows, may follow.
    bool isAwaitingPanelDrawing() const;
    WebView *webView() const { return m_pWebView; }
    ScreensLayoutWidget *screensWidget() const { return m_pScreensWidget; }
    PopupOverlayWidget *popup() const { return m_pPopup; }
    PreviewOverlayWidget *preview() const { return m_pPreview; }
    QWidget *highlightWidget() const { return m_pHighlightWidget; }
    QMenu *menu() const { return m_pMenu; }
    Ui::EditorViewClass *form() { return &m_ui; }
    MediaPage *mediaPage() const { return m_pMediaPage; }

    // Themes and the document's default look.
    void applyThemeSettings(int themeId, StepAction *step);
    // The media rows of the step's theme, for a step that has just become an image or a video.
    void applyThemeMediaSettings(StepAction *step);
    // A new step starts from the document's default look and theme.
    void applyDocumentDefaults(StepAction *step);
    void storeDocumentDefaults();
    void syncThemeComboBox();
    // Fills the media page from the current step.
    void updateMediaSettings();
    // The width lists: 100 px to 400 px in steps of 10, after "Auto" when asked.
    static void fillSizesComboBox(QComboBox *combo, bool withAuto);
    TextPage *textPage() const { return m_pTextPage; }
    FlowPage *flowPage() const { return m_pFlowPage; }
    // The current step and document as the property pages see them, and their edit path.
    StepEditContext *editContext() const { return m_pEditContext; }
    BoxPage *boxPage() const { return m_pBoxPage; }
    BackgroundPage *backgroundPage() const { return m_pBackgroundPage; }
    // Opens step for editing in the property pages and the preview (null: none) and fills them.
    void editStep(StepAction *step);
    // Refill the property pages from the edit context's step (theme combo first, then Box with the
    // media page, Background, Text, Flow); they write nothing.
    void fillPropertyPages();
    void updateBoxSettings();
    void updateBackgroundSettings();

    // The step being edited; null when there is none. Guarded: reads null once the step is removed.
    StepAction *currentStep() const { return m_pCurrentStep; }
    // The rows of the step list, top to bottom.
    QList<StepItemWidget *> stepRows() const;
    // True from adding a step until it has its type, its element (tooltip, walkthrough) and its image.
    bool isStepInTheMaking() const { return stepState() != StepState::None; }

    // The hotspot of an element rectangle in view pixels: the rectangle at the device pixel ratio
    // (each product truncated) as fractions of the image's width and height.
    static QRectF hotspotFor(const QRect &elementRect, qreal devicePixelRatio, const QSize &imageSize);

signals:
    void goToLibrary(int id);
    // The current step changed: a row was opened, a step was added, or the step is gone (null).
    void currentStepChanged(StepAction *step);
    // The current step was opened for editing or got its element: the property pages fill themselves
    // now (after the theme combo and the media page).
    void stepOpened(StepAction *step);

public slots:
    // Writes the open document; on failure tells the user and returns false.
    bool saveDocument();
    // The common tail of every property edit: refreshes the preview and stamps the screen as changed.
    void pageChanged();

    void on_ui_theme_currentIndexChanged(int index);

    // Rebuilds the current step's preview and places it beside its element; what a property page
    // calls after a change that needs no modification stamp.
    void onUpdateWidgetPreview();
    // Follows the element as the page scrolls or resizes: the highlight rectangle and the preview.
    void elementPositionChanged(int x, int y, int width, int height);
    void onUpdateOverlayHighlightColor();
    // Dims or blurs the page around the current step's element, or removes the backdrop.
    void onUpdateWebViewBackground();

    void on_ui_btnMenu_clicked();
    void on_ui_btnSettings_clicked();
    void on_ui_btnView_clicked();
    void on_ui_btnPublish_clicked();
    void on_ui_btnDoneSubProject_clicked();
    void on_ui_btnScreens_clicked();
    void on_ui_btnShowSteps_toggled(bool checked);
    void on_ui_btnShowProperties_toggled(bool checked);
    void on_ui_btnShowPropertiesBox_toggled(bool checked);
    void on_ui_btnShowPropertiesText_toggled(bool checked);
    void on_ui_btnShowPropertiesBackground_toggled(bool checked);
    void on_ui_btnShowPropertiesFlow_toggled(bool checked);
    void on_ui_btnEdit_clicked();
    void on_ui_btnCopy_clicked();
    void on_ui_btnDelete_clicked();
    // Refill the Text and the Flow page from the current step.
    void updateTextSettings();
    void updateFlowSettings();
    void on_ui_btnAddStep_clicked();

    // Removes the step in the making (no type, no element or no image yet) with its row and image.
    void discardUnboundStep();

private slots:
    void pageLoaded();
    void pageResized();
    void internalLinkClicked(const QString &link);
    void screenChanged(int number);
    void screenListWidgetClosed();
    void moveScrollBarToBottom(int minimum, int maximum);

    void onStepItemWidgetNeedElement();
    void onStepItemWidgetProceedToProperties(StepItemWidget *row);
    void onStepItemWidgetClicked(StepItemWidget *row);
    void onStepItemWidgetDeleteStep(DocumentPage *page, StepItemWidget *row, StepAction *step);
    void elementClicked(const QString &className, const QString &text, const QRect &rect);

private:
    // Opens steps on the page without the step list.
    friend class TestEditorPreview;
    friend class TestEditorThemes;

    void loadHtml(int number);
    // Tells why the screen cannot be shown: its page is missing (reason empty) or cannot be read.
    // tooLargeSize: the size of a page past the size bound, -1 for any other page that cannot be shown.
    void showMissingScreen(int number, const QString &reason, qint64 tooLargeSize = -1);
    void updateNavigationButtons();
    void createMenu();
    void showStepsView();
    void loadStepWidgets();
    void clearStepWidgets();
    void connectStepWidgetAction(StepItemWidget *row);
    void disconnectStepWidgetAction(StepItemWidget *row);
    StepItemWidget *rowOfStep(const StepAction *step) const;
    // Whether step may be deleted now: any step while none is in the making, else only that one
    // and not while its image is taken.
    bool mayDeleteStep(const StepAction *step) const;
    void selectOnlyRow(StepItemWidget *row);
    void replaceStepsSpacer();
    void stepEditClicked(StepItemWidget *row, bool showProperties);
    void showPropertiesForWidget(StepItemWidget *widget);
    void setCurrentStep(StepAction *step);
    // Fills the property pages for the step opened for editing or just bound to its element.
    void openStepPages(StepAction *step);
    // Enables "Add step" when a screen is on display, loaded, and no step is in the making.
    void updateAddStepButton();
    void stopPicking();
    void hidePreview();
    // Lets go of the step and has the document remove it with its image (or deletes it when no
    // screen holds it).
    void removeStep(StepAction *step);
    // Takes the step in the making's image; onStepImageTaken or imageCaptureFailed follows.
    void startImageCapture();
    void cancelImageCapture();
    void onStepImageAboutToGrab();
    void onStepImageTaken(const QImage &image, const QRect &elementRect);
    void imageCaptureFailed(const QString &text);
    void stepCompleted();
    void backToLibrary();
    void saveAndReload();
    void closeDocument();
    void removeScreensWidget();
    void fillThemeComboBox();
    void refillPropertyPages();
    // The address of a screen's page file, empty when the number names no screen folder.
    QString screenFilePath(int number) const;
    void updateWidgetPreviewPosition();
    PreviewPlacement::ScrollRoom pageScrollRoom() const;
    // Follows the step's element, brought into view first, and then scrolls the page so that the box
    // beside it shows too.
    void followStepElement(const QString &className);
    void scrollBoxIntoView();
    void removeHighlightWidget();

    Ui::EditorViewClass m_ui;
    // Set by the main window through the setters: the persistent profile the editor browses on, and
    // whether the open project is a member of a group.
    QWebEngineProfile *m_pProfile = nullptr;
    bool m_bSubProject = false;
    Document *m_pDocument = nullptr;
    WebView *m_pWebView = nullptr;
    WebPage *m_pWebPage = nullptr;
    PopupOverlayWidget *m_pPopup = nullptr;
    int m_nCurrentPage = 1;
    ScreensLayoutWidget *m_pScreensWidget = nullptr;
    bool m_bScreensShown = false;
    QSpacerItem *m_pStepsSpacer = nullptr;
    QPointer<StepAction> m_pCurrentStep;
    // Where the step in the making is: Added waits for its type (or stays, unfinished, after a failed
    // image until a save point discards it), PickingElement waits for a tooltip's or walkthrough's
    // element, TakingImage for its image. None: no step in the making.
    enum class StepState { None, Added, PickingElement, TakingImage };
    // None also once the step in the making is gone by other ways (its screen replaced).
    StepState stepState() const { return m_pStepInMaking ? m_stepState : StepState::None; }

    // The step added last until it is complete; "Add step" stays off and other rows closed meanwhile.
    QPointer<StepAction> m_pStepInMaking;
    StepState m_stepState = StepState::None;
    // Lives with the view it takes images of.
    QPointer<StepImageCapture> m_pImageCapture;
    StepEditContext *m_pEditContext = nullptr;
    BoxPage *m_pBoxPage = nullptr;
    BackgroundPage *m_pBackgroundPage = nullptr;
    QWidget *m_pHighlightWidget = nullptr;
    PreviewOverlayWidget *m_pPreview = nullptr;
    bool m_bLoading = true;
    // The screen on display could not be shown (its page missing or unreadable): no step can be added.
    bool m_screenNotShown = false;
    // A placement asked for by the page's scroll waits for the event loop: one per burst of scroll reports.
    bool m_placementQueued = false;
    // The box of a step just opened is to be brought into view once its element's place is known.
    bool m_boxRevealPending = false;
    int m_nDocumentId = -1;
    QAction *m_pActionBack = nullptr;
    QAction *m_pActionView = nullptr;
    QAction *m_pActionSave = nullptr;
    QAction *m_pActionHelp = nullptr;
    QMenu *m_pMenu = nullptr;
    QString m_strElementClass;
    QRect m_elementRect;
    MediaPage *m_pMediaPage = nullptr;
    TextPage *m_pTextPage = nullptr;
    FlowPage *m_pFlowPage = nullptr;
    // Over the side panel: clicks queued while a load rebuilds its rows never reach the new ones.
    RebuildInputHold *m_pInputHold = nullptr;
    // The screen whose steps the panel listed after the last load; 0 before the first.
    int m_nListedPage = 0;
    // How long another screen's step list must have been on screen before it takes a press: seeing that the
    // panel changed under a pointer that is clicking takes 0.5 s and more, and presses aimed at the old panel
    // came up to 1.4 s after the new list was drawn.
    static constexpr int kNewStepListGraceMs = 1500;
    // The step whose row was clicked while its screen was loading: opened once the load is done.
    QPointer<StepAction> m_pStepToOpenAfterLoad;
};
