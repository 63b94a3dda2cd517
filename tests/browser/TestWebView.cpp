#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include "browser/JavascriptObject.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebChannel>
#include <QWebEngineScript>

#include <memory>

using namespace BrowserTestKit;

namespace {

const QByteArray plainPage =
    "<!DOCTYPE html><html><head><title>Plain</title></head><body><p>Plain</p></body></html>";

// A page as the capture leaves it: elements carry their quilletClass marks, in an attribute of their own
// (as captured now) or as a class (as captured before); two sit in a same-origin frame.
const QByteArray capturedPage = R"(<!DOCTYPE html><html><head><title>Captured</title>
<style>body { margin: 0; } .spot { position: absolute; display: block; margin: 0; padding: 0; border: 0; }</style>
</head><body>
<button id="button" class="btn quilletClass1-0 primary" style="position:absolute;left:40px;top:30px;width:200px;height:50px;margin:0;padding:0;border:0"><span id="label">Buy</span> <b id="bold" class="quilletClass1-7">now</b></button>
<a id="link" class="spot quilletClass1-1" href="/other.html" style="left:40px;top:120px;width:150px;height:30px">Other page</a>
<div id="plain" class="spot" style="left:300px;top:30px;width:100px;height:100px">Unmarked</div>
<a id="marked" class="spot link-box" data-quillet-class="quilletClass2-3" href="/third.html" style="left:40px;top:200px;width:150px;height:30px"><i id="icon">Third page</i></a>
<div id="closed-host" class="spot" data-quillet-class="quilletClass2-9" style="left:300px;top:150px;width:90px;height:30px"><template shadowroot="closed" shadowrootmode="closed"><a id="closed-link" href="/other.html" style="display:block;height:30px">Closed</a></template></div>
<iframe id="frame" class="spot" style="left:400px;top:200px;width:200px;height:100px"
 srcdoc="<p class='quilletClass1-9' style='margin:0;position:absolute;left:10px;top:20px;width:50px;height:20px'>in frame</p><p class='note' data-quillet-class='quilletClass2-8' style='margin:0;position:absolute;left:10px;top:60px;width:60px;height:20px'>mark</p>"></iframe>
<div style="height:3000px"></div>
</body></html>)";

// Keeps the renderer busy for three seconds right after the load, so no injected stage can answer in time.
const QByteArray busyPage = R"(<!DOCTYPE html><html><head><title>Busy</title><script>
window.addEventListener('load', function () {
    setTimeout(function () { var end = Date.now() + 3000; while (Date.now() < end) {} }, 0);
});
</script></head><body>Busy</body></html>)";

// Marked forms whose fields take the names of the members the editor's scripts read of an element (the
// document's and the window's named elements do not show in the scripts' own world).
const QByteArray namedFieldsPage = R"(<!DOCTYPE html><html><head><title>Named fields</title><style>
body { margin: 0; } form { position: absolute; left: 40px; width: 200px; height: 50px; margin: 0; padding: 0; }
input { position: absolute; right: 0; top: 0; width: 20px; height: 10px; padding: 0; border: 0; }
</style></head><body>
<form id="closest" data-quillet-class="quilletClass3-1" style="top: 30px">Form<input name="closest"></form>
<form id="rect" data-quillet-class="quilletClass3-2" style="top: 100px">Form<input name="getBoundingClientRect"></form>
<form id="scroll" data-quillet-class="quilletClass3-3" style="top: 170px">Form<input name="scrollIntoView"></form>
<form id="type" data-quillet-class="quilletClass3-4" style="top: 240px">Form<input name="nodeType"></form>
<div style="height: 3000px"></div></body></html>)";

constexpr quint32 scriptWorld = QWebEngineScript::ApplicationWorld;

// An element's box as "left,top widthxheight", read through the prototypes: a form's fields hide its
// members. `element` is an expression for it.
QString boxOf(QWebEnginePage *page, const QString &element)
{
    return evaluate(page,
                    QStringLiteral("(function () { var e = %1; if (!e) return 'none';"
                                   " var r = Element.prototype.getBoundingClientRect.call(e);"
                                   " return Math.round(r.left) + ',' + Math.round(r.top) + ' ' +"
                                   " Math.round(r.width) + 'x' + Math.round(r.height); })()")
                        .arg(element),
                    scriptWorld)
        .toString();
}

