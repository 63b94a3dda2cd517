#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QRect>

class QColorDialog;
class QLabel;
class QLineEdit;
class QSlider;

// Where the colour dialog goes: below the button, or above it when it would pass the bottom of the
// available area; right-aligned with the button when it would pass the right edge; never left of or
// above the area.
QPoint colorDialogPosition(const QRect &buttonGlobalRect, const QSize &dialogSize, const QRect &available);

// Opacity in percent as the linked widgets show it, and the alpha that a percent stands for. Both
// round, so a percent turned into an alpha reads back as the same percent.
int opacityPercent(const QColor &color);
int alphaFromPercent(int percent);

// A push button painted in its colour that opens a colour dialog and keeps the linked hex and opacity
// widgets of its panel in step.
class ColorPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ColorPushButton(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Shows a model value; emits nothing. An open colour dialog closes without a choice: it was
    // opened on the value this one replaces (another step opened meanwhile, say).
    void setColor(const QColor &color);

    void setHexLabel(QLabel *label);
    void setOpacityLabel(QLabel *label);
    // Either label may be null.
    void setLinkedLabels(QLabel *hexLabel, QLabel *opacityLabel);
    void setOpacitySlider(QSlider *slider);
    void setOpacityLineEdit(QLineEdit *edit, int minimum, int maximum);
    void updateLinkedWidgets();

public Q_SLOTS:
    void showColorDialog();
    void colorSelected(const QColor &color);

Q_SIGNALS:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void opacityTextChanged(const QString &text);
    void opacitySliderMoved(int value);

    QColor m_color = QColor(255, 255, 255);
    QLabel *m_hexLabel = nullptr;
    QLabel *m_opacityLabel = nullptr;
    QLineEdit *m_opacityEdit = nullptr;
    QSlider *m_opacitySlider = nullptr;
    int m_opacityMinimum = 0;
    int m_opacityMaximum = 100;
    // The colour dialog while it is open.
    QPointer<QColorDialog> m_dialog;
};
