/*
 * Qt Test suite that drives the screen-capture page end to end: a real web view loads pages served
 * by loopback HTTP fixtures, the test clicks Capture, Cancel, Done and Back, and then checks the
 * widgets, the project's JSON file and the screen folders written to disk. initTestCase registers
 * the fixture routes and one shared web profile. init builds a fresh capture widget on that
 * profile for each test, and cleanup destroys it. Helpers open a project and wait for the first
 * load, start a capture and wait for it to end, or make a capture fail in one of four ways. The
 * message box answers at once and records its texts, so tests can assert on what the user would
 * have been told.
 */
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QNetworkCookie>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

#include <memory>

#include "BrowserTestKit.h"
#include "EditorFixture.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestImages.h"
#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "capture/ProjectScreenWidget.h"
#include "capture/ScrollMessageDialog.h"
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/ScreenPolicy.h"
#include "model/StepAction.h"
#include "model/StoreFile.h"
#include "publish/UploadObject.h"
#include "widgets/MessageBox.h"
#include "widgets/SystemBrowser.h"

using TestSupport::pngImage;
using TestSupport::readBytes;
using TestSupport::snapshot;

namespace {

// kLoadTimeoutMs bounds every wait for the web view's pageLoaded signal; kCaptureTimeoutMs bounds
// a whole capture, from the click to isCapturing() turning false.
const int kLoadTimeoutMs = 30000;
const int kCaptureTimeoutMs = 60000;
// A page of a hundred megabytes and more, which a busy machine may take minutes to load and to capture.
const int kLargePageTimeoutMs = 900000;

// Builds a fixture page with a linked stylesheet and one 20×20 image, so every capture must fetch
// and inline two resources. The html element carries an inline root style, which tests later read
// back with spaces removed as "color:red". The text goes into both the title and the h1, so the
// saved files can be searched for it.
QByteArray page(const QByteArray &text, const QByteArray &image)
{
    return "<!DOCTYPE html><html class=\"fixture\" style=\"color: red\"><head><title>" + text +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body class=\"home\"><h1>" + text +
           "</h1><img src=\"" + image + "\" width=\"20\" height=\"20\"></body></html>";
}

// A photograph's worth of noise as a PNG of about `megabytes` MB, stored without compression: noise does
// not compress, as photographs hardly do.
QByteArray noisePicture(int megabytes, quint32 seed)
{
    // Raw ARGB pixels take four bytes each, so the square side is the root of a quarter of the
    // byte count. For 10 MB: 10×1048576/4 = 2621440 pixels, and √2621440 ≈ 1619.09 truncates to
    // 1619, giving 1619²×4 = 10484644 bytes of pixel data.
    const int side = int(std::sqrt(megabytes * 1024.0 * 1024.0 / 4));
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    // A fixed seed makes the noise repeat from run to run, while different seeds per picture keep
    // the pictures distinct. Each scan line takes side quint32 values, which is exactly one ARGB32
    // pixel per value.
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side);
    // The encoded PNG is collected in memory and returned as bytes, ready to serve from a route,
    // so no temporary file is needed.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return buffer.data();
}

// The names that the capture's scripts read as properties: `members` after a dot, `globals` of the
// window. A page that gives an element one of them must not change what the scripts read.
void namesTheScriptsRead(QStringList &members, QStringList &globals)
{
    // Each name is read from the program's Qt resources under :/scripts/Resources/Javascript/, so
    // the list must match the resource paths the program ships.
    const QStringList scripts = {"single-file.js",         "single-file-frames.js", "single-file-hooks.js",
                                 "page-cleaner.js",        "quillet-selectors.js",  "quillet.js",
                                 "enable_qtwebchannel.js", "quillet-iframe.js"};
    // Matches an identifier after a dot, with optional spaces between, so "a . foo" yields "foo".
    // A number such as "1.5" is not matched, because the capture must start with a letter, "_" or
    // "$". Text inside strings and comments is scanned too, so the result is a broad superset of
    // names.
    const QRegularExpression member(QStringLiteral("\\.\\s*([A-Za-z_$][\\w$]*)"));
    // Catches only properties read through globalThis, window or self, such as "window.foo" giving
    // "foo". These are the names a page element's id could shadow on the window.
    const QRegularExpression global(QStringLiteral("\\b(?:globalThis|window|self)\\.([A-Za-z_$][\\w$]*)"));
    // Sets drop the names that several scripts share, so each name appears once in the output.
    QSet<QString> memberSet, globalSet;
    for (const QString &script : scripts) {
        const QString text =
            QString::fromUtf8(readBytes(QStringLiteral(":/scripts/Resources/Javascript/") + script));
        // An empty script text fails the test and names the script, so a renamed or missing
        // resource does not pass silently with an empty name list.
        QVERIFY2(!text.isEmpty(), qPrintable(script));
        for (const auto &match : member.globalMatch(text))
            memberSet.insert(match.captured(1));
        for (const auto &match : global.globalMatch(text))
            globalSet.insert(match.captured(1));
    }
    // The lists are sorted after being taken out of the sets, which have no order, so the markup
    // the test builds from them comes out the same on every run.
    members = memberSet.values();
    globals = globalSet.values();
    members.sort();
    globals.sort();
}

// Page script: the value of `expression`, which may call `quilletTest.count(doc, selector)` (matches in
// the document and in every open shadow root and template content below it) and `quilletTest.checked(doc)`
// (the values of the checked inputs in all of them). Through the prototypes: the page's names hide the
// members themselves.
QString inAllRoots(const QString &expression)
{
    // Each DOM member is captured from its prototype and bound through Function.prototype.call, so
    // an element named after a member, for example a form field named querySelectorAll, cannot
    // hide it. The query table is keyed by the standard nodeType values, 9 for a document and 11
    // for a fragment, which covers shadow roots and template contents. scope() visits a root, then
    // recurses into every open shadow root and template content under it. checked() joins the
    // values with "|", so "a b|c a" reads as two checked inputs.
    return QStringLiteral(
               "(function () { const quilletTest = (function () {"
               " const call = (proto, name) => Function.prototype.call.bind(proto[name]);"
               " const get = (proto, name) => "
               "Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);"
               " const query = { 9: call(Document.prototype, 'querySelectorAll'),"
               "  11: call(DocumentFragment.prototype, 'querySelectorAll') };"
               " const nodeType = get(Node.prototype, 'nodeType');"
               " const shadow = get(Element.prototype, 'shadowRoot');"
               " const content = get(HTMLTemplateElement.prototype, 'content');"
               " const value = get(HTMLInputElement.prototype, 'value');"
               " const scope = (root, visit) => { visit(root, query[nodeType(root)]);"
               "  for (const element of query[nodeType(root)](root, '*')) { if (shadow(element)) "
               "scope(shadow(element), visit); }"
               "  for (const template of query[nodeType(root)](root, 'template')) scope(content(template), "
               "visit); };"
               " return { count(doc, selector) { let found = 0;"
               "   scope(doc, (root, all) => { found += all(root, selector).length; }); return found; },"
               "  checked(doc) { const values = [];"
               "   scope(doc, (root, all) => all(root, 'input:checked').forEach(input => "
               "values.push(value(input))));"
               "   return values.join('|'); } };"
               "})(); return %1; })()")
        .arg(expression);
}

// The longest time the GUI thread's event loop stood still while it ran, by a timer on that thread:
// the time between two ticks less the time the thread waited for a processor (its run-queue wait), so
// that a machine busy with other work does not count as a stop of ours.
class Heartbeat : public QObject
{
public:
    // The first tick measures from this moment and from this schedstat reading, so the object
    // should be created right before the interval to watch. The 20 ms period sets how fine the
    // measure is: a gap shorter than one period never shows as a stop.
    Heartbeat()
    {
        connect(&m_timer, &QTimer::timeout, this, &Heartbeat::tick);
        m_timer.start(20);
        m_clock.start();
        m_last = 0;
        m_lastStat = schedStat();
    }
    // The longest time between two turns of the event loop, less the time the machine kept the thread
    // waiting for a processor.
    qint64 longestStopMs() const { return m_longestStop; }
    // The most processor time the thread spent between two turns of the event loop: its own work, which a
    // busy machine's waits for a processor or for the disk do not lengthen.
    qint64 longestWorkMs() const { return m_longestWork; }

private:
    // Two cumulative counters for the current thread, both converted to milliseconds: time spent
    // running, and time spent runnable but waiting for a CPU.
    struct SchedStat
    {
        qint64 onCpuMs = 0;
        qint64 waitingMs = 0;
    };
    // Reads the Linux per-thread scheduler statistics: the first field is nanoseconds spent on a
    // CPU and the second is nanoseconds spent waiting in the run queue, and each is divided by
    // 1000000 to get milliseconds. If the file cannot be opened or has fewer than two fields, both
    // values are zero.
    static SchedStat schedStat()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 2)
            return {};
        return {fields.at(0).toLongLong() / 1000000, fields.at(1).toLongLong() / 1000000};
    }
    // Each tick compares against the previous one. Worked example: ticks 120 ms apart while the
    // run-queue wait grew by 90 ms give a stop of 30 ms. If the CPU time grew by 25 ms in that
    // gap, the work is 25 ms. Both keep only their maximum.
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const SchedStat stat = schedStat();
        m_longestStop = std::max(m_longestStop, (now - m_last) - (stat.waitingMs - m_lastStat.waitingMs));
        m_longestWork = std::max(m_longestWork, stat.onCpuMs - m_lastStat.onCpuMs);
        m_last = now;
        m_lastStat = stat;
    }

    // The timer runs on the thread that created the object, so Heartbeat must be created on the
    // GUI thread to measure its event loop.
    QTimer m_timer;
    QElapsedTimer m_clock;
    // m_last and m_lastStat hold the previous tick's clock reading and scheduler reading, which
    // the next tick subtracts from.
    qint64 m_last = 0;
    SchedStat m_lastStat;
    qint64 m_longestStop = 0;
    qint64 m_longestWork = 0;
};

// Entries of the project folder that are not the project file.
QStringList folderEntries(const QString &folder)
{
    // Hidden entries are listed too, so a staging folder such as ".Screen002.capture" left by a
    // failed capture counts as an entry. The result is sorted by name, so tests compare it to a
    // literal list such as {"Screen001", "Screen002"}.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Only the project file is dropped, so an empty result means no screen folder and no leftover
    // of any kind.
    entries.removeAll(QStringLiteral("project.json"));
    return entries;
}

} // namespace

class TestCaptureScreens : public QObject
{
    Q_OBJECT

public:
    // The four ways captureAndFail makes a capture end without a screen. It is used as a data
    // column in the failure tests, which is why it is registered with Q_DECLARE_METATYPE below.
    enum class Failure { Cancel, ErrorAnswer, LongErrorAnswer, UnwritableFile };

    // QTEST_MAIN calls initMain before it creates the application object. Qt WebEngine needs
    // shared OpenGL contexts to be set before that object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageWithoutScriptsOffersReload();
    void cleanupTestCase();

