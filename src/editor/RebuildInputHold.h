#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QInputEvent;
class QWidget;

// Drops clicks and key presses aimed at an area of the window while its contents are rebuilt: a click the
// user made on what the area showed before must not land on whatever new widget is under the pointer by
// the time it is handled. Dropped is input made before the new contents were drawn, judged by the time the
// window system stamped on it (the machine's monotonic clock on X11 and Wayland), however late it is
// handled; the release of a dropped press goes with it. Contents that took the place of others under the
// pointer may be given a grace, over a part of the area: input aimed at that part and made before it was
// on screen that long is dropped too, while the rest of the area takes input as soon as it is drawn.
// Should nothing be drawn, nothing is held back longer than one second after the rebuild.
class RebuildInputHold final : public QObject
{
public:
    explicit RebuildInputHold(QWidget *area);
    ~RebuildInputHold() override;

    // A rebuild starts: input made from now until the area is drawn after the rebuild has ended is
    // dropped. Nothing is held while the area is not shown.
    void hold();
    // The rebuild started by hold() is over; the next drawing of the area shows what it built. With a
    // grace, `graceArea` (a part of the area; the whole area when null) takes no input until it has been
    // on screen that long, so that it is seen first.
    void rebuilt(int graceMs = 0, QWidget *graceArea = nullptr);
    // True until the rebuilt contents are drawn, and then for their grace.
    bool isHolding() const { return m_holding || m_grace.isActive(); }
    // True until the rebuilt contents are drawn: all of the area drops input meanwhile.
    bool isAwaitingDrawing() const { return m_holding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isIn(const QWidget *area, QObject *object);
    bool isInArea(QObject *object) const;
    // Whether the input reached `watched` before what it is aimed at could be seen.
    bool wasMadeBeforeSeen(QObject *watched, const QInputEvent *event) const;
    void drawn();
    void release();
    void updateFilter();

    QPointer<QWidget> m_area;
    bool m_holding = false;
    bool m_filtering = false;
    // Rebuilds under way (one may start inside another): drawings meanwhile show a half-built area.
    int m_rebuilding = 0;
    Qt::MouseButtons m_droppedPresses;
    // The machine's monotonic clock in milliseconds when the new contents were drawn, and when the grace
    // after it ended; -1: not yet.
    qint64 m_drawnAtMs = -1;
    qint64 m_seenAtMs = -1;
    // Runs from the end of the rebuild until the area is drawn, at most one second.
    QTimer m_limit;
    // How long input made before the drawing may still arrive.
    QTimer m_lateInput;
    // Runs from the drawing for the rebuild's grace.
    QTimer m_grace;
    int m_graceMs = 0;
    QPointer<QWidget> m_graceArea;
};
