// Capture time against the page's own load time, on loopback fixture pages: plain, lazy images, web
// fonts, frames of the same and of another origin, a large documentation page (about 1 M
// characters in 2,000 sections, with images the browser loads lazily) and pages of 300 and 3,000
// shadow roots declared in the markup. The ratio is capture time / load time; "to program" is the
// part after the capture script had its result ready; "scripts" is the saver's "Processing scripts..."
// stage, up to its next progress text.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_capture [rounds] [--trace] [page...]; --help says more.
#include "LoopbackHttpServer.h"
#include "browser/JavascriptObject.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>

namespace {

// The status text that the wrapper installed in measure posts through the bridge. The parserStatus
// handler compares each incoming text with this constant to note the moment the capture script
// handed its result over, so both uses must read this one constant.
const char kHandedOver[] = "bench: result handed to the bridge";

// Flushes after each line so that rows appear as they are printed, even when stdout is redirected
// and the C library would otherwise buffer it.
void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Fills a size-by-size ARGB image with one color and encodes it as PNG in memory. setUpSite serves
// these as the fixture images.
QByteArray pngImage(const QColor &color, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An unopenable path yields an empty array, so a missing font resource becomes an empty response
// body instead of stopping the setup.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paragraphs are numbered from 0: a count of 10 gives paragraphs 0 to 9, each the same sentence,
// so the markup grows linearly with count.
QByteArray paragraphs(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<p>Paragraph " + QByteArray::number(i) +
                ": a product demo walks the visitor through the real screens of the product.</p>";
    return text;
}

// Declared ahead so that setUpSite, which registers every route, can come before their
// definitions.
QByteArray docsPage(int sections);
QByteArray shadowPage(int roots);

// Registers all fixture routes. `other` serves only the frame of another origin, and its URL is
// written into frames.html. main calls this only after both servers started.
void setUpSite(LoopbackHttpServer &site, LoopbackHttpServer &other)
{
    site.setRoute(QStringLiteral("/style.css"), 200,
                  "body { font-family: sans-serif; margin: 2em; } h1 { color: #234; } "
                  ".card { border: 1px solid #ccc; padding: 8px; }",
                  "text/css");
    // Twelve images, img0 to img11, with hues i*30, so 0 to 330 degrees. plain.html uses img0, the
    // frame and the shadow cards use img1, docs uses img2 to img5, and lazy.html uses all twelve.
    for (int i = 0; i < 12; ++i)
        site.setRoute(QStringLiteral("/img%1.png").arg(i), 200,
                      pngImage(QColor::fromHsv(i * 30, 200, 200), 64), "image/png");
    // One Response serves both fonts: only the body changes between the two setRoute calls, so
    // both keep the same Content-Type header.
    LoopbackHttpServer::Response font;
    font.headers = {{"Content-Type", "font/woff"}};
    font.body = resource(QStringLiteral(":/Fonts/Fonts/Roboto/Roboto-Regular.woff"));
    site.setRoute(QStringLiteral("/fonts/body.woff"), font);
    font.body = resource(QStringLiteral(":/Fonts/Fonts/Roboto/Roboto-Bold.woff"));
    site.setRoute(QStringLiteral("/fonts/bold.woff"), font);

    site.setRoute(
        QStringLiteral("/plain.html"), 200,
        "<!DOCTYPE html><html><head><title>Plain</title><link rel=stylesheet href=/style.css></head>"
        "<body><h1>Plain page</h1><img src=/img0.png width=64 height=64>" +
            paragraphs(10) + "</body></html>");

    // Each of the twelve cards is 400 px tall, so most images start below the 800-pixel view. Odd
    // cards use native loading=lazy. Even cards keep their address in data-src until the script
    // below copies it into src.
    QByteArray lazy = "<!DOCTYPE html><html><head><title>Lazy</title><link rel=stylesheet href=/style.css>"
                      "</head><body><h1>Lazy images</h1>";
    for (int i = 0; i < 12; ++i) {
        lazy += "<div class=card style='height: 400px'>" + paragraphs(2);
        if (i % 2)
            lazy += "<img loading=lazy src=/img" + QByteArray::number(i) + ".png width=64 height=64>";
        else
            lazy += "<img class=js-lazy data-src=/img" + QByteArray::number(i) + ".png width=64 height=64>";
        lazy += "</div>";
    }
    // The observer sets src from data-src once an even card's image intersects the viewport, then
    // stops watching it. An image that never comes into view gets no src at all.
    lazy += "<script>const io = new IntersectionObserver(entries => entries.forEach(e => {"
            " if (e.isIntersecting) { e.target.src = e.target.dataset.src; io.unobserve(e.target); } }));"
            "document.querySelectorAll('img.js-lazy').forEach(i => io.observe(i));</script></body></html>";
    site.setRoute(QStringLiteral("/lazy.html"), 200, lazy);

    site.setRoute(QStringLiteral("/fonts.html"), 200,
                  "<!DOCTYPE html><html><head><title>Fonts</title><style>"
                  "@font-face { font-family: Body; src: url(/fonts/body.woff) format('woff'); }"
                  "@font-face { font-family: Heading; src: url(/fonts/bold.woff) format('woff'); }"
                  "body { font-family: Body; } h1 { font-family: Heading; }</style></head>"
                  "<body><h1>Web fonts</h1>" +
                      paragraphs(10) + "</body></html>");

    site.setRoute(QStringLiteral("/frame.html"), 200,
                  "<!DOCTYPE html><html><head><link rel=stylesheet href=/style.css></head><body>"
                  "<p>same-origin frame</p><img src=/img1.png width=32 height=32></body></html>");
    other.setRoute(QStringLiteral("/frame.html"), 200,
                   "<!DOCTYPE html><html><head><style>p { color: purple }</style></head><body>"
                   "<p>other-origin frame</p></body></html>");
    // The first iframe comes from `site` itself. The second points at `other`, a different
    // loopback port and so a different origin.
    site.setRoute(
        QStringLiteral("/frames.html"), 200,
        "<!DOCTYPE html><html><head><title>Frames</title><link rel=stylesheet href=/style.css></head>"
        "<body><h1>Frames</h1>" +
            paragraphs(4) +
            "<iframe src=/frame.html width=300 height=120></iframe>"
            "<iframe src=" +
            other.url(QStringLiteral("/frame.html")).toEncoded() +
            " width=300 height=120></iframe></body></html>");

    // docs with 2,000 sections is the roughly 1 M character page. The two shadow pages differ only
    // in their number of cards.
    site.setRoute(QStringLiteral("/docs.html"), 200, docsPage(2000));
    site.setRoute(QStringLiteral("/shadow300.html"), 200, shadowPage(300));
    site.setRoute(QStringLiteral("/shadow3000.html"), 200, shadowPage(3000));
}

// Cards whose content sits in a shadow root declared in the markup, each with its own style sheet, an
// icon (the same picture in every card) and a slot for the light text, as component libraries render
// them on the server.
QByteArray shadowPage(int roots)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>Shadow roots</title>"
                      "<link rel=stylesheet href=/style.css></head><body><h1>Declared shadow roots</h1>";
    // Each card repeats the same style block and img1.png; only the card number n changes, so
    // 3,000 roots give 3,000 copies of that markup.
    for (int i = 0; i < roots; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<div class=card><template shadowrootmode=open><style>:host{display:block;margin:4px}"
                "p{color:#345;margin:0}</style><img src=/img1.png width=16 height=16 alt=''><p>Card " +
                n + "</p><slot></slot></template><span>light text " + n + "</span></div>";
    }
    return html + "</body></html>";
}

// Images of the documentation page that the browser loads lazily, some without a size of their own.
const int kDocsLazyImages = 4;

// A documentation page as sites generate them: a sidebar linking every section, sections of text,
// lists and code, a stylesheet, and a few screenshots far down with loading=lazy.
QByteArray docsPage(int sections)
{
    QByteArray html = "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Reference</title>"
                      "<link rel=stylesheet href=/style.css><style>"
                      "body{display:flex;margin:0;font:15px/1.5 sans-serif}"
                      "nav{width:260px;height:100vh;overflow:auto;position:sticky;top:0;background:#f4f5f7}"
                      "nav a{display:block;padding:2px 12px;color:#345;text-decoration:none}"
                      "main{flex:1;padding:0 32px}h2{border-bottom:1px solid #dde}"
                      "pre{background:#272b33;color:#e6e6e6;padding:12px;overflow:auto}"
                      ".note{border-left:4px solid #4a8;padding-left:8px}</style></head><body><nav><ul>";
    // The sidebar links every section before any content: 2,000 sections give 2,000 links at the
    // top of the page.
    for (int i = 1; i <= sections; ++i)
        html += "<li><a href=\"#s" + QByteArray::number(i) + "\">" + QByteArray::number(i) +
                ". Configuring part " + QByteArray::number(i) + "</a></li>";
    html += "</ul></nav><main><h1>Reference manual</h1>";
    int image = 0;
    for (int i = 1; i <= sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        html += "<section id=s" + n + "><h2>" + n + ". Configuring part " + n + "</h2><p>The part " + n +
                " reads its settings when the service starts. Each setting has a default that suits most "
                "installations; change one only when the <code>status</code> command reports a "
                "problem.</p><ul><li>Name: <code>part" +
                n + "</code></li><li>Scope: service</li></ul><pre><code>service configure --part " + n +
                " --level info\nservice restart --wait</code></pre>";
        // Every seventh section (7, 14, 21, ...) also gets a note paragraph.
        if (i % 7 == 0)
            html += "<p class=note>Changed in version 2." + n + ".</p>";
        // Places image k in section (k+1)*sections/5, using integer division. With 2,000 sections
        // that is sections 400, 800, 1,200 and 1,600. Below 5 sections the first target is 0,
        // which i never reaches, so no image is placed and image stays 0.
        if (image < kDocsLazyImages && i == (image + 1) * sections / (kDocsLazyImages + 1)) {
            html += "<img loading=lazy alt=\"Screenshot " + QByteArray::number(image) + "\" src=/img" +
                    QByteArray::number(image + 2) + ".png";
            // Screenshots 0 and 2 declare 64×64; screenshots 1 and 3 carry no size of their own.
            if (image % 2 == 0)
                html += " width=64 height=64";
            html += ">";
            ++image;
        }
        html += "</section>";
    }
    return html + "</main></body></html>";
}

// A value of -1 means not measured. measure returns early on any timeout and leaves the later
// fields at -1.
struct Result
{
    // From view.load until QWebEnginePage::loadFinished.
    qint64 loadMs = -1;
    // From getPageData until onHtmlStringReceived. measure sets it back to -1 when the HTML is
    // under 100 characters, and main treats that as a failed capture.
    qint64 captureMs = -1;
    // From the moment the capture script handed its result to the bridge.
    qint64 deliveryMs = -1;
    // The saver's "Processing scripts..." stage, to its next progress text.
    qint64 scriptsStageMs = -1;
    // Count of "data:image/png;base64," occurrences in the captured HTML.
    int embeddedImages = 0;
    QStringList trace;
};

// Waits in a plain event loop, as the program does: QTest::qWaitFor would sleep between its turns.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    // A 1 ms timer re-checks the condition on each turn and quits the loop on success or once more
    // than timeoutMs have elapsed. The result re-evaluates the condition, so a timeout returns
    // false unless the condition turned true at the very end.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(1);
    // When the condition already holds, the loop is never entered.
    if (!condition())
        loop.exec();
    return condition();
}

