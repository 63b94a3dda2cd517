/*
 * Loads a box's pulse colour into the colour button while its signals are blocked, and passes each
 * later user change on as colorChanged.
 */
#include "editor/panels/PulseFrameProperties.h"

#include "editor/panels/PropertySection.h"
#include "model/StepBoxProperties.h"

#include <QSignalBlocker>

PulseFrameProperties::PulseFrameProperties(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    // Only the hex label is linked, because there are no opacity controls.
    PropertySections::groupColorButton(m_ui.ui_color, m_ui.ui_labelColor, nullptr, nullptr, nullptr);
}

PulseFrameProperties::~PulseFrameProperties() = default;

void PulseFrameProperties::updateSettings(const StepBoxProperties *box)
{
    if (!box)
        return;
    // Without the blocker, setColor would emit colorChanged and send the loaded colour straight
    // back out.
    const QSignalBlocker blocker(m_ui.ui_color);
    m_ui.ui_color->setColor(box->property(BoxKey::pulseColor).value<QColor>());
}

void PulseFrameProperties::on_ui_color_colorChanged(const QColor &color)
{
    emit colorChanged(color);
}
