// The table of hostile pages (tests/data/hostile/pages.json) against each of the program's layers on its
// own: the capture cleans the stored screen, the editor runs no code of a screen that was not cleaned,
// and a published screen that was not cleaned runs nothing when it is opened by itself. A row's marker
// posts "fired:<name>" to the top window when it runs; a probe in the isolated world records it.
#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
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

#include <memory>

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
                     row.value(QLatin1String("click")).toString()});
    }
    return rows;
}

// The row as a whole page, with something of a look to keep; FRAME names its frame page.
QByteArray hostilePage(const HostileRow &row, const QString &frameAddress)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>Hostile %1</title>"
                          "<style>h1.kept { color: rgb(1, 2, 3); }</style></head><body>"
                          "<h1 class=\"kept\">Kept %1</h1>%2</body></html>")
        .arg(row.name, QString(row.body).replace(QLatin1String("FRAME"), frameAddress))
        .toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(HostileRow)

namespace {

void addRows()
{
    QTest::addColumn<HostileRow>("row");
    for (const HostileRow &row : hostileRows())
        QTest::newRow(qPrintable(row.name)) << row;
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

// Clicks what the row clicks (its links and buttons), lets the page work a while and returns the
// markers that fired, or "no probe" when the probe never ran.
QStringList firedMarkers(QWebEnginePage *page, const QString &click)
{
    QTest::qWait(400);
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
        QTest::qWait(400);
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
    void storedScreenIsCleaned_data() { addRows(); }
    void storedScreenIsCleaned();
    void editorRunsNoPageCode_data() { addRows(); }
    void editorRunsNoPageCode();
    void publishedScreenRunsNothing_data() { addRows(); }
    void publishedScreenRunsNothing();

private:
    int addProject(const QString &name, const QString &address);
    // A project with the row's page, not cleaned, as its first screen ("index.html" and the upload copy).
    int addUncleanedScreen(const HostileRow &row);
    bool loadInProbedPage(const QUrl &url);

    LoopbackHttpServer m_site;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<QWebEnginePage> m_page;
};

void TestHostilePages::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(hostileRows().size() > 10);
    QVERIFY(m_site.start());
    m_profile = new QWebEngineProfile(this);
    MessageBox::setNextAnswer(QMessageBox::Ok);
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
    const QByteArray page = hostilePage(row, QStringLiteral("frame.html"));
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

void TestHostilePages::storedScreenIsCleaned()
{
    QFETCH(HostileRow, row);
    m_site.setRoute(QStringLiteral("/frame.html"), 200, row.frame.toUtf8());
    m_site.setRoute(QStringLiteral("/page.html"), 200, hostilePage(row, QStringLiteral("/frame.html")));
    const int id =
        addProject(QStringLiteral("Capture %1").arg(row.name), m_site.url("/page.html").toString());
    QVERIFY(id >= 0);

    auto capture = std::make_unique<CaptureScreensWidget>();
    capture->setProfile(m_profile);
    capture->prepareView();
    capture->resize(1200, 800);
    capture->show();
    QVERIFY(QTest::qWaitForWindowExposed(capture.get()));
    QSignalSpy loaded(capture->webView(), &WebView::pageLoaded);
    capture->setCurrentDocument(id);
    QVERIFY(loaded.wait(kLoadTimeoutMs));
    QTest::mouseClick(capture->bottomBar()->captureButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&capture] { return !capture->isCapturing(); }, kCaptureTimeoutMs));
    capture.reset();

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
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isLoading(), kLoadTimeoutMs);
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
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    QVERIFY(document);
    UploadObject upload(document.get(), id);
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    QVERIFY(finished.wait(60000));
    QVERIFY2(finished.first().first().toBool(), qPrintable(upload.errorText()));

    // The publisher's site, with the screen file opened by itself.
    m_site.setRootFolder(upload.publicationFolder());
    QVERIFY(loadInProbedPage(m_site.url(QStringLiteral("/assets/project/Screen001/index.html"))));
    QCOMPARE(firedMarkers(m_page.get(), row.click), QStringList());
    QCOMPARE(keptColour(m_page.get()), QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(m_page->url(), m_site.url(QStringLiteral("/assets/project/Screen001/index.html")));
}

QTEST_MAIN(TestHostilePages)
#include "TestHostilePages.moc"
