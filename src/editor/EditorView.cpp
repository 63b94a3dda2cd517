#include "editor/EditorView.h"

#include "browser/WebPage.h"
#include "browser/WebView.h"
#include "editor/AnalyticsDialog.h"
#include "editor/BackgroundPage.h"
#include "editor/BoxPage.h"
#include "editor/EditorStyle.h"
#include "editor/FlowPage.h"
#include "editor/MediaPage.h"
#include "editor/PopupOverlayWidget.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/PreviewPlacement.h"
#include "editor/RebuildInputHold.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepImageCapture.h"
#include "editor/StepItemWidget.h"
#include "editor/TextPage.h"
#include "editor/panels/PropertySection.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StoreFile.h"
#include "platform/ProductName.h"
#include "publish/dialogs/PublishSequence.h"
#include "widgets/HelpPage.h"
#include "widgets/MessageBox.h"
#include "widgets/SystemBrowser.h"
#include "widgets/WaitCursorClass.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIntValidator>
#include <QMenu>
#include <QScrollBar>
#include <QScroller>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

// The View button and entry open only web addresses.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// "rgba(r,g,b,a)" with the alpha as a fraction of one decimal, as the highlight rectangle's sheet takes it.
QString highlightColorText(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 1));
}

QString highlightStyleSheet(const StepBackgroundProperties &background)
{
    return QStringLiteral("background-color: %1; border: %2px solid %3")
        .arg(highlightColorText(PreviewPlacement::colorValue(&background, BackgroundKey::highlightFillColor)))
        .arg(background.highlightStrokeSize())
        .arg(highlightColorText(
            PreviewPlacement::colorValue(&background, BackgroundKey::highlightStrokeColor)));
}

} // namespace

EditorView::EditorView(QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
    setStyleSheet(EditorStyle::sharedStyleSheet());

    m_ui.ui_btnView->hide();
    m_ui.ui_btnPlay->hide();
    m_ui.ui_btnUndo->hide();
    m_ui.ui_btnRedo->hide();
    m_ui.ui_btnEdit->hide();
    m_ui.ui_btnCopy->hide();
    m_ui.ui_btnDelete->hide();

    m_pPopup = new PopupOverlayWidget(this);
    m_pEditContext = new StepEditContext(this);
    connect(m_pEditContext, &StepEditContext::pageChanged, this, &EditorView::pageChanged);
    connect(m_pEditContext, &StepEditContext::themeReset, this, &EditorView::syncThemeComboBox);
    connect(m_pEditContext, &StepEditContext::saveRequested, this, &EditorView::saveDocument);
    m_pBoxPage = new BoxPage(&m_ui, m_pEditContext, this);
    connect(m_pBoxPage, &BoxPage::mediaStepFilled, this, &EditorView::updateMediaSettings);
    m_pBackgroundPage = new BackgroundPage(&m_ui, m_pEditContext, this);
    connect(m_pBackgroundPage, &BackgroundPage::backdropChanged, this,
            &EditorView::onUpdateWebViewBackground);
    connect(m_pBackgroundPage, &BackgroundPage::highlightChanged, this,
            &EditorView::onUpdateOverlayHighlightColor);
    // After the pages' own connections: a moved opacity slider reaches its page before the colour
    // button reports the new colour.
    using PropertySections::groupColorButton;
    groupColorButton(m_ui.ui_backgroundColor, m_ui.ui_backgroundLabelRGB, nullptr, m_ui.ui_backgroundOpacity,
                     m_ui.ui_editBackgroundOpacity);
    groupColorButton(m_ui.ui_highlightFillColor, m_ui.ui_labelHighlightFillColor, nullptr,
                     m_ui.ui_highlightFillOpacity, m_ui.ui_editHighlightFillOpacity);
    groupColorButton(m_ui.ui_highlightStrokeColor, m_ui.ui_labelHighlightStrokeColor, nullptr,
                     m_ui.ui_highlightStrokeOpacity, m_ui.ui_editHighlightStrokeOpacity);
    groupColorButton(m_ui.ui_fieldColor, m_ui.ui_fieldColorLabel, m_ui.ui_fieldColorOpacityLabel,
                     m_ui.ui_fieldColorOpacity, nullptr);
    groupColorButton(m_ui.ui_fieldStroke, m_ui.ui_fieldStrokeLabel, m_ui.ui_fieldStrokeOpacityLabel,
                     m_ui.ui_fieldStrokeOpacity, nullptr);
    groupColorButton(m_ui.ui_fieldInsideColor, m_ui.ui_fieldInsideLabel, m_ui.ui_fieldInsideOpacityLabel,
                     m_ui.ui_fieldInsideOpacity, nullptr);
    m_pStepsSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_ui.ui_layoutItemSteps->addItem(m_pStepsSpacer);
    m_pInputHold = new RebuildInputHold(m_ui.stackedWidgetMainSideProperties);

    connect(m_ui.scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &EditorView::moveScrollBarToBottom);
    QScroller::grabGesture(m_ui.scrollArea, QScroller::LeftMouseButtonGesture);

    showStepsView();
    createMenu();

    m_ui.ui_frameBackgroundProperties->hide();
    m_ui.ui_frameHighlightProperties->hide();
    m_ui.arrowPropertiesFrame->hide();
    m_ui.dropShadowFrame->hide();
    m_ui.progressPropertiesFrame->hide();
    m_ui.closeIconPropertiesFrame->hide();
    m_ui.backIconPropertiesFrame->hide();
    m_ui.ui_editBackgroundBlur->setValidator(new QIntValidator(0, 10, m_ui.ui_editBackgroundBlur));
    fillThemeComboBox();

    m_pMediaPage = new MediaPage(&m_ui, m_pEditContext, this);
    // A thumbnail arrives after the edit: it changes what the preview shows, not the screen.
    connect(m_pMediaPage, &MediaPage::thumbnailReady, this, [this](StepAction *step) {
        if (step == m_pCurrentStep)
            onUpdateWidgetPreview();
    });
    m_pTextPage = new TextPage(&m_ui, m_pEditContext, this);
    m_pFlowPage = new FlowPage(&m_ui, m_pEditContext, this);
    updateNavigationButtons();
    m_ui.ui_btnAddStep->setEnabled(false);
    layout()->update();
}

