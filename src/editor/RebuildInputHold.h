#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QInputEvent;
class QWidget;

// Drops clicks and key presses aimed at an area of the window while its contents are rebuilt: a click the
// user made on the old rows must not land on whatever new row is under the pointer by the time it is
// handled. Dropped is input made before the new contents were drawn, or too soon after to be aimed at them,
// judged by the time the window system stamped on it (the machine's monotonic clock on X11 and Wayland),
// however late it is handled; the release of a dropped press goes with it. Nothing is held back longer than
// one second should nothing be drawn.
class RebuildInputHold final : public QObject
{
public:
    explicit RebuildInputHold(QWidget *area);
    ~RebuildInputHold() override;

    // Input made from now until the area is drawn again is dropped; nothing is held while the area is
    // not shown.
    void hold();
    // True until the rebuilt contents are drawn.
    bool isHolding() const { return m_holding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInArea(QObject *object) const;
    bool wasMadeBeforeDrawn(const QInputEvent *event) const;
    void drawn();
    void release();
    void updateFilter();

    QPointer<QWidget> m_area;
    bool m_holding = false;
    bool m_filtering = false;
    Qt::MouseButtons m_droppedPresses;
    // The machine's monotonic clock in milliseconds when the new contents were drawn; -1: not yet.
    qint64 m_drawnAtMs = -1;
    QTimer m_limit;
    // How long input made before the drawing may still arrive.
    QTimer m_lateInput;
};
