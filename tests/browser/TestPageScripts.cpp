/*
 * Qt Test suite that loads small pages, served by two loopback servers on different origins, into
 * a PageHarness and checks what the injected capture, highlight, blur and cleaner scripts do with
 * them. Most tests inject the bridge and capture scripts, then run getPageData through the bridge.
 * They inspect the three texts that htmlStringReceived delivers (the captured page, its upload
 * copy and the root style), often parsing them back inside the page with evaluateOnSaved. Two
 * harnesses are made lazily and reused: one for rows that only call script functions on documents
 * they parse, one for rows that load their own page. The last tests run PageCleaner on large files
 * in temporary folders.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "PageHarness.h"
#include "TestFiles.h"
#include "TestImages.h"
#include "browser/JavascriptObject.h"
#include "browser/PageCleaner.h"
#include "model/ScreenPolicy.h"

using TestSupport::pngImage;

namespace {

// Builds a JavaScript string literal for any text. A one-element JSON array is serialised
// compactly and its brackets are cut off, leaving a quoted JSON string, which scripts accept as a
// literal. For example, the text a"b becomes ["a\"b"], then "a\"b". Quotes, backslashes and line
// breaks in saved pages therefore cannot end the literal early.
QString jsString(const QString &text)
{
    // mid(1) drops the leading '[' and chopped(1) the trailing ']'; the quotes stay, so callers
    // splice the result into a script without adding their own.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// Runs `script`, a function body that returns its answer, in the harness's page with `saved` the document
// read back from a saved page's text.
QVariant evaluateOnSaved(PageHarness &harness, const QString &html, const QString &script)
{
    // The saved text becomes a DOMParser document inside the live page, so the checking script
    // runs with the live page's engine but never touches the live document unless it asks for
    // `document`.
    return harness.evaluate(
        QStringLiteral("(function (saved) { %1 })(new DOMParser().parseFromString(%2, 'text/html'))")
            .arg(script, jsString(html)));
}

// True when `wanted` appears in `texts` in this order, other texts in between allowed.
bool inOrder(const QStringList &texts, const QStringList &wanted)
{
    // Greedy subsequence match: `at` counts how many entries of `wanted` have been seen so far, in
    // order. With texts [A, X, B] and wanted [A, B], at reaches 2 and the result is true; with
    // texts [B, A], only A matches, at stays 1 and the result is false.
    int at = 0;
    for (const QString &text : texts) {
        // Duplicates in `texts` are harmless: once an entry is matched, `at` moves on and later
        // copies of it are ignored.
        if (at < wanted.size() && text == wanted.at(at))
            ++at;
    }
    // An empty `wanted` list always matches, since at starts at 0.
    return at == wanted.size();
}

} // namespace

// Each private slot is a QtTest test function. Its `_data` partner, where there is one, adds rows
// that QFETCH reads by column name, and the test runs once per row.
class TestPageScripts : public QObject
{
    Q_OBJECT

private slots:
    // Run once before every test: starts both servers and registers the routes that most tests
    // share.
    void initTestCase();
    // Run before each test function, and before each of its data rows.
    void init();
    // Run once after the last test, releasing the shared harnesses.
    void cleanupTestCase();
    // Loads index.html, which has stylesheets, a web font, images, same- and cross-origin frames
    // and a lazy image, and checks that the capture inlines all of them.
    void capturesASelfContainedPage();
    void unansweredResourceFailsByItsTimeOut();
    void largeTextsArriveWhole();
    void cancelRejectsPendingFetchesAtOnce();
    void failureInsideTheCaptureAnswersError();
    void marksElementsOnce();
    // Rows give a body, whether the lazy pass is expected and how many images the browser defers
    // by itself.
    void findsContentThatWaitsForTheReader_data();
    void findsContentThatWaitsForTheReader();
    void keepsNestingMarkupCannotHold_data();
    void keepsNestingMarkupCannotHold();
    void storedScreenRepairsNestingUnderItsPolicy_data();
    void storedScreenRepairsNestingUnderItsPolicy();
    void renamesBodySelectorsInTheUploadCopy_data();
    void renamesBodySelectorsInTheUploadCopy();
    void renamesAdoptedStyleSheetsInTheUploadCopy();
    void dropsStyleSheetsThePageTurnedOff();
    void keepsThePagesDoctype_data();
    void keepsThePagesDoctype();
    void resolvesTheCapturedColourScheme_data();
    void resolvesTheCapturedColourScheme();
    void resolvesTheColourSchemeAcrossTheDocument();
    void savedDocumentEqualsItsTextReadBack_data();
    void savedDocumentEqualsItsTextReadBack();
    void copiesTheLivePageAsTheSaverWritesIt_data();
    void copiesTheLivePageAsTheSaverWritesIt();
    void cleansParsedPageWhereItIs_data();
    void cleansParsedPageWhereItIs();
    void keepsFontsOfStyledPseudoElements_data();
    void keepsFontsOfStyledPseudoElements();
    void collapsesWhiteSpaceOnlyWhereThePageDoes_data();
    void collapsesWhiteSpaceOnlyWhereThePageDoes();
    void dropsEmptyAndRedundantAttributes_data();
    void dropsEmptyAndRedundantAttributes();
    void keepsDeclarationsSomeElementUses_data();
    void keepsDeclarationsSomeElementUses();
    // Checks that three copies of one image collapse into a single CSS variable in the light DOM,
    // while copies inside declarative shadow roots are written in full.
    void writesARepeatedPictureOnce();
    void countsResourceSizesAsABlobDoes_data();
    void countsResourceSizesAsABlobDoes();
    void blurEffectsAreClamped();
    void spotlightTakesAnyClassNameSafely_data();
    void spotlightTakesAnyClassNameSafely();
    void clickReportsTheMarkedAncestor();
    void frameClickReachesTheBridgeInPageCoordinates();
    void savesWhatThePageShows_data();
    void savesWhatThePageShows();
    void cleanerTakesLargePagesInPieces_data();
    void cleanerTakesLargePagesInPieces();
    void cleanerStopsWithoutWaitingForThePage();
    void storedScreenKeepsLeadingLineBreaks();

private:
    // What one capture returns. html is the captured page, upload is the copy with the body turned
    // into a wrapper div, and htmlStyle is the root's style text, or the error reason when the
    // capture failed. progress holds every parserStatus text in the order it arrived.
    struct Capture
    {
        QString html, upload, htmlStyle;
        QStringList progress;
    };
    // Waits up to 60 s by default; slower rows pass a smaller limit so that a hang fails sooner.
    bool capture(PageHarness &harness, int screen, Capture &result, int timeoutMs = 60000);
    bool captureBody(PageHarness &harness, const QString &path, const QByteArray &body, Capture &result);
    // One loaded page with the capture's scripts, shared by the rows that only run those scripts on
    // documents they parse themselves: the live page stays as it was loaded.
    PageHarness *scriptsPage();
    // One view for the rows that load and capture a page of their own: each load is a new document
    // with the scripts injected anew, but the view and its renderer are made once, not for every row.
    PageHarness &capturePage();

    // Created on first use by scriptsPage() and capturePage(), and reset in cleanupTestCase.
    std::unique_ptr<PageHarness> m_scriptsPage;
    std::unique_ptr<PageHarness> m_capturePage;

    // Two servers give two origins, which the cross-origin frame cases need. Their routes persist
    // for the whole run, and tests overwrite a route by setting the same path again.
    LoopbackHttpServer m_site;
    LoopbackHttpServer m_otherSite;
};

void TestPageScripts::initTestCase()
{
    // Both servers must be listening before any route or origin() is used, because index.html
    // embeds the other server's origin.
    QVERIFY(m_site.start());
    QVERIFY(m_otherSite.start());

    // The font comes from the program's Qt resources, so the test needs no file on disk; its bytes
    // are served as font/woff.
    QFile font(QStringLiteral(":/Fonts/Fonts/Roboto/Roboto-Regular.woff"));
    QVERIFY(font.open(QIODevice::ReadOnly));
    LoopbackHttpServer::Response fontResponse;
    fontResponse.headers = {{"Content-Type", "font/woff"}};
    fontResponse.body = font.readAll();
    m_site.setRoute(QStringLiteral("/fonts/fixture.woff"), fontResponse);
    // Red and blue give two different PNG bodies. writesARepeatedPictureOnce relies on this to
    // tell image.png and lazy.png apart by their base64 text.
    m_site.setRoute(QStringLiteral("/image.png"), 200, pngImage(Qt::red), "image/png");
    m_site.setRoute(QStringLiteral("/lazy.png"), 200, pngImage(Qt::blue), "image/png");
    // The font URL in the stylesheet is relative, so it resolves to /fonts/fixture.woff against
    // the sheet's address, which exercises URL resolution inside sheets.
    m_site.setRoute(QStringLiteral("/style.css"), 200,
                    "@font-face { font-family: Fixture; src: url(fonts/fixture.woff) format('woff'); }\n"
                    "h1 { font-family: Fixture; color: green; }\n",
                    "text/css");
    // Served same-origin and used as an iframe by index.html and marks.html. Its p and span give
    // the frame two elements to mark.
    m_site.setRoute(QStringLiteral("/frame.html"), 200,
                    "<!DOCTYPE html><html><head><title>f</title></head><body><p>inner frame text</p>"
                    "<span>second</span></body></html>");
    // Lives only on the second server, so index.html's frame pointing at it is cross-origin.
    m_otherSite.setRoute(QStringLiteral("/other.html"), 200,
                         "<!DOCTYPE html><html><body><p>other origin text</p></body></html>");

    // The other server's origin, as bytes to splice into the markup of index.html.
    const QByteArray other = m_otherSite.origin().toUtf8();
    // The html element carries quotes, angle brackets and an entity so that the capture's
    // attribute escaping can be checked. The body carries class, id, dir, bgcolor and data-theme,
    // which the upload wrapper must copy. /missing.png has no route, so one image fails. The 3000
    // px div pushes the lazy image below the fold.
    m_site.setRoute(QStringLiteral("/index.html"), 200,
                    "<!DOCTYPE html><html lang=\"en\" class=\"dark\" style=\"color: red\" "
                    "data-q='say \"hi\" <now> &amp; go'>"
                    "<head><title>Fixture</title><link rel=\"stylesheet\" href=\"/style.css\"></head>"
                    "<body class=\"home\" id=\"top\" dir=\"rtl\" bgcolor=\"#102030\" data-theme=\"night\">"
                    "text directly under body"
                    "<h1>Hello</h1>"
                    "<img id=\"pic\" src=\"/image.png\" width=\"20\" height=\"20\">"
                    "<img id=\"gone\" src=\"/missing.png\" width=\"20\" height=\"20\">"
                    "<iframe id=\"same\" src=\"/frame.html\" width=\"300\" height=\"100\"></iframe>"
                    "<iframe id=\"other\" src=\"" +
                        other +
                        "/other.html\" width=\"300\" height=\"100\"></iframe>"
                        "<a href=\"https://example.invalid/page\">away</a>"
                        "<div style=\"height: 3000px\">tall</div>"
                        "<img id=\"lazy\" loading=\"lazy\" src=\"/lazy.png\" width=\"20\" height=\"20\">"
                        "</body></html>");
    // A page whose lazy image, below an 8000 px spacer, points at a route that never answers. Only
    // a time-out or a cancel can end that fetch.
    m_site.setRoute(QStringLiteral("/slow.html"), 200,
                    "<!DOCTYPE html><html><head><title>slow</title></head><body><p>waiting</p>"
                    "<img src=\"/image.png\" width=\"20\" height=\"20\"><div style=\"height: 8000px\"></div>"
                    // Far below the fold: only the capture makes the page ask for it.
                    "<img loading=\"lazy\" src=\"/silent.png\" width=\"20\" height=\"20\"></body></html>");
    // The server accepts the request for silent.png but sends no response, so the fetch stays
    // pending.
    m_site.setNeverAnswer(QStringLiteral("/silent.png"));
    // Text of characters outside the basic plane, two UTF-16 units each, so that slices of the
    // captured texts fall between the halves of a pair.
    QByteArray large = "<!DOCTYPE html><html><head><title>large</title></head><body>";
    // 400 rows, each with two four-byte characters, give a page long enough to cross many slices.
    for (int i = 0; i < 400; ++i)
        large += "<p>row " + QByteArray::number(i) + " \xF0\x9F\x98\x80\xF0\x9F\x93\x9A end</p>";
    m_site.setRoute(QStringLiteral("/large.html"), 200, large + "</body></html>");
    // Mixes elements that take a mark (div, p, span, elements in a same-origin frame) with br, svg
    // and circle, iframe and style, which marksElementsOnce expects to stay unmarked.
    m_site.setRoute(
        QStringLiteral("/marks.html"), 200,
        "<!DOCTYPE html><html><head><title>m</title><style>p { color: blue }</style></head>"
        "<body><div id=\"a\"><p id=\"b\">one<br>two</p></div>"
        "<svg id=\"s\" width=\"10\" height=\"10\"><circle r=\"4\"></circle></svg>"
        "<iframe id=\"f\" src=\"/frame.html\"></iframe><span id=\"c\">after</span></body></html>");
    // Class attributes as pages write them: messy, empty, with the mark's name inside a name, marked.
    m_site.setRoute(
        QStringLiteral("/classes.html"), 200,
        "<!DOCTYPE html><html><head><title>c</title></head><body>"
        "<p id=\"messy\" class=\" two  one\ttwo \">m</p><p id=\"empty\" class=\"\">e</p>"
        "<p id=\"inside\" class=\"xquilletClass7-1\">i</p>"
        "<p id=\"marked\" class=\"quilletClass3-9 keep\">k</p><p id=\"none\">n</p></body></html>");
    // The ids para, table, deep and inner are the elements that the keepsNestingMarkupCannotHold
    // rows append to.
    m_site.setRoute(QStringLiteral("/nesting.html"), 200,
                    "<!DOCTYPE html><html><head><title>n</title></head><body>"
                    "<p id=\"para\">para</p><table id=\"table\"><tr><td>cell</td></tr></table>"
                    "<div><ul><li><a href=\"#x\"><span id=\"deep\">deep</span></a></li></ul></div>"
                    "<div id=\"inner\">inner text</div></body></html>");
    // Marks already in place: btn and link carry a mark as a class, and #new carries one in
    // data-quillet-class beside its own class. The click and spotlight tests rely on these, and
    // scriptsPage loads this page.
    m_site.setRoute(
        QStringLiteral("/plain.html"), 200,
        "<!DOCTYPE html><html><head><title>p</title></head><body>"
        "<button id=\"btn\" class=\"quilletClass1-0 primary\"><span id=\"label\">Go</span></button>"
        "<a id=\"link\" href=\"/elsewhere\" class=\"quilletClass1-1\">link</a>"
        "<p id=\"bare\">no mark</p>"
        "<p id=\"new\" class=\"page-box\" data-quillet-class=\"quilletClass2-4\"><b id=\"inner\">new</b></p>"
        "</body></html>");
}

void TestPageScripts::init()
{
    // Request logs are cleared per test, so requestCount() sees only the current test's fetches.
    // Routes added by earlier tests stay registered.
    m_site.clearRequests();
    m_otherSite.clearRequests();
}

void TestPageScripts::cleanupTestCase()
{
    // Resetting here destroys both pages while the servers still exist. The servers are declared
    // after the pages, so in the object's own destruction they would go first.
    m_scriptsPage.reset();
    m_capturePage.reset();
}

PageHarness &TestPageScripts::capturePage()
{
    // The view and renderer are made once; each caller then loads its own document into it.
    if (!m_capturePage)
        m_capturePage = std::make_unique<PageHarness>();
    // Console messages from earlier rows are cleared, so checks on messages see only the current
    // row's output.
    m_capturePage->page()->messages.clear();
    return *m_capturePage;
}

PageHarness *TestPageScripts::scriptsPage()
{
    // On any failed step the harness is dropped without being stored, the caller gets nullptr
    // (which its QVERIFY reports) and the next call tries again from scratch.
    if (!m_scriptsPage) {
        auto harness = std::make_unique<PageHarness>();
        if (!harness->load(m_site.url(QStringLiteral("/plain.html"))) || !harness->injectBridge() ||
            !harness->injectCapture())
            return nullptr;
        // Stored only after loading and both injections succeed, so a cached page always has the
        // capture functions defined.
        m_scriptsPage = std::move(harness);
    }
    return m_scriptsPage.get();
}

bool TestPageScripts::capture(PageHarness &harness, int screen, Capture &result, int timeoutMs)
{
    // Both spies are set up before the capture starts, so no emission, not even a synchronous one,
    // is missed.
    QSignalSpy received(harness.bridge(), &JavascriptObject::htmlStringReceived);
    QSignalSpy progress(harness.bridge(), &JavascriptObject::parserStatus);
    // beginCapture() comes before getPageData runs, so the bridge is ready for the script's first
    // calls.
    harness.bridge()->beginCapture();
    // The screen number goes into the marks the capture writes: capturing as screen 12 gives marks
    // named quilletClass12-0, quilletClass12-1 and so on. The script runs in the bridge's script
    // world, not the page's.
    harness.page()->runJavaScript(QStringLiteral("getPageData(%1);").arg(screen),
                                  JavascriptObject::scriptWorld);
    // A real event loop, not a poll with sleeps in between: the browser's side of the page runs on this
    // thread, and the capture's many calls to it would each wait out a sleep.
    if (received.isEmpty() && !received.wait(timeoutMs))
        return false;
    // Reached only once an answer has arrived; a time-out returns false above without reaching
    // this call.
    harness.bridge()->endCapture();
    // The signal carries the three texts in a fixed order: captured page, upload copy, root style
    // (or error reason).
    result.html = received.first().at(0).toString();
    result.upload = received.first().at(1).toString();
    result.htmlStyle = received.first().at(2).toString();
    // Each parserStatus emission is one progress text, taken from its first argument, in the order
    // the signals came.
    for (const auto &values : std::as_const(progress))
        result.progress.append(values.first().toString());
    return true;
}

// Serves a page of the given body at the path, loads it and captures it as screen 1.
bool TestPageScripts::captureBody(PageHarness &harness, const QString &path, const QByteArray &body,
                                  Capture &result)
{
    // Wraps the body in a minimal doctype and head, so rows only write the part they test. The
    // capture is always screen 1.
    m_site.setRoute(path, 200,
                    "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>");
    // && stops at the first failing step, so a failed load is never followed by an injection or
    // capture on a stale document.
    return harness.load(m_site.url(path)) && harness.injectBridge() && harness.injectCapture() &&
           capture(harness, 1, result);
}

void TestPageScripts::capturesASelfContainedPage()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/index.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    Capture result;
    // Screen 12, so later checks expect marks beginning with quilletClass12-.
    QVERIFY(capture(harness, 12, result));
    QVERIFY2(result.html.startsWith(QLatin1String("<!DOCTYPE html><html ")),
             qPrintable(result.html.left(200)));

    // Every resource was fetched through the bridge and inlined; nothing points back at the servers.
    for (const QString &path :
         {"/style.css", "/image.png", "/lazy.png", "/fonts/fixture.woff", "/missing.png"})
        QVERIFY2(m_site.requests().size() > 0 && m_site.requestCount(path) >= 1, qPrintable(path));
    // The page saver names the page's own address as canonical link; that is not a resource.
    const QRegularExpression canonical(QStringLiteral("<link rel=\"?canonical\"? href=\"?[^\">]*\"?>"));
    // `text` is a copy, so removing the canonical link leaves result.html and result.upload
    // untouched for later checks.
    for (QString text : {result.html, result.upload}) {
        QVERIFY(text.contains(canonical));
        text.remove(canonical);
        // On failure the message shows 600 characters around the stray origin, starting 300 before
        // it.
        const int at = text.indexOf(m_site.origin());
        QVERIFY2(at < 0, qPrintable(text.mid(at - 300, 600)));
        QVERIFY(!text.contains(m_otherSite.origin()));
        // Loopback addresses must be gone too, not only the exact origins.
        QVERIFY(!text.contains(QLatin1String("127.0.0.1")));
        QVERIFY(text.contains(QLatin1String("data:image/png;base64,")));
        QVERIFY(text.contains(QLatin1String("data:font/woff;base64,")));
    }

    // The same-origin frame is embedded without a script (the engine gives frames the editor's frame
    // script) and without a sandbox.
    QVERIFY(result.html.contains(QLatin1String("inner frame text")));
    // The frame of another origin answered the saver through its frame-tree script.
    QVERIFY(result.html.contains(QLatin1String("other origin text")));
    QVERIFY(!result.html.contains(QLatin1String("quillet-iframe.js")));
    QVERIFY(!result.html.contains(QLatin1String("sandbox")));
    // Six facts about the saved document, in order: the same-origin frame has no src and no
    // sandbox, its srcdoc has no script and contains the frame's text, and both the lazy and the
    // eager image became PNG data addresses.
    const QString savedFrame = QStringLiteral(
        "const frame = saved.getElementById('same');"
        "const inner = new DOMParser().parseFromString(frame.getAttribute('srcdoc'), 'text/html');"
        "return [frame.hasAttribute('src'), frame.hasAttribute('sandbox'),"
        " inner.querySelector('script') !== null,"
        " inner.body.textContent.includes('inner frame text'),"
        " saved.getElementById('lazy').getAttribute('src').startsWith('data:image/png;base64,'),"
        " saved.getElementById('pic').getAttribute('src').startsWith('data:image/png;base64,')].join(',');");
    QCOMPARE(evaluateOnSaved(harness, result.html, savedFrame).toString(),
             QStringLiteral("false,false,false,true,true,true"));

    // The html element's attributes are written escaped.
    QVERIFY2(result.html.contains(QLatin1String("data-q=\"say &quot;hi&quot; &lt;now&gt; &amp; go\"")),
             qPrintable(result.html.left(300)));
    QVERIFY(result.html.contains(QLatin1String("class=\"dark\"")));

    // Upload copy: the body's content, text included, sits in the wrapper with the body's attributes;
    // the html element keeps its own.
    QVERIFY2(result.upload.contains(QLatin1String("<div id=\"quillet_tag\" class=\"home\" dir=\"rtl\" "
                                                  "bgcolor=\"#102030\" data-theme=\"night\">")),
             qPrintable(result.upload.left(600)));
    QVERIFY(result.upload.contains(QLatin1String("class=\"dark\"")));
    QVERIFY(result.upload.contains(QLatin1String("text directly under body")));
    QVERIFY(!result.upload.contains(QLatin1String("<body class=\"home\"")));
    QVERIFY(result.html.contains(QLatin1String("<body class=\"home\" id=\"top\"")));
    // Spaces are removed so that a root style written as "color: red" or "color:red" compares
    // equal.
    QCOMPARE(result.htmlStyle.remove(QLatin1Char(' ')), QStringLiteral("color:red"));

    // Marks in the live page; the link to another host is disabled.
    QVERIFY(
        harness.evaluate(QStringLiteral("document.querySelector('h1').getAttribute('data-quillet-class')"))
            .toString()
            .startsWith(QLatin1String("quilletClass12-")));
    QVERIFY(
        harness
            .evaluate(QStringLiteral("document.querySelector('a').hasAttribute('data-quillet-disable-link')"))
            .toBool());

    // Progress texts: first the start, then the tasks of the page in their order.
    QVERIFY(!result.progress.isEmpty());
    // The first progress text is the script's start message; the page's tasks only have to appear
    // afterwards, in order.
    QCOMPARE(result.progress.first(), QStringLiteral("Script Running..."));
    // inOrder() allows other texts between these, so the capture may report extra steps without
    // failing the test.
    const QStringList pageTasks = {"Processing Page...",
                                   "Resetting Zoom Level...",
                                   "Parsing style contents...",
                                   "Removing invalid elements...",
                                   "Setting charset...",
                                   "Saving favicon...",
                                   "Parsing Fonts...",
                                   "Parsing Shadow Root elements...",
                                   "Parsing canvas elements...",
                                   "Setting input values...",
                                   "Adding styles...",
                                   "Removing Embeddded Scripts...",
                                   "removing unselected elements...",
                                   "Adding Video posters...",
                                   "Parsing video links...",
                                   "Parsing frames...",
                                   "Removing unused resources...",
                                   "Removing hidden elements...",
                                   "Setting Scroll position...",
                                   "Parsing urls...",
                                   "Parsing style urls...",
                                   "Adding video image posters...",
                                   "Parsing stylesheet urls...",
                                   "Parsing frame urls...",
                                   "Removing unused styles...",
                                   "Removing alternate Media...",
                                   "Removing Unused Fonts...",
                                   "Parsing stylesheets...",
                                   "Parsing Style attributes...",
                                   "Processing Resources...",
                                   "Processing scripts...",
                                   "Removing alternative images...",
                                   "Removing alternative fonts...",
                                   "Processing frames...",
                                   "Replacing stylesheets...",
                                   "Replacing style attributes...",
                                   "Adding variables...",
                                   "Preparing final html...",
                                   "Performing final cleaning...",
                                   "Adding metadata...",
                                   "Finalizing Html..."};
    QVERIFY2(inOrder(result.progress, pageTasks), qPrintable(result.progress.join(QLatin1String(" | "))));
}

void TestPageScripts::unansweredResourceFailsByItsTimeOut()
{
    PageHarness harness;
    // One second, so the never-answered silent.png fails quickly rather than after the bridge's
    // own time-out. The capture itself is given 30 s.
    harness.bridge()->setDownloadTimeout(1000);
    QVERIFY(harness.load(m_site.url(QStringLiteral("/slow.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    Capture result;
    QVERIFY(capture(harness, 1, result, 30000));
    // Asked by the capture (and by the browser itself once the saver's hooks show it the lazy image).
    QVERIFY(m_site.requestCount(QStringLiteral("/silent.png")) >= 1);
    // The page is still saved after the failed fetch: its text is there and the answered image is
    // inlined.
    QVERIFY(result.html.contains(QLatin1String("waiting")));
    QVERIFY(result.html.contains(QLatin1String("data:image/png;base64,")));
    // The failed resource leaves no trace of its address in the saved page.
    QVERIFY(!result.html.contains(QLatin1String("silent.png")));
}

// The texts come over the bridge in slices; whatever the slice length, they arrive whole and in order.
void TestPageScripts::largeTextsArriveWhole()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/large.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    // An odd slice length, set through the script's global, makes slice ends fall at varied places
    // in the four-byte characters. The evaluated expression returns the value to confirm it was
    // set.
    QCOMPARE(harness.evaluate(QStringLiteral("quilletSliceLength = 1001; quilletSliceLength")).toInt(), 1001);

    Capture result;
    QVERIFY(capture(harness, 1, result));
    for (const QString &text : {result.html, result.upload}) {
        // Over ten slices long, so each text really crossed the bridge in many pieces.
        QVERIFY(text.size() > 10 * 1001);
        QVERIFY(text.endsWith(QLatin1String("</html>")));
        // All 400 character pairs arrive; together with the check for replacement characters, this
        // shows no pair was split apart.
        QCOMPARE(text.count(QStringLiteral("\U0001F600\U0001F4DA end")), 400);
        QVERIFY(!text.contains(QChar(QChar::ReplacementCharacter)));
        // Samples rows 0, 57, 114 ... 399 instead of all 400, enough to see that slices arrive in
        // order.
        for (int i = 0; i < 400; i += 57)
            QVERIFY(text.contains(QStringLiteral(">row %1 \U0001F600").arg(i)));
    }
    // The upload copy holds the captured body's content, which crossed the bridge once.
    const qsizetype bodyStart = result.html.indexOf(QLatin1String("<body")) + 1;
    // The captured body's inner markup: everything after the body start tag, minus the trailing
    // "</body></html>" (14 characters).
    const QString body = result.html.mid(result.html.indexOf(QLatin1Char('>'), bodyStart) + 1)
                             .chopped(int(qstrlen("</body></html>")));
    // Must be found and must not be at position 0, since a doctype and html start tag come first.
    const qsizetype wrapperStart = result.upload.indexOf(QLatin1String("<div id=\"quillet_tag\""));
    QVERIFY(wrapperStart > 0);
    // Everything after the wrapper's start tag must be exactly the captured body content followed
    // by "</div></html>", character for character.
    QCOMPARE(result.upload.mid(result.upload.indexOf(QLatin1Char('>'), wrapperStart) + 1),
             body + QLatin1String("</div></html>"));

    // A second capture on the same bridge carries nothing over from the first.
    Capture again;
    QVERIFY(capture(harness, 1, again));
    QCOMPARE(again.html.size(), result.html.size());
}

void TestPageScripts::cancelRejectsPendingFetchesAtOnce()
{
    PageHarness harness; // the bridge keeps its 30 s time-out: only the cancel can end this capture soon
    QVERIFY(harness.load(m_site.url(QStringLiteral("/slow.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    QSignalSpy received(harness.bridge(), &JavascriptObject::htmlStringReceived);
    harness.bridge()->beginCapture();
    harness.page()->runJavaScript(QStringLiteral("getPageData(2);"), JavascriptObject::scriptWorld);
    // Waits until the lazy image's request has reached the server, so a fetch is certainly pending
    // when the cancel comes.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_site.requestCount(QStringLiteral("/silent.png")) >= 1, 15000);
    // Only the page's cancel: the bridge's download is still running and would answer in 30 s.
    harness.page()->runJavaScript(QStringLiteral("cancelCapture();"), JavascriptObject::scriptWorld);
    // The answer must come within 10 s, far sooner than the 30 s download time-out would allow.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    // A cancelled capture answers the text "CANCEL" in all three positions.
    QCOMPARE(received.first(), QList<QVariant>({"CANCEL", "CANCEL", "CANCEL"}));
    // The capture's table of pending callbacks is empty, so nothing is left waiting on the
    // cancelled fetches.
    QCOMPARE(harness.evaluate(QStringLiteral("Object.keys(callbackMap).length")).toInt(), 0);
}

void TestPageScripts::failureInsideTheCaptureAnswersError()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/plain.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    // Replaces the saver's entry point with one that always rejects. The trailing 1 gives evaluate
    // a plain value to return.
    harness.evaluate(
        QStringLiteral("singlefile.getPageData = async () => { throw new Error('broken saver'); }; 1"));

    Capture result;
    // Screen 3, with a 15 s limit: a failure must answer, not hang.
    QVERIFY(capture(harness, 3, result, 15000));
    // The reason comes with the answer, in the text that a page answer uses for the root's style.
    QCOMPARE(QStringList({result.html, result.upload, result.htmlStyle}),
             QStringList({"ERROR", "ERROR", "Error: broken saver"}));
}

void TestPageScripts::marksElementsOnce()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/marks.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    Capture result;
    QVERIFY(capture(harness, 12, result));
    // Reads the mark of ten elements in a fixed order and joins them with '|'; unmarked elements
    // give an empty string.
    const QString marks = QStringLiteral(
        "const f = document.getElementById('f').contentDocument;"
        "const mark = e => e.getAttribute('data-quillet-class') || '';"
        "[mark(document.getElementById('a')), mark(document.getElementById('b')),"
        " mark(document.getElementById('c')), mark(document.querySelector('br')),"
        " mark(document.getElementById('s')), mark(document.querySelector('circle')),"
        " mark(document.getElementById('f')), mark(f.querySelector('p')), mark(f.querySelector('span')),"
        " mark(document.querySelector('style'))].join('|')");
    // Numbers run through the main document first and then into the frame: span#c, placed after
    // the iframe, gets 12-2 before the frame's p (12-3) and span (12-4). br, svg, circle, the
    // iframe itself and style stay unmarked.
    QCOMPARE(
        harness.evaluate(marks).toString(),
        QStringLiteral(
            "quilletClass12-0|quilletClass12-1|quilletClass12-2|||||quilletClass12-3|quilletClass12-4|"));
    // The class attributes stay the page's own: no element got one.
    QCOMPARE(harness
                 .evaluate(QStringLiteral("document.querySelectorAll('[class]').length + "
                                          "document.getElementById('f').contentDocument"
                                          ".querySelectorAll('[class]').length"))
                 .toInt(),
             0);

    // A second capture keeps the marks and numbers only new elements, from 0 again.
    harness.evaluate(QStringLiteral(
        "const n = document.createElement('em'); n.id = 'n'; document.body.appendChild(n); 1"));
    QVERIFY(capture(harness, 12, result));
    // #a keeps 12-0 from the first capture while the new em is also given 12-0, so the same mark
    // can appear on two elements after repeated captures.
    QCOMPARE(harness
                 .evaluate(
                     QStringLiteral("document.getElementById('a').getAttribute('data-quillet-class') + '|' + "
                                    "document.getElementById('n').getAttribute('data-quillet-class')"))
                 .toString(),
             QStringLiteral("quilletClass12-0|quilletClass12-0"));

    // Class attributes as the page wrote them stay so, in the live page and in the screen; an element
    // that carries a mark as a class from before keeps it and takes no other.
    PageHarness classPage;
    QVERIFY(classPage.load(m_site.url(QStringLiteral("/classes.html"))));
    QVERIFY(classPage.injectBridge());
    QVERIFY(classPage.injectCapture());
    // Screen 4, so fresh marks here start with quilletClass4-.
    QVERIFY(capture(classPage, 4, result));
    const QString classesAndMarks = QStringLiteral(
        "['messy', 'empty', 'inside', 'marked', 'none'].map(function (id) {"
        " const e = document.getElementById(id);"
        " return e.getAttribute('class') + '/' + e.getAttribute('data-quillet-class'); }).join('|')");
    // Whitespace in a class is kept exactly, and an empty class stays empty. A name that only
    // contains the mark's name does not count as a mark. #marked, with a mark class from before,
    // gets no attribute, and numbering skips it: #none gets 4-3, not 4-4.
    QCOMPARE(
        classPage.evaluate(classesAndMarks).toString(),
        QStringLiteral(" two  one\ttwo /quilletClass4-0|/quilletClass4-1|xquilletClass7-1/quilletClass4-2|"
                       "quilletClass3-9 keep/null|null/quilletClass4-3"));
    // In the saved page the mark attribute follows the page's own id and class.
    QVERIFY2(result.html.contains(QLatin1String("<p id=\"inside\" class=\"xquilletClass7-1\" "
                                                "data-quillet-class=\"quilletClass4-2\">")),
             qPrintable(result.html));
    QVERIFY(result.html.contains(QLatin1String("<p id=\"none\" data-quillet-class=\"quilletClass4-3\">")));
}

void TestPageScripts::findsContentThatWaitsForTheReader_data()
{
    // Columns: the body markup, whether quilletNeedsLazyPass should answer true, and how many
    // images the browser defers itself (-1 where the row does not check it).
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("lazy");
    QTest::addColumn<int>("deferred");

    const QByteArray tall = "<div style=\"height: 8000px\">tall</div>";
    QByteArray many;
    // 300 paragraphs with seven class names and a link each: a large page with no sign of lazy
    // loading, so a wrong answer cannot come from a small page.
    for (int i = 0; i < 300; ++i)
        many += "<p class=\"p" + QByteArray::number(i % 7) + "\">row <a href=\"/x\">" +
                QByteArray::number(i) + "</a></p>";
    const QByteArray other = m_otherSite.origin().toUtf8();
    // No lazy markers and an eagerly loaded image: no pass, and nothing deferred.
    QTest::newRow("plain page") << "<p>text</p><img src=/image.png width=4 height=4>" + many << false << 0;
    // The browser's own deferral is loaded directly, without the saver's pass.
    QTest::newRow("images the browser defers")
        << tall + "<img loading=lazy src=/lazy.png width=20 height=20>" << false << 1;
    QTest::newRow("class of a lazy loader")
        << QByteArray("<img class=\"pic js-lazy\" data-src=\"/image.png\">") << true << -1;
    QTest::newRow("lazy class without an address")
        << QByteArray("<div class=\"lazyload-wrapper\"></div>") << true << -1;
    QTest::newRow("address in a data attribute")
        << QByteArray("<div data-bg=\"/image.png\"></div>") << true << -1;
    // A data attribute whose value is not an address is not taken as lazy content.
    QTest::newRow("data attribute without an address")
        << QByteArray("<div data-src-count=\"3\">x</div>") << false << 0;
    QTest::newRow("watched empty placeholder")
        << QByteArray("<div id=w></div><script>new IntersectionObserver(function () {})"
                      ".observe(document.getElementById('w'));</script>")
        << true << -1;
    QTest::newRow("deferred frame") << QByteArray("<iframe loading=lazy src=/frame.html></iframe>") << true
                                    << -1;
    QTest::newRow("frame of another origin")
        << "<iframe src=\"" + other + "/other.html\"></iframe>" << true << -1;
    // A same-origin frame with ordinary content does not call for the pass.
    QTest::newRow("frame of the same origin") << "<iframe src=/frame.html></iframe>" + many << false << 0;
    // The lazy image sits inside a srcdoc frame behind a 3000 px spacer, so the deferred images
    // inside frames are counted too: one.
    QTest::newRow("images deferred inside a frame")
        << QByteArray("<iframe srcdoc=\"<div style='height: 3000px'>tall</div>"
                      "<img loading=lazy src=/lazy.png width=20 height=20>\"></iframe>")
        << false << 1;
    QTest::newRow("lazy content inside a frame")
        << QByteArray("<iframe srcdoc=\"<p data-src='/image.png'>in</p>\"></iframe>") << true << -1;
    // The only lazy marker comes after the 300 rows, so the search must reach the end of the page.
    QTest::newRow("lazy content last") << many + "<span data-original=\"pic.jpg\"></span>" << true << -1;
}

// Only content that a page script fills in later needs the saver's pass; images that the browser
// defers itself are loaded directly. A miss loses content, a false find costs the pass's wait.
void TestPageScripts::findsContentThatWaitsForTheReader()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, lazy);
    QFETCH(int, deferred);

    // One route shared by every row, overwritten with the current row's body before loading.
    m_site.setRoute(QStringLiteral("/lazy-row.html"), 200,
                    "<!DOCTYPE html><html><head><title>l</title></head><body>" + body + "</body></html>");
    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/lazy-row.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    // The function fills `deferred` as a side effect; the script returns "pass,count" for one
    // round trip.
    const QStringList found =
        harness
            .evaluate(QStringLiteral("(function () { var deferred = [];"
                                     " var pass = quilletNeedsLazyPass(document, deferred);"
                                     " return [pass, deferred.length].join(','); })()"))
            .toString()
            .split(QLatin1Char(','));
    // value() gives an empty string if the answer had fewer parts, so a malformed answer fails the
    // comparison instead of reading past the list.
    QCOMPARE(found.value(0), lazy ? QStringLiteral("true") : QStringLiteral("false"));
    // The deferred count is only meaningful when no pass is needed, which is why lazy rows carry
    // -1.
    if (!lazy)
        QCOMPARE(found.value(1).toInt(), deferred);
}

void TestPageScripts::keepsNestingMarkupCannotHold_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("marked");
    // An empty script leaves the page exactly as the parser built it.
    QTest::newRow("parsed page") << QString() << false;
    // The span goes into a div, which markup can hold, so no marks are expected.
    QTest::newRow("same tags, valid nesting built by script")
        << "document.getElementById('inner').appendChild(document.createElement('span'));" << false;
    // A div appended inside a p could not survive a round trip through markup, since the parser
    // would close the p before it.
    QTest::newRow("div inside a paragraph")
        << "document.getElementById('para').appendChild(document.createElement('div')).id = 'built';" << true;
    QTest::newRow("div directly inside a table")
        << "document.getElementById('table').appendChild(document.createElement('div')).id = 'built';"
        << true;
    QTest::newRow("link inside a link, deep down")
        << "document.getElementById('deep').appendChild(document.createElement('a')).id = 'built';" << true;
}

// Elements a page script nested where markup cannot hold them are marked for the saved page's own
// repair script; a page whose markup holds its tree gets no marks.
void TestPageScripts::keepsNestingMarkupCannotHold()
{
    QFETCH(QString, script);
    QFETCH(bool, marked);

    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/nesting.html"))));
    // " 1" follows the row's statement so the evaluated text ends in a plain value.
    if (!script.isEmpty())
        harness.evaluate(script + QStringLiteral(" 1"));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());

    Capture result;
    QVERIFY(capture(harness, 1, result));
    QVERIFY(result.html.contains(QLatin1String("inner text")));
    // Two facts: some element carries the nesting mark, and some saved script mentions that
    // attribute. Both are true together or both false.
    const QString check =
        QStringLiteral("return [saved.querySelectorAll('[data-sf-nesting-track-id]').length > 0,"
                       " Array.from(saved.scripts).some(s => "
                       "s.textContent.includes('data-sf-nesting-track-id'))].join(',');");
    const QString expected = marked ? QStringLiteral("true,true") : QStringLiteral("false,false");
    QCOMPARE(evaluateOnSaved(harness, result.html, check).toString(), expected);
}

// The stored screen opened by itself with the policy it carries (no inline script of the page) still
// repairs that nesting by the page saver's own script: the block stays inside its paragraph, also where
// the page's pictures take the document's members by their names and a form's fields the form's.
void TestPageScripts::storedScreenRepairsNestingUnderItsPolicy_data()
{
    // Columns: form fields to add, pictures to add, and the expected layout of the reopened
    // screen.
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("pictures");
    QTest::addColumn<QString>("repaired");

    // The expected text is: parent id, parent box, the built div's box, the count of nesting marks
    // left, of script elements and of img elements. The div ends up in para, both boxes are
    // 300x40, and no marks or scripts remain.
    QTest::newRow("plain") << QByteArray() << QByteArray() << "para 300x40 300x40 0 0 0";
    // Adds a picture named currentScript; the expected result differs from the plain row only in
    // its one img.
    QTest::newRow("picture named currentScript")
        << QByteArray() << QByteArray("<img name=\"currentScript\" alt=\"\">") << "para 300x40 300x40 0 0 1";
    QTest::newRow("picture named body")
        << QByteArray() << QByteArray("<img name=\"body\" alt=\"\">") << "para 300x40 300x40 0 0 1";
    // Inputs named after element members that the repair script reads. Inside a form these names
    // shadow the form's own members, which the repair must not trip over.
    QTest::newRow("form fields named after the members the repair reads")
        << QByteArray(
               "<input name=\"getAttribute\"><input name=\"removeAttribute\"><input name=\"children\">")
        << QByteArray() << "para 300x40 300x40 0 0 0";
}

void TestPageScripts::storedScreenRepairsNestingUnderItsPolicy()
{
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, pictures);
    QFETCH(QString, repaired);

    // A block in a paragraph, which markup cannot hold: every element of the page is marked then, the
    // form with the row's fields too.
    m_site.setRoute(
        QStringLiteral("/nesting-box.html"), 200,
        "<!DOCTYPE html><html><head><title>n</title><style>body { margin: 0 } "
        "p { width: 300px; margin: 0 } img { display: none }</style></head><body><p id=\"para\"></p>"
        "<form>" +
            fields + "</form><p>after</p>" + pictures + "<script>window.pageRan = 1;</script></body></html>");
    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/nesting-box.html"))));
    // Builds a 40 px div inside #para by script, the nesting that markup cannot hold.
    harness.evaluate(QStringLiteral("const built = document.getElementById('para')"
                                    ".appendChild(document.createElement('div'));"
                                    "built.id = 'built'; built.style.height = '40px'; 1"));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    Capture result;
    QVERIFY(capture(harness, 1, result));

    // The captured text, wrapped by ScreenPolicy::withPolicy, is written to index.html in a
    // temporary folder and opened from there as a file URL.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile screen(folder.filePath(QStringLiteral("index.html")));
    QVERIFY(screen.open(QIODevice::WriteOnly));
    screen.write(ScreenPolicy::withPolicy(result.html.toUtf8()));
    screen.close();
    QVERIFY(harness.load(QUrl::fromLocalFile(screen.fileName())));
    // Read through the prototypes: the page's names hide the document's members here too.
    const QString shown = QStringLiteral(
        "(() => { const byId = id => Document.prototype.getElementById.call(document, id);"
        " const all = selector => Document.prototype.querySelectorAll.call(document, selector).length;"
        " const parent = node => Object.getOwnPropertyDescriptor(Node.prototype, "
        "'parentElement').get.call(node);"
        " const box = node => { const rect = Element.prototype.getBoundingClientRect.call(node);"
        " return rect.width + 'x' + rect.height; };"
        " const built = byId('built');"
        " return [parent(built).id, box(parent(built)), box(built),"
        " all('[data-sf-nesting-track-id]'), all('script'), all('img')].join(' '); })()");
    QCOMPARE(harness.evaluate(shown).toString(), repaired);
}

void TestPageScripts::renamesBodySelectorsInTheUploadCopy_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("renamed");

    // Each row gives a stylesheet and the text expected in the upload copy. A body type selector,
    // in any case and with any class, pseudo-class or combinator attached, becomes #quillet_tag;
    // every other occurrence of the word stays.
    QTest::newRow("selector") << "body { margin: 0 }"
                              << "#quillet_tag { margin: 0 }";
    QTest::newRow("upper case") << "BODY { }"
                                << "#quillet_tag { }";
    QTest::newRow("body with class and pseudo-class") << "body.home:hover > p { }"
                                                      << "#quillet_tag.home:hover > p { }";
    QTest::newRow("in a selector list and a media rule")
        << "@media (min-width: 600px) { .a, body .b { } }"
        << "@media (min-width: 600px) { .a, #quillet_tag .b { } }";
    QTest::newRow("inside :not()") << "p:not(body) { }"
                                   << "p:not(#quillet_tag) { }";
    // Classes, ids, attribute values, strings, addresses, custom properties, keyframe names and
    // comments that contain "body" are not selectors of the body element, so they stay as they
    // are.
    QTest::newRow("class named body") << "div.body { width: 800px } .body a { }"
                                      << "div.body { width: 800px } .body a { }";
    QTest::newRow("id named body") << "#body { }"
                                   << "#body { }";
    QTest::newRow("class ending in body") << ".page-body { }"
                                          << ".page-body { }";
    QTest::newRow("class starting with body") << ".body-text { }"
                                              << ".body-text { }";
    QTest::newRow("tbody") << "tbody td { }"
                           << "tbody td { }";
    QTest::newRow("attribute value") << "[data-part=body] { } [class~=\"html\"] { }"
                                     << "[data-part=body] { } [class~=\"html\"] { }";
    QTest::newRow("string") << "p::before { content: \"body html\" }"
                            << "p::before { content: \"body html\" }";
    QTest::newRow("image address") << "p { background: url(img/body.png) }"
                                   << "p { background: url(img/body.png) }";
    QTest::newRow("custom property") << ":root { --body-color: red }"
                                     << ":root { --body-color: red }";
    QTest::newRow("keyframes named body") << "@keyframes body { from { opacity: 0 } }"
                                          << "@keyframes body { from { opacity: 0 } }";
    QTest::newRow("comment") << "/* body */ p { }"
                             << "/* body */ p { }";
    // A bare html stays the player's root (root font size, canvas colour); the body is no longer its child.
    QTest::newRow("bare html") << "html { font-size: 62.5% }"
                               << "html { font-size: 62.5% }";
    // The child combinator after html becomes a descendant combinator, so "html > body" turns into
    // "html #quillet_tag".
    QTest::newRow("html then body") << "html body p { } html > body { }"
                                    << "html #quillet_tag p { } html #quillet_tag { }";
    // html with classes or attributes is the player's root too, which takes the page's root attributes.
    QTest::newRow("html with a class") << "html.js .nav { }"
                                       << "html.js .nav { }";
    QTest::newRow("html with a class then body")
        << "html.dark body.home .x { } html[dir=rtl] > body { }"
        << "html.dark #quillet_tag.home .x { } html[dir=rtl] #quillet_tag { }";
    // :root counts as html here, so ":root > body" becomes ":root #quillet_tag".
    QTest::newRow(":root then body") << ":root > body { }"
                                     << ":root #quillet_tag { }";
    QTest::newRow("class named html") << "div.html { }"
                                      << "div.html { }";
    // A sheet missing its closing brace is left exactly as written rather than half renamed.
    QTest::newRow("unparsable sheet kept") << "body { color: red"
                                           << "body { color: red";
}