QString byId(const QString &id)
{
    return QStringLiteral("Document.prototype.getElementById.call(document, '%1')").arg(id);
}

} // namespace

class TestWebView : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();

    void injectionStagesConfirmInOrder_data();
    void injectionStagesConfirmInOrder();
    void withoutInjectionEveryLoadIsReported_data();
    void withoutInjectionEveryLoadIsReported();
    void unconfirmedStageReportsTimeOut();
    void bridgeGoesWithItsView();

    void highlightClickReportsElement_data();
    void highlightClickReportsElement();
    void elementFollowerReportsPosition_data();
    void elementFollowerReportsPosition();
    void followerComesBackWithResize();
    void imageWaitYieldsOneSignal();
    void controlsReachThePage_data();
    void controlsReachThePage();
    void screenScrollsInnerElementsWhereTheyWere_data();
    void screenScrollsInnerElementsWhereTheyWere();
    void screenKeepsNestingMarkupCannotHold_data();
    void screenKeepsNestingMarkupCannotHold();
    void pageNamesKeepTheEditorWorking_data();
    void pageNamesKeepTheEditorWorking();

private:
    void loadInjected(TestBrowser &browser, const QString &path);

    LoopbackHttpServer m_server;
};

void TestWebView::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/plain.html"), 200, plainPage);
    m_server.setRoute(QStringLiteral("/other.html"), 200, plainPage);
    m_server.setRoute(QStringLiteral("/captured.html"), 200, capturedPage);
    m_server.setRoute(QStringLiteral("/busy.html"), 200, busyPage);
    m_server.setRoute(QStringLiteral("/named-fields.html"), 200, namedFieldsPage);
}

void TestWebView::loadInjected(TestBrowser &browser, const QString &path)
{
    QSignalSpy loaded(&browser.view, &WebView::pageLoaded);
    browser.view.injectScripts = true;
    browser.view.load(m_server.url(path));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
}

void TestWebView::injectionStagesConfirmInOrder_data()
{
    QTest::addColumn<bool>("highlightMode");
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QString>("stageFunction");

    QTest::newRow("capture mode") << false << QStringList{"bridge", "capture"} << "getPageData";
    QTest::newRow("highlight mode") << true << QStringList{"bridge", "highlight", "blur"}
                                    << "spotlightElement";
}

namespace {

// Uncaught script errors that the page wrote to its console (the page logs every console message).
QStringList uncaughtErrors;

void collectUncaughtErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    if (message.contains(QLatin1String("JAVASCRIPT")) && message.contains(QLatin1String("Uncaught")))
        uncaughtErrors << message;
}

} // namespace

void TestWebView::injectionStagesConfirmInOrder()
{
    QFETCH(bool, highlightMode);
    QFETCH(QStringList, stages);
    QFETCH(QString, stageFunction);

    uncaughtErrors.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(collectUncaughtErrors);
    const auto restoreHandler = qScopeGuard([previousHandler] { qInstallMessageHandler(previousHandler); });

    // Declared before the browser: a script answer may still arrive while the page goes away.
    QString stageFunctionAtLoaded;
    QStringList confirmed;
    TestBrowser browser(highlightMode);
    JavascriptObject *bridge = browser.view.bridge();
    connect(bridge, &JavascriptObject::qt_web_channel_injected_signal, this, [&] { confirmed << "bridge"; });
    connect(bridge, &JavascriptObject::capture_functions_injected_signal, this,
            [&] { confirmed << "capture"; });
    connect(bridge, &JavascriptObject::highlight_functions_injected_signal, this,
            [&] { confirmed << "highlight"; });
    connect(bridge, &JavascriptObject::blur_functions_injected_signal, this, [&] { confirmed << "blur"; });
    QSignalSpy loaded(&browser.view, &WebView::pageLoaded);
    QSignalSpy failed(&browser.view, &WebView::scriptInjectionFailed);
    // When the page is reported loaded, what the last stage defines is there.
    connect(&browser.view, &WebView::pageLoaded, this, [&] {
        browser.page->runJavaScript(QStringLiteral("typeof %1").arg(stageFunction), scriptWorld,
                                    [&](const QVariant &type) { stageFunctionAtLoaded = type.toString(); });
    });

    browser.view.injectScripts = true;
    browser.view.load(m_server.url(QStringLiteral("/captured.html")));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(confirmed, stages);
    QUILLET_TRY_COMPARE(stageFunctionAtLoaded, QStringLiteral("function"));

    // The program's scripts live in their own world: the site cannot see the bridge or the stage functions.
    const QString probe = QStringLiteral("typeof window.foo + ',' + typeof window.%1").arg(stageFunction);
    QCOMPARE(evaluate(browser.page, probe, scriptWorld).toString(), QStringLiteral("object,function"));
    QCOMPARE(evaluate(browser.page, probe, 0).toString(), QStringLiteral("undefined,undefined"));
    QCOMPARE(evaluate(browser.page, QStringLiteral("typeof qt"), 0).toString(), QStringLiteral("undefined"));

    // Every load runs the whole chain once more on a fresh channel; the old channel is freed.
    browser.view.reload();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 20000);
    QCOMPARE(confirmed, stages + stages);
    QUILLET_TRY_COMPARE(browser.page->findChildren<QWebChannel *>().size(), 1);
    QCOMPARE(browser.page->webChannel(), browser.page->findChild<QWebChannel *>());
    QCOMPARE(failed.count(), 0);

    // A resize runs the view's own statements in the page; none of the program's scripts fails, in
    // either mode. The probe after it runs once the resize's statements have.
    browser.view.resize(browser.view.size() + QSize(40, 30));
    QCOMPARE(evaluate(browser.page, QStringLiteral("1"), scriptWorld).toInt(), 1);
    QVERIFY2(uncaughtErrors.isEmpty(), qPrintable(uncaughtErrors.join(QLatin1Char('\n'))));
}

