// The publication build on fixture libraries in a temporary home, with the real web player template.
#include "TestFiles.h"
#include "TestHome.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/ScreenPolicy.h"
#include "model/StepAction.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"
#include "publish/ScreenChecks.h"
#include "publish/UploadObject.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using TestSupport::readFile;
using TestSupport::readJson;
using TestSupport::writeFile;

namespace {

// What a published screen starts with: a policy that runs none of the captured page's code (only the
// page saver's own scripts, by the hashes of their texts) and loads nothing from another place.
const QByteArray kScreenPolicyBefore =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src data:; font-src data:; media-src data:; style-src data: 'unsafe-inline'; script-src ";
const QByteArray kScreenPolicyAfter = "; object-src 'none'; base-uri 'none'; form-action 'none'\">";
// Taken from ScreenPolicy rather than written out, so its script hashes follow whatever the page
// saver holds; screenPolicyComesFirst checks that it is kScreenPolicyBefore, a list of hashes,
// then kScreenPolicyAfter.
const QByteArray kScreenPolicy = ScreenPolicy::metaElement();
// What every screen file opens with, however it was recorded: read as UTF-8 whatever a host labels it.
const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
// Every published screen is expected as the mark, then the page's doctype if it has one, then
// this, then the page: Screen002 in projectPublication becomes mark + kScreenStart +
// "<html><body>in the program</body></html>".
const QByteArray kScreenStart = ScreenPolicy::charsetElement() + kScreenPolicy;

// The web player template's files, relative to the publication folder; the list tests add the font
// files and the demo's own files and compare the sorted whole, so one template file too many or
// too few fails them.
const QStringList kTemplateFiles{"assets/icons/back.png",
                                 "assets/icons/back.svg",
                                 "assets/icons/close.png",
                                 "assets/icons/close.svg",
                                 "assets/icons/logo.png",
                                 "assets/icons/phone.png",
                                 "assets/icons/preloader.png",
                                 "favicon.ico",
                                 "index.html",
                                 "main.js",
                                 "polyfills.js",
                                 "runtime.js",
                                 "styles.css"};
// What every publication ships for the player's own Montserrat: regular and bold, upright and italic, in
// each subset the family has.
QStringList playerFontFiles()
{
    // Three subsets times four faces gives twelve names, such as
    // "assets/fonts/montserrat-latin-700-normal.woff2" for the latin subset's bold upright face.
    QStringList files;
    for (const char *subset : {"cyrillic", "latin", "latin-ext"}) {
        for (const char *face : {"400-italic", "400-normal", "700-italic", "700-normal"})
            files << QStringLiteral("assets/fonts/montserrat-%1-%2.woff2").arg(subset, face);
    }
    return files;
}
// Built once when the test binary loads, so the two list tests and their expected lists share one
// copy.
const QStringList kPlayerFontFiles = playerFontFiles();

// Paths relative to the folder, sorted so that QCOMPARE against a sorted list holds; the folder is
// given without a trailing slash.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files count, so a stray dot file in a publication shows in a comparison; empty
    // folders never show, as only files are listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

// The menu data block of a start page; empty when there is none, or when its text does not stay
// inside the element as the HTML parser reads it.
QJsonObject startPageMenu(const QByteArray &page)
{
    // The element the start page carries the menu in, matched byte for byte, attributes in this
    // order.
    const QByteArray open = "<script type=\"application/json\" id=\"quillet-menu\">";
    const qsizetype start = page.indexOf(open);
    // The close tag is searched only from the open tag on, so a "</script>" earlier in the page
    // does not count; with no open tag both indexes stay at -1.
    const qsizetype end = start < 0 ? -1 : page.indexOf("</script>", start);
    if (end < 0)
        return {};
    // Only the text between the open tag's end and the first close tag: with the open tag at 10
    // and 50 bytes long and the close tag at 100, this is mid(60, 40).
    const QByteArray text = page.mid(start + open.size(), end - start - open.size());
    // A '<' in the text gives an empty object, so a menu whose text could close or open markup as
    // the HTML parser reads it never compares equal; text that is not a JSON object also gives an
    // empty object.
    return text.contains('<') ? QJsonObject() : QJsonDocument::fromJson(text).object();
}

// A cleaner without the web engine that takes out what the program's cleaner would: it notes every file
// it is handed.
class NotingCleaner : public ScreenCleaner
{
public:
    using ScreenCleaner::ScreenCleaner;
    // Static, as the build creates its own cleaners through the factory and the test never holds
    // them; init clears it before each test and each data row.
    static inline QStringList handed;
    // The text tests plant in pages; clean replaces it with a plain image, and tests check that
    // "onerror" is gone from what is published.
    static inline const QByteArray unsafe = "<img src=x onerror=alert(1)>";

    // The identity goes with the factory: a screen recorded clean under one identity is handed to
    // the cleaner again under another, as the "another cleaner" rows of screenIsCleanedOnce show.
    static ScreenCleanerFactory factory(const QString &identity)
    {
        return {[](QObject *parent) -> ScreenCleaner * { return new NotingCleaner(parent); }, identity};
    }

    // Notes the files at once but works in a later turn of the event loop, so finished always
    // comes after clean returns and the build has to wait for it as for a cleaner that runs
    // elsewhere.
    void clean(const QStringList &files) override
    {
        handed << files;
        // The list is captured by value, as the caller's list need not live until the queued call
        // runs; with this as context the call is dropped if the cleaner is deleted first.
        QTimer::singleShot(0, this, [this, files] {
            for (const QString &path : files) {
                QByteArray text = readFile(path);
                const bool rewritten = text.contains(unsafe);
                // Only a file that held the text is written back; a failed write ends the run with
                // finished carrying the message and leaves the remaining files unreported.
                if (rewritten && !writeFile(path, text.replace(unsafe, "<img src=x>")))
                    return emit finished(QStringLiteral("%1 could not be written.").arg(path));
                // The flag tells the build whether the file changed: false means it held nothing
                // to take out and stands as it was.
                emit fileCleaned(path, rewritten);
            }
            // An empty message means every file was handed back cleaned.
            emit finished(QString());
        });
    }
    // Nothing to stop: the only work is the queued call, which goes with the cleaner when it is
    // deleted.
    void stop() override {}
};

// Runs the build to its end; false when it did not end in time.
bool build(UploadObject &upload, bool *success)
{
    // The spy exists before the start, so a buildFinished emitted within startConversion itself is
    // still counted.
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    // Sixty seconds for the whole build; the callers wrap this in QVERIFY, so a build with no end
    // fails the test there.
    if (!finished.wait(60000))
        return false;
    *success = finished.first().first().toBool();
    // A build that reported its end but still has work running counts as not ended in time.
    return upload.isBuildIdle();
}

} // namespace

// Each slot builds a publication with UploadObject from items added to Project::instance() in the
// temporary home, or calls one of UploadObject's static helpers on data it makes itself.
class TestPublicationBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void projectPublication();
    void groupPublication();
    void memberWithStrayScreenFolderIsLeftOut();
    void hostileNameWritesNothing_data();
    void hostileNameWritesNothing();
    void commentBlocks_data();
    void commentBlocks();
    void screenPolicyComesFirst_data();
    void screenPolicyComesFirst();
    void playerPolicyNamesWhatTheDemoAsksFor_data();
    void playerPolicyNamesWhatTheDemoAsksFor();
    void fontFaces_data();
    void fontFaces();
    void everyBundledFamilyShips();
    void fontStyleSheet();
    void visitorsBrowserStaysInThePublication();
    void stopDuringTheBuild();
    void stopDuringALargePage_data();
    void stopDuringALargePage();
    void publishedProjectHoldsWhatThePlayerReads();
    void firstScreenFolder_data();
    void firstScreenFolder();
    void screenIsCleanedOnce_data();
    void screenIsCleanedOnce();
    void screenFolderSendsWhatTheProgramWrote();
    void pageOverTheBoundFailsTheBuildWithItsSize();
    void screenThumbnailOverTheBoundStaysAtHome_data();
    void screenThumbnailOverTheBoundStaysAtHome();
    void earlierCaptureStaysClean_data();
    void earlierCaptureStaysClean();

private:
    // Adds a project item with the given parent, -1 for none, and returns its id, which the tests
    // expect above 0.
    int addProject(const QString &name, int parent = -1);
    // Writes a screen folder of the item: an editor page, an optional page to publish, and one
    // asset.
    void addScreen(int id, const QString &folder, bool withUploadPage);
};

void TestPublicationBuild::initTestCase()
{
    // Every project, upload folder and cleaning record the tests write goes into this home, so it
    // must be the throwaway one.
    QVERIFY(TestSupport::homeIsTemporary());
    // The template is read from the resources; without it every build test would fail at its first
    // step, so this stops the run early.
    QVERIFY(QFileInfo(":/OnlineFiles/Resources/OnlineFiles/index.html").exists());
}

void TestPublicationBuild::init()
{
    // Runs before every test and every data row: item ids and folders of an earlier test must not
    // turn up in a group or an upload folder.
    Project::instance()->clear();
    // An empty factory, so a NotingCleaner one test installed does not carry into the next.
    UploadObject::setScreenCleanerFactory({});
    NotingCleaner::handed.clear();
}

int TestPublicationBuild::addProject(const QString &name, int parent)
{
    // The description "<name> description" is what projectPublication finds in the menu; false
    // makes a plain project, where groupPublication passes true for a group.
    return Project::instance()->addItem("http://127.0.0.1/", name, name + " description", false, parent);
}