void TestPageScripts::renamesBodySelectorsInTheUploadCopy()
{
    QFETCH(QString, css);
    QFETCH(QString, renamed);

    // Only the upload-copy function runs, on a document built from the row's text, so the shared
    // page is enough.
    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    const QString page = QStringLiteral("<html><head><style>%1</style></head><body>x</body></html>").arg(css);
    // .start is the part of the copy that holds the head's style element, which is what this check
    // reads.
    const QString upload =
        harness
            ->evaluate(QStringLiteral("(function (doc) { return quilletUploadCopy(doc).start; })"
                                      "(quilletParseHtml(%1))")
                           .arg(jsString(page)))
            .toString();
    // The style element in the copy must hold exactly the expected renamed sheet.
    QVERIFY2(upload.contains(QStringLiteral("<style>%1</style>").arg(renamed)), qPrintable(upload));
}

// The saver writes the page's adopted style sheets into a style element at the end of the body; the
// upload copy renames their body selectors like those of every other sheet.
void TestPageScripts::renamesAdoptedStyleSheetsInTheUploadCopy()
{
    m_site.setRoute(QStringLiteral("/adopted.html"), 200,
                    "<!DOCTYPE html><html><head><title>a</title><style>body { margin: 0 }</style></head>"
                    "<body><p>text</p><script>const sheet = new CSSStyleSheet();"
                    "sheet.replaceSync('body { padding: 7px } body > p { color: red }');"
                    "document.adoptedStyleSheets = [sheet];</script></body></html>");
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/adopted.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    Capture result;
    QVERIFY(capture(harness, 1, result));

    // The style sheets of each copy, head first, without blanks.
    const QString sheets = QStringLiteral("return Array.from(saved.querySelectorAll('style')).map(s => "
                                          "s.textContent.replace(/\\s/g, '')).join('|');");
    // Each copy's style elements are listed head first, without any whitespace and joined with
    // '|', so the comparisons below ignore formatting.
    const QString captured = evaluateOnSaved(harness, result.html, sheets).toString();
    const QString upload = evaluateOnSaved(harness, result.upload, sheets).toString();
    QVERIFY2(captured.contains(QLatin1String("body{padding:7px}")), qPrintable(captured));
    // In the upload copy both adopted rules are renamed and the word "body" appears in no style
    // element at all.
    QVERIFY2(upload.contains(QLatin1String("#quillet_tag{padding:7px}")) &&
                 upload.contains(QLatin1String("#quillet_tag>p{color:red}")) && !upload.contains("body"),
             qPrintable(upload));
    // The rest of the body is the captured copy's.
    QVERIFY(result.upload.contains(QLatin1String("<p data-quillet-class=\"quilletClass1-0\">text</p>")));
    QVERIFY(result.html.contains(QLatin1String("<p data-quillet-class=\"quilletClass1-0\">text</p>")));
}