void TestWebView::withoutInjectionEveryLoadIsReported_data()
{
    QTest::addColumn<bool>("reachable");

    QTest::newRow("load succeeds") << true;
    QTest::newRow("load fails") << false;
}

void TestWebView::withoutInjectionEveryLoadIsReported()
{
    QFETCH(bool, reachable);

    TestBrowser browser;
    QSignalSpy loaded(&browser.view, &WebView::pageLoaded);
    QSignalSpy finished(&browser.view, &QWebEngineView::loadFinished);
    QUrl url = m_server.url(QStringLiteral("/plain.html"));
    if (!reachable) {
        LoopbackHttpServer closed;
        QVERIFY(closed.start());
        url = closed.url(QStringLiteral("/plain.html"));
    } // the server is gone: nothing listens on its port any more

    browser.view.load(url);
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QCOMPARE(finished.first().first().toBool(), reachable);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(browser.page->findChildren<QWebChannel *>().isEmpty());
}

void TestWebView::unconfirmedStageReportsTimeOut()
{
    TestBrowser browser;
    browser.view.setStageTimeout(1000);
    QSignalSpy loaded(&browser.view, &WebView::pageLoaded);
    QSignalSpy failed(&browser.view, &WebView::scriptInjectionFailed);
    QSignalSpy lateConfirmation(browser.view.bridge(), &JavascriptObject::qt_web_channel_injected_signal);

    browser.view.injectScripts = true;
    browser.view.load(m_server.url(QStringLiteral("/busy.html")));

    QUILLET_TRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("bridge"));
    // The page answers after its busy spell; the stage has been given up and the chain stays stopped.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(lateConfirmation.count(), 1, 10000);
    QCoreApplication::processEvents(); // a next stage, if one were wrongly started, is queued by now
    QCOMPARE(evaluate(browser.page, QStringLiteral("typeof getPageData"), scriptWorld).toString(),
             QStringLiteral("undefined"));
    QCOMPARE(loaded.count(), 0);

    // A reload, as the owner offers it, starts a new chain that can succeed.
    browser.view.setStageTimeout(15000);
    browser.view.load(m_server.url(QStringLiteral("/plain.html")));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(failed.count(), 1);
}

void TestWebView::bridgeGoesWithItsView()
{
    QPointer<JavascriptObject> bridge;
    QPointer<QWebChannel> channel;
    {
        TestBrowser browser;
        bridge = browser.view.bridge();
        QCOMPARE(bridge->parent(), &browser.view);
        loadInjected(browser, QStringLiteral("/plain.html"));
        channel = browser.page->findChild<QWebChannel *>();
        QVERIFY(channel);
    }
    QVERIFY(bridge.isNull());
    QVERIFY(channel.isNull());
}

