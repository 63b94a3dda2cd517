#include "editor/RebuildInputHold.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QWidget>

#include <time.h>

namespace {

// Nobody sees a change and clicks on what it shows quicker than this: a click made that soon after the
// new contents were drawn was aimed at what was there before.
const qint32 kTimeToSeeMs = 200;

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

RebuildInputHold::RebuildInputHold(QWidget *area) : QObject(area), m_area(area)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(1000);
    connect(&m_limit, &QTimer::timeout, this, &RebuildInputHold::release);
    m_lateInput.setSingleShot(true);
    m_lateInput.setInterval(2000);
    connect(&m_lateInput, &QTimer::timeout, this, &RebuildInputHold::updateFilter);
}

RebuildInputHold::~RebuildInputHold()
{
    if (m_filtering)
        QCoreApplication::instance()->removeEventFilter(this);
}

void RebuildInputHold::hold()
{
    if (!m_area || !m_area->isVisible())
        return;
    m_holding = true;
    m_drawnAtMs = -1;
    m_lateInput.stop();
    m_limit.start();
    updateFilter();
}

void RebuildInputHold::drawn()
{
    if (!m_holding)
        return;
    m_drawnAtMs = monotonicMs();
    m_lateInput.start();
    release();
}

void RebuildInputHold::release()
{
    if (m_holding && m_drawnAtMs < 0) {
        // Nothing was drawn in time: whatever shows now has been there long enough.
        m_drawnAtMs = monotonicMs();
        m_lateInput.start();
    }
    m_holding = false;
    m_limit.stop();
    updateFilter();
}

// The application's filter sees input before any widget does, and the paint of every widget.
void RebuildInputHold::updateFilter()
{
    const bool needed = m_holding || m_lateInput.isActive() || m_droppedPresses != Qt::NoButton;
    if (needed == m_filtering)
        return;
    m_filtering = needed;
    if (needed)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool RebuildInputHold::isInArea(QObject *object) const
{
    if (!m_area || !object || !object->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(object);
    return widget == m_area || m_area->isAncestorOf(widget);
}

// X11 stamps input with the server's time, the monotonic clock of this machine in milliseconds (modulo
// 2^32), as Wayland compositors do. Input made inside the program (a test's) carries other numbers: it
// cannot be judged, and passes.
bool RebuildInputHold::wasMadeBeforeDrawn(const QInputEvent *event) const
{
    if (!m_holding && !m_lateInput.isActive())
        return false;
    const auto stamp = quint32(event->timestamp());
    const qint32 age = qint32(quint32(monotonicMs()) - stamp);
    if (age < -1000 || age > 60000)
        return false;
    return m_holding || qint32(stamp - quint32(m_drawnAtMs)) < kTimeToSeeMs;
}

bool RebuildInputHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        // The first paint after the rebuild shows the new contents; input after it is aimed at them.
        if (m_holding && isInArea(watched))
            QMetaObject::invokeMethod(this, &RebuildInputHold::drawn, Qt::QueuedConnection);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!isInArea(watched) || !wasMadeBeforeDrawn(mouse))
            return false;
        m_droppedPresses |= mouse->button();
        qDebug() << "Dropped a click on the step panel made before its new rows were drawn";
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!isInArea(watched) || (!(m_droppedPresses & mouse->button()) && !wasMadeBeforeDrawn(mouse)))
            return false;
        m_droppedPresses &= ~mouse->button();
        QMetaObject::invokeMethod(this, &RebuildInputHold::updateFilter, Qt::QueuedConnection);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return isInArea(watched) && wasMadeBeforeDrawn(static_cast<QInputEvent *>(event));
    default:
        return false;
    }
}