EditorView::~EditorView()
{
    if (m_pDocument) {
        // An unfinished step does not outlive the page either.
        if (m_pStepInMaking && m_pDocument->pageOfStep(m_pStepInMaking))
            removeStep(m_pStepInMaking);
        // Leaving is no place to ask the user anything: a failed write is logged.
        if (!m_pDocument->save())
            qWarning() << "The open project was not saved on leaving:" << m_pDocument->lastErrorText();
    }
    removeScreensWidget();
    delete m_pDocument;
    delete m_pMenu;
}

void EditorView::updateTextSettings()
{
    m_pTextPage->updateTextSettings();
}

void EditorView::updateFlowSettings()
{
    m_pFlowPage->updateFlowSettings();
}

void EditorView::setProfile(QWebEngineProfile *profile)
{
    m_pProfile = profile;
}

void EditorView::setSubProject(bool subProject)
{
    m_bSubProject = subProject;
}

void EditorView::prepareView()
{
    qDebug() << "void EditorView::prepareView() called";
    if (m_pWebView) {
        cancelImageCapture();
        disconnect(m_pWebView, nullptr, this, nullptr);
        if (m_pWebPage) {
            disconnect(m_pWebPage, nullptr, this, nullptr);
            delete m_pWebPage;
            m_pWebPage = nullptr;
        }
        delete m_pPreview;
        m_pPreview = nullptr;
        removeHighlightWidget();
        m_ui.ui_layoutCapturePreview->removeWidget(m_pWebView);
        delete m_pWebView;
        m_pWebView = nullptr;
    }
    m_ui.ui_frameCapturePreview->move(0, 0);

    m_pWebView = new WebView(true, nullptr);
    m_ui.ui_layoutCapturePreview->insertWidget(1, m_pWebView);
    connect(m_pWebView, &WebView::pageResized, this, &EditorView::pageResized);
    m_pPreview = new PreviewOverlayWidget(m_pWebView);
    m_pPreview->hide();
    m_pImageCapture = new StepImageCapture(m_pWebView, m_pWebView);
    connect(m_pImageCapture, &StepImageCapture::aboutToGrab, this, &EditorView::onStepImageAboutToGrab);
    connect(m_pImageCapture, &StepImageCapture::finished, this, &EditorView::onStepImageTaken);
    connect(m_pImageCapture, &StepImageCapture::failed, this, &EditorView::imageCaptureFailed);
    connect(m_pWebView, &WebView::elementClicked, this, &EditorView::elementClicked);

    if (m_pProfile) {
        m_pWebPage = new WebPage(m_pProfile, m_pWebView);
        // A stored screen is shown, never run: the page's own scripts, handlers and script links stay off,
        // while the program's scripts in the isolated world (bridge, highlight, frame script) still run.
        m_pWebPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        connect(m_pWebPage, &WebPage::internalLinkClicked, this, &EditorView::internalLinkClicked);
        // The engine reports the page's scroll apart from the element's place: where the box can be reached
        // is judged again once it knows.
        connect(m_pWebPage, &QWebEnginePage::scrollPositionChanged, this, [this] {
            if (m_placementQueued)
                return;
            m_placementQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_placementQueued = false;
                if (m_pPreview && m_pPreview->isVisible())
                    updateWidgetPreviewPosition();
            });
        });
        m_pWebPage->linksAllowed = false;
        m_pWebView->injectScripts = false;
        m_pWebView->setPage(m_pWebPage);
    }
    m_ui.ui_layoutCapturePreview->setStretch(0, 0);
    m_ui.ui_layoutCapturePreview->setStretch(1, 1);
    qDebug() << "void EditorView::prepareView() exit";
}

