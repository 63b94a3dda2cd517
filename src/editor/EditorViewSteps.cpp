// The step list and the life of a step in the editor: rows, adding, opening, deleting and discarding
// steps, picking a tooltip's or walkthrough's element, and the step image with its hotspot.

#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/PopupOverlayWidget.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/RebuildInputHold.h"
#include "editor/StepImageCapture.h"
#include "editor/StepItemWidget.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "platform/ProductName.h"
#include "widgets/MessageBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>

namespace {

// Tooltips and walkthroughs are the only step types tied to a picked page element. Element
// picking, the hotspot, the highlight and where the preview goes all depend on this test.
bool isAnchored(const QString &widget)
{
    return widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough");
}

// Shown when a step is added or opened while m_bLoading is set.
QString loadingText()
{
    return EditorView::tr("HTML Loading process is still running. Please wait, we're preparing everything so "
                          "you can interact with the webpage.");
}

// Names the step a delete question is about as its row shows it, so that Yes is said to one step.
QString deleteStepQuestion(const StepAction *step)
{
    // A missing step, or one that has no widget type yet, gets the wording for a new step.
    if (!step || step->widget().isEmpty()) {
        return EditorView::tr("Are you sure you want to delete the new step? This operation cannot be "
                              "reversed.");
    }
    // The title comes from the step's order. When typeName gives a type, it is added in
    // parentheses.
    QString name = StepItemWidget::stepTitle(step->order());
    const QString type = StepItemWidget::typeName(step->widget());
    if (!type.isEmpty())
        name = EditorView::tr("%1 (%2)").arg(name, type);
    return EditorView::tr("Are you sure you want to delete %1? This operation cannot be reversed.").arg(name);
}

} // namespace

bool EditorView::isHoldingInput() const
{
    // Both queries pass through to the rebuild input hold.
    return m_pInputHold->isHolding();
}

bool EditorView::isAwaitingPanelDrawing() const
{
    return m_pInputHold->isAwaitingDrawing();
}