void TestPublicationBuild::addScreen(int id, const QString &folder, bool withUploadPage)
{
    // The screen folder sits directly in the item's folder, named as given, such as "Screen001".
    const QString path = Project::instance()->itemFolderPath(id) + '/' + folder;
    // The editor page holds a script between the program's comment markers; when it is published,
    // that block must go and leave "<html><body>in the program</body></html>".
    QVERIFY(writeFile(path + "/index.html",
                      "<html><!-- QUILLET_START_COMMENT --><script src=frame.js></script>"
                      "<!-- QUILLET_END_COMMENT --><body>in the program</body></html>"));
    // With a page to publish, that page is sent in place of the editor page.
    if (withUploadPage)
        QVERIFY(writeFile(path + "/index_to_upload.html", "<html><body>published</body></html>"));
    // One asset, so each published screen folder holds exactly two files.
    QVERIFY(writeFile(path + "/assets/shot.png", "png"));
}

void TestPublicationBuild::projectPublication()
{
    // The item is named "Tour", which becomes the publication folder's name below the item's
    // upload folder.
    const int id = addProject("Tour");
    QVERIFY(id > 0);
    addScreen(id, "Screen001", true);
    addScreen(id, "Screen002", false);
    addScreen(id, "screen003", true); // not a screen folder: left out
    const QString item = Project::instance()->itemFolderPath(id);
    // A file of an earlier run under upload; the comparison of the whole upload folder below shows
    // the build leaves nothing of it.
    QVERIFY(writeFile(item + "/upload/stale/old.txt", "from an earlier run"));

    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    QVERIFY(document);
    // Markup, an ampersand and quotes in the title, with letters outside ASCII, test the escaping
    // checked on the start page.
    document->setProperty("document.meta.title", QStringLiteral("Ünïcode <b>&\"title\"</b>"));
    document->setProperty("document.meta.description", "a \"quoted\" <description>");
    // The profile id and the site address must reach neither the published project file nor the
    // menu settings.
    document->setProperty("document.ftp.id", "local-profile-id");
    document->setProperty("document.url", "https://site.test/app?session=SECRET");
    // Saved at this point so project.json holds the secrets; the analytics id and title set after
    // the save reach the menu all the same, so the menu follows the document as it is in memory.
    QVERIFY(document->save());
    document->setProperty("document.analytics.id", "G-TEST");
    // A title holding a script's close tag, a new script and a comment opener: the menu block on
    // the start page must keep it as data.
    const QString hostileTitle = QStringLiteral("Tour </script><script>alert(1)</script><!-- <SCRIPT>");
    document->setProperty("document.title", hostileTitle);
    UploadObject upload(document.get(), id);
    // Becomes the menu setting document.publish.url.
    upload.setPublishedAddress("https://demos.test/Tour/index.html");
    // Made before the build, so every progress report is counted.
    QSignalSpy progress(&upload, &UploadObject::progress);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));

    // The publication is named after the document and sits in the item's own upload folder.
    const QString publication = item + "/upload/Tour";
    QCOMPARE(upload.publicationFolder(), publication);
    QStringList expected = kTemplateFiles + kPlayerFontFiles;
    expected << "assets/menu.json"
             << "assets/project/project.json"
             << "assets/project/Screen001/assets/shot.png"
             << "assets/project/Screen001/index.html"
             << "assets/project/Screen002/assets/shot.png"
             << "assets/project/Screen002/index.html";
    expected.sort();
    // Exactly the template, the player's fonts and the demo: screen003 and the stale file do not
    // appear.
    QCOMPARE(filesBelow(publication), expected);
    // The "^" pattern puts "Tour/" in front of each expected path, so the upload folder holds this
    // publication and nothing else.
    QCOMPARE(filesBelow(item + "/upload"),
             QStringList(expected).replaceInStrings(QRegularExpression("^"), "Tour/"));
    // A screen with a page to publish sends that page, led by the mark and kScreenStart.
    QCOMPARE(readFile(publication + "/assets/project/Screen001/index.html"),
             kByteOrderMark + kScreenStart + "<html><body>published</body></html>");
    // A screen without one sends its editor page with the marked block taken out.
    QCOMPARE(readFile(publication + "/assets/project/Screen002/index.html"),
             kByteOrderMark + kScreenStart + "<html><body>in the program</body></html>");
    // The player's own start page is not a captured page: its policy is its own, which runs its scripts.
    QVERIFY(!readFile(publication + "/index.html").contains(kScreenPolicy));
    QVERIFY(readFile(publication + "/index.html").contains("script-src 'self'"));
    // The same static helper produces the expected content, so this ties the published file to the
    // stored project as the build read it.
    const QByteArray published = readFile(publication + "/assets/project/project.json");
    QCOMPARE(QJsonDocument::fromJson(published).object(),
             UploadObject::publishedProject(readJson(item + "/project.json")));
    // Checked on the bytes, so the values appear nowhere in the file, under any key.
    QVERIFY(!published.contains("SECRET") && !published.contains("local-profile-id"));
    // Every file advanced the bar by the same share and the last report is the whole.
    QCOMPARE(progress.last().at(0).toDouble(), 100.0);

    const QJsonObject menu = readJson(publication + "/assets/menu.json");
    // A single project shows in the menu under the folder name "project", with its item name as
    // title.
    QCOMPARE(menu.value("projects").toArray(),
             QJsonArray(
                 {QJsonObject{{"title", "Tour"}, {"name", "project"}, {"description", "Tour description"}}}));
    const QJsonObject settings = menu.value("settings").toObject();
    QCOMPARE(settings.value("document.publish.url").toString(),
             QString("https://demos.test/Tour/index.html"));
    QCOMPARE(settings.value("document.analytics.id").toString(), QString("G-TEST"));
    // Settings that name the local profile or the site are not published.
    QVERIFY(!settings.contains("document.ftp.id"));
    QVERIFY(!settings.contains("document.url"));
    // The menu has its other sections too, whatever they hold.
    QVERIFY(menu.contains("cta") && menu.contains("contents") && menu.contains("overlay"));

    const QString page = QString::fromUtf8(readFile(publication + "/index.html"));
    // Each of <, >, & and the quotes comes out as an entity, and the letters outside ASCII stay as
    // they are.
    QVERIFY2(
        page.contains(QStringLiteral("<title>Ünïcode &lt;b&gt;&amp;&quot;title&quot;&lt;/b&gt;</title>")),
        qPrintable(page));
    QVERIFY(page.contains("a &quot;quoted&quot; &lt;description&gt;"));
    // No placeholder of the template is left unfilled.
    QVERIFY(!page.contains("QUILLET_GOOGLE_FONTS"));
    // The start page's own policy lets the analytics service in, as the demo has an id.
    QVERIFY(!page.contains("QUILLET_POLICY"));
    // The analytics service's script origin stands right after 'self' in the start page's policy.
    QVERIFY2(page.contains("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                           "script-src 'self' https://*.googletagmanager.com;"),
             qPrintable(page));
    // Fonts come from the publication itself, never from a font service, declared in the start page
    // itself: no style sheet of their own to wait for before the first paint.
    QVERIFY2(page.contains(
                 "<style>\n@font-face { font-family: \"Montserrat\"; font-style: normal; font-weight: 400; "
                 "font-display: swap; src: url(\"./assets/fonts/montserrat-latin-400-normal.woff2\") "
                 "format(\"woff2\"); unicode-range: U+0000-00FF,"),
             qPrintable(page));
    // No separate style sheet, and no older WOFF files.
    QVERIFY(!page.contains("fonts.css") && !page.contains(".woff\""));
    QVERIFY(!page.contains("googleapis") && !page.contains("gstatic"));
    // The font is copied byte for byte from the program's resources.
    QCOMPARE(readFile(publication + "/assets/fonts/montserrat-latin-700-normal.woff2"),
             readFile(":/Fonts/Web/montserrat-latin-700-normal.woff2"));
    // The project file loads with the start page; without a step there is no first screen to name.
    QVERIFY(page.contains("<link rel=\"preload\" href=\"./assets/project/project.json\" as=\"fetch\" "
                          "crossorigin=\"anonymous\">"));
    // With no step there is no first screen, so only the project file is preloaded.
    QVERIFY(!page.contains("QUILLET_PRELOAD") && !page.contains("Screen001/index.html"));
    // The start page holds the menu file itself, as data that no text of the menu can end, and so
    // does not preload it.
    const QJsonObject block = startPageMenu(page.toUtf8());
    QCOMPARE(block, menu);
    QCOMPARE(block.value("settings").toObject().value("document.title").toString(), hostileTitle);
    // The menu is not fetched as a file, as the start page already holds it.
    QVERIFY(!page.contains("assets/menu.json"));
}

