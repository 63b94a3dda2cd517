// The table of hostile pages (tests/data/hostile/pages.json) against each of the program's layers on its
// own: the capture cleans the stored screen, the editor runs no code of a screen that was not cleaned,
// and a published screen that was not cleaned runs nothing when it is opened by itself. A row's marker
// posts "fired:<name>" to the top window when it runs; a probe in the isolated world records it. Rows
// that name another site (REMOTE) are also followed from the capture to the player: nothing of the
// captured page is fetched from that site, or from anywhere outside the screen or the publication.
#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestImages.h"
#include "TestShard.h"
#include "browser/JavascriptObject.h"
#include "browser/PageCleaner.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "publish/UploadObject.h"
#include "widgets/MessageBox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

using TestSupport::pngImage;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const int kLoadTimeoutMs = 30000;
const int kCaptureTimeoutMs = 60000;

struct HostileRow
{
    QString name;
    QString body;
    QString frame;
    QString click;
    // A hand-made or older screen: shown and published as stored, never captured.
    bool storedOnly = false;
};

QList<HostileRow> hostileRows()
{
    const QJsonObject table =
        QJsonDocument::fromJson(readFile(QStringLiteral(QUILLET_HOSTILE_TABLE))).object();
    const QString mark = table.value(QLatin1String("mark")).toString();
    QList<HostileRow> rows;
    for (const QJsonValue &value : table.value(QLatin1String("pages")).toArray()) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QLatin1String("name")).toString();
        const QString code = QString(mark).replace(QLatin1String("NAME"), name);
        rows.append({name, row.value(QLatin1String("body")).toString().replace(QLatin1String("MARK"), code),
                     row.value(QLatin1String("frame")).toString().replace(QLatin1String("MARK"), code),
                     row.value(QLatin1String("click")).toString(),
                     row.value(QLatin1String("storedOnly")).toBool()});
    }
    return rows;
}

// The row as a whole page, with something of a look to keep; FRAME names its frame page, REMOTE the
// other site and REMOTEHOST its host and port.
QByteArray hostilePage(const HostileRow &row, const QString &frameAddress, const QString &remoteOrigin)
{
    const QString body = QString(row.body)
                             .replace(QLatin1String("FRAME"), frameAddress)
                             .replace(QLatin1String("REMOTEHOST"), QUrl(remoteOrigin).authority())
                             .replace(QLatin1String("REMOTE"), remoteOrigin);
    return QStringLiteral("<!DOCTYPE html><html><head><title>Hostile %1</title>"
                          "<style>h1.kept { color: rgb(1, 2, 3); }</style></head><body>"
                          "<h1 class=\"kept\">Kept %1</h1>%2</body></html>")
        .arg(row.name, body)
        .toUtf8();
}

bool namesOtherSite(const HostileRow &row)
{
    return row.body.contains(QLatin1String("REMOTE"));
}

// The text a row shows inside its shadow root ("Shadow ..."), which the copies must keep.
QString shadowText(const HostileRow &row)
{
    return QRegularExpression(QStringLiteral("Shadow [a-z ]+")).match(row.body).captured();
}

// Records what the profile's pages ask for outside the places allowed now, and keeps anything not
// meant for loopback from leaving the machine (a published start page links a font service).
class RequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    void allowOnly(const QStringList &prefixes)
    {
        m_allowed = prefixes;
        m_outside.clear();
    }
    QStringList outside() const { return m_outside; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        const bool network =
            scheme.startsWith(QLatin1String("http")) || scheme.startsWith(QLatin1String("ws"));
        if (network && url.host() != QLatin1String("127.0.0.1"))
            info.block(true);
        // Data, blob and the engine's own addresses come from nowhere.
        if (!network && scheme != QLatin1String("file"))
            return;
        const QString text = url.toString();
        for (const QString &prefix : m_allowed) {
            if (text.startsWith(prefix))
                return;
        }
        m_outside.append(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
    }

private:
    QStringList m_allowed;
    QStringList m_outside;
};

} // namespace

