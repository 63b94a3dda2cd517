/*
 * Runs one row of the step list. In chooser mode the row is 480 pixels tall and shows a
 * WidgetTypeSelector. When a type is chosen, widgetTypeChanged records it on the step, adds the
 * defaults the caller set (text item, button), collapses the row to 64 pixels, and emits
 * needElement or proceedToProperties. The step number label follows StepAction::orderChanged. A
 * click inside the row emits clicked, and the delete button emits deleteStep with the page, the
 * row and the step. setBaseShade and setSelected each replace the whole frame style sheet, so the
 * later call wins.
 */
#include "editor/StepItemWidget.h"

#include "model/StepBoxProperties.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Icon paths are this folder, then the type, then a suffix that depends on the selection.
const char kIconFolder[] = ":/StepEditor/Resources/StepEditor/";

bool isKnownType(const QString &type)
{
    // Only types that WidgetTypeSelector lists count as known; any other gets unknown.svg.
    return WidgetTypeSelector::typeKeys().contains(type);
}

} // namespace

StepItemWidget::StepItemWidget(bool withTypeChooser, QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
    m_ui.ui_labelType->setText(QString());
    if (withTypeChooser) {
        m_ui.ui_widgetType->setWidgetType(QString());
        fixHeight(480);
    } else {
        m_ui.ui_widgetType->hide();
        fixHeight(64);
    }
    connect(m_ui.ui_widgetType, &WidgetTypeSelector::widgetTypeChanged, this,
            &StepItemWidget::widgetTypeChanged);
}

QString StepItemWidget::stepTitle(int order)
{
    // Numbers are zero-padded to at least three digits: order 7 gives "Step 007" and order 1234
    // gives "Step 1234".
    return tr("Step %1").arg(order, 3, 10, QLatin1Char('0'));
}

QString StepItemWidget::typeName(const QString &type)
{
    if (type == QLatin1String("tooltip"))
        return tr("Tooltip");
    if (type == QLatin1String("walkthrough"))
        return tr("Walkthrough");
    if (type == QLatin1String("text"))
        return tr("Text");
    if (type == QLatin1String("lead"))
        return tr("Lead");
    if (type == QLatin1String("image"))
        return tr("Image");
    if (type == QLatin1String("video"))
        return tr("Video");
    // An unknown or empty type yields an empty name, so the type label goes blank.
    return QString();
}

QString StepItemWidget::typeIconPath(const QString &type, bool selected)
{
    if (!isKnownType(type))
        return QLatin1String(kIconFolder) + QStringLiteral("unknown.svg");
    // For example, "tooltip" selected gives
    // ":/StepEditor/Resources/StepEditor/tooltip_selected.svg".
    return QLatin1String(kIconFolder) + type +
           (selected ? QStringLiteral("_selected.svg") : QStringLiteral("_normal.svg"));
}

void StepItemWidget::setStep(StepAction *step)
{
    // The row drops the old step's orderChanged connection first, so the old step's renumbering no
    // longer rewrites this row. A null step leaves the label with its last text.
    if (m_step)
        disconnect(m_step, &StepAction::orderChanged, this, &StepItemWidget::updateStepNumber);
    m_step = step;
    if (!step)
        return;
    updateStepNumber();
    connect(step, &StepAction::orderChanged, this, &StepItemWidget::updateStepNumber);
}

void StepItemWidget::setPage(DocumentPage *page)
{
    m_page = page;
}

void StepItemWidget::setDefaultTextItem(StepTextItem *item)
{
    m_defaultTextItem = item;
}

void StepItemWidget::setDefaultButton(StepFlowCustomButton *button)
{
    m_defaultButton = button;
}

bool StepItemWidget::isChoosingType() const
{
    // isHidden reflects only the chooser's own hide(), so the answer does not depend on whether
    // the row itself is on screen.
    return !m_ui.ui_widgetType->isHidden();
}

void StepItemWidget::updateStepNumber()
{
    if (!m_step)
        return;
    m_ui.ui_labelStep->setText(stepTitle(m_step->order()));
}

void StepItemWidget::setIcon(const QString &path)
{
    // border-image stretches the icon over the whole label.
    m_ui.ui_labelIcon->setStyleSheet(
        QStringLiteral("QLabel { border-image: url(%1); background-color: transparent; }").arg(path));
}

