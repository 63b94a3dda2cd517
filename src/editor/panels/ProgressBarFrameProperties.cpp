/*
 * Copies a box's progress-bar settings into this section's controls and turns user edits back into
 * signals. updateSettings writes every control while its signals are blocked, so loading a box
 * emits nothing. Afterwards each control's slot emits one signal with the new value; kind, place
 * and alignment are sent as fixed strings. m_steps and m_currentStep hold the amount and the
 * chosen step, and the current-step list is rebuilt from m_steps whenever the amount changes.
 */
#include "editor/panels/ProgressBarFrameProperties.h"

#include "editor/panels/PropertySection.h"
#include "model/StepBoxProperties.h"

#include <QSignalBlocker>

#include <vector>

namespace {

// Checks every button whose string equals value. Buttons that do not match are left as they are,
// and an unknown value checks none.
void checkMatching(std::initializer_list<std::pair<QAbstractButton *, const char *>> buttons,
                   const QString &value)
{
    for (const auto &entry : buttons) {
        if (value == QLatin1String(entry.second))
            entry.first->setChecked(true);
    }
}

} // namespace

ProgressBarFrameProperties::ProgressBarFrameProperties(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    // Only the hex labels are linked, because these colours have no opacity slider or edit.
    PropertySections::groupColorButton(m_ui.ui_completeColor, m_ui.ui_labelCompleteColor, nullptr, nullptr,
                                       nullptr);
    PropertySections::groupColorButton(m_ui.ui_incompleteColor, m_ui.ui_labelIncompleteColor, nullptr,
                                       nullptr, nullptr);
    // Hidden until a loaded box or a type click says otherwise.
    setAlignmentRowVisible(false);
    m_ui.ui_steps->setRange(0, StepBoxProperties::MaxProgressSteps);
}

ProgressBarFrameProperties::~ProgressBarFrameProperties() = default;

void ProgressBarFrameProperties::fillCurrentStepList()
{
    // Entries read "1" up to m_steps, so entry index i stands for step i + 1. An amount of 0
    // leaves the list empty.
    for (int n = 1; n <= m_steps; ++n)
        m_ui.ui_currentStep->addItem(QStringLiteral("%1").arg(n));
}

void ProgressBarFrameProperties::setAlignmentRowVisible(bool visible)
{
    m_ui.ui_alignLabel->setVisible(visible);
    m_ui.ui_alignLeft->setVisible(visible);
    m_ui.ui_alignCenter->setVisible(visible);
    m_ui.ui_alignRight->setVisible(visible);
}

void ProgressBarFrameProperties::updateSettings(const StepBoxProperties *box)
{
    if (!box)
        return;
    // Each blocker lives until the function returns, so no control reports the values written
    // below back as a user edit.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *control : std::initializer_list<QObject *>{
             m_ui.ui_type1, m_ui.ui_type2, m_ui.ui_type3, m_ui.ui_steps, m_ui.ui_currentStep,
             m_ui.ui_positionTop, m_ui.ui_positionBottom, m_ui.ui_completeColor, m_ui.ui_incompleteColor,
             m_ui.ui_alignLeft, m_ui.ui_alignCenter, m_ui.ui_alignRight})
        blockers.push_back(std::make_unique<QSignalBlocker>(control));

    // The list is cleared while it is blocked, so its index change does not reset m_currentStep to
    // 0.
    m_ui.ui_currentStep->clear();
    m_steps = box->progressBarSteps();
    m_currentStep = box->progressBarCurrentStep();
    fillCurrentStepList();

    const QString type = box->progressBarType();
    checkMatching({{m_ui.ui_type1, "bar"}, {m_ui.ui_type2, "text"}, {m_ui.ui_type3, "slash"}}, type);
    m_ui.ui_steps->setValue(m_steps);
    // Text and slash show the alignment row; bar hides it.
    setAlignmentRowVisible(type != QLatin1String("bar"));

    // A stored step past the amount shows as the last one; the stored value stays until the user
    // picks a step or changes the amount.
    if (m_currentStep > 0 && m_steps > 0)
        m_ui.ui_currentStep->setCurrentIndex(qMin(m_currentStep, m_steps) - 1);
    else
        m_ui.ui_currentStep->setCurrentIndex(-1);

    checkMatching({{m_ui.ui_positionTop, "top"}, {m_ui.ui_positionBottom, "bottom"}},
                  box->progressBarPosition());
    m_ui.ui_completeColor->setColor(box->property(BoxKey::progressBarColorComplete).value<QColor>());
    m_ui.ui_incompleteColor->setColor(box->property(BoxKey::progressBarColorIncomplete).value<QColor>());
    checkMatching(
        {{m_ui.ui_alignLeft, "left"}, {m_ui.ui_alignCenter, "center"}, {m_ui.ui_alignRight, "right"}},
        box->progressBarAlignment());
}

