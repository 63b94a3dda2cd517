#pragma once

#include "editor/PropertyPageHost.h"
#include "editor/panels/PropertySection.h"

#include <QObject>

class QFrame;
class QLabel;
class QPushButton;
class QSpacerItem;
class StepAction;
class StepFlowCustomButton;

namespace Ui {
class EditorViewClass;
}

// The Flow page of the editor: the back and close icon switches with their sections, and the step's
// custom buttons (one row editor each) with their shared alignment. Look edits also go to the
// document's default custom button; adding waits for the next save point, deleting saves at once.
// GUI thread only.
class FlowPage : public QObject
{
    Q_OBJECT

public:
    FlowPage(Ui::EditorViewClass *ui, QWidget *page, PropertyPageHost host);

    // Fills the page from the current step; writes nothing.
    void updateFlowSettings();
    void reloadCustomButtons();
    void addCustomButton();
    void setAlignment(const QString &alignment);
    const PropertySectionGroup *sections() const { return &m_sections; }

private:
    enum Section { CloseSection, BackSection };

    void fillFlow(StepAction *step);
    // Copies an icon frame's edit of the step's button into the document's default flow.
    void fixedButtonChanged(bool back);
    void addCustomButtonItem(StepFlowCustomButton *button);
    void deleteCustomButton(StepFlowCustomButton *button);
    void fixedButtonSwitched(bool back);
    // A back or close frame wrote its button: the next new step starts with the same look.
    void fixedButtonEdited(bool back);
    void showFixedButtonSection(bool back);
    void takeRowOrder();

    Ui::EditorViewClass *m_ui = nullptr;
    QWidget *m_page = nullptr;
    PropertyPageHost m_host;
    PropertySectionGroup m_sections;
    // Owned by flowBackIconLayout while it is there.
    QSpacerItem *m_tooltipSpacer = nullptr;
};