    void capturesTwoScreensAndDone();
    void captureKeepsThePageWhereTheUserWas();
    void captureLeavesTheSideMenuAndClassesAsTheyWere();
    void newScreenFollowsTheExistingOnes_data();
    void newScreenFollowsTheExistingOnes();
    void doneWithoutScreensSavesAndReturns();
    void failedCaptureLeavesNoScreen_data();
    void failedCaptureLeavesNoScreen();
    void savedScreenTellsOfResourcesNotFetched_data();
    void savedScreenTellsOfResourcesNotFetched();
    void objectsShowTheirPicturesOrAreTold_data();
    void objectsShowTheirPicturesOrAreTold();
    void captureHoldsTheControlsUntilItEnds();
    void replaceSwapsInTheNewCapture();
    void failedReplaceKeepsTheOldScreen_data();
    void failedReplaceKeepsTheOldScreen();
    void captureBeforeTheFirstLoadOnlyAsksToWait_data();
    void captureBeforeTheFirstLoadOnlyAsksToWait();
    void withoutADocumentDoneOnlyReturns();
    void damagedProjectFileIsReportedWithItsNewName();
    void openingAnotherProjectStartsAfresh();
    void fetchesCarryTheNewestCookies();
    void scrollTipShowsOnceAfterTheFirstLoad();
    void helpOpensThePageShippedWithTheProgram();
    void pageNamesNeverStopTheCapture_data();
    void pageNamesNeverStopTheCapture();
    void pageOverTheBoundIsRefusedWithItsSize();
    void markerTextKeepsTheWindowGoingAndIsPublishedAsCaptured();

private:
    // Adds a project whose address is the fixture site's URL for path, and gives it a numbered
    // name. Returns the new id, or a negative value if the project was not added.
    int addProject(const QString &path);
    // Screens numbered from 1 with old files, a red thumbnail and one step each.
    void addOldScreens(int id, int count);
    QString projectFolder(int id) const { return Project::instance()->itemFolderPath(id); }
    // The "pages" array of the saved project.json, read straight from disk rather than from the
    // in-memory document.
    QJsonArray savedPages(int id) const;
    // Loads the project's document from disk again through the project, so a test can check what
    // was actually saved. The caller owns the result, which is null if it cannot be opened.
    std::unique_ptr<Document> reopen(int id) const;

    // Opens the project in the page and waits until the first page has loaded.
    bool open(int id, bool replace = false, int replaceNumber = -1, int timeoutMs = kLoadTimeoutMs);
    // Loads a fixture path in the web view without touching the project, and waits for pageLoaded.
    // Used for second pages and for navigation within one visit.
    bool loadInView(const QString &path, int timeoutMs = kLoadTimeoutMs);
    // Clicks the capture button and waits until the capture has ended.
    bool captureAndWait();
    // The default world is the capture scripts' own world, where their objects such as singlefile
    // are visible. Passing 0 runs the script in the page's main world, where the page's own
    // scripts and names live.
    QVariant evaluate(const QString &script, quint32 world = JavascriptObject::scriptWorld);
    // The page scripts' saver fails once it is asked, so the page answers "ERROR".
    bool makeTheSaverFail(const QString &message = QStringLiteral("no room left"));
    // Returns the row widget of the capture list at index, or null if that item has no
    // ProjectScreenWidget.
    ProjectScreenWidget *row(int index) const;

    // Starts a capture, makes it fail that way and waits for its end.
    void captureAndFail(Failure failure, const QString &captureFolder);

    // m_site serves every fixture page and resource. m_otherSite is a second server, so a page's
    // iframe can come from another origin.
    LoopbackHttpServer m_site;
    LoopbackHttpServer m_otherSite;
    // One profile is shared by all tests for the whole run: it is created in initTestCase and
    // deleted in cleanupTestCase, after the last view is gone. m_page is replaced for every test.
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<CaptureScreensWidget> m_page;
    // Counts the projects added so far, giving each a unique name such as "Capture project 3".
    // Tests rebuild the expected name from it.
    int m_projectNumber = 0;
};

Q_DECLARE_METATYPE(TestCaptureScreens::Failure)

void TestCaptureScreens::initTestCase()
{
    // Every project, screen folder and copied help page goes under the home directory, so the
    // suite refuses to run unless home is a temporary one.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_site.start());
    QVERIFY(m_otherSite.start());
    // Served as CSS, so a capture that inlines the stylesheet leaves no "style.css" reference in
    // the saved page.
    m_site.setRoute(QStringLiteral("/style.css"), 200, "h1 { color: green; }", "text/css");
    // Keeps the renderer busy right after the load, so no injected stage can answer in time.
    m_site.setRoute(
        QStringLiteral("/busy.html"), 200,
        "<!DOCTYPE html><html><head><script>window.addEventListener('load', function () {"
        " setTimeout(function () { var end = Date.now() + 2000; while (Date.now() < end) {} }, 0);"
        "});</script></head><body>Busy</body></html>");
    // The shared red image that most fixture pages embed, served with its PNG content type so the
    // saver can inline it as a data URL.
    m_site.setRoute(QStringLiteral("/image.png"), 200, pngImage(Qt::red), "image/png");
    m_site.setRoute(QStringLiteral("/one.html"), 200, page("First fixture page", "/image.png"));
    m_site.setRoute(QStringLiteral("/two.html"), 200, page("Second fixture page", "/image.png"));
    // slow.html uses /silent.png and late.html uses /late.png. init serves both at once, and
    // single tests hold them back to keep a capture waiting on its fetch.
    m_site.setRoute(QStringLiteral("/slow.html"), 200, page("Slow fixture page", "/silent.png"));
    m_site.setRoute(QStringLiteral("/late.html"), 200, page("Late fixture page", "/late.png"));
    // delayed.html is given a load delay in one test only, so a Capture click can arrive before
    // the first load has finished.
    m_site.setRoute(QStringLiteral("/delayed.html"), 200, page("Delayed fixture page", "/image.png"));
    // Tall, with lazy pictures further down, as pages that the page saver scrolls through are.
    QByteArray tall = "<!DOCTYPE html><html><head><title>Tall</title></head><body>";
    // Forty sections of 300 px make the page about 12000 px tall, so a scroll to 2500 px lands
    // well inside it. The query number gives each lazy image a distinct URL, so each one is
    // fetched separately.
    for (int i = 0; i < 40; ++i)
        tall += "<p style=\"height: 300px\">Section " + QByteArray::number(i) +
                "<img loading=\"lazy\" src=\"/image.png?" + QByteArray::number(i) +
                "\" width=\"20\" height=\"20\"></p>";
    m_site.setRoute(QStringLiteral("/tall.html"), 200, tall + "</body></html>");
    // A side menu that the page scrolled to its current entry, a link first in it; classes that rules
    // select by their ends and whole texts.
    QByteArray menu = "<!DOCTYPE html><html><head><title>Menu</title><style>"
                      "nav { height: 200px; overflow: auto; } nav a { display: block; height: 40px; }"
                      "</style></head><body><nav id=\"menu\">";
    // Forty links of 40 px fill 1600 px inside a 200 px nav with its own scrollbar. The inline
    // script scrolls the nav to 400 px, which hides the first ten entries above its top.
    for (int i = 0; i < 40; ++i)
        menu +=
            "<a href=\"/entry" + QByteArray::number(i) + ".html\">Entry " + QByteArray::number(i) + "</a>";
    // The "card-box" and "exact" classes give the test two class attributes that must read back
    // unchanged after the capture.
    menu += "</nav><div id=\"card\" class=\"card-box\"><p class=\"exact\">Card</p></div>"
            "<script>document.getElementById('menu').scrollTop = 400;</script></body></html>";
    m_site.setRoute(QStringLiteral("/menu.html"), 200, menu);
    m_site.setRoute(QStringLiteral("/plain.html"), 200,
                    "<!DOCTYPE html><html><head><title>Plain</title></head><body><p>Plain fixture page</p>"
                    "</body></html>");

    // The first page sets two cookies. The second replaces "session" with a new value and removes
    // "gone" with Max-Age=0, so a later fetch that still carries "session=old" or "gone=" shows
    // stale cookies.
    LoopbackHttpServer::Response oldCookies;
    oldCookies.headers = {{"Content-Type", "text/html"},
                          {"Set-Cookie", "session=old; Path=/"},
                          {"Set-Cookie", "gone=1; Path=/"}};
    oldCookies.body = page("Cookie page", "/image.png");
    m_site.setRoute(QStringLiteral("/cookie-old.html"), oldCookies);
    LoopbackHttpServer::Response newCookies = oldCookies;
    newCookies.headers = {{"Content-Type", "text/html"},
                          {"Set-Cookie", "session=new; Path=/"},
                          {"Set-Cookie", "gone=; Path=/; Max-Age=0"}};
    m_site.setRoute(QStringLiteral("/cookie-new.html"), newCookies);

    // The profile has no storage name, so its cookies live only in memory for this run. It is
    // parented to the test object, but cleanupTestCase deletes it explicitly so the order of
    // teardown stays fixed.
    m_profile = new QWebEngineProfile(this);
    // Every message box answers at once; its text is kept.
    MessageBox::setNextAnswer(QMessageBox::Ok);
}

void TestCaptureScreens::init()
{
    // The resources that the failure cases hold back answer at once until a test says otherwise.
    m_site.setRoute(QStringLiteral("/silent.png"), 200, pngImage(Qt::blue), "image/png");
    m_site.setRoute(QStringLiteral("/late.png"), 200, pngImage(Qt::green), "image/png");
    // Request counts and the list of shown messages start from zero in every test, so assertions
    // on them see only this test's traffic.
    m_site.clearRequests();
    MessageBox::clearShownTexts();
    // The application-wide property that asks for the scroll tip is switched off, so the tip's
    // modal dialog appears only in the test that turns it on.
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);

    // A fresh widget for each test on the shared profile. Its 1200×800 size fixes the web view
    // size that saved thumbnails are compared against.
    m_page = std::make_unique<CaptureScreensWidget>();
    m_page->setProfile(m_profile);
    m_page->prepareView();
    m_page->resize(1200, 800);
    m_page->show();
    // Waiting until the window is exposed makes sure the view is on screen and can render before
    // any page is loaded into it.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestCaptureScreens::cleanup()
{
    m_page.reset();
}

void TestCaptureScreens::cleanupTestCase()
{
    // The widget is released before the profile, so no page still uses the profile when it is
    // deleted below.
    m_page.reset();
    // Pages are released by the engine a moment after their views; the profile goes after them.
    QTest::qWait(0);
    delete m_profile;
    m_profile = nullptr;
}

int TestCaptureScreens::addProject(const QString &path)
{
    // The counter is raised first, so the first project is named "Capture project 1" and a test
    // can rebuild the latest name from m_projectNumber.
    const QString name = QStringLiteral("Capture project %1").arg(++m_projectNumber);
    const int id = Project::instance()->addItem(m_site.url(path).toString(), name, QString(), false, -1);
    // The project list is written to disk only when the item was added, so a failed add leaves the
    // saved list as it was.
    if (id >= 0)
        Project::instance()->save();
    return id;
}

