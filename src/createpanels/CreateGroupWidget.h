#pragma once

#include "createpanels/CreateWizardPanel.h"
#include "ui_CreateGroupWidget.h"

// The library page's new-group panel: name, description, then a short progress.
class CreateGroupWidget : public CreateWizardPanel, public Ui::CreateGroupWidgetClass
{
    Q_OBJECT

public:
    explicit CreateGroupWidget(QWidget *parent = nullptr);

    bool validateStep() override;

    QString name;
    QString menuDescription;

protected:
    int lastStep() const override { return 3; }
    void clearAnswers() override;
    StepText stepText(int step) const override;
};
