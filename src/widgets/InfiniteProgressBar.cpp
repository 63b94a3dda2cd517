/*
 * startAnimation creates a timer that adds one to m_position every 20 ms and repaints. paintEvent
 * turns the position into the segment's x and wraps it back to the start once it passes the right
 * edge. stopAnimation hides the bar and deletes the timer, so isAnimating follows the timer
 * pointer.
 */
#include "widgets/InfiniteProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr int barHeight = 16;
constexpr qreal cornerRadius = 8;
constexpr int stepIntervalMs = 20;

} // namespace

InfiniteProgressBar::InfiniteProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Visible only while animating, also when the owner's form shows its parent first.
    hide();
}

void InfiniteProgressBar::startAnimation()
{
    // A second start must not leave the first timer running beside the new one.
    if (m_timer)
        stopAnimation();
    show();
    m_position = 1;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &InfiniteProgressBar::updateAnimation);
    m_timer->start(stepIntervalMs);
}

void InfiniteProgressBar::stopAnimation()
{
    hide();
    if (m_timer) {
        disconnect(m_timer, nullptr, this, nullptr);
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
}

void InfiniteProgressBar::updateAnimation()
{
    ++m_position;
    update();
}

void InfiniteProgressBar::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath clip;
    clip.addRoundedRect(rect(), cornerRadius, cornerRadius);
    // The rounded clip cuts the segment's corners where it runs past either end.
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.fillRect(rect(), QColor(QStringLiteral("#546788")));

    const int half = w / 2;
    // Worked case for width 200, so half is 100. Position 1 gives x = 2 - 100 = -98, so the
    // segment enters from the left. Position 150 gives x = 200, which is not past the width, so it
    // still counts. Position 151 gives 202, which resets the position to 0 and x to -100. One pass
    // is about 150 steps, roughly 3 s.
    int x = w * m_position / 100 - half;
    if (x > w) {
        m_position = 0;
        x = -half;
    }

    QLinearGradient gradient(x, 0, x + half, 0);
    gradient.setColorAt(0, QColor(QStringLiteral("#8BFFCE")));
    gradient.setColorAt(1, QColor(QStringLiteral("#64FAE8")));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRect(x, 0, half, h), cornerRadius, cornerRadius);
}
