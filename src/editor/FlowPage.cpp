/*
 * Edits the flow settings of the step held by a shared StepEditContext: the back and close fixed
 * buttons, each with an on/off switch and a property frame, and the list of custom buttons with
 * their alignment. updateFlowSettings fills the widgets under a fill scope. Edits made by the user
 * go back through the context's writeLook, takeLook and changeStep. Several of them also write to
 * the document's last flow or last button, which is the default look. Each custom button row keeps
 * its button's order in an item role. After a drag and drop, these orders are read back on the
 * next event-loop turn, the step's buttons are reordered and the list is rebuilt.
 */
#include "editor/FlowPage.h"

#include "editor/EditorStyle.h"
#include "editor/panels/CustomFlowButtonWidget.h"
#include "editor/panels/FixedButtonFrame.h"
#include "editor/panels/FixedCloseButtonFrame.h"
#include "editor/panels/NoSelectionDelegate.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "platform/ProductName.h"
#include "ui_EditorView.h"
#include "widgets/MessageBox.h"

#include <QDebug>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Item data role on each list row that holds its button's order, as it was when the row was built.
constexpr int RowOrderRole = Qt::UserRole + 10;

} // namespace

FlowPage::FlowPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *page)
    : QObject(page), m_ui(ui), m_context(context), m_page(page)
{
    // Each alignment button acts only when the click leaves it checked, so clicking a button that
    // is already checked does not write again.
    m_ui->ui_buttonList->setItemDelegate(new NoSelectionDelegate(m_ui->ui_buttonList));
    connect(m_ui->ui_addButton, &QPushButton::clicked, this, &FlowPage::addCustomButton);
    connect(m_ui->ui_buttonAlignLeft, &QPushButton::clicked, this, [this]() {
        if (m_ui->ui_buttonAlignLeft->isChecked())
            setAlignment(QStringLiteral("left"));
    });
    connect(m_ui->ui_buttonAlignCenter, &QPushButton::clicked, this, [this]() {
        if (m_ui->ui_buttonAlignCenter->isChecked())
            setAlignment(QStringLiteral("center"));
    });
    connect(m_ui->ui_buttonAlignRight, &QPushButton::clicked, this, [this]() {
        if (m_ui->ui_buttonAlignRight->isChecked())
            setAlignment(QStringLiteral("right"));
    });
    connect(m_ui->ui_backIcon, &QPushButton::clicked, this, [this]() { fixedButtonSwitched(true); });
    connect(m_ui->ui_closeIcon, &QPushButton::clicked, this, [this]() { fixedButtonSwitched(false); });
    // In the order of the Section enumeration.
    m_sections.addSection({m_ui->widgetColin_close, m_ui->ui_btnShowCloseIcon, m_ui->ui_labelCloseIcon,
                           m_ui->ui_closeIcon, m_ui->closeIconPropertiesFrame});
    m_sections.addSection({m_ui->widgetColin_back, m_ui->ui_btnShowBackIcon, m_ui->ui_labelBackIcon,
                           m_ui->ui_backIcon, m_ui->backIconPropertiesFrame});
    connect(m_ui->ui_btnShowBackIcon, &QPushButton::clicked, this,
            [this]() { showFixedButtonSection(true); });
    connect(m_ui->ui_btnShowCloseIcon, &QPushButton::clicked, this,
            [this]() { showFixedButtonSection(false); });
    // takeRowOrder runs on the next event-loop turn, after the drop's handling has returned, not
    // inside the model's signal.
    connect(m_ui->ui_buttonList->model(), &QAbstractItemModel::rowsMoved, this,
            [this]() { QTimer::singleShot(0, this, &FlowPage::takeRowOrder); });
    // The frames write their button themselves; a fill neither reaches them (their fills block their
    // signals) nor the default look (the context refuses writes while a fill runs).
    connect(m_ui->backIconPropertiesFrame, &FixedButtonFrame::buttonChanged, this,
            [this]() { fixedButtonChanged(true); });
    connect(m_ui->closeIconPropertiesFrame, &FixedCloseButtonFrame::buttonChanged, this,
            [this]() { fixedButtonChanged(false); });
}