Q_DECLARE_METATYPE(HostileRow)

namespace {

enum class Rows { All, Captured, CapturedNamingOtherSite, NamingOtherSite };

void addRows(Rows which)
{
    QTest::addColumn<HostileRow>("row");
    // Each function's rows are split over the program's parts, which CTest runs side by side.
    int index = 0;
    for (const HostileRow &row : hostileRows()) {
        const bool captured = !row.storedOnly;
        const bool wanted = which == Rows::All || (which == Rows::Captured && captured) ||
                            (which == Rows::CapturedNamingOtherSite && captured && namesOtherSite(row)) ||
                            (which == Rows::NamingOtherSite && namesOtherSite(row));
        if (wanted && TestSupport::inShard(index++))
            QTest::newRow(qPrintable(row.name)) << row;
    }
}

// Listens in the isolated world of the page's top frame, from the document's creation on, for the
// markers that the page or its frames post.
QWebEngineScript markerProbe()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("hostile-marker-probe"));
    script.setSourceCode(QStringLiteral("window.__fired = [];"
                                        "window.addEventListener('message', function (event) {"
                                        "  if (String(event.data).indexOf('fired:') === 0)"
                                        "    window.__fired.push(String(event.data));"
                                        "});"));
    script.setWorldId(JavascriptObject::scriptWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    return script;
}

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    bool answered = false;
    const QVariant value = BrowserTestKit::evaluate(page, script, JavascriptObject::scriptWorld, &answered);
    if (!answered)
        qWarning() << "No answer from the page to" << script.left(80);
    return value;
}

// Lets the page work for a while: the engine's side of it runs on this thread, never put to sleep here.
void letPageWork(int milliseconds)
{
    static_cast<void>(BrowserTestKit::waitUntil([] { return false; }, milliseconds));
}

// Clicks what the row clicks (its links and buttons), lets the page work a while and returns the
// markers that fired, or "no probe" when the probe never ran.
QStringList firedMarkers(QWebEnginePage *page, const QString &click)
{
    letPageWork(400);
    if (!click.isEmpty()) {
        const int clicked =
            evaluate(
                page,
                QStringLiteral("Array.from(document.querySelectorAll(%1)).map("
                               "function (node) { node.dispatchEvent(new MouseEvent("
                               "'click', {bubbles: true, cancelable: true})); }).length")
                    .arg(QString::fromUtf8(
                        QJsonDocument(QJsonArray{click}).toJson(QJsonDocument::Compact).mid(1).chopped(1))))
                .toInt();
        if (clicked == 0)
            return {QStringLiteral("nothing to click")};
        letPageWork(400);
    }
    const QVariant fired = evaluate(page, QStringLiteral("window.__fired ? window.__fired : 'no probe'"));
    return fired.typeId() == QMetaType::QString ? QStringList{fired.toString()} : fired.toStringList();
}

QString keptColour(QWebEnginePage *page)
{
    return evaluate(page, QStringLiteral("var h = document.querySelector('h1.kept');"
                                         "h ? getComputedStyle(h).color : 'gone'"))
        .toString();
}

// The text of every shadow root the page shows, its frames' too.
QString shownShadowText(QWebEnginePage *page)
{
    return evaluate(page, QStringLiteral("(function text(root) {"
                                         "  var found = '';"
                                         "  root.querySelectorAll('*').forEach(function (node) {"
                                         "    if (node.shadowRoot)"
                                         "      found += node.shadowRoot.textContent + text(node.shadowRoot);"
                                         "    var doc = null;"
                                         "    try { doc = node.contentDocument; } catch (error) {}"
                                         "    if (doc && doc.documentElement) found += text(doc);"
                                         "  });"
                                         "  return found;"
                                         "})(document)"))
        .toString();
}

} // namespace

