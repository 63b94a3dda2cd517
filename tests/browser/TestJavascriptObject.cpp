/*
 * Tests the page bridge object, first through direct calls and its signals, then inside a loaded
 * web page through a harness that injects the bridge and the capture scripts. The direct tests
 * cover the cookie list, string escaping for script text, class names from clicks, control calls
 * that re-emit as signals, and captured texts rebuilt from slices and repeats. The page tests
 * drive fetches from page script through the bridge to the local server and back, check that a
 * fetch is only done while a capture runs and only for http and https, that the visited site's
 * main world can't see the bridge, and that log output never holds bodies, header values or
 * cookies. A single server is shared and its "/" page records what the site's own script could
 * see.
 */
#include <climits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "PageHarness.h"
#include "browser/JavascriptObject.h"

class TestJavascriptObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsTheFirstCookieOfAnIdentifier();
    void escapeForJavaScript_data();
    void escapeForJavaScript();
    void elementClassFromClick_data();
    void elementClassFromClick();
    void programCallsBecomeSignals_data();
    void programCallsBecomeSignals();
    void spotlightPassesTheExplicitAlpha();
    void textsArriveInSlicesAndRepeats_data();
    void textsArriveInSlicesAndRepeats();
    void fetchAnswersReachThePage();
    void fetchesAreRefusedOutsideACaptureAndForOtherSchemes_data();
    void fetchesAreRefusedOutsideACaptureAndForOtherSchemes();
    void siteScriptsCannotReachTheBridge();
    void traceHoldsNoBodiesHeadersOrCookies();

private:
    LoopbackHttpServer m_server;
};

void TestJavascriptObject::initTestCase()
{
    QVERIFY(m_server.start());
    // The site's inline script records whether "foo" and "qt" exist when it runs; the isolation
    // test reads this record back.
    m_server.setRoute(QStringLiteral("/"), 200,
                      "<!DOCTYPE html><html><head><title>t</title>"
                      "<script>window.siteSaw = typeof window.foo + ',' + typeof window.qt;</script>"
                      "</head><body><p>page</p></body></html>");
    m_server.setRoute(QStringLiteral("/image.png"), 200, "png-bytes", "image/png");
}

// Cookies with the same name, domain and path count as one: the first stays and later ones are
// dropped, while the same name on another path is kept as a separate entry.
void TestJavascriptObject::keepsTheFirstCookieOfAnIdentifier()
{
    JavascriptObject bridge(nullptr);
    QNetworkCookie first("id", "one");
    first.setDomain(QStringLiteral("example.test"));
    first.setPath(QStringLiteral("/"));
    QNetworkCookie second("id", "two");
    second.setDomain(QStringLiteral("example.test"));
    second.setPath(QStringLiteral("/"));
    QNetworkCookie otherPath("id", "three");
    otherPath.setDomain(QStringLiteral("example.test"));
    otherPath.setPath(QStringLiteral("/app"));

    bridge.addCookie(first);
    bridge.addCookie(second);
    bridge.addCookie(otherPath);
    QCOMPARE(bridge.cookies().size(), 2);
    QCOMPARE(bridge.cookies().at(0).value(), QByteArray("one"));
    QCOMPARE(bridge.cookies().at(1).value(), QByteArray("three"));
}

// Each row maps raw text to the form that can go inside a quoted script string: backslash, both
// quote kinds, CR, LF and U+2028 are escaped, and a backslash doubles to two.
void TestJavascriptObject::escapeForJavaScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << "abc"
                           << "abc";
    QTest::newRow("line ends") << "a\nb\rc"
                               << "a\\nb\\rc";
    QTest::newRow("quotes") << "it's \"x\""
                            << "it\\'s \\\"x\\\"";
    QTest::newRow("backslash") << "c:\\dir"
                               << "c:\\\\dir";
    QTest::newRow("line separator") << QString(QChar(0x2028)) << "\\u2028";
}

void TestJavascriptObject::escapeForJavaScript()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(JavascriptObject::escapeForJavaScript(text), escaped);
}

