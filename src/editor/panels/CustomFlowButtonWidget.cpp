/*
 * Edits one custom flow button as a list row that collapses to its label or expands to show the
 * caption, colours and click action. updateInterface loads a button with every editor blocked,
 * then later user edits leave as plain-value signals, and adjustItemSize asks the list to resize
 * the row when its height can change. The action combo decides which target field shows: the
 * address field for "url" and "submit", the step combo for "step". addressProblem judges addresses
 * for both the hint under the field and whether a typed address is sent at all. The rich-text
 * toolbar handles formatting, and an event filter routes paste through it.
 */
#include "editor/panels/CustomFlowButtonWidget.h"

#include "editor/panels/RichTextToolbar.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

// Dynamic property on ui_frameExpand that isExpanded reads; it, not the frame's visibility, is the
// expanded state.
const char ExpandedProperty[] = "expanded";

} // namespace

CustomFlowButtonWidget::CustomFlowButtonWidget(QWidget *parent) : QWidget(parent)
{
    qDebug() << "CustomFlowButtonWidget::CustomFlowButtonWidget(QWidget *)";
    m_ui.setupUi(this);
    m_ui.ui_label->setLibraryNameCheck(false);
    // The small arrow button beside the font colour opens the same colour dialog as the colour
    // button itself.
    connect(m_ui.ui_customFlow_color_down, &QPushButton::clicked, m_ui.ui_customFlow_color,
            &ColorPushButton::showColorDialog);

    m_toolbar = new RichTextToolbar(RichTextToolbar::controlsOf(m_ui), this);
    connect(m_ui.ui_textEdit, &QTextEdit::currentCharFormatChanged, this,
            &CustomFlowButtonWidget::currentCharFormatChanged);
    connect(m_ui.ui_textEdit, &QTextEdit::cursorPositionChanged, this,
            &CustomFlowButtonWidget::cursorPositionChanged);

    RichTextToolbar::fillFontComboBox(m_ui.ui_comboTextFont);
    RichTextToolbar::fillFontSizesComboBox(m_ui.ui_fontSize);

    // Rows start collapsed, with the expanded flag set to match.
    m_ui.ui_frameExpand->hide();
    m_ui.ui_frameExpand->setProperty(ExpandedProperty, false);
    connect(m_ui.ui_label, &EditableLabel::labelChanged, this, &CustomFlowButtonWidget::labelChanged);

    // Fill and stroke colours each get a hex label, an opacity slider and an opacity field limited
    // to 0 to 100.
    m_ui.ui_customFlow_fillColor->setHexLabel(m_ui.ui_customFlow_labelFillColor);
    m_ui.ui_customFlow_fillColor->setOpacitySlider(m_ui.ui_customFlow_fillColorOpacity);
    m_ui.ui_customFlow_fillColor->setOpacityLineEdit(m_ui.ui_customFlow_editFillOpacity, 0, 100);
    m_ui.ui_customFlow_strokeColor->setHexLabel(m_ui.ui_customFlow_labelStrokeColor);
    m_ui.ui_customFlow_strokeColor->setOpacitySlider(m_ui.ui_customFlow_strokeColorOpacity);
    m_ui.ui_customFlow_strokeColor->setOpacityLineEdit(m_ui.ui_customFlow_editStrokeOpacity, 0, 100);

    // Hidden until showAddressHint finds a problem with an address.
    m_ui.ui_actionUrlHint->hide();
    // Lets eventFilter catch the paste shortcut in the caption editor.
    m_ui.ui_textEdit->installEventFilter(this);
}