void TestPublicationBuild::groupPublication()
{
    // A group item: empty address and true for a group.
    const int group = Project::instance()->addItem(QString(), "Suite", "the group", true, -1);
    const int first = addProject("First", group);
    const int second = addProject("Second", group);
    // Its folder is removed below, so the group names it among what was left out.
    const int missing = addProject("Missing", group);
    QVERIFY(group > 0 && first > 0 && second > 0 && missing > 0);
    addScreen(first, "Screen001", true);
    addScreen(second, "Screen001", false);
    {
        std::unique_ptr<Document> member(Project::instance()->openDocument(first));
        QVERIFY(member);
        DocumentPage *screen = member->createPage();
        screen->setProperty(DocumentPage::FolderKey, QStringLiteral("Screen001"));
        auto *step = new StepAction;
        step->setWidget(QStringLiteral("tooltip"));
        // Order 1 is the lowest, which makes Screen001 of this member the first screen the player
        // shows.
        step->setProperty(StepAction::OrderKey, 1);
        screen->addStep(step);
        QVERIFY(member->save());
    }
    const QString secondFolder = Project::instance()->itemFolderPath(second);
    // An old publication inside a member's folder is not copied into the group's publication.
    QVERIFY(writeFile(secondFolder + "/upload/Second/index.html", "an old publication of the member"));
    // A stray file at the top of a member's folder is not named in leftAtHome; only files in
    // screen folders are.
    QVERIFY(writeFile(secondFolder + "/notes.txt", "stray"));
    QVERIFY(writeFile(Project::instance()->itemFolderPath(first) + "/Screen001/notes.txt", "stray"));
    QVERIFY(writeFile(secondFolder + "/Screen001/assets/notes.txt", "stray"));
    // With its folder gone the member cannot be read, and the build goes on without it.
    QVERIFY(QDir(Project::instance()->itemFolderPath(missing)).removeRecursively());

    std::unique_ptr<Document> document(Project::instance()->openDocument(group));
    QVERIFY(document);
    UploadObject upload(document.get(), group);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));

    const QString publication = upload.publicationFolder();
    // Each member's assets folder is named after the member's folder, not its title.
    const QString firstName = QFileInfo(Project::instance()->itemFolderPath(first)).fileName();
    const QString secondName = QFileInfo(secondFolder).fileName();
    QStringList expected = kTemplateFiles + kPlayerFontFiles;
    expected << "assets/menu.json";
    for (const QString &member : {firstName, secondName})
        expected << "assets/" + member + "/project.json"
                 << "assets/" + member + "/Screen001/assets/shot.png"
                 << "assets/" + member + "/Screen001/index.html";
    expected.sort();
    QCOMPARE(filesBelow(publication), expected);
    // What stays at home is named by each member's name, with its screen's number where its project lists
    // the screen.
    QCOMPARE(upload.leftAtHome(),
             QStringList(
                 {"\"First\", screen 1: notes.txt (Quillet does not write such a file there)",
                  "\"Second\", Screen001: assets/notes.txt (a published demo shows no file of this kind)"}));
    QCOMPARE(readFile(publication + "/assets/" + firstName + "/Screen001/index.html"),
             kByteOrderMark + kScreenStart + "<html><body>published</body></html>");

    const QJsonArray projects = readJson(publication + "/assets/menu.json").value("projects").toArray();
    QCOMPARE(projects.size(), 2);
    // Members come in the order they were added to the group.
    QCOMPARE(projects.at(0).toObject().value("name").toString(), firstName);
    QCOMPARE(projects.at(0).toObject().value("title").toString(), QString("First"));
    QCOMPARE(projects.at(1).toObject().value("name").toString(), secondName);
    QCOMPARE(upload.leftOut().size(), 1);
    QVERIFY2(upload.leftOut().first().startsWith("\"Missing\": "), qPrintable(upload.leftOut().first()));
    // The player starts with the first member's first step, on its screen.
    QCOMPARE(projects.at(0).toObject().value("screen").toString(), QString("Screen001"));
    // A member without steps has no first screen to name.
    QVERIFY(!projects.at(1).toObject().contains("screen"));
    const QByteArray page = readFile(publication + "/index.html");
    for (const QString &file :
         {"assets/" + firstName + "/project.json", "assets/" + firstName + "/Screen001/index.html"})
        QVERIFY2(page.contains("<link rel=\"preload\" href=\"./" + file.toUtf8() + "\""), qPrintable(file));
    // Nothing of the second member is preloaded.
    QVERIFY(!page.contains("href=\"./assets/" + secondName.toUtf8()));
    // The group's start page holds the same menu as menu.json.
    QCOMPARE(startPageMenu(page), readJson(publication + "/assets/menu.json"));
    QCOMPARE(readJson(publication + "/assets/" + firstName + "/project.json"),
             UploadObject::publishedProject(
                 readJson(Project::instance()->itemFolderPath(first) + "/project.json")));
}

// A member whose project file was edited to name a screen folder outside it is not opened: nothing of it
// is built, and nothing of the folder it names reaches the publication.
void TestPublicationBuild::memberWithStrayScreenFolderIsLeftOut()
{
    const int group = Project::instance()->addItem(QString(), "Suite", "the group", true, -1);
    const int good = addProject("Good", group);
    const int stray = addProject("Stray", group);
    addScreen(good, "Screen001", true);
    addScreen(stray, "Screen001", true);
    const QString strayFolder = Project::instance()->itemFolderPath(stray);
    // A page outside the member's folder, in the folder beside it.
    QVERIFY(writeFile(strayFolder + "/../outside/index.html", "<html><body>not in the demo</body></html>"));
    QJsonObject file = readJson(strayFolder + "/project.json");
    // The member's pages are replaced by one page whose folder points out of the member's folder.
    file.insert("pages",
                QJsonArray{QJsonObject{{"settings", QJsonObject{{DocumentPage::FolderKey, "../outside"}}},
                                       {"actions", QJsonArray()}}});
    QVERIFY(writeFile(strayFolder + "/project.json", QJsonDocument(file).toJson()));

    std::unique_ptr<Document> document(Project::instance()->openDocument(group));
    QVERIFY(document);
    UploadObject upload(document.get(), group);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));

    const QString publication = upload.publicationFolder();
    const QString goodName = QFileInfo(Project::instance()->itemFolderPath(good)).fileName();
    // Every asset is the good member's, a font, an icon or the menu: nothing of the stray member.
    for (const QString &path : filesBelow(publication)) {
        QVERIFY2(!path.startsWith("assets/") || path.startsWith("assets/" + goodName + '/') ||
                     path.startsWith("assets/fonts/") || path.startsWith("assets/icons/") ||
                     path == "assets/menu.json",
                 qPrintable(path));
        // The page outside the demo appears in no published file under any name.
        QVERIFY2(!readFile(publication + '/' + path).contains("not in the demo"), qPrintable(path));
    }
    const QJsonArray projects = readJson(publication + "/assets/menu.json").value("projects").toArray();
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects.at(0).toObject().value("title").toString(), QString("Good"));
    // The stray member's project file is moved away from its name, as the reason it was left out
    // says.
    QVERIFY(!QFileInfo::exists(strayFolder + "/project.json"));
    // The run names what it left out.
    QCOMPARE(upload.leftOut().size(), 1);
    QVERIFY2(
        upload.leftOut().first().startsWith("\"Stray\": Its project file could not be read and was kept as "),
        qPrintable(upload.leftOut().first()));
}

void TestPublicationBuild::hostileNameWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    // Each name would put the publication outside the item's upload folder, or would have no name
    // at all.
    QTest::newRow("parent folders") << "../../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
}

void TestPublicationBuild::hostileNameWritesNothing()
{
    QFETCH(QString, name);
    const int id = addProject("Safe");
    addScreen(id, "Screen001", true);
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    // Set on the open document, not saved: the build takes the name from the document in memory.
    document->setProperty("document.name", name);
    const QString root = QDir::homePath();
    // Every file under the home before the build, to show the failing build writes nothing
    // anywhere in it.
    const QStringList before = filesBelow(root);

    UploadObject upload(document.get(), id);
    QSignalSpy messages(&upload, &UploadObject::messageSet);
    // Such a name gives no publication folder even before the build starts.
    QVERIFY(upload.publicationFolder().isEmpty());
    bool success = true;
    QVERIFY(build(upload, &success));
    QVERIFY(!success);
    // The last message the run set is the failure.
    QCOMPARE(messages.last().first().toString(), QString("Failed to create publication files"));
    // No file appeared, changed its name or went away anywhere under the home.
    QCOMPARE(filesBelow(root), before);
}

void TestPublicationBuild::commentBlocks_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray start = "<!-- QUILLET_START_COMMENT -->";
    const QByteArray end = "<!-- QUILLET_END_COMMENT -->";
    QTest::newRow("none") << QByteArray("<p>x</p>") << QByteArray("<p>x</p>");
    // A closed block goes with its markers: "a", block, "c" becomes "ac".
    QTest::newRow("one block") << "a" + start + "b" + end + "c" << QByteArray("ac");
    // A start with no end is kept as it is.
    QTest::newRow("start without end") << "a" + start + "b"
                                       << "a" + start + "b";
    // Closed blocks go and the open one at the end stays: "1", "2", "3" joined, then the last
    // start and "z".
    QTest::newRow("two blocks and an open one")
        << "1" + start + "x" + end + "2" + start + "y" + end + "3" + start + "z"
        << "123" + start + "z";
    // An end with no start before it stays; the block after it goes, leaving the end and "a".
    QTest::newRow("end before start") << end + "a" + start + "b" + end << end + "a";
    // Only blocks in the markup are the program's: marker text the page holds as its own text stays.
    const QByteArray block = start + "b" + end;
    // Marker text inside attribute values, text elements, scripts, styles, comments or a srcdoc is
    // the page's own text and stays; a real block after it still goes.
    for (const QByteArray &own :
         {"<p title=\"" + block + "\">t</p>", "<p title='" + block + "'>t</p>",
          "<p data-x=" + start + "b" + end + ">t</p>", "<title>" + block + "</title>",
          "<textarea>" + block + "</textarea>", "<script>var s = '" + block + "';</script>",
          "<style>p::after { content: \"" + block + "\"; }</style>", "<!-- a " + block + " -->",
          "<!-- " + start + " -->b" + end, "<iframe srcdoc=\"<p>" + block + "</p>\"></iframe>"}) {
        // The first 40 bytes name the row, so each kind has a tag of its own.
        QTest::newRow(("kept: " + own.left(40)).constData()) << "a" + own + "c"
                                                             << "a" + own + "c";
        QTest::newRow(("kept, then a block: " + own.left(40)).constData()) << own + block + "c" << own + "c";
    }
    // Right after a text element's end tag the parser is back in markup, so the block there goes.
    QTest::newRow("a block right after a text element")
        << "<title>t</title>" + block + "c" << QByteArray("<title>t</title>c");
    // End tags count in any case: the title's block stays, the block after it goes.
    QTest::newRow("a text element's end tag in capitals") << "<TITLE>" + block + "</TITLE>" + block + "c"
                                                          << "<TITLE>" + block + "</TITLE>c";
    // A block holding a whole script goes with the script.
    QTest::newRow("a block holding a script")
        << "a" + start + "<script>x()</script>" + end + "c" << QByteArray("ac");
    // An end marker closed by "--!>" is not the program's form, so the start has no end and
    // everything stays.
    QTest::newRow("a block's markers as comments that end otherwise")
        << "a" + start + "b<!-- QUILLET_END_COMMENT --!>c"
        << "a" + start + "b<!-- QUILLET_END_COMMENT --!>c";
    // What the capture once put at the head of a frame's content, kept in its srcdoc.
    const QByteArray frameScript =
        "<script src=\"qrc:///scripts/Resources/Javascript/quillet-iframe.js\"></script>";
    // In a double-quoted srcdoc the script's quotes stand as entities, as a writer of the
    // attribute would put them.
    QByteArray quoted = frameScript;
    quoted.replace("\"", "&quot;");
    // A block at the start of a srcdoc's head goes, leaving the head empty.
    QTest::newRow("a frame's block in single quotes")
        << "<iframe srcdoc='<html><head>" + start + frameScript + end + "</head><p>f</p>'></iframe>"
        << QByteArray("<iframe srcdoc='<html><head></head><p>f</p>'></iframe>");
    // Double quotes, entity quotes and a head in capitals; the block after the frame is plain
    // markup and goes too.
    QTest::newRow("a frame's block in double quotes")
        << "<iframe srcdoc=\"<html><HEAD>" + start + quoted + end + "</HEAD>\"></iframe>" + block
        << QByteArray("<iframe srcdoc=\"<html><HEAD></HEAD>\"></iframe>");
    // Not in the head itself: the frame's block stays.
    QTest::newRow("a frame's block away from its head")
        << "<iframe srcdoc='<html><head><p>" + start + frameScript + end + "'></iframe>"
        << "<iframe srcdoc='<html><head><p>" + start + frameScript + end + "'></iframe>";
    // Only srcdoc holds frame content; another attribute keeps its text.
    QTest::newRow("another attribute holding a frame's block")
        << "<iframe title='<head>" + start + frameScript + end + "'></iframe>"
        << "<iframe title='<head>" + start + frameScript + end + "'></iframe>";
}