// The reported class is the first whitespace-separated token that starts with the case-sensitive
// "quilletClass" prefix, or an empty string when no token does; runs of blanks are allowed between
// tokens.
void TestJavascriptObject::elementClassFromClick_data()
{
    QTest::addColumn<QString>("classAttribute");
    QTest::addColumn<QString>("className");

    QTest::newRow("first marked class wins") << "a quilletClass3-17 b quilletClass5-2"
                                             << "quilletClass3-17";
    QTest::newRow("empty attribute") << ""
                                     << "";
    QTest::newRow("no marked class") << "button primary"
                                     << "";
    QTest::newRow("double blank") << "a  quilletClass1-0"
                                  << "quilletClass1-0";
    QTest::newRow("case matters") << "QuilletClass1-0 quilletclass1-1"
                                  << "";
    // Screens captured now report the mark of its own attribute, alone.
    QTest::newRow("mark attribute") << "quilletClass12-3"
                                    << "quilletClass12-3";
}

void TestJavascriptObject::elementClassFromClick()
{
    QFETCH(QString, classAttribute);
    QFETCH(QString, className);

    JavascriptObject bridge(nullptr);
    QSignalSpy clicked(&bridge, &JavascriptObject::elementClicked);
    // The click's position and size arrive as four separate numbers and are emitted as one QRect
    // with the page URL.
    bridge.onElementClicked(classAttribute, QStringLiteral("https://example.test/"), 10, 20, 30, 40);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(0).toString(), className);
    QCOMPARE(clicked.first().at(1).toString(), QStringLiteral("https://example.test/"));
    QCOMPARE(clicked.first().at(2).toRect(), QRect(10, 20, 30, 40));
}

void TestJavascriptObject::programCallsBecomeSignals_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("highlight on") << 0 << QByteArray("enableHighlightSignal");
    QTest::newRow("highlight off") << 1 << QByteArray("disableHighlightSignal");
    QTest::newRow("scroll bars on") << 2 << QByteArray("enableScrollbarsForCaptureSignal");
    QTest::newRow("scroll bars off") << 3 << QByteArray("disableScrollbarsForCaptureSignal");
    QTest::newRow("clear masks") << 4 << QByteArray("clearAllMasksSignal");
    QTest::newRow("spotlight off") << 5 << QByteArray("disableSpotlightElementSignal");
}

void TestJavascriptObject::programCallsBecomeSignals()
{
    QFETCH(int, call);
    QFETCH(QByteArray, expected);

    JavascriptObject bridge(nullptr);
    // The order of this list matches the switch cases below, so each row's "call" index triggers
    // the signal named in its "expected" column.
    const QList<QByteArray> names = {"enableHighlightSignal",
                                     "disableHighlightSignal",
                                     "enableScrollbarsForCaptureSignal",
                                     "disableScrollbarsForCaptureSignal",
                                     "clearAllMasksSignal",
                                     "disableSpotlightElementSignal"};
    QList<QSignalSpy *> spies;
    for (const QByteArray &name : names)
        spies.append(new QSignalSpy(&bridge, QByteArray("2" + name + "()").constData()));

    switch (call) {
    case 0:
        bridge.setHighlightElement(true);
        break;
    case 1:
        bridge.setHighlightElement(false);
        break;
    case 2:
        bridge.setScrollbarsForCapture(true);
        break;
    case 3:
        bridge.setScrollbarsForCapture(false);
        break;
    case 4:
        bridge.clearAllMasks();
        break;
    case 5:
        bridge.disableSpotlightElement();
        break;
    }
    // Each call must fire its own signal exactly once and none of the other five.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(spies.at(i)->count(), names.at(i) == expected ? 1 : 0);
    qDeleteAll(spies);
}

// The colour's own alpha of 0 is ignored: the signal carries its red, green and blue, then the
// separate 0.65 alpha, then the last number (7), unchanged.
void TestJavascriptObject::spotlightPassesTheExplicitAlpha()
{
    JavascriptObject bridge(nullptr);
    QSignalSpy spotlight(&bridge, &JavascriptObject::enableSpotlightElementSignal);
    bridge.enableSpotlightElement(QStringLiteral("quilletClass1-4"), QColor(10, 20, 30, 0), 0.65, 7);
    QCOMPARE(spotlight.count(), 1);
    const QList<QVariant> values = spotlight.first();
    QCOMPARE(values.at(0).toString(), QStringLiteral("quilletClass1-4"));
    QCOMPARE(values.at(1).toInt(), 10);
    QCOMPARE(values.at(2).toInt(), 20);
    QCOMPARE(values.at(3).toInt(), 30);
    QCOMPARE(values.at(4).toDouble(), 0.65);
    QCOMPARE(values.at(5).toInt(), 7);
}