// A style sheet the page's script turned off stays off in both copies, however it was turned off and
// wherever it was adopted; the page itself is left as it was.
void TestPageScripts::dropsStyleSheetsThePageTurnedOff()
{
    // Each sheet carries its own pixel value (33, 44, 55 px), so a value found in the saved text
    // shows which sheet survived.
    m_site.setRoute(QStringLiteral("/link-off.css"), 200, "p { padding-left: 33px }", "text/css");
    m_site.setRoute(QStringLiteral("/sheet-off.css"), 200, "p { padding-right: 44px }", "text/css");
    m_site.setRoute(QStringLiteral("/link-on.css"), 200, "p { padding-top: 55px }", "text/css");
    // The page turns sheets off in five ways: a style element's disabled, a link's disabled, a
    // linked sheet's disabled, an adopted sheet on the document, and an adopted sheet on a shadow
    // root. The 11, 55 and 77 px sheets stay on; 22, 33, 44, 66 and 88 px are turned off.
    m_site.setRoute(
        QStringLiteral("/sheets.html"), 200,
        "<!DOCTYPE html><html><head><title>s</title>"
        "<style>p { margin-left: 11px }</style><style id=\"off\">p { margin-right: 22px }</style>"
        "<link rel=\"stylesheet\" href=\"/link-off.css\" id=\"link\">"
        "<link rel=\"stylesheet\" href=\"/sheet-off.css\" id=\"sheet\">"
        "<link rel=\"stylesheet\" href=\"/link-on.css\"></head><body><p>text</p><script>"
        "document.getElementById('off').disabled = true;"
        "document.getElementById('link').disabled = true;"
        "document.getElementById('sheet').sheet.disabled = true;"
        "const adopted = new CSSStyleSheet(); adopted.replaceSync('p { padding-bottom: 66px }');"
        "adopted.disabled = true; document.adoptedStyleSheets = [adopted];"
        "const root = document.body.appendChild(document.createElement('div'))"
        ".attachShadow({ mode: 'open' });"
        "root.innerHTML = '<p>in shadow</p>';"
        "const rootOn = new CSSStyleSheet(); rootOn.replaceSync('p { padding-left: 77px }');"
        "const rootOff = new CSSStyleSheet(); rootOff.replaceSync('p { padding-right: 88px }');"
        "rootOff.disabled = true; root.adoptedStyleSheets = [rootOn, rootOff];</script></body></html>");
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/sheets.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    Capture result;
    QVERIFY(capture(harness, 1, result));

    // Both copies must keep every active sheet and none of the disabled ones, and show no
    // data-quillet-off mark.
    for (const QString &text : {result.html, result.upload}) {
        QVERIFY2(text.contains(QLatin1String("margin-left:11px")) &&
                     text.contains(QLatin1String("padding-top:55px")) && text.contains(QLatin1String("77px")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("22px")) && !text.contains(QLatin1String("33px")) &&
                     !text.contains(QLatin1String("44px")) && !text.contains(QLatin1String("66px")) &&
                     !text.contains(QLatin1String("88px")) &&
                     !text.contains(QLatin1String("data-quillet-off")),
                 qPrintable(text));
    }
    // The live page keeps its sheets off, and no mark.
    const QString live = QStringLiteral(
        "[document.querySelectorAll('[data-quillet-off]').length, document.getElementById('link').disabled,"
        " document.getElementById('off').sheet.disabled, document.getElementById('sheet').sheet.disabled,"
        " getComputedStyle(document.querySelector('p')).paddingRight].join()");
    QCOMPARE(harness.evaluate(live).toString(), QStringLiteral("0,true,true,true,0px"));
}