void TestPublicationBuild::commentBlocks()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, expected);
    QCOMPARE(UploadObject::stripCommentBlocks(html), expected);
}

void TestPublicationBuild::screenPolicyComesFirst_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray page = "<html><head><script>x()</script></head><body></body></html>";
    const QByteArray bom = kByteOrderMark;
    // The policy goes right after the doctype, so it takes effect before any script of the page.
    QTest::newRow("after the doctype")
        << "<!DOCTYPE html>" + page << bom + "<!DOCTYPE html>" + kScreenStart + page;
    // The doctype counts in any case and after blanks, which stay before it.
    QTest::newRow("doctype in any case, after blanks")
        << "\n <!doctype HTML>" + page << bom + "\n <!doctype HTML>" + kScreenStart + page;
    // A mark already there is not doubled.
    QTest::newRow("after a byte order mark")
        << bom + "<!DOCTYPE html>" + page << bom + "<!DOCTYPE html>" + kScreenStart + page;
    QTest::newRow("no doctype") << page << bom + kScreenStart + page;
    // A head named in a comment first must not take the policy out of effect.
    QTest::newRow("comment before the head")
        << "<!DOCTYPE html><!-- <head> -->" + page
        << bom + "<!DOCTYPE html>" + kScreenStart + "<!-- <head> -->" + page;
    // An empty page becomes the mark and the start alone.
    QTest::newRow("empty") << QByteArray() << bom + kScreenStart;
    // A screen the capture stored in this form is published as it is.
    QTest::newRow("already first") << bom + "<!DOCTYPE html>" + kScreenStart + page
                                   << bom + "<!DOCTYPE html>" + kScreenStart + page;
    // Screens stored by earlier versions: the policy alone, with no script allowed, or an earlier page
    // saver's, or this one's.
    QTest::newRow("this policy first, no declaration")
        << "<!DOCTYPE html>" + kScreenPolicy + page << bom + "<!DOCTYPE html>" + kScreenStart + page;
    // An earlier form of this policy, with no script allowed, is replaced by the current one.
    QTest::newRow("an earlier policy first")
        << "<!DOCTYPE html>" + kScreenPolicyBefore + "'none'" + kScreenPolicyAfter + page
        << bom + "<!DOCTYPE html>" + kScreenStart + page;
    // A policy of an earlier page saver, differing only in its hashes, is replaced.
    QTest::newRow("an earlier page saver's hashes first")
        << kScreenPolicyBefore + "'sha256-AAAA/+9=' 'sha256-BBBB'" + kScreenPolicyAfter + page
        << bom + kScreenStart + page;
    // A browser applies every policy it finds, so ours in front still binds while the page's
    // looser one stays behind it.
    QTest::newRow("a policy that lets more run stays behind ours")
        << kScreenPolicyBefore + "'unsafe-inline'" + kScreenPolicyAfter + page
        << bom + kScreenStart + kScreenPolicyBefore + "'unsafe-inline'" + kScreenPolicyAfter + page;
    // A policy further down is the page's own and stays; ours is still put first.
    QTest::newRow("elsewhere in the page")
        << "<!DOCTYPE html><title>x</title>" + kScreenPolicy + page
        << bom + "<!DOCTYPE html>" + kScreenStart + "<title>x</title>" + kScreenPolicy + page;
    // The page's own declaration stays where it was: the byte order mark outranks it.
    QTest::newRow("a declaration of its own")
        << "<!DOCTYPE html><meta charset=\"iso-8859-1\">" + page
        << bom + "<!DOCTYPE html>" + kScreenStart + "<meta charset=\"iso-8859-1\">" + page;
}

void TestPublicationBuild::screenPolicyComesFirst()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, expected);
    // withPolicy is static, so the rows test it without a build.
    QCOMPARE(ScreenPolicy::withPolicy(html), expected);
    // Scripts run by the hashes of the page saver's own texts only, never inline ones at large.
    QVERIFY(kScreenPolicy.startsWith(kScreenPolicyBefore) && kScreenPolicy.endsWith(kScreenPolicyAfter));
    // The script sources are the part between the known start and end of the policy.
    const QString sources = QString::fromLatin1(
        kScreenPolicy.mid(kScreenPolicyBefore.size(),
                          kScreenPolicy.size() - kScreenPolicyBefore.size() - kScreenPolicyAfter.size()));
    // One or more quoted sha256 sources, one blank apart: a SHA-256 digest is 32 bytes, which
    // base64 writes as 43 characters and one '='.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^'sha256-[A-Za-z0-9+/]{43}='( 'sha256-[A-Za-z0-9+/]{43}=')*$"))
            .match(sources)
            .hasMatch(),
        qPrintable(sources));
}

namespace {

// A stored project with one step: its widget, its box and its custom buttons.
QJsonObject projectWithStep(const QString &widget, const QJsonObject &box, const QJsonArray &buttons = {})
{
    // A step with the given widget, order 1, its box and its buttons, as a stored step's keys
    // stand.
    const QJsonObject step{{"settings", QJsonObject{{"step.widget", widget}, {"step.order", 1}}},
                           {"box", box},
                           {"custom.buttons", buttons}};
    // One page with that one step is the whole stored project.
    return QJsonObject{{"pages", QJsonArray{QJsonObject{{"actions", QJsonArray{step}}}}}};
}

QJsonObject videoAt(const QString &address)
{
    // A video given by address, not by file.
    return QJsonObject{{"box.media.type", "url"}, {"box.media.url", address}};
}

QJsonArray submitTo(const QString &address)
{
    // One button that submits the lead form to the address.
    return QJsonArray{QJsonObject{{"action.click", "submit"}, {"action.url", address}}};
}

// The player page's policy with the given sources added to its own site's.
QByteArray playerPolicy(const QByteArray &scripts, const QByteArray &images, const QByteArray &requests,
                        const QByteArray &frames)
{
    // Each argument is appended right after 'self' in its directive; with all empty this is the
    // player's own policy, named own below.
    return "default-src 'none'; script-src 'self'" + scripts +
           "; style-src 'self' 'unsafe-inline' data:; img-src 'self' data:" + images +
           "; font-src 'self' data:; media-src 'self' data:; connect-src 'self'" + requests +
           "; frame-src 'self'" + frames +
           "; manifest-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'";
}

} // namespace