void TestJavascriptObject::textsArriveInSlicesAndRepeats_data()
{
    QTest::addColumn<int>("slicedText");
    QTest::addColumn<QList<int>>("repeat");
    QTest::addColumn<QString>("upload");

    // The upload copy: "U:", a repeat of the captured text "ab<p>x</p>cd" (index, source, start,
    // length), "!". A slice or repeat outside the texts fails the capture instead of handing on a cut text.
    QTest::newRow("body repeated") << 1 << QList<int>{1, 0, 2, 8} << "U:<p>x</p>!";
    // Text 0 is "ab<p>x" + "</p>cd" = "ab<p>x</p>cd", 12 characters. A repeat of start 0 and
    // length 12 copies it all, start 12 with length 0 adds nothing, and start 5 with length 8
    // fails because 5 + 8 = 13 > 12.
    QTest::newRow("whole text repeated") << 1 << QList<int>{1, 0, 0, 12} << "U:ab<p>x</p>cd!";
    QTest::newRow("empty repeat at the end") << 1 << QList<int>{1, 0, 12, 0} << "U:!";
    QTest::newRow("past the end") << 1 << QList<int>{1, 0, 5, 8} << "ERROR";
    QTest::newRow("negative start") << 1 << QList<int>{1, 0, -1, 2} << "ERROR";
    QTest::newRow("negative length") << 1 << QList<int>{1, 0, 2, -1} << "ERROR";
    // A start of 2 plus INT_MAX overflows int, and the row expects a rejection rather than an
    // overflow wrapping to a small length.
    QTest::newRow("length beyond any int") << 1 << QList<int>{1, 0, 2, INT_MAX} << "ERROR";
    // A repeat into text 1 taken from text 1 itself is refused, and so are targets or sources
    // outside texts 0 to 2.
    QTest::newRow("repeat of itself") << 1 << QList<int>{1, 1, 0, 1} << "ERROR";
    QTest::newRow("no such text") << 1 << QList<int>{3, 0, 0, 1} << "ERROR";
    QTest::newRow("no such source") << 1 << QList<int>{1, -1, 0, 1} << "ERROR";
    QTest::newRow("slice of no such text") << 3 << QList<int>{1, 0, 2, 8} << "ERROR";
}

void TestJavascriptObject::textsArriveInSlicesAndRepeats()
{
    QFETCH(int, slicedText);
    QFETCH(QList<int>, repeat);
    QFETCH(QString, upload);

    JavascriptObject bridge(nullptr);
    QSignalSpy received(&bridge, &JavascriptObject::htmlStringReceived);
    // Parts for the same index are appended in order of arrival; text 2 holds the style text and
    // is reported third.
    bridge.receiveHtmlPart(0, QStringLiteral("ab<p>x"));
    bridge.receiveHtmlPart(0, QStringLiteral("</p>cd"));
    bridge.receiveHtmlPart(slicedText, QStringLiteral("U:"));
    bridge.receiveHtmlRepeat(repeat.at(0), repeat.at(1), repeat.at(2), repeat.at(3));
    bridge.receiveHtmlPart(1, QStringLiteral("!"));
    bridge.receiveHtmlPart(2, QStringLiteral("style"));
    bridge.receiveHtmlEnd();
    // Even a failed capture emits exactly one signal at the end, with all three texts replaced by
    // "ERROR".
    QCOMPARE(received.count(), 1);
    const bool failed = upload == QLatin1String("ERROR");
    // On success the signal holds text 0, the upload copy and the style text; with the start-2,
    // length-8 row the copy is "U:" + "<p>x</p>" + "!".
    QCOMPARE(received.first(), QList<QVariant>({failed ? upload : QStringLiteral("ab<p>x</p>cd"), upload,
                                                failed ? upload : QStringLiteral("style")}));

    // The next capture starts whole again.
    bridge.receiveHtmlPart(0, QStringLiteral("next"));
    // The repeat copies from "next" at start 1 for 2 characters, giving "ex", and text 2 is
    // reported empty because nothing was sent for it.
    bridge.receiveHtmlRepeat(1, 0, 1, 2);
    bridge.receiveHtmlEnd();
    QCOMPARE(received.count(), 2);
    QCOMPARE(received.last(), QList<QVariant>({"next", "ex", ""}));
}

