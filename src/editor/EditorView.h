#pragma once

#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "model/StepAction.h"
#include "ui_EditorView.h"

class BackgroundPage;
class BoxPage;
class Document;
class MediaPage;
class FlowPage;
class TextPage;
class PopupOverlayWidget;
class PreviewOverlayWidget;
class QAction;
class QComboBox;
class QMenu;
class QSpacerItem;
class QWebEngineProfile;
class ScreensLayoutWidget;
class StepEditContext;
class WebPage;
class WebView;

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

    // Set by the main window (also through the setters): the persistent profile the editor browses
    // on, and whether the open project is a member of a group.
    QWebEngineProfile *m_pProfile = nullptr;
    bool m_bSubProject = false;

signals:
    void goToLibrary(int id);

public slots:
    // Writes the open document; on failure tells the user and returns false.
    bool saveDocument();
    // The common tail of every property edit: refreshes the preview and stamps the screen as changed.
    void pageChanged();
    // After a hand edit of a value that themes set: the step and the document go back to no theme.
    void resetThemeToUserSettings();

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

private slots:
    void pageLoaded();
    void pageResized();
    void internalLinkClicked(const QString &link);
    void screenChanged(int number);
    void screenListWidgetClosed();
    void moveScrollBarToBottom(int minimum, int maximum);

private:
    // Opens steps on the page without the step list.
    friend class TestEditorPreview;
    friend class TestEditorThemes;

    void loadHtml(int number);
    void showMissingScreen(int number);
    void updateNavigationButtons();
    void createMenu();
    void showStepsView();
    void loadStepWidgets();
    void clearStepWidgets();
    void backToLibrary();
    void saveAndReload();
    void closeDocument();
    void removeScreensWidget();
    void fillThemeComboBox();
    void refillPropertyPages();
    void createPropertyPages();
    // The address of a screen's page file, empty when the number names no screen folder.
    QString screenFilePath(int number) const;
    void updateWidgetPreviewPosition();
    void removeHighlightWidget();

    Ui::EditorViewClass m_ui;
    Document *m_pDocument = nullptr;
    WebView *m_pWebView = nullptr;
    WebPage *m_pWebPage = nullptr;
    PopupOverlayWidget *m_pPopup = nullptr;
    int m_nCurrentPage = 1;
    ScreensLayoutWidget *m_pScreensWidget = nullptr;
    bool m_bScreensShown = false;
    QSpacerItem *m_pStepsSpacer = nullptr;
    QPointer<StepAction> m_pCurrentStep;
    QMutex m_saveMutex;
    StepEditContext *m_pEditContext = nullptr;
    BoxPage *m_pBoxPage = nullptr;
    BackgroundPage *m_pBackgroundPage = nullptr;
    QWidget *m_pHighlightWidget = nullptr;
    PreviewOverlayWidget *m_pPreview = nullptr;
    bool m_bLoading = true;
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
};