void CustomFlowButtonWidget::updateInterface(const StepFlowCustomButton *button, int currentStep,
                                             int stepCount, const QString &widgetType, bool groupMember)
{
    qDebug()
        << "void CustomFlowButtonWidget::updateInterface(StepFlowCustomButton *, int, int, QString, bool)";
    if (!button)
        return;
    // Kept for selectDefaultTarget, which picks a jump target relative to this step.
    m_currentStep = currentStep;
    // Every editor is blocked while loading so none of their change slots emit and write the
    // loaded values back as edits.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *object : std::initializer_list<QObject *>{
             m_ui.ui_comboActionClick, m_ui.ui_actionUrl, m_ui.ui_label, m_ui.ui_textEdit, m_ui.ui_fontSize,
             m_ui.ui_customFlow_color, m_ui.ui_customFlow_fillColor, m_ui.ui_customFlow_strokeColor,
             m_ui.ui_actionStepNumber, m_ui.ui_comboTextFont})
        blockers.push_back(std::make_unique<QSignalBlocker>(object));

    // The combo is refilled first so findData can locate the stored action; an action not offered
    // here, such as "submit" on a non-lead widget, finds -1 and leaves nothing selected.
    fillFlowActionsComboBox(widgetType, groupMember);
    const QString action = button->property(FlowButtonKey::actionClick).toString();
    m_ui.ui_comboActionClick->setCurrentIndex(m_ui.ui_comboActionClick->findData(action));
    showActionTarget(action);

    m_ui.ui_label->setText(button->property(FlowButtonKey::label).toString());
    m_ui.ui_textEdit->setHtml(button->caption());
    RichTextToolbar::selectFontSize(m_ui.ui_fontSize, button->fontSize());
    m_ui.ui_customFlow_color->setColor(button->property(FlowButtonKey::fontColor).value<QColor>());
    m_ui.ui_customFlow_fillColor->setColor(button->property(FlowButtonKey::fillColor).value<QColor>());
    m_ui.ui_customFlow_strokeColor->setColor(button->property(FlowButtonKey::strokeColor).value<QColor>());
    const QString address = button->property(FlowButtonKey::actionUrl).toString();
    m_ui.ui_actionUrl->setText(address);
    showAddressHint(address);

    m_ui.ui_actionStepNumber->clear();
    // The caption's cursor goes to its start, and cursorPositionChanged is called by hand because
    // the editor's own signals are blocked, so the toolbar reflects the start of the caption.
    QTextCursor cursor = m_ui.ui_textEdit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_ui.ui_textEdit->setTextCursor(cursor);
    cursorPositionChanged();

    // The current step is left out as a target: with currentStep 2 and stepCount 4 the items are
    // steps 1, 3 and 4, shown as "Step 001", "Step 003" and "Step 004".
    for (int number = 1; number <= stepCount; ++number) {
        if (number != currentStep)
            m_ui.ui_actionStepNumber->addItem(tr("Step %1").arg(number, 3, 10, QLatin1Char('0')), number);
    }
    const QVariant target = button->property(FlowButtonKey::actionStep);
    // No stored step, or a stored step not listed (such as the current one), leaves the combo with
    // no selection.
    m_ui.ui_actionStepNumber->setCurrentIndex(
        target.isValid() ? m_ui.ui_actionStepNumber->findData(target.toInt()) : -1);
    RichTextToolbar::selectFontFamily(m_ui.ui_comboTextFont, button->font());
    m_ui.mainLayout->update();
    // Releasing the blockers here unblocks the editors in the reverse of the order they were
    // blocked, before returning.
    while (!blockers.empty())
        blockers.pop_back();
}

void CustomFlowButtonWidget::fillFlowActionsComboBox(const QString &widgetType, bool groupMember)
{
    qDebug() << "void CustomFlowButtonWidget::fillFlowActionsComboBox(QString, bool)";
    // Clearing and refilling would otherwise fire currentIndexChanged and report an action change.
    const QSignalBlocker blocker(m_ui.ui_comboActionClick);
    m_ui.ui_comboActionClick->clear();
    if (groupMember)
        m_ui.ui_comboActionClick->addItem(QStringLiteral("Go to menu"), QStringLiteral("menu"));
    m_ui.ui_comboActionClick->addItem(QStringLiteral("Go to next step"), QStringLiteral("next"));
    m_ui.ui_comboActionClick->addItem(QStringLiteral("Go to previous step"), QStringLiteral("previous"));
    m_ui.ui_comboActionClick->addItem(QStringLiteral("Go to step"), QStringLiteral("step"));
    m_ui.ui_comboActionClick->addItem(QStringLiteral("Go to URL"), QStringLiteral("url"));
    if (widgetType == QLatin1String("lead"))
        m_ui.ui_comboActionClick->addItem(QStringLiteral("Submit"), QStringLiteral("submit"));
}

void CustomFlowButtonWidget::showActionTarget(const QString &action)
{
    // "url" and "submit" share the address field; only "step" shows the step combo and its label.
    const bool address = action == QLatin1String("url") || action == QLatin1String("submit");
    const bool step = action == QLatin1String("step");
    m_ui.ui_actionUrl->setVisible(address);
    m_ui.ui_actionStepNumber->setVisible(step);
    m_ui.ui_actionStepNumberLabel->setVisible(step);
    if (!address)
        m_ui.ui_actionUrlHint->hide();
    else
        showAddressHint(m_ui.ui_actionUrl->text());
}