void TestCaptureScreens::addOldScreens(int id, int count)
{
    // Writes complete screens the way a finished capture leaves them, so tests can see whether
    // later captures number after them, keep them or replace them.
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    QVERIFY(document);
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Screen number n gets the folder name from screenFolderName(n). Tests expect "Screen001" for
    // 1, so 9 old screens end at "Screen009".
    for (int number = 1; number <= count; ++number) {
        DocumentPage *screen = document->createPage();
        const QString folderName = DocumentPage::screenFolderName(number);
        const QString folder = document->folderPath() + QLatin1Char('/') + folderName;
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/assets")));
        QFile html(folder + QStringLiteral("/index.html"));
        QVERIFY(html.open(QIODevice::WriteOnly));
        // Each file holds a different text per screen, so a snapshot shows whether any byte of an
        // old screen was changed.
        html.write("old page " + QByteArray::number(number));
        html.close();
        QFile upload(folder + QStringLiteral("/index_to_upload.html"));
        QVERIFY(upload.open(QIODevice::WriteOnly));
        upload.write("old upload " + QByteArray::number(number));
        upload.close();
        QFile image(folder + QStringLiteral("/20240101_120000_000.jpg"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("step image");
        image.close();
        // The page points at its folder by name and gets an 8×8 red thumbnail. The failed-replace
        // test reads that size back to prove the old thumbnail survived.
        screen->setProperty(DocumentPage::FolderKey, folderName);
        screen->setProperty(DocumentPage::ThumbnailKey, red);
        // Each screen gets one step whose order equals its number, so screen 2's step has order 2
        // when it is written here.
        auto *step = new StepAction;
        step->setProperty(StepAction::OrderKey, number);
        step->setProperty("step.widget", QStringLiteral("tooltip"));
        step->setProperty("step.image.file", QStringLiteral("20240101_120000_000.jpg"));
        screen->addStep(step);
    }
    // Saved at once, so the project file on disk lists these screens before the capture widget
    // opens the project.
    QVERIFY(document->save());
}

QJsonArray TestCaptureScreens::savedPages(int id) const
{
    const QByteArray bytes = readBytes(projectFolder(id) + QStringLiteral("/project.json"));
    // Invalid or empty JSON gives a null document, and the empty object it yields has no "pages",
    // so the result is an empty array rather than an error.
    return QJsonDocument::fromJson(bytes).object().value(QStringLiteral("pages")).toArray();
}

std::unique_ptr<Document> TestCaptureScreens::reopen(int id) const
{
    return std::unique_ptr<Document>(Project::instance()->openDocument(id));
}

bool TestCaptureScreens::open(int id, bool replace, int replaceNumber, int timeoutMs)
{
    // The spy is connected before setCurrentDocument starts the load, so a pageLoaded signal
    // emitted early is still counted.
    QSignalSpy loaded(m_page->webView(), &WebView::pageLoaded);
    // Single-capture mode and the number of the screen to replace are set before the document,
    // since the widget opens the document with them already in place.
    m_page->setSingleCaptureMode(replace);
    m_page->setReplacePageNumber(replaceNumber);
    m_page->setCurrentDocument(id);
    return loaded.wait(timeoutMs);
}

bool TestCaptureScreens::loadInView(const QString &path, int timeoutMs)
{
    QSignalSpy loaded(m_page->webView(), &WebView::pageLoaded);
    m_page->webView()->load(m_site.url(path));
    return loaded.wait(timeoutMs);
}

bool TestCaptureScreens::captureAndWait()
{
    // Clicks the real button rather than calling a slot, so the enabled state and the click
    // handler are exercised as a user would.
    QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
    // True once the widget reports that no capture is running, or false if it is still running
    // after kCaptureTimeoutMs.
    return BrowserTestKit::waitUntil([this] { return !m_page->isCapturing(); }, kCaptureTimeoutMs);
}

QVariant TestCaptureScreens::evaluate(const QString &script, quint32 world)
{
    // The result lives in shared state held by the callback, so a callback that arrives after the
    // wait has given up still writes into live memory.
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    m_page->webView()->page()->runJavaScript(script, world, [state](const QVariant &value) {
        state->second = value;
        state->first = true;
    });
    // pollUntil waits up to 10 s. On timeout a warning names the script and an invalid QVariant
    // comes back, which fails a caller's comparisons.
    if (!BrowserTestKit::pollUntil([state] { return state->first; }, 10000))
        qWarning() << "No answer from the page to" << script;
    return state->second;
}

bool TestCaptureScreens::makeTheSaverFail(const QString &message)
{
    // Replaces the saver's page-data function with one that always rejects, so the next capture
    // gets an error whose text is message. The final "true" is the script's value, which tells the
    // caller the replacement ran.
    return evaluate(QStringLiteral("singlefile.getPageData = function () {"
                                   " return Promise.reject(new Error('%1')); }; true")
                        .arg(message))
        .toBool();
}

ProjectScreenWidget *TestCaptureScreens::row(int index) const
{
    // Rows are item widgets set on the list items. qobject_cast yields null for an item that has
    // none.
    return qobject_cast<ProjectScreenWidget *>(
        m_page->ui_listCaptures->itemWidget(m_page->ui_listCaptures->item(index)));
}

void TestCaptureScreens::captureAndFail(Failure failure, const QString &captureFolder)
{
    // Each case starts a real capture and brings about its failure while it runs. All four end
    // with the wait below, so the caller always continues with the capture finished.
    switch (failure) {
    case Failure::Cancel:
        QVERIFY(loadInView(QStringLiteral("/slow.html")));
        // Held back only now, so the page itself has loaded; the page saver's fetch waits for ever.
        m_site.setNeverAnswer(QStringLiteral("/silent.png"));
        m_site.clearRequests();
        QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
        QVERIFY(m_page->isCapturing());
        // Cancelling only after the saver has asked for the silent image makes sure the cancel
        // hits a capture that is already fetching.
        QUILLET_TRY_COMPARE_WITH_TIMEOUT(m_site.requestCount(QStringLiteral("/silent.png")), 1,
                                         kLoadTimeoutMs);
        QTest::mouseClick(m_page->bottomBar()->ui_btnCancel, Qt::LeftButton);
        // The status text reads this way right after the click, before the capture has actually
        // stopped.
        QCOMPARE(m_page->bottomBar()->ui_progressLabel->text(),
                 QStringLiteral("Cancel in progress. Please wait..."));
        break;
    case Failure::ErrorAnswer:
    case Failure::LongErrorAnswer:
        // The long message is 200 characters, which the status bar shortens and shows whole on
        // hover.
        QVERIFY(makeTheSaverFail(failure == Failure::ErrorAnswer ? QStringLiteral("no room left")
                                                                 : QString(200, QLatin1Char('x'))));
        QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
        QVERIFY(m_page->isCapturing());
        break;
    case Failure::UnwritableFile:
        QVERIFY(loadInView(QStringLiteral("/late.html")));
        // Delaying the picture by 1.5 s keeps the capture busy while the staging folder is made
        // unusable below.
        m_site.setDelay(QStringLiteral("/late.png"), 1500);
        QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
        QVERIFY(m_page->isCapturing());
        // A folder where the file should go: the write cannot be committed.
        QVERIFY(QDir().mkpath(captureFolder + QStringLiteral("/index_to_upload.html")));
        break;
    }
    // A cancelled page answers at once, well before the capture would give up waiting for it.
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_page->isCapturing(); },
                                      failure == Failure::Cancel ? 10000 : kCaptureTimeoutMs));
}

void TestCaptureScreens::capturesTwoScreensAndDone()
{
    // One project opened at one.html, then a capture, a second page, a second capture, Back and
    // Done, with the state checked at each step.
    const int id = addProject(QStringLiteral("/one.html"));
    QVERIFY(id >= 0);
    QVERIFY(open(id));
    // The demos frame stays hidden when a project has been opened.
    QVERIFY(m_page->ui_frameDemos->isHidden());
    QCOMPARE(m_page->ui_mainUrl->text(), m_site.url(QStringLiteral("/one.html")).toString());
    QCOMPARE(m_page->ui_projectWidget->ui_projectName->text(),
             QStringLiteral("Capture project %1").arg(m_projectNumber));
    // A new project starts with no captures, so the counter reads "0".
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("0"));
    // The project's address is the oldest entry of the history.
    QVERIFY(!m_page->ui_browserBack->isEnabled());
    QVERIFY(m_page->bottomBar()->captureButton()->isEnabled());

    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 1);
    // The first screen is named "Screen 001", with three digits padded with zeros.
    QCOMPARE(row(0)->ui_screenName->text(), QStringLiteral("Screen 001"));
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("1"));
    QCOMPARE(m_page->ui_projectWidget->ui_capturesNumber->text(), QStringLiteral("1"));
    // A capture that succeeds leaves no status text showing.
    QVERIFY(!m_page->bottomBar()->ui_progressLabel->isVisible());
    QVERIFY(m_page->ui_doneCapture->isEnabled());
    // The page was asked for screen 1 and marked its elements with that number.
    QVERIFY(evaluate(QStringLiteral("document.querySelector('h1').getAttribute('data-quillet-class')"))
                .toString()
                .startsWith(QLatin1String("quilletClass1-")));
    // Kept on disk at once, so a crash before Done loses nothing.
    QCOMPARE(savedPages(id).size(), 1);

    QVERIFY(loadInView(QStringLiteral("/two.html")));
    // Back becomes enabled only now, after a second page is in the history.
    QVERIFY(m_page->ui_browserBack->isEnabled());
    // The address field follows the page on display.
    QCOMPARE(m_page->ui_mainUrl->text(), m_site.url(QStringLiteral("/two.html")).toString());
    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 2);
    QCOMPARE(row(1)->ui_screenName->text(), QStringLiteral("Screen 002"));
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("2"));
    // The second capture marked the page's elements with screen number 2.
    QVERIFY(evaluate(QStringLiteral("document.querySelector('h1').getAttribute('data-quillet-class')"))
                .toString()
                .startsWith(QLatin1String("quilletClass2-")));

    // Back is clicked after the captures, and the address field is checked to follow the history
    // entry that loaded.
    QSignalSpy loadedBack(m_page->webView(), &WebView::pageLoaded);
    QTest::mouseClick(m_page->ui_browserBack, Qt::LeftButton);
    QVERIFY(loadedBack.wait(kLoadTimeoutMs));
    QCOMPARE(m_page->ui_mainUrl->text(), m_site.url(QStringLiteral("/one.html")).toString());

    // Done emits the project id once, here the id that was opened.
    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);
    QTest::mouseClick(m_page->ui_doneCapture, Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), id);

    const QJsonArray pages = savedPages(id);
    QCOMPARE(pages.size(), 2);
    const QStringList texts = {QStringLiteral("First fixture page"), QStringLiteral("Second fixture page")};
    for (int i = 0; i < 2; ++i) {
        // For screen i+1 the expected folder is "Screen00" + (i+1), so i = 0 gives "Screen001".
        // This pattern only holds for screens below ten.
        const QJsonObject screen = pages.at(i).toObject().value(QLatin1String("settings")).toObject();
        const QString folderName = QStringLiteral("Screen00%1").arg(i + 1);
        QCOMPARE(screen.value(QLatin1String(DocumentPage::FolderKey)).toString(), folderName);
        QCOMPARE(screen.value(QLatin1String(DocumentPage::NameKey)).toString(),
                 QStringLiteral("Screen 00%1").arg(i + 1));
        // The root style is taken from the page's html element. Removing spaces turns "color: red"
        // into "color:red", so the check does not depend on how the stored style is spaced.
        QCOMPARE(screen.value(QLatin1String(DocumentPage::RootStyleKey)).toString().remove(QLatin1Char(' ')),
                 QStringLiteral("color:red"));

        const QString folder = projectFolder(id) + QLatin1Char('/') + folderName;
        const QString html = QString::fromUtf8(readBytes(folder + QStringLiteral("/index.html")));
        const QString upload = QString::fromUtf8(readBytes(folder + QStringLiteral("/index_to_upload.html")));
        // Read as UTF-8 wherever it is opened, whatever a host labels it.
        QVERIFY2(readBytes(folder + QStringLiteral("/index.html"))
                     .startsWith("\xEF\xBB\xBF<!DOCTYPE html>" + ScreenPolicy::charsetElement() +
                                 ScreenPolicy::metaElement() + "<html "),
                 qPrintable(html.left(400)));
        QVERIFY(readBytes(folder + QStringLiteral("/index_to_upload.html")).startsWith("\xEF\xBB\xBF"));
        // Each screen holds its own page's text and not the other's, which shows the two captures
        // did not mix.
        QVERIFY(html.contains(texts.at(i)));
        QVERIFY(!html.contains(texts.at(1 - i)));
        // The image came through the page fetches and sits in the page itself.
        QVERIFY(html.contains(QLatin1String("data:image/png;base64,")));
        QVERIFY(!html.contains(QLatin1String("image.png")));
        QVERIFY(!html.contains(QLatin1String("style.css")));
        // The upload copy carries an element whose id is quillet_tag, which the plain index.html
        // is not checked for.
        QVERIFY(upload.contains(QLatin1String("id=\"quillet_tag\"")));
        QVERIFY(upload.contains(texts.at(i)));
        QImage thumbnail;
        QVERIFY(thumbnail.load(folder + QStringLiteral("/thumbnail.png")));
        // The thumbnail is the size of the web view, 1200×800 less the widget's other parts.
        QCOMPARE(thumbnail.size(), m_page->webView()->size());
    }
    // Nothing else is left in the project folder, staging folders included.
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001", "Screen002"}));
}

