/*
 * Supplies four steps to the shared wizard for a project made inside a group. In order: a website
 * address tested for reachability, a project name checked for clashes, a free description, and the
 * wait text while the progress runs. The accepted answers go to url, name and menuDescription.
 */
#include "createpanels/CreateProjectInGroupWidget.h"

#include "platform/ProductName.h"

CreateProjectInGroupWidget::CreateProjectInGroupWidget(QWidget *parent) : CreateWizardPanel(parent)
{
    setupUi(this);
    // There are four step lines here, one per step, since updateStepView colours line n for step n
    // and the wizard ends at step 4.
    bindControls({ui_labelLogo,
                  ui_labelNewProject,
                  ui_lineEdit,
                  ui_progressBar,
                  ui_labelStatus,
                  ui_btnCancel,
                  ui_btnBack,
                  ui_btnNext,
                  {ui_line1, ui_line2, ui_line3, ui_line4}});
    resetWizard();
}

void CreateProjectInGroupWidget::clearAnswers()
{
    url.clear();
    name.clear();
    menuDescription.clear();
}

CreateWizardPanel::StepText CreateProjectInGroupWidget::stepText(int step) const
{
    switch (step) {
    case 1:
        return {tr("Please enter the URL of the website you wish to capture..."),
                tr("Example: https://www.example.com"), url};
    case 2:
        return {tr("Give your interactive demo a name..."), tr("Example: %1 Project").arg(kProductName),
                name};
    case 3:
        return {tr("Give your interactive demo a description..."), tr("Custom Description"), menuDescription};
    default:
        return {tr("Please wait! We are preparing your %1 Project...").arg(kProductName), QString(),
                QString()};
    }
}

bool CreateProjectInGroupWidget::validateStep()
{
    switch (currentStep) {
    case 1:
        return testAddress(url);
    case 2:
        return testName(name, tr("Project name already exists. Please use another name!"));
    case 3:
        // The description is taken as typed, even when empty; stepText(3) puts it back in the line
        // edit when the user comes back to this step.
        menuDescription = lineEditText();
        return true;
    default:
        return true;
    }
}
