#pragma once

#include <QWidget>

class QTimer;

// A thin indeterminate bar: a gradient segment half the bar wide slides from left to right, one percent
// of the width every 20 ms, while the bar is animating; hidden otherwise.
class InfiniteProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit InfiniteProgressBar(QWidget *parent = nullptr);

    // Progress of the segment in percent of the width.
    int position() const { return m_position; }
    bool isAnimating() const { return m_timer != nullptr; }

public Q_SLOTS:
    void startAnimation();
    void stopAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void updateAnimation();

private:
    int m_position = 0;
    QTimer *m_timer = nullptr;
};