void TestPageScripts::keepsThePagesDoctype_data()
{
    // Columns: the page's doctype, the doctype expected in the saved text, and the
    // document.compatMode the page loads in.
    QTest::addColumn<QByteArray>("doctype");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("mode");
    // Whether a frame of the page with that doctype keeps it too.
    QTest::addColumn<bool>("framed");

    const QByteArray xhtml = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
    // A lowercase doctype name with an uppercase HTML value is written in its normal spelling.
    QTest::newRow("html") << QByteArray("<!doctype HTML>") << "<!DOCTYPE html>"
                          << "CSS1Compat" << true;
    QTest::newRow("legacy compatible") << QByteArray("<!DOCTYPE html SYSTEM 'about:legacy-compat'>")
                                       << "<!DOCTYPE html SYSTEM \"about:legacy-compat\">"
                                       << "CSS1Compat" << true;
    // Limited quirks: the same compatMode, told apart only by the doctype itself.
    QTest::newRow("XHTML 1.0 Transitional") << xhtml << QString::fromLatin1(xhtml) << "CSS1Compat" << true;
    // A PUBLIC identifier with no system identifier puts the page in quirks mode, BackCompat.
    QTest::newRow("HTML 4.01 Transitional without a system identifier")
        << QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
        << "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
        << "BackCompat" << true;
    // No doctype at all: nothing is written before <html>, and the page is in quirks mode.
    QTest::newRow("none") << QByteArray() << QString() << "BackCompat" << true;
    // The parser gives it the name html and sends the page into quirks mode all the same. The saver
    // writes a frame's doctype from its parts, so a frame's comes back whole.
    QTest::newRow("cut short") << QByteArray("<!DOCTYPE html PUBLIC>") << QString() << "BackCompat" << false;
}

// Both copies keep the page's own doctype, and with it the page's layout mode; so do its frames.
void TestPageScripts::keepsThePagesDoctype()
{
    QFETCH(QByteArray, doctype);
    QFETCH(QString, written);
    QFETCH(QString, mode);
    QFETCH(bool, framed);

    // The frame uses the same doctype as the page; lang fr tells its html element apart from the
    // page's (lang en).
    m_site.setRoute(QStringLiteral("/doctype-frame.html"), 200,
                    doctype +
                        "<html lang=\"fr\"><head><title>f</title></head><body><p>cadre</p></body></html>");
    m_site.setRoute(QStringLiteral("/doctype.html"), 200,
                    doctype + "<html lang=\"en\"><head><title>d</title></head><body><p>text</p>"
                              "<iframe src=\"/doctype-frame.html\"></iframe></body></html>");
    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/doctype.html"))));
    // The browser's own mode is checked before capture, so each row's expected mode matches the
    // page as loaded.
    QCOMPARE(harness.evaluate(QStringLiteral("document.compatMode")).toString(), mode);
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    Capture result;
    QVERIFY(capture(harness, 1, result));

    // The doctype must be immediately followed by the page's html start tag; with an empty
    // `written`, the text simply starts at <html.
    QVERIFY2(result.html.startsWith(written + QLatin1String("<html lang=\"en\">")),
             qPrintable(result.html.left(200)));
    QVERIFY2(result.upload.startsWith(written + QLatin1String("<html lang=\"en\">")),
             qPrintable(result.upload.left(200)));
    // Parsed back, each copy gives the same layout mode the live page had.
    for (const QString &text : {result.html, result.upload})
        QCOMPARE(evaluateOnSaved(harness, text, QStringLiteral("return saved.compatMode;")).toString(), mode);

    // The saved frame's content, and the mode it reads back in.
    const QString frame = QStringLiteral("const text = saved.querySelector('iframe').getAttribute('srcdoc');"
                                         "return text + '|' + quilletParseHtml(text).compatMode;");
    for (const QString &text : {result.html, result.upload}) {
        const QString saved = evaluateOnSaved(harness, text, frame).toString();
        QVERIFY2(saved.contains(QLatin1String("cadre")), qPrintable(saved));
        // For the cut-short doctype only the frame's text is checked, since the row notes the
        // frame's doctype comes back different from the page's.
        if (framed) {
            QVERIFY2(saved.startsWith(written + QLatin1String("<html lang=\"fr\">")), qPrintable(saved));
            QVERIFY2(saved.endsWith(QLatin1Char('|') + mode), qPrintable(saved));
        }
    }
}

void TestPageScripts::resolvesTheCapturedColourScheme_data()
{
    // Columns: the stylesheet, the colour scheme the capture saw, and the stylesheet after
    // resolution.
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("resolved");

    // (grid: 0) holds on every screen, (grid: 1) on none.
    QTest::newRow("dark query, captured light") << "@media (prefers-color-scheme: dark) { p { color: #fff } }"
                                                << "light"
                                                << "@media (grid: 1) { p { color: #fff } }";
    QTest::newRow("light query, captured light") << "@media (prefers-color-scheme:light) { }"
                                                 << "light"
                                                 << "@media (grid: 0) { }";
    // Spaces and letter case inside the query do not stop it from being found.
    QTest::newRow("dark query, captured dark") << "@media ( PREFERS-COLOR-SCHEME : Dark ) { }"
                                               << "dark"
                                               << "@media (grid: 0) { }";
    QTest::newRow("among other queries") << "@media screen and (prefers-color-scheme: dark), print { }"
                                         << "light"
                                         << "@media screen and (grid: 1), print { }";
    // Only the scheme feature is replaced; "not all and" stays, so the negation applies to (grid:
    // 1).
    QTest::newRow("negated") << "@media not all and (prefers-color-scheme: light) { }"
                             << "dark"
                             << "@media not all and (grid: 1) { }";
    QTest::newRow("nested in supports")
        << "@supports (display: grid) { @media (prefers-color-scheme: dark) { } }"
        << "light"
        << "@supports (display: grid) { @media (grid: 1) { } }";
    QTest::newRow("import") << "@import url(dark.css) (prefers-color-scheme: dark);"
                            << "light"
                            << "@import url(dark.css) (grid: 1);";
    // A color-scheme that lists both schemes is reduced to the captured one, and a trailing "only"
    // is kept.
    QTest::newRow("both schemes supported, captured dark") << ":root { color-scheme: light dark }"
                                                           << "dark"
                                                           << ":root { color-scheme: dark }";
    QTest::newRow("both schemes supported, captured light") << ":root { color-scheme: dark light only }"
                                                            << "light"
                                                            << ":root { color-scheme: light only }";
    // A single scheme is left as it is, even when the capture was light.
    QTest::newRow("one scheme") << ":root { color-scheme: dark }"
                                << "light"
                                << ":root { color-scheme: dark }";
    // Text inside a string or custom property is not a query and stays untouched.
    QTest::newRow("not a query") << "p::before { content: \"(prefers-color-scheme: dark)\" }"
                                 << "light"
                                 << "p::before { content: \"(prefers-color-scheme: dark)\" }";
    QTest::newRow("custom property") << ":root { --color-scheme: light dark }"
                                     << "dark"
                                     << ":root { --color-scheme: light dark }";
    QTest::newRow("unparsable sheet kept") << "@media (prefers-color-scheme: dark) { p { color: red }"
                                           << "light"
                                           << "@media (prefers-color-scheme: dark) { p { color: red }";
}

// A screen shows the colour scheme it was captured in to every visitor: the page's scheme queries are
// answered as the capture answered them, and a page that supports both schemes keeps the captured one.
void TestPageScripts::resolvesTheCapturedColourScheme()
{
    QFETCH(QString, css);
    QFETCH(QString, scheme);
    QFETCH(QString, resolved);

    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    const QString page = QStringLiteral("<html><head><style>%1</style></head><body>x</body></html>").arg(css);
    // Called with only a document and a scheme, without the parsing options the capture passes;
    // jsString makes the scheme a quoted literal.
    const QString result =
        harness
            ->evaluate(
                QStringLiteral("(function (doc) { quilletResolveColorScheme(doc, %2);"
                               " return doc.querySelector('style').textContent; })(quilletParseHtml(%1))")
                    .arg(jsString(page), jsString(scheme)))
            .toString();
    QCOMPARE(result, resolved);
}

