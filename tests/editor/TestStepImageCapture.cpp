#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include "browser/JavascriptObject.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"
#include "editor/StepImageCapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>

using namespace BrowserTestKit;

namespace {

// A centred box on a page tall enough for a vertical scroll bar: hiding the bar moves the box.
const QByteArray capturedPage = R"(<!DOCTYPE html><html><head><style>
body { margin: 0; background: rgb(255, 255, 255); }
.wrap { width: 600px; margin: 0 auto; }
.box { width: 200px; height: 100px; margin: 40px auto 0 auto; background: rgb(220, 0, 0); }
.tall { height: 3000px; }
</style></head><body><div class="wrap quilletClass1-1">
<div id="box" class="box quilletClass1-2"></div><div class="tall quilletClass1-3"></div>
</div></body></html>)";

constexpr quint32 scriptWorld = QWebEngineScript::ApplicationWorld;

} // namespace

class TestStepImageCapture : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();

    void imageOfTheBarePage_data();
    void imageOfTheBarePage();
    void cancelledJobEndsSilently();
    void pageThatNeverAnswersFails();

private:
    void loadInjected(TestBrowser &browser);
    static bool scrollBarsShown(TestBrowser &browser);

    LoopbackHttpServer m_server;
};

void TestStepImageCapture::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/captured.html"), 200, capturedPage);
}

void TestStepImageCapture::loadInjected(TestBrowser &browser)
{
    QSignalSpy loaded(&browser.view, &WebView::pageLoaded);
    browser.view.injectScripts = true;
    browser.view.load(m_server.url(QStringLiteral("/captured.html")));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    // The user adds a step to a page they see.
    QVERIFY(waitForPaint(&browser.view));
}

bool TestStepImageCapture::scrollBarsShown(TestBrowser &browser)
{
    return evaluate(browser.page, QStringLiteral("document.documentElement.style.overflow === ''"),
                    scriptWorld)
        .toBool();
}

void TestStepImageCapture::imageOfTheBarePage_data()
{
    QTest::addColumn<QString>("elementClass");
    QTest::newRow("tooltip: image and the element") << "quilletClass1-2";
    QTest::newRow("other types: the image alone") << "";
}

void TestStepImageCapture::imageOfTheBarePage()
{
    QFETCH(QString, elementClass);
    TestBrowser browser(true);
    loadInjected(browser);
    WebView &view = browser.view;
    QVERIFY(evaluate(browser.page, QStringLiteral("window.innerWidth - document.documentElement.clientWidth"))
                .toInt() > 0);
    // The previous step's dark backdrop is still on the page.
    view.enableSpotlightElement(QStringLiteral("quilletClass1-2"), QColor(0, 0, 0), 0.9, 0);
    QUILLET_TRY_VERIFY(
        evaluate(browser.page,
                 QStringLiteral("document.getElementsByClassName('quillet-blur-overlay').length"),
                 scriptWorld)
            .toInt() > 0);

    StepImageCapture capture(&view);
    QStringList events;
    connect(&capture, &StepImageCapture::aboutToGrab, this, [&] {
        // The page is bare when the caller is told: no scroll bar.
        events.append(scrollBarsShown(browser) ? QStringLiteral("grab with bars") : QStringLiteral("grab"));
    });
    QImage image;
    QRect rect;
    connect(&capture, &StepImageCapture::finished, this, [&](const QImage &taken, const QRect &element) {
        events.append(QStringLiteral("finished"));
        image = taken;
        rect = element;
    });
    connect(&capture, &StepImageCapture::failed, this,
            [&](const QString &text) { events.append(QStringLiteral("failed: ") + text); });

    capture.start(elementClass);
    QVERIFY(capture.isRunning());
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!capture.isRunning(), 15000);
    QCOMPARE(events, (QStringList{"grab", "finished"}));
    QCOMPARE(image.size(), view.size() * view.devicePixelRatioF());

    const double ratio = view.devicePixelRatioF();
    // Measured without the scroll bar: the box sits in the middle of the whole view.
    const int left = qRound((view.width() - 200) / 2.0);
    if (elementClass.isEmpty())
        QVERIFY(rect.isEmpty());
    else
        QCOMPARE(rect, QRect(left, 40, 200, 100));
    const QColor inside = image.pixelColor(int((left + 100) * ratio), int(90 * ratio));
    QVERIFY2(inside.red() > 200 && inside.green() < 40 && inside.blue() < 40, qPrintable(inside.name()));
    const QColor outside = image.pixelColor(int(20 * ratio), int(400 * ratio));
    QVERIFY2(outside.lightness() > 245, qPrintable(outside.name()));
    // The scroll bar is back for the user.
    QUILLET_TRY_VERIFY(scrollBarsShown(browser));

    // The page's later reports (the highlight following the element, a stray confirmation) end nothing
    // twice.
    emit view.elementPositionChanged(1, 2, 3, 4);
    emit view.canGrabPageImage();
    QCoreApplication::processEvents();
    QCOMPARE(events.size(), 2);
}

void TestStepImageCapture::cancelledJobEndsSilently()
{
    TestBrowser browser(true);
    loadInjected(browser);
    StepImageCapture capture(&browser.view);
    QSignalSpy finished(&capture, &StepImageCapture::finished);
    QSignalSpy failed(&capture, &StepImageCapture::failed);
    QSignalSpy confirmed(browser.view.bridge(), &JavascriptObject::ok_to_capture_image_signal);
    capture.setTimeout(2000);

    capture.start(QStringLiteral("quilletClass1-2"));
    capture.cancel();
    QVERIFY(!capture.isRunning());
    // The page's answer to the cancelled job still comes; it takes no image.
    QUILLET_TRY_VERIFY(confirmed.count() >= 1);
    QUILLET_TRY_VERIFY(scrollBarsShown(browser));
    QCOMPARE(finished.count(), 0);

    // A job started over a running one replaces it: one image.
    capture.start(QString());
    capture.start(QStringLiteral("quilletClass1-2"));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!capture.isRunning(), 15000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.first().at(1).toRect().isEmpty());
    // A finished job's time-out is over too.
    QVERIFY(!failed.wait(2500));
    QCOMPARE(finished.count(), 1);
}

void TestStepImageCapture::pageThatNeverAnswersFails()
{
    // Without the program's page scripts nothing confirms that the masks are gone.
    TestBrowser browser(true);
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/captured.html"))));
    StepImageCapture capture(&browser.view);
    capture.setTimeout(500);
    QSignalSpy finished(&capture, &StepImageCapture::finished);
    QSignalSpy failed(&capture, &StepImageCapture::failed);

    capture.start(QString());
    QUILLET_TRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("The page did not get ready for the step's image."));
    QVERIFY(!capture.isRunning());
    QCOMPARE(finished.count(), 0);
}

QTEST_MAIN(TestStepImageCapture)
#include "TestStepImageCapture.moc"
