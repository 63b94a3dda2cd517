/*
 * Declares the drop shadow section of the Box page: updateSettings fills it from a box, and four
 * signals carry each user change out as a colour or an integer.
 */
#pragma once

#include <QColor>
#include <QFrame>

#include "ui_DropShadowPropertiesFrame.h"

class StepBoxProperties;

// The Drop Shadow section of the Box page: colour with opacity, offsets and blur.
class DropShadowPropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    // Groups the colour button with its opacity controls.
    explicit DropShadowPropertiesFrame(QWidget *parent = nullptr);

    // A null box leaves the controls as they are; loading never emits.
    void updateSettings(const StepBoxProperties *box);

signals:
    // Emitted for user colour changes only, never while a box is loaded.
    void colorChanged(const QColor &color);
    void dropShadowXChanged(int x);
    void dropShadowYChanged(int y);
    void dropShadowBlurChanged(int blur);

private slots:
    void on_ui_dropShadowColor_colorChanged(const QColor &color);
    void on_ui_dropShadowX_valueChanged(int value);
    void on_ui_dropShadowY_valueChanged(int value);
    void on_ui_dropShadowBlur_valueChanged(int value);

private:
    Ui::DropShadowPropertiesFrameClass m_ui;
};
