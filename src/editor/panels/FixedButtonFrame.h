#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

#include "model/StepFlowProperties.h"
#include "ui_FixedButtonFrame.h"

// The Back Icon section of the Flow page: the back button's icon and backdrop colours. Writes each
// change straight onto the button it was filled with and says so by buttonChanged().
class FixedButtonFrame : public QFrame
{
    Q_OBJECT

public:
    explicit FixedButtonFrame(QWidget *parent = nullptr);
    ~FixedButtonFrame() override;

    // Keeps button (null allowed) and shows its colours; writes and emits nothing.
    void updateSettings(StepFlowFixedButton *button);

signals:
    void buttonChanged();

private slots:
    void on_ui_fixedbutton_color_colorChanged(const QColor &color);
    void on_ui_fixedbutton_backgroundColor_colorChanged(const QColor &color);

private:
    Ui::FixedButtonFrameClass m_ui;
    QPointer<StepFlowFixedButton> m_button;
};