void FlowPage::updateFlowSettings()
{
    StepAction *step = m_context->step();
    if (!step)
        return;
    // The scope is held for the whole fill. A step without flow properties leaves the widgets as
    // they were.
    const StepEditContext::FillScope filling(m_context);
    if (step->flow())
        fillFlow(step);
}

void FlowPage::fixedButtonChanged(bool back)
{
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    // The step's own button and the document's matching last-flow button (null when there is none)
    // are handed to takeLook together with the four keys listed.
    const StepFlowFixedButton *button = back ? step->flow()->backButton() : step->flow()->closeButton();
    Document *document = m_context->document();
    StepFlowFixedButton *look = nullptr;
    if (document && document->lastFlow())
        look = back ? document->lastFlow()->backButton() : document->lastFlow()->closeButton();
    m_context->takeLook(button, look,
                        {FlowButtonKey::actionClick, FlowButtonKey::actionUrl, FlowButtonKey::color,
                         FlowButtonKey::backgroundColor});
}

void FlowPage::fillFlow(StepAction *step)
{
    StepFlowProperties *flow = step->flow();
    {
        // Blocked so that setting the switches does not run fixedButtonSwitched, which would write
        // the values back.
        const QSignalBlocker b1(m_ui->ui_closeIcon), b2(m_ui->ui_backIcon);
        m_ui->ui_closeIcon->setChecked(flow->closeButton()->isActive());
        m_ui->ui_backIcon->setChecked(flow->backButton()->isActive());
    }
    m_ui->closeIconPropertiesFrame->updateSettings(flow->closeButton());
    m_ui->backIconPropertiesFrame->updateSettings(flow->backButton());
    m_sections.resetSections();
    const QSignalBlocker b3(m_ui->ui_buttonAlignCenter), b4(m_ui->ui_buttonAlignLeft),
        b5(m_ui->ui_buttonAlignRight);

    // A tooltip hides the custom buttons. The spacer of the last fill is always removed first, so
    // at most one spacer is ever in the layout.
    const bool tooltip = step->widget() == QLatin1String("tooltip");
    m_ui->customButtonsFrame->setVisible(!tooltip);
    if (m_tooltipSpacer) {
        m_ui->flowBackIconLayout->removeItem(m_tooltipSpacer);
        delete m_tooltipSpacer;
        m_tooltipSpacer = nullptr;
    }
    if (tooltip) {
        // Keeps both sections at the top while the custom buttons are hidden.
        m_tooltipSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        m_ui->flowBackIconLayout->addItem(m_tooltipSpacer);
    }

    // Any value other than "left" or "right", the empty one included, shows center. Blockers b3 to
    // b5 last to the end of the function, which covers the reload as well.
    const QString alignment = flow->customButtonsAlignment();
    if (alignment == QLatin1String("left"))
        m_ui->ui_buttonAlignLeft->setChecked(true);
    else if (alignment == QLatin1String("right"))
        m_ui->ui_buttonAlignRight->setChecked(true);
    else
        m_ui->ui_buttonAlignCenter->setChecked(true);
    reloadCustomButtons();
}

void FlowPage::reloadCustomButtons()
{
    QListWidget *list = m_ui->ui_buttonList;
    // Rows move by drag and drop, which carries the selected row; the delegate hides the selection.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is cleared before the step is checked, so a step without flow shows no rows.
    list->clear();
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    for (StepFlowCustomButton *button : step->flow()->customButtons())
        addCustomButtonItem(button);
}

