#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class WebView;

// Takes a step's image as the page shows it without the editor's marks: the page drops its masks,
// backdrop and scroll bars and confirms; a named element is measured again (a centred layout moves
// when the scroll bars go); the view is grabbed once its frames have settled. One job at a time: each
// started job ends in one finished() or one failed(), unless it is cancelled or started again first.
//
// GUI thread only. The job waits through the event loop, for the page's answers and the view's frames.
class StepImageCapture : public QObject
{
    Q_OBJECT

public:
    // How long the page may take to confirm and settle before the job fails; a live page answers
    // within a few frames.
    static constexpr int DefaultTimeoutMs = 5000;

    explicit StepImageCapture(WebView *view, QObject *parent = nullptr);
    ~StepImageCapture() override;

    // elementClass empty: the image only, with an empty element rectangle.
    void start(const QString &elementClass);
    // Ends the running job without a signal and gives the page its scroll bars back.
    void cancel();
    bool isRunning() const { return m_state != State::Idle; }
    void setTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }

signals:
    // Right before the grab: what the caller shows over the view can get out of the picture.
    void aboutToGrab();
    // The whole view at its device pixel ratio; the element's rectangle in view coordinates.
    void finished(const QImage &image, const QRect &elementRect);
    void failed(const QString &errorText);

private:
    enum class State { Idle, WaitingForPage, MeasuringElement, WaitingForFrames, Grabbing };

    void onPageReady();
    void onElementMeasured(int x, int y, int width, int height);
    void waitForFrames();
    void grab();
    void onTimeout();
    // Back to Idle: no timer, no frame watch, the page's scroll bars shown again.
    void end();

    QPointer<WebView> m_view;
    State m_state = State::Idle;
    QString m_elementClass;
    QRect m_elementRect;
    QTimer m_timeout;
    // The view holds the bare page once its frames have stopped arriving for a moment (m_quiet), or
    // after a bounded wait when frames keep coming or none comes because nothing changed (m_frameLimit).
    QTimer m_quiet;
    QTimer m_frameLimit;
    QMetaObject::Connection m_frames;
};
