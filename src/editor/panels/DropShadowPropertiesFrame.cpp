/*
 * Shows a box's drop shadow colour, x and y offsets and blur, and turns each user change into a
 * signal with the new value. updateSettings loads the controls with their signals blocked, so only
 * later user edits reach the four slots, which forward the values unchanged.
 */
#include "editor/panels/DropShadowPropertiesFrame.h"

#include "editor/panels/PropertySection.h"
#include "model/StepBoxProperties.h"

#include <QDebug>
#include <QSignalBlocker>

DropShadowPropertiesFrame::DropShadowPropertiesFrame(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    // The shadow colour button is grouped with its label and its opacity slider and field; the
    // third control is left out.
    PropertySections::groupColorButton(m_ui.ui_dropShadowColor, m_ui.ui_labelDropShadowColor, nullptr,
                                       m_ui.ui_dropShadowOpacity, m_ui.ui_editOpacity);
}

void DropShadowPropertiesFrame::updateSettings(const StepBoxProperties *box)
{
    if (!box)
        return;
    // Each blocker lasts to the end of the method, so setting the colour and the three values
    // emits nothing.
    const QSignalBlocker colour(m_ui.ui_dropShadowColor);
    const QSignalBlocker x(m_ui.ui_dropShadowX);
    const QSignalBlocker y(m_ui.ui_dropShadowY);
    const QSignalBlocker blur(m_ui.ui_dropShadowBlur);
    const QSignalBlocker edit(m_ui.ui_editOpacity);
    qDebug() << "DropShadowPropertiesFrame::updateSettings" << box->dropShadowColor();
    m_ui.ui_dropShadowColor->setColor(box->dropShadowColor());
    m_ui.ui_dropShadowX->setValue(box->dropShadowX());
    m_ui.ui_dropShadowY->setValue(box->dropShadowY());
    m_ui.ui_dropShadowBlur->setValue(box->dropShadowBlur());
}

void DropShadowPropertiesFrame::on_ui_dropShadowColor_colorChanged(const QColor &color)
{
    emit colorChanged(color);
}

void DropShadowPropertiesFrame::on_ui_dropShadowX_valueChanged(int value)
{
    emit dropShadowXChanged(value);
}

void DropShadowPropertiesFrame::on_ui_dropShadowY_valueChanged(int value)
{
    emit dropShadowYChanged(value);
}

void DropShadowPropertiesFrame::on_ui_dropShadowBlur_valueChanged(int value)
{
    emit dropShadowBlurChanged(value);
}
