/*
 * Holds six checkable buttons, one per type key, each named "ui_" followed by its key. A user
 * click reports the newly checked type through widgetTypeChanged. setWidgetType checks the buttons
 * by hand and emits once.
 */
#include "editor/WidgetTypeSelector.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

WidgetTypeSelector::WidgetTypeSelector(QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
}

const QStringList &WidgetTypeSelector::typeKeys()
{
    // The order of the keys is the order setWidgetType walks them; each key must have a button
    // named "ui_" plus the key.
    static const QStringList keys{QStringLiteral("tooltip"), QStringLiteral("walkthrough"),
                                  QStringLiteral("text"),    QStringLiteral("lead"),
                                  QStringLiteral("image"),   QStringLiteral("video")};
    return keys;
}

QPushButton *WidgetTypeSelector::button(const QString &type) const
{
    // For example, "video" finds the child named "ui_video".
    return findChild<QPushButton *>(QStringLiteral("ui_") + type);
}

void WidgetTypeSelector::setWidgetType(const QString &type)
{
    if (type.isEmpty())
        return;
    // Auto-exclusive buttons refuse to uncheck the checked one by hand: drop exclusivity meanwhile.
    for (const QString &key : typeKeys()) {
        QPushButton *typeButton = button(key);
        // Blocked so that the toggled slots do not emit once per button; the single emission comes
        // after the loop. The button's earlier blocked state is restored.
        const bool wasBlocked = typeButton->blockSignals(true);
        typeButton->setAutoExclusive(false);
        // A non-empty type that is not a key leaves every button unchecked and is still emitted.
        typeButton->setChecked(key == type);
        typeButton->setAutoExclusive(true);
        typeButton->blockSignals(wasBlocked);
    }
    emit widgetTypeChanged(type);
}

void WidgetTypeSelector::report(bool checked, const char *type)
{
    // A click unchecks one button and checks another. Only the checked one emits, so each change
    // is reported once.
    if (checked)
        emit widgetTypeChanged(QString::fromLatin1(type));
}

void WidgetTypeSelector::on_ui_tooltip_toggled(bool checked)
{
    report(checked, "tooltip");
}

void WidgetTypeSelector::on_ui_walkthrough_toggled(bool checked)
{
    report(checked, "walkthrough");
}

void WidgetTypeSelector::on_ui_text_toggled(bool checked)
{
    report(checked, "text");
}

void WidgetTypeSelector::on_ui_lead_toggled(bool checked)
{
    report(checked, "lead");
}

void WidgetTypeSelector::on_ui_image_toggled(bool checked)
{
    report(checked, "image");
}

void WidgetTypeSelector::on_ui_video_toggled(bool checked)
{
    report(checked, "video");
}

void WidgetTypeSelector::paintEvent(QPaintEvent *event)
{
    // Style-sheet backgrounds of a plain QWidget subclass are painted only on request.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
