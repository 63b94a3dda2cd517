#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

#include "model/StepFlowProperties.h"
#include "ui_FixedCloseButtonFrame.h"

// The Close Icon section of the Flow page: the close button's colours and the address it may open.
// Writes each change straight onto the button it was filled with and says so by buttonChanged().
class FixedCloseButtonFrame : public QFrame
{
    Q_OBJECT

public:
    explicit FixedCloseButtonFrame(QWidget *parent = nullptr);
    ~FixedCloseButtonFrame() override;

    // Keeps button (null allowed) and shows its colours and address; writes and emits nothing.
    void updateSettings(StepFlowFixedButton *button);

signals:
    void buttonChanged();

private slots:
    void on_ui_fixedbutton_color_colorChanged(const QColor &color);
    void on_ui_fixedbutton_backgroundColor_colorChanged(const QColor &color);
    // A refused address (not http or https) is not kept: the button is left without one and the
    // frame says why under the field.
    void on_ui_actionUrl_textChanged(const QString &text);

private:
    void showAddressHint(const QString &address);

    Ui::FixedCloseButtonFrameClass m_ui;
    QPointer<StepFlowFixedButton> m_button;
};