// Beyond the style sheets: media attributes, style attributes, the color-scheme meta, the style sheets
// of shadow-root templates, and saved frames inside frames, which keep their doctypes.
void TestPageScripts::resolvesTheColourSchemeAcrossTheDocument()
{
    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    const QString page = QStringLiteral(
        "<html><head><meta name=\"Color-Scheme\" content=\"light dark\">"
        "<style media=\"(prefers-color-scheme: dark)\">p { color: #fff }</style></head><body>"
        "<picture><source media=\"(prefers-color-scheme: dark)\" srcset=\"dark.png\">"
        "<img src=\"light.png\"></picture>"
        "<div style=\"color: red; color-scheme: light dark\">x</div>"
        "<div><template shadowrootmode=\"open\"><style>@media (prefers-color-scheme: light) { }</style>"
        "</template></div>"
        "<iframe srcdoc=\"<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
        "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'><html><head><style>"
        "@media (prefers-color-scheme: dark) { b { color: #fff } }</style></head><body>"
        "<iframe srcdoc='<p style=&quot;color-scheme: dark light&quot;>deep</p>'></iframe>"
        "</body></html>\"></iframe></body></html>");
    // Called as the capture calls it.
    const QString resolve = QStringLiteral(
        "quilletResolveColorScheme(doc, 'light', { parse: quilletParseHtml, trust: quilletTrustHtml });");
    // Reads five results: the meta's content, the style element's media, the picture source's
    // media, the div's style attribute and the template's sheet.
    const QString result =
        harness
            ->evaluate(
                QStringLiteral(
                    "(function (doc) { %2 return ["
                    " doc.querySelector('meta').content, doc.querySelector('style').media,"
                    " doc.querySelector('source').media, doc.querySelector('[style]').getAttribute('style'),"
                    " doc.querySelector('template').content.querySelector('style').textContent].join('|');"
                    " })(quilletParseHtml(%1))")
                    .arg(jsString(page), resolve))
            .toString();
    // The meta and style attribute keep only "light", and dark queries become (grid: 1). The light
    // query in the template becomes (grid: 0).
    QCOMPARE(result, QStringLiteral("light|(grid: 1)|(grid: 1)|color: red; color-scheme: light|"
                                    "@media (grid: 0) { }"));

    // Reads the rewritten frame: the text before its <html>, its style sheet and the srcdoc of the
    // frame inside it.
    const QString frames =
        harness
            ->evaluate(QStringLiteral("(function (doc) { %2"
                                      " const text = doc.querySelector('iframe').getAttribute('srcdoc');"
                                      " const frame = quilletParseHtml(text);"
                                      " return [text.slice(0, text.indexOf('<html>')),"
                                      "  frame.querySelector('style').textContent,"
                                      "  frame.querySelector('iframe').getAttribute('srcdoc')].join('|');"
                                      " })(quilletParseHtml(%1))")
                           .arg(jsString(page), resolve))
            .toString();
    // The outer frame keeps its XHTML doctype word for word. The inner frame, which had none, is
    // written without one, as a full html document with its colour scheme reduced to light.
    QCOMPARE(frames, QStringLiteral("<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
                                    "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'>|"
                                    "@media (grid: 1) { b { color: #fff } }|"
                                    "<html><head></head><body><p style=\"color-scheme: light\">deep</p>"
                                    "</body></html>"));
}

void TestPageScripts::savedDocumentEqualsItsTextReadBack_data()
{
    // Columns: the page, a script that changes it before capture, and whether the capture takes
    // the saver's document directly.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("taken");
    // The stylesheet holds end-tag-like text inside a string, which naive markup handling could
    // break.
    const QByteArray head =
        "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>t</title>"
        "<link rel=stylesheet href=/style.css>"
        "<style>.code::before { content: \"</b> <br/>\"; } pre { color: #234 }</style></head>";
    // Omitted end tags, entities, a no-break space, attribute names containing quotes, pre text,
    // tables, form controls, SVG and an alt with quotes: a page whose markup the parser has to
    // repair in many ways.
    const QByteArray body =
        "<body class=' home  page home '><nav><ul><li><a href=#a>A</a><li><a href=#b>B</a></ul></nav>"
        "<main><h1 id=a>Manual</h1><p>One &amp; two &lt;three&gt;\u00a0four<p>Next<div a\"b=1 c'd=2>odd "
        "names</div>"
        "<pre class=code>line one\n  line two</pre><table><thead><tr><th>k<th>v<tbody><tr><td>x<td>y</table>"
        "<dl><dt>term<dd>text</dl><select><option selected>o1<option>o2</select><textarea>t</textarea>"
        "<svg width=10 height=10 viewBox='0 0 10 10'><linearGradient id=g></linearGradient><circle r=4 "
        "/></svg>"
        "<img src=/image.png width=8 height=8 alt='a \"quoted\" text'><br><hr></main></body></html>";
    QTest::newRow("documentation page") << head + body << QString() << true;
    QTest::newRow("open shadow roots, nested")
        << head + body
        << "const host = document.querySelector('h1').attachShadow({ mode: 'open' });"
           "host.innerHTML = '<style>p { color: red }</style><p class=\"x  x\">shadow "
           "<b>text</b></p><span></span>';"
           "host.querySelector('span').attachShadow({ mode: 'open' }).innerHTML = "
           "'<i>inner</i><slot></slot>';"
        << true;
    // Markup drops the line break after <pre>: one left first in the saved pre's text is read away.
    QTest::newRow("blank line first in pre")
        << QByteArray(
               "<!DOCTYPE html><html><head><title>t</title></head><body><pre>kept line</pre></body></html>")
        << "document.querySelector('pre').textContent = '\\n\\n\\nkept line';" << false;
    QTest::newRow("markup in noscript, which the saver drops")
        << QByteArray("<!DOCTYPE html><html><head><title>t</title></head><body><p>a</p>"
                      "<noscript><img src=/image.png width=8 height=8><p>enable "
                      "scripts</p></noscript></body></html>")
        << QString() << true;
    // Without a doctype the page is in quirks mode, where a table inside a p parses differently,
    // so the text path is used.
    QTest::newRow("quirks mode") << QByteArray("<html><head><title>t</title></head><body><p>a<table><tr><td>b"
                                               "</td></tr></table></body></html>")
                                 << QString() << false;
    QTest::newRow("carriage return in a saved style sheet")
        << QByteArray("<!DOCTYPE html><html><head><title>t</title><link rel=stylesheet href=/crlf.css></head>"
                      "<body><p>text</p></body></html>")
        << QString() << false;
    // A div appended inside a p by script cannot come back the same from markup, so the document
    // is not taken.
    QTest::newRow("nesting markup cannot hold")
        << head + body
        << "document.querySelector('p').appendChild(document.createElement('div')).textContent = 'in';"
        << false;
    QTest::newRow("html inside svg")
        << QByteArray("<!DOCTYPE html><html><head><title>t</title></head><body><svg width=50 "
                      "height=50><foreignObject "
                      "width=50 height=50><div>in svg<br>x</div></foreignObject></svg></body></html>")
        << QString() << false;
}

// The capture takes the saver's own document where the text it would otherwise write parses back into
// the same document, and then stores exactly what the text would have given.
void TestPageScripts::savedDocumentEqualsItsTextReadBack()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, script);
    QFETCH(bool, taken);
    m_site.setRoute(QStringLiteral("/saved-document.html"), 200, page);
    // The sheet holds a carriage return; it is routed for every row but linked only by the
    // carriage-return row.
    m_site.setRoute(QStringLiteral("/crlf.css"), 200, "/*! kept\r\nnotice */ p { color: red }", "text/css");

    // Round 0 lets the capture choose; round 1 forces the text path. Both must store identical
    // texts.
    Capture captures[2];
    for (int round = 0; round < 2; ++round) {
        PageHarness &harness = capturePage();
        QVERIFY(harness.load(m_site.url(QStringLiteral("/saved-document.html"))));
        if (!script.isEmpty())
            harness.evaluate(script + QStringLiteral(" 1"), 0);
        QVERIFY(harness.injectBridge());
        QVERIFY(harness.injectCapture());
        // The second round takes the text path, as for a page the document path cannot take.
        harness.evaluate(
            QStringLiteral("var testTaken = 0; var testAsSaved = quilletAsSavedMarkup;"
                           "quilletAsSavedMarkup = function (doc) { ++testTaken; return testAsSaved(doc); };"
                           "if (%1) quilletSavedDocumentIsParsed = function () { return false; }; 1")
                .arg(round == 1 ? QStringLiteral("true") : QStringLiteral("false")));
        QVERIFY(capture(harness, 1, captures[round]));
        // The wrapper runs once only when round 0 takes the document; the text path in round 1,
        // and rows not taken, leave it at 0.
        QCOMPARE(harness.evaluate(QStringLiteral("testTaken")).toInt(), round == 0 && taken ? 1 : 0);
    }
    QVERIFY(captures[0].html.contains(QLatin1String("</html>")));
    // Whatever path was used, the captured page, upload copy and root style are the same text.
    QCOMPARE(captures[0].html, captures[1].html);
    QCOMPARE(captures[0].upload, captures[1].upload);
    QCOMPARE(captures[0].htmlStyle, captures[1].htmlStyle);
}

void TestPageScripts::copiesTheLivePageAsTheSaverWritesIt_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("script");
    // Whether round 0 should log that the copy came from the browser's markup; false marks rows
    // where that markup and the saver's text differ.
    QTest::addColumn<bool>("browserMarkup");
    const QByteArray head = "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>t</title>"
                            "<link rel=stylesheet href=/style.css></head>";
    // A page with quotes and entities in attributes, omitted end tags, a hidden p, pre and code,
    // and a textarea holding escaped markup.
    QTest::newRow("documentation page")
        << head + "<body class=' a  b a '><nav><ul><li><a href=#s1>One</a><li><a "
                  "href=#s2>Two</a></ul></nav><main>"
                  "<h1 id=s1 title='say \"hi\" &amp; <go>'>Manual &amp; &lt;more&gt;\u00a0!</h1><p "
                  "hidden>one<p>two"
                  "<pre><code>run --now</code></pre><img src=/image.png width=8 height=8 alt=''><br><hr>"
                  "<table><tr><td>1<td>2</table><textarea>a &lt;b&gt;</textarea></main></body></html>"
        << QString() << true;
    // The saver escapes "</" and "/>" in style sheets and scripts; its copy holds them escaped.
    QTest::newRow("end tags and closing slashes in style sheets and scripts")
        << QByteArray(
               "<!DOCTYPE html><html><head><title>t</title>"
               "<style>.i { background: url(\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'>"
               "<path d='M0 0h4v4z'/></svg>\") } p::after { content: \"</p>\" }"
               ":root { --mark: a/>b </c> }</style>"
               "<script>var x = '<div>' + '</div>';</script>"
               "<script type=application/ld+json>{\"a\": \"</b> />\"}</script>"
               "<noscript><style>.n { content: \"</x> />\" }</style></noscript></head>"
               "<body><p class=i>text</p><noscript><p>enable</p></noscript></body></html>")
        << "var s = document.createElement('style'); s.textContent = 'b::before { content: \"</i>\" }';"
           "document.head.appendChild(s);"
        << true;
    QTest::newRow("svg, math, template, frame fallback, line breaks set by a script")
        << head +
               "<body><svg width=20 height=20 viewBox='0 0 20 20' xmlns:xlink='http://www.w3.org/1999/xlink'>"
               "<style>.c { fill: #080 }</style><linearGradient id=g><stop offset=0 /></linearGradient>"
               "<use xlink:href='#r' /><rect id=r class=c width=9 height=9 xml:lang=en /><foreignObject "
               "width=9 height=9><div>in <i>svg</i></div></foreignObject></svg><math><mi>x</mi></math>"
               "<template><p>kept <b>inside</b></p></template><iframe srcdoc='<p>f</p>'>fallback</iframe>"
               "<pre id=pre>pre</pre><p id=cr>cr</p></body></html>"
        << "document.getElementById('pre').textContent = '\\n\\nleading';"
           "document.getElementById('cr').appendChild(document.createTextNode('a\\r\\nb'));"
           "document.getElementById('cr').setAttribute('data-cr', 'x\\ry');"
        << true;
    // Where the two could differ, the saver's own text is written.
    QTest::newRow("attribute names the saver leaves out")
        << head + "<body><div a\"b=1 c'd=2>odd</div></body></html>" << QString() << false;
    QTest::newRow("markup characters in an SVG style sheet")
        << head + "<body><svg width=9 height=9><style>.x { fill: red } /* a&lt;b &amp; "
                  "*/</style></svg></body></html>"
        << QString() << false;
    // Each of the following rows builds by script a tree that markup cannot express: a comment in
    // a void element, text in an img, a processing instruction, a style split into two text nodes,
    // a style holding its own end tag, a template with direct children, a tag name beyond ASCII,
    // and an SVG element named Style.
    QTest::newRow("comment inside a void element")
        << head + "<body><p id=p>x</p></body></html>"
        << "document.getElementById('p').appendChild(document.createElement('br'))"
           ".appendChild(document.createComment('c'));"
        << false;
    QTest::newRow("text inside an image")
        << head + "<body><p id=p>x</p></body></html>"
        << "document.getElementById('p').appendChild(document.createElement('img'))"
           ".appendChild(document.createTextNode('t'));"
        << false;
    QTest::newRow("processing instruction")
        << head + "<body><p>x</p></body></html>"
        << "document.body.appendChild(document.createProcessingInstruction('pi', 'data'));" << false;
    QTest::newRow("style sheet in two text nodes")
        << head + "<body><p>x</p></body></html>"
        << "var s = document.createElement('style'); s.appendChild(document.createTextNode('p {}</'));"
           "s.appendChild(document.createTextNode('b> {}')); document.head.appendChild(s);"
        << false;
    QTest::newRow("style sheet holding its own end tag")
        << head + "<body><p>x</p></body></html>"
        << "var s = document.createElement('style'); s.textContent = 'p {}</style><p>out'; "
           "document.head.appendChild(s);"
        << false;
    QTest::newRow("template with children of its own")
        << head + "<body><p>x</p></body></html>"
        << "var t = document.createElement('template'); t.appendChild(document.createElement('i'));"
           "document.body.appendChild(t);"
        << false;
    QTest::newRow("tag name beyond ASCII")
        << head + "<body><x-\xc3\x89>wide</x-\xc3\x89></body></html>" << QString() << false;
    QTest::newRow("SVG element named Style")
        << head + "<body><svg id=s width=9 height=9></svg></body></html>"
        << "document.getElementById('s').appendChild(document.createElementNS('http://www.w3.org/2000/svg', "
           "'Style')).textContent = 'a/>b';"
        << false;
}

