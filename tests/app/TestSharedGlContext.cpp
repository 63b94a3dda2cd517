// The program's own start: the GL context shared with the web engine is reserved before the
// application and created only when the web engine starts. Runs on a virtual X display, with the web
// engine's GPU compositing on, so that its pages are drawn through that context.
#include "BrowserTestKit.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"

#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Whether a GL driver is mapped into this process.
bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libGLX_mesa") || text.contains("libGLX_nvidia");
}

} // namespace

class TestSharedGlContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstWindowShowsWithoutGl();
    void pagesDrawOnceTheWebEngineRuns();

private:
    LoopbackHttpServer m_server;
    QScopedPointer<MainWindow> m_window;
};

void TestSharedGlContext::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/"), 200,
                      "<!DOCTYPE html><html><head><title>Red</title></head>"
                      "<body style=\"margin:0;background:#e01010\"><p>Drawn</p></body></html>");
}

void TestSharedGlContext::firstWindowShowsWithoutGl()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    QVERIFY(shared);
    QVERIFY(!shared->isValid());
    QVERIFY(!glDriverLoaded());

    // The first paint starts the web engine, which finds the shared context made.
    m_window.reset(new MainWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QUILLET_TRY_VERIFY(m_window->isStartupComplete());
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
    QVERIFY(shared->isValid());
}

void TestSharedGlContext::pagesDrawOnceTheWebEngineRuns()
{
    QVERIFY(m_window);
    WebView view(false);
    view.setPage(new WebPage(m_window->profile(), &view));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(m_server.url());
    QVERIFY(loaded.wait(30000) || !loaded.isEmpty());
    QVERIFY(loaded.first().first().toBool());
    // The page's red reaches the screen through the web engine's compositor.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(view.grab().toImage().pixelColor(200, 250), QColor(0xe0, 0x10, 0x10),
                                     20000);
}

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QApplication app(argc, argv);
    TestSharedGlContext test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSharedGlContext.moc"
