/*
 * Fills the Box page's Style section from a step and its box, and turns the user's edits of fill
 * colour, stroke colour, stroke weight and format into signals. The constructor links each colour
 * button to its labels and opacity slider through PropertySections and loads the format combo with
 * data 0 and 1. updateSettings blocks the four inputs while it sets them, so filling emits
 * nothing. setOpacityRowsVisible shows or hides the fill and stroke opacity widgets together.
 */
#include "editor/panels/StylePropertiesFrame.h"

#include "editor/panels/PropertySection.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"

#include <QSignalBlocker>

StylePropertiesFrame::StylePropertiesFrame(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    PropertySections::groupColorButton(m_ui.ui_boxFillColor, m_ui.ui_labelBoxFillColor,
                                       m_ui.ui_labelBoxFillOpacity, m_ui.ui_boxFillOpacity, nullptr);
    PropertySections::groupColorButton(m_ui.ui_boxStrokeColor, m_ui.ui_labelBoxStrokeColor,
                                       m_ui.ui_labelBoxStrokeOpacity, m_ui.ui_boxStrokeOpacity, nullptr);
    // Blocked because adding the first item makes it current, which would otherwise reach
    // on_ui_format_currentIndexChanged during construction.
    const QSignalBlocker blocker(m_ui.ui_format);
    m_ui.ui_format->addItem(tr("HTML"), 0);
    m_ui.ui_format->addItem(tr("Image"), 1);
}

void StylePropertiesFrame::updateSettings(const StepAction *step, const StepBoxProperties *box)
{
    // Without a box nothing is touched, so the widgets keep their previous values.
    if (!box)
        return;
    const QSignalBlocker fill(m_ui.ui_boxFillColor);
    const QSignalBlocker stroke(m_ui.ui_boxStrokeColor);
    const QSignalBlocker weight(m_ui.ui_boxStrokeSpin);
    const QSignalBlocker format(m_ui.ui_format);
    // setColor also moves the linked slider and labels, with their signals blocked.
    m_ui.ui_boxFillColor->setColor(box->property(BoxKey::styleFillColor).value<QColor>());
    m_ui.ui_boxStrokeColor->setColor(box->property(BoxKey::styleStrokeColor).value<QColor>());
    m_ui.ui_boxStrokeSpin->setValue(box->strokeSize());
    // A null step counts as HTML, and the item is found by its data rather than its position.
    const bool image = step && step->usesImage();
    m_ui.ui_format->setCurrentIndex(m_ui.ui_format->findData(image ? 1 : 0));
}

void StylePropertiesFrame::setOpacityRowsVisible(bool visible)
{
    // Three widgets each for fill and stroke opacity; the casts give the initializer list a single
    // element type.
    for (QWidget *widget :
         {static_cast<QWidget *>(m_ui.ui_labelFillOpacity), static_cast<QWidget *>(m_ui.ui_boxFillOpacity),
          static_cast<QWidget *>(m_ui.ui_labelBoxFillOpacity),
          static_cast<QWidget *>(m_ui.ui_labelStrokeOpacity),
          static_cast<QWidget *>(m_ui.ui_boxStrokeOpacity),
          static_cast<QWidget *>(m_ui.ui_labelBoxStrokeOpacity)})
        widget->setVisible(visible);
}

void StylePropertiesFrame::on_ui_boxFillColor_colorChanged(const QColor &color)
{
    emit styleBoxFillColorChanged(color);
}

void StylePropertiesFrame::on_ui_boxStrokeColor_colorChanged(const QColor &color)
{
    emit styleBoxStrokeColorChanged(color);
}

void StylePropertiesFrame::on_ui_boxStrokeSpin_valueChanged(int value)
{
    emit styleStrokeWeightChanged(value);
}

void StylePropertiesFrame::on_ui_format_currentIndexChanged(int)
{
    // Sends the item data, 0 or 1, not the combo index.
    emit styleFormatChanged(m_ui.ui_format->currentData().toInt());
}