void TestPublicationBuild::playerPolicyNamesWhatTheDemoAsksFor_data()
{
    QTest::addColumn<QString>("analyticsId");
    QTest::addColumn<QList<QJsonObject>>("projects");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray own = playerPolicy({}, {}, {}, {});
    const QJsonObject text = projectWithStep("text", {});
    QTest::newRow("nothing asked") << QString() << QList<QJsonObject>{text} << own;
    // Blanks around the id do not count; analytics adds script, image and request origins.
    QTest::newRow("analytics") << QString(" G-TEST1 ") << QList<QJsonObject>{text}
                               << playerPolicy(
                                      " https://*.googletagmanager.com",
                                      " https://*.google-analytics.com https://*.googletagmanager.com",
                                      " https://*.google-analytics.com https://*.analytics.google.com "
                                      "https://*.googletagmanager.com",
                                      {});
    // An id holding a semicolon and a directive adds nothing, so it cannot add a directive to the
    // policy.
    QTest::newRow("an id the player does not use")
        << QString("G-1; script-src *") << QList<QJsonObject>{text} << own;
    // Both addresses of one video site give one frame origin, named once, in order of first
    // appearance; the second site's videos play from its player host.
    QTest::newRow("video sites, once each")
        << QString()
        << QList<QJsonObject>{projectWithStep("video", videoAt("https://www.youtube.com/watch?v=abc")),
                              projectWithStep("video", videoAt(" https://vimeo.com/12345 ")),
                              projectWithStep("video", videoAt("https://www.youtube.com/embed/xyz"))}
        << playerPolicy({}, {}, {}, " https://www.youtube.com https://player.vimeo.com");
    // A video file, a non-web address, a host with a quote, and an image step's address add
    // nothing.
    QTest::newRow("video files and other addresses")
        << QString()
        << QList<QJsonObject>{projectWithStep("video", {{"box.media.type", "file"},
                                                        {"box.media.url", "https://files.test/v"}}),
                              projectWithStep("video", videoAt("javascript:alert(1)")),
                              projectWithStep("video", videoAt("https://bad\"host;/v")),
                              projectWithStep("image", videoAt("https://images.test/v"))}
        << own;
    // A lead form's submission gives its origin with its port and without path or query; a mailto
    // address and a text step's button add nothing.
    QTest::newRow("lead form submissions")
        << QString()
        << QList<QJsonObject>{projectWithStep("lead", {}, submitTo("https://forms.test:8443/send?list=1")),
                              projectWithStep("lead", {}, submitTo("mailto:sales@forms.test")),
                              projectWithStep("text", {}, submitTo("https://text.test/"))}
        << playerPolicy({}, {}, " https://forms.test:8443", {});
    // The player sends a lead form to its first button that submits, whichever is pressed.
    QTest::newRow("the first submission of a lead form")
        << QString()
        << QList<QJsonObject>{projectWithStep(
               "lead", {}, submitTo("https://first.test/") + submitTo("https://second.test/"))}
        << playerPolicy({}, {}, " https://first.test", {});
}

void TestPublicationBuild::playerPolicyNamesWhatTheDemoAsksFor()
{
    QFETCH(QString, analyticsId);
    QFETCH(QList<QJsonObject>, projects);
    QFETCH(QByteArray, expected);
    // The policy is built from the analytics id and the projects alone.
    QCOMPARE(UploadObject::playerPolicy(analyticsId, projects), expected);
}

void TestPublicationBuild::fontFaces_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QStringList>("faces");
    // Montserrat comes last in every row, as the player's own.
    const QStringList montserrat{"Montserrat 400 normal", "Montserrat 400 italic", "Montserrat 700 normal",
                                 "Montserrat 700 italic"};
    QTest::newRow("none: the player's own Montserrat") << QStringList() << montserrat;
    // Duplicates come once, in order of first appearance; Tahoma and Verdana are left to the
    // browser, and Montserrat asked for adds nothing more.
    QTest::newRow("once each, system fonts left to the browser")
        << QStringList{"PT Sans", "Tahoma", "PT Sans", "Verdana", "Montserrat"}
        << QStringList{"PT Sans 400 normal", "PT Sans 400 italic", "PT Sans 700 normal",
                       "PT Sans 700 italic"} +
               montserrat;
    // Oswald ships no italics, so only its two upright faces.
    QTest::newRow("a family without italics")
        << QStringList{"Oswald"} << QStringList{"Oswald 400 normal", "Oswald 700 normal"} + montserrat;
    QTest::newRow("a family whose name has a blank")
        << QStringList{"Archivo Narrow"}
        << QStringList{"Archivo Narrow 400 normal", "Archivo Narrow 400 italic", "Archivo Narrow 700 normal",
                       "Archivo Narrow 700 italic"} +
               montserrat;
    // A name not bundled, in another case, empty or with path or markup text gives nothing; only
    // Montserrat remains.
    QTest::newRow("unknown and hostile names are dropped")
        << QStringList{"Comic\" onload=\"x", "lora", "Lora\"; } body { x", "", "../Lora"} << montserrat;
}

// Each face comes as WOFF2 files of one subset each, the Latin one always among them, each with the
// subset's characters.
void TestPublicationBuild::fontFaces()
{
    QFETCH(QStringList, families);
    QFETCH(QStringList, faces);
    QStringList found;
    QStringList latin;
    // Each face comes once for each subset, so one family and weight shows up several times.
    for (const UploadObject::FontFace &face : UploadObject::publishedFontFaces(families)) {
        const QString style = face.italic ? QStringLiteral("italic") : QStringLiteral("normal");
        const QString name = QStringLiteral("%1 %2 %3").arg(face.family).arg(face.weight).arg(style);
        // A face counts once, in the order it first appears.
        if (!found.contains(name))
            found << name;
        // The file name ends with weight and style, such as "-700-italic.woff2".
        QVERIFY2(face.fileName.endsWith(QStringLiteral("-%1-%2.woff2").arg(face.weight).arg(style)),
                 qPrintable(face.fileName));
        // "-latin-" with a digit after it is the latin subset proper, not latin-ext.
        if (face.fileName.contains(QRegularExpression(QStringLiteral("-latin-\\d"))))
            latin << name;
        QVERIFY2(face.unicodeRange.startsWith(QLatin1String("U+")), qPrintable(face.unicodeRange));
        // The resource exists with a real font's size; a missing resource has size 0.
        QVERIFY2(QFileInfo(face.resource).size() > 1000, qPrintable(face.resource));
    }
    QCOMPARE(found, faces);
    // Exactly one latin file per face, in the same order: every face has the latin subset.
    QCOMPARE(latin, faces);
}

// Every family the editor offers ships at least its regular and bold faces.
void TestPublicationBuild::everyBundledFamilyShips()
{
    // The families the editor offers.
    const QStringList families{"Archivo Narrow", "Comfortaa",  "Josefin Sans", "Karla",
                               "Lora",           "Montserrat", "Noto Sans",    "Nunito",
                               "Open Sans",      "Oswald",     "Poppins",      "PT Sans",
                               "Quicksand",      "Raleway",    "Roboto",       "Ubuntu"};
    for (const QString &family : families) {
        QStringList shipped;
        for (const UploadObject::FontFace &face : UploadObject::publishedFontFaces({family})) {
            // One face per subset: each weight counts once.
            if (face.family == family && !face.italic && !shipped.contains(QString::number(face.weight)))
                shipped << QString::number(face.weight);
        }
        // Upright 400 and 700, in that order, and no other upright weight.
        QVERIFY2(shipped == QStringList({"400", "700"}), qPrintable(family + ": " + shipped.join(' ')));
    }
}

void TestPublicationBuild::fontStyleSheet()
{
    const QList<UploadObject::FontFace> faces = UploadObject::publishedFontFaces({"Oswald"});
    QVERIFY(!faces.isEmpty());
    const UploadObject::FontFace &first = faces.first();
    // The first face is latin, regular, upright.
    QCOMPARE(first.fileName, QStringLiteral("oswald-latin-400-normal.woff2"));
    QVERIFY(first.unicodeRange.startsWith(QLatin1String("U+0000-00FF,")));
    // The exact rule: the family quoted, the file relative to the start page, swap display, and
    // the face's range.
    const QByteArray rule = "@font-face { font-family: \"Oswald\"; font-style: normal; font-weight: 400; "
                            "font-display: swap; src: url(\"./assets/fonts/oswald-latin-400-normal.woff2\") "
                            "format(\"woff2\"); unicode-range: " +
                            first.unicodeRange.toUtf8() + "; }\n";
    QCOMPARE(UploadObject::fontFaceRules(faces.mid(0, 1)), rule);
    // The block wraps the rules in a style element with a line break on each side.
    QCOMPARE(UploadObject::fontsBlock(faces.mid(0, 1)), "\n<style>\n" + rule + "</style>\n");
}

// A visitor's browser plays a publication the build wrote, served with the folder that holds it: the
// fonts of the step and of the player load from the publication, and nothing else is asked for anywhere.
void TestPublicationBuild::visitorsBrowserStaysInThePublication()
{
    // A name with a blank, so the visitor's requests use its percent-encoded form.
    const QString name = QStringLiteral("Font Tour");
    const int id = addProject(name);
    addScreen(id, "Screen001", true);
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    QVERIFY(document);
    DocumentPage *screen = document->createPage();
    screen->setProperty(DocumentPage::FolderKey, QStringLiteral("Screen001"));
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("text"));
    step->setProperty(StepAction::OrderKey, 1);
    // A text step needs a text item to set a font on.
    step->addDefaultTextItem();
    // One bold paragraph: the face the visitor needs is Lora's bold.
    step->textItems().first()->setFont(QStringLiteral("Lora"));
    // Its button is in the player's own Montserrat.
    step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
    screen->addStep(step);
    QVERIFY(document->save());
    UploadObject upload(document.get(), id);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));

    QProcess player;
    player.setProcessChannelMode(QProcess::SeparateChannels);
    // QUILLET_NODE and QUILLET_PUBLICATION_PLAYER are fixed when the test is built; the player is
    // told which faces to report as loaded.
    player.start(QStringLiteral(QUILLET_NODE),
                 {QStringLiteral(QUILLET_PUBLICATION_PLAYER),
                  QStringLiteral("--faces=Lora 700 normal,Montserrat 700 normal"),
                  upload.publicationFolder()});
    QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    // Two minutes for the browser to start, load and report.
    const bool ended = player.waitForFinished(120000);
    const QByteArray errors = player.readAllStandardError();
    QVERIFY2(ended, qPrintable("the player still ran after 120 s; it said:\n" + errors));
    QVERIFY2(player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0,
             qPrintable(QStringLiteral("the player %1; it said:\n").arg(TestSupport::processEnding(player)) +
                        errors));
    // Only the last line of the player's output is read as the report; earlier lines are free
    // text.
    const QJsonObject seen =
        QJsonDocument::fromJson(player.readAllStandardOutput().trimmed().split('\n').last()).object();
    QVERIFY2(!seen.isEmpty() && !seen.contains("failure"), qPrintable(QJsonDocument(seen).toJson() + errors));

    // Nothing requested outside the served folder, and no errors in the page.
    QCOMPARE(seen.value("outside").toArray(), QJsonArray());
    QCOMPARE(seen.value("errors").toArray(), QJsonArray());
    // Requests are paths on the server: "/Font%20Tour/" and then the publication's files.
    const QString folder = '/' + QString::fromLatin1(QUrl::toPercentEncoding(name)) + '/';
    QStringList requests;
    for (const QJsonValue &path : seen.value("requests").toArray())
        requests << path.toString();
    // Every request, not only fonts, stays inside the publication.
    for (const QString &path : std::as_const(requests))
        QVERIFY2(path.startsWith(folder), qPrintable(path));
    // Latin text: the browser takes the Latin subset of the faces it shows, and no other.
    QVERIFY2(requests.contains(folder + "assets/fonts/lora-latin-700-normal.woff2"),
             qPrintable(requests.join(' ')));
    QVERIFY2(requests.contains(folder + "assets/fonts/montserrat-latin-700-normal.woff2"),
             qPrintable(requests.join(' ')));
    // Any font requested is a latin subset, none of the others.
    for (const QString &path : std::as_const(requests))
        QVERIFY2(!path.contains(QLatin1String("fonts/")) ||
                     path.contains(QRegularExpression(QStringLiteral("-latin-\\d"))),
                 qPrintable(path));
    QStringList fonts;
    for (const QJsonValue &font : seen.value("fonts").toArray())
        fonts << font.toString();
    QVERIFY2(fonts.contains("Lora 700 normal"), qPrintable(fonts.join(", ")));
    QVERIFY2(fonts.contains("Montserrat 700 normal"), qPrintable(fonts.join(", ")));
}