QString CustomFlowButtonWidget::currentAction() const
{
    return m_ui.ui_comboActionClick->currentData().toString();
}

QString CustomFlowButtonWidget::addressProblem(const QString &action, const QString &address, bool *refused)
{
    if (refused)
        *refused = false;
    const QString trimmed = address.trimmed();
    // QUrl gives an empty scheme for text like "example.com", so a bare host is not refused by the
    // scheme tests.
    const QString scheme = QUrl(trimmed).scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (action == QLatin1String("submit")) {
        if (!scheme.isEmpty() && !web) {
            if (refused)
                *refused = true;
            return tr("Use an https address: the form can only be sent to a web address.");
        }
        // Whatever Publish counts as no address ("", "http://", "example.com") is told as none here: every
        // press would tell the visitor it failed.
        if (!StepAction::isSubmitAddress(trimmed))
            return tr("Enter the https address the form is sent to: without one, visitors' details can "
                      "never be sent.");
        if (scheme != QLatin1String("https"))
            return tr("Not https: visitors' details would travel unencrypted. Use an https address.");
        return QString();
    }
    if (!scheme.isEmpty() && !web && scheme != QLatin1String("mailto")) {
        if (refused)
            *refused = true;
        return tr("Use an http, https or mailto address.");
    }
    return QString();
}

void CustomFlowButtonWidget::showAddressHint(const QString &address)
{
    const QString action = currentAction();
    // Other actions never show a hint, so a stale one is cleared when the action changes.
    const QString problem = (action == QLatin1String("url") || action == QLatin1String("submit"))
                                ? addressProblem(action, address, nullptr)
                                : QString();
    m_ui.ui_actionUrlHint->setText(problem);
    // Asked of the address field itself, so that a collapsed row shows the hint once it is opened.
    m_ui.ui_actionUrlHint->setVisible(!problem.isEmpty() && !m_ui.ui_actionUrl->isHidden());
}

bool CustomFlowButtonWidget::isExpanded() const
{
    return m_ui.ui_frameExpand->property(ExpandedProperty).toBool();
}

// Collapsed rows are 250 by 40; expanded ones are 479 high, 520 with a target field shown, plus
// the hint's wrapped height at 230 wide and 4 more. isVisibleTo(this) keeps the answer right while
// the row itself is not on screen.
QSize CustomFlowButtonWidget::sizeHint() const
{
    if (!isExpanded())
        return QSize(250, 40);
    const bool target = m_ui.ui_actionUrl->isVisibleTo(this) || m_ui.ui_actionStepNumber->isVisibleTo(this);
    int height = target ? 520 : 479;
    if (m_ui.ui_actionUrlHint->isVisibleTo(this))
        height += m_ui.ui_actionUrlHint->heightForWidth(230) + 4;
    return QSize(250, height);
}

void CustomFlowButtonWidget::on_ui_btnExpand_clicked()
{
    qDebug() << "void CustomFlowButtonWidget::on_ui_btnExpand_clicked()";
    // The expand button is disabled until the row is toggled and the resize request sent.
    m_ui.ui_btnExpand->setEnabled(false);
    showRowExpanded(m_ui.ui_frameExpand, m_ui.ui_label, m_ui.ui_btnExpand, !isExpanded());
    emit adjustItemSize();
    m_ui.ui_btnExpand->setEnabled(true);
}

void CustomFlowButtonWidget::on_ui_delete_clicked()
{
    emit deleteButton();
}

void CustomFlowButtonWidget::on_ui_comboTextFont_currentIndexChanged(int index)
{
    // -1 arrives when a combo is emptied or loses its selection, and is not reported.
    if (index >= 0)
        emit fontChanged(m_ui.ui_comboTextFont->itemText(index));
}

void CustomFlowButtonWidget::on_ui_fontSize_currentIndexChanged(int index)
{
    if (index >= 0)
        emit fontSizeChanged(m_ui.ui_fontSize->itemData(index).toInt());
}

void CustomFlowButtonWidget::on_ui_textEdit_textChanged()
{
    emit textChanged(m_ui.ui_textEdit->toHtml());
}

void CustomFlowButtonWidget::on_ui_textLeft_clicked()
{
    m_toolbar->applyAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
}

void CustomFlowButtonWidget::on_ui_textCenter_clicked()
{
    m_toolbar->applyAlignment(Qt::AlignHCenter);
}

