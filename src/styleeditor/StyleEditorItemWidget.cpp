/*
 * One row of the style editor's list: a name widget whose label style is set at construction,
 * whose edit field style is set by setName, and whose label colour setSelected changes.
 */
#include "styleeditor/StyleEditorItemWidget.h"

StyleEditorItemWidget::StyleEditorItemWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    ui_projectName->setLabelStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255); font: 700 14px \"Montserrat\";"));
}

void StyleEditorItemWidget::setName(const QString &name)
{
    ui_projectName->setText(name);
    ui_projectName->setLineEditStyleSheet(QStringLiteral("color: #000000; font: 700 14px \"Montserrat\";"));
}

// Only the label colour switches between two values; the font stays the same as the one the
// constructor sets.
void StyleEditorItemWidget::setSelected(bool selected)
{
    ui_projectName->setLabelStyleSheet(
        QStringLiteral("color: %1; font: 700 14px \"Montserrat\";")
            .arg(selected ? QStringLiteral("#6EFFC0") : QStringLiteral("#FFFFFF")));
}