class TestHostilePages : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void storedScreenIsCleaned_data() { addRows(Rows::Captured); }
    void storedScreenIsCleaned();
    void editorRunsNoPageCode_data() { addRows(Rows::All); }
    void editorRunsNoPageCode();
    void publishedScreenRunsNothing_data() { addRows(Rows::All); }
    void publishedScreenRunsNothing();
    void capturedPageLoadsNothingElsewhere_data() { addRows(Rows::CapturedNamingOtherSite); }
    void capturedPageLoadsNothingElsewhere();
    void playerLoadsNothingElsewhere_data() { addRows(Rows::NamingOtherSite); }
    void playerLoadsNothingElsewhere();

private:
    int addProject(const QString &name, const QString &address);
    // Captures the project's page in the capture page's view as its first screen.
    bool captureFirstScreen(int id);
    // Builds the publication of the project, with one text step on its first screen when asked.
    bool publish(int id, bool addStep, QString *folder);
    // A project with the row's page, not cleaned, as its first screen ("index.html" and the upload copy).
    int addUncleanedScreen(const HostileRow &row);
    bool loadInProbedPage(const QUrl &url);

    LoopbackHttpServer m_site;
    LoopbackHttpServer m_remote;
    RequestLog m_requests;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<QWebEnginePage> m_page;
};

void TestHostilePages::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(hostileRows().size() > 10);
    QVERIFY(m_site.start());
    QVERIFY(m_remote.start());
    m_remote.setRoute(QStringLiteral("/p.png"), 200, pngImage(QColor(200, 40, 40)), "image/png");
    m_remote.setRoute(QStringLiteral("/s.css"), 200, "p { color: rgb(4, 5, 6); background: url(p.png); }",
                      "text/css");
    // Not real media: the saver keeps what it gets or drops the address, either way nothing remote stays.
    m_remote.setRoute(QStringLiteral("/v.webm"), 200, QByteArray(64, '\0'), "video/webm");
    m_remote.setRoute(QStringLiteral("/a.ogg"), 200, QByteArray(64, '\0'), "audio/ogg");
    // A sprite whose symbol draws a picture of the same site.
    m_remote.setRoute(QStringLiteral("/sprite.svg"), 200,
                      QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><symbol id=\"icon\" "
                                     "viewBox=\"0 0 10 10\"><image href=\"%1/p.png\" width=\"10\" "
                                     "height=\"10\"/></symbol></svg>")
                          .arg(m_remote.origin())
                          .toUtf8(),
                      "image/svg+xml");
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(&m_requests);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // As the program publishes: screens go through the capture's cleaning.
    UploadObject::setScreenCleanerFactory(PageCleaner::factory());
}

void TestHostilePages::init()
{
    Project::instance()->clear();
    m_page.reset();
}

void TestHostilePages::cleanupTestCase()
{
    m_page.reset();
    QTest::qWait(0);
    delete m_profile;
    m_profile = nullptr;
}

int TestHostilePages::addProject(const QString &name, const QString &address)
{
    const int id = Project::instance()->addItem(address, name, QString(), false, -1);
    if (id >= 0)
        Project::instance()->save();
    return id;
}

int TestHostilePages::addUncleanedScreen(const HostileRow &row)
{
    const int id = addProject(QStringLiteral("Hostile %1").arg(row.name), m_site.url().toString());
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document)
        return -1;
    DocumentPage *screen = document->createPage();
    screen->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(1));
    const QString folder = screen->folderPath(document->folderPath());
    const QByteArray page = hostilePage(row, QStringLiteral("frame.html"), m_remote.origin());
    if (!writeFile(folder + QStringLiteral("/index.html"), page) ||
        !writeFile(folder + QStringLiteral("/index_to_upload.html"), page) ||
        (!row.frame.isEmpty() && !writeFile(folder + QStringLiteral("/frame.html"), row.frame.toUtf8())) ||
        !document->save())
        return -1;
    return id;
}