// A click that leaves the button unchecked sends nothing. A checked type is reported, and the
// alignment row follows it: hidden for bar, shown for text and slash.
void ProgressBarFrameProperties::on_ui_type1_clicked()
{
    if (!m_ui.ui_type1->isChecked())
        return;
    emit typeChanged(QStringLiteral("bar"));
    setAlignmentRowVisible(false);
}

void ProgressBarFrameProperties::on_ui_type2_clicked()
{
    if (!m_ui.ui_type2->isChecked())
        return;
    emit typeChanged(QStringLiteral("text"));
    setAlignmentRowVisible(true);
}

void ProgressBarFrameProperties::on_ui_type3_clicked()
{
    if (!m_ui.ui_type3->isChecked())
        return;
    emit typeChanged(QStringLiteral("slash"));
    setAlignmentRowVisible(true);
}

void ProgressBarFrameProperties::on_ui_steps_valueChanged(int value)
{
    // The same amount keeps the list and the chosen step. For example, going from 3 to 5 steps
    // emits currentStepChanged(0), then currentStepChanged(1), then stepsChanged(5).
    if (value != m_steps) {
        m_steps = value;
        // The list's own notifications stay on: emptying it reports step 0, its first entry step 1.
        m_ui.ui_currentStep->clear();
        fillCurrentStepList();
    }
    emit stepsChanged(value);
}

void ProgressBarFrameProperties::on_ui_currentStep_currentIndexChanged(int index)
{
    // Index -1, from an empty or cleared list, gives step 0.
    m_currentStep = index + 1;
    emit currentStepChanged(m_currentStep);
}

void ProgressBarFrameProperties::on_ui_positionTop_clicked()
{
    if (m_ui.ui_positionTop->isChecked())
        emit positionChanged(QStringLiteral("top"));
}

void ProgressBarFrameProperties::on_ui_positionBottom_clicked()
{
    if (m_ui.ui_positionBottom->isChecked())
        emit positionChanged(QStringLiteral("bottom"));
}

void ProgressBarFrameProperties::on_ui_alignLeft_clicked()
{
    if (m_ui.ui_alignLeft->isChecked())
        emit alignmentChanged(QStringLiteral("left"));
}

void ProgressBarFrameProperties::on_ui_alignCenter_clicked()
{
    if (m_ui.ui_alignCenter->isChecked())
        emit alignmentChanged(QStringLiteral("center"));
}

void ProgressBarFrameProperties::on_ui_alignRight_clicked()
{
    if (m_ui.ui_alignRight->isChecked())
        emit alignmentChanged(QStringLiteral("right"));
}

// Colours are passed on unchanged.
void ProgressBarFrameProperties::on_ui_completeColor_colorChanged(const QColor &color)
{
    emit colorCompleteChanged(color);
}

void ProgressBarFrameProperties::on_ui_incompleteColor_colorChanged(const QColor &color)
{
    emit colorIncompleteChanged(color);
}