void FlowPage::addCustomButtonItem(StepFlowCustomButton *button)
{
    QListWidget *list = m_ui->ui_buttonList;
    auto *row = new QListWidgetItem(list);
    row->setFlags(row->flags() | Qt::ItemIsDragEnabled);
    auto *widget = new CustomFlowButtonWidget;
    list->setItemWidget(row, widget);
    row->setSizeHint(widget->sizeHint());

    StepAction *step = m_context->step();
    Document *document = m_context->document();
    // The editor is given the step's order and the document's step count, with 0 for each when
    // there is none.
    widget->updateInterface(button, step ? step->order() : 0, document ? document->stepCount() : 0,
                            step ? step->widget() : QString(), m_context->isGroupMember());
    // The order stored here is what takeRowOrder later reads from this row after a drag.
    row->setData(RowOrderRole, button->order());
    QPointer<StepFlowCustomButton> target(button);
    // A rebuilt list leaves this row's editor behind until it is deleted: what it still reports goes
    // nowhere unless its button is alive and its step still the one on the page.
    QPointer<StepAction> owner(step);
    auto isCurrent = [this, target, owner]() { return target && owner && owner == m_context->step(); };

    // A plain write passes no look, so labels, captions and actions change only this button.
    auto write = [this, target, isCurrent](const char *key, const QVariant &value) {
        if (isCurrent())
            m_context->writeLook(target, nullptr, key, value);
    };
    // A look write also updates the document's last button. Font, font colour, fill colour and
    // stroke colour reset the theme to User Settings first; font size does not.
    auto writeLook = [this, target, isCurrent](const char *key, const QVariant &value, bool theme) {
        if (!isCurrent())
            return;
        // The theme goes first: the write lets events run (the preview).
        if (theme)
            m_context->resetThemeToUserSettings();
        Document *document = m_context->document();
        m_context->writeLook(target, document ? document->lastButton() : nullptr, key, value);
    };

    connect(widget, &CustomFlowButtonWidget::labelChanged, this,
            [write](const QString &v) { write(FlowButtonKey::label, v); });
    connect(widget, &CustomFlowButtonWidget::adjustItemSize, list,
            [widget, list]() { PropertySections::fitRowToEditor(list, widget); });
    connect(widget, &CustomFlowButtonWidget::deleteButton, this,
            [this, target]() { deleteCustomButton(target); });
    connect(widget, &CustomFlowButtonWidget::fontChanged, this,
            [writeLook](const QString &v) { writeLook(FlowButtonKey::font, v, true); });
    connect(widget, &CustomFlowButtonWidget::fontSizeChanged, this,
            [writeLook](int v) { writeLook(FlowButtonKey::fontSize, v, false); });
    connect(widget, &CustomFlowButtonWidget::fontColorChanged, this,
            [writeLook](const QColor &v) { writeLook(FlowButtonKey::fontColor, v, true); });
    connect(widget, &CustomFlowButtonWidget::textChanged, this,
            [write](const QString &v) { write(FlowButtonKey::caption, v); });
    connect(widget, &CustomFlowButtonWidget::fillColorChanged, this,
            [writeLook](const QColor &v) { writeLook(FlowButtonKey::fillColor, v, true); });
    connect(widget, &CustomFlowButtonWidget::strokeColorChanged, this,
            [writeLook](const QColor &v) { writeLook(FlowButtonKey::strokeColor, v, true); });
    connect(widget, &CustomFlowButtonWidget::actionChanged, this,
            [write](const QString &v) { write(FlowButtonKey::actionClick, v); });
    connect(widget, &CustomFlowButtonWidget::actionUrlChanged, this,
            [write](const QString &v) { write(FlowButtonKey::actionUrl, v); });
    connect(widget, &CustomFlowButtonWidget::actionStepChanged, this,
            [write](int v) { write(FlowButtonKey::actionStep, v); });
}