// Answers are statements run in the page; awkward header and error texts must arrive unchanged.
void TestJavascriptObject::fetchAnswersReachThePage()
{
    PageHarness harness;
    QVERIFY(harness.load(m_server.url()));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    // callbackMap comes from the injected capture script, and the downloader's answers reach the
    // page through it. Each waiting id here stores either its status, two headers and body, or its
    // error message in window.answers.
    harness.evaluate(QStringLiteral(
        "window.answers = {};"
        "function keep(id) {"
        "  callbackMap[id] = { url: 'x', resolve: r => r.text().then(t => answers[id] = { status: r.status,"
        "      one: r.headers.get('x-one'), two: r.headers.get('x-two'), body: t }),"
        "    reject: e => answers[id] = { error: e.message } };"
        "}"
        "keep(41); keep(42); true;"));
    // The header text mixes both quote kinds and a backslash, and the page must read it back
    // unchanged through Response.headers.
    harness.bridge()->downloadAccepted(41, QString::fromLatin1(QByteArray("hello body").toBase64()), 203,
                                       "X-One: it's \"quoted\" \\ here\r\nX-Two: v2\r\n");
    // A newline and single quotes in the error text must reach the page's Error message unchanged.
    harness.bridge()->downloadRejected(42, QStringLiteral("Host said 'no'\nsecond line"));
    // An id the page does not wait for is ignored.
    harness.bridge()->downloadAccepted(43, QString(), 200, QByteArray());

    // Exactly two entries show that the answer for id 43 reached no callback and created no entry.
    QUILLET_TRY_VERIFY(harness.evaluate(QStringLiteral("Object.keys(answers).length")).toInt() == 2);
    const QVariantMap answers = harness.evaluate(QStringLiteral("answers")).toMap();
    const QVariantMap resolved = answers.value(QStringLiteral("41")).toMap();
    QCOMPARE(resolved.value(QStringLiteral("status")).toInt(), 203);
    QCOMPARE(resolved.value(QStringLiteral("one")).toString(), QStringLiteral("it's \"quoted\" \\ here"));
    QCOMPARE(resolved.value(QStringLiteral("two")).toString(), QStringLiteral("v2"));
    QCOMPARE(resolved.value(QStringLiteral("body")).toString(), QStringLiteral("hello body"));
    QCOMPARE(answers.value(QStringLiteral("42")).toMap().value(QStringLiteral("error")).toString(),
             QStringLiteral("Host said 'no'\nsecond line"));
    // The page's console must not report a script error, which would point to an answer statement
    // that did not parse.
    QVERIFY(!harness.page()->messages.join('\n').contains(QLatin1String("error:")));
}

void TestJavascriptObject::fetchesAreRefusedOutsideACaptureAndForOtherSchemes_data()
{
    QTest::addColumn<bool>("captureRunning");
    QTest::addColumn<QString>("address"); // "%1" is the server's origin
    QTest::addColumn<QString>("outcome");

    QTest::newRow("capture running, http") << true << "%1/image.png"
                                           << "resolved 200 png-bytes";
    QTest::newRow("no capture running") << false << "%1/image.png"
                                        << "rejected No capture is running";
    QTest::newRow("file address") << true << "file:///etc/hostname"
                                  << "rejected Only http and https addresses are fetched";
    QTest::newRow("data address") << true << "data:text/plain,hi"
                                  << "rejected Only http and https addresses are fetched";
}

void TestJavascriptObject::fetchesAreRefusedOutsideACaptureAndForOtherSchemes()
{
    QFETCH(bool, captureRunning);
    QFETCH(QString, address);
    QFETCH(QString, outcome);

    PageHarness harness;
    QVERIFY(harness.load(m_server.url()));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    if (captureRunning)
        harness.bridge()->beginCapture();
    m_server.clearRequests();

    // The address is wrapped in a one-element JSON array and the brackets are then cut off,
    // leaving a quoted and escaped string literal to put into the script.
    harness.evaluate(QStringLiteral("window.outcome = '';"
                                    "foo.fetchQtAsync(%1).then("
                                    "  r => r.text().then(t => outcome = 'resolved ' + r.status + ' ' + t),"
                                    "  e => outcome = 'rejected ' + e.message); true;")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString(address).replace(
                                                                  QLatin1String("%1"), m_server.origin())})
                                                    .toJson(QJsonDocument::Compact))
                                  .mid(1)
                                  .chopped(1)));
    QUILLET_TRY_VERIFY(!harness.evaluate(QStringLiteral("outcome")).toString().isEmpty());
    QCOMPARE(harness.evaluate(QStringLiteral("outcome")).toString(), outcome);
    // The server must see the image request only when the fetch resolved; refused fetches never
    // leave the bridge.
    QCOMPARE(m_server.requestCount(QStringLiteral("/image.png")), outcome.startsWith("resolved") ? 1 : 0);
}