void TestCaptureScreens::captureKeepsThePageWhereTheUserWas()
{
    // The project's address carries a query and a fragment. The "secret" value must not reach the
    // saved files.
    const int id = addProject(QStringLiteral("/tall.html?session=secret#part"));
    QVERIFY(id >= 0);
    QVERIFY(open(id));
    // The scroll is made in the capture scripts' world, and scrollY is read back in the same call.
    // It must come back as 2500 both before and after the capture.
    QCOMPARE(evaluate(QStringLiteral("window.scrollTo(0, 2500); window.scrollY")).toInt(), 2500);
    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 1);
    QCOMPARE(evaluate(QStringLiteral("window.scrollY")).toInt(), 2500);

    // The address the page claims as its own goes without its query and fragment.
    const QString folder = projectFolder(id) + QStringLiteral("/Screen001/");
    const QString address = m_site.url(QStringLiteral("/tall.html")).toString();
    // Both the local copy and the upload copy must name the address with no query or fragment as
    // canonical, and must not contain the query's value.
    for (const QString &file : {QStringLiteral("index.html"), QStringLiteral("index_to_upload.html")}) {
        const QString html = QString::fromUtf8(readBytes(folder + file));
        QVERIFY2(html.contains(QStringLiteral("<link rel=\"canonical\" href=\"%1\">").arg(address)),
                 qPrintable(file));
        QVERIFY2(!html.contains(QLatin1String("secret")), qPrintable(file));
    }
}

// Clicking Capture moves nothing in the page: its side menu stays where the page had it, in the live page
// and in the screen, and the page's class attributes stay its own.
void TestCaptureScreens::captureLeavesTheSideMenuAndClassesAsTheyWere()
{
    // menu.html scrolls its nav to 400 px from its own script, before the capture starts.
    const int id = addProject(QStringLiteral("/menu.html"));
    QVERIFY(id >= 0);
    QVERIFY(open(id));
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('menu').scrollTop")).toInt(), 400);
    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 1);
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('menu').scrollTop")).toInt(), 400);
    // The live page's class attributes read back exactly as served. The screen's marker goes into
    // a separate attribute.
    QCOMPARE(evaluate(QStringLiteral("Array.from(document.querySelectorAll('[class]'),"
                                     " element => element.getAttribute('class')).join('|')"))
                 .toString(),
             QStringLiteral("card-box|exact"));

    const QString html =
        QString::fromUtf8(readBytes(projectFolder(id) + QStringLiteral("/Screen001/index.html")));
    // The saved copy records the menu's scroll position, with the 400 from the page's script. The
    // first link stays first in the saved menu.
    QVERIFY2(html.contains(QLatin1String("data-quillet-scroll=\"0 400\"")), qPrintable(html.left(2000)));
    // The class attribute is left as served and the screen-1 marker follows it in its own
    // attribute.
    QVERIFY(html.contains(QLatin1String("class=\"card-box\" data-quillet-class=\"quilletClass1-")));
    QVERIFY(html.contains(QLatin1String("<a href=\"/entry0.html\"")));
}

void TestCaptureScreens::newScreenFollowsTheExistingOnes_data()
{
    // existing is the number of old screens written before the capture. folderName and screenName
    // are what the next capture must be called.
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("screenName");

    // One old screen makes the capture screen 2. Nine old screens give screen 10, where the
    // padding changes from two zeros to one.
    QTest::newRow("second") << 1 << "Screen002"
                            << "Screen 002";
    QTest::newRow("tenth") << 9 << "Screen010"
                           << "Screen 010";
}

void TestCaptureScreens::newScreenFollowsTheExistingOnes()
{
    QFETCH(int, existing);
    QFETCH(QString, folderName);
    QFETCH(QString, screenName);

    const int id = addProject(QStringLiteral("/plain.html"));
    // Old screens are written to disk before opening, so the widget lists them when the project
    // loads.
    addOldScreens(id, existing);
    QVERIFY(open(id));
    // The list, the page counter and the project panel's counter all show the old screens before
    // any capture.
    QCOMPARE(m_page->ui_listCaptures->count(), existing);
    QCOMPARE(m_page->ui_capturesNumber->text(), QString::number(existing));
    QCOMPARE(m_page->ui_projectWidget->ui_capturesNumber->text(), QString::number(existing));

    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), existing + 1);
    // The new row comes after the old ones at index existing, for example index 9 for "Screen
    // 010".
    QCOMPARE(row(existing)->ui_screenName->text(), screenName);
    QCOMPARE(m_page->ui_capturesNumber->text(), QString::number(existing + 1));
    // The page was asked for the new screen's number, written without leading zeros.
    QVERIFY(evaluate(QStringLiteral("document.querySelector('p').getAttribute('data-quillet-class')"))
                .toString()
                .startsWith(QStringLiteral("quilletClass%1-").arg(existing + 1)));

    const QJsonArray pages = savedPages(id);
    QCOMPARE(pages.size(), existing + 1);
    // The new screen is the last entry of the saved pages, after the old ones.
    const QJsonObject screen = pages.last().toObject().value(QLatin1String("settings")).toObject();
    QCOMPARE(screen.value(QLatin1String(DocumentPage::FolderKey)).toString(), folderName);
    // A page without a root style leaves the screen's as it was.
    QCOMPARE(screen.value(QLatin1String(DocumentPage::RootStyleKey)).toString(), QString());
    const QString folder = projectFolder(id) + QLatin1Char('/') + folderName;
    // plain.html has no root style and no image, so only its text and the three files are checked.
    QVERIFY(readBytes(folder + QStringLiteral("/index.html")).contains("Plain fixture page"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/index_to_upload.html")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/thumbnail.png")));
}

void TestCaptureScreens::doneWithoutScreensSavesAndReturns()
{
    // Done pressed with no screens captured must still save the project and emit the id.
    const int id = addProject(QStringLiteral("/one.html"));
    QVERIFY(open(id));
    const QString projectFile = projectFolder(id) + QStringLiteral("/project.json");
    // The project file is deleted first, so its presence afterwards proves that Done wrote it.
    QVERIFY(QFile::remove(projectFile));

    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);
    QTest::mouseClick(m_page->ui_doneCapture, Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), id);
    // Saved again, with no screens, and the progress dialog is gone.
    QVERIFY(QFile::exists(projectFile));
    QCOMPARE(savedPages(id).size(), 0);
    // No progress dialog is left as a child of the widget once Done has returned.
    QVERIFY(!m_page->findChild<QProgressDialog *>());
    // The rewritten file opens again as a document.
    QVERIFY(reopen(id));
}

void TestCaptureScreens::failedCaptureLeavesNoScreen_data()
{
    // statusText is the status bar text, empty where it is not checked. statusVisible and userTold
    // say whether the bar shows and whether a message box appeared. wholeStatus is the tooltip.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("statusVisible");
    QTest::addColumn<bool>("userTold");
    QTest::addColumn<QString>("wholeStatus"); // shown on hover

    // A cancel leaves its "in progress" text in the label but hides the label, and shows no
    // message box.
    QTest::newRow("cancelled") << Failure::Cancel << "Cancel in progress. Please wait..." << false << false
                               << QString();
    QTest::newRow("page answers ERROR")
        << Failure::ErrorAnswer << "ERROR CAPTURING PAGE!\nError: no room left" << true << false
        << "ERROR CAPTURING PAGE!\nError: no room left";
    // Cut short to fit the bar; whole on hover.
    QTest::newRow("page answers ERROR with a long reason")
        << Failure::LongErrorAnswer
        << "ERROR CAPTURING PAGE!\nError: " + QString(72, QLatin1Char('x')) + QChar(0x2026) << true << false
        << "ERROR CAPTURING PAGE!\nError: " + QString(200, QLatin1Char('x'));
    // A write that fails tells the user by a message box rather than through the status bar.
    QTest::newRow("file cannot be written")
        << Failure::UnwritableFile << QString() << false << true << QString();
}

void TestCaptureScreens::failedCaptureLeavesNoScreen()
{
    QFETCH(Failure, failure);
    QFETCH(QString, statusText);
    QFETCH(bool, statusVisible);
    QFETCH(bool, userTold);
    QFETCH(QString, wholeStatus);

    const int id = addProject(QStringLiteral("/one.html"));
    addOldScreens(id, 1);
    // The old screen's files are snapshotted before the capture, to prove the failure changed none
    // of them.
    const QMap<QString, QByteArray> oldScreen = snapshot(projectFolder(id) + QStringLiteral("/Screen001"));
    QVERIFY(open(id));
    QCOMPARE(m_page->ui_listCaptures->count(), 1);

    // A new capture works in the hidden staging folder of the next screen, ".Screen002.capture".
    // The unwritable case makes a folder inside it.
    captureAndFail(failure, projectFolder(id) + QStringLiteral("/.Screen002.capture"));

    // The staging folder is gone after the failure, and only the old screen remains.
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001"}));
    QCOMPARE(snapshot(projectFolder(id) + QStringLiteral("/Screen001")), oldScreen);
    QCOMPARE(m_page->document()->pageCount(), 1);
    QCOMPARE(savedPages(id).size(), 1);
    QCOMPARE(m_page->ui_listCaptures->count(), 1);
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("1"));
    QCOMPARE(m_page->bottomBar()->ui_progressLabel->isVisible(), statusVisible);
    // An empty statusText means the label's text is not checked for that case.
    if (!statusText.isEmpty())
        QCOMPARE(m_page->bottomBar()->ui_progressLabel->text(), statusText);
    if (statusVisible)
        QCOMPARE(m_page->bottomBar()->ui_progressLabel->toolTip(), wholeStatus);
    // Any shown message counts as the user being told, so a case with no message box must show
    // none at all.
    QCOMPARE(!MessageBox::shownTexts().isEmpty(), userTold);
    // The animated progress bar is hidden after each kind of failure.
    QVERIFY(!m_page->bottomBar()->ui_progressBarAnimated->isVisible());

    // Everything is back for the next try.
    QVERIFY(m_page->ui_doneCapture->isEnabled());
    QVERIFY(m_page->ui_btnMenu->isEnabled());
    QVERIFY(m_page->webView()->isEnabled());
    QVERIFY(m_page->bottomBar()->captureButton()->isEnabled());
    // The bridge between the page and the program no longer reports a running capture.
    QVERIFY(!m_page->webView()->bridge()->isCaptureRunning());
    // A fresh load and a second capture prove the failed attempt left nothing that blocks the next
    // one, and that the new screen takes the number 2.
    QVERIFY(loadInView(QStringLiteral("/one.html")));
    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 2);
    QCOMPARE(savedPages(id).size(), 2);
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001", "Screen002"}));
}

void TestCaptureScreens::savedScreenTellsOfResourcesNotFetched_data()
{
    // images lists the img sources, where a "dead/" prefix becomes the refused port's address.
    // told is the expected message, empty when none is expected.
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QString>("told");

    // "dead" stands for a loopback port where nothing listens: every connection there is refused.
    QTest::newRow("every resource fetched") << QStringList{"/image.png"} << QString();
    // An image that answers not found is not among the resources the user is told about, so this
    // case expects no message.
    QTest::newRow("missing on its server") << QStringList{"/absent.png"} << QString();
    QTest::newRow("one refused")
        << QStringList{"/image.png", "dead/one.png"}
        << "The screen was saved, but 1 of the page's resources could not be fetched and are missing "
           "from it:\ndead/one.png";
    // Five refused images are counted, only the first three are listed, and the rest become "and 2
    // more". The query "?q=secret" is dropped from the listed address.
    QTest::newRow("five refused")
        << QStringList{"dead/1.png",          "dead/2.png", "/image.png",
                       "dead/3.png?q=secret", "dead/4.png", "dead/5.png"}
        << "The screen was saved, but 5 of the page's resources could not be fetched and are missing "
           "from it:\ndead/1.png\ndead/2.png\ndead/3.png\nand 2 more";
}