// The saver's copy of the live page is parsed from the browser's own markup where that gives the copy
// the saver's serialiser would have given, and from the saver's text elsewhere: both ways store the same.
void TestPageScripts::copiesTheLivePageAsTheSaverWritesIt()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, script);
    QFETCH(bool, browserMarkup);
    // One route shared by all rows and overwritten with the current row's page.
    m_site.setRoute(QStringLiteral("/live-markup.html"), 200, page);

    Capture captures[2];
    for (int round = 0; round < 2; ++round) {
        PageHarness &harness = capturePage();
        QVERIFY(harness.load(m_site.url(QStringLiteral("/live-markup.html"))));
        if (!script.isEmpty())
            harness.evaluate(script + QStringLiteral(" 1"), 0);
        QVERIFY(harness.injectBridge());
        QVERIFY(harness.injectCapture());
        // The second round writes the saver's text only.
        harness.evaluate(QStringLiteral("quilletSaverOptions.quilletLiveMarkup = %1; 1")
                             .arg(round == 0 ? QStringLiteral("true") : QStringLiteral("false")));
        QVERIFY(capture(harness, 1, captures[round]));
        // The console message is the only sign that the browser's markup was used; it must appear
        // only in round 0, and only on rows that expect it.
        QCOMPARE(
            harness.page()->messages.contains(QStringLiteral("Copying the page from the browser's markup")),
            round == 0 && browserMarkup);
    }
    QVERIFY(captures[0].html.contains(QLatin1String("</html>")));
    // Both rounds must produce identical texts, so the faster path changes nothing in the stored
    // screen.
    QCOMPARE(captures[0].html, captures[1].html);
    QCOMPARE(captures[0].upload, captures[1].upload);
    QCOMPARE(captures[0].htmlStyle, captures[1].htmlStyle);
}

void TestPageScripts::cleansParsedPageWhereItIs_data()
{
    // Columns: body markup, a script run on the parsed document `doc` before cleaning, and the
    // cleaned body, with the shadow roots' inner markup appended after '|' where they exist.
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("cleaned");
    // Attributes that markup cannot write, as the saver's code could set them on its document.
    QTest::newRow("handler named in capitals")
        << "<p id=\"a\">a</p>"
        << "doc.getElementById('a').setAttributeNS(null, 'ONCLICK', 'x()');"
        << "<p id=\"a\">a</p>";
    QTest::newRow("handler in a namespace")
        << "<p id=\"a\">a</p>"
        << "doc.getElementById('a').setAttributeNS('urn:a', 'onclick', 'x()');"
        << "<p id=\"a\">a</p>";
    // Of two attributes with the same qualified name in different namespaces, only the one holding
    // a script address goes; the other stays.
    QTest::newRow("one name in two namespaces")
        << "<p id=\"a\">a</p>"
        << "var p = doc.getElementById('a'); p.setAttributeNS('urn:one', 'x:href', 'safe');"
           "p.setAttributeNS('urn:two', 'x:href', 'javascript:x()');"
        << "<p id=\"a\" x:href=\"safe\">a</p>";
    // Text that only mentions javascript, in attributes that are not addresses, is kept exactly,
    // extra spaces included.
    QTest::newRow("attributes kept as they are")
        << "<p class=\" a  b \" title=\"JavaScript: the basics\" data-x=\"javascript:1\" aria-label=\"a:b\" "
           "style=\"color: red\">kept</p><input value=\" javascript:x \">"
        << QString()
        << "<p class=\" a  b \" title=\"JavaScript: the basics\" data-x=\"javascript:1\" aria-label=\"a:b\" "
           "style=\"color: red\">kept</p><input value=\" javascript:x \">";
    // Style values hold colons; an address beside them is judged all the same, after the blanks that
    // DOMPurify trims (a no-break space among them).
    QTest::newRow("styled elements with addresses")
        << "<a style=\"color: red\" href=\"javascript:x()\">l</a>"
           "<a style=\"color: blue\" href=\"&#160;javascript:y()\">m</a>"
           "<img style=\"width: 1px\" src=\"data:image/png,x\" class=\"c\">"
           "<a href=\"/guide:intro\" style=\"top: 1px\">n</a>"
        << QString()
        << "<a style=\"color: red\" href=\"\">l</a>"
           "<a style=\"color: blue\" href=\"\">m</a>"
           "<img style=\"width: 1px\" src=\"data:image/png,x\" class=\"c\">"
           "<a href=\"/guide:intro\" style=\"top: 1px\">n</a>";
    // A script address with a tab inside it is still caught and emptied. action, formaction and
    // the onerror handler go. The frame's srcdoc is parsed and written again as a full document
    // without its handler and script.
    QTest::newRow("script addresses, handlers and frame content")
        << "<a href=\" java&#9;script:x()\">l</a><form action=\"javascript:x()\"><button "
           "formaction=\"javascript:y()\">b</button></form><img src=\"/i.png\" onerror=\"x()\">"
           "<iframe srcdoc=\"<b onclick=x()>in</b><script>y()</script>\"></iframe>"
        << QString()
        << "<a href=\"\">l</a><form><button>b</button></form><img src=\"/i.png\">"
           "<iframe srcdoc=\"<html><head></head><body><b>in</b></body></html>\"></iframe>";
    // An animate or set element that would change a link's href to a script address is removed
    // entirely; an animation of any other attribute stays.
    QTest::newRow("svg animations of links")
        << "<svg><a><animate attributeName=\"href\" values=\"javascript:x()\"/><set "
           "attributeName=\"xlink:href\" "
           "to=\"javascript:y()\"/><animate attributeName=\"x\" values=\"1;2\"/><text>t</text></a></svg>"
        << QString()
        << "<svg><a><animate attributeName=\"x\" values=\"1;2\"></animate><text>t</text></a></svg>";
    // A disarmed link points at the screen itself: what would open it elsewhere, download it or report the
    // click goes with its address, on HTML, area and SVG links alike, and on a link an older cleaning left
    // empty. A link that still goes somewhere keeps them.
    QTest::newRow("disarmed links act no more")
        << "<a href=\"javascript:x()\" target=\"_blank\" download=\"f\" ping=\"/p\" attributionsrc "
           "title=\"t\">l</a><map><area href=\"javascript:y()\" TARGET=\"w\" download></map>"
           "<a href=\"\" target=\"_blank\" download>old</a><a href=\"#top\" target=\"_top\" download>kept</a>"
           "<svg><a href=\"javascript:z()\" target=\"_blank\" xlink:show=\"new\"><text>s</text></a></svg>"
        << QString()
        << "<a href=\"\" title=\"t\">l</a><map><area href=\"\"></map>"
           "<a href=\"\">old</a><a href=\"#top\" target=\"_top\" download=\"\">kept</a>"
           "<svg><a href=\"\"><text>s</text></a></svg>";
    // A frame's content is written again: a text that opens with a line break, which markup drops after
    // the start tag, is written with a second one, also in a template's content.
    QTest::newRow("frame content opening with line breaks")
        << "<iframe srcdoc=\"<pre>\n\na</pre><textarea>\n\nb</textarea><template><listing>\n\nc</listing>"
           "</template><pre>d</pre>\"></iframe>"
        << QString()
        << "<iframe srcdoc=\"<html><head></head><body><pre>\n\na</pre><textarea>\n\nb</textarea><template>"
           "<listing>\n\nc</listing></template><pre>d</pre></body></html>\"></iframe>";
    // The parser attaches none, but a shadow root attached later is cleaned where the walk meets it.
    QTest::newRow("attached shadow roots, nested")
        << "<div id=\"host\">host</div>"
        << "var root = doc.getElementById('host').attachShadow({ mode: 'open' });"
           "root.innerHTML = '<b onclick=\"x()\">in</b><script>x()</script><span id=\"inner\"></span>';"
           "root.getElementById('inner').attachShadow({ mode: 'open' }).innerHTML = "
           "'<a href=\"javascript:y()\" onmouseover=\"y()\">deep</a>';"
        << "<div id=\"host\">host</div>|<b>in</b><span id=\"inner\"></span>|<a href=\"\">deep</a>";
}

// The capture's cleaner cleans the saved page in its own document, parsed for it and held by nobody
// else, instead of a copy; what a script could have set there is cleaned all the same.
void TestPageScripts::cleansParsedPageWhereItIs()
{
    QFETCH(QString, markup);
    QFETCH(QString, script);
    QFETCH(QString, cleaned);
    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    // Builds a fresh document with DOMParser, lets the row's script change it, then cleans it
    // through its root element.
    const QString run =
        QStringLiteral("(function () {"
                       "  var doc = new DOMParser().parseFromString('<!DOCTYPE "
                       "html><html><head><title>t</title></head><body>' + "
                       "%1 + '</body></html>', 'text/html');"
                       "  %2;"
                       "  var root = quilletCleanPage(doc.documentElement, { keepScripts: true });"
                       "  var texts = [root.ownerDocument.body.innerHTML];"
                       "  var host = root.ownerDocument.getElementById('host');"
                       "  if (host && host.shadowRoot) {"
                       "    texts.push(host.shadowRoot.innerHTML);"
                       "    texts.push(host.shadowRoot.getElementById('inner').shadowRoot.innerHTML);"
                       "  }"
                       "  return texts.join('|');"
                       "})()")
            .arg(jsString(markup), script);
    // The body's inner markup, plus the shadow texts where present, must equal the row's
    // expectation exactly.
    QCOMPARE(harness->evaluate(run).toString(), cleaned);
}

void TestPageScripts::keepsFontsOfStyledPseudoElements_data()
{
    // Columns: the styled markup, an optional script for shadow roots or font loading, and whether
    // the font's data address must appear in the saved page.
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("kept");
    // Declares the face Glyphs from the served WOFF; the style element is left open so each row
    // can append rules.
    const QByteArray face =
        "<style>@font-face { font-family: Glyphs; src: url(/fonts/fixture.woff) format('woff'); }";
    QTest::newRow("used by nothing") << face + "</style><p class=icon>text</p>" << QString() << false;
    QTest::newRow("::before of a class")
        << face + ".icon::before { font-family: Glyphs; content: 'x' }</style>"
                  "<p>plain</p><div><p class=icon>text</p></div>"
        << QString() << true;
    QTest::newRow(":after in a media rule, in hover state only for others")
        << face + "@media screen { #x:after { font-family: Glyphs; content: 'x' } a:hover::after { color: "
                  "red } }"
                  "</style><span id=x>text</span>"
        << QString() << true;
    // A bare ::first-letter rule matches every element, so the font is in use.
    QTest::newRow("::first-letter of every paragraph")
        << face + "::first-letter { font-family: Glyphs }</style><p>text</p>" << QString() << true;
    QTest::newRow(":host::before in a shadow root's sheet")
        << face + "</style><div id=host></div>"
        << "document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = "
           "'<style>:host::before { font-family: Glyphs; content: \"x\" }</style><p>in shadow</p>';"
        << true;
    // Only characters the page shows count, in its text or in generated content.
    const QByteArray ranged =
        "<style>@font-face { font-family: Glyphs; src: url(/fonts/fixture.woff) format('woff'); "
        "unicode-range: ";
    // The range includes U+61, the letter "a" in "abc", so the font is used.
    QTest::newRow("range of characters in the text")
        << ranged + "U+0400-04FF, U+61 }</style><p style='font-family: Glyphs'>abc</p>" << QString() << true;
    // The script loads the font for a character within the range, but the page shows none, so the
    // loaded font is still dropped.
    QTest::newRow("range of characters nowhere on the page")
        << ranged + "U+0400-04FF }</style><p style='font-family: Glyphs'>abc</p>"
        << "document.fonts.load('16px Glyphs', '\u0400');" << false;
    QTest::newRow("range of a character in generated content only")
        << ranged + "U+26?? } .s::before { content: '\\2605' }</style>"
                    "<p class=s style='font-family: Glyphs'>abc</p>"
        << QString() << true;
    // Emoji and other characters beyond the basic plane count by their code point.
    QTest::newRow("range beyond the basic plane, its character in the text")
        << ranged + "U+1F600-1F64F }</style><p style='font-family: Glyphs'>a \xF0\x9F\x98\x80</p>"
        << QString() << true;
    QTest::newRow("::after inside a shadow root")
        << face + "</style><div id=host></div>"
        << "document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = "
           "'<style>b::after { font-family: Glyphs; content: \"x\" }</style><b>in shadow</b>';"
        << true;
}

// The saver keeps a web font a pseudo-element uses, however few elements the rule targets; a font
// nothing uses, or only for characters the page does not show, goes.
void TestPageScripts::keepsFontsOfStyledPseudoElements()
{
    QFETCH(QByteArray, markup);
    QFETCH(QString, script);
    QFETCH(bool, kept);
    // One route shared by all rows, overwritten with the current row's markup.
    m_site.setRoute(QStringLiteral("/pseudo.html"), 200,
                    "<!DOCTYPE html><html><head><title>p</title></head><body>" + markup + "</body></html>");

    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/pseudo.html"))));
    if (!script.isEmpty())
        harness.evaluate(script + QStringLiteral(" 1"), 0);
    // Loaded, whether anything uses it or not: only use decides what the saver keeps.
    harness.evaluate(QStringLiteral("document.fonts.load('16px Glyphs'); 1"), 0);
    // Waits until every face in document.fonts reports loaded before capturing.
    QVERIFY(QTest::qWaitFor([&harness] {
        return harness.evaluate(QStringLiteral("[...document.fonts].every(f => f.status === 'loaded')"), 0)
            .toBool();
    }));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    Capture result;
    QVERIFY(capture(harness, 1, result));
    QVERIFY(result.html.contains(QLatin1String("</body>")));
    // The font is kept exactly when its inlined WOFF data address appears in the saved page.
    QCOMPARE(result.html.contains(QLatin1String("data:font/woff;base64,")), kept);
}

void TestPageScripts::collapsesWhiteSpaceOnlyWhereThePageDoes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("saved");
    // Spaces and tabs collapse to one space and a run of line breaks to one: "a   b\n\n\nc" is
    // read back as "a b\nc".
    QTest::newRow("paragraph") << QByteArray("<p id=t>a   b\n\n\nc</p>") << "a b\nc";
    // Inside pre nothing collapses.
    QTest::newRow("pre") << QByteArray("<pre id=t>a   b\n\n\nc</pre>") << "a   b\n\n\nc";
    // white-space: pre-wrap from a stylesheet on an ancestor also keeps the spaces.
    QTest::newRow("pre-wrap by a style sheet")
        << QByteArray("<style>.w { white-space: pre-wrap }</style><div class=w><b id=t>a   b</b></div>")
        << "a   b";
    // The markup keeps a pre's spaces whatever a descendant's style says.
    QTest::newRow("normal white space deep inside a pre")
        << QByteArray("<pre><i><span id=t style='white-space: normal'>a   b</span></i></pre>") << "a   b";
    QTest::newRow("pre inside normal white space")
        << QByteArray("<div style='white-space: normal'><pre><b id=t>a   b</b></pre></div>") << "a   b";
    QTest::newRow("textarea") << QByteArray("<textarea id=t>a   b</textarea>") << "a   b";
    QTest::newRow("single spaces") << QByteArray("<p id=t>a b c</p>") << "a b c";
    QTest::newRow("one tab") << QByteArray("<p id=t>a\tb</p>") << "a b";
    QTest::newRow("blank lines only") << QByteArray("<p id=t>a\n\nb</p>") << "a\nb";
}

// The saved page's markup collapses runs of white space, except where the page keeps them: by its style
// or inside a pre, a textarea, a script or a style sheet, at any depth.
void TestPageScripts::collapsesWhiteSpaceOnlyWhereThePageDoes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, saved);
    PageHarness &harness = capturePage();
    Capture result;
    QVERIFY(captureBody(harness, QStringLiteral("/white-space.html"), body, result));
    // The row's element, #t, is read back from the saved text as parsed, so only the saved
    // markup's white space counts.
    QCOMPARE(
        evaluateOnSaved(harness, result.html, QStringLiteral("return saved.getElementById('t').textContent;"))
            .toString(),
        saved);
}

