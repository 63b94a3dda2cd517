#pragma once

#include "createpanels/CreateWizardPanel.h"
#include "ui_CreateDemoWidget.h"

// The new-demo panel: address, name, then a short progress before wizardCompleted.
class CreateDemoWidget : public CreateWizardPanel, public Ui::CreateDemoWidgetClass
{
    Q_OBJECT

public:
    explicit CreateDemoWidget(QWidget *parent = nullptr);

    void setExitButtonText();
    bool validateStep() override;

    QString url;
    QString name;
    int parentId = -1;

protected:
    int lastStep() const override { return 3; }
    void clearAnswers() override;
    StepText stepText(int step) const override;
};