void TestPublicationBuild::stopDuringTheBuild()
{
    const int id = addProject("Large");
    // 40 screens of 21 files each, 840 files, so the build runs through many progress reports.
    for (int screen = 1; screen <= 40; ++screen) {
        // Zero-padded to three digits: Screen001 to Screen040.
        const QString folder = QStringLiteral("Screen%1").arg(screen, 3, 10, QLatin1Char('0'));
        QVERIFY(
            writeFile(Project::instance()->itemFolderPath(id) + '/' + folder + "/index.html", "<p>x</p>"));
        for (int file = 0; file < 20; ++file)
            QVERIFY(writeFile(Project::instance()->itemFolderPath(id) + '/' + folder +
                                  QStringLiteral("/assets/f%1.png").arg(file),
                              QByteArray(4096, 'x')));
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    auto upload = std::make_unique<UploadObject>(document.get(), id);
    QSignalSpy finished(upload.get(), &UploadObject::buildFinished);
    QSignalSpy messages(upload.get(), &UploadObject::messageSet);
    // Stopped from within the first progress report past 0, while the build is copying.
    connect(upload.get(), &UploadObject::progress, upload.get(), [&](double value) {
        if (value > 0)
            upload->stop();
    });
    upload->startConversion();
    // startConversion returns at once: the build goes on in the event loop.
    QVERIFY(!upload->isBuildIdle());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(messages.last().first().toString(), QString("Conversion Failed"));
    QVERIFY(upload->isBuildIdle());
    // The stopped build did not reach writing the menu.
    QVERIFY(!QFileInfo::exists(upload->publicationFolder() + "/assets/menu.json"));
    // A stop followed by deleting the run at once leaves nothing running.
    upload->startConversion();
    upload->stop();
    // Deleting the run right after a stop: the test passes if nothing of it is left to run.
    upload.reset();
}

void TestPublicationBuild::stopDuringALargePage_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::addColumn<QByteArray>("pair");
    // One pair the build takes out, so the page shrinks as it is worked on.
    const QByteArray pair = "<!-- QUILLET_START_COMMENT -->x<!-- QUILLET_END_COMMENT -->";
    // A cancel in the dialog, and the dialog closed or the program quit, which destroy the run.
    QTest::newRow("cancel, marker pairs") << false << pair;
    QTest::newRow("run destroyed, marker pairs") << true << pair;
    // Inside an attribute the pairs stay, so the page keeps its full size.
    QTest::newRow("cancel, marker pairs in an attribute") << false << "<p title=\"" + pair + "\">p</p>";
    // Plain comments, which the build leaves as they are.
    QTest::newRow("run destroyed, other comments") << true << QByteArray("<!-- a comment -->x");
}

