/*
 * Opens and closes property sections by showing or hiding the body frame and restyling the
 * header's label and show-button icon. The open state is recorded in the frame's "expanded"
 * property. PropertySectionGroup keeps its sections in add order and reads that property through
 * isExpanded to keep at most one open: toggleSection closes the others before it toggles its
 * target. The group's event filter turns presses on a header or label into a click on that
 * section's show button.
 */
#include "editor/panels/PropertySection.h"

#include "widgets/ColorPushButton.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

namespace {

// Name of the dynamic property that isExpanded reads. Only the collapse and expand setters write
// it.
const char kExpanded[] = "expanded";
const char kClosedLabel[] = "color: rgb(170, 180, 198); font: 12px \"Montserrat\"; font-weight: 700;";
const char kOpenLabel[] = "color: rgb(110, 255, 192); font: 12px \"Montserrat\"; font-weight: 700;";

void setShowIcon(QPushButton *button, const char *path)
{
    button->setIcon(QIcon(QString::fromLatin1(path)));
    button->setIconSize(QSize(8, 8));
}

// An arrow when the feature is on, a dot when it is off.
void setClosedIcon(QPushButton *button, bool featureOn)
{
    setShowIcon(button,
                featureOn ? ":/Editor/Resources/Editor/left_arrow.svg" : ":/Editor/Resources/Editor/dot.svg");
}

} // namespace

namespace PropertySections {

void setWidgetCollapsed(QWidget *frame, QPushButton *showButton, QLabel *label, bool featureOff)
{
    if (!frame || !showButton || !label)
        return;
    frame->hide();
    frame->setProperty(kExpanded, false);
    label->setStyleSheet(QString::fromLatin1(kClosedLabel));
    // The show button stays enabled even for a switched-off section; toggleSection is what refuses
    // to open it.
    setClosedIcon(showButton, !featureOff);
    showButton->setEnabled(true);
}

void setWidgetExpanded(QWidget *frame, QPushButton *showButton, QLabel *label)
{
    if (!frame || !showButton || !label)
        return;
    frame->show();
    frame->setProperty(kExpanded, true);
    label->setStyleSheet(QString::fromLatin1(kOpenLabel));
    setShowIcon(showButton, ":/Editor/Resources/Editor/down_arrow_green.svg");
    showButton->setEnabled(true);
}

void updateSectionHeader(QPushButton *showButton, QLabel *label, bool featureOn)
{
    if (!showButton || !label)
        return;
    // Restyles the header only. The body's visibility and its "expanded" value are left as they
    // were.
    label->setStyleSheet(QString::fromLatin1(kClosedLabel));
    setClosedIcon(showButton, featureOn);
    showButton->setFlat(true);
}

bool isExpanded(const QWidget *frame)
{
    // A null frame, or one whose property was never set, reads as closed.
    return frame && frame->property(kExpanded).toBool();
}

void groupColorButton(ColorPushButton *button, QLabel *hexLabel, QLabel *opacityLabel, QSlider *slider,
                      QLineEdit *edit)
{
    qDebug() << "groupColorButton called";
    if (!button)
        return;
    button->setLinkedLabels(hexLabel, opacityLabel);
    button->setOpacitySlider(slider);
    // The opacity edit takes values from 0 to 100.
    button->setOpacityLineEdit(edit, 0, 100);
    qDebug() << "groupColorButton exit";
}

void fitRowToEditor(QListWidget *list, QWidget *editor)
{
    // Finds the row by a linear search over row widgets; nothing changes when no row holds editor.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *row = list->item(i);
        if (list->itemWidget(row) == editor) {
            row->setSizeHint(editor->sizeHint());
            // Lays the rows out again so the new height takes effect at once, then repaints.
            list->doItemsLayout();
            list->viewport()->update();
            return;
        }
    }
}

} // namespace PropertySections

bool PropertySection::featureOn() const
{
    // A section without a switch always counts as on.
    return !toggle || toggle->isChecked();
}

PropertySectionGroup::PropertySectionGroup(QObject *parent) : QObject(parent) {}

int PropertySectionGroup::addSection(const PropertySection &section)
{
    m_sections.append(section);
    if (section.header)
        section.header->installEventFilter(this);
    if (section.label)
        section.label->installEventFilter(this);
    // Indices follow add order, starting at 0. Nothing here removes a section, so an index stays
    // valid.
    return int(m_sections.size()) - 1;
}

void PropertySectionGroup::collapse(int index)
{
    const PropertySection &s = m_sections.at(index);
    // featureOff is passed so that a switched-off section shows the dot icon.
    PropertySections::setWidgetCollapsed(s.body, s.showButton, s.label, !s.featureOn());
}

void PropertySectionGroup::toggleSection(int index)
{
    if (index < 0 || index >= m_sections.size())
        return;
    const PropertySection &target = m_sections.at(index);
    // A switched-off section neither opens nor closes the others. For example, with section 1
    // open, toggling 2 closes 1 and opens 2; toggling 2 again closes it, leaving none open.
    if (!target.featureOn())
        return;
    for (int i = 0; i < m_sections.size(); ++i) {
        if (i != index && PropertySections::isExpanded(m_sections.at(i).body))
            collapse(i);
    }
    if (PropertySections::isExpanded(target.body))
        collapse(index);
    else
        PropertySections::setWidgetExpanded(target.body, target.showButton, target.label);
}

void PropertySectionGroup::featureSwitched(int index)
{
    if (index < 0 || index >= m_sections.size())
        return;
    const PropertySection &s = m_sections.at(index);
    PropertySections::updateSectionHeader(s.showButton, s.label, s.featureOn());
    // Switching on leaves the section closed; only switching off changes its open state.
    if (!s.featureOn())
        collapse(index);
}

void PropertySectionGroup::resetSections(int openIndex)
{
    for (int i = 0; i < m_sections.size(); ++i) {
        const PropertySection &s = m_sections.at(i);
        PropertySections::updateSectionHeader(s.showButton, s.label, s.featureOn());
        collapse(i);
    }
    // The chosen section opens even when its switch is off. An index out of range leaves every
    // section closed.
    if (openIndex >= 0 && openIndex < m_sections.size()) {
        const PropertySection &s = m_sections.at(openIndex);
        PropertySections::setWidgetExpanded(s.body, s.showButton, s.label);
    }
}

int PropertySectionGroup::expandedSection() const
{
    for (int i = 0; i < m_sections.size(); ++i) {
        // Returns the first open section, or -1 when none is open.
        if (PropertySections::isExpanded(m_sections.at(i).body))
            return i;
    }
    return -1;
}

bool PropertySectionGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (const PropertySection &s : qAsConst(m_sections)) {
            if ((watched == s.header || watched == s.label) && s.showButton) {
                // Returning true swallows the press, so the header or label does nothing else with
                // it. A section without a show button lets the press through.
                s.showButton->click();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