void TestCaptureScreens::savedScreenTellsOfResourcesNotFetched()
{
    QFETCH(QStringList, images);
    QFETCH(QString, told);

    // Listening on port 0 of the loopback address and then closing yields a port where nothing
    // listens, so every fetch there is refused at once.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    QByteArray body = "<!DOCTYPE html><html><head><title>Resources</title></head><body><h1>Resources</h1>";
    // Each image is taken by value, so replace() changes only this copy and the data list stays as
    // it was.
    for (QString image : std::as_const(images))
        body +=
            "<img src=\"" + image.replace(QLatin1String("dead/"), dead).toUtf8() + "\" width=20 height=20>";
    m_site.setRoute(QStringLiteral("/resources.html"), 200, body + "</body></html>");

    const int id = addProject(QStringLiteral("/resources.html"));
    QVERIFY(open(id));
    QVERIFY(captureAndWait());
    // Saved all the same, and the user is told what it lacks, by address without query.
    QCOMPARE(savedPages(id).size(), 1);
    QCOMPARE(m_page->ui_listCaptures->count(), 1);
    // told.replace rewrites the expected text in place with the dead address. The check below
    // relies only on told being empty or not.
    QCOMPARE(MessageBox::shownTexts(),
             told.isEmpty() ? QStringList() : QStringList{told.replace(QLatin1String("dead/"), dead)});

    // A second capture of the page tells of its own failures only, not again of the first's.
    if (!told.isEmpty()) {
        MessageBox::clearShownTexts();
        // The route is swapped for a page whose only image loads, and the page is loaded again
        // before the second capture.
        m_site.setRoute(QStringLiteral("/resources.html"), 200, page("Whole again", "/image.png"));
        QVERIFY(loadInView(QStringLiteral("/resources.html")));
        QVERIFY(captureAndWait());
        // The second capture is saved as a second page, and no message box is shown.
        QCOMPARE(savedPages(id).size(), 2);
        QCOMPARE(MessageBox::shownTexts(), QStringList());
    }
}

void TestCaptureScreens::objectsShowTheirPicturesOrAreTold_data()
{
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("status");

    // An SVG object, or an embed, becomes one inline picture. Two plugin objects of an unknown
    // type are dropped and counted in the status text.
    const QByteArray figure = "<object type=\"image/svg+xml\" data=\"/figure.svg\" class=\"fig\"></object>";
    const QByteArray plugin = "<object type=\"application/x-test-plugin\" data=\"/movie.bin\" width=\"120\" "
                              "height=\"60\"></object>";
    QTest::newRow("svg figure") << figure << 1 << QString();
    QTest::newRow("svg figure by embed")
        << QByteArray("<embed type=\"image/svg+xml\" src=\"/figure.svg\">") << 1 << QString();
    QTest::newRow("plugins beside a figure")
        << figure + plugin + plugin << 1
        << "The screen was saved without 2 of the page's embedded objects: plugin content does not show "
           "in screens.";
}

// An object or embed whose content the saver made an SVG picture shows as that picture, at its live size;
// any other plugin element is left out of the screen, and the status says so.
void TestCaptureScreens::objectsShowTheirPicturesOrAreTold()
{
    QFETCH(QByteArray, markup);
    QFETCH(int, pictures);
    QFETCH(QString, status);

    // The SVG declares 300×100, which is why the saved picture must carry "width: 300px; height:
    // 100px;".
    m_site.setRoute(QStringLiteral("/figure.svg"), 200,
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\">"
                    "<rect width=\"300\" height=\"100\" fill=\"#4338ca\"/></svg>",
                    "image/svg+xml");
    m_site.setRoute(QStringLiteral("/movie.bin"), 200, "binary", "application/x-test-plugin");
    m_site.setRoute(QStringLiteral("/objects.html"), 200,
                    "<!DOCTYPE html><html><head><title>Objects</title></head><body><h1>Objects</h1>" +
                        markup + "</body></html>");
    const int id = addProject(QStringLiteral("/objects.html"));
    QVERIFY(open(id));
    QVERIFY(captureAndWait());
    QCOMPARE(savedPages(id).size(), 1);
    const QString html =
        QString::fromUtf8(readBytes(projectFolder(id) + QStringLiteral("/Screen001/index.html")));
    // Neither object nor embed elements remain in the saved page, whatever the row.
    QVERIFY2(!html.contains(QLatin1String("<object")) && !html.contains(QLatin1String("<embed")),
             qPrintable(html.right(2000)));
    // Counts img tags whose source is an inlined SVG data URL. For the plugin row the two plugins
    // add none, so the count stays at 1.
    QCOMPARE(html.count(QRegularExpression(QStringLiteral("<img [^>]*src=\"data:image/svg\\+xml"))),
             pictures);
    QVERIFY2(html.contains(QLatin1String("width: 300px; height: 100px;")), qPrintable(html.right(2000)));
    // The status label shows only when some plugin object was left out.
    QCOMPARE(m_page->bottomBar()->ui_progressLabel->isVisible(), !status.isEmpty());
    if (!status.isEmpty())
        QCOMPARE(m_page->bottomBar()->ui_progressLabel->text(), status);
}

void TestCaptureScreens::captureHoldsTheControlsUntilItEnds()
{
    // A second project exists so the test can try to switch to it while the capture runs.
    const int id = addProject(QStringLiteral("/slow.html"));
    const int otherId = addProject(QStringLiteral("/one.html"));
    QVERIFY(open(id));
    QVERIFY(loadInView(QStringLiteral("/two.html")));
    // Three pages in history make Back enabled before the capture, so its disabling can be seen.
    QVERIFY(loadInView(QStringLiteral("/slow.html")));
    QVERIFY(m_page->ui_browserBack->isEnabled());
    // The silent image never answers, so the saver's fetch hangs and keeps the capture running for
    // the checks below.
    m_site.setNeverAnswer(QStringLiteral("/silent.png"));
    m_site.clearRequests();

    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);
    QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
    QVERIFY(m_page->isCapturing());
    // Each control must be disabled while the capture runs. A failure names the control by its
    // object name.
    for (QWidget *control : QList<QWidget *>{
             m_page->ui_doneCapture, m_page->ui_btnMenu, m_page->ui_browserBack, m_page->ui_browserForward,
             m_page->ui_browserRefresh, m_page->webView(), m_page->bottomBar()->captureButton()})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(m_page->bottomBar()->ui_btnCancel->isVisible());
    QVERIFY(m_page->webView()->bridge()->isCaptureRunning());
    // Waiting for the saver's request makes sure the capture is inside its fetch before anything
    // else is tried.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(m_site.requestCount(QStringLiteral("/silent.png")), 1, kLoadTimeoutMs);

    // What could still reach the page while it captures acts on nothing.
    m_page->on_ui_doneCapture_clicked();
    emit m_page->bottomBar()->captureClicked();
    // Switching project during a capture is ignored: the document keeps its folder and its page
    // count.
    m_page->setCurrentDocument(otherId);
    QCOMPARE(done.count(), 0);
    // The page count is 1 while the capture is still running.
    QCOMPARE(m_page->document()->pageCount(), 1);
    QVERIFY(m_page->document()->folderPath() == projectFolder(id));

    // The page goes away, so nobody answers the cancel: the capture still ends.
    m_page->setCancelTimeout(1000);
    // Loading a new page replaces the capturing page. The capture is still running, and the
    // controls stay disabled.
    QVERIFY(loadInView(QStringLiteral("/one.html")));
    QVERIFY(m_page->isCapturing());
    QVERIFY(!m_page->ui_browserBack->isEnabled());
    QVERIFY(!m_page->bottomBar()->captureButton()->isEnabled());
    QTest::mouseClick(m_page->bottomBar()->ui_btnCancel, Qt::LeftButton);
    // After the cancel the capture ends within 10 s, by the timeout rather than by an answer from
    // the page.
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_page->isCapturing(); }, 10000));

    // The cancelled capture left no folder and no page, and the controls are enabled again.
    QCOMPARE(folderEntries(projectFolder(id)), QStringList());
    QCOMPARE(m_page->document()->pageCount(), 0);
    QCOMPARE(m_page->ui_listCaptures->count(), 0);
    QVERIFY(m_page->ui_doneCapture->isEnabled());
    QVERIFY(m_page->ui_browserBack->isEnabled());
    QVERIFY(m_page->bottomBar()->captureButton()->isEnabled());
    QVERIFY(!m_page->webView()->bridge()->isCaptureRunning());
}

void TestCaptureScreens::replaceSwapsInTheNewCapture()
{
    // Two old screens; screen 1 is replaced while screen 2 must keep its file names.
    const int id = addProject(QStringLiteral("/one.html"));
    addOldScreens(id, 2);
    const QMap<QString, QByteArray> secondScreen = snapshot(projectFolder(id) + QStringLiteral("/Screen002"));
    // Left behind by a replacement that never ended: cleared, never taken over.
    QVERIFY(QDir().mkpath(projectFolder(id) + QStringLiteral("/.Screen001.capture")));
    QFile leftover(projectFolder(id) + QStringLiteral("/.Screen001.capture/leftover.html"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // Replace mode with screen number 1 is set before the project opens.
    QVERIFY(open(id, true, 1));

    // The screen being replaced in colour, the others grey.
    QCOMPARE(m_page->ui_listCaptures->count(), 2);
    // Row thumbnails are drawn at 80×56. The pixel at the centre, (40,28), shows red for the
    // screen being replaced, and equal red, green and blue for the other, grey one.
    const QImage replaced = row(0)->ui_screenImage->pixmap().toImage();
    const QImage other = row(1)->ui_screenImage->pixmap().toImage();
    QCOMPARE(replaced.size(), QSize(80, 56));
    QCOMPARE(QColor(replaced.pixel(40, 28)), QColor(Qt::red));
    const QRgb grey = other.pixel(40, 28);
    QVERIFY(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
    // The row being replaced can be neither selected nor enabled.
    QVERIFY(!(m_page->ui_listCaptures->item(0)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));

    // The time is taken before the capture so the replaced screen's modify date can be checked
    // against it.
    const QDateTime before = QDateTime::currentDateTime();
    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);
    QVERIFY(captureAndWait());
    // In replace mode the capture ends the visit by itself: Done is signalled once, with the
    // project id, without a click.
    QUILLET_TRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), id);
    QCOMPARE(m_page->ui_listCaptures->count(), 2);

    const QString folder = projectFolder(id) + QStringLiteral("/Screen001");
    QVERIFY(QString::fromUtf8(readBytes(folder + QStringLiteral("/index.html")))
                .contains(QLatin1String("First fixture page")));
    QVERIFY(QString::fromUtf8(readBytes(folder + QStringLiteral("/index_to_upload.html")))
                .contains(QLatin1String("quillet_tag")));
    QImage thumbnail;
    QVERIFY(thumbnail.load(folder + QStringLiteral("/thumbnail.png")));
    QCOMPARE(thumbnail.size(), m_page->webView()->size());
    // The old step and its image went with the old page.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/20240101_120000_000.jpg")));
    // The leftover file of the old staging folder did not end up in the new screen.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/leftover.html")));
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001", "Screen002"}));
    // Screen 2 is compared by file names only.
    QCOMPARE(snapshot(projectFolder(id) + QStringLiteral("/Screen002")).keys(), secondScreen.keys());

    const std::unique_ptr<Document> saved = reopen(id);
    QVERIFY(saved);
    QCOMPARE(saved->pageCount(), 2);
    // The new screen 1 has no steps. Screen 2's step, written with order 2, reads back as order 1
    // once screen 1's step is gone.
    QCOMPARE(saved->page(1)->stepCount(), 0);
    QCOMPARE(saved->page(2)->stepCount(), 1);
    QCOMPARE(saved->page(2)->steps().first()->property(StepAction::OrderKey).toInt(), 1);
    // secsTo(before) is before minus the modify date, so at most 1 means the date is no earlier
    // than one second before the capture started.
    QVERIFY(saved->page(1)->property(DocumentPage::ModifyDateKey).toDateTime().secsTo(before) <= 1);
    QCOMPARE(saved->page(1)->property(DocumentPage::RootStyleKey).toString().remove(QLatin1Char(' ')),
             QStringLiteral("color:red"));
}