// The visited site runs in the main world: neither the bridge nor the program's scripts are there.
void TestJavascriptObject::siteScriptsCannotReachTheBridge()
{
    PageHarness harness;
    QVERIFY(harness.load(m_server.url()));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    harness.bridge()->beginCapture();
    m_server.clearRequests();

    // The probe joins the main world's view of the bridge names, the program's script globals and
    // the default Trusted Types policy with the value the site's script recorded.
    const QString probe = QStringLiteral(
        "[typeof window.foo, typeof window.qt, typeof window.getPageData, typeof window.singlefile,"
        " typeof window.resolveDownloadFetchQt, String(window.trustedTypes && trustedTypes.defaultPolicy),"
        " window.siteSaw].join(',')");
    QCOMPARE(harness.evaluate(probe, QWebEngineScript::MainWorld).toString(),
             QStringLiteral("undefined,undefined,undefined,undefined,undefined,null,undefined,undefined"));
    // The same name is an object in the bridge's own script world, so the bridge was injected; it
    // is only hidden from the site.
    QCOMPARE(harness.evaluate(QStringLiteral("typeof window.foo"), JavascriptObject::scriptWorld).toString(),
             QStringLiteral("object"));
    QCOMPARE(m_server.requestCount(), 0);
}

namespace {
// Points at the current test's line list while a capture of log output is running, and is null
// otherwise, so keepTrace drops messages outside that window.
QStringList *tracedLines = nullptr;
void keepTrace(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (tracedLines)
        tracedLines->append(message);
}
} // namespace

void TestJavascriptObject::traceHoldsNoBodiesHeadersOrCookies()
{
    LoopbackHttpServer::Response secret;
    secret.headers = {{"Content-Type", "text/plain"}, {"X-Private", "hidden-header-value"}};
    secret.body = "private-body-content";
    m_server.setRoute(QStringLiteral("/private.txt"), secret);

    PageHarness harness;
    QVERIFY(harness.load(m_server.url()));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    QNetworkCookie cookie("session", "cookie-secret-value");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    harness.bridge()->addCookie(cookie);
    harness.bridge()->beginCapture();

    QStringList lines;
    tracedLines = &lines;
    // The previous handler is kept and put back after the fetch, so log capture covers only the
    // traffic of this fetch.
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    harness.evaluate(QStringLiteral("window.got = '';"
                                    "foo.fetchQtAsync(location.origin + '/private.txt').then(r => r.text())"
                                    "  .then(t => got = t); true;"));
    // The wait ends when the page has received the body, or after 10 s.
    BrowserTestKit::pollUntil(
        [&harness] { return !harness.evaluate(QStringLiteral("got")).toString().isEmpty(); }, 10000);
    qInstallMessageHandler(previous);
    tracedLines = nullptr;

    QCOMPARE(harness.evaluate(QStringLiteral("got")).toString(), QStringLiteral("private-body-content"));
    // The cookie added to the bridge is sent with the fetch, so the secret value really passed
    // through the code whose log output is checked below.
    QCOMPARE(m_server.requests().last().header("Cookie"), QByteArray("session=cookie-secret-value"));
    // The trace must at least name the requested path, so log capture worked and the check for
    // secrets below is not trivially met.
    QVERIFY(lines.join('\n').contains(QLatin1String("/private.txt")));
    const QStringList everything = lines + harness.page()->messages;
    // Neither the logs nor the page console may hold the body, its Base64 form, the private header
    // value or the cookie value.
    for (const QString &secretText :
         {QStringLiteral("private-body-content"),
          QString::fromLatin1(QByteArray("private-body-content").toBase64()),
          QStringLiteral("hidden-header-value"), QStringLiteral("cookie-secret-value")})
        QVERIFY2(!everything.join('\n').contains(secretText), qPrintable(secretText));
}

QTEST_MAIN(TestJavascriptObject)
#include "TestJavascriptObject.moc"