// Only StepItemWidget items are kept, so the spacer is skipped. The list follows layout order,
// from top to bottom.
QList<StepItemWidget *> EditorView::stepRows() const
{
    QList<StepItemWidget *> rows;
    for (int i = 0; i < m_ui.ui_layoutItemSteps->count(); ++i) {
        if (auto *row = qobject_cast<StepItemWidget *>(m_ui.ui_layoutItemSteps->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// A linear search by pointer. It returns null for a null step or when no row shows the step, for
// example after the rows were rebuilt for another page.
StepItemWidget *EditorView::rowOfStep(const StepAction *step) const
{
    if (!step)
        return nullptr;
    for (StepItemWidget *row : stepRows()) {
        if (row->step() == step)
            return row;
    }
    return nullptr;
}

void EditorView::selectOnlyRow(StepItemWidget *selected)
{
    // Passing null deselects every row.
    for (StepItemWidget *row : stepRows())
        row->setSelected(row == selected);
}

void EditorView::setCurrentStep(StepAction *step)
{
    // Setting the same step again neither resets the edit context nor emits the signal. Otherwise
    // the field, the edit context and the signal are updated in that order.
    if (m_pCurrentStep == step)
        return;
    m_pCurrentStep = step;
    m_pEditContext->setStep(step);
    emit currentStepChanged(step);
}

void EditorView::updateAddStepButton()
{
    // Enabled only when all of these hold: no screen is loading, a screen is shown, the document
    // has the current page, and no step is being made.
    m_ui.ui_btnAddStep->setEnabled(!m_bLoading && !m_screenNotShown && m_pDocument &&
                                   m_pDocument->page(m_nCurrentPage) && stepState() == StepState::None);
}

void EditorView::hidePreview()
{
    if (m_pPreview)
        m_pPreview->hide();
}

void EditorView::stopPicking()
{
    // Only PickingElement falls back to Added, and other states stay as they are. The web view's
    // element highlight and spotlight are turned off in every case.
    if (m_stepState == StepState::PickingElement)
        m_stepState = StepState::Added;
    if (m_pWebView) {
        m_pWebView->setHighlightElement(false);
        m_pWebView->disableSpotlightElement();
    }
}

void EditorView::replaceStepsSpacer()
{
    if (m_pStepsSpacer) {
        // The old spacer is taken out of the layout before it is deleted. The new one is not in
        // the layout yet, so callers add it after the rows to push them to the top.
        m_ui.ui_layoutItemSteps->removeItem(m_pStepsSpacer);
        delete m_pStepsSpacer;
    }
    m_pStepsSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

void EditorView::clearStepWidgets()
{
    // The current step is cleared before any row goes. The loop runs backwards so that takeAt
    // leaves the lower indexes valid.
    setCurrentStep(nullptr);
    QLayout *rows = m_ui.ui_layoutItemSteps;
    for (int i = rows->count() - 1; i >= 0; --i) {
        QLayoutItem *item = rows->itemAt(i);
        // The spacer stays here; replaceStepsSpacer removes it.
        if (item == m_pStepsSpacer)
            continue;
        rows->takeAt(i);
        if (auto *row = qobject_cast<StepItemWidget *>(item->widget()))
            disconnectStepWidgetAction(row);
        delete item->widget();
        delete item;
    }
}

void EditorView::loadStepWidgets()
{
    // Rebuild order: clear the rows, make a new spacer, add one row per page step in the page's
    // order, then add the spacer last.
    clearStepWidgets();
    replaceStepsSpacer();
    DocumentPage *page = m_pDocument ? m_pDocument->page(m_nCurrentPage) : nullptr;
    if (page) {
        for (StepAction *step : page->steps()) {
            // Rows for existing steps are made with false, unlike the true given to the row of a
            // step just added.
            auto *row = new StepItemWidget(false, m_ui.scrollAreaWidgetContents);
            row->setStep(step);
            row->setPage(page);
            row->showWidgetType(step->widget());
            row->setBaseShade(2);
            m_ui.ui_layoutItemSteps->addWidget(row);
            connectStepWidgetAction(row);
        }
    }
    m_ui.ui_layoutItemSteps->addItem(m_pStepsSpacer);
}

void EditorView::connectStepWidgetAction(StepItemWidget *row)
{
    // disconnectStepWidgetAction must undo exactly these four connections.
    connect(row, &StepItemWidget::needElement, this, &EditorView::onStepItemWidgetNeedElement);
    connect(row, &StepItemWidget::proceedToProperties, this,
            &EditorView::onStepItemWidgetProceedToProperties);
    connect(row, &StepItemWidget::clicked, this, &EditorView::onStepItemWidgetClicked);
    connect(row, &StepItemWidget::deleteStep, this, &EditorView::onStepItemWidgetDeleteStep);
}

void EditorView::disconnectStepWidgetAction(StepItemWidget *row)
{
    disconnect(row, &StepItemWidget::needElement, this, &EditorView::onStepItemWidgetNeedElement);
    disconnect(row, &StepItemWidget::proceedToProperties, this,
               &EditorView::onStepItemWidgetProceedToProperties);
    disconnect(row, &StepItemWidget::clicked, this, &EditorView::onStepItemWidgetClicked);
    disconnect(row, &StepItemWidget::deleteStep, this, &EditorView::onStepItemWidgetDeleteStep);
}

void EditorView::on_ui_btnAddStep_clicked()
{
    if (m_bLoading) {
        MessageBox::information(this, kProductName, loadingText());
        return;
    }
    DocumentPage *page = m_pDocument ? m_pDocument->page(m_nCurrentPage) : nullptr;
    // No screen on display (or one step already in the making): nothing to add a step to.
    if (!page || stepState() != StepState::None) {
        updateAddStepButton();
        return;
    }
    // Disabled at once; each early return below works the state out again with
    // updateAddStepButton.
    m_ui.ui_btnAddStep->setEnabled(false);
    // The open step's element must not place the new step's preview and highlight.
    removeHighlightWidget();
    if (m_pWebView)
        m_pWebView->clearStepHighlight();
    hidePreview();

    auto *step = new StepAction;
    applyDocumentDefaults(step);
    // If the document refuses the step, it is deleted here, because nothing else holds it.
    if (!m_pDocument->insertStep(m_nCurrentPage, step)) {
        delete step;
        updateAddStepButton();
        return;
    }
    // The new step becomes the step in making with state Added. That blocks other rows from
    // opening and disables the add button until the step is completed or discarded.
    m_pStepInMaking = step;
    m_stepState = StepState::Added;
    setCurrentStep(step);

    auto *row = new StepItemWidget(true, m_ui.scrollAreaWidgetContents);
    row->setStep(step);
    row->setPage(page);
    // The row is given the document's last text item and last button as starting values.
    row->setDefaultTextItem(m_pDocument->lastTextItem());
    row->setDefaultButton(m_pDocument->lastButton());
    row->setBaseShade(2);
    // The spacer is made anew so that the new row goes above it.
    replaceStepsSpacer();
    m_ui.ui_layoutItemSteps->addWidget(row);
    m_ui.ui_layoutItemSteps->addItem(m_pStepsSpacer);
    showStepsView();
    connectStepWidgetAction(row);
    selectOnlyRow(row);
}

void EditorView::onStepItemWidgetNeedElement()
{
    // Ignored when no step is being made. The pick itself arrives in elementClicked.
    if (stepState() == StepState::None || !m_pWebView)
        return;
    m_stepState = StepState::PickingElement;
    m_pWebView->setEnabled(true);
    m_pWebView->setHighlightElement(true);
    m_pWebView->disableSpotlightElement();
    m_pPopup->setPopupText(tr("Select an element from your captured screen to continue"));
    m_pPopup->show();
    m_ui.ui_btnAddStep->setEnabled(false);
}

void EditorView::onStepItemWidgetProceedToProperties(StepItemWidget *row)
{
    // Only the row of the step in making may go on. The capture takes an element only for anchored
    // steps (see startImageCapture).
    if (!row || row->step() != m_pStepInMaking)
        return;
    startImageCapture();
}

void EditorView::onStepItemWidgetClicked(StepItemWidget *row)
{
    if (!row)
        return;
    // While a step is being made, no other step opens; the click only leaves its look behind.
    if (stepState() != StepState::None) {
        row->setSelected(row->step() == m_pStepInMaking);
        return;
    }
    // Held by a guarded pointer, so a step deleted while events run reads as null.
    const QPointer<StepAction> step(row->step());
    // While a screen loads, stepEditClicked only shows the loading message, so the step is kept to
    // be opened after the load.
    if (m_bLoading)
        m_pStepToOpenAfterLoad = step;
    stepEditClicked(row, false);
    // Opening the step lets events run: a screen load that ended meanwhile rebuilt the rows, this one too,
    // and opened the first step. The clicked step is opened again through its new row.
    if (step && !m_bLoading && m_pCurrentStep != step && stepState() == StepState::None) {
        if (StepItemWidget *again = rowOfStep(step))
            stepEditClicked(again, false);
    }
    // While loading, the clicked row stays marked. Otherwise the row of the step actually open is
    // marked, or none if nothing is open.
    StepAction *shown = m_bLoading ? step.data() : static_cast<StepAction *>(m_pCurrentStep);
    selectOnlyRow(rowOfStep(shown));
}

void EditorView::stepEditClicked(StepItemWidget *row, bool showProperties)
{
    if (m_bLoading) {
        MessageBox::information(this, kProductName, loadingText());
        return;
    }
    if (!row || !row->step() || !m_pWebView)
        return;
    StepAction *step = row->step();
    setCurrentStep(step);
    stopPicking();
    m_pPopup->hideAnimation();
    // Pending events run here, the popup's hide among them. If they changed the current step (a
    // rebuild), this open is dropped.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_pCurrentStep != step)
        return;

    if (showProperties) {
        m_ui.ui_btnShowProperties->setChecked(true);
        m_ui.stackedWidgetMainSideProperties->setCurrentWidget(m_ui.mainPageProperties);
    }
    m_ui.ui_btnShowProperties->setEnabled(true);
    openStepPages(step);

    updateAddStepButton();
    m_pWebView->setEnabled(true);
    m_pWebView->removeStepHighlightWidget();
    const QString className = step->className();
    const bool anchored = isAnchored(step->widget());
    // An anchored step with a usable element class has the web view follow that element and takes
    // the overlay colour. Any other step loses the highlight widget.
    if (anchored && StepAction::isElementClassName(className)) {
        followStepElement(className);
        onUpdateOverlayHighlightColor();
    } else {
        removeHighlightWidget();
    }
    if (m_pPreview) {
        m_pPreview->show();
        onUpdateWidgetPreview();
        // Events run so the preview reaches its size before it is centred. The pointer is checked
        // again because events ran.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        qDebug() << "m_pWebView gemonetry: " << m_pWebView->geometry();
        if (m_pPreview && !anchored) {
            // A step that is not anchored is centred: a 1000x600 view with a 300x200 preview puts
            // it at (350, 200).
            m_pPreview->move(m_pWebView->width() / 2 - m_pPreview->width() / 2,
                             m_pWebView->height() / 2 - m_pPreview->height() / 2);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (m_pPreview)
            m_pPreview->raise();
    }
    onUpdateWebViewBackground();
}

void EditorView::openStepPages(StepAction *step)
{
    // The theme combo is set before the pages fill, and stepOpened comes last.
    syncThemeComboBox();
    fillPropertyPages();
    emit stepOpened(step);
}

void EditorView::showPropertiesForWidget(StepItemWidget *widget)
{
    const QPointer<StepItemWidget> row(widget);
    stopPicking();
    m_pPopup->hideAnimation();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A screen load meanwhile may have rebuilt the rows.
    if (!row)
        return;
    row->setSelected(true);
    stepEditClicked(row, true);
    selectOnlyRow(row);
}

bool EditorView::mayDeleteStep(const StepAction *step) const
{
    // While a step is being made only that step may go (its image is being taken: not even that).
    return stepState() == StepState::None ||
           (step == m_pStepInMaking && stepState() != StepState::TakingImage);
}

void EditorView::onStepItemWidgetDeleteStep(DocumentPage *page, StepItemWidget *row, StepAction *step)
{
    // A null row skips the question and the removal and runs only the cleanup at the end.
    if (!mayDeleteStep(step))
        return;
    if (row) {
        const QPointer<DocumentPage> askedPage(page);
        const QPointer<StepItemWidget> askedRow(row);
        const QPointer<StepAction> askedStep(step);
        const QMessageBox::StandardButton answer =
            MessageBox::question(this, kProductName, deleteStepQuestion(step),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return;
        // The question let events run: a screen load may have rebuilt the rows, a save point may have
        // discarded the step in the making. The step named goes while it exists, by its row of now.
        step = askedStep;
        if (step) {
            row = rowOfStep(step);
            if (!mayDeleteStep(step))
                return;
            if (!row) {
                // Another screen is on display by now: what it shows stays as it is.
                removeStep(step);
                saveDocument();
                return;
            }
        } else {
            // The row stood for a step that is gone (or never had one): only the row is left to remove.
            row = askedRow;
        }

        hidePreview();
        // The next row opened below brings its own highlight; without one none stays.
        removeHighlightWidget();
        if (m_pWebView)
            m_pWebView->clearStepHighlight();
        if (row) {
            m_ui.ui_layoutItemSteps->removeWidget(row);
            disconnectStepWidgetAction(row);
            row->hide();
            row->deleteLater();
        }
        // The page must still exist and the step must still be alive. A step that was in making
        // frees the editor, with its state back to None.
        if (askedPage && step) {
            if (step == m_pStepInMaking) {
                m_pStepInMaking = nullptr;
                m_stepState = StepState::None;
            }
            removeStep(step);
            saveDocument();
        }
        setCurrentStep(nullptr);

        // A screen still loading opens its first step itself once it is there.
        const QList<StepItemWidget *> rows = stepRows();
        // The first row left is opened through its clicked signal, which runs
        // onStepItemWidgetClicked.
        if (!rows.isEmpty() && !m_bLoading) {
            rows.first()->setSelected(true);
            emit rows.first()->clicked(rows.first());
        } else if (rows.isEmpty()) {
            m_ui.ui_btnShowProperties->setEnabled(false);
            showStepsView();
        }
        onUpdateWebViewBackground();
    }

    // This cleanup runs whether or not a row was given.
    m_pPopup->hideAnimation();
    stopPicking();
    if (m_pWebView) {
        m_pWebView->clearAllMasks();
        m_pWebView->setEnabled(true);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    updateAddStepButton();
    onUpdateWidgetPreview();
    onUpdateWebViewBackground();
}

void EditorView::removeStep(StepAction *step)
{
    if (!step)
        return;
    // The property pages and the preview let go of the step before it is deleted.
    if (m_pCurrentStep == step)
        setCurrentStep(nullptr);
    // A failed image removal is logged by the document; the step is gone all the same.
    if (m_pDocument && m_pDocument->pageOfStep(step))
        m_pDocument->removeStep(step);
    else
        delete step;
}

void EditorView::discardUnboundStep()
{
    // With no step in making, only the state is reset.
    if (stepState() == StepState::None) {
        m_stepState = StepState::None;
        return;
    }
    StepAction *step = m_pStepInMaking;
    // The capture is cancelled and the step in making is released before its row and the step
    // itself go. The row is deleted later because it may be the sender of the current signal.
    cancelImageCapture();
    m_pStepInMaking = nullptr;
    m_stepState = StepState::None;
    hidePreview();
    StepItemWidget *row = rowOfStep(step);
    if (row) {
        disconnectStepWidgetAction(row);
        m_ui.ui_layoutItemSteps->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    removeStep(step);
    setCurrentStep(nullptr);

    m_pPopup->hideAnimation();
    stopPicking();
    if (m_pWebView)
        m_pWebView->clearAllMasks();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    updateAddStepButton();
}

void EditorView::elementClicked(const QString &className, const QString &text, const QRect &rect)
{
    qDebug() << Q_FUNC_INFO << ": " << className << ", " << text.left(64) << ", " << rect;
    // Only a tooltip or walkthrough that waits for its element takes one; late or stray reports
    // (a second click, a click after the step was finished) change nothing.
    if (stepState() != StepState::PickingElement || !isAnchored(m_pStepInMaking->widget())) {
        m_pPopup->hideAnimation();
        return;
    }
    // A class that is refused keeps the state at PickingElement and rewords the hint, so another
    // click can still pick.
    if (!StepAction::isElementClassName(className)) {
        m_pPopup->setPopupText(tr("This element cannot be picked. Select another element from your "
                                  "captured screen to continue"));
        m_pPopup->show();
        return;
    }
    m_pPopup->hideAnimation();
    // The state returns to Added. The class number and name go on the step, and the class and
    // rectangle are remembered for the capture and for the highlight after completion.
    m_stepState = StepState::Added;
    m_pStepInMaking->setClass(StepAction::classNumber(className), className);
    m_strElementClass = className;
    m_elementRect = rect;
    if (StepItemWidget *row = rowOfStep(m_pStepInMaking))
        row->setSelected(true);
    m_pWebView->setHighlightElement(false);
    startImageCapture();
}

void EditorView::startImageCapture()
{
    // Needs a web view, a capturer and a step in making. TakingImage makes mayDeleteStep refuse
    // even the step in making.
    if (!m_pWebView || !m_pImageCapture || stepState() == StepState::None)
        return;
    m_stepState = StepState::TakingImage;
    removeHighlightWidget();
    hidePreview();
    // Only anchored steps hand over the picked element class; other steps pass an empty string.
    m_pImageCapture->start(isAnchored(m_pStepInMaking->widget()) ? m_strElementClass : QString());
}

void EditorView::cancelImageCapture()
{
    if (m_pImageCapture)
        m_pImageCapture->cancel();
    // Only TakingImage goes back to Added; other states stay as they are.
    if (m_stepState == StepState::TakingImage)
        m_stepState = StepState::Added;
}

void EditorView::onStepImageAboutToGrab()
{
    // The click started the hint popup's fade-out: no image while it still shows.
    if (stepState() == StepState::TakingImage && isAnchored(m_pStepInMaking->widget()))
        m_pPopup->waitForHideAnimation();
}

QRectF EditorView::hotspotFor(const QRect &elementRect, qreal devicePixelRatio, const QSize &imageSize)
{
    // A zero-sized image gives an empty rectangle.
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return {};
    // The element rectangle, in logical pixels, is scaled by the ratio and cut to whole pixels,
    // then taken as a fraction of the image. Rect (100, 50, 200, 40) at ratio 2 on a 1600x1200
    // image gives x 200/1600 = 0.125, y 100/1200 ≈ 0.083, width 400/1600 = 0.25 and height 80/1200
    // ≈ 0.067.
    const int x = int(elementRect.left() * devicePixelRatio);
    const int y = int(elementRect.top() * devicePixelRatio);
    const int width = int(elementRect.width() * devicePixelRatio);
    const int height = int(elementRect.height() * devicePixelRatio);
    return QRectF(double(x) / imageSize.width(), double(y) / imageSize.height(),
                  double(width) / imageSize.width(), double(height) / imageSize.height());
}

void EditorView::onStepImageTaken(const QImage &image, const QRect &elementRect)
{
    qDebug() << "void EditorView::onStepImageTaken(const QImage &, const QRect &)" << elementRect;
    StepAction *step = m_pStepInMaking;
    DocumentPage *page = m_pDocument ? m_pDocument->page(m_nCurrentPage) : nullptr;
    // A result that arrives outside TakingImage, or with no page or view, only cancels.
    if (stepState() != StepState::TakingImage || !page || !m_pWebView) {
        cancelImageCapture();
        return;
    }
    const bool anchored = isAnchored(step->widget());
    // For anchored steps, the rectangle reported by the capture replaces the one from the click.
    if (anchored)
        m_elementRect = elementRect;
    if (!m_pDocument->writeStepImage(step, image)) {
        imageCaptureFailed(m_pDocument->lastErrorText());
        return;
    }
    if (anchored) {
        const QRectF hotspot = hotspotFor(elementRect, m_pWebView->devicePixelRatioF(), image.size());
        step->setProperty(StepAction::HotspotXKey, hotspot.x());
        step->setProperty(StepAction::HotspotYKey, hotspot.y());
        step->setProperty(StepAction::HotspotWidthKey, hotspot.width());
        step->setProperty(StepAction::HotspotHeightKey, hotspot.height());
    }
    // Cancelling sets the state back to Added, and stepCompleted then clears it to None.
    cancelImageCapture();
    stepCompleted();
}

void EditorView::imageCaptureFailed(const QString &text)
{
    cancelImageCapture();
    const QPointer<StepAction> step(m_pStepInMaking);
    // The step stays on its page with the state Added.
    MessageBox::warning(this, kProductName,
                        text + QLatin1Char(' ') +
                            tr("The step is not finished and is removed when the project is saved."));
    // A save point while the message was up may have discarded the step.
    if (!step || step != m_pStepInMaking)
        return;
    // A tooltip or walkthrough may try again with another click; it stays without its element until then.
    if (isAnchored(step->widget())) {
        // The class is cleared to -1 with an empty name, and picking starts again. A step that is
        // not anchored stays Added and waits.
        step->setClass(-1, QString());
        onStepItemWidgetNeedElement();
    }
}

void EditorView::stepCompleted()
{
    StepAction *step = m_pStepInMaking;
    // The step in making and the state are cleared first, so the opening below and
    // updateAddStepButton see the state None.
    m_pStepInMaking = nullptr;
    m_stepState = StepState::None;
    StepItemWidget *row = rowOfStep(step);
    if (!step || !row) {
        updateAddStepButton();
        return;
    }
    // Steps that are not anchored open through showPropertiesForWidget, with the properties shown.
    if (!isAnchored(step->widget())) {
        showPropertiesForWidget(row);
        return;
    }
    // Anchored steps are opened by hand. The web view shows the step highlight for the element
    // just picked, and the Box properties button is checked.
    setCurrentStep(step);
    selectOnlyRow(row);
    m_ui.ui_btnShowProperties->setChecked(true);
    m_ui.ui_btnShowProperties->setEnabled(true);
    m_ui.stackedWidgetMainSideProperties->setCurrentWidget(m_ui.mainPageProperties);
    openStepPages(step);
    updateAddStepButton();
    m_pWebView->setEnabled(true);
    m_pWebView->showStepHighlightWidget(m_strElementClass);
    m_ui.ui_btnShowPropertiesBox->setChecked(true);
    onUpdateWidgetPreview();
    onUpdateWebViewBackground();
}