void TestWebView::highlightClickReportsElement_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reportedElement");

    QTest::newRow("marked button") << "#button"
                                   << "quilletClass1-0"
                                   << ""
                                   << "#button";
    QTest::newRow("marked link, not followed") << "#link"
                                               << "quilletClass1-1"
                                               << "/other.html"
                                               << "#link";
    QTest::newRow("text inside a marked button") << "#label"
                                                 << "quilletClass1-0"
                                                 << ""
                                                 << "#button";
    QTest::newRow("marked element inside a marked button") << "#bold"
                                                           << "quilletClass1-7"
                                                           << ""
                                                           << "#bold";
    QTest::newRow("text inside a link with its mark attribute") << "#icon"
                                                                << "quilletClass2-3"
                                                                << "/third.html"
                                                                << "#marked";
    // The screen's declared roots are attached open; a link in one the page declared closed stays put
    // like the others, its host reported.
    QTest::newRow("link in a closed shadow root, not followed") << "#closed-host"
                                                                << "quilletClass2-9"
                                                                << ""
                                                                << "#closed-host";
}

void TestWebView::highlightClickReportsElement()
{
    QFETCH(QString, target);
    QFETCH(QString, className);
    QFETCH(QString, link);
    QFETCH(QString, reportedElement);

    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/captured.html"));
    browser.view.setHighlightElement(true);
    QUILLET_TRY_VERIFY(evaluate(browser.page, QStringLiteral("highlightElement"), scriptWorld).toBool());
    QSignalSpy clicked(&browser.view, &WebView::elementClicked);
    QSignalSpy finished(&browser.view, &QWebEngineView::loadFinished);

    // An unmarked element reports nothing; the marked one clicked after it is the first report.
    click(&browser.view, elementRect(browser.page, QStringLiteral("#plain")).center());
    click(&browser.view, elementRect(browser.page, target).topLeft() + QPoint(3, 3));

    QUILLET_TRY_COMPARE(clicked.count(), 1);
    const QList<QVariant> arguments = clicked.first();
    QCOMPARE(arguments.at(0).toString(), className);
    QCOMPARE(arguments.at(1).toString(), link.isEmpty() ? QString() : m_server.url(link).toString());
    QCOMPARE(arguments.at(2).toRect(), elementRect(browser.page, reportedElement));
    QCOMPARE(browser.view.url().path(), QStringLiteral("/captured.html"));
    QCOMPARE(finished.count(), 0);
}

void TestWebView::elementFollowerReportsPosition_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("position");
    QTest::addColumn<QRect>("afterScroll");

    QTest::newRow("element in the page")
        << "quilletClass1-0" << QRect(40, 30, 200, 50) << QRect(40, -70, 200, 50);
    // The frame's offset is taken once, when the follower starts.
    QTest::newRow("element in a frame, offset by the frame")
        << "quilletClass1-9" << QRect(410, 220, 50, 20) << QRect(410, 220, 50, 20);
    QTest::newRow("mark attribute in the page")
        << "quilletClass2-3" << QRect(40, 200, 150, 30) << QRect(40, 100, 150, 30);
    QTest::newRow("mark attribute in a frame")
        << "quilletClass2-8" << QRect(410, 260, 60, 20) << QRect(410, 260, 60, 20);
}

void TestWebView::elementFollowerReportsPosition()
{
    QFETCH(QString, className);
    QFETCH(QRect, position);
    QFETCH(QRect, afterScroll);

    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/captured.html"));
    QSignalSpy moved(&browser.view, &WebView::elementPositionChanged);
    auto reported = [&moved](int index) {
        const QList<QVariant> values = moved.at(index);
        return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
    };

    // A class that would break out of a quoted script string finds nothing and runs nothing.
    browser.view.showStepHighlightWidget(QStringLiteral("x'), document.title = ('owned"));
    browser.view.showStepHighlightWidget(QStringLiteral("x'; document.title = 'owned'; var z = '"));
    browser.view.showStepHighlightWidget(QStringLiteral("a\\\"b.c[d]"));
    browser.view.showStepHighlightWidget(className);
    QUILLET_TRY_COMPARE(moved.count(), 1);
    QCOMPARE(reported(0), position);
    QCOMPARE(browser.view.title(), QStringLiteral("Captured"));

    // Scrolling the page moves the element.
    browser.page->runJavaScript(QStringLiteral("window.scrollTo(0, 100);"));
    QUILLET_TRY_VERIFY(moved.count() >= 2);
    QUILLET_TRY_COMPARE(reported(moved.count() - 1), afterScroll);
}