void EditorView::setCurrentDocument(int id)
{
    qDebug() << "void EditorView::setCurrentDocument(int) - " << id;
    Project *project = Project::instance();
    if (!project)
        return;

    closeDocument();
    m_nDocumentId = id;
    m_pDocument = project->openDocument(id);
    m_pEditContext->setDocument(m_pDocument);
    m_pEditContext->setGroupMember(m_pDocument && project->isChild(id));
    m_nCurrentPage = 1;
    clearStepWidgets();
    showStepsView();

    if (!m_pDocument) {
        // Nothing to show: say so and hand the user back once the main window has wired the way back.
        updateNavigationButtons();
        m_ui.ui_btnAddStep->setEnabled(false);
        MessageBox::critical(this, kProductName,
                             tr("The project could not be opened: its project file is missing or cannot "
                                "be read."));
        QTimer::singleShot(0, this, [this, id] { emit goToLibrary(id); });
        return;
    }

    m_pScreensWidget = new ScreensLayoutWidget(m_pDocument, this);
    m_pScreensWidget->show();
    m_pScreensWidget->raise();
    connect(m_pScreensWidget, &ScreensLayoutWidget::closeRequested, this,
            &EditorView::screenListWidgetClosed);
    connect(m_pScreensWidget, &ScreensLayoutWidget::screenChanged, this, &EditorView::screenChanged);
    connect(m_ui.ui_btnPreviousScreen, &QPushButton::clicked, m_pScreensWidget,
            &ScreensLayoutWidget::previousScreen);
    connect(m_ui.ui_btnNextScreen, &QPushButton::clicked, m_pScreensWidget, &ScreensLayoutWidget::nextScreen);

    loadHtml(m_nCurrentPage);
    updateNavigationButtons();

    if (m_bSubProject) {
        m_ui.ui_btnSettings->hide();
        m_ui.ui_btnView->hide();
        m_ui.ui_btnPublish->hide();
        m_ui.ui_btnDoneSubProject->show();
    } else {
        m_ui.ui_btnView->setVisible(m_pDocument->isPublished());
        m_ui.ui_btnSettings->show();
        m_ui.ui_btnPublish->show();
        m_ui.ui_btnDoneSubProject->hide();
    }
    showStepsView();
    const DocumentPage *first = m_pDocument->page(1);
    m_ui.ui_labelScreenName->setText(first ? first->name() : tr("Screen 001"));
    qDebug() << "void EditorView::setCurrentDocument(int) exit";
}

void EditorView::updateView()
{
    qDebug() << "void EditorView::updateView() called";
    if (m_pWebView)
        m_pWebView->setEnabled(true);
    // Adding a step needs a screen on display, and not one still loading: the button says so.
    updateAddStepButton();
    qDebug() << "void EditorView::updateView() exit";
}

QString EditorView::screenFilePath(int number) const
{
    if (!m_pDocument)
        return QString();
    const DocumentPage *page = m_pDocument->page(number);
    const QString folder = page ? page->folderPath(m_pDocument->folderPath())
                                : QDir::cleanPath(m_pDocument->folderPath() + QLatin1Char('/') +
                                                  DocumentPage::screenFolderName(number));
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QStringLiteral("/index.html"));
}