void TestCaptureScreens::failedReplaceKeepsTheOldScreen_data()
{
    // Same failures as a new capture, checked for a replacement of screen 1.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("statusVisible");
    QTest::addColumn<bool>("userTold");

    QTest::newRow("cancelled") << Failure::Cancel << "Cancel in progress. Please wait..." << false << false;
    QTest::newRow("page answers ERROR")
        << Failure::ErrorAnswer << "ERROR CAPTURING PAGE!\nError: no room left" << true << false;
    QTest::newRow("file cannot be written") << Failure::UnwritableFile << QString() << false << true;
}

void TestCaptureScreens::failedReplaceKeepsTheOldScreen()
{
    QFETCH(Failure, failure);
    QFETCH(QString, statusText);
    QFETCH(bool, statusVisible);
    QFETCH(bool, userTold);

    const int id = addProject(QStringLiteral("/one.html"));
    addOldScreens(id, 2);
    // The whole project folder is snapshotted, including project.json, as the state the failure
    // must keep.
    const QMap<QString, QByteArray> oldFiles = snapshot(projectFolder(id));
    QVERIFY(oldFiles.contains(QStringLiteral("Screen001/index.html")));
    QVERIFY(open(id, true, 1));
    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);

    // A replacement stages in ".Screen001.capture", the hidden folder named after the screen being
    // replaced.
    captureAndFail(failure, projectFolder(id) + QStringLiteral("/.Screen001.capture"));
    // A replacement visit ends after its one capture, whatever came of it.
    QUILLET_TRY_COMPARE(done.count(), 1);

    QCOMPARE(m_page->bottomBar()->ui_progressLabel->isVisible(), statusVisible);
    if (!statusText.isEmpty())
        QCOMPARE(m_page->bottomBar()->ui_progressLabel->text(), statusText);
    QCOMPARE(!MessageBox::shownTexts().isEmpty(), userTold);

    // Done saved the project, and the old screens are as they were, steps and files.
    QMap<QString, QByteArray> files = snapshot(projectFolder(id));
    // Done rewrote project.json, so it is taken out of both sides before comparing. The remove
    // returns 1 only if the file existed.
    QVERIFY(files.remove(QStringLiteral("project.json")) == 1);
    QMap<QString, QByteArray> expected = oldFiles;
    expected.remove(QStringLiteral("project.json"));
    QCOMPARE(files.keys(), expected.keys());
    for (const QString &name : expected.keys()) {
        // Thumbnail files are compared by name only, and every other file byte for byte.
        if (!name.endsWith(QLatin1String("thumbnail.png")))
            QVERIFY2(files.value(name) == expected.value(name), qPrintable(name));
    }
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001", "Screen002"}));

    const std::unique_ptr<Document> saved = reopen(id);
    QVERIFY(saved);
    QCOMPARE(saved->pageCount(), 2);
    // Each reopened screen still has its one step with its own order, its folder, and the 8×8
    // thumbnail from addOldScreens.
    for (int number = 1; number <= 2; ++number) {
        QCOMPARE(saved->page(number)->stepCount(), 1);
        QCOMPARE(saved->page(number)->steps().first()->property(StepAction::OrderKey).toInt(), number);
        QCOMPARE(saved->page(number)->folder(), DocumentPage::screenFolderName(number));
        QCOMPARE(CaptureScreensWidget::pageThumbnail(saved->page(number)).size(), QSize(8, 8));
    }
}

void TestCaptureScreens::captureBeforeTheFirstLoadOnlyAsksToWait_data()
{
    // The same early click in normal mode and in replace mode.
    QTest::addColumn<bool>("replace");
    QTest::newRow("normal") << false;
    QTest::newRow("replace") << true;
}

void TestCaptureScreens::captureBeforeTheFirstLoadOnlyAsksToWait()
{
    QFETCH(bool, replace);

    // One old screen exists, so the test can check it is left alone.
    const int id = addProject(QStringLiteral("/delayed.html"));
    addOldScreens(id, 1);
    // The delay keeps the first load running for 3 s, so the request below arrives before it ends.
    m_site.setDelay(QStringLiteral("/delayed.html"), 3000);
    // The widget is opened by hand, since open() would wait for the load this test wants to
    // interrupt.
    QSignalSpy loaded(m_page->webView(), &WebView::pageLoaded);
    m_page->setSingleCaptureMode(replace);
    m_page->setReplacePageNumber(1);
    m_page->setCurrentDocument(id);
    // The capture button stays disabled until the first load ends.
    QVERIFY(!m_page->bottomBar()->captureButton()->isEnabled());

    // The shortcut's way in, while the page still loads.
    m_page->on_show_flash();
    // Only this one message is shown. No capture starts, nothing is written, and Done stays
    // usable.
    QCOMPARE(MessageBox::shownTexts(),
             QStringList({"Please wait, we're preparing everything so you can capture your page."}));
    QVERIFY(!m_page->isCapturing());
    QCOMPARE(m_page->document()->pageCount(), 1);
    QCOMPARE(folderEntries(projectFolder(id)), QStringList({"Screen001"}));
    QVERIFY(m_page->ui_doneCapture->isEnabled());
    // The delayed load is left to finish before the test ends.
    QVERIFY(loaded.wait(kLoadTimeoutMs));
    // The delay is removed so the route answers at once for any later use.
    m_site.setDelay(QStringLiteral("/delayed.html"), 0);
}

void TestCaptureScreens::withoutADocumentDoneOnlyReturns()
{
    // The id is checked absent from the project first, so the widget has no document to open.
    const int missingId = 987654;
    QVERIFY(!Project::instance()->item(missingId));
    m_page->setSingleCaptureMode(false);
    m_page->setCurrentDocument(missingId);
    QVERIFY(!m_page->document());
    QCOMPARE(m_page->ui_listCaptures->count(), 0);

    // With no document the capture request does nothing and shows no message.
    m_page->on_show_flash();
    QVERIFY(!m_page->isCapturing());
    QVERIFY(MessageBox::shownTexts().isEmpty());

    QSignalSpy done(m_page.get(), &CaptureScreensWidget::doneCaptureClicked);
    QTest::mouseClick(m_page->ui_doneCapture, Qt::LeftButton);
    // Done still emits the id it was given, and no progress dialog is left behind.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), missingId);
    QVERIFY(!m_page->findChild<QProgressDialog *>());
}

