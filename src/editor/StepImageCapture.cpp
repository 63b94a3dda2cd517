#include "editor/StepImageCapture.h"

#include "browser/WebView.h"

#include <QDebug>
#include <QQuickWidget>
#include <QQuickWindow>

namespace {

constexpr int kFrameWaitMs = 1500;
constexpr int kQuietMs = 120;

} // namespace

StepImageCapture::StepImageCapture(WebView *view, QObject *parent) : QObject(parent), m_view(view)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(DefaultTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &StepImageCapture::onTimeout);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &StepImageCapture::grab);
    m_frameLimit.setSingleShot(true);
    m_frameLimit.setInterval(kFrameWaitMs);
    connect(&m_frameLimit, &QTimer::timeout, this, &StepImageCapture::grab);
    if (view) {
        // Reports outside a job's own stage (a second confirmation, the highlight following a
        // scroll) change nothing.
        connect(view, &WebView::canGrabPageImage, this, &StepImageCapture::onPageReady);
        connect(view, &WebView::elementPositionChanged, this, &StepImageCapture::onElementMeasured);
    }
}

StepImageCapture::~StepImageCapture()
{
    // The view may be going too: it is not touched any more.
    disconnect(m_frames);
}

void StepImageCapture::start(const QString &elementClass)
{
    cancel();
    if (!m_view)
        return;
    m_elementClass = elementClass;
    m_elementRect = QRect();
    m_state = State::WaitingForPage;
    m_view->removeStepHighlightWidget();
    m_view->setScrollbarsForCapture(false);
    m_view->clearAllMasks();
    m_view->startCaptureImageWait();
    m_view->disableSpotlightElement();
    m_timeout.start();
}

void StepImageCapture::cancel()
{
    if (m_state != State::Idle)
        end();
}

void StepImageCapture::end()
{
    m_state = State::Idle;
    m_timeout.stop();
    m_quiet.stop();
    m_frameLimit.stop();
    disconnect(m_frames);
    if (m_view)
        m_view->setScrollbarsForCapture(true);
}

void StepImageCapture::onPageReady()
{
    if (m_state != State::WaitingForPage)
        return;
    if (m_elementClass.isEmpty()) {
        waitForFrames();
        return;
    }
    // The page reports the element's place once it follows it.
    m_state = State::MeasuringElement;
    m_view->showStepHighlightWidget(m_elementClass);
}

void StepImageCapture::onElementMeasured(int x, int y, int width, int height)
{
    if (m_state != State::MeasuringElement)
        return;
    m_elementRect = QRect(x, y, width, height);
    waitForFrames();
}

void StepImageCapture::waitForFrames()
{
    // The page confirms that it has drawn itself without masks, but frames it drew before may still be
    // on their way to the view on a busy machine.
    m_state = State::WaitingForFrames;
    QWidget *surface = m_view ? m_view->focusProxy() : nullptr;
    if (!surface) {
        grab();
        return;
    }
    // The page's frames arrive in a Qt Quick scene inside the view, rendered perhaps on a thread of
    // its own.
    if (auto *quick = qobject_cast<QQuickWidget *>(surface)) {
        m_frames = connect(
            quick->quickWindow(), &QQuickWindow::afterRendering, this, [this] { m_quiet.start(); },
            Qt::QueuedConnection);
    }
    m_frameLimit.start();
}

void StepImageCapture::grab()
{
    if (m_state != State::WaitingForFrames)
        return;
    m_state = State::Grabbing;
    m_timeout.stop();
    m_quiet.stop();
    m_frameLimit.stop();
    disconnect(m_frames);
    emit aboutToGrab();
    // The caller may have let events run, and a cancel with them.
    if (m_state != State::Grabbing || !m_view)
        return;
    const QImage image = m_view->grab(QRect(QPoint(0, 0), QSize(-1, -1))).toImage();
    const QRect elementRect = m_elementRect;
    end();
    emit finished(image, elementRect);
}

void StepImageCapture::onTimeout()
{
    if (m_state == State::Idle || m_state == State::Grabbing)
        return;
    end();
    emit failed(tr("The page did not get ready for the step's image."));
}
