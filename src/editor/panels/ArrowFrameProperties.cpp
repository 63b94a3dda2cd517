/*
 * Shows a box's arrow side and alignment as two rows of exclusive buttons and reports each button
 * click as a position or alignment word. updateSettings loads the rows from a StepBoxProperties
 * with signals blocked, so loading never reports back, while the clicked slots emit
 * positionChanged or alignmentChanged with a fixed word for each button.
 */
#include "editor/panels/ArrowFrameProperties.h"

#include "model/StepBoxProperties.h"

#include <QDebug>
#include <QSignalBlocker>

namespace {

// Exclusive buttons cannot be unchecked by setChecked(false), so only the match is checked.
void checkMatching(const QList<QPair<QAbstractButton *, QString>> &buttons, const QString &value)
{
    for (const auto &entry : buttons) {
        // Blocking each button keeps setChecked(true) from firing its toggled signal while a box
        // is loaded.
        const QSignalBlocker blocker(entry.first);
        if (entry.second == value)
            entry.first->setChecked(true);
    }
}

} // namespace

ArrowFrameProperties::ArrowFrameProperties(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
}

void ArrowFrameProperties::updateSettings(const StepBoxProperties *box)
{
    qDebug() << "void ArrowFrameProperties::updateSettings(const StepBoxProperties *)";
    if (!box)
        return;
    // Position words are "top", "bottom", "right" and "left"; an unknown word such as "middle"
    // checks nothing here.
    checkMatching({{m_ui.ui_arrowPositionTop, QStringLiteral("top")},
                   {m_ui.ui_arrowPositionBottom, QStringLiteral("bottom")},
                   {m_ui.ui_arrowPositionRight, QStringLiteral("right")},
                   {m_ui.ui_arrowPositionLeft, QStringLiteral("left")}},
                  box->arrowPosition());
    // Alignment words are "left", "center" and "right"; "left" appears in both rows but each row
    // is matched on its own.
    checkMatching({{m_ui.ui_arrowAlignLeft, QStringLiteral("left")},
                   {m_ui.ui_arrowAlignCenter, QStringLiteral("center")},
                   {m_ui.ui_arrowAlignRight, QStringLiteral("right")}},
                  box->arrowAlignment());
}

// clicked fires only on a user press, not on setChecked, so these slots never echo a loaded value.
void ArrowFrameProperties::on_ui_arrowPositionTop_clicked()
{
    emit positionChanged(QStringLiteral("top"));
}

void ArrowFrameProperties::on_ui_arrowPositionBottom_clicked()
{
    emit positionChanged(QStringLiteral("bottom"));
}

void ArrowFrameProperties::on_ui_arrowPositionLeft_clicked()
{
    emit positionChanged(QStringLiteral("left"));
}

void ArrowFrameProperties::on_ui_arrowPositionRight_clicked()
{
    emit positionChanged(QStringLiteral("right"));
}

void ArrowFrameProperties::on_ui_arrowAlignLeft_clicked()
{
    emit alignmentChanged(QStringLiteral("left"));
}

void ArrowFrameProperties::on_ui_arrowAlignCenter_clicked()
{
    emit alignmentChanged(QStringLiteral("center"));
}

void ArrowFrameProperties::on_ui_arrowAlignRight_clicked()
{
    emit alignmentChanged(QStringLiteral("right"));
}