void TestCaptureScreens::damagedProjectFileIsReportedWithItsNewName()
{
    const int id = addProject(QStringLiteral("/one.html"));
    const QString file = projectFolder(id) + QStringLiteral("/project.json");
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Writes a truncated JSON object, which cannot be parsed.
    damaged.write("{ \"copyright\": ");
    damaged.close();

    m_page->setSingleCaptureMode(false);
    m_page->setCurrentDocument(id);
    // The damaged file yields no document and exactly one message box.
    QVERIFY(!m_page->document());
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The unreadable file is moved aside under a name starting with "project.json.unreadable-".
    // Exactly one such file must exist, and the message must quote its name.
    const QStringList aside =
        QDir(projectFolder(id)).entryList({QStringLiteral("project.json.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(aside.first()),
             qPrintable(MessageBox::shownTexts().first()));
    // After the move the project has no document file.
    QVERIFY(!Project::instance()->hasDocumentFile(id));
}

void TestCaptureScreens::openingAnotherProjectStartsAfresh()
{
    // The first project has one screen and the second three, so the counters can show which
    // project is open.
    const int first = addProject(QStringLiteral("/one.html"));
    addOldScreens(first, 1);
    const int second = addProject(QStringLiteral("/two.html"));
    addOldScreens(second, 3);
    const QString secondName = QStringLiteral("Capture project %1").arg(m_projectNumber);
    const QByteArray firstFile = readBytes(projectFolder(first) + QStringLiteral("/project.json"));

    QVERIFY(open(first));
    QVERIFY(loadInView(QStringLiteral("/plain.html")));
    QVERIFY(m_page->ui_browserBack->isEnabled());
    // The floating capture button is hidden in the first visit, to check that opening the second
    // project brings it back.
    m_page->bottomBar()->ui_hideCaptureButton->click();
    QVERIFY(!m_page->bottomBar()->floatingWidget()->isVisible());
    // A change made only in memory; the first project's file must stay unchanged when the second
    // opens.
    m_page->document()->setProperty("document.description", QStringLiteral("changed in memory only"));

    // The second project opens in replace mode for screen 2.
    QVERIFY(open(second, true, 2));
    QCOMPARE(m_page->document()->folderPath(), projectFolder(second));
    // The first project's file was not written again on the way out.
    QCOMPARE(readBytes(projectFolder(first) + QStringLiteral("/project.json")), firstFile);
    QCOMPARE(m_page->ui_projectWidget->ui_projectName->text(), secondName);
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("3"));
    QCOMPARE(m_page->ui_listCaptures->count(), 3);
    QCOMPARE(m_page->ui_mainUrl->text(), m_site.url(QStringLiteral("/two.html")).toString());
    // History starts again at the project's address, and the capture button is back.
    QVERIFY(!m_page->ui_browserBack->isEnabled());
    // The web view's own history is empty as well as the Back button disabled.
    QVERIFY(!m_page->webView()->history()->canGoBack());
    QVERIFY(m_page->bottomBar()->floatingWidget()->isVisible());
    QVERIFY(m_page->bottomBar()->ui_showCaptureButton->isChecked());

    // ensurePolished applies the style sheet before the palette is read, so the colour is the one
    // the row actually shows.
    const auto nameColour = [this](int index) {
        QLabel *label = row(index)->ui_screenName;
        label->ensurePolished();
        return label->palette().color(label->foregroundRole());
    };
    QCOMPARE(nameColour(0), QColor(QStringLiteral("gray")));
    // Index 1 is screen 2, the one being replaced, which has its own name colour. The other two
    // rows are grey.
    QCOMPARE(nameColour(1), QColor(139, 255, 206));
    QCOMPARE(nameColour(2), QColor(QStringLiteral("gray")));
}

void TestCaptureScreens::fetchesCarryTheNewestCookies()
{
    // The spies record every cookie the profile's store adds or removes.
    QSignalSpy added(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    QSignalSpy removed(m_profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved);
    // True when some recorded cookie has both this name and this value.
    const auto seen = [](const QSignalSpy &spy, const QByteArray &name, const QByteArray &value) {
        for (const auto &arguments : spy) {
            const auto cookie = arguments.first().value<QNetworkCookie>();
            if (cookie.name() == name && cookie.value() == value)
                return true;
        }
        return false;
    };

    const int id = addProject(QStringLiteral("/cookie-old.html"));
    QVERIFY(open(id));
    // Both cookies from the first page must have reached the store before the capture that hands
    // them over.
    QUILLET_TRY_VERIFY(seen(added, "session", "old") && seen(added, "gone", "1"));
    // A first capture hands the old values over; the second must not keep them.
    QVERIFY(captureAndWait());
    QVERIFY(loadInView(QStringLiteral("/cookie-new.html")));
    // The store must hold the new session and have dropped "gone" before the second capture.
    QUILLET_TRY_VERIFY(seen(added, "session", "new") && seen(removed, "gone", "1"));

    // The log is cleared so only the second capture's fetches are examined.
    m_site.clearRequests();
    QVERIFY(captureAndWait());
    QCOMPARE(m_page->ui_listCaptures->count(), 2);
    bool fetched = false;
    for (const LoopbackHttpServer::Request &request : m_site.requests()) {
        // Only the saver's fetches of the stylesheet and the image are checked. Every one must
        // carry the new session and neither stale cookie.
        if (request.path != QLatin1String("/style.css") && request.path != QLatin1String("/image.png"))
            continue;
        fetched = true;
        const QByteArray cookies = request.header("Cookie");
        QVERIFY2(cookies.contains("session=new"), cookies.constData());
        QVERIFY2(!cookies.contains("session=old"), cookies.constData());
        QVERIFY2(!cookies.contains("gone="), cookies.constData());
    }
    // At least one such fetch must have been made, so the loop checked something.
    QVERIFY(fetched);
}

void TestCaptureScreens::scrollTipShowsOnceAfterTheFirstLoad()
{
    const int id = addProject(QStringLiteral("/one.html"));
    // The property is turned on so the tip may appear after this first load.
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", true);
    QVERIFY(open(id));
    // The property is switched off as soon as the project has opened, so the tip cannot come back
    // later.
    QVERIFY(!qApp->property("QUILLET_SHOW_SCROLL_MESSAGE").toBool());
    // Shown a little after the load, not during it.
    QVERIFY(!m_page->findChild<ScrollMessageDialog *>());
    QUILLET_TRY_VERIFY(m_page->findChild<ScrollMessageDialog *>() &&
                       m_page->findChild<ScrollMessageDialog *>()->isVisible());
    ScrollMessageDialog *tip = m_page->findChild<ScrollMessageDialog *>();
    // The tip is modal to its window.
    QCOMPARE(tip->windowModality(), Qt::WindowModal);

    QTest::mouseClick(tip->ui_btnOK, Qt::LeftButton);
    // After OK the dialog is deleted, not only hidden.
    QUILLET_TRY_VERIFY(!m_page->findChild<ScrollMessageDialog *>());

    QVERIFY(loadInView(QStringLiteral("/two.html")));
    QVERIFY(!qApp->property("QUILLET_SHOW_SCROLL_MESSAGE").toBool());
    // A second load shows no tip.
    QVERIFY(!m_page->findChild<ScrollMessageDialog *>());
}

void TestCaptureScreens::helpOpensThePageShippedWithTheProgram()
{
    QList<QUrl> opened;
    // The stub records each URL instead of opening a browser, and reports success.
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The guard restores the real opener even if a check below makes the test return early.
    auto restore = qScopeGuard([] { SystemBrowser::setOpenerForTesting(nullptr); });

    QAction *help = nullptr;
    // The Help action is found by its text in the menu button's menu.
    for (QAction *action : m_page->ui_btnMenu->menu()->actions()) {
        if (action->text() == QLatin1String("Help"))
            help = action;
    }
    QVERIFY(help);
    // A stale copy from an older version is replaced by the page this program ships.
    QVERIFY(QDir().mkpath(QFileInfo(SystemBrowser::helpPagePath()).absolutePath()));
    QFile stale(SystemBrowser::helpPagePath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old help");
    stale.close();

    // Triggering Help opens exactly one URL: a local file under the temporary home.
    help->trigger();
    QCOMPARE(opened.size(), 1);
    QVERIFY2(opened.first().isLocalFile(), qPrintable(opened.first().toString()));
    const QString path = opened.first().toLocalFile();
    QVERIFY(path.startsWith(QDir::homePath()));
    QFile shipped(QStringLiteral(":/help/index.html"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    // The opened file equals the shipped resource byte for byte, so the stale copy written above
    // was overwritten.
    QCOMPARE(readBytes(path), shipped.readAll());
    QVERIFY(readBytes(path).contains("<title>Quillet Help</title>"));
}

void TestCaptureScreens::pageWithoutScriptsOffersReload()
{
    // busy.html blocks its renderer for 2 s after load, far longer than the 300 ms stage timeout
    // set below.
    const int id = addProject(QStringLiteral("/busy.html"));
    m_page->webView()->setStageTimeout(300);
    MessageBox::clearShownTexts();
    // Yes answers the offer to reload.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    m_site.clearRequests();
    m_page->setSingleCaptureMode(false);
    m_page->setCurrentDocument(id);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!MessageBox::shownTexts().isEmpty(), 10000);
    QVERIFY(MessageBox::shownTexts().first().contains(QStringLiteral("could not be prepared for capturing")));
    // Yes loads the page again.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_site.requestCount(QStringLiteral("/busy.html")) >= 2, 10000);
    // The message box answer is shared by all later tests and was Ok since initTestCase, so it is
    // put back.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    m_page->webView()->setStageTimeout(15000);
}

void TestCaptureScreens::pageNamesNeverStopTheCapture_data()
{
    // Which names, the markup that gives one to an element (%1), the markup around all of them (%1), and
    // the attribute that holds the names: a form's name shows on the window and the document, a field's
    // on its form, an id on the window.
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("around");
    QTest::addColumn<QString>("attribute");
    // Both %1 in the field template get the same name, so each input shows its own name as its
    // value.
    const QString form = QStringLiteral("<form onsubmit=\"return false\">%1</form>");
    const QString field = QStringLiteral("<input name=\"%1\" value=\"%1\">");
    // An id can shadow a window global, a form member and a document member, so this row uses all
    // three kinds.
    QTest::newRow("ids") << "globals form document"
                         << "<section id=\"%1\">%1</section>"
                         << "%1"
                         << "id";
    QTest::newRow("form names") << "globals document"
                                << "<form name=\"%1\"><p>%1</p></form>"
                                << "%1"
                                << "name";
    // A style rule that selects a field by its name stays in the screen.
    QTest::newRow("form fields") << "form" << field
                                 << form + "<style>input[name=\"action\"] { outline-offset: 7px }</style>"
                                 << "name";
    QTest::newRow("field ids") << "form"
                               << "<input id=\"%1\" value=\"%1\">" << form << "id";
    QTest::newRow("fields in a declared shadow root")
        << "form" << field << "<div><template shadowrootmode=\"open\"><form>%1</form></template></div>"
        << "name";
    // A component's script attaches the root and moves the form into it.
    QTest::newRow("fields in an attached shadow root")
        << "form" << field
        << "<div></div><template><form>%1</form></template><script>(function () {"
           " const template = document.currentScript.previousElementSibling;"
           " template.previousElementSibling.attachShadow({ mode: 'open' }).append(template.content);"
           " template.remove(); })();</script>"
        << "name";
    // The page reads each picture once through the form: the form keeps answering with it by that name.
    QTest::newRow("past names")
        << "form"
        << "<img name=\"%1\" alt=\"%1\">"
        << "<form>%1</form><script>(function () {"
           " const form = document.currentScript.previousElementSibling;"
           " for (const image of Element.prototype.querySelectorAll.call(form, 'img'))"
           "  void form[Element.prototype.getAttribute.call(image, 'name')]; })();</script>"
        << "name";
    // A hidden form keeps its style element (the saver marks the form as kept content), and the page read
    // its field once by its name: the form keeps answering with the field by that name.
    QTest::newRow("hidden form read by a field's name")
        << "form" << field
        << form + "<form style=\"display: none\"><style>p { margin: 0 }</style>"
                  "<input name=\"setAttribute\"></form><script>(function () {"
                  " void document.currentScript.previousElementSibling['setAttribute']; })();</script>"
        << "name";
    // Two forms with a radio group of the same name each, a choice made in both.
    QTest::newRow("radio groups")
        << "form"
        << "<input type=\"radio\" name=\"%1\" value=\"%1 a\"><input type=\"radio\" name=\"%1\" "
           "value=\"%1 b\" checked>"
        << "<form>%1</form><form>%1</form>"
        << "name";
}

void TestCaptureScreens::pageNamesNeverStopTheCapture()
{
    QFETCH(QString, names);
    QFETCH(QString, markup);
    QFETCH(QString, around);
    QFETCH(QString, attribute);

    // The names the capture scripts read, gathered from their sources.
    QStringList members, globals;
    namesTheScriptsRead(members, globals);
    const int id = addProject(QStringLiteral("/plain.html"));
    QVERIFY(open(id));
    // Of the names read after a dot, those of a form's and of a document's properties; of the window's,
    // those a page's own window does not have (its own properties come before its elements' names).
    const QString filter =
        QStringLiteral("(function (members, globals) {"
                       " const has = (proto, name) => name in proto;"
                       " return { form: members.filter(name => has(HTMLFormElement.prototype, name)),"
                       "  document: members.filter(name => has(Document.prototype, name) || "
                       "has(HTMLDocument.prototype, name)),"
                       "  globals: globals.filter(name => !(name in window)) };"
                       "})(%1, %2)");
    // Turns a list into compact JSON array text, for example ["a","b"], so it can be pasted into a
    // script as an array literal.
    const auto list = [](const QStringList &values) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
    };
    // World 0 is the page's main world, where the prototypes are the page's own.
    const QVariantMap found = evaluate(filter.arg(list(members), list(globals)), 0).toMap();
    // The names that stopped real pages are among them; the saver no longer reads the first of them.
    const QMap<QString, QStringList> reported = {
        {"globals", {"sessions"}},
        {"form", {"getAttribute", "tagName", "nodeName", "removeAttribute", "attributes"}},
        {"document", {"querySelectorAll", "body"}}};
    // Names that stopped captures in shadow roots and in the saver's hooks, some of which the scripts
    // now read through the prototypes only.
    const QMap<QString, QStringList> stoppedToo = {
        {"form",
         {"parentNode", "nextSibling", "closest", "getRootNode", "getAttributeNames", "childNodes",
          "textContent", "setAttribute", "namespaceURI"}},
        {"document", {"addEventListener"}}};
    QStringList table;
    // Each kind named in the row adds the names found for it, plus the reported and the stopped
    // names of that kind.
    for (const QString &kind : names.split(QLatin1Char(' '))) {
        const QStringList read = found.value(kind).toStringList();
        // More than three names of each kind guards against the source scan finding almost
        // nothing.
        QVERIFY(read.size() > 3);
        for (const QString &name : reported.value(kind))
            QVERIFY2(read.contains(name) || name == QLatin1String("sessions"), qPrintable(name));
        table += read + reported.value(kind) + stoppedToo.value(kind);
    }
    // A name found in several kinds appears only once, so one element carries it.
    table.removeDuplicates();

    QByteArray elements;
    // Each name fills the markup template once, for example <section id="body">body</section>.
    for (const QString &name : std::as_const(table))
        elements += markup.arg(name).toUtf8();
    // The wrapper puts all the elements into its single %1, for example inside one form.
    elements = around.arg(QString::fromUtf8(elements)).toUtf8();
    // The page notes its errors (the saver's hooks run in its world), and shows a picture only once it
    // is scrolled to, as pages that the saver scrolls through do. Its script keeps what it calls from
    // before the page's elements have names.
    const QByteArray head =
        "<script>(function () {"
        " const call = (proto, name) => Function.prototype.call.bind(proto[name]);"
        " const setAttribute = call(Element.prototype, 'setAttribute');"
        " const getAttribute = call(Element.prototype, 'getAttribute');"
        " const byId = call(Document.prototype, 'getElementById');"
        " const append = call(Node.prototype, 'appendChild');"
        " const comment = call(Document.prototype, 'createComment');"
        " const root = document.documentElement;"
        " window.addEventListener('error', event => setAttribute(root, 'data-page-errors', event.message));"
        " window.addEventListener('load', () => {"
        "  append(document, comment(document, 'loaded'));"
        "  const picture = byId(document, 'lazy-picture');"
        "  new IntersectionObserver((entries, observer) => {"
        "   if (!entries.some(entry => entry.isIntersecting)) return;"
        "   setAttribute(picture, 'src', getAttribute(picture, 'data-src'));"
        "   setAttribute(picture, 'data-lazy-seen', 'yes');"
        "   observer.disconnect(); }).observe(picture); });"
        "})();</script>";
    // A 3000 px spacer puts the picture below the view, so it loads only when scrolled to.
    const QByteArray lazy =
        "<div style=\"height: 3000px\"></div>"
        "<img id=\"lazy-picture\" data-src=\"/image.png?lazy\" width=\"20\" height=\"20\">";
    // The same named elements, served from the other server, fill an iframe, so the frame's copy
    // is checked too.
    m_otherSite.setRoute(
        QStringLiteral("/names-frame.html"), 200,
        "<!DOCTYPE html><html><head><title>Frame</title></head><body><p>Names frame text</p>" + elements +
            "</body></html>");
    m_site.setRoute(QStringLiteral("/names.html"), 200,
                    "<!DOCTYPE html><html><head><title>Names</title>" + head +
                        "</head><body><h1>Names fixture page</h1>" + elements + "<iframe src=\"" +
                        m_otherSite.url(QStringLiteral("/names-frame.html")).toEncoded() +
                        "\" width=\"400\" height=\"300\"></iframe>" + lazy + "</body></html>");
    QVERIFY(loadInView(QStringLiteral("/names.html")));

    // Counts every element with the attribute in all roots; for an id row the selector becomes
    // '[id]'.
    const QString countNamed =
        inAllRoots(QStringLiteral("quilletTest.count(document, '[%1]')").arg(attribute));
    const QString checked = inAllRoots(QStringLiteral("quilletTest.checked(document)"));
    const int namedBefore = evaluate(countNamed, 0).toInt();
    // Each name gave at least one element.
    QVERIFY(namedBefore >= table.size());
    // The checked values are read before the capture, to compare with the live page and the screen
    // after it.
    const QString checkedBefore = evaluate(checked, 0).toString();

    QVERIFY(captureAndWait());
    // If no page was saved, the status label's text is shown as the reason.
    QVERIFY2(m_page->document()->pageCount() == 1, qPrintable(m_page->bottomBar()->ui_progressLabel->text()));
    const QString saved =
        QString::fromUtf8(readBytes(projectFolder(id) + QStringLiteral("/Screen001/index.html")));
    QVERIFY(saved.contains(QLatin1String("Names fixture page")));
    QVERIFY(saved.contains(QLatin1String("Names frame text")));
    // No marker attribute of the capture's own is left in the saved page.
    QVERIFY(!saved.contains(QLatin1String("data-quillet-aside")));
    // The saver's hooks in the page's world scrolled the lazy picture into view.
    QVERIFY(saved.contains(QLatin1String("data-lazy-seen=\"yes\"")));
    // Only the row whose wrapper carries the style rule checks it, written without spaces.
    if (around.contains(QLatin1String("outline-offset")))
        QVERIFY(saved.contains(QLatin1String("outline-offset:7px")));
    // Each element keeps its name in the screen and in the live page, in the page and in its frame.
    for (const QString &name : std::as_const(table)) {
        QVERIFY2(saved.contains(attribute + QLatin1String("=\"") + name + QLatin1Char('"')),
                 qPrintable(name));
        // The &quot; form is the same attribute inside escaped markup held in an attribute value,
        // where the frame's copy is found.
        QVERIFY2(saved.contains(attribute + QLatin1String("=&quot;") + name + QLatin1String("&quot;")),
                 qPrintable(name));
    }
    // The live page has the same number of named elements as before.
    QCOMPARE(evaluate(countNamed, 0).toInt(), namedBefore);
    // The live page keeps no form attribute and none of the capture's aside markers in any root.
    QCOMPARE(
        evaluate(inAllRoots(QStringLiteral("quilletTest.count(document, '[form], [data-quillet-aside-form],"
                                           " [data-quillet-aside-name], [data-quillet-aside-id],"
                                           " [data-quillet-aside-field]')")),
                 0)
            .toInt(),
        0);
    // No choice of the page's changed, in the live page nor in the screen; nothing of ours failed in it.
    QCOMPARE(evaluate(checked, 0).toString(), checkedBefore);
    const QString savedChecked =
        inAllRoots(QStringLiteral("quilletTest.checked(new DOMParser().parseFromString(%1, 'text/html'))")
                       .arg(list({saved}).mid(1).chopped(1)));
    QCOMPARE(evaluate(savedChecked, 0).toString(), checkedBefore);
    // The root's error attribute is absent, so no error reached the page's error handler during
    // the capture.
    QCOMPARE(evaluate(QStringLiteral("Element.prototype.getAttribute.call("
                                     "Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement')"
                                     ".get.call(document), 'data-page-errors')"),
                      0),
             QVariant());
}

// A page of photographs that the capture would save past the bound on a screen page is not written: the
// user hears why and how large it was, and nothing of it stays. A smaller one is written and opens in the
// editor.
void TestCaptureScreens::pageOverTheBoundIsRefusedWithItsSize()
{
    // Each picture is fetched whole (below the fetch's own limit) and inlined as base64, a third larger.
    const int pictureMegabytes = 10;
    // Both galleries share the start of the page; the small one gets only the first two pictures.
    QByteArray gallery = "<!DOCTYPE html><html><head><title>Gallery</title></head><body><h1>Gallery</h1>";
    QByteArray smallGallery = gallery;
    // The raw bytes must exceed three quarters of the bound, so that inlining at 4/3 passes it.
    // With a bound of, say, 100 MB: 75 MB / 10 MB = 7, plus 1 gives 8 pictures, about 107 MB
    // inlined.
    const int pictures = int(StoreFileLimit::kScreenPage * 3 / 4 / (pictureMegabytes * 1024 * 1024)) + 1;
    for (int n = 1; n <= pictures; ++n) {
        const QString path = QStringLiteral("/photo%1.png").arg(n);
        // The picture number is the seed, so each picture is different.
        m_site.setRoute(path, 200, noisePicture(pictureMegabytes, quint32(n)), "image/png");
        const QByteArray image = "<img src=\"" + path.toUtf8() + "\" width=\"200\" height=\"150\">";
        gallery += image;
        if (n <= 2)
            smallGallery += image;
    }
    m_site.setRoute(QStringLiteral("/gallery.html"), 200, gallery + "</body></html>");
    m_site.setRoute(QStringLiteral("/small-gallery.html"), 200, smallGallery + "</body></html>");

    const int id = addProject(QStringLiteral("/gallery.html"));
    // Opening uses the long timeout, since loading this many large pictures can be slow.
    QVERIFY(open(id, false, -1, kLargePageTimeoutMs));
    // The size is under test, not how fast a busy machine fetches the pictures within a fetch's deadline.
    m_page->webView()->bridge()->setDownloadTimeout(600000);
    QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_page->isCapturing(), kLargePageTimeoutMs);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The message must give the size with one decimal and the bound in whole megabytes, for
    // example "it is 106.8 MB, more than the 100 MB".
    const QRegularExpression told(
        QStringLiteral("^The page could not be saved as a screen: it is (\\d+\\.\\d) "
                       "MB, more than the %1 MB a screen page may hold\\.$")
            .arg(StoreFileLimit::kScreenPage / (1024 * 1024)));
    const QRegularExpressionMatch match = told.match(MessageBox::shownTexts().first());
    QVERIFY2(match.hasMatch(), qPrintable(MessageBox::shownTexts().first()));
    // The size is that of the page as it would have been written.
    QVERIFY2(match.captured(1).toDouble() > pictures * pictureMegabytes * 4.0 / 3,
             qPrintable(match.captured(1)));
    // The refused page left no page in the document, in the file or in the list, and no folder.
    QCOMPARE(m_page->document()->pageCount(), 0);
    QCOMPARE(savedPages(id).size(), 0);
    QCOMPARE(folderEntries(projectFolder(id)), QStringList());
    QCOMPARE(m_page->ui_listCaptures->count(), 0);

    MessageBox::clearShownTexts();
    QVERIFY(loadInView(QStringLiteral("/small-gallery.html"), kLargePageTimeoutMs));
    QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_page->isCapturing(), kLargePageTimeoutMs);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(savedPages(id).size(), 1);
    // Two 10 MB pictures inlined make the saved page over 20 MB.
    QVERIFY(QFileInfo(projectFolder(id) + QStringLiteral("/Screen001/index.html")).size() >
            2 * pictureMegabytes * 1024 * 1024);
    // Done saves the project before the editor reads it.
    QTest::mouseClick(m_page->ui_doneCapture, Qt::LeftButton);

    // The editor opens the saved screen with no message and with its add-step button enabled.
    std::unique_ptr<EditorView> editor(EditorFixture::openEditor(m_profile, id));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), kLargePageTimeoutMs);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QVERIFY(editor->form()->ui_btnAddStep->isEnabled());
    QVERIFY(editor->webView()->url().toLocalFile().endsWith(QStringLiteral("Screen001/index.html")));
}

