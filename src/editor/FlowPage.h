#pragma once

#include "editor/panels/PropertySection.h"

#include <QObject>

class QFrame;
class QLabel;
class QPushButton;
class QSpacerItem;
class StepAction;
class StepEditContext;
class StepFlowCustomButton;

namespace Ui {
class EditorViewClass;
}

// The Flow page of the editor: the back and close icon switches with their sections, and the step's
// custom buttons (one row editor each) with their shared alignment. Look edits also go to the
// document's default custom button. Every edit goes through the edit context; adding waits for the
// next save point, deleting saves at once.
// GUI thread only.
class FlowPage : public QObject
{
    Q_OBJECT

public:
    // page parents the questions.
    FlowPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *page);

    // Fills the page from the current step; writes nothing.
    void updateFlowSettings();
    void reloadCustomButtons();
    void addCustomButton();
    void setAlignment(const QString &alignment);
    const PropertySectionGroup *sections() const { return &m_sections; }

private:
    enum Section { CloseSection, BackSection };

    void fillFlow(StepAction *step);
    // An icon frame wrote the step's button: the document's default flow takes its look, so that
    // the next new step starts with it.
    void fixedButtonChanged(bool back);
    void addCustomButtonItem(StepFlowCustomButton *button);
    void deleteCustomButton(StepFlowCustomButton *button);
    void fixedButtonSwitched(bool back);
    void showFixedButtonSection(bool back);
    void takeRowOrder();

    Ui::EditorViewClass *m_ui = nullptr;
    StepEditContext *m_context = nullptr;
    QWidget *m_page = nullptr;
    PropertySectionGroup m_sections;
    // Owned by flowBackIconLayout while it is there.
    QSpacerItem *m_tooltipSpacer = nullptr;
};