Result measure(QWebEngineProfile *profile, const QUrl &url, bool trace)
{
    Result result;
    WebView view(false);
    // The page is parented to the view, so both are destroyed when measure returns; every round
    // starts with a fresh page.
    auto *page = new WebPage(profile, &view);
    view.setPage(page);
    view.resize(1280, 800);
    view.show();
    view.injectScripts = true;

    // loadFinished gives the load time. pageLoaded is awaited afterwards and only gates the start
    // of the capture.
    QSignalSpy loaded(&view, &WebView::pageLoaded);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    QElapsedTimer clock;
    clock.start();
    view.load(url);
    if (!waitFor([&] { return finished.count() > 0; }, 30000))
        return result;
    result.loadMs = clock.elapsed();
    if (!waitFor([&] { return loaded.count() > 0; }, 30000))
        return result;

    // Created after loading, so it counts only HTML delivered by this capture.
    QSignalSpy received(&view, &WebView::onHtmlStringReceived);
    QElapsedTimer captureClock;
    qint64 handedOverAt = -1;
    qint64 scriptsStageAt = -1;
    // A start time for "Processing scripts..." is closed by whichever status arrives next. The
    // previous stage is closed before a new one opens, so for statuses at 10 ms ("Processing
    // scripts...") and 40 ms (any text), scriptsStageMs is 30. With several such stages, only the
    // last one is kept.
    QObject::connect(&view, &WebView::parserStatus, &view, [&](const QString &status) {
        if (status == QLatin1String(kHandedOver))
            handedOverAt = captureClock.elapsed();
        if (scriptsStageAt >= 0) {
            result.scriptsStageMs = captureClock.elapsed() - scriptsStageAt;
            scriptsStageAt = -1;
        }
        // The last such stage, when frames have their own.
        if (status == QLatin1String("Processing scripts..."))
            scriptsStageAt = captureClock.elapsed();
        if (trace)
            result.trace << QStringLiteral("%1 ms  %2").arg(captureClock.elapsed(), 6).arg(status);
    });
    // The moment the script hands its result over, told through the bridge's progress texts.
    page->runJavaScript(
        QStringLiteral("(function () { var hand = window.quilletHandOver; "
                       "window.quilletHandOver = function () { foo.postExecutionAction('%1'); "
                       "return hand.apply(window, arguments); }; })();")
            .arg(QLatin1String(kHandedOver)),
        JavascriptObject::scriptWorld);
    // The capture clock starts after beginCapture and just before getPageData, so captureMs covers
    // only the script and the delivery of its HTML.
    view.bridge()->beginCapture();
    captureClock.start();
    page->runJavaScript(QStringLiteral("getPageData(1);"), JavascriptObject::scriptWorld);
    if (!waitFor([&] { return received.count() > 0; }, 120000))
        return result;
    result.captureMs = captureClock.elapsed();
    // For example, a capture of 900 ms handed over at 700 ms gives deliveryMs 200. The value stays
    // -1 when no hand-over status arrived.
    if (handedOverAt >= 0)
        result.deliveryMs = result.captureMs - handedOverAt;
    view.bridge()->endCapture();
    // The first argument of the first emission is the captured HTML.
    const QString html = received.first().first().toString();
    if (html.size() < 100)
        result.captureMs = -1;
    result.embeddedImages = html.count(QLatin1String("data:image/png;base64,"));
    return result;
}

