#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// The pulsing circle that a tooltip or walkthrough shows on its element: a disc in the pulse colour
// that breathes and sends out a fading ring, as in the published demo, for a few cycles after it appears,
// moves or changes colour, and then rests. It lets clicks through to the page. GUI thread only.
class PreviewPulseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewPulseWidget(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // Centres the circle on the square of the pulse (PreviewPlacement::pulseRect).
    void placeOn(const QRect &pulse);
    // The square the circle is drawn in, in the parent's coordinates.
    QRect pulseGeometry() const;
    // True while the circle breathes; at rest it is not drawn again until something changes.
    bool isBreathing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void breathe();
    // Where in its cycle the circle is drawn, from 0 to 1.
    qreal phase() const;

    QColor m_color;
    QVariantAnimation m_animation;
};