void TestWebView::followerComesBackWithResize()
{
    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/captured.html"));
    QSignalSpy moved(&browser.view, &WebView::elementPositionChanged);
    QSignalSpy resized(&browser.view, &WebView::pageResized);

    browser.view.showStepHighlightWidget(QStringLiteral("quilletClass1-0"));
    QUILLET_TRY_COMPARE(moved.count(), 1);
    browser.view.removeStepHighlightWidget();
    QUILLET_TRY_VERIFY(
        !evaluate(browser.page, QStringLiteral("window.currentHighlightListener"), scriptWorld).toBool());

    // The stored class is followed again after a resize, which also reports the resize itself.
    browser.view.resize(700, 500);
    QUILLET_TRY_COMPARE(resized.count(), 1);
    QUILLET_TRY_VERIFY(moved.count() >= 2);
    QUILLET_TRY_VERIFY(
        evaluate(browser.page, QStringLiteral("typeof window.currentHighlightListener"), scriptWorld)
            .toString() == QLatin1String("function"));
    const QList<QVariant> last = moved.constLast();
    QCOMPARE(QRect(last[0].toInt(), last[1].toInt(), last[2].toInt(), last[3].toInt()),
             QRect(40, 30, 200, 50));
}

void TestWebView::imageWaitYieldsOneSignal()
{
    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/captured.html"));
    QSignalSpy canGrab(&browser.view, &WebView::canGrabPageImage);
    QSignalSpy pageConfirmed(browser.view.bridge(), &JavascriptObject::ok_to_capture_image_signal);

    browser.view.startCaptureImageWait();
    browser.view.startCaptureImageWait();
    browser.view.disableSpotlightElement();
    QUILLET_TRY_COMPARE(pageConfirmed.count(), 1);
    QCOMPARE(canGrab.count(), 1);

    // A confirmation while no wait is armed is ignored.
    browser.view.disableSpotlightElement();
    QUILLET_TRY_COMPARE(pageConfirmed.count(), 2);
    QCOMPARE(canGrab.count(), 1);

    // A wait armed between two requests takes the answer to the later one, not the earlier one
    // (which may predate masks put on the page meanwhile).
    int confirmedAtGrab = -1;
    connect(&browser.view, &WebView::canGrabPageImage, this,
            [&] { confirmedAtGrab = pageConfirmed.count(); });
    browser.view.disableSpotlightElement();
    browser.view.startCaptureImageWait();
    browser.view.disableSpotlightElement();
    QUILLET_TRY_COMPARE(pageConfirmed.count(), 4);
    QUILLET_TRY_COMPARE(canGrab.count(), 2);
    // The view hears each confirmation before the spy does: 3 means "during the fourth".
    QCOMPARE(confirmedAtGrab, 3);
}

void TestWebView::controlsReachThePage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");

    const QString overflow = QStringLiteral("document.documentElement.style.overflow");
    const QString overlays =
        QStringLiteral("String(document.querySelectorAll('.quillet-blur-overlay').length)");
    QTest::newRow("scroll bars hidden") << "hideScrollbars" << overflow << "hidden";
    QTest::newRow("scroll bars shown") << "showScrollbars" << overflow << "";
    QTest::newRow("spotlight on") << "spotlight" << overlays << "4";
    QTest::newRow("spotlight off") << "spotlightOff" << overlays << "0";
}

void TestWebView::controlsReachThePage()
{
    QFETCH(QString, operation);
    QFETCH(QString, probe);
    QFETCH(QString, expected);

    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/captured.html"));

    if (operation == QLatin1String("hideScrollbars")) {
        browser.view.setScrollbarsForCapture(false);
    } else if (operation == QLatin1String("showScrollbars")) {
        browser.view.setScrollbarsForCapture(false);
        QUILLET_TRY_COMPARE(evaluate(browser.page, probe).toString(), QStringLiteral("hidden"));
        browser.view.setScrollbarsForCapture(true);
    } else {
        browser.view.enableSpotlightElement(QStringLiteral("quilletClass1-0"), QColor(10, 20, 30, 0), 0.5, 4);
        if (operation == QLatin1String("spotlightOff")) {
            QUILLET_TRY_COMPARE(evaluate(browser.page, probe).toString(), QStringLiteral("4"));
            browser.view.disableSpotlightElement();
        }
    }
    QUILLET_TRY_COMPARE(evaluate(browser.page, probe).toString(), expected);
}

