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
// Runs the script in the page (main world unless told) and waits (bounded) for its result; invalid on
// time-out, which answered, where given, tells apart from a script whose value is undefined.
QVariant evaluate(QWebEnginePage *page, const QString &script, quint32 worldId = 0, bool *answered = nullptr);
// The element's bounding rectangle in view coordinates (rounded), or an invalid rectangle.
QRect elementRect(QWebEnginePage *page, const QString &selector);
// A real left click of the mouse at a point of the view, as a user gives it.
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
