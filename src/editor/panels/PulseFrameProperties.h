#pragma once

#include <QColor>
#include <QFrame>

#include "ui_PulseFrameProperties.h"

class StepBoxProperties;

// The Pulsing Circle section of the Box page: the circle's colour.
class PulseFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit PulseFrameProperties(QWidget *parent = nullptr);
    ~PulseFrameProperties() override;

    void updateSettings(const StepBoxProperties *box);

signals:
    void colorChanged(const QColor &color);

private slots:
    void on_ui_color_colorChanged(const QColor &color);

private:
    Ui::PulseFramePropertiesClass m_ui;
};