void TestWebView::screenScrollsInnerElementsWhereTheyWere_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QPoint>("scrolled");
    // The list sits in a component's open shadow root, as the screen declares it.
    QTest::addColumn<bool>("inShadowRoot");

    QTest::newRow("down") << QByteArray("0 500") << QPoint(0, 500) << false;
    QTest::newRow("across") << QByteArray("120 0") << QPoint(120, 0) << false;
    QTest::newRow("both") << QByteArray("40 60") << QPoint(40, 60) << false;
    // As far as the element scrolls (-1), as the browser would have it.
    QTest::newRow("past the end") << QByteArray("0 99999") << QPoint(0, -1) << false;
    QTest::newRow("no number") << QByteArray("down there") << QPoint(0, 0) << false;
    QTest::newRow("in a shadow root") << QByteArray("40 60") << QPoint(40, 60) << true;
}

// The editor shows a screen's side list scrolled where the user had it when the page was captured.
void TestWebView::screenScrollsInnerElementsWhereTheyWere()
{
    QFETCH(QByteArray, mark);
    QFETCH(QPoint, scrolled);
    QFETCH(bool, inShadowRoot);

    const QByteArray list = "<div id=\"side\" data-quillet-scroll=\"" + mark +
                            "\" style=\"width:200px;height:100px;overflow:auto\">"
                            "<div style=\"width:600px;height:1600px\">list</div></div>";
    m_server.setRoute(QStringLiteral("/scrolled.html"), 200,
                      "<!DOCTYPE html><html><head><title>Scrolled</title></head><body>" +
                          (inShadowRoot ? "<side-list id=\"host\"><template shadowrootmode=\"open\">" + list +
                                              "</template></side-list>"
                                        : list) +
                          "</body></html>");
    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/scrolled.html"));
    const QString position =
        evaluate(browser.page,
                 QStringLiteral("(function () { const host = document.getElementById('host');"
                                " const side = (host ? host.shadowRoot : document).getElementById('side');"
                                " return side.scrollLeft + ',' + side.scrollTop + ','"
                                " + (side.scrollHeight - side.clientHeight); })()"),
                 scriptWorld)
            .toString();
    const QString farthest = position.section(QLatin1Char(','), 2);
    QCOMPARE(position.section(QLatin1Char(','), 0, 1),
             QStringLiteral("%1,%2")
                 .arg(scrolled.x())
                 .arg(scrolled.y() < 0 ? farthest : QString::number(scrolled.y())));
}

// A stored screen marks the elements a page's script nested where markup cannot hold them (here a block
// in a paragraph, which the parser put after it, and a form in a form); the editor shows them where the
// page had them, with the page's own scripts off, whatever names the page gives its form's fields.
void TestWebView::screenKeepsNestingMarkupCannotHold_data()
{
    QTest::addColumn<QByteArray>("fields");

    QTest::newRow("plain") << QByteArray("<input name=\"email\">");
    QTest::newRow("form fields named after the members the repair reads") << QByteArray(
        "<input name=\"getAttribute\"><input name=\"appendChild\"><input name=\"parentElement\">"
        "<input name=\"removeAttribute\"><input name=\"children\">");
}

void TestWebView::screenKeepsNestingMarkupCannotHold()
{
    QFETCH(QByteArray, fields);

    m_server.setRoute(QStringLiteral("/nesting.html"), 200,
                      "<!DOCTYPE html><html><head><title>Nesting</title></head>"
                      "<body data-sf-nesting-track-id=\"1\" style=\"margin:0\">"
                      "<p id=\"para\" data-sf-nesting-track-id=\"1.1\" style=\"width:300px;margin:0\">"
                      "<div id=\"built\" data-sf-nesting-track-id=\"1.1.1\" style=\"height:40px\"></div>"
                      "</p><form id=\"outer\" data-sf-nesting-track-id=\"1.2\">" +
                          fields +
                          "</form><form id=\"inner\" data-sf-nesting-track-id=\"1.2.1\"></form>"
                          "<p data-sf-nesting-track-id=\"1.3\">after</p></body></html>");
    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/nesting.html"));
    const QString parents =
        evaluate(browser.page,
                 QStringLiteral(
                     "(function () {"
                     " var parent = Object.getOwnPropertyDescriptor(Node.prototype, 'parentElement').get;"
                     " var id = Object.getOwnPropertyDescriptor(Element.prototype, 'id').get;"
                     " return [id.call(parent.call(%1)), id.call(parent.call(%2)),"
                     " Document.prototype.querySelectorAll.call(document,"
                     " '[data-sf-nesting-track-id]').length].join(' '); })()")
                     .arg(byId(QStringLiteral("built")), byId(QStringLiteral("inner"))),
                 scriptWorld)
            .toString();
    QCOMPARE(parents, QStringLiteral("para outer 0"));
    QCOMPARE(boxOf(browser.page, byId(QStringLiteral("para"))), QStringLiteral("0,0 300x40"));
    QCOMPARE(boxOf(browser.page, byId(QStringLiteral("built"))), QStringLiteral("0,0 300x40"));
}

