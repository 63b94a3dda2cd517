/*
 * Edits the icon and backdrop colours of a fixed flow button directly on the model object.
 * updateSettings remembers the button and loads both colour buttons with signals blocked;
 * afterwards each colour change writes its property onto the remembered button and emits
 * buttonChanged.
 */
#include "editor/panels/FixedButtonFrame.h"

#include "editor/panels/PropertySection.h"

#include <QSignalBlocker>

FixedButtonFrame::FixedButtonFrame(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    // Each colour button is grouped with its RGB label and its opacity slider and field.
    PropertySections::groupColorButton(m_ui.ui_fixedbutton_color, m_ui.ui_fixedbutton_labelRGB, nullptr,
                                       m_ui.ui_fixedbutton_opacity, m_ui.ui_fixedbutton_editOpacity);
    PropertySections::groupColorButton(m_ui.ui_fixedbutton_backgroundColor, m_ui.ui_fixedbutton_labelRGBBack,
                                       nullptr, m_ui.ui_fixedbutton_backgroundOpacity,
                                       m_ui.ui_fixedbutton_editOpacityBack);
}

FixedButtonFrame::~FixedButtonFrame() = default;

void FixedButtonFrame::updateSettings(StepFlowFixedButton *button)
{
    // Stored before the null check, so passing null also drops the previously shown button and
    // later edits are ignored.
    m_button = button;
    if (!button)
        return;
    // Blocked so the loaded colours are not written back as if the user had changed them.
    const QSignalBlocker colour(m_ui.ui_fixedbutton_color);
    const QSignalBlocker background(m_ui.ui_fixedbutton_backgroundColor);
    m_ui.ui_fixedbutton_color->setColor(button->property(FlowButtonKey::color).value<QColor>());
    m_ui.ui_fixedbutton_backgroundColor->setColor(
        button->property(FlowButtonKey::backgroundColor).value<QColor>());
}

void FixedButtonFrame::on_ui_fixedbutton_color_colorChanged(const QColor &color)
{
    // m_button is a QPointer, so it also reads null once the button has been destroyed and the
    // change is dropped.
    if (!m_button)
        return;
    m_button->setProperty(FlowButtonKey::color, color);
    emit buttonChanged();
}

void FixedButtonFrame::on_ui_fixedbutton_backgroundColor_colorChanged(const QColor &color)
{
    if (!m_button)
        return;
    m_button->setProperty(FlowButtonKey::backgroundColor, color);
    emit buttonChanged();
}
