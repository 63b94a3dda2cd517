#pragma once

#include <QColor>
#include <QFrame>

#include "ui_StylePropertiesFrame.h"

class StepAction;
class StepBoxProperties;

// The Style section of the Box page: fill and stroke colours with their opacities, the stroke weight
// and the step's format (HTML or image). Reads the step when filled, reports changes by signals.
class StylePropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    explicit StylePropertiesFrame(QWidget *parent = nullptr);

    void updateSettings(const StepAction *step, const StepBoxProperties *box);
    void setOpacityRowsVisible(bool visible);

signals:
    void styleBoxFillColorChanged(const QColor &color);
    void styleBoxStrokeColorChanged(const QColor &color);
    void styleStrokeWeightChanged(int weight);
    // 0 for "HTML", 1 for "Image".
    void styleFormatChanged(int format);

private slots:
    void on_ui_boxFillColor_colorChanged(const QColor &color);
    void on_ui_boxStrokeColor_colorChanged(const QColor &color);
    void on_ui_boxStrokeSpin_valueChanged(int value);
    void on_ui_format_currentIndexChanged(int index);

private:
    Ui::StylePropertiesFrameClass m_ui;
};
