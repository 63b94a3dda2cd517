/*
 * Collects a new group's name and description in a wizard. Step 1 takes a cleaned name that must
 * be non-empty and not already used in the Project. Step 2 takes any description, and every later
 * step only shows a wait message.
 */
#include "capture/CreateGroupWidget.h"

#include "model/Project.h"

CreateGroupWidget::CreateGroupWidget(QWidget *parent) : CreateWizardPanel(parent)
{
    setupUi(this);
    bindControls({ui_labelLogo, ui_labelNewProject, ui_lineEdit, ui_progressBar, ui_labelStatus, ui_btnCancel,
                  ui_btnBack, ui_btnNext, {ui_line1, ui_line2, ui_line3}});
    resetWizard();
}

void CreateGroupWidget::clearAnswers()
{
    name.clear();
    menuDescription.clear();
}

CreateWizardPanel::StepText CreateGroupWidget::stepText(int step) const
{
    switch (step) {
    case 1:
        return {tr("Give your interactive demo a name..."), tr("Example: Quillet Project"), name};
    case 2:
        return {tr("Give your interactive demo a description..."), tr("Custom Description"), menuDescription};
    default:
        return {tr("Please wait! We are preparing your Quillet Project..."), QString(), QString()};
    }
}

bool CreateGroupWidget::validateStep()
{
    // Only the name goes through cleanName before it is checked, so a name that cleans down to
    // nothing is rejected; the description is kept as typed, empty included.
    const QString text = currentStep == 1 ? cleanName(lineEditText()) : lineEditText();
    switch (currentStep) {
    case 1:
        if (text.isEmpty()) {
            showStatus(tr("Please enter a valid name!"));
            return false;
        }
        if (Project::instance()->nameExists(text)) {
            showStatus(tr("Group name already exists. Please use another name!"));
            return false;
        }
        // The name is stored only after both checks pass, so a rejected entry leaves the previous
        // answer in place.
        name = text;
        return true;
    case 2:
        menuDescription = text;
        return true;
    default:
        return true;
    }
}
