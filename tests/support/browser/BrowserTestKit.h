#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSslSocket>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QWebEngineProfile>

#include <functional>

#include "browser/WebView.h"

class QSslServer;
class QWebEnginePage;
class QWebEngineView;
class WebPage;

// Small helpers for driving a real page in the offscreen view.
namespace BrowserTestKit {

// Runs the event loop until the condition holds, or for at most timeoutMs; true when it holds. Unlike
// QTest::qWaitFor and the QTRY macros it never sleeps between rounds: the browser's side of every page
// runs on this thread, and a page that calls it often (the capture does) would wait out each sleep.
// The condition is asked often: it must be cheap; one that runs an event loop itself (a script's answer)
// is not asked again from within that loop.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
// Asks the condition every few milliseconds, running the event loop in between (never sleeping), until it
// holds or timeoutMs passed; true when it holds. The condition may run an event loop itself (a script's
// answer); what was deleted later is gone between rounds. The QUILLET_TRY macros below wait through it.
bool pollUntil(const std::function<bool()> &condition, int timeoutMs);
// Runs the script in the page (main world unless told) and waits (bounded) for its result; invalid on
// time-out, which answered, where given, tells apart from a script whose value is undefined.
QVariant evaluate(QWebEnginePage *page, const QString &script, quint32 worldId = 0, bool *answered = nullptr);
// The element's bounding rectangle in view coordinates (rounded), or an invalid rectangle.
QRect elementRect(QWebEnginePage *page, const QString &selector);
// Waits (bounded) until the page has drawn a frame since the call: what a user sees and acts on.
bool waitForPaint(QWebEngineView *view);
// A real left click of the mouse at a point of the view, as a user gives it, once the page is drawn.
void click(QWebEngineView *view, const QPoint &point);
// Loads the address and waits for the load to finish; returns the engine's success flag.
bool loadAndWait(QWebEngineView *view, const QUrl &url);

} // namespace BrowserTestKit

// A shown view with its page on a private profile, built the way an owner of the browser builds it.
struct TestBrowser
{
    explicit TestBrowser(bool highlightMode = false);
    ~TestBrowser();

    QWebEngineProfile profile;
    WebView view;
    WebPage *page = nullptr;
};

// An HTTPS server on 127.0.0.1 with the self-signed test certificate; every request gets the same page.
class TlsTestServer : public QObject
{
    Q_OBJECT

public:
    explicit TlsTestServer(QSslSocket::PeerVerifyMode peerVerifyMode = QSslSocket::VerifyNone,
                           QObject *parent = nullptr);

    bool start();
    QUrl url(const QString &path = QStringLiteral("/")) const;
    int requestCount() const { return m_requestCount; }
    // True when a client offered a certificate of its own during a handshake.
    bool sawClientCertificate() const { return m_sawClientCertificate; }

private:
    void serve(QSslSocket *socket);

    QSslServer *m_server;
    int m_requestCount = 0;
    bool m_sawClientCertificate = false;
};

// QTRY_VERIFY and QTRY_COMPARE (with their time-outs) without the sleeps between their rounds, which hold up
// the engine's side of every page of the test: the same checks, made once the condition holds or the time is
// up.
#define QUILLET_TRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                       \
    do {                                                                                                     \
        static_cast<void>(BrowserTestKit::pollUntil([&]() { return bool(expr); }, (timeout)));               \
        QVERIFY(expr);                                                                                       \
    } while (false)
#define QUILLET_TRY_VERIFY(expr) QUILLET_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QUILLET_TRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                            \
    do {                                                                                                     \
        static_cast<void>(BrowserTestKit::pollUntil([&]() { return (expr) == (expected); }, (timeout)));     \
        QCOMPARE(expr, expected);                                                                            \
    } while (false)
#define QUILLET_TRY_COMPARE(expr, expected) QUILLET_TRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