// Returns the first three fields of /proc/loadavg, which are the 1, 5 and 15-minute load averages.
// Where that file cannot be opened, it returns "unknown".
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Sorts a copy and takes index size/2, the upper middle for an even count: [3, 5, 7, 9] gives 7.
// An empty list gives -1. Unmeasured -1 entries sort first and can themselves become the median.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication and the profile exist, so the web engine starts with these flags.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    // --help is handled before QApplication is built, so it prints even where no display platform
    // is available.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0) {
            print(QStringLiteral(
                "bench_capture [rounds] [--trace] [page...]\n"
                "Loads loopback fixture pages in the program's browser view and captures each, median of\n"
                "rounds (default 3): plain, lazy (images loaded lazily, natively and by a script), fonts,\n"
                "frames (same and other origin), docs (about 1 M characters, 2,000 sections, a few\n"
                "images loaded lazily by the browser) and shadow300 / shadow3000 (cards whose content,\n"
                "an icon among it, is a shadow root declared in the markup). Columns: the page's load,\n"
                "the capture, capture / load, the capture's part after the script handed its result to\n"
                "the bridge, images embedded in the result, and the saver's \"Processing scripts...\"\n"
                "stage (to its next progress text). --trace prints the saver's progress texts of the last\n"
                "round; page names choose the rows.\n"
                "Run with QT_QPA_PLATFORM=offscreen or under a display."));
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The program's debug trace (thousands of lines per round) would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const QStringList arguments = app.arguments();
    const bool trace = arguments.contains(QStringLiteral("--trace"));
    int rounds = 3;
    const QStringList pages = {"plain", "lazy", "fonts", "frames", "docs", "shadow300", "shadow3000"};
    QStringList chosen;
    // Any positive integer sets rounds, and the last one wins. Known page names choose rows in the
    // order given. --trace, zero, negative numbers and unknown names are skipped here.
    for (const QString &argument : arguments.mid(1)) {
        if (argument.toInt() > 0)
            rounds = argument.toInt();
        else if (pages.contains(argument))
            chosen << argument;
    }
    // With no page named, every page runs in the order of `pages`.
    if (chosen.isEmpty())
        chosen = pages;

    LoopbackHttpServer site;
    LoopbackHttpServer other;
    if (!site.start() || !other.start()) {
        print(QStringLiteral("cannot start the loopback servers"));
        return 1;
    }
    setUpSite(site, other);
    QWebEngineProfile profile;

    print(QStringLiteral("load average at the start: ") + loadAverage());
    print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
              .arg(QStringLiteral("page"), -10)
              .arg(QStringLiteral("load ms"), 9)
              .arg(QStringLiteral("capture ms"), 11)
              .arg(QStringLiteral("ratio"), 7)
              .arg(QStringLiteral("to program"), 11)
              .arg(QStringLiteral("images"), 7)
              .arg(QStringLiteral("scripts ms"), 11));
    for (const QString &name : std::as_const(chosen)) {
        QList<qint64> loads, captures, deliveries, scriptsStages;
        int images = 0;
        QStringList lastTrace;
        for (int round = 0; round < rounds; ++round) {
            const Result result = measure(&profile, site.url(QStringLiteral("/%1.html").arg(name)), trace);
            // A single failed capture ends the run with status 1; no partial row is printed.
            if (result.captureMs < 0) {
                print(QStringLiteral("%1: the capture failed").arg(name));
                return 1;
            }
            loads << result.loadMs;
            captures << result.captureMs;
            deliveries << result.deliveryMs;
            scriptsStages << result.scriptsStageMs;
            // The image count and the trace come from the last round only; the times are medians
            // over all rounds.
            images = result.embeddedImages;
            lastTrace = result.trace;
        }
        const qint64 load = median(loads);
        const qint64 capture = median(captures);
        print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                  .arg(name, -10)
                  .arg(load, 9)
                  .arg(capture, 11)
                  .arg(double(capture) / double(std::max<qint64>(load, 1)), 7, 'f', 1)
                  .arg(median(deliveries), 11)
                  .arg(images, 7)
                  .arg(median(scriptsStages), 11));
        for (const QString &line : std::as_const(lastTrace))
            print(QStringLiteral("    ") + line);
    }
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return 0;
}