void EditorView::loadHtml(int number)
{
    qDebug() << "void EditorView::loadHtml(int) - " << number;
    if (!m_pWebView)
        return;
    disconnect(m_pWebView, &WebView::pageLoaded, this, &EditorView::pageLoaded);
    disconnect(m_pWebView, &WebView::elementPositionChanged, this, &EditorView::elementPositionChanged);
    removeHighlightWidget();
    m_boxRevealPending = false;
    if (m_pPreview)
        m_pPreview->hide();

    const QString path = screenFilePath(number);
    // Opened here as every library file is (never blocking, never through a link): the browser would show
    // a page it may not read as an empty error page, one that looks like a screen with no steps.
    QFile page;
    QString reason;
    const LibraryFileState state = path.isEmpty()
                                       ? LibraryFileState::Missing
                                       : openLibraryFile(path, StoreFileLimit::kScreenPage, &page, &reason);
    if (state != LibraryFileState::Opened) {
        const qint64 size = plainFileSize(path);
        if (state == LibraryFileState::Unfit && size > StoreFileLimit::kScreenPage)
            showMissingScreen(number, reason, size);
        else
            showMissingScreen(number, state == LibraryFileState::Missing ? QString() : reason);
        return;
    }
    page.close();
    m_screenNotShown = false;
    m_bLoading = true;
    cancelImageCapture();
    m_ui.ui_btnAddStep->setEnabled(false);
    m_pWebView->injectScripts = true;
    connect(m_pWebView, &WebView::pageLoaded, this, &EditorView::pageLoaded);
    connect(m_pWebView, &WebView::elementPositionChanged, this, &EditorView::elementPositionChanged);
    // A screen's refresh (a hand-made or older one) would take the editor to another page or file.
    if (m_pWebPage)
        m_pWebPage->setOnlyDocument(QUrl::fromLocalFile(path));
    m_pWebView->load(QUrl::fromLocalFile(path));
}

void EditorView::showMissingScreen(int number, const QString &reason, qint64 tooLargeSize)
{
    // The old page and its rows must not stay: a step added now would take the old page's image.
    showStepsView();
    m_bLoading = false;
    m_screenNotShown = true;
    m_pWebView->injectScripts = false;
    if (m_pWebPage)
        m_pWebPage->setOnlyDocument(QUrl());
    m_pWebView->setHtml(QString());
    clearStepWidgets();
    m_ui.ui_btnAddStep->setEnabled(false);
    // A new capture of the same page would be refused for its size: the user can only keep or remove it.
    const QString text =
        tooLargeSize >= 0
            ? tr("Screen %1 cannot be shown: its page file is too large (%2; a screen page may hold at most "
                 "%3 MB). Remove the screen, or capture a smaller page in its place.")
                  .arg(number)
                  .arg(fileSizeText(tooLargeSize))
                  .arg(StoreFileLimit::kScreenPage / (1024 * 1024))
        : reason.isEmpty()
            ? tr("Screen %1 cannot be shown: its page file is missing. Capture the screen again to replace "
                 "it.")
                  .arg(number)
            : tr("Screen %1 cannot be shown: its page file could not be read (%2). Capture the screen again "
                 "to replace it.")
                  .arg(number)
                  .arg(reason);
    MessageBox::warning(this, kProductName, text);
}

void EditorView::pageLoaded()
{
    qDebug() << "void EditorView::pageLoaded() called";
    // Until the new panel is drawn, the user's input was aimed at what the panel showed before.
    m_pInputHold->hold();
    const bool onProperties =
        m_ui.stackedWidgetMainSideProperties->currentWidget() == m_ui.mainPageProperties;
    loadStepWidgets();
    removeHighlightWidget();
    hidePreview();
    stopPicking();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_pWebView->setEnabled(true);
    m_bLoading = false;
    updateAddStepButton();
    // The step asked for while the screen loaded is opened (the one open at a Save, or one clicked), else
    // the first one, as after a click.
    StepItemWidget *row = rowOfStep(m_pStepToOpenAfterLoad);
    m_pStepToOpenAfterLoad = nullptr;
    // A step kept open through a reload keeps its page: the panel must not turn into the step list under
    // the pointer, where a click aimed at one of the step's items would land on a step row. Any other
    // reload shows the new list.
    const bool keepsPage = onProperties && row;
    if (!keepsPage)
        showStepsView();
    const QList<StepItemWidget *> rows = stepRows();
    if (!row && !rows.isEmpty())
        row = rows.first();
    const QPointer<StepItemWidget> opened(row);
    if (row) {
        row->setSelected(true);
        emit row->clicked(row);
    }
    // Opening lets events run: a load ending meanwhile has rebuilt the panel itself.
    if (keepsPage && opened && rowOfStep(m_pCurrentStep) != opened)
        showStepsView();
    // Another screen's step list under the pointer: a press on its rows made before the user could see them
    // was aimed at what the panel showed before (a step's item icons, the rows of the screen left). Add step
    // and the panel's other controls stay where they were: they take presses as soon as they are drawn.
    const bool newList = m_nListedPage > 0 && m_nListedPage != m_nCurrentPage &&
                         m_ui.stackedWidgetMainSideProperties->currentWidget() == m_ui.mainPageSteps;
    m_nListedPage = m_nCurrentPage;
    m_pInputHold->rebuilt(newList ? kNewStepListGraceMs : 0, m_ui.scrollArea);
    qDebug() << "void EditorView::pageLoaded() exit";
}