void TestCaptureScreens::markerTextKeepsTheWindowGoingAndIsPublishedAsCaptured()
{
    // The marker pair sits inside attribute values, where it is plain text the capture must leave
    // as it is.
    const QByteArray pair = "<!-- QUILLET_START_COMMENT -->x<!-- QUILLET_END_COMMENT -->";
    QByteArray pairs;
    // Pairs are appended until at least 16 MiB, and the reserve avoids repeated regrowth of the
    // buffer.
    pairs.reserve(16 * 1024 * 1024 + pair.size());
    while (pairs.size() < 16 * 1024 * 1024)
        pairs += pair;
    // The heading's title holds one pair and the div's title the 16 MiB run.
    m_site.setRoute(QStringLiteral("/markers.html"), 200,
                    "<!DOCTYPE html><html><head><title>Markers</title></head><body>"
                    "<h1 title=\"" +
                        pair + "\">Markers</h1><div title=\"" + pairs + "\">Long title</div></body></html>");
    const int id = addProject(QStringLiteral("/markers.html"));
    QVERIFY(open(id));
    // The heartbeat starts right before the click, so it measures only the capture.
    std::unique_ptr<Heartbeat> heartbeat = std::make_unique<Heartbeat>();
    QTest::mouseClick(m_page->bottomBar()->captureButton(), Qt::LeftButton);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_page->isCapturing(), 240000);
    // The test's own reads of the files below would count as stops: only the capture's time is measured.
    // What is bounded is the window's own work: a busy machine's waits for a processor or the disk are not.
    const qint64 captureWorkMs = heartbeat->longestWorkMs();
    qInfo("Longest stop of the window while capturing: %lld ms, of which %lld ms its own work",
          heartbeat->longestStopMs(), captureWorkMs);
    heartbeat.reset();
    // The window's own work in any one gap must stay within 1 s.
    QVERIFY2(captureWorkMs <= 1000, qPrintable(QString::number(captureWorkMs)));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(savedPages(id).size(), 1);
    const QByteArray stored =
        readBytes(projectFolder(id) + QStringLiteral("/Screen001/index_to_upload.html"));
    const qsizetype heading = stored.indexOf("<h1");
    // The heading's title reads back with its pair unchanged; a failure prints 200 bytes from the
    // heading on.
    QVERIFY2(stored.contains("<h1 title=\"" + pair + "\""), stored.mid(heading, 200).constData());
    // The whole run of pairs is stored unchanged.
    QVERIFY(stored.contains(pairs));
    QTest::mouseClick(m_page->ui_doneCapture, Qt::LeftButton);

    // The publication takes the titles as they were captured.
    UploadObject upload(m_page->document(), id);
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    // A new heartbeat measures only the publication's build.
    heartbeat = std::make_unique<Heartbeat>();
    upload.startConversion();
    QVERIFY(finished.wait(120000));
    const qint64 buildStopMs = heartbeat->longestStopMs();
    heartbeat.reset();
    qInfo("Longest stop of the window while publishing: %lld ms", buildStopMs);
    // For the build the whole stop is bounded, waits for a processor excluded.
    QVERIFY2(buildStopMs <= 1000, qPrintable(QString::number(buildStopMs)));
    QCOMPARE(finished.first().first().toBool(), true);
    // The published screen equals the stored upload copy byte for byte.
    QCOMPARE(readBytes(upload.publicationFolder() + QStringLiteral("/assets/project/Screen001/index.html")),
             stored);
}

// Builds the application, calls initMain first, and runs every private slot as a test.
QTEST_MAIN(TestCaptureScreens)
#include "TestCaptureScreens.moc"
