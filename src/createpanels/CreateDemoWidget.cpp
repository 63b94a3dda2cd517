/*
 * Fills in the demo panel's steps for the shared wizard. Step 1 asks for the website address, step
 * 2 for the project name, and any later step shows the wait text while the progress runs. Accepted
 * answers land in url and name, and clearAnswers empties them whenever the wizard is reset.
 */
#include "createpanels/CreateDemoWidget.h"

#include "platform/ProductName.h"

CreateDemoWidget::CreateDemoWidget(QWidget *parent) : CreateWizardPanel(parent)
{
    setupUi(this);
    // The step lines are listed in step order, because updateStepView lights line n for step n;
    // the three lines match the three steps.
    bindControls({ui_labelLogo,
                  ui_labelNewProject,
                  ui_lineEdit,
                  ui_progressBar,
                  ui_labelStatus,
                  ui_btnCancel,
                  ui_btnBack,
                  ui_btnNext,
                  {ui_line1, ui_line2, ui_line3}});
    // This must run after bindControls: resetting clears the answers, sets step 1 and draws its
    // prompt through the bound controls.
    resetWizard();
}

void CreateDemoWidget::setExitButtonText()
{
    ui_btnCancel->setText(tr("Exit"));
}

void CreateDemoWidget::clearAnswers()
{
    url.clear();
    name.clear();
}

CreateWizardPanel::StepText CreateDemoWidget::stepText(int step) const
{
    switch (step) {
    case 1:
        return {tr("Please enter the URL of the website you wish to capture..."),
                tr("Example: https://www.example.com"), url};
    case 2:
        return {tr("Give your interactive demo a name..."), tr("Example: %1 Project").arg(kProductName),
                name};
    default:
        return {tr("Please wait! We are preparing your %1 Project...").arg(kProductName), QString(),
                QString()};
    }
}

bool CreateDemoWidget::validateStep()
{
    switch (currentStep) {
    case 1:
        return testAddress(url);
    case 2:
        return testName(name, tr("Project name already exists. Please use another name!"));
    default:
        return true;
    }
}