bool TestHostilePages::loadInProbedPage(const QUrl &url)
{
    m_page = std::make_unique<QWebEnginePage>(m_profile);
    m_page->scripts().insert(markerProbe());
    QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
    m_page->load(url);
    return loaded.wait(kLoadTimeoutMs) && loaded.first().first().toBool();
}

bool TestHostilePages::captureFirstScreen(int id)
{
    auto capture = std::make_unique<CaptureScreensWidget>();
    capture->setProfile(m_profile);
    capture->prepareView();
    capture->resize(1200, 800);
    capture->show();
    if (!QTest::qWaitForWindowExposed(capture.get()))
        return false;
    QSignalSpy loaded(capture->webView(), &WebView::pageLoaded);
    capture->setCurrentDocument(id);
    if (!loaded.wait(kLoadTimeoutMs))
        return false;
    QTest::mouseClick(capture->bottomBar()->captureButton(), Qt::LeftButton);
    return BrowserTestKit::waitUntil([&capture] { return !capture->isCapturing(); }, kCaptureTimeoutMs);
}

bool TestHostilePages::publish(int id, bool addStep, QString *folder)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document || document->pageCount() < 1)
        return false;
    if (addStep) {
        auto *step = new StepAction;
        step->setWidget(QStringLiteral("text"));
        step->setProperty(StepAction::OrderKey, 1);
        step->background()->setProperty("background", false);
        document->page(1)->addStep(step);
        if (!document->save())
            return false;
    }
    UploadObject upload(document.get(), id);
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    if (!finished.wait(60000) || !finished.first().first().toBool()) {
        qWarning() << "The publication build failed:" << upload.errorText();
        return false;
    }
    // With no profile to upload to, the run ends by itself after the build.
    if (!BrowserTestKit::waitUntil([&upload] { return upload.isIdle(); }, 10000))
        return false;
    *folder = upload.publicationFolder();
    return true;
}

void TestHostilePages::storedScreenIsCleaned()
{
    QFETCH(HostileRow, row);
    m_site.setRoute(QStringLiteral("/frame.html"), 200, row.frame.toUtf8());
    m_remote.setRoute(QStringLiteral("/f.html"), 200, row.frame.toUtf8());
    m_site.setRoute(QStringLiteral("/page.html"), 200,
                    hostilePage(row, QStringLiteral("/frame.html"), m_remote.origin()));
    const int id =
        addProject(QStringLiteral("Capture %1").arg(row.name), m_site.url("/page.html").toString());
    QVERIFY(id >= 0);
    QVERIFY(captureFirstScreen(id));

    // Nothing of the row's code is left in either file; the page's text and style are.
    const QString folder = Project::instance()->itemFolderPath(id) + QStringLiteral("/Screen001");
    for (const QString &name : {QStringLiteral("index.html"), QStringLiteral("index_to_upload.html")}) {
        const QString text = QString::fromUtf8(readFile(folder + QLatin1Char('/') + name));
        QVERIFY2(text.contains(QStringLiteral("Kept ") + row.name), qPrintable(name + ": " + text.left(300)));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("rgb\\(1, ?2, ?3\\)|#010203"))),
                 qPrintable(name));
        const qsizetype at = text.indexOf(QLatin1String("fired:"));
        QVERIFY2(at < 0, qPrintable(name + ": " + text.mid(at - 200, 260)));
    }
    // Shown as a browser would show it, scripts on, the stored screen runs nothing either.
    QVERIFY(loadInProbedPage(QUrl::fromLocalFile(folder + QStringLiteral("/index.html"))));
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(keptColour(m_page.get()), QStringLiteral("rgb(1, 2, 3)"));
}

