#include "BrowserTestKit.h"

#include "TestHome.h"

#include "browser/WebPage.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

namespace BrowserTestKit {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    // A condition may itself wait on a loop of its own (a script's answer): that loop must not ask again.
    bool asking = false;
    const auto check = [&condition, &loop, &asking] {
        if (asking)
            return;
        asking = true;
        if (condition())
            loop.quit();
        asking = false;
    };
    // Asked each time the loop has handled what woke it.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     check);
    // And now and then, for a condition that changes without an event of this thread, or only once what
    // was deleted later is gone (a nested loop does not delete it by itself; QTest::qWaitFor does).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&check] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        check();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

bool pollUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Here, not in a nested loop, so that what was deleted later goes now, as QTest::qWait lets it go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A few milliseconds of the event loop, which waits for events and handles each as it comes.
        QEventLoop loop;
        QTimer::singleShot(qBound(qint64(0), deadline.remainingTime(), qint64(10)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QVariant evaluate(QWebEnginePage *page, const QString &script, quint32 worldId, bool *answered)
{
    // Shared, so that an answer arriving after a time-out has somewhere to go.
    struct Answer
    {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, worldId, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    const bool done = waitUntil([answer]() { return answer->done; }, 10000);
    if (answered)
        *answered = done;
    if (!done)
        return {};
    return answer->value;
}

QRect elementRect(QWebEnginePage *page, const QString &selector)
{
    const QString script = QStringLiteral("(function() { var e = document.querySelector(%1);"
                                          " if (!e) return null; var r = e.getBoundingClientRect();"
                                          " return [r.left, r.top, r.width, r.height]; })()")
                               .arg(QLatin1Char('"') + selector + QLatin1Char('"'));
    const QVariantList values = evaluate(page, script).toList();
    if (values.size() != 4)
        return {};
    return QRect(qRound(values[0].toDouble()), qRound(values[1].toDouble()), qRound(values[2].toDouble()),
                 qRound(values[3].toDouble()));
}

bool waitForPaint(QWebEngineView *view)
{
    const quint32 world = QWebEngineScript::ApplicationWorld;
    evaluate(view->page(),
             QStringLiteral("window.quilletTestPainted = false; requestAnimationFrame(function () {"
                            " requestAnimationFrame(function () { window.quilletTestPainted = true; }); });"),
             world);
    return pollUntil(
        [view, world] {
            return evaluate(view->page(), QStringLiteral("window.quilletTestPainted === true"), world)
                .toBool();
        },
        5000);
}

void click(QWebEngineView *view, const QPoint &point)
{
    // A user clicks on what the view shows: a click that comes before the page's first frame has nothing
    // to land on, and the page never sees it.
    static_cast<void>(waitForPaint(view));
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

bool loadAndWait(QWebEngineView *view, const QUrl &url)
{
    bool finished = false;
    bool success = false;
    auto connection = QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool ok) {
        finished = true;
        success = ok;
    });
    view->load(url);
    const bool done = waitUntil([&finished]() { return finished; }, 15000);
    QObject::disconnect(connection);
    return done && success;
}

} // namespace BrowserTestKit

TestBrowser::TestBrowser(bool highlightMode) : view(highlightMode)
{
    view.resize(800, 600);
    page = new WebPage(&profile, &view);
    view.setPage(page);
    view.show();
}

TestBrowser::~TestBrowser()
{
    // The page must go before its profile.
    delete page;
}

TlsTestServer::TlsTestServer(QSslSocket::PeerVerifyMode peerVerifyMode, QObject *parent)
    : QObject(parent), m_server(new QSslServer(this))
{
    QFile certificateFile(TestSupport::dataPath(QStringLiteral("webview/server-cert.pem")));
    QFile keyFile(TestSupport::dataPath(QStringLiteral("webview/server-key.pem")));
    certificateFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    configuration.setPeerVerifyMode(peerVerifyMode);
    m_server->setSslConfiguration(configuration);

    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this]() {
        while (auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection()))
            serve(socket);
    });
    // The client's own certificate is not checked here; the test only wants to see whether one came.
    connect(m_server, &QSslServer::peerVerifyError, this,
            [](QSslSocket *socket, const QSslError &) { socket->ignoreSslErrors(); });
    connect(m_server, &QSslServer::sslErrors, this,
            [](QSslSocket *socket, const QList<QSslError> &) { socket->ignoreSslErrors(); });
}

bool TlsTestServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TlsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void TlsTestServer::serve(QSslSocket *socket)
{
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket]() {
        if (!socket->peerCertificate().isNull())
            m_sawClientCertificate = true;
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        ++m_requestCount;
        const QByteArray body = "<html><head><title>Secure page</title></head><body>Secure</body></html>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
}