void StepItemWidget::showWidgetType(const QString &type)
{
    setIcon(typeIconPath(type, false));
    m_ui.ui_labelType->setText(typeName(type));
}

void StepItemWidget::setBaseShade(int level)
{
    switch (level) {
    case 0:
        // The shade is chosen by level: 0 and 1 get their own colours, and any other level gets
        // the third.
        m_ui.ui_frameStep->setStyleSheet(QStringLiteral("background-color: rgb(38, 55, 85);"));
        break;
    case 1:
        m_ui.ui_frameStep->setStyleSheet(QStringLiteral("background-color: rgb(45, 63, 96);"));
        break;
    default:
        m_ui.ui_frameStep->setStyleSheet(QStringLiteral("background-color: rgb(64, 82, 114);"));
        break;
    }
    update();
}

void StepItemWidget::setSelected(bool selected)
{
    m_selected = selected;
    m_ui.ui_frameStep->setStyleSheet(
        QStringLiteral("QFrame#ui_frameStep { background-color: %1; }")
            .arg(selected ? QStringLiteral("rgb(27, 41, 67)") : QStringLiteral("rgb(66, 82, 115)")));
    m_ui.ui_labelStep->setStyleSheet(
        QStringLiteral("QLabel { background-color: transparent; color: %1; font: 14px \"Montserrat\"; "
                       "font-weight: 500; }")
            .arg(selected ? QStringLiteral("rgb(110, 255, 192)") : QStringLiteral("white")));
    // A step still without a type keeps whatever icon the row shows.
    if (m_step && !m_step->widget().isEmpty())
        setIcon(typeIconPath(m_step->widget(), selected));
}

void StepItemWidget::on_ui_delete_clicked()
{
    emit deleteStep(m_page, this, m_step);
}

void StepItemWidget::fixHeight(int height)
{
    setMinimumHeight(height);
    setMaximumHeight(height);
}

void StepItemWidget::widgetTypeChanged(const QString &type)
{
    qDebug() << Q_FUNC_INFO << " - " << type;
    showWidgetType(type);
    // A type is chosen once: a second report (none reaches here after the chooser hides) changes nothing.
    if (type.isEmpty() || !m_step || !isChoosingType())
        return;

    // The type is recorded on the step before the defaults are added.
    m_step->setWidget(type);
    m_step->addDefaultTextItem(m_defaultTextItem);
    StepBoxProperties *box = m_step->box();
    // Only tooltips and walkthroughs point at a page element, so only they get an arrow and then
    // ask for an element.
    const bool anchored = type == QLatin1String("tooltip") || type == QLatin1String("walkthrough");
    box->setArrowEnabled(anchored);
    if (type == QLatin1String("lead") || type == QLatin1String("image") || type == QLatin1String("video"))
        box->setWidth(QStringLiteral("300 px"));

    // Lead gets a Submit button and an input field, tooltip gets no button, and every other type
    // gets a Next button.
    if (type == QLatin1String("lead")) {
        m_step->addCustomButton(tr("Submit"), QStringLiteral("submit"), m_defaultButton);
        m_step->addInputFieldItem(m_defaultTextItem);
    } else if (type != QLatin1String("tooltip")) {
        m_step->addCustomButton(tr("Next"), QStringLiteral("next"), m_defaultButton);
    }

    // Hiding the chooser makes isChoosingType false, so any later report stops at the guard above.
    m_ui.ui_widgetType->hide();
    fixHeight(64);
    update();

    if (anchored)
        emit needElement();
    else
        emit proceedToProperties(this);
}

void StepItemWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the row counts as a click; a press dragged out and
    // released elsewhere does not.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        qDebug() << "StepItemWidget clicked!";
        setSelected(true);
        // Opening the step lets events run; a screen load among them rebuilds the rows, this one too.
        const QPointer<StepItemWidget> alive(this);
        emit clicked(this);
        // If the row was destroyed while clicked was handled, it returns without touching itself
        // or the base handler.
        if (!alive)
            return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StepItemWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Drawing PE_Widget lets the row's style sheet paint its background.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