// A page's names never change what the editor's scripts do: the element under the mouse is masked, a
// click reports it, the step's element is followed, and the spotlight frames it.
void TestWebView::pageNamesKeepTheEditorWorking_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("className");

    QTest::newRow("form field named closest") << "closest"
                                              << "quilletClass3-1";
    QTest::newRow("form field named getBoundingClientRect") << "rect"
                                                            << "quilletClass3-2";
    QTest::newRow("form field named scrollIntoView") << "scroll"
                                                     << "quilletClass3-3";
    QTest::newRow("form field named nodeType") << "type"
                                               << "quilletClass3-4";
}

void TestWebView::pageNamesKeepTheEditorWorking()
{
    QFETCH(QString, id);
    QFETCH(QString, className);

    TestBrowser browser(true);
    loadInjected(browser, QStringLiteral("/named-fields.html"));
    browser.view.setHighlightElement(true);
    QUILLET_TRY_VERIFY(evaluate(browser.page, QStringLiteral("highlightElement"), scriptWorld).toBool());
    const QString box = boxOf(browser.page, byId(id));
    const QStringList place = box.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
    const QPoint corner(place.value(0).toInt() + 3, place.value(1).toInt() + 3);

    QSignalSpy clicked(&browser.view, &WebView::elementClicked);
    click(&browser.view, corner);
    QUILLET_TRY_COMPARE(clicked.count(), 1);
    const QRect reported = clicked.first().at(2).toRect();
    QCOMPARE(clicked.first().at(0).toString(), className);
    QCOMPARE(QStringLiteral("%1,%2 %3x%4")
                 .arg(reported.left())
                 .arg(reported.top())
                 .arg(reported.width())
                 .arg(reported.height()),
             box);

    QSignalSpy moved(&browser.view, &WebView::elementPositionChanged);
    browser.view.showStepHighlightWidget(className);
    QUILLET_TRY_COMPARE(moved.count(), 1);
    const QList<QVariant> position = moved.first();
    QCOMPARE(QStringLiteral("%1,%2 %3x%4")
                 .arg(position[0].toInt())
                 .arg(position[1].toInt())
                 .arg(position[2].toInt())
                 .arg(position[3].toInt()),
             box);

    // Clicking a step's element took the masks off; moving off it and back masks it again.
    const QString mask = QStringLiteral(
        "Document.prototype.getElementsByClassName.call(document, 'quillet-highlight-wrap')[0]");
    const QString hovered = QStringLiteral("Element.prototype.matches.call(%1, ':hover')").arg(byId(id));
    QTest::mouseMove(browser.view.focusProxy(), QPoint(5, 5));
    QUILLET_TRY_VERIFY(!evaluate(browser.page, hovered, scriptWorld).toBool());
    QTest::mouseMove(browser.view.focusProxy(), corner);
    QUILLET_TRY_COMPARE(boxOf(browser.page, mask), box);

    // The spotlight frames the element: the overlay on its left is as wide as the element is far from the
    // view's edge, and as high as the element.
    browser.view.enableSpotlightElement(className, QColor(10, 20, 30, 0), 0.5, 4);
    QUILLET_TRY_COMPARE(
        boxOf(browser.page, byId(QStringLiteral("quillet_spotlight_left_div"))).section(QLatin1Char(' '), 1),
        place.value(0) + QLatin1Char('x') + box.section(QLatin1Char('x'), 1));
}

QTEST_MAIN(TestWebView)
#include "TestWebView.moc"
