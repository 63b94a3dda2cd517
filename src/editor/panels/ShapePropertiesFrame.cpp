/*
 * Fills the Shape section's width and height combos and corner spin from a step's box, and turns
 * each later user change into a signal carrying the combo's item data or the spin value.
 * updateSettings blocks all three widgets while it refills and selects them, so filling the
 * section emits nothing and only the user's own edits reach the slots.
 */
#include "editor/panels/ShapePropertiesFrame.h"

#include "model/StepBoxProperties.h"

#include <QSignalBlocker>

ShapePropertiesFrame::ShapePropertiesFrame(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
}

void ShapePropertiesFrame::fillSizesComboBox(QComboBox *combo, bool withAuto)
{
    if (!combo)
        return;
    // Blocked so that clearing and adding items does not fire currentIndexChanged once per item.
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (withAuto)
        combo->addItem(tr("Auto"), QStringLiteral("auto"));
    // Runs from MinSize to MaxSize in steps of 10; when that range is not a multiple of 10,
    // MaxSize itself is not offered.
    for (int width = StepBoxProperties::MinSize; width <= StepBoxProperties::MaxSize; width += 10) {
        const QString size = QStringLiteral("%1 px").arg(width);
        // Text and data are the same string, so findData in updateSettings can match a stored
        // value such as "150 px".
        combo->addItem(size, size);
    }
}

void ShapePropertiesFrame::updateSettings(const StepBoxProperties *box)
{
    if (!box)
        return;
    const QSignalBlocker width(m_ui.ui_boxWidth);
    const QSignalBlocker height(m_ui.ui_boxHeight);
    const QSignalBlocker corner(m_ui.ui_boxRoundedCornerSpin);
    fillSizesComboBox(m_ui.ui_boxWidth, false);
    fillSizesComboBox(m_ui.ui_boxHeight, true);
    // A size outside the list shows no item rather than a wrong one.
    m_ui.ui_boxWidth->setCurrentIndex(m_ui.ui_boxWidth->findData(box->width()));
    // Only the height list carries the "auto" item, so a height stored as "auto" is selected here
    // while a width of "auto" finds nothing.
    m_ui.ui_boxHeight->setCurrentIndex(m_ui.ui_boxHeight->findData(box->height()));
    m_ui.ui_boxRoundedCornerSpin->setValue(box->cornerRadius());
}

void ShapePropertiesFrame::on_ui_boxWidth_currentIndexChanged(int)
{
    // Sends the item data, such as "150 px" or "auto", rather than the translated display text.
    emit shapeBoxWidthChanged(m_ui.ui_boxWidth->currentData().toString());
}

void ShapePropertiesFrame::on_ui_boxHeight_currentIndexChanged(int)
{
    emit shapeBoxHeightChanged(m_ui.ui_boxHeight->currentData().toString());
}

void ShapePropertiesFrame::on_ui_boxRoundedCornerSpin_valueChanged(int value)
{
    emit shapeBoxRoundedCornerChanged(value);
}