void TestPublicationBuild::stopDuringALargePage()
{
    QFETCH(bool, destroyed);
    QFETCH(QByteArray, pair);
    // A NotingCleaner, so the test can see whether the page ever reached the cleaning.
    UploadObject::setScreenCleanerFactory(NotingCleaner::factory("cleaner 1"));
    const int id = addProject("Sixteen");
    const QString folder = Project::instance()->itemFolderPath(id) + "/Screen001";
    QByteArray page = "<!DOCTYPE html><html><head><title>t</title></head><body>";
    // Reserved for the whole page, so the loop appends without growing the buffer again and again.
    page.reserve(16 * 1024 * 1024 + 1024);
    // Pairs are added until the page holds at least 16 MiB.
    while (page.size() < 16 * 1024 * 1024)
        page += pair;
    QVERIFY(writeFile(folder + "/index.html", page));
    QVERIFY(writeFile(folder + "/index_to_upload.html", page));
    // A thumbnail, copied before the page is worked on.
    QVERIFY(writeFile(folder + "/thumbnail.png", "png"));
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    auto upload = std::make_unique<UploadObject>(document.get(), id);
    QSignalSpy canceled(upload.get(), &UploadObject::canceled);
    QSignalSpy gone(upload.get(), &QObject::destroyed);
    QElapsedTimer sinceStop;
    // Stopped once the screen's other files are copied: the page is what the build works on then.
    const QString lastCopied = upload->publicationFolder() + "/assets/project/Screen001/thumbnail.png";
    qint64 destroyMs = -1;
    connect(upload.get(), &UploadObject::progress, this, [&] {
        // Acts once, at the first report after the thumbnail is copied; later reports do nothing.
        if (sinceStop.isValid() || !QFileInfo::exists(lastCopied))
            return;
        sinceStop.start();
        if (destroyed) {
            // A signal of the run itself: it goes once its handlers are done.
            QTimer::singleShot(0, this, [&] {
                QElapsedTimer timer;
                timer.start();
                // Deleting the run is timed: it must not wait for the page's work to end.
                upload.reset();
                destroyMs = timer.elapsed();
            });
        } else {
            // The dialog's cancel button, as a user would press it.
            upload->on_ui_cancel_clicked();
        }
    });
    upload->startConversion();
    if (destroyed) {
        QVERIFY(gone.wait(60000));
        // The run was gone within a second of being deleted.
        QVERIFY2(destroyMs <= 1000, qPrintable(QString::number(destroyMs)));
    } else {
        QVERIFY(canceled.wait(60000));
        // Within a second of the cancel, the run said it was cancelled, gave the cancelled text
        // and had nothing running.
        QVERIFY2(sinceStop.elapsed() <= 1000, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(upload->errorText(), UploadObject::cancelledText());
        QVERIFY(upload->isBuildIdle());
    }
    // Stopped before the page was handed to the cleaner.
    QVERIFY(NotingCleaner::handed.isEmpty());
}

void TestPublicationBuild::publishedProjectHoldsWhatThePlayerReads()
{
    // The plain text is present, so the editor's copy is dropped; the label goes too.
    const QJsonObject text{
        {"text.item.text", "<p>Hi</p>"},  {"text.item.text.internal", "<html>editor copy</html>"},
        {"text.item.font", "Lora"},       {"text.item.font.size", 12},
        {"text.item.font.color", "red"},  {"text.item.order", 1},
        {"text.item.label", "Text Field"}};
    // This field has only the editor's copy, so it stays.
    const QJsonObject field{
        {"text.item.text.internal", "<p>Name</p>"}, {"text.item.label", "Name"}, {"text.item.order", 1}};
    // The label goes; what the button shows and does stays.
    const QJsonObject button{{"label", "Button"},
                             {"text.internal", "<b>Go</b>"},
                             {"font", "Lora"},
                             {"action.click", "url"},
                             {"action.url", "https://x.test/"},
                             {"action.step", 2},
                             {"order", 1},
                             {"alignment", "left"},
                             {"fill.color", "red"}};
    // Of the settings only order, widget and class name stay; box.editor.only, the back icon's
    // click, the buttons' alignment, the border and the non-object button are dropped.
    const QJsonObject step{
        {"settings", QJsonObject{{"step.order", 3},
                                 {"step.widget", "lead"},
                                 {"step.class.name", "quilletClass1-4"},
                                 {"step.class.id", 4},
                                 {"step.theme.id", 2},
                                 {"step.image.width", 300}}},
        {"box", QJsonObject{{"box.width", "200 px"}, {"box.pulse", false}, {"box.editor.only", 1}}},
        {"background", QJsonObject{{"background", false}, {"background.blur", 2}}},
        {"icon.back", QJsonObject{{"active", true}, {"action.click", "previous"}, {"color", "blue"}}},
        {"icon.close", QJsonObject{{"active", true}, {"action.url", "https://x.test/end"}}},
        {"custom.buttons", QJsonArray{button, "not an object"}},
        {"custom.buttons.alignment", "left"},
        {"input.field.settings", QJsonObject{{"fill.color", "white"}, {"border", 1}}},
        {"input.field.items", QJsonArray{field}},
        {"text.items", QJsonArray{text}}};
    const QJsonObject stored{
        {"copyright", "marker"},
        {"settings", QJsonObject{{"document.url", "https://site.test/?session=SECRET"},
                                 {"document.ftp.id", "profile-id"},
                                 {"document.name", "Tour"},
                                 {"document.publish.url", "https://demos.test/Tour/index.html"},
                                 {"document.description", "private notes"}}},
        {"last.item.settings", QJsonObject{{"theme.id", 1}}},
        {"pages", QJsonArray{QJsonObject{{"settings", QJsonObject{{"document.page.folder", "Screen001"},
                                                                  {"document.page.root.style", "color: red"},
                                                                  {"document.page.thumbnail", "AAAA"},
                                                                  {"document.page.created", "2024-01-01"}}},
                                         {"actions", QJsonArray{step}}}}}};

    const QJsonObject expectedStep{
        {"settings",
         QJsonObject{{"step.order", 3}, {"step.widget", "lead"}, {"step.class.name", "quilletClass1-4"}}},
        {"box", QJsonObject{{"box.width", "200 px"}, {"box.pulse", false}}},
        {"background", QJsonObject{{"background", false}, {"background.blur", 2}}},
        {"icon.back", QJsonObject{{"active", true}, {"color", "blue"}}},
        {"icon.close", QJsonObject{{"active", true}, {"action.url", "https://x.test/end"}}},
        {"custom.buttons", QJsonArray{QJsonObject{{"text.internal", "<b>Go</b>"},
                                                  {"font", "Lora"},
                                                  {"action.click", "url"},
                                                  {"action.url", "https://x.test/"},
                                                  {"action.step", 2},
                                                  {"order", 1},
                                                  {"alignment", "left"},
                                                  {"fill.color", "red"}}}},
        {"input.field.settings", QJsonObject{{"fill.color", "white"}}},
        // The player shows the plain text and reads the editor's copy only where that is missing.
        {"input.field.items", QJsonArray{QJsonObject{{"text.item.text.internal", "<p>Name</p>"},
                                                     {"text.item.label", "Name"},
                                                     {"text.item.order", 1}}}},
        {"text.items", QJsonArray{QJsonObject{{"text.item.text", "<p>Hi</p>"},
                                              {"text.item.font", "Lora"},
                                              {"text.item.font.size", 12},
                                              {"text.item.font.color", "red"},
                                              {"text.item.order", 1}}}}};
    const QJsonObject expected{
        {"settings", QJsonObject{{"document.name", "Tour"},
                                 {"document.publish.url", "https://demos.test/Tour/index.html"}}},
        {"pages",
         QJsonArray{QJsonObject{{"settings", QJsonObject{{"document.page.folder", "Screen001"},
                                                         {"document.page.root.style", "color: red"}}},
                                {"actions", QJsonArray{expectedStep}}}}}};
    // The whole expected object is compared, so any key kept or dropped beyond these fails.
    QCOMPARE(UploadObject::publishedProject(stored), expected);
}

void TestPublicationBuild::firstScreenFolder_data()
{
    QTest::addColumn<QJsonArray>("pages");
    QTest::addColumn<QString>("folder");
    // A step with order, widget and whether it shows a picture in place of a screen.
    const auto stepOf = [](int order, const QString &widget, bool image = false) {
        return QJsonObject{
            {"settings",
             QJsonObject{{"step.order", order}, {"step.widget", widget}, {"step.use.image", image}}}};
    };
    // A page given by folder name and its steps.
    const auto page = [](const QString &folder, const QJsonArray &steps) {
        return QJsonObject{{"settings", QJsonObject{{"document.page.folder", folder}}}, {"actions", steps}};
    };
    // No step: no first screen, so an empty name.
    QTest::newRow("no steps") << QJsonArray{page("Screen001", {})} << "";
    // The lowest order across all pages decides: 2 on Screen002 beats 5 on Screen001.
    QTest::newRow("lowest order wins")
        << QJsonArray{page("Screen001", {stepOf(5, "tooltip")}), page("Screen002", {stepOf(2, "text")})}
        << "Screen002";
    // Equal orders go to the page that comes first.
    QTest::newRow("a tie goes to the earlier page")
        << QJsonArray{page("Screen001", {stepOf(2, "text")}), page("Screen002", {stepOf(2, "text")})}
        << "Screen001";
    // A step without a widget is not a step the player shows.
    QTest::newRow("steps without a widget are passed over")
        << QJsonArray{page("Screen001", {stepOf(1, "")}), page("Screen002", {stepOf(4, "lead")})}
        << "Screen002";
    // The lowest step shows a picture, so there is no screen to name.
    QTest::newRow("a picture step shows no screen")
        << QJsonArray{page("Screen001", {stepOf(1, "tooltip", true)})} << "";
    // A folder name with a path, quotes and markup is not put in an address, so nothing is named.
    QTest::newRow("a folder name unfit for an address")
        << QJsonArray{page("../x\" onload=\"y", {stepOf(1, "text")})} << "";
}

void TestPublicationBuild::firstScreenFolder()
{
    QFETCH(QJsonArray, pages);
    QFETCH(QString, folder);
    // firstScreenFolder reads only the pages of the project object.
    QCOMPARE(UploadObject::firstScreenFolder(QJsonObject{{"pages", pages}}), folder);
}

void TestPublicationBuild::screenIsCleanedOnce_data()
{
    QTest::addColumn<bool>("captured");
    QTest::addColumn<bool>("unsafe");
    // Between the two publications: "edit" the stored page by hand (same size, same modification time),
    // "cleaner" install another cleaner.
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("cleanedFirst");
    QTest::addColumn<bool>("cleanedAgain");
    // A captured page is recorded clean, so it is never handed to the cleaner.
    QTest::newRow("captured") << true << false << "" << false << false;
    // Edited by hand, it is cleaned at the next publication.
    QTest::newRow("captured, edited by hand") << true << false << "edit" << false << true;
    QTest::newRow("captured, another cleaner") << true << false << "cleaner" << false << true;
    // A page made by hand is cleaned once and recorded; the second publication leaves it.
    QTest::newRow("made by hand") << false << false << "" << true << false;
    // The cleaning rewrote it, and the second publication sends the cleaned form without cleaning
    // again.
    QTest::newRow("made by hand, rewritten by the cleaning") << false << true << "" << true << false;
    QTest::newRow("made by hand, edited") << false << true << "edit" << true << true;
    // A cleaner of another identity does not take the first's verdicts.
    QTest::newRow("made by hand, another cleaner") << false << false << "cleaner" << true << true;
}

// A screen page is cleaned once and not again while its stored file stays the same: what the capture
// wrote counts as clean, what the cleaning rewrote is published in its cleaned form every time.
void TestPublicationBuild::screenIsCleanedOnce()
{
    QFETCH(bool, captured);
    QFETCH(bool, unsafe);
    QFETCH(QString, between);
    QFETCH(bool, cleanedFirst);
    QFETCH(bool, cleanedAgain);
    UploadObject::setScreenCleanerFactory(NotingCleaner::factory("cleaner 1"));
    const int id = addProject("Once");
    const QString folder = Project::instance()->itemFolderPath(id) + "/Screen001";
    const QString stored = folder + "/index_to_upload.html";
    // Each row's own text: the record knows a text that another row's publication saw.
    const QByteArray page = "<html><body>published " + QByteArray(QTest::currentDataTag()) +
                            (unsafe ? NotingCleaner::unsafe : "<p>") + "</body></html>";
    // Stored as the capture stores it, led by the policy.
    QVERIFY(writeFile(stored, ScreenPolicy::withPolicy(page)));
    QVERIFY(writeFile(folder + "/index.html", "<html>editor</html>"));
    // Recorded as a capture made with this cleaner.
    if (captured)
        QVERIFY(ScreenChecks::rememberCapturedPage(stored, "cleaner 1"));
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    // A new run each time on the same open document, as two publications in the program would be.
    const auto publish = [&](QByteArray *published) {
        NotingCleaner::handed.clear();
        UploadObject upload(document.get(), id);
        bool success = false;
        if (!build(upload, &success) || !success)
            return false;
        *published = readFile(upload.publicationFolder() + "/assets/project/Screen001/index.html");
        return true;
    };
    // The path the cleaner is handed is the published copy of the page, with any doubled slash
    // made single.
    const QStringList handed{QDir::cleanPath(Project::instance()->itemFolderPath(id) +
                                             "/upload/Once/assets/project/Screen001/index.html")};

    QByteArray published;
    QVERIFY(publish(&published));
    QCOMPARE(NotingCleaner::handed, cleanedFirst ? handed : QStringList());
    // Even a page with the hostile text is sent without it, whether or not it was cleaned this
    // time.
    QVERIFY(!published.contains("onerror"));
    QVERIFY(published.contains("published"));

    if (between == "edit") {
        // "published" and "Published" have the same length and the time is put back, so only the
        // content tells the edit apart.
        const QDateTime modified = QFileInfo(stored).lastModified();
        QByteArray edited = readFile(stored);
        edited.replace("published", "Published");
        QVERIFY(writeFile(stored, edited));
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    if (between == "cleaner")
        UploadObject::setScreenCleanerFactory(NotingCleaner::factory("cleaner 2"));
    QVERIFY(publish(&published));
    QCOMPARE(NotingCleaner::handed, cleanedAgain ? handed : QStringList());
    QVERIFY(!published.contains("onerror"));
    // The edit is published only in the row that made one.
    QCOMPARE(published.contains("Published"), between == "edit");
    UploadObject::setScreenCleanerFactory({});
}

// A screen folder sends its page, cleaned, and what the capture and the editor write there; whatever else
// stands there stays at home and is named.
void TestPublicationBuild::screenFolderSendsWhatTheProgramWrote()
{
    // A NotingCleaner, so the test sees which files reach the cleaning.
    UploadObject::setScreenCleanerFactory(NotingCleaner::factory("cleaner 1"));
    const int id = addProject("Own");
    const QString folder = Project::instance()->itemFolderPath(id) + "/Screen001";
    // What the capture and the editor write in a screen folder: the capture picture, a clip and
    // its still, the page and the thumbnail, in sorted order.
    const QStringList sent{"20260101_120000_000.jpg", "assets/clip.mp4", "assets/clip.mp4_screenshot.png",
                           "index.html", "thumbnail.png"};
    // Files in deeper folders, pages other than the screen's, a set-aside file and a picture kind
    // the program does not write.
    const QStringList stranger{
        "assets/deeper/clip.png", "assets/page.html", "index.html.unreadable-20260101-120000",
        "more/index.html",        "other.htm",        "picture.svg"};
    QVERIFY(writeFile(folder + "/index.html", "<html><body>editor</body></html>"));
    QVERIFY(writeFile(folder + "/index_to_upload.html",
                      "<html><body>page" + NotingCleaner::unsafe + "</body></html>"));
    // Every file except the editor page holds the hostile text, whether sent or not.
    for (const QString &name : sent + stranger) {
        if (name != "index.html")
            QVERIFY(writeFile(folder + '/' + name, "<svg onload=alert(1)>" + NotingCleaner::unsafe));
    }
    // A link to a file that is sent stays at home all the same.
    QVERIFY(QFile::link(folder + "/thumbnail.png", folder + "/linked.png"));
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    UploadObject upload(document.get(), id);
    bool success = false;
    QVERIFY(build(upload, &success) && success);
    UploadObject::setScreenCleanerFactory({});
    const QString published = upload.publicationFolder() + "/assets/project/Screen001";
    // Exactly the program's files are sent; index.html here is the page to publish.
    QCOMPARE(filesBelow(published), sent);
    // Only the page is handed to the cleaner, not the other sent files.
    QCOMPARE(NotingCleaner::handed, QStringList{QDir::cleanPath(published + "/index.html")});
    QVERIFY(readFile(published + "/index.html").contains("page"));
    QVERIFY(!readFile(published + "/index.html").contains("onerror"));
    // Sorted, as the expected list is, whatever order the build found them in.
    QStringList left = upload.leftAtHome();
    left.sort();
    // Each with its own reason, under the demo's name; a screen folder the project does not list has no
    // number to show.
    QStringList expected{"assets/deeper (it is a folder)",
                         "assets/page.html (a published demo shows no file of this kind)",
                         "index.html.unreadable-20260101-120000 (it was set aside as unreadable)",
                         "linked.png (it is a link, not a plain file)",
                         "more (it is a folder)",
                         "other.htm (Quillet does not write such a file there)",
                         "picture.svg (Quillet does not write such a file there)"};
    // Each reason is shown under the demo's name and the screen folder's name.
    for (QString &name : expected)
        name.prepend("\"Own\", Screen001: ");
    QCOMPARE(left, expected);
}

// A screen page past the bound (an older capture's) is named with its size: the build fails before anything
// is sent, and says why.
void TestPublicationBuild::screenThumbnailOverTheBoundStaysAtHome_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("project") << false;
    QTest::newRow("group") << true;
}

// A screen's thumbnail, which the player never shows, that no publication could send (2 GiB, sparse) stays at
// home with its reason; the demo and its group are published all the same.
void TestPublicationBuild::screenThumbnailOverTheBoundStaysAtHome()
{
    QFETCH(bool, group);
    // -1 makes the project top-level when no group is wanted.
    const int groupId = group ? Project::instance()->addItem(QString(), "Suite", QString(), true, -1) : -1;
    const int id = addProject("Gallery", groupId);
    QVERIFY(id > 0);
    addScreen(id, "Screen001", true);
    const QString item = Project::instance()->itemFolderPath(id);
    {
        QFile thumbnail(item + "/Screen001/thumbnail.png");
        // A 2 GiB file resized without writing, so it takes almost no disk.
        QVERIFY(thumbnail.open(QIODevice::WriteOnly) && thumbnail.resize(2LL * 1024 * 1024 * 1024));
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(group ? groupId : id));
    QVERIFY(document);
    UploadObject upload(document.get(), group ? groupId : id);
    bool success = false;
    QVERIFY(build(upload, &success));
    QVERIFY2(success, qPrintable(upload.errorText()));
    // The size is given in MB with one decimal, against the bound.
    QCOMPARE(upload.leftAtHome(),
             QStringList{"\"Gallery\", Screen001: thumbnail.png (it is larger than 2047 MB (2048.0 MB))"});
    // A single project's assets are under "project", a group member's under its folder name.
    const QString screen = upload.publicationFolder() + "/assets/" +
                           (group ? QFileInfo(item).fileName() : QStringLiteral("project")) + "/Screen001";
    QVERIFY(QFileInfo::exists(screen + "/index.html"));
    QVERIFY(QFileInfo::exists(screen + "/assets/shot.png"));
    // The page and its asset are published, the thumbnail not.
    QVERIFY(!QFileInfo::exists(screen + "/thumbnail.png"));
}

void TestPublicationBuild::pageOverTheBoundFailsTheBuildWithItsSize()
{
    const int id = addProject("Gallery");
    addScreen(id, "Screen001", true);
    const QString page = Project::instance()->itemFolderPath(id) + "/Screen001/index_to_upload.html";
    {
        QFile file(page);
        // Ten MiB over the bound for a screen page.
        QVERIFY(file.open(QIODevice::WriteOnly) &&
                file.resize(StoreFileLimit::kScreenPage + 10 * 1024 * 1024));
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    QVERIFY(document);
    UploadObject upload(document.get(), id);
    bool success = true;
    QVERIFY(build(upload, &success));
    QVERIFY(!success);
    QVERIFY(upload.buildFailed());
    // The sizes are shown in whole MiB: if the bound is L MiB, the message reads L + 10 as
    // "(L+10).0 MB" against "L MB".
    const QString told =
        QStringLiteral("The screen page %1 is too large to publish: it is %2.0 MB, more than the "
                       "%3 MB a screen page may hold.")
            .arg(page)
            .arg(StoreFileLimit::kScreenPage / (1024 * 1024) + 10)
            .arg(StoreFileLimit::kScreenPage / (1024 * 1024));
    QVERIFY2(upload.errorText().contains(told), qPrintable(upload.errorText()));
    // The page is left as it was, neither cut down nor moved.
    QCOMPARE(QFileInfo(page).size(), StoreFileLimit::kScreenPage + 10 * 1024 * 1024);
}

void TestPublicationBuild::earlierCaptureStaysClean_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("cleaned");
    const QByteArray page = "<html><body>captured earlier<p>text</p></body></html>";
    // A page an earlier capture stored led by the policy alone and recorded clean is not cleaned
    // now that the mark and the declaration come first.
    QTest::newRow("recorded clean") << "<!DOCTYPE html>" + kScreenPolicy + page << true << false;
    QTest::newRow("recorded clean, no doctype") << kScreenPolicy + page << true << false;
    QTest::newRow("recorded clean, with its own mark")
        << kByteOrderMark + "<!DOCTYPE html>" + kScreenPolicy + page << true << false;
    // The same page never recorded is cleaned at the first publication, then not again.
    QTest::newRow("never recorded") << "<!DOCTYPE html>" + kScreenPolicy + page << false << true;
    // The verdict was on UTF-8 bytes: read in another character set, the markup is another.
    QTest::newRow("recorded, declared in another character set")
        << "<!DOCTYPE html>" + kScreenPolicy + "<meta charset=\"windows-1252\">" + page << true << true;
}

// A screen that a capture of an earlier version wrote and recorded clean (its page led by the policy alone)
// is not cleaned again for the mark and the declaration that every published page now opens with, at the
// first publication or later ones.
void TestPublicationBuild::earlierCaptureStaysClean()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, recorded);
    QFETCH(bool, cleaned);
    // Each row's own text: the record knows a text that another row's publication saw.
    stored.replace("captured earlier", "captured earlier: " + QByteArray(QTest::currentDataTag()));
    UploadObject::setScreenCleanerFactory(NotingCleaner::factory("cleaner 1"));
    const int id = addProject("Earlier");
    const QString folder = Project::instance()->itemFolderPath(id) + "/Screen001";
    const QString page = folder + "/index_to_upload.html";
    QVERIFY(writeFile(page, stored));
    QVERIFY(writeFile(folder + "/index.html", "<html>editor</html>"));
    if (recorded) {
        // As an earlier capture recorded it: its published form then was the stored text itself.
        ScreenChecks checks("cleaner 1");
        checks.load();
        checks.rememberClean(ScreenChecks::sumOf(stored));
        checks.noteFile(page, ScreenChecks::sumOf(stored));
        QVERIFY(checks.save());
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    const QStringList handed{QDir::cleanPath(Project::instance()->itemFolderPath(id) +
                                             "/upload/Earlier/assets/project/Screen001/index.html")};
    // Two publications in a row, to show the verdict holds after the first as well.
    for (int publication = 1; publication <= 2; ++publication) {
        NotingCleaner::handed.clear();
        UploadObject upload(document.get(), id);
        bool success = false;
        QVERIFY(build(upload, &success) && success);
        // Only the unrecorded row, and only its first publication, hands the page to the cleaner.
        QCOMPARE(NotingCleaner::handed, cleaned && publication == 1 ? handed : QStringList());
        const QByteArray published =
            readFile(upload.publicationFolder() + "/assets/project/Screen001/index.html");
        // Every published page opens with the mark, cleaned or not.
        QVERIFY(published.startsWith(kByteOrderMark));
        QVERIFY(published.contains("captured earlier"));
    }
    UploadObject::setScreenCleanerFactory({});
}

// The tests need no windows.
QTEST_GUILESS_MAIN(TestPublicationBuild)
#include "TestPublicationBuild.moc"