// The new button's order is the count after it is added: with two buttons already there it gets 3.
// Only its row is added, and the list is not rebuilt.
void FlowPage::addCustomButton()
{
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    m_context->changeStep([this](StepAction *current) {
        auto *button = new StepFlowCustomButton;
        current->flow()->addCustomButton(button);
        button->setOrder(int(current->flow()->customButtons().size()));
        addCustomButtonItem(button);
    });
}

void FlowPage::deleteCustomButton(StepFlowCustomButton *button)
{
    const QPointer<StepAction> step(m_context->step());
    const QPointer<StepFlowCustomButton> target(button);
    if (!step || !target)
        return;
    // Named as its row is titled, so that Yes is said to this button and no other.
    const QString name = EditorStyle::quotedName(target->property(FlowButtonKey::label).toString());
    if (MessageBox::question(
            m_page->window(), kProductName,
            tr("Are you sure you want to delete the button %1? This operation cannot be reversed.").arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // The question let events run: a reload may have opened another step or rebuilt this one's buttons.
    if (!step || !target || !step->flow() || !step->flow()->customButtons().contains(target)) {
        MessageBox::information(m_page->window(), kProductName,
                                tr("The button %1 was not deleted: it changed while you were asked. Open its "
                                   "step and delete it again.")
                                    .arg(name));
        return;
    }
    if (step != m_context->step()) {
        // Another step is open now: the button goes from its own step, which nothing on display shows.
        step->removeCustomButton(target->order());
        m_context->requestSave();
        return;
    }
    m_context->changeStep([this, target](StepAction *current) {
        // The button is removed by its order, a save is requested, and the rows are rebuilt from
        // the step.
        current->removeCustomButton(target->order());
        m_context->requestSave();
        reloadCustomButtons();
    });
}

void FlowPage::setAlignment(const QString &alignment)
{
    qDebug() << "void FlowPage::setAlignment(QString)" << alignment;
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    // The alignment goes to the step and, when there is one, to the document's last flow as the
    // default.
    m_context->changeStep([this, &alignment](StepAction *current) {
        current->flow()->setCustomButtonsAlignment(alignment);
        Document *document = m_context->document();
        if (document && document->lastFlow())
            document->lastFlow()->setCustomButtonsAlignment(alignment);
    });
}

void FlowPage::fixedButtonSwitched(bool back)
{
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    QPushButton *switchButton = back ? m_ui->ui_backIcon : m_ui->ui_closeIcon;
    // The new "active" state is read from the switch after the click. It is written through
    // writeLook with the document's last-flow button as the look, and the section is then told
    // that its feature was switched.
    const bool active = switchButton->isChecked();
    Document *document = m_context->document();
    StepFlowFixedButton *look = nullptr;
    if (document && document->lastFlow())
        look = back ? document->lastFlow()->backButton() : document->lastFlow()->closeButton();
    m_context->writeLook(back ? step->flow()->backButton() : step->flow()->closeButton(), look,
                         FlowButtonKey::active, active);
    m_sections.featureSwitched(back ? BackSection : CloseSection);
}

void FlowPage::showFixedButtonSection(bool back)
{
    // The switch shows the button's "active": a switched-off section does not open.
    StepAction *step = m_context->step();
    if (step && step->flow())
        m_sections.toggleSection(back ? BackSection : CloseSection);
}

void FlowPage::takeRowOrder()
{
    StepAction *step = m_context->step();
    if (!step || !step->flow())
        return;
    QList<int> orders;
    // Orders are gathered from top to bottom: rows holding 1, 2, 3 that are dragged to read 3, 1,
    // 2 give [3, 1, 2] to reorderCustomButtons. The list is then rebuilt from the step.
    for (int row = 0; row < m_ui->ui_buttonList->count(); ++row)
        orders.append(m_ui->ui_buttonList->item(row)->data(RowOrderRole).toInt());
    m_context->changeStep([this, &orders](StepAction *current) {
        current->flow()->reorderCustomButtons(orders);
        reloadCustomButtons();
    });
}