void EditorView::pageResized()
{
    if (m_pCurrentStep && m_pWebView) {
        const QString widget = m_pCurrentStep->widget();
        if (widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough"))
            m_pWebView->showStepHighlightWidget(m_pCurrentStep->className());
    }
    onUpdateWidgetPreview();
}

void EditorView::updateNavigationButtons()
{
    const bool open = m_pDocument != nullptr;
    m_ui.ui_btnPreviousScreen->setEnabled(open && m_nCurrentPage > 1);
    m_ui.ui_btnNextScreen->setEnabled(open && m_nCurrentPage < m_pDocument->pageCount());
}

void EditorView::screenChanged(int number)
{
    qDebug() << "void EditorView::screenChanged(int) - " << number;
    WaitCursorClass waitCursor;
    discardUnboundStep();
    // The panel stays as the user sees it until the new screen's list replaces it.
    if (!saveDocument()) {
        // Stay where the user is: the overview goes back to the screen on display.
        if (m_pScreensWidget)
            m_pScreensWidget->setCurrentScreen(m_nCurrentPage);
        return;
    }
    m_nCurrentPage = number;
    if (const DocumentPage *page = m_pDocument ? m_pDocument->page(number) : nullptr)
        m_ui.ui_labelScreenName->setText(page->name());
    loadHtml(number);
    updateNavigationButtons();
}

void EditorView::on_ui_btnScreens_clicked()
{
    if (m_pScreensWidget && !m_bScreensShown) {
        m_bScreensShown = true;
        m_pScreensWidget->show();
        m_pScreensWidget->raise();
    }
}

void EditorView::screenListWidgetClosed()
{
    if (m_pScreensWidget) {
        m_bScreensShown = false;
        m_pScreensWidget->hide();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool EditorView::saveDocument()
{
    if (!m_pDocument)
        return true;
    // An unfinished step is never written: it would come back without its element or image.
    discardUnboundStep();
    const bool saved = m_pDocument->save();
    if (!saved) {
        MessageBox::critical(this, kProductName,
                             tr("Could not save the project: %1").arg(m_pDocument->lastErrorText()));
    }
    return saved;
}

void EditorView::pageChanged()
{
    // Stamped before the preview lets events run. The edited step's own screen: while another screen
    // loads, the panel still shows the step of the screen left.
    DocumentPage *page = m_pDocument && m_pCurrentStep ? m_pDocument->pageOfStep(m_pCurrentStep) : nullptr;
    if (!page && m_pDocument)
        page = m_pDocument->page(m_nCurrentPage);
    if (page)
        page->setProperty(DocumentPage::ModifyDateKey, QDateTime::currentDateTime());
    onUpdateWidgetPreview();
}

void EditorView::editStep(StepAction *step)
{
    m_pCurrentStep = step;
    m_pEditContext->setStep(step);
    fillPropertyPages();
    onUpdateWidgetPreview();
}

void EditorView::fillPropertyPages()
{
    // The pages edit the step they show.
    m_pEditContext->setStep(m_pCurrentStep);
    updateBoxSettings();
    updateBackgroundSettings();
    updateTextSettings();
    updateFlowSettings();
}

void EditorView::updateBoxSettings()
{
    m_pBoxPage->updateBoxSettings();
}

void EditorView::updateBackgroundSettings()
{
    m_pBackgroundPage->updateBackgroundSettings();
}

void EditorView::createMenu()
{
    if (m_pMenu)
        return;
    m_pMenu = new QMenu;
    m_pActionBack = new QAction(tr("Back to Library"), m_pMenu);
    m_pActionSave = new QAction(tr("Save"), m_pMenu);
    m_pActionHelp = new QAction(tr("Help"), m_pMenu);
    m_pActionView = new QAction(tr("View"), m_pMenu);
    m_pMenu->addAction(m_pActionSave);
    m_pMenu->addAction(m_pActionView);
    m_pMenu->addAction(m_pActionHelp);
    m_pMenu->addSeparator();
    m_pMenu->addAction(m_pActionBack);
    m_pMenu->setStyleSheet(EditorStyle::menuStyleSheet());

    connect(m_pActionBack, &QAction::triggered, this, &EditorView::backToLibrary);
    connect(m_pActionSave, &QAction::triggered, this, &EditorView::saveAndReload);
    connect(m_pActionView, &QAction::triggered, this, &EditorView::on_ui_btnView_clicked);
    connect(m_pActionHelp, &QAction::triggered, this, &openHelpPage);
    connect(m_pMenu, &QMenu::aboutToShow, this, [this] {
        qDebug() << "Menu is about to show";
        const bool published = m_pDocument && m_pDocument->isPublished();
        if (!published)
            m_pMenu->removeAction(m_pActionView);
        else if (!m_pMenu->actions().contains(m_pActionView))
            m_pMenu->insertAction(m_pActionHelp, m_pActionView);
    });
    connect(m_pMenu, &QMenu::aboutToHide, this, [] { qDebug() << "Menu is about to hide"; });
}

void EditorView::backToLibrary()
{
    if (!saveDocument())
        return;
    emit goToLibrary(m_nDocumentId);
}

void EditorView::saveAndReload()
{
    if (!saveDocument())
        return;
    // The step the user has open stays open after the reload.
    if (stepState() == StepState::None)
        m_pStepToOpenAfterLoad = m_pCurrentStep.data();
    loadHtml(m_nCurrentPage);
    updateNavigationButtons();
}

void EditorView::on_ui_btnMenu_clicked()
{
    if (m_pMenu && !m_pMenu->isVisible())
        m_pMenu->popup(m_ui.ui_btnMenu->mapToGlobal(QPoint(0, m_ui.ui_btnMenu->height())));
}

void EditorView::on_ui_btnView_clicked()
{
    if (!m_pDocument)
        return;
    const QString address = m_pDocument->publishedUrl();
    const QUrl url(address);
    if (!isWebAddress(url)) {
        qWarning() << "Not opening a published address that is no web address";
        return;
    }
    qDebug() << "opening URL: " << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    SystemBrowser::open(url);
}

void EditorView::on_ui_btnSettings_clicked()
{
    if (!m_pDocument)
        return;
    const QPointer<Document> document(m_pDocument);
    AnalyticsDialog dialog(m_pDocument->metaTitle(), m_pDocument->metaDescription(),
                           m_pDocument->analyticsId(), parentWidget());
    // The texts belong to the project they were read from; another one may be open by now.
    if (dialog.exec() != QDialog::Accepted || !document || document != m_pDocument)
        return;
    m_pDocument->setMetaDescription(dialog.metaDescription());
    m_pDocument->setMetaTitle(dialog.metaTitle());
    if (AnalyticsDialog::isValidAnalyticsId(dialog.analyticsId())) {
        m_pDocument->setAnalyticsId(dialog.analyticsId());
    } else {
        // Only an id kept from before the check can get here: the field takes no other characters.
        MessageBox::warning(
            this, QString::fromLatin1(kProductName),
            tr("The Google Analytics ID was not saved: it holds characters other than "
               "letters, digits and dashes. Enter the ID again as Google Analytics shows it."));
    }
    saveDocument();
}

void EditorView::on_ui_btnPublish_clicked()
{
    if (!Project::instance() || !m_pDocument || !saveDocument())
        return;
    PublishSequence::Hooks hooks;
    hooks.save = [this] { return saveDocument(); };
    hooks.published = [this](const QString &) { m_ui.ui_btnView->show(); };
    PublishSequence::run(m_pDocument, m_nDocumentId, this, hooks);
}

void EditorView::on_ui_btnDoneSubProject_clicked()
{
    if (!saveDocument())
        return;
    emit goToLibrary(m_nDocumentId);
}

void EditorView::internalLinkClicked(const QString &link)
{
    qDebug() << "internal link clicked" << link.left(64);
    m_pPopup->hideAnimation();
    updateAddStepButton();
}

void EditorView::on_ui_btnShowSteps_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetMainSideProperties->setCurrentWidget(m_ui.mainPageSteps);
}

void EditorView::on_ui_btnShowProperties_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetMainSideProperties->setCurrentWidget(m_ui.mainPageProperties);
}

void EditorView::on_ui_btnShowPropertiesBox_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetPopertiesSettings->setCurrentWidget(m_ui.stackedBox);
}

