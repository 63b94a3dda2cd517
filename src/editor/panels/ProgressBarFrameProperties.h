/*
 * Declares the progress-bar section, a frame built from a form. It loads a box's settings without
 * emitting signals and reports each later user edit through one signal per setting.
 */
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include "ui_ProgressBarFrameProperties.h"

class StepBoxProperties;

// The Progress Bar section of the Box page: kind, amount of steps, current step, place, alignment and
// colours of the progress indicator.
class ProgressBarFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit ProgressBarFrameProperties(QWidget *parent = nullptr);
    ~ProgressBarFrameProperties() override;

    // Does nothing for a null box and emits no signal while loading.
    void updateSettings(const StepBoxProperties *box);

    // The amount last loaded or chosen; 1 before any box is loaded.
    int steps() const { return m_steps; }
    // Can exceed steps(), because a stored step past the amount is kept until the user picks a
    // step.
    int currentStep() const { return m_currentStep; }

signals:
    void colorCompleteChanged(const QColor &color);
    void colorIncompleteChanged(const QColor &color);
    void stepsChanged(int steps);
    void currentStepChanged(int step);
    void positionChanged(const QString &position);
    // Carries "bar", "text" or "slash". positionChanged carries "top" or "bottom", and
    // alignmentChanged carries "left", "center" or "right".
    void typeChanged(const QString &type);
    void alignmentChanged(const QString &alignment);

private slots:
    void on_ui_type1_clicked();
    void on_ui_type2_clicked();
    void on_ui_type3_clicked();
    void on_ui_steps_valueChanged(int value);
    void on_ui_currentStep_currentIndexChanged(int index);
    void on_ui_positionTop_clicked();
    void on_ui_positionBottom_clicked();
    void on_ui_alignLeft_clicked();
    void on_ui_alignCenter_clicked();
    void on_ui_alignRight_clicked();
    void on_ui_completeColor_colorChanged(const QColor &color);
    void on_ui_incompleteColor_colorChanged(const QColor &color);

private:
    void fillCurrentStepList();
    void setAlignmentRowVisible(bool visible);

    Ui::ProgressBarFramePropertiesClass m_ui;
    int m_steps = 1;
    int m_currentStep = 1;
};
