#include "editor/PreviewPulseWidget.h"

#include "editor/PreviewPlacement.h"

#include <QPainter>

#include <cmath>

namespace {

// Room around the circle for the ring it sends out.
constexpr int Halo = 12;
constexpr int CycleMs = 1500;
// Every frame of the pulse composes the whole window again (the page under it is drawn by the web
// engine), which costs a core or more: the circle breathes for this many cycles when it appears, moves or
// changes colour, and then rests at full size, where a cycle's ring has faded out.
constexpr int CyclesAfterChange = 2;
constexpr qreal RestPhase = 0.7;

} // namespace

PreviewPulseWidget::PreviewPulseWidget(QWidget *parent) : QWidget(parent), m_color(0x60, 0x89, 0xF7)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(PreviewPlacement::PulseSize + 2 * Halo, PreviewPlacement::PulseSize + 2 * Halo);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(CyclesAfterChange - 1 + RestPhase);
    m_animation.setDuration(int(CycleMs * (CyclesAfterChange - 1 + RestPhase)));
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PreviewPulseWidget::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    breathe();
}

void PreviewPulseWidget::placeOn(const QRect &pulse)
{
    const QPoint position = pulse.topLeft() - QPoint(Halo, Halo);
    if (position == pos())
        return;
    move(position);
    breathe();
}

bool PreviewPulseWidget::isBreathing() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void PreviewPulseWidget::breathe()
{
    if (isVisible())
        m_animation.start();
}

qreal PreviewPulseWidget::phase() const
{
    if (!isBreathing())
        return RestPhase;
    const qreal value = m_animation.currentValue().toReal();
    return value - std::floor(value);
}

QRect PreviewPulseWidget::pulseGeometry() const
{
    return QRect(pos() + QPoint(Halo, Halo), QSize(PreviewPlacement::PulseSize, PreviewPlacement::PulseSize));
}

void PreviewPulseWidget::paintEvent(QPaintEvent *)
{
    // One cycle: the disc grows from 85 % to full size by 70 % of the cycle and shrinks back, while a
    // ring leaves it and fades out.
    const qreal t = phase();
    const qreal grow = t < 0.7 ? t / 0.7 : (1.0 - t) / 0.3;
    const qreal radius = PreviewPlacement::PulseSize / 2.0 * (0.85 + 0.15 * grow);
    const QPointF centre(width() / 2.0, height() / 2.0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (t < 0.7) {
        QColor ring = m_color;
        ring.setAlphaF(0.6 * (1.0 - t / 0.7));
        painter.setBrush(ring);
        painter.drawEllipse(centre, radius + Halo * t / 0.7, radius + Halo * t / 0.7);
    }
    QColor disc = m_color;
    disc.setAlphaF(0.85 * m_color.alphaF());
    painter.setBrush(disc);
    painter.drawEllipse(centre, radius, radius);
}

void PreviewPulseWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    breathe();
}

void PreviewPulseWidget::hideEvent(QHideEvent *event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}