void EditorView::on_ui_btnShowPropertiesText_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetPopertiesSettings->setCurrentWidget(m_ui.stackedText);
}

void EditorView::on_ui_btnShowPropertiesBackground_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetPopertiesSettings->setCurrentWidget(m_ui.stackedBackground);
}

void EditorView::on_ui_btnShowPropertiesFlow_toggled(bool checked)
{
    if (checked)
        m_ui.stackedWidgetPopertiesSettings->setCurrentWidget(m_ui.stackedFlow);
}

void EditorView::on_ui_btnEdit_clicked()
{
    qDebug() << "void EditorView::on_ui_btnEdit_clicked()";
}

void EditorView::on_ui_btnCopy_clicked()
{
    qDebug() << "void EditorView::on_ui_btnCopy_clicked()";
}

void EditorView::on_ui_btnDelete_clicked()
{
    qDebug() << "void EditorView::on_ui_btnDelete_clicked()";
}

void EditorView::moveScrollBarToBottom(int, int maximum)
{
    m_ui.scrollArea->verticalScrollBar()->setValue(maximum);
}

void EditorView::showStepsView()
{
    m_ui.ui_btnShowSteps->setChecked(true);
    m_ui.ui_btnShowProperties->setEnabled(false);
    m_ui.stackedWidgetMainSideProperties->setCurrentWidget(m_ui.mainPageSteps);
}