void TestPageScripts::dropsEmptyAndRedundantAttributes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("saved");
    // Expected attributes are written as name=value, joined with spaces. Boolean attributes keep
    // their names with empty values.
    QTest::newRow("boolean attributes lose their values")
        << QByteArray("<input id=t disabled=disabled readonly=x value=v>")
        << "id=t disabled= readonly= value=v";
    // Blank lang and dir are dropped. Blank title and data-x stay; data-x keeps its single space,
    // hence the trailing blank.
    QTest::newRow("blank attributes that mean nothing go, others stay")
        << QByteArray("<p id=t lang='' dir=' \t' title='' data-x=' '>p</p>") << "id=t title= data-x= ";
    // method=get is the default and goes; any other method stays.
    QTest::newRow("a form's default method")
        << QByteArray("<form id=t method=get action=/x></form>") << "id=t action=/x";
    QTest::newRow("another method") << QByteArray("<form id=t method=post></form>") << "id=t method=post";
}

// The saved page leaves out what the browser reads the same without: values of boolean attributes, blank
// attributes of no meaning, default values.
void TestPageScripts::dropsEmptyAndRedundantAttributes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, saved);
    PageHarness &harness = capturePage();
    Capture result;
    QVERIFY(captureBody(harness, QStringLiteral("/attributes.html"), body, result));
    // The capture's own marks aside.
    const QString attributes = QStringLiteral("const t = saved.getElementById('t');"
                                              "return t.getAttributeNames().filter(name => name !== 'class'"
                                              " && name !== 'data-quillet-class')"
                                              " .map(name => name + '=' + t.getAttribute(name)).join(' ');");
    QCOMPARE(evaluateOnSaved(harness, result.html, attributes).toString(), saved);
}

void TestPageScripts::keepsDeclarationsSomeElementUses_data()
{
    // Columns: the page body, one declaration written without spaces, and whether the saved
    // stylesheets still hold it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<bool>("kept");
    // p's green loses to .a on the two classed paragraphs but wins on the third, plain one, so it
    // must stay.
    QTest::newRow("wins for the plain paragraph only")
        << QByteArray(
               "<style>p { color: green } .a { color: red }</style><p class=a>1</p><p class=a>2</p><p>3</p>")
        << "color:green" << true;
    // Without a plain paragraph, green wins nowhere and goes.
    QTest::newRow("loses for every element")
        << QByteArray("<style>p { color: green } .a { color: red }</style><p class=a>1</p><p class=a>2</p>")
        << "color:green" << false;
    QTest::newRow("a style attribute overrides it on one element of two alike")
        << QByteArray("<style>.a { color: red }</style><p class=a style='color: blue'>1</p><p class=a>2</p>")
        << "color:red" << true;
    QTest::newRow("style attributes override it everywhere")
        << QByteArray("<style>.a { color: red }</style><p class=a style='color: blue'>1</p>"
                      "<p class=a style='color: navy'>2</p>")
        << "color:red" << false;
    // An empty style attribute sets nothing, so the class's red still wins.
    QTest::newRow("an empty style attribute overrides nothing")
        << QByteArray("<style>.a { color: red }</style><p class=a style=''>1</p>") << "color:red" << true;
    // On 'a b' paragraphs the later .b rule wins, but on the paragraph with only class a, .a's red
    // wins, so red stays.
    QTest::newRow("wins for the element with fewer classes")
        << QByteArray(
               "<style>.a { color: red } .b { color: blue }</style><p class='a b'>1</p><p class='a b'>2</p>"
               "<p class=a>3</p>")
        << "color:red" << true;
}

// The saved page's style sheets keep a declaration where it wins the cascade for at least one element,
// whatever the elements around it that match the same rules.
void TestPageScripts::keepsDeclarationsSomeElementUses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, declaration);
    QFETCH(bool, kept);
    PageHarness &harness = capturePage();
    Capture result;
    QVERIFY(captureBody(harness, QStringLiteral("/cascade.html"), body, result));
    const QString sheets = QStringLiteral(
        "return [...saved.querySelectorAll('style')].map(style => style.textContent).join('');");
    // Spaces are removed so that "color: green" in the saved sheet matches "color:green".
    const QString text = evaluateOnSaved(harness, result.html, sheets).toString().remove(QLatin1Char(' '));
    QVERIFY2(text.contains(declaration) == kept, qPrintable(text));
}

// A picture that many elements show is written once, as a variable they all use; inside shadow roots
// declared in the markup each copy is written in place.
void TestPageScripts::writesARepeatedPictureOnce()
{
    QByteArray body;
    // Three copies of image.png in the light DOM, and three declarative shadow roots each holding
    // lazy.png.
    for (int i = 0; i < 3; ++i)
        body += "<img src=\"/image.png\" width=\"8\" height=\"8\">"
                "<div><template shadowrootmode=\"open\"><img src=\"/lazy.png\" width=\"8\" height=\"8\">"
                "</template></div>";
    PageHarness &harness = capturePage();
    Capture result;
    QVERIFY(captureBody(harness, QStringLiteral("/repeated.html"), body, result));
    // The served PNGs come from the same helper, so their base64 text can be searched for in the
    // saved page.
    const QString image = QString::fromLatin1(pngImage(Qt::red).toBase64());
    const QString lazy = QString::fromLatin1(pngImage(Qt::blue).toBase64());
    for (const QString &text : {result.html, result.upload}) {
        QVERIFY(!text.contains(QLatin1String("image.png")) && !text.contains(QLatin1String("lazy.png")));
        // The red image's data appears exactly once, while three var(--sf-img-N) references use
        // it. The blue image's data appears three times, once in each shadow root.
        QCOMPARE(text.count(image), 1);
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("var\\(--sf-img-\\d+\\)"))), 3);
        QCOMPARE(text.count(lazy), 3);
    }
}

void TestPageScripts::countsResourceSizesAsABlobDoes_data()
{
    // A script expression for the text; sizes are UTF-8 bytes, lone surrogates as U+FFFD.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << "''" << 0;
    // 34 ASCII characters: the 22-character prefix "data:image/png;base64," and 12 more.
    QTest::newRow("data address") << "'data:image/png;base64,iVBORw0KGgo='" << 34;
    QTest::newRow("two-byte characters") << "'caf\\u00e9 \\u00fc'" << 8;
    QTest::newRow("three-byte characters") << "'\\u65e5\\u672c\\u20ac'" << 9;
    // a (1) + a surrogate pair (4) + b (1) = 6.
    QTest::newRow("character beyond the basic plane") << "'a\\ud83d\\ude00b'" << 6;
    QTest::newRow("lone high surrogate") << "'a\\ud83db'" << 5;
    QTest::newRow("lone low surrogate") << "'\\ude00'" << 3;
    QTest::newRow("high surrogate last") << "'ab\\ud83d'" << 5;
    // The first high surrogate is alone (3 bytes); the second pairs with the low one (4): 7.
    QTest::newRow("two high surrogates, then a low one") << "'\\ud83d\\ud83d\\ude00'" << 7;
    // Each repeat is 1 + 2 + 3 + 4 = 10 bytes; 100000 repeats give 1000000.
    QTest::newRow("large mixed text") << "'x\\u00e9\\u65e5\\ud83d\\ude00'.repeat(100000)" << 1000000;
}

// The saver decides by a resource's size whether a repeated picture is written once; it counts the
// bytes a Blob of the text would hold.
void TestPageScripts::countsResourceSizesAsABlobDoes()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    // Returns the saver's count and the Blob's size as "count,size"; both must equal the row's
    // number.
    const QString sizes =
        harness
            ->evaluate(QStringLiteral("(function (text) { return [singlefile.helper."
                                      "getContentSize(text), new Blob([text]).size].join(','); "
                                      "})(%1)")
                           .arg(text))
            .toString();
    // The same number twice, so the saver's count agrees both with the hand count and with the
    // browser's Blob.
    QCOMPARE(sizes, QStringLiteral("%1,%1").arg(size));
}

void TestPageScripts::blurEffectsAreClamped()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/plain.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectHighlight());
    QVERIFY(harness.injectBlur());

    // Out-of-range values, 300, -5 and alpha 2, are given on purpose; the trailing 1 gives
    // evaluate a plain value.
    harness.evaluate(QStringLiteral("updateBlurEffects(300, -5, 128, 2, 15); 1"));
    // The colour comes back with red clamped to 255, green to 0 and alpha to 1, and the size, 15,
    // as 15px.
    QCOMPARE(harness
                 .evaluate(QStringLiteral("const s = document.documentElement.style;"
                                          "s.getPropertyValue('--quillet-blur-color') + '|' + "
                                          "s.getPropertyValue('--quillet-blur-size')"))
                 .toString(),
             QStringLiteral("rgba(255, 0, 128, 1)|15px"));
}

void TestPageScripts::spotlightTakesAnyClassNameSafely_data()
{
    // Names that contain quotes, brackets, a backslash or script text, to show the spotlight can
    // look them up without breaking its selector or running them.
    QTest::addColumn<QString>("className");
    // Where the element carries the name: its mark attribute (screens captured now) or a class (before).
    QTest::addColumn<bool>("markAttribute");

    QTest::newRow("marked class") << "quilletClass1-0" << false;
    QTest::newRow("mark attribute") << "quilletClass1-5" << true;
    QTest::newRow("quotes and brackets") << "a\"b']c[d)" << false;
    QTest::newRow("quotes and brackets in the attribute") << "a\"b']c[d)\\" << true;
    QTest::newRow("script-like") << "x');alert(1);('" << false;
}

void TestPageScripts::spotlightTakesAnyClassNameSafely()
{
    QFETCH(QString, className);
    QFETCH(bool, markAttribute);

    PageHarness &harness = capturePage();
    QVERIFY(harness.load(m_site.url(QStringLiteral("/plain.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectHighlight());
    QVERIFY(harness.injectBlur());
    // The name becomes a JavaScript literal through jsString, so quotes in it cannot end the
    // string.
    const QString mark =
        markAttribute
            ? QStringLiteral("document.getElementById('new').setAttribute('data-quillet-class', %1)")
            : QStringLiteral("document.getElementById('btn').classList.add(%1)");
    harness.evaluate(mark.arg(jsString(className)) + QStringLiteral("; 1"));

    // Black at 0.5 with 3 as the last argument, sent from the C++ side through the bridge.
    harness.bridge()->enableSpotlightElement(className, QColor(0, 0, 0), 0.5, 3);
    // Waits, since the bridge call reaches the page asynchronously, until the page's spotlight
    // holds exactly the given name.
    QUILLET_TRY_COMPARE(harness.evaluate(QStringLiteral("_spotlightElement")).toString(), className);
    // Four overlays are placed around the spotlit element, and the whole-page blur div is absent.
    QCOMPARE(
        harness.evaluate(QStringLiteral("document.querySelectorAll('.quillet-blur-overlay').length")).toInt(),
        4);
    QVERIFY(harness.evaluate(QStringLiteral("document.getElementById('quillet_blurpage_div') === null"))
                .toBool());
    // No console message containing "error:", so the name did not break a selector or a script.
    QVERIFY(!harness.page()->messages.join('\n').contains(QLatin1String("error:")));

    // Switching the spotlight off removes every overlay and lets the program grab the page.
    QSignalSpy okToGrab(harness.bridge(), &JavascriptObject::ok_to_capture_image_signal);
    harness.bridge()->disableSpotlightElement();
    QUILLET_TRY_COMPARE(okToGrab.count(), 1);
    QCOMPARE(
        harness.evaluate(QStringLiteral("document.querySelectorAll('.quillet-blur-overlay').length")).toInt(),
        0);
}

void TestPageScripts::clickReportsTheMarkedAncestor()
{
    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/plain.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectHighlight());
    QVERIFY(harness.injectBlur());

    QSignalSpy clicked(harness.bridge(), &JavascriptObject::elementClicked);
    // Turns highlighting on from C++, then waits until the page's highlightElement variable
    // reports it.
    harness.bridge()->setHighlightElement(true);
    QUILLET_TRY_VERIFY(harness.evaluate(QStringLiteral("highlightElement")).toBool());

    // #label has no mark of its own; the report carries the mark of its ancestor, #btn
    // (quilletClass1-0).
    harness.evaluate(QStringLiteral("document.getElementById('label').click(); 1"));
    QUILLET_TRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(0).toString(), QStringLiteral("quilletClass1-0"));
    // The third value is the element's rectangle, which must have some width.
    QVERIFY(clicked.first().at(2).toRect().width() > 0);

    // A click without a marked ancestor reports nothing, and a link click never navigates.
    harness.evaluate(QStringLiteral("document.getElementById('bare').click(); 1"));
    harness.evaluate(QStringLiteral("document.getElementById('link').click(); 1"));
    QUILLET_TRY_COMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("quilletClass1-1"));
    QVERIFY(clicked.last().at(1).toString().endsWith(QLatin1String("/elsewhere")));
    // The page's URL is unchanged and the server never saw /elsewhere, so the click did not
    // navigate.
    QCOMPARE(harness.page()->url(), m_site.url(QStringLiteral("/plain.html")));
    QCOMPARE(m_site.requestCount(QStringLiteral("/elsewhere")), 0);

    // A mark in its own attribute, as screens captured now carry it, beside the page's own class.
    harness.evaluate(QStringLiteral("document.getElementById('inner').click(); 1"));
    QUILLET_TRY_COMPARE(clicked.count(), 3);
    QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("quilletClass2-4"));
}

void TestPageScripts::frameClickReachesTheBridgeInPageCoordinates()
{
    // The frame's own script tries to forge a click report; only the program's frame script is heard.
    m_site.setRoute(
        QStringLiteral("/inner.html"), 200,
        "<!DOCTYPE html><html><head><script>"
        "function forge() { window.parent.postMessage({ action: 'iFrameElementClicked', className: "
        "'quilletClass6-6', href: '', left: 1, top: 2, width: 3, height: 4, token: '' }, '*'); }"
        "</script></head><body style=\"margin: 0\"><p id=\"t\" class=\"quilletClass2-9 x\" "
        "style=\"margin: 0; position: absolute; left: 10px; top: 20px; width: 40px; height: 30px\">"
        "in</p><span id=\"u\" class=\"x-box\" "
        "data-quillet-class=\"quilletClass2-10\">marker</span></body></html>");
    // The frame sits at 50, 80 in the page with no border or margin, so frame coordinates shift by
    // exactly that amount.
    m_site.setRoute(
        QStringLiteral("/framed.html"), 200,
        "<!DOCTYPE html><html><head><title>framed</title></head><body style=\"margin: 0\">"
        "<iframe id=\"fr\" src=\"/inner.html\" style=\"position: absolute; left: 50px; top: 80px; "
        "width: 300px; height: 200px; border: 0\"></iframe></body></html>");

    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/framed.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectHighlight());
    QVERIFY(harness.injectBlur());

    QSignalSpy clicked(harness.bridge(), &JavascriptObject::elementClicked);
    harness.bridge()->setHighlightElement(true);
    const QString click =
        QStringLiteral("document.getElementById('fr').contentDocument.getElementById('t').click(); 1");
    // The frame learns of the highlight by a message; click until it has.
    QUILLET_TRY_VERIFY((harness.evaluate(click, 0), clicked.count() > 0));
    QCOMPARE(clicked.first().at(0).toString(), QStringLiteral("quilletClass2-9"));
    // 50 + 10 = 60 and 80 + 20 = 100; width and height stay 40 and 30.
    QCOMPARE(clicked.first().at(2).toRect(), QRect(60, 100, 40, 30));

    // Forged reports, from the frame's own world without the token and from the page with a guessed one,
    // go unheard: they arrive before the real click on the marker that follows them.
    harness.evaluate(QStringLiteral("document.getElementById('fr').contentWindow.forge(); 1"), 0);
    // A token of 32 zeros, posted from the page's own window.
    harness.evaluate(
        QStringLiteral("window.postMessage({ action: 'iFrameElementClicked', className: "
                       "'quilletClass7-7', left: 1, top: 2, width: 3, height: 4, token: '%1' }, '*'); 1")
            .arg(QStringLiteral("0").repeated(32)),
        0);
    harness.evaluate(
        QStringLiteral("document.getElementById('fr').contentDocument.getElementById('u').click(); 1"), 0);
    // Waits until the real click on #u has been reported.
    QUILLET_TRY_COMPARE(clicked.last().at(0).toString(), QStringLiteral("quilletClass2-10"));
    // Every report seen carries a quilletClass2- mark, so neither forged 6-6 nor 7-7 got through.
    for (const auto &report : std::as_const(clicked))
        QVERIFY(report.at(0).toString().startsWith(QLatin1String("quilletClass2-")));
}

