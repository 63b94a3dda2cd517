#include "editor/RebuildInputHold.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QWidget>

#include <time.h>

namespace {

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
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        m_seenAtMs = monotonicMs();
        release();
    });
}

RebuildInputHold::~RebuildInputHold()
{
    if (m_filtering)
        QCoreApplication::instance()->removeEventFilter(this);
}

void RebuildInputHold::hold()
{
    ++m_rebuilding;
    if (!m_area || !m_area->isVisible())
        return;
    m_holding = true;
    m_drawnAtMs = -1;
    m_seenAtMs = -1;
    m_graceMs = 0;
    m_graceArea = nullptr;
    m_limit.stop();
    m_grace.stop();
    m_lateInput.stop();
    updateFilter();
}

void RebuildInputHold::rebuilt(int graceMs, QWidget *graceArea)
{
    if (m_rebuilding > 0)
        --m_rebuilding;
    if (!m_holding) {
        m_graceMs = 0;
        return;
    }
    // A rebuild inside another: the grace of either holds.
    if (graceMs > 0 && graceMs >= m_graceMs)
        m_graceArea = graceArea ? graceArea : m_area.data();
    m_graceMs = qMax(m_graceMs, graceMs);
    if (m_rebuilding > 0)
        return;
    // The drawing that shows the new contents must come, whether the rebuild changed a pixel or not.
    if (m_area)
        m_area->update();
    m_limit.start();
}

void RebuildInputHold::drawn()
{
    if (!m_holding || m_rebuilding > 0 || !m_limit.isActive())
        return;
    m_limit.stop();
    m_drawnAtMs = monotonicMs();
    if (m_graceMs > 0) {
        // The area is the user's again but for the part under grace: until the grace is over, every press
        // there counts as made before its new contents were seen.
        m_holding = false;
        m_grace.start(m_graceMs);
        return;
    }
    release();
}

void RebuildInputHold::release()
{
    // Nothing was drawn in time: whatever shows now has been there long enough.
    if (m_holding && m_drawnAtMs < 0)
        m_drawnAtMs = monotonicMs();
    if (m_seenAtMs < 0)
        m_seenAtMs = m_drawnAtMs;
    m_holding = false;
    m_graceMs = 0;
    m_limit.stop();
    m_grace.stop();
    m_lateInput.start();
    updateFilter();
}

// The application's filter sees input before any widget does, and the paint of every widget.
void RebuildInputHold::updateFilter()
{
    const bool needed =
        m_holding || m_grace.isActive() || m_lateInput.isActive() || m_droppedPresses != Qt::NoButton;
    if (needed == m_filtering)
        return;
    m_filtering = needed;
    if (needed)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool RebuildInputHold::isIn(const QWidget *area, QObject *object)
{
    if (!area || !object || !object->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(object);
    return widget == area || area->isAncestorOf(widget);
}

bool RebuildInputHold::isInArea(QObject *object) const
{
    return isIn(m_area, object);
}

// X11 stamps input with the server's time, the monotonic clock of this machine in milliseconds (modulo
// 2^32), as Wayland compositors do. Input made inside the program (a test's) carries other numbers: it
// cannot be judged, and passes.
bool RebuildInputHold::wasMadeBeforeSeen(QObject *watched, const QInputEvent *event) const
{
    if (!m_holding && !m_grace.isActive() && !m_lateInput.isActive())
        return false;
    const auto stamp = quint32(event->timestamp());
    const qint32 age = qint32(quint32(monotonicMs()) - stamp);
    if (age < -1000 || age > 60000)
        return false;
    if (m_holding)
        return true;
    const auto before = [stamp](qint64 shownAtMs) {
        return shownAtMs >= 0 && qint32(stamp - quint32(shownAtMs)) < 0;
    };
    if (before(m_drawnAtMs))
        return true;
    if (!isIn(m_graceArea, watched))
        return false;
    return m_grace.isActive() || before(m_seenAtMs);
}

bool RebuildInputHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        // The first paint after the rebuild shows the new contents; input made after it is aimed at them.
        // Paints while the rebuild runs show it half done.
        if (m_holding && m_rebuilding == 0 && m_limit.isActive() && isInArea(watched))
            QMetaObject::invokeMethod(this, &RebuildInputHold::drawn, Qt::QueuedConnection);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!isInArea(watched) || !wasMadeBeforeSeen(watched, mouse))
            return false;
        m_droppedPresses |= mouse->button();
        qDebug() << "Dropped a click on the side panel made before its new contents were drawn";
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!isInArea(watched) ||
            (!(m_droppedPresses & mouse->button()) && !wasMadeBeforeSeen(watched, mouse)))
            return false;
        m_droppedPresses &= ~mouse->button();
        QMetaObject::invokeMethod(this, &RebuildInputHold::updateFilter, Qt::QueuedConnection);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return isInArea(watched) && wasMadeBeforeSeen(watched, static_cast<QInputEvent *>(event));
    default:
        return false;
    }
}
