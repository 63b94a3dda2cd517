/*
 * Supplies the group panel's steps to the shared wizard. Step 1 takes a name, checked against the
 * names already in the library. Step 2 takes a description, accepted as typed. Any later step
 * shows the wait text during the progress. The answers end up in name and menuDescription.
 */
#include "createpanels/CreateGroupWidget.h"

#include "platform/ProductName.h"

CreateGroupWidget::CreateGroupWidget(QWidget *parent) : CreateWizardPanel(parent)
{
    setupUi(this);
    bindControls({ui_labelLogo,
                  ui_labelNewProject,
                  ui_lineEdit,
                  ui_progressBar,
                  ui_labelStatus,
                  ui_btnCancel,
                  ui_btnBack,
                  ui_btnNext,
                  {ui_line1, ui_line2, ui_line3}});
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
        return {tr("Give your interactive demo a name..."), tr("Example: %1 Project").arg(kProductName),
                name};
    // The stored description is handed back as the line edit text, so returning to this step shows
    // what was entered.
    case 2:
        return {tr("Give your interactive demo a description..."), tr("Custom Description"), menuDescription};
    default:
        return {tr("Please wait! We are preparing your %1 Project...").arg(kProductName), QString(),
                QString()};
    }
}

bool CreateGroupWidget::validateStep()
{
    switch (currentStep) {
    case 1:
        return testName(name, tr("Group name already exists. Please use another name!"));
    case 2:
        // The description is not tested: whatever the line edit holds, empty text included, is
        // kept and the step passes.
        menuDescription = lineEditText();
        return true;
    default:
        return true;
    }
}