void TestHostilePages::editorRunsNoPageCode()
{
    QFETCH(HostileRow, row);
    const int id = addUncleanedScreen(row);
    QVERIFY(id >= 0);

    EditorView editor;
    editor.resize(1332, 846);
    editor.setProfile(m_profile);
    editor.prepareView();
    editor.webView()->page()->scripts().insert(markerProbe());
    editor.show();
    editor.setCurrentDocument(id);
    editor.updateView();
    // Loading ends only once the program's own scripts answered through the bridge.
    QVERIFY(BrowserTestKit::waitUntil([&editor] { return !editor.isLoading(); }, kLoadTimeoutMs));
    QVERIFY(editor.form()->ui_btnAddStep->isEnabled());
    QCOMPARE(evaluate(editor.webView()->page(), QStringLiteral("typeof onHighlightScrollHandler")).toString(),
             QStringLiteral("function"));

    QCOMPARE(firedMarkers(editor.webView()->page(), row.click), QStringList());
    QCOMPARE(keptColour(editor.webView()->page()), QStringLiteral("rgb(1, 2, 3)"));
    QVERIFY(editor.webView()->url().toLocalFile().endsWith(QStringLiteral("Screen001/index.html")));
}

void TestHostilePages::publishedScreenRunsNothing()
{
    QFETCH(HostileRow, row);
    const int id = addUncleanedScreen(row);
    QVERIFY(id >= 0);
    m_remote.setRoute(QStringLiteral("/f.html"), 200, row.frame.toUtf8());
    QString publication;
    QVERIFY(publish(id, false, &publication));

    // The publisher's site, with the screen file opened by itself; its policy lets nothing in from
    // another place, not even what the capture did not clean.
    m_site.setRootFolder(publication);
    const QUrl screen = m_site.url(QStringLiteral("/assets/project/Screen001/index.html"));
    m_requests.allowOnly({m_site.origin() + QStringLiteral("/assets/project/Screen001/")});
    QVERIFY(loadInProbedPage(screen));
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(keptColour(m_page.get()), QStringLiteral("rgb(1, 2, 3)"));
    // A cleaned script link that was clicked points into the page itself.
    QCOMPARE(m_page->url().adjusted(QUrl::RemoveFragment), screen);
    QCOMPARE(m_requests.outside(), QStringList());
}