void EditorView::closeDocument()
{
    cancelImageCapture();
    if (m_stepState == StepState::PickingElement)
        m_stepState = StepState::Added;
    m_pEditContext->setStep(nullptr);
    m_pEditContext->setDocument(nullptr);
    m_pEditContext->setGroupMember(false);
    removeScreensWidget();
    m_bScreensShown = false;
    delete m_pDocument;
    m_pDocument = nullptr;
}

void EditorView::removeScreensWidget()
{
    if (!m_pScreensWidget)
        return;
    disconnect(m_pScreensWidget, nullptr, this, nullptr);
    disconnect(m_ui.ui_btnPreviousScreen, &QPushButton::clicked, m_pScreensWidget, nullptr);
    disconnect(m_ui.ui_btnNextScreen, &QPushButton::clicked, m_pScreensWidget, nullptr);
    delete m_pScreensWidget;
    m_pScreensWidget = nullptr;
}

void EditorView::removeHighlightWidget()
{
    delete m_pHighlightWidget;
    m_pHighlightWidget = nullptr;
}

void EditorView::onUpdateWidgetPreview()
{
    qDebug() << "void EditorView::onUpdateWidgetPreview() called";
    if (!m_pPreview || !m_pCurrentStep || !m_pDocument)
        return;
    m_pPreview->setDocument(m_pDocument);
    m_pPreview->setPageNumber(m_nCurrentPage);
    m_pPreview->setStep(m_pCurrentStep);
    m_pPreview->updateDesign();
    updateWidgetPreviewPosition();
}

void EditorView::updateWidgetPreviewPosition()
{
    // The preview's new size must be in effect before it is placed.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!m_pPreview || !m_pCurrentStep || !m_pWebView)
        return;
    PreviewPlacement::Placement placement;
    placement.arrow = PreviewPlacement::stepArrow(*m_pCurrentStep);
    placement.anchored = PreviewPlacement::isAnchoredWidget(m_pCurrentStep->widget());
    placement.element = m_pPreview->elementRect();
    placement.box = m_pPreview->size();
    placement.view = m_pWebView->size();
    if (const StepBoxProperties *box = m_pCurrentStep->box())
        placement.strokeSize = box->strokeSize();
    if (const std::optional<PreviewPlacement::Reach> reach =
            PreviewPlacement::reachableBox(placement, pageScrollRoom())) {
        m_pPreview->setArrowSide(placement.arrow.position, reach->side);
        m_pPreview->setArrowOffset(reach->arrowOffset);
        m_pPreview->move(reach->position);
    }
}

// Where the published demo will stand the box: the page scrolls to bring it into view, as far as it can.
PreviewPlacement::ScrollRoom EditorView::pageScrollRoom() const
{
    PreviewPlacement::ScrollRoom room;
    QWebEnginePage *page = m_pWebView ? m_pWebView->page() : nullptr;
    if (!page)
        return room;
    const QPointF scrolled = page->scrollPosition();
    const QSizeF contents = page->contentsSize();
    room.above = qMax(0, qRound(scrolled.y()));
    room.below = qMax(0, qRound(contents.height() - scrolled.y()) - m_pWebView->height());
    room.left = qMax(0, qRound(scrolled.x()));
    room.right = qMax(0, qRound(contents.width() - scrolled.x()) - m_pWebView->width());
    return room;
}

