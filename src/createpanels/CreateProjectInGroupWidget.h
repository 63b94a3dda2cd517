#pragma once

#include "createpanels/CreateWizardPanel.h"
#include "ui_CreateProjectInGroupWidget.h"

// The library page's panel for a new project inside a group: address, name, description, progress.
class CreateProjectInGroupWidget : public CreateWizardPanel, public Ui::CreateProjectInGroupWidgetClass
{
    Q_OBJECT

public:
    explicit CreateProjectInGroupWidget(QWidget *parent = nullptr);

    bool validateStep() override;

    QString url;
    QString name;
    QString menuDescription;
    int parentId = -1;

protected:
    int lastStep() const override { return 4; }
    void clearAnswers() override;
    StepText stepText(int step) const override;
};