void CustomFlowButtonWidget::on_ui_textRight_clicked()
{
    m_toolbar->applyAlignment(Qt::AlignRight | Qt::AlignAbsolute);
}

void CustomFlowButtonWidget::on_ui_textBold_clicked()
{
    m_toolbar->applyBold();
}

void CustomFlowButtonWidget::on_ui_textItalic_clicked()
{
    m_toolbar->applyItalic();
}

void CustomFlowButtonWidget::on_ui_textUnderline_clicked()
{
    m_toolbar->applyUnderline();
}

void CustomFlowButtonWidget::on_ui_bulletNumber_clicked()
{
    m_toolbar->applyBulletType(QTextListFormat::ListDecimal);
}

void CustomFlowButtonWidget::on_ui_bulletNormal_clicked()
{
    m_toolbar->applyBulletType(QTextListFormat::ListDisc);
}

void CustomFlowButtonWidget::currentCharFormatChanged(const QTextCharFormat &) {}

void CustomFlowButtonWidget::cursorPositionChanged()
{
    m_toolbar->refreshAllButtons();
}

void CustomFlowButtonWidget::on_ui_customFlow_color_colorChanged(const QColor &color)
{
    emit fontColorChanged(color);
}

void CustomFlowButtonWidget::on_ui_customFlow_fillColor_colorChanged(const QColor &color)
{
    emit fillColorChanged(color);
}

void CustomFlowButtonWidget::on_ui_customFlow_strokeColor_colorChanged(const QColor &color)
{
    emit strokeColorChanged(color);
}

// Example: with currentStep 4 of 4 the items are steps 1 to 3; step 5 is not found, so the loop
// keeps the last item below 4, step 3. An existing selection or an empty list is left alone.
void CustomFlowButtonWidget::selectDefaultTarget()
{
    QComboBox *steps = m_ui.ui_actionStepNumber;
    if (steps->currentIndex() >= 0 || steps->count() == 0)
        return;
    int index = steps->findData(m_currentStep + 1);
    if (index < 0) {
        // The last step has no next one: the nearest step before it.
        index = 0;
        for (int i = 0; i < steps->count(); ++i) {
            if (steps->itemData(i).toInt() < m_currentStep)
                index = i;
        }
    }
    // Blocked so that on_ui_comboActionClick_currentIndexChanged reports the chosen step once
    // itself rather than twice.
    const QSignalBlocker blocker(steps);
    steps->setCurrentIndex(index);
}

void CustomFlowButtonWidget::on_ui_comboActionClick_currentIndexChanged(int)
{
    qDebug() << "void CustomFlowButtonWidget::on_ui_comboActionClick_currentIndexChanged(int)";
    const QString action = currentAction();
    const bool jump = action == QLatin1String("step");
    if (jump)
        selectDefaultTarget();
    showActionTarget(action);
    m_ui.mainLayout->update();
    emit actionChanged(action);
    // A jump needs its target written, or the button would point at a stale or missing step.
    if (jump && m_ui.ui_actionStepNumber->currentIndex() >= 0)
        emit actionStepChanged(m_ui.ui_actionStepNumber->currentData().toInt());
    emit adjustItemSize();
}

// A refused address is shown with its hint but not emitted, so the button keeps the last address
// that was accepted.
void CustomFlowButtonWidget::on_ui_actionUrl_textChanged(const QString &text)
{
    qDebug() << "void CustomFlowButtonWidget::on_ui_actionUrl_textChanged(QString)";
    bool refused = false;
    addressProblem(currentAction(), text, &refused);
    const bool hintWasShown = m_ui.ui_actionUrlHint->isVisibleTo(this);
    showAddressHint(text);
    if (!refused)
        emit actionUrlChanged(text);
    // The row only changes height when the hint appears or disappears, so only then is a resize
    // asked for.
    if (hintWasShown != m_ui.ui_actionUrlHint->isVisibleTo(this))
        emit adjustItemSize();
}

void CustomFlowButtonWidget::on_ui_actionStepNumber_currentIndexChanged(int index)
{
    qDebug() << "void CustomFlowButtonWidget::on_ui_actionStepNumber_currentIndexChanged(int)";
    if (index >= 0)
        emit actionStepChanged(m_ui.ui_actionStepNumber->itemData(index).toInt());
}

// The paste shortcut is consumed here and handed to the toolbar as plain text; every other event
// goes on as usual.
bool CustomFlowButtonWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.ui_textEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        m_toolbar->pastePlainText();
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