void TestPageScripts::savesWhatThePageShows_data()
{
    // Columns: page body, a script run after injection and before capture, a check run on the
    // saved document, and its expected answer.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");

    // The saved rules coloured rgb(1, 2, 3): how many, whether each still selects #target, and whether
    // one selects the element around it instead.
    const QString savedRules = QStringLiteral(
        "const sheet = new CSSStyleSheet();"
        "sheet.replaceSync(Array.from(saved.querySelectorAll('style'), style => "
        "style.textContent).join('\\n'));"
        "const selectors = [];"
        "const walk = rules => { for (const rule of rules) { if (rule.cssRules) walk(rule.cssRules);"
        " if (rule.style && rule.style.color === 'rgb(1, 2, 3)') selectors.push(rule.selectorText); } };"
        "walk(sheet.cssRules);"
        "const target = saved.getElementById('target');"
        "return [selectors.length, selectors.every(selector => target.matches(selector)),"
        " selectors.some(selector => target.parentElement.matches(selector))].join();");
    // One rule, still matching the span, and not widened to the selected div.
    QTest::newRow("descendant after a functional pseudo-class")
        << QByteArray("<style>:where(.selected) :is(.background, .icon) { color: rgb(1, 2, 3) }</style>"
                      "<div class=\"selected\"><span id=\"target\" class=\"icon\">checked</span></div>")
        << QString() << savedRules << "1,true,false";
    QTest::newRow("descendant first in a media block")
        << QByteArray("<style>@media screen { .f :first-child { color: rgb(1, 2, 3) } }</style>"
                      "<div class=\"f\"><span id=\"target\">first</span></div>")
        << QString() << savedRules << "1,true,false";

    // Each frame's saved document shows the picture with its own parts.
    QTest::newRow("SVG document in a frame")
        << QByteArray("<iframe id=\"same\" src=\"/graph.svg\" width=\"300\" height=\"150\"></iframe>"
                      "<iframe id=\"other\" src=\"OTHER/graph.svg\" width=\"300\" height=\"150\"></iframe>")
        << QString()
        << QStringLiteral("return ['same', 'other'].map(id => {"
                          " const frame = new DOMParser().parseFromString("
                          "  saved.getElementById(id).getAttribute('srcdoc') || '', 'text/html');"
                          " return [frame.querySelector('body > svg rect.node') !== null,"
                          "  frame.body.textContent.includes('graph label')].join(' ');"
                          "}).join();")
        << "true true,true true";

    const QByteArray tall = "<div style=\"height: 1000px\">list</div>";
    // Lists elements marked data-quillet-scroll as id:value; the value is the horizontal then the
    // vertical offset.
    const QString marks =
        QStringLiteral("return Array.from(saved.querySelectorAll('[data-quillet-scroll]'),"
                       " element => element.id + ':' + element.getAttribute('data-quillet-scroll')).join();");
    // #side scrolled 300 down gives "0 300" and #wide scrolled 250 across gives "250 0". #still
    // was not scrolled and gets no mark.
    QTest::newRow("element scrolled inside the page")
        << "<div id=\"side\" style=\"height: 100px; overflow: auto\">" + tall + "</div>" +
               "<div id=\"wide\" style=\"width: 100px; overflow-x: scroll\"><p style=\"width: "
               "900px\">w</p></div>" +
               "<div id=\"still\" style=\"height: 100px; overflow: auto\">" + tall + "</div>"
        << QStringLiteral("document.getElementById('side').scrollTop = 300;"
                          "document.getElementById('wide').scrollLeft = 250;")
        << marks << "side:0 300,wide:250 0";
    // The page's own scrolling is the screen's, which opens at its top.
    QTest::newRow("page scrolled") << tall + tall + tall << QStringLiteral("window.scrollTo(0, 400);")
                                   << marks << QString();
    // A component's own list, in its open shadow root, as the saver declares it in a template.
    QTest::newRow("element scrolled inside a shadow root")
        << QByteArray("<entry-list id=\"host\"></entry-list>")
        << QStringLiteral("const root = document.getElementById('host').attachShadow({ mode: 'open' });"
                          "root.innerHTML = '<div id=\"entries\" style=\"height: 100px; overflow: auto\">"
                          "<div style=\"height: 1000px\">list</div></div>';"
                          "root.getElementById('entries').scrollTop = 390;")
        << QStringLiteral(
               "return Array.from(saved.querySelectorAll('template'), template =>"
               " Array.from(template.content.querySelectorAll('[data-quillet-scroll]'),"
               "  element => element.id + ':' + element.getAttribute('data-quillet-scroll')).join()).join();")
        << "entries:0 390";

    // A face the page's script adds to the document's fonts, with nothing in a style sheet.
    QTest::newRow("font added by the page's script")
        << QByteArray("<p id=\"added\" style=\"font-family: Added, monospace\">text in the added face</p>"
                      "<script>const face = new FontFace('Added', 'url(/fonts/fixture.woff)');"
                      "document.fonts.add(face); face.load();</script>")
        << QString()
        << QStringLiteral("return Array.from(saved.querySelectorAll('style'), style => style.textContent)"
                          ".filter(text => /@font-face/.test(text) && /Added/.test(text)"
                          " && /data:font\\/woff;base64,/.test(text)).length > 0;")
        << "true";
}

void TestPageScripts::savesWhatThePageShows()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, before);
    QFETCH(QString, check);
    QFETCH(QString, expected);

    // One SVG document served by both servers, so both frames show the same picture.
    const QByteArray graph =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200pt\" height=\"100pt\""
        " viewBox=\"0 0 200 100\"><style>.node { fill: rgb(10, 200, 30) }</style>"
        "<rect class=\"node\" width=\"120\" height=\"60\"/><text x=\"10\" y=\"80\">graph label</text></svg>";
    m_site.setRoute(QStringLiteral("/graph.svg"), 200, graph, "image/svg+xml");
    m_otherSite.setRoute(QStringLiteral("/graph.svg"), 200, graph, "image/svg+xml");
    // Swaps the placeholder for the real origin before the page is served.
    body.replace("OTHER", m_otherSite.origin().toUtf8());
    m_site.setRoute(QStringLiteral("/shows.html"), 200,
                    "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>");

    PageHarness harness;
    QVERIFY(harness.load(m_site.url(QStringLiteral("/shows.html"))));
    QVERIFY(harness.injectBridge());
    QVERIFY(harness.injectCapture());
    // Unlike the other tests, the row's script runs after the capture scripts are injected, just
    // before the capture. " true" gives evaluate a plain value.
    if (!before.isEmpty())
        harness.evaluate(before + QStringLiteral(" true"));
    Capture result;
    QVERIFY(capture(harness, 1, result));
    // On failure the message shows htmlStyle, which holds the error reason when the capture
    // answered ERROR.
    QVERIFY2(result.html != QLatin1String("ERROR"), qPrintable(result.htmlStyle));
    QCOMPARE(evaluateOnSaved(harness, result.html, check).toString(), expected);
    // The live page keeps none of the capture's marks, inside its shadow roots neither.
    QCOMPARE(
        harness
            .evaluate(QStringLiteral("(function count(root) {"
                                     " let found = root.querySelectorAll('[data-quillet-scroll]').length;"
                                     " root.querySelectorAll('*').forEach(element => {"
                                     "  if (element.shadowRoot) found += count(element.shadowRoot); });"
                                     " return found; })(document)"))
            .toInt(),
        0);
}

namespace {

// A screen as a capture may write one: megabytes of an inlined picture, after text of characters of four
// bytes (two UTF-16 units each) where the pieces of the page's text end.
QByteArray largeScreen(int megabytes, bool unsafe, bool oddOffset, QByteArray *text, QByteArray *picture)
{
    *text = (oddOffset ? "x" : "") + QString::fromUtf8("\U0001F600").repeated(1200000).toUtf8();
    *picture = "data:image/png;base64," + QByteArray(megabytes * 1024 * 1024, 'A');
    // The text is 1,200,000 four-byte characters, 4.8 MB, shifted by one byte when oddOffset adds
    // an "x". The picture is the 22-character prefix plus megabytes × 1048576 'A's. unsafe adds an
    // img whose onerror handler the cleaner must remove.
    return "<!DOCTYPE html><html><head><title>Large</title></head><body><p>" + *text + "</p><img src=\"" +
           *picture + "\">" + (unsafe ? "<img src=\"x\" onerror=\"alert(1)\">" : "") + "</body></html>";
}

} // namespace

void TestPageScripts::cleanerTakesLargePagesInPieces_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("unsafe");
    QTest::addColumn<bool>("oddOffset");
    // 4 MB and nothing to remove: the file comes back as written apart from the charset.
    QTest::newRow("clean") << 4 << false << false;
    // 30 MB with a handler to remove, so the cleaner has to write the whole page again.
    QTest::newRow("rewritten, tens of megabytes") << 30 << true << false;
    QTest::newRow("rewritten, text at an odd place") << 4 << true << true;
}

// A screen of tens of megabytes goes to the cleaner's page and comes back whole, in pieces that never cut
// a character, however long the machine takes over it; a clean one comes back as it was, declared UTF-8.
void TestPageScripts::cleanerTakesLargePagesInPieces()
{
    QFETCH(int, megabytes);
    QFETCH(bool, unsafe);
    QFETCH(bool, oddOffset);
    QTemporaryDir folder;
    QByteArray text;
    QByteArray picture;
    const QByteArray page = largeScreen(megabytes, unsafe, oddOffset, &text, &picture);
    const QString path = folder.filePath(QStringLiteral("index.html"));
    QVERIFY(TestSupport::writeFile(path, page));
    // The deadline grows with the file's size, so a large page gets longer than an empty one.
    QVERIFY(PageCleaner::fileDeadlineMs(page.size()) > PageCleaner::fileDeadlineMs(0));

    PageCleaner cleaner;
    QSignalSpy cleaned(&cleaner, &ScreenCleaner::fileCleaned);
    QSignalSpy finished(&cleaner, &ScreenCleaner::finished);
    // Takes a list of file paths; this run cleans just one.
    cleaner.clean({path});
    // Up to four minutes for the 30 MB row.
    QVERIFY(finished.wait(240000));
    // An empty first argument of finished means the run ended without an error message.
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(cleaned.size(), 1);
    // fileCleaned's second argument is true for the one file.
    QCOMPARE(cleaned.first().at(1).toBool(), true);
    // Every page is written as the cleaner serialises it, in UTF-8 and saying so.
    const QByteArray written = TestSupport::readFile(path);
    if (!unsafe) {
        // For a clean page the whole file is known: a three-byte prefix, then the page with a
        // charset meta inserted right after <head>.
        QCOMPARE(written,
                 "\xEF\xBB\xBF" + QByteArray(page).replace("<head>", "<head><meta charset=\"utf-8\">"));
        return;
    }
    // A rewritten page starts with the same prefix, doctype and charset meta; the handler is gone
    // while the long text and picture are intact.
    QVERIFY(written.startsWith("\xEF\xBB\xBF<!DOCTYPE html><html><head><meta charset=\"utf-8\">"));
    QVERIFY(!written.contains("onerror"));
    QVERIFY(written.contains("<p>" + text + "</p>"));
    QVERIFY(written.contains("<img src=\"" + picture + "\">"));
}

// A stop ends the cleaning at once, whatever the page is busy with; the file in hand stays as it was.
void TestPageScripts::cleanerStopsWithoutWaitingForThePage()
{
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("small.html"));
    const QString large = folder.filePath(QStringLiteral("large.html"));
    QByteArray text;
    QByteArray picture;
    // The same 4 MB page with a handler, so the cleaner has real work to do on it.
    const QByteArray page = largeScreen(4, true, false, &text, &picture);
    // A small page with a handler, cleaned first.
    QVERIFY(TestSupport::writeFile(small, "<html><body><img src=x onerror=alert(1)></body></html>"));
    QVERIFY(TestSupport::writeFile(large, page));

    PageCleaner cleaner;
    QSignalSpy cleaned(&cleaner, &ScreenCleaner::fileCleaned);
    QSignalSpy finished(&cleaner, &ScreenCleaner::finished);
    // Once the small page is done, the large one is in hand.
    connect(&cleaner, &ScreenCleaner::fileCleaned, &cleaner,
            [&] { QTimer::singleShot(0, &cleaner, [&] { cleaner.stop(); }); });
    cleaner.clean({small, large});
    // The stop must end the run well before the large page could have been cleaned in full.
    QVERIFY(finished.wait(60000));
    // Only the small file was reported cleaned.
    QCOMPARE(cleaned.size(), 1);
    // finished carries a non-empty message for a stopped run.
    QVERIFY(!finished.first().first().toString().isEmpty());
    // The large file is byte for byte as written; the small one was rewritten without its handler.
    QCOMPARE(TestSupport::readFile(large), page);
    QVERIFY(!TestSupport::readFile(small).contains("onerror"));
}

// Generates main(), which creates the application object and runs every slot of TestPageScripts.
QTEST_MAIN(TestPageScripts)
// A stored screen cleaned again is written from its parsed document: a text that opens with a line break,
// which markup drops after the start tag, is written with a second one, in the page, its templates and its
// frames alike.
void TestPageScripts::storedScreenKeepsLeadingLineBreaks()
{
    // Only quilletCleanScreenText runs, on text given inline, so the shared scripts page is
    // enough.
    PageHarness *harness = scriptsPage();
    QVERIFY(harness);
    // Line breaks start a pre, a textarea in a template, and a pre in a srcdoc frame whose script
    // the cleaner meets too. A last pre has no leading break.
    const QString stored = QStringLiteral(
        "<!DOCTYPE "
        "html><html><head></head><body><pre>\n\na</pre><template><textarea>\n\nb</textarea></template>"
        "<iframe srcdoc=\"<pre>\n\nc</pre><script>x()</script>\"></iframe><pre>d</pre></body></html>");
    // The stored text goes in as a JavaScript literal and the cleaned text comes back as a string.
    const QString cleaned =
        harness->evaluate(QStringLiteral("quilletCleanScreenText(%1)").arg(jsString(stored))).toString();
    QVERIFY2(cleaned.contains(QStringLiteral("<pre>\n\na</pre>")), qPrintable(cleaned));
    QVERIFY2(cleaned.contains(QStringLiteral("<textarea>\n\nb</textarea>")), qPrintable(cleaned));
    // The pre inside the frame's rewritten srcdoc keeps its two leading line breaks as well.
    QVERIFY2(cleaned.contains(QStringLiteral("<pre>\n\nc</pre>")), qPrintable(cleaned));
    // A pre that started without a line break gets none added.
    QVERIFY2(cleaned.contains(QStringLiteral("<pre>d</pre>")), qPrintable(cleaned));
}

#include "TestPageScripts.moc"
