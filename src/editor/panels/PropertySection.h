#pragma once

#include <QList>
#include <QObject>

class ColorPushButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QWidget;

// Collapsible sections of the editor's property pages: a header row (show button, label and, for
// optional features, a switch) over a body frame whose dynamic property "expanded" tells whether the
// section is open. A frame that never had the property counts as closed.
namespace PropertySections {

// Each does nothing unless every widget is given.
void setWidgetCollapsed(QWidget *frame, QPushButton *showButton, QLabel *label, bool featureOff);
void setWidgetExpanded(QWidget *frame, QPushButton *showButton, QLabel *label);
void updateSectionHeader(QPushButton *showButton, QLabel *label, bool featureOn);
bool isExpanded(const QWidget *frame);

// Links a colour button with its hex label, opacity label, opacity slider and opacity edit (0..100);
// any of them may be null.
void groupColorButton(ColorPushButton *button, QLabel *hexLabel, QLabel *opacityLabel, QSlider *slider,
                      QLineEdit *edit);

// A list's row editor changed its size: the row that holds it, found again, takes the new size. Row
// pointers are never kept for this: rebuilding the list deletes its rows at once, their editors later.
void fitRowToEditor(QListWidget *list, QWidget *editor);

} // namespace PropertySections

// One section of a page.
struct PropertySection
{
    QWidget *header = nullptr;
    QPushButton *showButton = nullptr;
    QLabel *label = nullptr;
    // Null for sections that are always on (shape, style).
    QAbstractButton *toggle = nullptr;
    QWidget *body = nullptr;

    bool featureOn() const;
};

// The sections of one page, of which at most one is open. A press on a header row or its label acts
// as a click on the show button; presses on the show button or the switch reach them as usual.
class PropertySectionGroup : public QObject
{
    Q_OBJECT

public:
    explicit PropertySectionGroup(QObject *parent = nullptr);

    // Returns the section's index; installs the header press filter.
    int addSection(const PropertySection &section);
    const PropertySection &section(int index) const { return m_sections.at(index); }
    int count() const { return int(m_sections.size()); }

    // The show button's action: a switched-off section does not open; any other open section closes;
    // this one toggles.
    void toggleSection(int index);
    // After the section's switch was written: header from the switch, closed when it went off.
    void featureSwitched(int index);
    // Every header from its switch, every section closed; then open, when given, the one at index.
    void resetSections(int openIndex = -1);
    int expandedSection() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void collapse(int index);

    QList<PropertySection> m_sections;
};