void EditorView::followStepElement(const QString &className)
{
    m_boxRevealPending = true;
    m_pWebView->showStepHighlightWidget(className, true);
}

void EditorView::scrollBoxIntoView()
{
    m_boxRevealPending = false;
    if (!m_pPreview || !m_pWebView || !m_pPreview->isVisible())
        return;
    const QRect element = m_pPreview->elementRect();
    const QRect both = element | m_pPreview->geometry();
    // As the published demo does: the element and its box centred when they fit and are not in view, else
    // the element's end of them at the view's edge; the page scrolls as far as it can.
    const auto scroll = [](int start, int end, int elementStart, int size) {
        if (end - start > size)
            return elementStart <= start ? start : end - size;
        return start < 0 || end > size ? (start + end) / 2 - size / 2 : 0;
    };
    const int dx = scroll(both.left(), both.right() + 1, element.left(), m_pWebView->width());
    const int dy = scroll(both.top(), both.bottom() + 1, element.top(), m_pWebView->height());
    if (dx || dy)
        m_pWebView->scrollPageBy(dx, dy);
}

void EditorView::elementPositionChanged(int x, int y, int width, int height)
{
    qDebug() << "void EditorView::elementPositionChanged(int, int, int, int) - " << x << y << width << height;
    // While the step image is taken the view shows the bare page.
    if (stepState() == StepState::TakingImage)
        return;
    // A new step has no element until one is picked: a report still on its way is the old step's.
    if (stepState() == StepState::Added || stepState() == StepState::PickingElement)
        return;
    if (!m_pCurrentStep || !PreviewPlacement::isAnchoredWidget(m_pCurrentStep->widget()) || !m_pWebView)
        return;
    const QRect element(x, y, width, height);
    if (m_pHighlightWidget) {
        m_pHighlightWidget->setGeometry(element);
        if (m_pPreview) {
            m_pPreview->setElementRect(element);
            updateWidgetPreviewPosition();
            m_pPreview->setVisible(true);
            m_pPreview->raise();
        }
        if (m_boxRevealPending)
            scrollBoxIntoView();
        return;
    }

    m_pHighlightWidget = new QWidget(m_pWebView);
    m_pHighlightWidget->setObjectName(QStringLiteral("elementHighlight"));
    // The element under it stays the page's: wheel and clicks go through to the view.
    m_pHighlightWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pHighlightWidget->setGeometry(element);
    if (m_pPreview) {
        m_pPreview->setElementRect(element);
        updateWidgetPreviewPosition();
        m_pPreview->setVisible(true);
        m_pPreview->raise();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Processing events may have ended the step or the rectangle.
    if (!m_pHighlightWidget || !m_pCurrentStep)
        return;
    const StepBackgroundProperties *background = m_pCurrentStep->background();
    if (background && background->isHighlightEnabled()) {
        m_pHighlightWidget->setStyleSheet(highlightStyleSheet(*background));
        m_pHighlightWidget->show();
        if (m_pPreview)
            m_pPreview->raise();
    } else {
        m_pHighlightWidget->hide();
    }
    if (m_boxRevealPending)
        scrollBoxIntoView();
}

void EditorView::onUpdateOverlayHighlightColor()
{
    qDebug() << "void EditorView::onUpdateOverlayHighlightColor() called";
    if (!m_pHighlightWidget || !m_pCurrentStep)
        return;
    const StepBackgroundProperties *background = m_pCurrentStep->background();
    if (!background || !background->isHighlightEnabled()) {
        m_pHighlightWidget->hide();
        return;
    }
    m_pHighlightWidget->setStyleSheet(highlightStyleSheet(*background));
    m_pHighlightWidget->show();
}

void EditorView::onUpdateWebViewBackground()
{
    qDebug() << "void EditorView::onUpdateWebViewBackground() called";
    if (!m_pDocument || !m_pWebView)
        return;
    const StepBackgroundProperties *background = m_pCurrentStep ? m_pCurrentStep->background() : nullptr;
    if (background && background->isBackgroundEnabled()) {
        m_pWebView->enableSpotlightElement(m_pCurrentStep->className(),
                                           PreviewPlacement::colorValue(background, BackgroundKey::color),
                                           background->opacity() / 100.0, background->blur());
    } else {
        m_pWebView->disableSpotlightElement();
    }
}