void TestHostilePages::capturedPageLoadsNothingElsewhere()
{
    QFETCH(HostileRow, row);
    m_remote.setRoute(QStringLiteral("/f.html"), 200, row.frame.toUtf8());
    m_site.setRoute(QStringLiteral("/page.html"), 200,
                    hostilePage(row, QStringLiteral("/frame.html"), m_remote.origin()));
    const int id = addProject(QStringLiteral("Remote %1").arg(row.name), m_site.url("/page.html").toString());
    QVERIFY(id >= 0);
    QVERIFY(captureFirstScreen(id));

    // Both copies keep what the shadow root shows, inlined: nothing in them loads from the other site (a
    // link to it, the saver's link to a video, is followed only by a click).
    const QString folder = Project::instance()->itemFolderPath(id) + QStringLiteral("/Screen001");
    for (const QString &name : {QStringLiteral("index.html"), QStringLiteral("index_to_upload.html")}) {
        static const QRegularExpression link(QStringLiteral("<a [^>]*>"));
        const QString text = QString::fromUtf8(readFile(folder + QLatin1Char('/') + name))
                                 .replace(link, QStringLiteral("<a>"));
        QVERIFY2(text.contains(shadowText(row)), qPrintable(name + ": " + text.left(300)));
        // Its host and port: an address may be written with backslashes.
        const qsizetype at = text.indexOf(QUrl(m_remote.origin()).authority());
        QVERIFY2(at < 0, qPrintable(name + ": " + text.mid(at - 200, 260)));
    }
    m_remote.clearRequests();

    // The stored screen shown by itself.
    const QString screenFolder = QUrl::fromLocalFile(folder).toString() + QLatin1Char('/');
    m_requests.allowOnly({screenFolder});
    QVERIFY(loadInProbedPage(QUrl::fromLocalFile(folder + QStringLiteral("/index.html"))));
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(m_requests.outside(), QStringList());

    // The editor shows the shadow root, attached, and fetches nothing for it.
    {
        EditorView editor;
        editor.resize(1332, 846);
        editor.setProfile(m_profile);
        editor.prepareView();
        editor.show();
        m_requests.allowOnly({screenFolder});
        editor.setCurrentDocument(id);
        editor.updateView();
        QVERIFY(BrowserTestKit::waitUntil([&editor] { return !editor.isLoading(); }, kLoadTimeoutMs));
        QUILLET_TRY_VERIFY_WITH_TIMEOUT(shownShadowText(editor.webView()->page()).contains(shadowText(row)),
                                        kLoadTimeoutMs);
        QCOMPARE(m_requests.outside(), QStringList());
    }

    QString publication;
    QVERIFY(publish(id, true, &publication));
    // The publication's cleaning finds nothing to take out of a screen the capture cleaned.
    QCOMPARE(readFile(publication + QStringLiteral("/assets/project/Screen001/index.html")),
             readFile(folder + QStringLiteral("/index_to_upload.html")));
    m_site.setRootFolder(publication);
    const QString publicationAddress = QUrl::fromLocalFile(publication).toString() + QLatin1Char('/');
    // The published screen over http and from the disk.
    for (const QUrl &screen :
         {m_site.url(QStringLiteral("/assets/project/Screen001/index.html")),
          QUrl::fromLocalFile(publication + QStringLiteral("/assets/project/Screen001/index.html"))}) {
        m_requests.allowOnly(
            {m_site.origin() + QStringLiteral("/assets/project/Screen001/"), publicationAddress});
        QVERIFY(loadInProbedPage(screen));
        QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
        QCOMPARE(m_requests.outside(), QStringList());
    }
    // The player, with the shadow roots of its page attached. A root inside a frame stays the frame's
    // own: the player runs nothing in frames.
    m_requests.allowOnly({m_site.origin() + QLatin1Char('/')});
    QVERIFY(loadInProbedPage(m_site.url(QStringLiteral("/index.html"))));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(
        evaluate(m_page.get(), QStringLiteral("document.documentElement.dataset.quilletStep || ''"))
            .toString(),
        QStringLiteral("1"), kLoadTimeoutMs);
    if (!row.body.startsWith(QLatin1String("<iframe")))
        QUILLET_TRY_VERIFY(shownShadowText(m_page.get()).contains(shadowText(row)));
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(m_requests.outside(), QStringList());
    QCOMPARE(m_remote.requestCount(), 0);
}

// A hand-made or older screen with addresses of another site, published as it is stored: the build
// cleans it as a capture would, and what no cleaning knows is held by the player page's own policy.
void TestHostilePages::playerLoadsNothingElsewhere()
{
    QFETCH(HostileRow, row);
    const int id = addUncleanedScreen(row);
    QVERIFY(id >= 0);
    m_remote.setRoute(QStringLiteral("/f.html"), 200, row.frame.toUtf8());
    QString publication;
    QVERIFY(publish(id, true, &publication));
    const QString screen =
        QString::fromUtf8(readFile(publication + QStringLiteral("/assets/project/Screen001/index.html")));
    QVERIFY2(screen.contains(QStringLiteral("Kept ") + row.name), qPrintable(screen.left(300)));

    m_site.setRootFolder(publication);
    m_remote.clearRequests();
    m_requests.allowOnly({m_site.origin() + QLatin1Char('/')});
    QVERIFY(loadInProbedPage(m_site.url(QStringLiteral("/index.html"))));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(
        evaluate(m_page.get(), QStringLiteral("document.documentElement.dataset.quilletStep || ''"))
            .toString(),
        QStringLiteral("1"), kLoadTimeoutMs);
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(keptColour(m_page.get()), QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(m_requests.outside(), QStringList());
    QCOMPARE(m_remote.requestCount(), 0);
}

QTEST_MAIN(TestHostilePages)
#include "TestHostilePages.moc"
