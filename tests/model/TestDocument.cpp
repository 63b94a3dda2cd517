/*
 * Exercises Document through its public calls against a real project folder under a temporary
 * home: settings and their defaults, the byte-exact text of the saved file, save and load round
 * trips, writes refused by an outdated copy, step renumbering with jump targets, and the screen
 * operations that remove, copy, reset or capture screen folders. init resets the library root and
 * makes a fresh project folder before each test, so no test sees another's files. fill and
 * readGroupFile are the two ways a test gives a document its folder and content; both call
 * setFolderPath first, because a document without a folder writes nothing. Checks compare raw file
 * bytes, folder listings and stepSummary, which lists each step's order with its button jump
 * targets, 0 standing for a plain next button.
 */
#include "LibraryFixture.h"
#include "LockedPath.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/JsonText.h"
#include "model/ScreenPolicy.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace LibraryFixture;

using TestSupport::snapshot;

namespace {

// A group's settings with every key the settings accessors read, as a file stores them.
QJsonObject fullGroupSettings()
{
    // The keys and values must match what settingsSettersWriteTheStoredKeys sets, since that test
    // compares the whole saved settings object with this one. document.title equals document.name
    // because setName writes both keys, as groupFileFillsMissingSettings also shows.
    return QJsonObject{{"document.name", "Tour"},
                       {"document.title", "Tour"},
                       {"document.type", "group"},
                       {"document.description", "All tours"},
                       {"document.meta.title", "Tours"},
                       {"document.meta.description", "Every tour"},
                       {"document.analytics.id", "G-ABC123"},
                       {"document.menu.cta", "Start"},
                       {"document.menu.style", 3}};
}

// Chooses which adopt call takeCapture ends with: adoptCapturedScreen for a page new to the
// document, or adoptReplacementScreen for a screen whose page and steps are replaced.
enum class CaptureKind { NewScreen, Replacement };

// A capture taken as the capture page takes it: the page's files written, then the new or the replaced
// screen given them; false with the reason in *error.
bool takeCapture(Document &document, CaptureKind kind, int number, const QString &html, const QString &upload,
                 const QString &rootStyle, QString *error)
{
    // The two files go first into the capture folder for that number. If either write fails, the
    // pending capture is discarded, so no half-written capture folder is left behind for a later
    // adopt; capturedScreenIsWrittenWholeOrNotAtAll checks that the folder is gone.
    if (!Document::writeCaptureFolder(document.captureFolderPath(number), html, upload, error)) {
        document.discardScreenCapture(number);
        return false;
    }
    // Only after both files are written does the document take them into the screen. The adopt
    // call can still refuse, as it does for an outdated copy in
    // outdatedCopyNeverOverwritesTheFile, and then the reason comes from the document.
    const bool taken = kind == CaptureKind::NewScreen ? document.adoptCapturedScreen(number, rootStyle)
                                                      : document.adoptReplacementScreen(number, rootStyle);
    *error = document.lastErrorText();
    return taken;
}

} // namespace
using Summary = QList<QPair<int, QList<int>>>;
using Jumps = QHash<int, QList<int>>;
// Registered so the two aliases can be QTest data columns. A Summary entry pairs a step's order
// with its buttons' jump targets, in document order. Jumps maps a step's order to the targets fill
// gives its buttons.
Q_DECLARE_METATYPE(Summary)
Q_DECLARE_METATYPE(Jumps)

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newProjectFileHoldsDefaults();
    void groupFileFillsMissingSettings();
    void settingsAccessorsReadTheStoredKeys_data();
    void settingsAccessorsReadTheStoredKeys();
    void settingsSettersWriteTheStoredKeys();
    void publishedPlaceRoundTrip();
    void projectRoundTrip();
    void fileTextIsTheFileObjectWritten_data();
    void fileTextIsTheFileObjectWritten();
    void thumbnailIsWrittenOnlyWhenItChanged();
    void saveThatCannotCommitKeepsOldFile();
    void documentWithoutFolderWritesNothing();
    void unchangedCopyWritesNothing();
    void outdatedCopyNeverOverwritesTheFile_data();
    void outdatedCopyNeverOverwritesTheFile();

    void stepJumpsAfterRemoval_data();
    void stepJumpsAfterRemoval();
    void stepJumpsAfterInsertion_data();
    void stepJumpsAfterInsertion();
    void orderChangedOnlyOnRenumberedSteps();
    void lastStepOrderUpTo_data();
    void lastStepOrderUpTo();
    void insertAndRemoveStep_data();
    void insertAndRemoveStep();
    void stepOnNoScreenChangesNothing();
    void removedStepTakesOnlyTheEditorsImage_data();
    void removedStepTakesOnlyTheEditorsImage();
    void stepImageIsWrittenIntoItsScreen();

    void removePageMovesLaterScreens();
    void removePageRestoresWhenAFolderCannotMove();
    void duplicatePageInsertsCopyAfterSource();
    void duplicatePageOutOfRangeChangesNothing_data();
    void duplicatePageOutOfRangeChangesNothing();
    void duplicatePageRestoresWhenCopyFails();
    void resetPageEmptiesScreen();
    void capturedScreenIsWrittenWholeOrNotAtAll_data();
    void capturedScreenIsWrittenWholeOrNotAtAll();
    void replacementKeepsTheOldScreenUntilItIsComplete_data();
    void replacementKeepsTheOldScreenUntilItIsComplete();
    void fontsAndPublishedAddress();
    void screenFolderOutsideTheProjectRefusesTheFile_data();
    void screenFolderOutsideTheProjectRefusesTheFile();
    void unfitScreenPageIsSetAside_data();
    void unfitScreenPageIsSetAside();
    void unfitThumbnailIsSkipped_data();
    void unfitThumbnailIsSkipped();

private:
    // The current test's project folder: projectsFolderPath followed by a fixed eight-digit name,
    // set and created by init before each test.
    QString m_folder;
    // A project document saves here; a document whose type is group saves group.json in the same
    // folder instead.
    QString projectFile() const { return m_folder + "/project.json"; }
    // Screens with these step counts, steps numbered across them; step s jumps to jumps[s] when set.
    void fill(Document &document, const QList<int> &stepsPerScreen, const Jumps &jumps = {});
    // Writes a group file with these settings into the folder and reads it into document.
    bool readGroupFile(Document &document, const QJsonObject &settings);
    // Lists every subfolder sorted by name, hidden ones included, so a leftover or hidden folder
    // left by a failed move or copy shows up in the comparisons.
    static QStringList screenFolders(const QString &folder);
};

void TestDocument::initTestCase()
{
    // The tests create, lock, link and delete files under the library root, so they refuse to run
    // unless home is a temporary folder.
    QVERIFY(TestSupport::homeIsTemporary());
}

void TestDocument::init()
{
    // A failed reset stops the test before any document touches the disk.
    QVERIFY(resetLibraryRoot());
    m_folder = projectsFolderPath() + "00000001";
    QVERIFY(QDir().mkpath(m_folder));
}

bool TestDocument::readGroupFile(Document &document, const QJsonObject &settings)
{
    if (!writeStoreFile(m_folder + "/group.json",
                        QJsonObject{{"copyright", storeCopyrightText()}, {"settings", settings}}))
        return false;
    document.setFolderPath(m_folder);
    // The type is set before load because it decides which file the document uses; a group saves
    // and reads group.json rather than project.json.
    document.setProperty("document.type", "group");
    return document.load();
}

void TestDocument::fill(Document &document, const QList<int> &stepsPerScreen, const Jumps &jumps)
{
    document.setFolderPath(m_folder);
    // Orders run on across screens. With {2, 1} the first screen gets steps 1 and 2 and the second
    // step 3, and step 3's buttons take jumps[3] when it is set.
    int order = 1;
    for (int screen = 0; screen < stepsPerScreen.size(); ++screen) {
        QList<StepAction *> steps;
        for (int n = 0; n < stepsPerScreen.at(screen); ++n, ++order)
            steps.append(makeStep(order, jumps.value(order)));
        // Screens are named "screen 1", "screen 2" and so on; the folder tests read these texts
        // back from each screen folder's page.txt to tell which folder moved where.
        addScreen(document, QStringLiteral("screen %1").arg(screen + 1), steps);
    }
}

QStringList TestDocument::screenFolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void TestDocument::newProjectFileHoldsDefaults()
{
    Document document;
    document.setFolderPath(m_folder);
    // A project document (type single) saves project.json.
    document.setProperty("document.type", "single");
    QVERIFY(document.save());
    const QJsonObject file = readJson(projectFile());
    // A new project saves an empty pages array rather than leaving the key out.
    QVERIFY(file.value("pages").toArray().isEmpty());
    const QJsonObject last = file.value("last.item.settings").toObject();
    QCOMPARE(last.value("theme.id").toInt(), -1);

    // The expected last-used item settings are built from each property class saved fresh: box,
    // background and input-field keys flat, flow, text and button nested under their own keys,
    // plus theme.id -1. A default added to any of these classes changes both sides alike.
    QJsonObject expected;
    StepBoxProperties().save(expected);
    StepBackgroundProperties().save(expected);
    StepInputFieldProperties().save(expected);
    QJsonObject flow, text, button;
    StepFlowProperties().save(flow);
    StepTextItem().save(text);
    StepFlowCustomButton().save(button);
    expected.insert("flow", flow);
    expected.insert("text", text);
    expected.insert("button", button);
    expected.insert("theme.id", -1);
    QCOMPARE(last, expected);

    const QJsonObject settings = file.value("settings").toObject();
    // Menu style 1 and the "Take The Tour" call to action are what a new file holds when nothing
    // set them.
    QCOMPARE(settings.value("document.menu.style").toInt(), 1);
    QCOMPARE(settings.value("document.menu.cta").toString(), QStringLiteral("Take The Tour"));
    QCOMPARE(settings.value("document.type").toString(), QStringLiteral("single"));
}

void TestDocument::groupFileFillsMissingSettings()
{
    Document document;
    QVERIFY(
        readGroupFile(document, {{"document.name", "Tour"}, {"document.type", "group"}, {"custom.key", 7}}));
    // A missing title is filled from document.name, a missing description reads as empty, and a
    // missing call to action falls back to its default.
    QCOMPARE(document.property("document.title").toString(), QStringLiteral("Tour"));
    QCOMPARE(document.property("document.description").toString(), QString());
    QCOMPARE(document.property("document.menu.cta").toString(), QStringLiteral("Take The Tour"));
    // A key the document does not know is kept as read.
    QCOMPARE(document.property("custom.key").toInt(), 7);

    document.setName("Tour 2");
    QVERIFY(document.save());
    const QJsonObject file = readJson(m_folder + "/group.json");
    QCOMPARE(file.keys(), (QStringList{"copyright", "settings"}));
    QCOMPARE(file.value("settings").toObject().value("document.title").toString(), QStringLiteral("Tour 2"));
    QCOMPARE(file.value("settings").toObject().value("custom.key").toInt(), 7);
}

void TestDocument::settingsAccessorsReadTheStoredKeys_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QStringList>("texts"); // description, meta title, meta description, analytics, cta
    QTest::addColumn<int>("menuStyleId");

    // Every accessor returns the stored value, menu style 3 included.
    QTest::newRow("stored") << fullGroupSettings()
                            << QStringList{"All tours", "Tours", "Every tour", "G-ABC123", "Start"} << 3;
    // With only name and type stored, the texts read empty, the call to action gives its default
    // and the menu style gives 1.
    QTest::newRow("missing") << QJsonObject{{"document.name", "Tour"}, {"document.type", "group"}}
                             << QStringList{"", "", "", "", "Take The Tour"} << 1;
}

void TestDocument::settingsAccessorsReadTheStoredKeys()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QStringList, texts);
    QFETCH(int, menuStyleId);

    Document document;
    QVERIFY(readGroupFile(document, settings));
    // readGroupFile sets type group before load, so isGroup must hold after reading.
    QVERIFY(document.isGroup());
    QCOMPARE((QStringList{document.description(), document.metaTitle(), document.metaDescription(),
                          document.analyticsId(), document.menuCta()}),
             texts);
    QCOMPARE(document.menuStyleId(), menuStyleId);
}

void TestDocument::settingsSettersWriteTheStoredKeys()
{
    Document document;
    document.setFolderPath(m_folder);
    document.setProperty("document.type", "group");
    document.setName("Tour");
    document.setDescription("All tours");
    document.setMetaTitle("Tours");
    document.setMetaDescription("Every tour");
    document.setAnalyticsId("G-ABC123");
    document.setMenuCta("Start");
    document.setMenuStyleId(3);
    QVERIFY(document.save());
    // Comparing the whole settings object shows the setters write exactly these keys and values,
    // no more and no fewer.
    QCOMPARE(readJson(m_folder + "/group.json").value("settings").toObject(), fullGroupSettings());
}

// The place of the last publication goes to the file and back; a file from before it was recorded has
// none, and clearing it leaves no keys behind.
void TestDocument::publishedPlaceRoundTrip()
{
    Document older;
    older.setFolderPath(m_folder);
    older.setProperty("document.type", "group");
    // The file holds only an ftp id and a publish address, with none of the document.published
    // keys.
    QVERIFY(readGroupFile(older,
                          QJsonObject{{"document.name", "Tour"},
                                      {"document.ftp.id", "A"},
                                      {"document.publish.url", "http://127.0.0.1:9/demos/Tour/index.html"}}));
    // Without those keys publishedPlace is empty, yet isPublished holds, so being published does
    // not depend on a recorded place.
    QVERIFY(older.publishedPlace().isEmpty());
    QVERIFY(older.isPublished());

    Document::PublishedPlace place;
    place.profileId = "A";
    place.host = "127.0.0.1";
    place.port = 2121;
    place.protocol = "ftps";
    place.user = "quillet";
    place.folder = "www/demos";
    // The place is saved under document.published keys; the profile id goes under
    // document.published.ftp.id and the port as a number.
    older.setPublishedPlace(place);
    QVERIFY(older.save());
    const QJsonObject settings = readJson(m_folder + "/group.json").value("settings").toObject();
    QCOMPARE(settings.value("document.published.ftp.id").toString(), QString("A"));
    QCOMPARE(settings.value("document.published.port").toInt(), 2121);

    Document reloaded;
    reloaded.setFolderPath(m_folder);
    reloaded.setProperty("document.type", "group");
    // A fresh document that loads the file gets back every field of the place.
    QVERIFY(reloaded.load());
    const Document::PublishedPlace read = reloaded.publishedPlace();
    QCOMPARE(read.profileId, place.profileId);
    QCOMPARE(read.host, place.host);
    QCOMPARE(read.port, place.port);
    QCOMPARE(read.protocol, place.protocol);
    QCOMPARE(read.user, place.user);
    QCOMPARE(read.folder, place.folder);

    // An empty place removes every document.published key from the saved settings rather than
    // writing blank values.
    reloaded.setPublishedPlace({});
    QVERIFY(reloaded.save());
    const QStringList keys = readJson(m_folder + "/group.json").value("settings").toObject().keys();
    QVERIFY2(!keys.join(' ').contains("document.published."), qPrintable(keys.join(' ')));
}

void TestDocument::thumbnailIsWrittenOnlyWhenItChanged()
{
    Document document;
    // One screen with no steps is enough to give the thumbnail a Screen001 folder.
    fill(document, {0}, {});
    QImage thumbnail(8, 6, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    document.page(1)->setProperty(DocumentPage::ThumbnailKey, thumbnail);
    QVERIFY(document.save());
    const QString path = m_folder + "/Screen001/thumbnail.png";
    QVERIFY(QFile::exists(path));

    // An unchanged thumbnail is not encoded again: what is on disk stays.
    {
        // Overwriting the png with bytes that are no image makes a second encode visible: if save
        // wrote the thumbnail again, these bytes would be gone.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sentinel");
    }
    QVERIFY(document.save());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("sentinel"));
    }

    // A new image, or a missing file, is written again.
    thumbnail.fill(Qt::blue);
    // The blue first pixel read back after this save shows the changed image was encoded.
    document.page(1)->setProperty(DocumentPage::ThumbnailKey, thumbnail.copy());
    QVERIFY(document.save());
    QImage written(path);
    QCOMPARE(written.pixelColor(0, 0), QColor(Qt::blue));
    // Removing the file shows that save checks the disk too, not only whether the image changed
    // since the last write.
    QVERIFY(QFile::remove(path));
    QVERIFY(document.save());
    QVERIFY(QFile::exists(path));
}

void TestDocument::projectRoundTrip()
{
    {
        Document document;
        // Two screens with steps 1-2 and 3; step 1's button jumps to step 3 on the other screen.
        fill(document, {2, 1}, {{1, {3}}});
        document.setName("Demo");
        document.setProperty("document.analytics.id", "G-1");
        document.setThemeId(4);
        document.lastBox()->setWidth("240 px");
        QImage thumbnail(8, 6, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        document.page(1)->setProperty(DocumentPage::ThumbnailKey, thumbnail);
        // Page 2's thumbnail is an uninitialised 5x4 image; only its size is checked later.
        document.page(2)->setProperty(DocumentPage::ThumbnailKey, QImage(5, 4, QImage::Format_RGB32));
        QVERIFY(document.save());
    }
    // Screens stored out of number order come back sorted.
    QJsonObject file = readJson(projectFile());
    QJsonArray pages = file.value("pages").toArray();
    // Swapping the two page entries and rewriting the store file checks that load orders screens
    // by their number, not by their place in the array.
    file.insert("pages", QJsonArray{pages.at(1), pages.at(0)});
    QVERIFY(writeStoreFile(projectFile(), file));
    QVERIFY(QFile::exists(m_folder + "/Screen001/thumbnail.png"));

    Document document;
    document.setFolderPath(m_folder);
    QVERIFY(document.load());
    QCOMPARE(document.pageCount(), 2);
    QCOMPARE(document.page(1)->name(), QStringLiteral("Screen 001"));
    QCOMPARE(document.page(2)->folder(), QStringLiteral("Screen002"));
    // Each screen gets its own thumbnail (they are read on other threads), known to be on disk.
    QCOMPARE(document.page(1)->property(DocumentPage::ThumbnailKey).value<QImage>().size(), QSize(8, 6));
    QCOMPARE(document.page(2)->property(DocumentPage::ThumbnailKey).value<QImage>().size(), QSize(5, 4));
    // A 3x3 file put over Screen002's thumbnail after load must survive the next save: the loaded
    // thumbnail counts as unchanged and already on disk, so it is not encoded again.
    QVERIFY(QImage(3, 3, QImage::Format_RGB32).save(m_folder + "/Screen002/thumbnail.png"));
    QVERIFY(document.save());
    QCOMPARE(QImage(m_folder + "/Screen002/thumbnail.png").size(), QSize(3, 3));
    // Step 1 still jumps to step 3 after the round trip, and the other two steps have no jumps.
    QCOMPARE(stepSummary(document), (Summary{{1, {3}}, {2, {}}, {3, {}}}));
    QCOMPARE(document.property("document.name").toString(), QStringLiteral("Demo"));
    QCOMPARE(document.property("document.analytics.id").toString(), QStringLiteral("G-1"));
    QCOMPARE(document.themeId(), 4);
    QCOMPARE(document.lastBox()->property("box.width").toString(), QStringLiteral("240 px"));
    QCOMPARE(document.stepCount(), 3);
    QVERIFY(document.hasSteps());
    // Page numbers start at 1; page(0) and a number past the count give null.
    QCOMPARE(document.page(0), nullptr);
    QCOMPARE(document.page(3), nullptr);
}

namespace {

// Text that every part of the writer has to escape or encode.
QString awkwardText()
{
    // Holds a quote, a backslash, a slash, JSON's short escapes, other control characters, DEL and
    // characters of two, three and four UTF-8 bytes.
    QString text = QStringLiteral("Quote \" back\\slash /\b\f\n\r\t\x01\x1f\x7f é € 日本 \U0001F600 end");
    // Escapes and a surrogate pair just before and after runs of eight plain characters.
    text.append(QStringLiteral("1234567\U0001F600abcdefgh\"12345678\\abcdefghijklmno\x7f\x80"));
    // Unpaired surrogates are not valid UTF-16, so for them the document's writer has to produce
    // whatever Qt's own JSON writer produces.
    text.append(QChar(0xd800)); // a lone high surrogate
    text.append(QStringLiteral("12345678"));
    text.append(QChar(0xdc00)); // a lone low surrogate
    return text;
}

// A project using every kind of value a document holds: each step kind with its items and buttons,
// changed colours and alphas, keys of other versions with every value type, dates set and unset.
void fillRichProject(Document &document)
{
    document.setName(QStringLiteral("Rich ") + awkwardText());
    document.setProperty("document.meta.description", awkwardText());
    document.setProperty("document.menu.style", 3);
    // A string list under a key the document does not know: such values are only carried along to
    // the file.
    document.setProperty("other.version.list", QStringList{"a", "b"});
    document.setThemeId(7);
    // An alpha of 4 checks that the alpha channel is written, not only red, green and blue.
    document.lastBox()->setFillColor(QColor(1, 2, 3, 4));
    document.lastTextItem()->setText(awkwardText(), true);
    document.lastButton()->setProperty("font.size", 31);

    int order = 1;
    const QStringList widgets{"tooltip", "walkthrough", "text", "lead", "image", "video"};
    for (int screen = 1; screen <= 3; ++screen) {
        QList<StepAction *> steps;
        for (const QString &widget : widgets) {
            auto *step = new StepAction;
            step->setWidget(widget);
            step->setProperty(StepAction::OrderKey, order++);
            // order was already incremented on the previous statement, so step 1 gets the class
            // quilletClass1-2; any distinct text per step serves.
            step->setClass(screen, QStringLiteral("quilletClass%1-%2").arg(screen).arg(order));
            step->setProperty("step.hotspot.x", 0.25 * order);
            // A large double, a tiny double, a 64-bit integer past the 2^53 that a double holds
            // exactly, an unsigned, a float, a nested map and NaN: the file text must match Qt's
            // own conversion of each.
            step->setProperty("step.hotspot.width", 1000000.0);
            step->setProperty("other.version.double", 1e-7);
            step->setProperty("other.version.large", qint64(1) << 60);
            step->setProperty("other.version.unsigned", 7u);
            step->setProperty("other.version.float", 0.1f);
            step->setProperty("other.version.map", QVariantMap{{"k", 1}, {"l", QVariantList{true, "x"}}});
            step->setProperty("other.version.nan", qQNaN());
            step->addDefaultTextItem();
            // addDefaultTextItem may leave the list empty for some widgets, so the text is set
            // only when an item exists.
            if (!step->textItems().isEmpty())
                step->textItems().first()->setText(awkwardText() + widget, false);
            step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
            step->addCustomButton(QStringLiteral("Jump ") + awkwardText(), QStringLiteral("step"));
            // The button added last, the "step" kind, jumps to step 1.
            step->flow()->customButtons().last()->setJumpTarget(1);
            step->flow()->setCustomButtonsAlignment(QStringLiteral("right"));
            // Alternating by order gives back buttons in both states.
            step->flow()->setBackActive(order % 2 == 0);
            if (widget == QLatin1String("lead")) {
                // Lead steps get two input fields so that an array of several items is written.
                step->addInputFieldItem();
                step->addInputFieldItem();
            }
            step->box()->setDropShadowColor(QColor(10, 20, 30, 77));
            // What loading sets for steps not anchored to an element, so that a reload changes nothing.
            if (widget != QLatin1String("tooltip") && widget != QLatin1String("walkthrough")) {
                step->box()->setArrowEnabled(false);
                step->box()->setPulseEnabled(false);
            }
            steps.append(step);
        }
        DocumentPage *page = addScreen(document, QStringLiteral("screen"), steps);
        page->setProperty(DocumentPage::DescriptionKey, awkwardText());
        // Only screen 2 gets a modify date, so both a set and an unset date reach the file.
        if (screen == 2)
            page->setProperty(DocumentPage::ModifyDateKey, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    }
}

} // namespace

void TestDocument::fileTextIsTheFileObjectWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("project") << "project";
    QTest::newRow("empty project") << "empty";
    QTest::newRow("group") << "group";
    // Such keys do not sort in byte order (a character above U+E000 comes before one written with a
    // surrogate pair in a QJsonObject, after it in UTF-8), or need escaping.
    QTest::newRow("keys outside plain ASCII") << "keys";
}

// The file is written as text straight from the steps; it must be, byte for byte, what Qt writes
// for the document's JSON object, and read back it must give the same file again.
void TestDocument::fileTextIsTheFileObjectWritten()
{
    QFETCH(QString, kind);
    // Out of order the text is still right, written the slow way: the writer must not need that.
    QTest::failOnWarning(QRegularExpression("out of key order"));
    QByteArray written;
    {
        Document document;
        document.setFolderPath(m_folder);
        if (kind == QLatin1String("group")) {
            document.setProperty("document.type", "group");
            document.setName(awkwardText());
        } else if (kind != QLatin1String("empty")) {
            fillRichProject(document);
        }
        if (kind == QLatin1String("keys")) {
            StepAction *step = document.page(1)->steps().first();
            // Keys given as raw UTF-8 bytes go on the first step, and a key holding a quote goes
            // on its box.
            step->setProperty("\xee\x80\x80.private.use", 1);
            step->setProperty("\xf0\x9f\x98\x80.emoji", 2);
            step->box()->setProperty("quote\".key", 3);
        }
        const QByteArray text = document.fileText();
        // Qt's indented output for fileObject is the reference; fileText has to reach the same
        // bytes without building that object.
        QCOMPARE(text, QJsonDocument(document.fileObject()).toJson(QJsonDocument::Indented));
        QVERIFY(document.save());
        written = readBytes(document.filePath());
        // save writes exactly the bytes fileText returned.
        QCOMPARE(written, text);
    }
    Document document;
    document.setFolderPath(m_folder);
    if (kind == QLatin1String("group"))
        document.setProperty("document.type", "group");
    // A fresh document reads the file, and its save must leave the same bytes.
    QVERIFY(document.load());
    QVERIFY(document.save());
    QCOMPARE(readBytes(document.filePath()), written);
}

void TestDocument::saveThatCannotCommitKeepsOldFile()
{
    Document document;
    fill(document, {1});
    QVERIFY(document.save());
    const QByteArray before = readBytes(projectFile());
    // fill adds three more screens of three steps each, so the next save has more to write than
    // the saved file holds.
    fill(document, {3, 3, 3});
    {
        // With the project folder locked, save cannot commit its file: it must fail and give a
        // reason, and the old bytes must stay.
        LockedPath lock(m_folder);
        QVERIFY(lock.isLocked());
        QVERIFY(!document.save());
    }
    QVERIFY(!document.lastErrorText().isEmpty());
    QCOMPARE(readBytes(projectFile()), before);
    {
        // A size limit only 8 bytes above the old file's size, smaller than the larger new text,
        // so the write cannot be completed and the old file must stay.
        FileSizeLimit limit(before.size() + 8);
        QVERIFY(!document.save());
    }
    QCOMPARE(readBytes(projectFile()), before);
}

void TestDocument::documentWithoutFolderWritesNothing()
{
    Document document;
    // A document with no folder cannot load.
    QVERIFY(!document.load());
    // Two pages named with folders, though the document has no project folder to hold them.
    document.createPage()->setProperty(DocumentPage::FolderKey, "Screen001");
    document.createPage()->setProperty(DocumentPage::FolderKey, "Screen002");
    QVERIFY(!document.save());
    QVERIFY(!document.removePage(1));
    QVERIFY(!document.duplicatePage(1));
    // resetPage returns page 1 itself rather than null, with the page count unchanged.
    QCOMPARE(document.resetPage(1), document.page(1));
    QCOMPARE(document.pageCount(), 2);
    QVERIFY(!document.lastErrorText().isEmpty());
    // An empty folder path joined with a file name would point at the filesystem root; nothing may
    // be written there.
    QVERIFY(!QFileInfo::exists("/project.json"));
    QVERIFY(!QFileInfo::exists("/Screen001"));
}

namespace {

// The file's inode and modification time to the nanosecond: a write through a save file changes both (an
// inode may come back, the time does not).
QPair<quint64, qint64> writeStampOf(const QString &path)
{
    struct stat status;
    // stat gives the inode and the modification time to the nanosecond.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    // Seconds times 10^9 plus the nanoseconds: 2 s and 5 ns give 2000000005.
    return {quint64(status.st_ino), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

} // namespace

void TestDocument::unchangedCopyWritesNothing()
{
    Document first;
    fill(first, {1, 2});
    QVERIFY(first.save());
    const QPair<quint64, qint64> written = writeStampOf(projectFile());
    const QByteArray text = readBytes(projectFile());

    // Neither the copy that wrote the file nor one that read it writes again without a change.
    QVERIFY(first.save());
    Document copy;
    copy.setFolderPath(m_folder);
    QVERIFY(copy.load());
    QVERIFY(copy.save());
    QCOMPARE(writeStampOf(projectFile()), written);
    QCOMPARE(readBytes(projectFile()), text);

    copy.setName("Renamed");
    QVERIFY(copy.save());
    // Once the copy has a change, its save writes and the stamp differs.
    QVERIFY(writeStampOf(projectFile()) != written);
    QCOMPARE(readJson(projectFile()).value("settings").toObject().value("document.name").toString(),
             QStringLiteral("Renamed"));

    // A file that is gone holds nothing newer: even the unchanged copy writes it again.
    QVERIFY(QFile::remove(projectFile()));
    // A removed file does not make the copy outdated, so it may write the file again.
    QVERIFY(!copy.isOutdated());
    QVERIFY(copy.save());
    QCOMPARE(readJson(projectFile()).value("settings").toObject().value("document.name").toString(),
             QStringLiteral("Renamed"));
}

void TestDocument::outdatedCopyNeverOverwritesTheFile_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("save a change") << "save";
    QTest::newRow("remove a screen") << "remove";
    QTest::newRow("duplicate a screen") << "duplicate";
    QTest::newRow("reset a screen") << "reset";
    QTest::newRow("capture a new screen") << "capture";
    QTest::newRow("replace a screen's page") << "replace";
}

// Two copies of one project are open; the newer one saves. The older copy may still save when it has
// nothing of its own (nothing is written), but every operation that would write it, or move its screen
// folders, is refused and leaves the folder as the newer copy left it, until the copy reads the file again.
void TestDocument::outdatedCopyNeverOverwritesTheFile()
{
    QFETCH(QString, operation);
    {
        Document first;
        fill(first, {1, 2});
        QVERIFY(first.save());
    }
    Document older;
    older.setFolderPath(m_folder);
    QVERIFY(older.load());
    Document newer;
    newer.setFolderPath(m_folder);
    QVERIFY(newer.load());
    QVERIFY(!older.isOutdated());
    StepAction *removed = newer.page(2)->steps().first();
    // newer drops the first step of screen 2 and is renamed, so the file it saves differs from
    // what older read.
    newer.page(2)->removeStep(removed);
    delete removed;
    newer.setName("Newer");
    QVERIFY(newer.save());
    // Once newer has saved, older is outdated and newer is not.
    QVERIFY(older.isOutdated());
    QVERIFY(!newer.isOutdated());
    const QMap<QString, QByteArray> before = snapshot(m_folder);

    // older has no change of its own yet, so its save succeeds without writing anything, and the
    // folder stays as newer left it.
    QVERIFY(older.save());
    QCOMPARE(snapshot(m_folder), before);

    const QString html = QStringLiteral("<html><body>captured</body></html>");
    QString error;
    // Runs the row's operation on older and returns whether it succeeded; it is called twice, once
    // while older is outdated and once after it reads the file again.
    const auto run = [&]() -> bool {
        if (operation == QLatin1String("save")) {
            older.setProperty("document.description", "changed in the older copy");
            return older.save();
        }
        if (operation == QLatin1String("remove"))
            return older.removePage(1);
        if (operation == QLatin1String("duplicate"))
            return older.duplicatePage(1);
        if (operation == QLatin1String("reset"))
            return older.resetPage(1) != nullptr;
        if (operation == QLatin1String("capture")) {
            // createPage adds an empty page, and the capture is for its number: 3 after the two
            // loaded screens.
            older.createPage();
            return takeCapture(older, CaptureKind::NewScreen, older.pageCount(), html, html, QString(),
                               &error);
        }
        return takeCapture(older, CaptureKind::Replacement, 1, html, html, QString(), &error);
    };
    // The outdated copy must refuse the operation, give a reason and leave every file and folder
    // as the newer copy wrote them.
    QVERIFY(!run());
    QVERIFY(!older.lastErrorText().isEmpty());
    QCOMPARE(snapshot(m_folder), before);

    // Read again, the copy is the file's and works as usual, on top of the newer copy's work.
    QVERIFY(older.load());
    QCOMPARE(older.property("document.name").toString(), QStringLiteral("Newer"));
    QVERIFY2(run(), qPrintable(older.lastErrorText()));
    QVERIFY(older.save());
    // The folder now differs by the operation's own work, while the name in the file is still
    // newer's.
    QVERIFY(snapshot(m_folder) != before);
    QCOMPARE(readJson(projectFile()).value("settings").toObject().value("document.name").toString(),
             QStringLiteral("Newer"));
}

void TestDocument::stepJumpsAfterRemoval_data()
{
    // Eight steps on two screens (1-4, 5-8); each row removes some steps and checks every step's
    // order and jump targets afterwards ("next" buttons show as 0).
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("count");
    QTest::addColumn<Jumps>("jumps");
    QTest::addColumn<Summary>("expected");

    // Removing step 5: step 6 becomes 5, its jump to 7 moves to 6, its jump into the removed step
    // becomes next (0), and its jump to 3 stays.
    QTest::newRow("one step: later jump past it moves, jump into it becomes next, earlier jump stays")
        << 5 << 1 << Jumps{{6, {7, 5, 3}}}
        << Summary{{1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {6, 0, 3}}, {6, {}}, {7, {}}};
    // Step 2's jump to 7 moves to 6, its jump to 5 becomes next and its jump to 4 stays.
    QTest::newRow("earlier step's jump past the removed step moves along")
        << 5 << 1 << Jumps{{2, {7, 5, 4}}}
        << Summary{{1, {}}, {2, {6, 0, 4}}, {3, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}};
    // Removing steps 4 to 6: step 8 becomes 5 and its jumps {3, 4, 6, 7} become {3, 0, 0, 4}; step
    // 1's jump to 8 moves to 5.
    QTest::newRow("a range of three") << 6 << 3 << Jumps{{8, {3, 4, 6, 7}}, {1, {8, 2}}}
                                      << Summary{{1, {5, 2}}, {2, {}}, {3, {}}, {4, {}}, {5, {3, 0, 0, 4}}};
    // Removing step 8: step 1's jump to it becomes next and its jump to 7 stays.
    QTest::newRow("the last step") << 8 << 1 << Jumps{{1, {8, 7}}}
                                   << Summary{{1, {0, 7}}, {2, {}}, {3, {}}, {4, {}},
                                              {5, {}},     {6, {}}, {7, {}}};
    // A count of 0 leaves every order and jump as it was.
    QTest::newRow("nothing removed") << 3 << 0 << Jumps{{1, {3}}}
                                     << Summary{{1, {3}}, {2, {}}, {3, {}}, {4, {}},
                                                {5, {}},  {6, {}}, {7, {}}, {8, {}}};
}

void TestDocument::stepJumpsAfterRemoval()
{
    QFETCH(int, after);
    QFETCH(int, count);
    QFETCH(Jumps, jumps);
    QFETCH(Summary, expected);
    Document document;
    fill(document, {4, 4}, jumps);
    for (DocumentPage *page : document.pages()) {
        for (StepAction *step : page->steps()) {
            // Steps with orders from after - count + 1 to after are taken out before the shift;
            // after 6 and count 3 remove steps 4, 5 and 6.
            if (step->order() > after - count && step->order() <= after) {
                page->removeStep(step);
                delete step;
            }
        }
    }
    // shiftStepOrdersDown renumbers the remaining steps and moves or clears the jumps that pointed
    // at or past the removed range.
    document.shiftStepOrdersDown(after, count);
    QCOMPARE(stepSummary(document), expected);
    for (const DocumentPage *page : document.pages()) {
        for (const StepAction *step : page->steps()) {
            for (const StepFlowCustomButton *button : step->flow()->customButtons()) {
                // Each button that no longer jumps to a step has become a plain next button with a
                // jump target of 1.
                if (!button->jumpsToStep()) {
                    QCOMPARE(button->property("action.click").toString(), QStringLiteral("next"));
                    QCOMPARE(button->jumpTarget(), 1);
                }
            }
        }
    }
}

void TestDocument::stepJumpsAfterInsertion_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<Jumps>("jumps");
    QTest::addColumn<Summary>("expected");

    // From 4 by one, orders 4 to 6 become 5 to 7. Step 5, now 6, gets {7, 2, 5}: the forward jump
    // moves, the backward one stays, and the jump to 4, the insertion point, moves too. No step
    // takes order 4, since the shift only opens the gap.
    QTest::newRow("later step: forward jump moves, backward stays, jump to the insertion point moves")
        << 4 << 1 << Jumps{{5, {6, 2, 4}}}
        << Summary{{1, {}}, {2, {}}, {3, {}}, {5, {}}, {6, {7, 2, 5}}, {7, {}}};
    // From 4 by two, orders 4 to 6 become 6 to 8; step 2's jumps {6, 3, 4} become {8, 3, 6}.
    QTest::newRow("earlier step's forward jump moves")
        << 4 << 2 << Jumps{{2, {6, 3, 4}}}
        << Summary{{1, {}}, {2, {8, 3, 6}}, {3, {}}, {6, {}}, {7, {}}, {8, {}}};
}

void TestDocument::stepJumpsAfterInsertion()
{
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(Jumps, jumps);
    QFETCH(Summary, expected);
    Document document;
    fill(document, {3, 3}, jumps);
    document.shiftStepOrdersUp(from, count);
    QCOMPARE(stepSummary(document), expected);
}

void TestDocument::orderChangedOnlyOnRenumberedSteps()
{
    Document document;
    fill(document, {2, 2});
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const DocumentPage *page : document.pages()) {
        for (StepAction *step : page->steps())
            spies.append(QSharedPointer<QSignalSpy>::create(step, &StepAction::orderChanged));
    }
    // Shifting from 3 by one renumbers steps 3 and 4 only, so only their spies fire.
    document.shiftStepOrdersUp(3, 1);
    QCOMPARE(spies.at(0)->count(), 0);
    QCOMPARE(spies.at(1)->count(), 0);
    QCOMPARE(spies.at(2)->count(), 1);
    QCOMPARE(spies.at(3)->count(), 1);
    // renumberSteps closes the gap back to 1 to 4, and emits orderChanged for every step, even
    // steps 1 and 2, whose numbers stay.
    document.renumberSteps();
    for (const auto &spy : spies)
        QVERIFY(spy->count() >= 1);
    QCOMPARE(stepSummary(document), (Summary{{1, {}}, {2, {}}, {3, {}}, {4, {}}}));
}

void TestDocument::lastStepOrderUpTo_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("expected");
    // Screens with 2, 0, 1 and 0 steps: orders 1-2 on screen 1, 3 on screen 3.
    QTest::newRow("screen with steps") << 1 << 2;
    QTest::newRow("empty screen looks back") << 2 << 2;
    QTest::newRow("later screen") << 3 << 3;
    QTest::newRow("empty last screen") << 4 << 3;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("past the end") << 5 << 0;
}

void TestDocument::lastStepOrderUpTo()
{
    QFETCH(int, screen);
    QFETCH(int, expected);
    Document document;
    fill(document, {2, 0, 1, 0});
    // The highest order on screens 1 to screen: screen 2 holds no step and gives 2 from screen 1,
    // and a number outside 1 to 4 gives 0.
    QCOMPARE(document.lastStepOrderUpTo(screen), expected);
}

// Orders per screen ("1,2" for a screen holding steps 1 and 2).
static QStringList ordersPerScreen(const Document &document)
{
    // An empty screen gives an empty string, so the list keeps one entry per screen.
    QStringList screens;
    for (const DocumentPage *page : document.pages()) {
        QStringList orders;
        for (const StepAction *step : page->steps())
            orders.append(QString::number(step->order()));
        screens.append(orders.join(QLatin1Char(',')));
    }
    return screens;
}

void TestDocument::insertAndRemoveStep_data()
{
    QTest::addColumn<QList<int>>("stepsPerScreen");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("removeOrder");
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<Summary>("expected");

    // Screen 1 steps 1 and 2, screen 2 none, screen 3 steps 3 and 4; step 1 jumps to 3, step 2 to 2,
    // step 3 to 4, step 4 to 1. A removeOrder of 0 inserts a step on the screen instead.
    const QList<int> fixture{2, 0, 2};
    // The new step takes order 3, right after screen 1's last step; steps 3 and 4 become 4 and 5,
    // and jumps to 3 and 4 move with them, while the jump to 1 stays.
    QTest::newRow("insert on screen 1") << fixture << 1 << 0 << QStringList{"1,2,3", "", "4,5"}
                                        << Summary{{1, {4}}, {2, {2}}, {3, {}}, {4, {5}}, {5, {1}}};
    // lastStepOrderUpTo(2) looks back to screen 1 and gives 2, so the step on the empty screen
    // becomes 3.
    QTest::newRow("insert on the empty screen 2") << fixture << 2 << 0 << QStringList{"1,2", "3", "4,5"}
                                                  << Summary{{1, {4}}, {2, {2}}, {3, {}}, {4, {5}}, {5, {1}}};
    // After the last step, the new step takes order 5 and no other order or jump changes.
    QTest::newRow("insert on screen 3") << fixture << 3 << 0 << QStringList{"1,2", "", "3,4,5"}
                                        << Summary{{1, {3}}, {2, {2}}, {3, {4}}, {4, {1}}, {5, {}}};
    // With no step anywhere, the first step takes order 1.
    QTest::newRow("first step of the document")
        << QList<int>{0, 0} << 2 << 0 << QStringList{"", "1"} << Summary{{1, {}}};
    // Removing step 1: step 2 keeps its jump to itself, now 1; step 3, now 2, jumps to 3; step 4,
    // now 3, jumped to the removed step, so its jump becomes next.
    QTest::newRow("remove step 1") << fixture << 1 << 1 << QStringList{"1", "", "2,3"}
                                   << Summary{{1, {1}}, {2, {3}}, {3, {0}}};
    // Removing step 2: step 1's jump to 3 moves to 2, and step 4, now 3, keeps its jump to 1.
    QTest::newRow("remove step 2") << fixture << 1 << 2 << QStringList{"1", "", "2,3"}
                                   << Summary{{1, {2}}, {2, {3}}, {3, {1}}};
    // Removing step 3: step 1's jump to it becomes next, and step 4 becomes 3.
    QTest::newRow("remove step 3") << fixture << 3 << 3 << QStringList{"1,2", "", "3"}
                                   << Summary{{1, {0}}, {2, {2}}, {3, {1}}};
}

void TestDocument::insertAndRemoveStep()
{
    QFETCH(QList<int>, stepsPerScreen);
    QFETCH(int, screen);
    QFETCH(int, removeOrder);
    QFETCH(QStringList, orders);
    QFETCH(Summary, expected);

    Document document;
    fill(document, stepsPerScreen, {{1, {3}}, {2, {2}}, {3, {4}}, {4, {1}}});
    DocumentPage *page = document.page(screen);
    // The modify date is cleared first, so a valid date afterwards shows that the insert or the
    // removal stamped the screen.
    page->setProperty(DocumentPage::ModifyDateKey, QDateTime());
    if (removeOrder == 0) {
        auto *step = new StepAction;
        QSignalSpy orderChanged(step, &StepAction::orderChanged);
        // insertStep appends the step to the screen and gives it its order, emitting orderChanged
        // once.
        QVERIFY(document.insertStep(screen, step));
        QCOMPARE(page->steps().last(), step);
        QCOMPARE(orderChanged.count(), 1);
    } else {
        // A QPointer shows whether removeStep deleted the step: it must be null afterwards.
        QPointer<StepAction> step;
        for (StepAction *candidate : page->steps()) {
            if (candidate->order() == removeOrder)
                step = candidate;
        }
        QVERIFY(step);
        QVERIFY2(document.removeStep(step), qPrintable(document.lastErrorText()));
        QVERIFY(step.isNull());
    }
    QVERIFY(page->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    QCOMPARE(ordersPerScreen(document), orders);
    QCOMPARE(stepSummary(document), expected);

    // The same numbers reach the file.
    QVERIFY(document.save());
    Document reread;
    reread.setFolderPath(m_folder);
    QVERIFY(reread.load());
    QCOMPARE(ordersPerScreen(reread), orders);
    QCOMPARE(stepSummary(reread), expected);
}

void TestDocument::stepOnNoScreenChangesNothing()
{
    Document document;
    fill(document, {1, 1}, {{1, {2}}});
    const Summary before = stepSummary(document);
    // Screens 0 and 3 lie outside the two screens, so both inserts are refused with a reason and
    // change no step.
    for (const int screen : {0, 3}) {
        StepAction stray;
        QVERIFY(!document.insertStep(screen, &stray));
        QVERIFY(!document.lastErrorText().isEmpty());
        QCOMPARE(stepSummary(document), before);
    }
    // A step of no screen (of another document, or already removed) is not deleted here.
    StepAction stray;
    stray.setProperty(StepAction::OrderKey, 1);
    QVERIFY(!document.removeStep(&stray));
    QCOMPARE(stepSummary(document), before);
    // writeStepImage refuses a step on no screen and names no image file on it.
    QVERIFY(!document.writeStepImage(&stray, QImage(4, 4, QImage::Format_RGB32)));
    QVERIFY(stray.property("step.image.file").toString().isEmpty());
}

void TestDocument::removedStepTakesOnlyTheEditorsImage_data()
{
    QTest::addColumn<QString>("imageFile");
    QTest::addColumn<QString>("fileOnDisk");
    QTest::addColumn<bool>("removed");

    // The file named by the step, in the step's own screen folder and with the editor's form of
    // name, is deleted with the step; every other row names a file that must stay.
    QTest::newRow("editor's image") << "20261213_101500_042.jpg"
                                    << "Screen001/20261213_101500_042.jpg" << true;
    QTest::newRow("other name") << "notes.jpg"
                                << "Screen001/notes.jpg" << false;
    QTest::newRow("out of the folder") << "../project.json"
                                       << "project.json" << false;
    QTest::newRow("editor's name on another screen's file") << "../Screen002/20261213_101500_042.jpg"
                                                            << "Screen002/20261213_101500_042.jpg" << false;
    // Even a link that has the editor's form of name stays, and so does the project file it leads
    // to.
    QTest::newRow("link to a file outside") << "20261213_101500_044.jpg"
                                            << "Screen001/20261213_101500_044.jpg -> project.json" << false;
    // With no file on disk there is nothing to check beyond the removal itself.
    QTest::newRow("missing file") << "20261213_101500_043.jpg"
                                  << "" << false;
}

void TestDocument::removedStepTakesOnlyTheEditorsImage()
{
    QFETCH(QString, imageFile);
    QFETCH(QString, fileOnDisk);
    QFETCH(bool, removed);

    Document document;
    fill(document, {1, 0});
    QVERIFY(document.save());
    QString checked;
    // "name -> target" makes the name a symbolic link to the target, both under the project
    // folder.
    if (fileOnDisk.contains(QLatin1String(" -> "))) {
        const QStringList link = fileOnDisk.split(QStringLiteral(" -> "));
        checked = link.first();
        QVERIFY(
            QFile::link(m_folder + QLatin1Char('/') + link.last(), m_folder + QLatin1Char('/') + checked));
    } else if (!fileOnDisk.isEmpty()) {
        checked = fileOnDisk;
        // project.json already exists from the save, so it is not overwritten with "x".
        if (!QFile::exists(m_folder + QLatin1Char('/') + checked))
            QVERIFY(writeBytes(m_folder + QLatin1Char('/') + checked, "x"));
    }
    StepAction *step = document.page(1)->steps().first();
    step->setProperty("step.image.file", imageFile);

    QVERIFY(document.removeStep(step));
    QCOMPARE(document.stepCount(), 0);
    // A link counts as still present even where exists() follows it to a missing or present
    // target, hence the isSymLink check as well.
    if (!checked.isEmpty())
        QCOMPARE(QFileInfo(m_folder + QLatin1Char('/') + checked).exists() ||
                     QFileInfo(m_folder + QLatin1Char('/') + checked).isSymLink(),
                 !removed);
    // Removing a step never takes the project file along.
    QVERIFY(QFile::exists(projectFile()));
}

void TestDocument::stepImageIsWrittenIntoItsScreen()
{
    Document document;
    fill(document, {0, 1});
    StepAction *step = document.page(2)->steps().first();
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));

    {
        // A screen folder that takes no file: nothing is named on the step.
        LockedPath lock(m_folder + QStringLiteral("/Screen002"));
        QVERIFY(lock.isLocked());
        QVERIFY(!document.writeStepImage(step, image));
        QVERIFY(document.lastErrorText().contains(QStringLiteral("Screen002")));
        QVERIFY(step->property("step.image.file").toString().isEmpty());
    }
    // A null image is refused as well, with no file named.
    QVERIFY(!document.writeStepImage(step, QImage()));
    QVERIFY(step->property("step.image.file").toString().isEmpty());

    QVERIFY2(document.writeStepImage(step, image), qPrintable(document.lastErrorText()));
    const QString name = step->property("step.image.file").toString();
    QVERIFY(StepAction::isImageFileName(name));
    // The image's width and height are recorded on the step beside its file name.
    QCOMPARE(step->property("step.image.width").toInt(), 64);
    QCOMPARE(step->property("step.image.height").toInt(), 48);
    const QImage written(m_folder + QStringLiteral("/Screen002/") + name);
    QCOMPARE(written.size(), image.size());
    QCOMPARE(QByteArray(QImageReader(m_folder + QStringLiteral("/Screen002/") + name).format()),
             QByteArray("jpeg"));
    // Quality 100: the colour comes back all but exactly.
    const QColor centre = written.pixelColor(32, 24);
    QVERIFY2(std::abs(centre.red() - 200) <= 2 && centre.green() <= 2, qPrintable(centre.name()));

    // Removing the step takes the written image along.
    QVERIFY(document.removeStep(step));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Screen002/") + name));
}

void TestDocument::removePageMovesLaterScreens()
{
    Document document;
    // Screen 2 holds steps 3-4; a jump on screen 4 to step 2 stays, one to step 4 becomes next, one
    // to step 6 moves to 4.
    fill(document, {2, 2, 1, 1}, {{6, {2, 4, 6}}, {1, {5}}});
    QVERIFY(document.save());

    // Screen003 and Screen004 are renamed down by one; page.txt shows that each content moved with
    // its folder.
    QVERIFY(document.removePage(2));
    QCOMPARE(document.pageCount(), 3);
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002", "Screen003"}));
    QCOMPARE(readBytes(m_folder + "/Screen002/page.txt"), QByteArray("screen 3"));
    QCOMPARE(readBytes(m_folder + "/Screen003/page.txt"), QByteArray("screen 4"));
    // Number, display name and folder name are all renumbered to match each page's new place.
    for (int number = 1; number <= 3; ++number) {
        QCOMPARE(document.page(number)->number(), number);
        QCOMPARE(document.page(number)->name(), DocumentPage::screenName(number));
        QCOMPARE(document.page(number)->folder(), DocumentPage::screenFolderName(number));
    }
    QCOMPARE(stepSummary(document), (Summary{{1, {3}}, {2, {}}, {3, {}}, {4, {2, 0, 4}}}));

    Document reloaded;
    reloaded.setFolderPath(m_folder);
    QVERIFY(reloaded.load());
    // The reloaded document has the same steps and jumps, so the removal reached the file.
    QCOMPARE(stepSummary(reloaded), stepSummary(document));
    QCOMPARE(reloaded.page(3)->folder(), QStringLiteral("Screen003"));

    // Numbers 0 and 4 lie outside the three remaining screens and change nothing.
    QVERIFY(!document.removePage(0));
    QVERIFY(!document.removePage(4));
    QCOMPARE(document.pageCount(), 3);
}

void TestDocument::removePageRestoresWhenAFolderCannotMove()
{
    // Runs only as root, the case the skip message names.
    if (geteuid() != 0)
        QSKIP("Only the immutable attribute keeps a folder from being renamed");
    Document document;
    fill(document, {1, 1, 1, 1});
    QVERIFY(document.save());
    const QByteArray fileBefore = readBytes(projectFile());
    const Summary stepsBefore = stepSummary(document);
    {
        // Removing screen 2 has to rename Screen003 and Screen004; Screen004 cannot move, so the
        // removal must fail and put back whatever it already moved.
        LockedPath lock(m_folder + "/Screen004");
        QVERIFY(lock.isLocked());
        QVERIFY(!document.removePage(2));
    }
    QVERIFY(!document.lastErrorText().isEmpty());
    QCOMPARE(document.pageCount(), 4);
    QCOMPARE(stepSummary(document), stepsBefore);
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002", "Screen003", "Screen004"}));
    // Each folder still holds its own screen's page.txt, and the project file stays byte for byte
    // as before.
    for (int number = 1; number <= 4; ++number) {
        QCOMPARE(readBytes(m_folder + QStringLiteral("/Screen%1/page.txt").arg(number, 3, 10, QChar('0'))),
                 QStringLiteral("screen %1").arg(number).toUtf8());
        QCOMPARE(document.page(number)->folder(), DocumentPage::screenFolderName(number));
    }
    QCOMPARE(readBytes(projectFile()), fileBefore);
}

void TestDocument::duplicatePageInsertsCopyAfterSource()
{
    Document document;
    // Screen 2 holds steps 2-4: step 2 jumps to 3 (inside the screen: the copy jumps to its own copy),
    // step 4 jumps back to 1 (stays everywhere) and on to 5 (moves behind the copy); step 6 on
    // screen 3 jumps back to 2.
    fill(document, {1, 3, 2}, {{2, {3}}, {4, {1, 5}}, {6, {2}}});
    // A file in a subfolder checks that the copy takes the whole folder tree.
    QVERIFY(writeBytes(m_folder + "/Screen002/assets/clip.mp4", "video"));
    QVERIFY(document.save());

    QVERIFY(document.duplicatePage(2));
    QCOMPARE(document.pageCount(), 4);
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002", "Screen003", "Screen004"}));
    QCOMPARE(readBytes(m_folder + "/Screen003/page.txt"), QByteArray("screen 2"));
    QCOMPARE(readBytes(m_folder + "/Screen003/assets/clip.mp4"), QByteArray("video"));
    QCOMPARE(readBytes(m_folder + "/Screen004/page.txt"), QByteArray("screen 3"));
    QCOMPARE(document.page(3)->name(), QStringLiteral("Screen 003"));
    QCOMPARE(document.page(4)->folder(), QStringLiteral("Screen004"));
    // The copy is inserted as screen 3 with steps 5 to 7, and the old screen 3 becomes steps 8 and
    // 9. Step 4's jump to 5 moves to 8, the copy of step 2 jumps to its own copy 6, and the old
    // step 6, now 9, keeps its jump to 2.
    QCOMPARE(
        stepSummary(document),
        (Summary{
            {1, {}}, {2, {3}}, {3, {}}, {4, {1, 8}}, {5, {6}}, {6, {}}, {7, {1, 8}}, {8, {}}, {9, {2}}}));
    // The copy gets a new creation date and no modify date; the file stores the missing modify
    // date as null.
    QVERIFY(document.page(3)->property(DocumentPage::CreationDateKey).toDateTime().isValid());
    QVERIFY(!document.page(3)->property(DocumentPage::ModifyDateKey).toDateTime().isValid());

    const QJsonArray pages = readJson(projectFile()).value("pages").toArray();
    QCOMPARE(pages.size(), 4);
    const QJsonObject copySettings = pages.at(2).toObject().value("settings").toObject();
    QVERIFY(copySettings.value("document.page.modify.date").isNull());
    QCOMPARE(copySettings.value("document.page.number").toInt(), 3);
}

void TestDocument::duplicatePageOutOfRangeChangesNothing_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 3;
    // Screen 2's folder is a link: copying through it would copy a folder from elsewhere.
    QTest::newRow("folder is a link") << 2;
}

void TestDocument::duplicatePageOutOfRangeChangesNothing()
{
    QFETCH(int, number);
    Document document;
    fill(document, {1, 1});
    const QString outside = projectsFolderPath() + "outside";
    // Screen002 is moved out and replaced by a link to it; the link row duplicates it, and the
    // other rows use numbers out of range.
    QVERIFY(QDir(m_folder + "/Screen002").rename(m_folder + "/Screen002", outside));
    QVERIFY(QFile::link(outside, m_folder + "/Screen002"));
    QVERIFY(!document.duplicatePage(number));
    QCOMPARE(document.pageCount(), 2);
    // A refused duplicate writes no project file and makes no new folder.
    QVERIFY(!QFile::exists(projectFile()));
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002"}));
}

void TestDocument::duplicatePageRestoresWhenCopyFails()
{
    Document document;
    fill(document, {1, 1, 1});
    // A 64 KiB index.html cannot be copied under a 1024-byte file limit, so duplicating screen 1
    // fails partway.
    QVERIFY(writeBytes(m_folder + "/Screen001/index.html", QByteArray(64 * 1024, 'h')));
    QVERIFY(document.save());
    const QByteArray fileBefore = readBytes(projectFile());
    {
        FileSizeLimit limit(1024);
        QVERIFY(!document.duplicatePage(1));
    }
    QVERIFY(!document.lastErrorText().isEmpty());
    // Page count, steps, folder names and contents and the project file are all as before.
    QCOMPARE(document.pageCount(), 3);
    QCOMPARE(stepSummary(document), (Summary{{1, {}}, {2, {}}, {3, {}}}));
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002", "Screen003"}));
    QCOMPARE(readBytes(m_folder + "/Screen002/page.txt"), QByteArray("screen 2"));
    QCOMPARE(readBytes(m_folder + "/Screen003/page.txt"), QByteArray("screen 3"));
    QCOMPARE(document.page(3)->folder(), QStringLiteral("Screen003"));
    QCOMPARE(readBytes(projectFile()), fileBefore);
}

void TestDocument::resetPageEmptiesScreen()
{
    Document document;
    // Screens hold steps 1, 2-3 and 4, and step 4 jumps to 1, 2, 3 and 4. Resetting screen 2
    // removes steps 2 and 3: step 4 becomes 2, and its jumps become {1, 0, 0, 2}.
    fill(document, {1, 2, 1}, {{4, {1, 2, 3, 4}}});
    DocumentPage *screen = document.resetPage(2);
    QCOMPARE(screen, document.page(2));
    QCOMPARE(screen->stepCount(), 0);
    // The screen folder is kept but emptied.
    QVERIFY(QFileInfo(m_folder + "/Screen002").isDir());
    QVERIFY(QDir(m_folder + "/Screen002").isEmpty());
    QCOMPARE(stepSummary(document), (Summary{{1, {}}, {2, {1, 0, 0, 2}}}));
    QVERIFY(QFile::exists(projectFile()));
    // A number with no screen gives null.
    QCOMPARE(document.resetPage(9), nullptr);
}

// How a capture is made to fail or to meet a link: a file size limit stops the first or the second
// file, or a link stands where the screen folder goes.
enum class CaptureTrouble { None, FullDiskOnFirstFile, FullDiskOnSecondFile, ScreenFolderIsALink };
Q_DECLARE_METATYPE(CaptureTrouble)

void TestDocument::capturedScreenIsWrittenWholeOrNotAtAll_data()
{
    QTest::addColumn<CaptureTrouble>("trouble");
    QTest::addColumn<bool>("written");
    QTest::newRow("written") << CaptureTrouble::None << true;
    QTest::newRow("disk full on index.html") << CaptureTrouble::FullDiskOnFirstFile << false;
    QTest::newRow("disk full on index_to_upload.html") << CaptureTrouble::FullDiskOnSecondFile << false;
    // A link left where the new screen's folder goes is removed as a link, never written through.
    QTest::newRow("screen folder is a link") << CaptureTrouble::ScreenFolderIsALink << true;
}

void TestDocument::capturedScreenIsWrittenWholeOrNotAtAll()
{
    QFETCH(CaptureTrouble, trouble);
    QFETCH(bool, written);

    Document document;
    fill(document, {1});
    const QString outside = projectsFolderPath() + "outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeBytes(outside + "/index.html", "not ours"));
    if (trouble == CaptureTrouble::ScreenFolderIsALink)
        QVERIFY(QFile::link(outside, m_folder + "/Screen002"));

    DocumentPage *screen = document.createPage();
    // The capture for screen 2 is begun before its files are written.
    QVERIFY(document.beginScreenCapture(2));
    // index.html is 20 KiB and index_to_upload.html 100 KiB, so a 9 KiB limit stops the first
    // file, and a 50 KiB limit lets the first through and stops the second.
    const QString html = QString(20 * 1024, QLatin1Char('h'));
    const QString upload = QString(100 * 1024, QLatin1Char('u'));
    QString error;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (trouble == CaptureTrouble::FullDiskOnFirstFile)
            limit = std::make_unique<FileSizeLimit>(9 * 1024);
        else if (trouble == CaptureTrouble::FullDiskOnSecondFile)
            limit = std::make_unique<FileSizeLimit>(50 * 1024);
        QCOMPARE(takeCapture(document, CaptureKind::NewScreen, 2, html, upload, "color: red", &error),
                 written);
    }
    // The link's target folder is never written through.
    QCOMPARE(readBytes(outside + "/index.html"), QByteArray("not ours"));
    // The capture folder is gone whether or not the capture was taken.
    QVERIFY(!QFileInfo::exists(document.captureFolderPath(2)));
    if (!written) {
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(m_folder + "/Screen002"));
        // A failed capture leaves no screen folder and no folder name on the new page.
        QVERIFY(screen->folder().isEmpty());
        return;
    }
    QVERIFY(!QFileInfo(m_folder + "/Screen002").isSymLink());
    // Both files carry the screens' content policy ahead of the page.
    QCOMPARE(readBytes(m_folder + "/Screen002/index.html"), ScreenPolicy::withPolicy(html.toUtf8()));
    QCOMPARE(readBytes(m_folder + "/Screen002/index_to_upload.html"),
             ScreenPolicy::withPolicy(upload.toUtf8()));
    QCOMPARE(screen->folder(), QStringLiteral("Screen002"));
    // The root style passed to the adopt call is kept on the page.
    QCOMPARE(screen->property(DocumentPage::RootStyleKey).toString(), QStringLiteral("color: red"));
}

void TestDocument::replacementKeepsTheOldScreenUntilItIsComplete_data()
{
    QTest::addColumn<CaptureTrouble>("trouble");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("replaced") << CaptureTrouble::None << true;
    QTest::newRow("disk full on index.html") << CaptureTrouble::FullDiskOnFirstFile << false;
    QTest::newRow("disk full on index_to_upload.html") << CaptureTrouble::FullDiskOnSecondFile << false;
    QTest::newRow("screen folder is a link") << CaptureTrouble::ScreenFolderIsALink << true;
}

void TestDocument::replacementKeepsTheOldScreenUntilItIsComplete()
{
    QFETCH(CaptureTrouble, trouble);
    QFETCH(bool, replaced);

    Document document;
    // The same screens and jumps as resetPageEmptiesScreen, so a successful replacement ends with
    // the same summary.
    fill(document, {1, 2, 1}, {{4, {1, 2, 3, 4}}});
    const QString outside = projectsFolderPath() + "outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeBytes(outside + "/page.txt", "not ours"));
    // In the link row, Screen002 becomes a link to the outside folder, so the old page written
    // next lands there.
    if (trouble == CaptureTrouble::ScreenFolderIsALink) {
        QVERIFY(QDir(m_folder + "/Screen002").removeRecursively());
        QVERIFY(QFile::link(outside, m_folder + "/Screen002"));
    }
    QVERIFY(writeBytes(m_folder + "/Screen002/index.html", "old page"));
    const QMap<QString, QByteArray> before = snapshot(m_folder);
    const Summary stepsBefore = stepSummary(document);
    QVERIFY(document.beginScreenCapture(2));

    const QString html = QString(20 * 1024, QLatin1Char('h'));
    const QString upload = QString(100 * 1024, QLatin1Char('u'));
    QString error;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (trouble == CaptureTrouble::FullDiskOnFirstFile)
            limit = std::make_unique<FileSizeLimit>(9 * 1024);
        else if (trouble == CaptureTrouble::FullDiskOnSecondFile)
            limit = std::make_unique<FileSizeLimit>(50 * 1024);
        QCOMPARE(takeCapture(document, CaptureKind::Replacement, 2, html, upload, QString(), &error),
                 replaced);
    }
    QCOMPARE(screenFolders(m_folder), (QStringList{"Screen001", "Screen002", "Screen003"}));
    if (!replaced) {
        QVERIFY(!error.isEmpty());
        // A failed replacement leaves every file, the old page included, and every step as it was.
        QCOMPARE(snapshot(m_folder), before);
        QCOMPARE(stepSummary(document), stepsBefore);
        return;
    }
    QCOMPARE(readBytes(outside + "/page.txt"), QByteArray("not ours"));
    QVERIFY(!QFileInfo(m_folder + "/Screen002").isSymLink());
    // After the replacement the folder holds only the two new files: the old page.txt is gone with
    // the screen's steps.
    QCOMPARE(QDir(m_folder + "/Screen002").entryList(QDir::Files | QDir::Hidden),
             (QStringList{"index.html", "index_to_upload.html"}));
    QCOMPARE(readBytes(m_folder + "/Screen002/index_to_upload.html"),
             ScreenPolicy::withPolicy(upload.toUtf8()));
    QCOMPARE(document.page(2)->stepCount(), 0);
    QCOMPARE(stepSummary(document), (Summary{{1, {}}, {2, {1, 0, 0, 2}}}));
    QVERIFY(document.page(2)->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    // In the link row, the old page is still in the outside folder: the link was replaced by a
    // real folder, not written through.
    if (trouble == CaptureTrouble::ScreenFolderIsALink)
        QCOMPARE(readBytes(outside + "/index.html"), QByteArray("old page"));
}

void TestDocument::fontsAndPublishedAddress()
{
    Document document;
    fill(document, {1, 1});
    StepAction *first = document.page(1)->steps().first();
    first->addCustomButton("Next", "next");
    first->flow()->customButtons().first()->setProperty("font", "Lora");
    first->addDefaultTextItem();
    first->textItems().first()->setFont("Oswald");
    StepAction *second = document.page(2)->steps().first();
    second->addCustomButton("Next", "next");
    second->flow()->customButtons().first()->setProperty("font", "");
    second->addInputFieldItem();
    second->inputFieldItems().first()->setFont("Lora");
    // The list keeps repeats and the empty font name.
    QCOMPARE(document.usedFonts(), (QStringList{"Lora", "Oswald", "", "Lora"}));

    const QRegularExpression withNumber(
        QStringLiteral("^https://127\\.0\\.0\\.1/demo/index\\.html\\?r=(\\d+)$"));
    document.setProperty("document.publish.url", "https://127.0.0.1/demo/index.html");
    // Each call must add ?r= with a number of at most 100 to the stored address; it is checked
    // over 50 calls.
    for (int n = 0; n < 50; ++n) {
        const QRegularExpressionMatch match = withNumber.match(document.publishedUrl());
        QVERIFY(match.hasMatch());
        QVERIFY(match.captured(1).toInt() <= 100);
    }
    document.setProperty("document.publish.url", QString());
    // With no stored address, only the query part is returned.
    QVERIFY(QRegularExpression("^\\?r=\\d+$").match(document.publishedUrl()).hasMatch());
}

void TestDocument::screenFolderOutsideTheProjectRefusesTheFile_data()
{
    QTest::addColumn<QJsonValue>("folder"); // the second screen's "document.page.folder"; undefined: none
    // What the second screen's folder on disk is made: "" a plain folder, else a symbolic link to a folder
    // outside the library ("outside"), to the first screen's folder ("Screen001") or to nothing ("missing").
    QTest::addColumn<QString>("linkTo");
    QTest::addColumn<bool>("refused");
    QTest::newRow("as written") << QJsonValue("Screen002") << "" << false;
    // Four digits, a missing key or an empty name still load.
    QTest::newRow("four digits") << QJsonValue("Screen1000") << "" << false;
    QTest::newRow("not set yet") << QJsonValue(QJsonValue::Undefined) << "" << false;
    QTest::newRow("empty") << QJsonValue("") << "" << false;
    // Dots inside a name are allowed; ".", "..", separators, a backslash and absolute paths are
    // refused.
    QTest::newRow("dots inside a name") << QJsonValue("..Screen002") << "" << false;
    QTest::newRow("parent folder") << QJsonValue("..") << "" << true;
    QTest::newRow("below the parent folder") << QJsonValue("../x") << "" << true;
    QTest::newRow("far above") << QJsonValue("../../../../tmp") << "" << true;
    QTest::newRow("absolute path") << QJsonValue("/tmp/x") << "" << true;
    QTest::newRow("this folder") << QJsonValue(".") << "" << true;
    QTest::newRow("a folder's folder") << QJsonValue("Screen002/x") << "" << true;
    QTest::newRow("backslash") << QJsonValue("..\\x") << "" << true;
    // The name as written, but the folder on disk is a link: outside, to another screen or to
    // nothing, each is refused.
    QTest::newRow("link to a folder outside") << QJsonValue("Screen002") << "outside" << true;
    QTest::newRow("link to another screen") << QJsonValue("Screen002") << "Screen001" << true;
    QTest::newRow("link to nothing") << QJsonValue("Screen002") << "missing" << true;
}

// A project file edited by hand to name a screen folder outside the project, or whose screen folder is a
// link, is refused whole and set aside, so that nothing of it is shown, written, built or published
// through it; names the program writes still load.
void TestDocument::screenFolderOutsideTheProjectRefusesTheFile()
{
    QFETCH(QJsonValue, folder);
    QFETCH(QString, linkTo);
    QFETCH(bool, refused);
    {
        Document written;
        fill(written, {1, 1});
        QVERIFY(written.save());
    }
    QJsonObject file = readJson(projectFile());
    QJsonArray pages = file.value("pages").toArray();
    QJsonObject page = pages.at(1).toObject();
    QJsonObject settings = page.value("settings").toObject();
    // An undefined value removes the folder key; any other value replaces it.
    if (folder.isUndefined())
        settings.remove(DocumentPage::FolderKey);
    else
        settings.insert(DocumentPage::FolderKey, folder);
    page.insert("settings", settings);
    pages.replace(1, page);
    file.insert("pages", pages);
    QVERIFY(writeStoreFile(projectFile(), file));
    const QByteArray edited = readBytes(projectFile());

    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(writeBytes(outside.filePath("index.html"), "<html>another site</html>"));
    if (!linkTo.isEmpty()) {
        const QString screen = m_folder + "/Screen002";
        QVERIFY(QDir(screen).removeRecursively());
        const QString target = linkTo == "outside"   ? outside.path()
                               : linkTo == "missing" ? outside.filePath("gone")
                                                     : m_folder + "/" + linkTo;
        QVERIFY(QFile::link(target, screen));
    }

    Document document;
    document.setFolderPath(m_folder);
    // load succeeds exactly when the row is not refused.
    QCOMPARE(document.load(), !refused);
    if (!refused) {
        QCOMPARE(document.pageCount(), 2);
        // An accepted file is left byte for byte as edited.
        QCOMPARE(readBytes(projectFile()), edited);
        return;
    }
    // A refused file loads no page and is moved aside with its bytes kept, and the error names the
    // folder value.
    QCOMPARE(document.pageCount(), 0);
    QVERIFY(!QFile::exists(projectFile()));
    QVERIFY(!document.movedAsidePath().isEmpty());
    QCOMPARE(readBytes(document.movedAsidePath()), edited);
    QVERIFY2(document.lastErrorText().contains(folder.toString()), qPrintable(document.lastErrorText()));
    // Nothing was written into the outside folder.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"index.html"});
}

void TestDocument::unfitScreenPageIsSetAside_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("setAside");
    for (const auto &shape : TestSupport::unfitFileShapes()) {
        // A page past the size bound is a plain file: it stays, and whoever shows it tells its size.
        QTest::newRow(qPrintable(shape.first)) << shape.first << shape.second << (shape.first != "sparse");
    }
    // A link costs its own screen, never the project file: the link goes, what it leads to stays.
    QTest::newRow("link to a file outside") << "link outside"
                                            << "it is a link" << true;
    QTest::newRow("link to another screen's page") << "link screen"
                                                   << "it is a link" << true;
    QTest::newRow("link to nothing") << "link nowhere"
                                     << "it is a link" << true;
}

// A screen's page that is a link, a FIFO or a device is never opened (the editor and the publication
// would show another file, wait or run out of memory): it is set aside and told, the demo and its other
// screens open. One past the size bound stays where it is. Only the screen pays, never the project file.
void TestDocument::unfitScreenPageIsSetAside()
{
    QFETCH(QString, shape);
    QFETCH(QString, reason);
    QFETCH(bool, setAside);
    {
        Document written;
        fill(written, {1, 1});
        QVERIFY(written.save());
    }
    const QString page = m_folder + "/Screen002/index.html";
    QVERIFY(writeBytes(m_folder + "/Screen001/index.html", "<html>first</html>"));
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.filePath("index.html"), "<html>another site</html>"));
    if (shape.startsWith("link ")) {
        const QString target = shape == "link outside"  ? outside.filePath("index.html")
                               : shape == "link screen" ? m_folder + "/Screen001/index.html"
                                                        : outside.filePath("gone.html");
        QFile::remove(page);
        QVERIFY(QFile::link(target, page));
    } else {
        // The unfit shape is made against the screen page size bound, so the sparse shape is one
        // byte past it.
        QVERIFY(TestSupport::makeUnfitFile(page, shape, StoreFileLimit::kScreenPage));
    }
    const QByteArray project = readBytes(projectFile());

    Document document;
    document.setFolderPath(m_folder);
    QVERIFY2(document.load(), qPrintable(document.lastErrorText()));
    QCOMPARE(document.pageCount(), 2);
    QCOMPARE(document.page(2)->stepCount(), 1);
    QCOMPARE(document.screenPageNotices().size(), setAside ? 1 : 0);
    if (setAside) {
        QVERIFY2(document.screenPageNotices().first().contains(reason),
                 qPrintable(document.screenPageNotices().first()));
        // The page is gone from its name, whatever it was, and exactly one index.html.unreadable-*
        // entry holds it; QDir::System lets links, FIFOs and devices be listed.
        QVERIFY(!QFileInfo::exists(page) && !QFileInfo(page).isSymLink());
        QCOMPARE(QDir(m_folder + "/Screen002")
                     .entryList({"index.html.unreadable-*"}, QDir::Files | QDir::System)
                     .size(),
                 1);
    } else {
        // The sparse page stays, one byte past the bound.
        QCOMPARE(QFileInfo(page).size(), StoreFileLimit::kScreenPage + 1);
    }
    QCOMPARE(readBytes(m_folder + "/Screen001/index.html"), QByteArray("<html>first</html>"));
    QCOMPARE(readBytes(outside.filePath("index.html")), QByteArray("<html>another site</html>"));
    QCOMPARE(readBytes(projectFile()), project);
    // The project file is never set aside and stays byte for byte as before.
    QVERIFY(QDir(m_folder).entryList({"project.json.unreadable-*"}, QDir::Files).isEmpty());
}

void TestDocument::unfitThumbnailIsSkipped_data()
{
    QTest::addColumn<QString>("shape");
    for (const auto &shape : TestSupport::unfitFileShapes())
        QTest::newRow(qPrintable(shape.first)) << shape.first;
}

// A thumbnail that is no plain picture file of bounded size is skipped at once: the project opens (the
// library and the editor wait for this load), with no picture for that screen, and the file stays.
void TestDocument::unfitThumbnailIsSkipped()
{
    QFETCH(QString, shape);
    {
        Document written;
        fill(written, {1, 1});
        QImage thumbnail(8, 6, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        written.page(1)->setProperty(DocumentPage::ThumbnailKey, thumbnail);
        QVERIFY(written.save());
    }
    const QString thumbnail = m_folder + "/Screen002/thumbnail.png";
    QVERIFY(QDir().mkpath(m_folder + "/Screen002"));
    QVERIFY(TestSupport::makeUnfitFile(thumbnail, shape, StoreFileLimit::kPicture));
    // The device's mode is recorded so the final check can show the load left it alone.
    const QString device = TestSupport::unfitDeviceOf(thumbnail);
    const int deviceMode = TestSupport::modeOf(device);

    Document document;
    document.setFolderPath(m_folder);
    // A load held by the FIFO is let go after a while, so that the test fails rather than hangs.
    TestSupport::FifoRelease fifoRelease(thumbnail);
    const bool loaded = document.load();
    // stop reports whether it had to release a waiting open, which would mean the load waited on
    // the FIFO.
    QVERIFY2(!fifoRelease.stop(), "the project's load waited on its thumbnail");
    QVERIFY(loaded);
    QCOMPARE(document.pageCount(), 2);
    QVERIFY(!document.page(1)->property(DocumentPage::ThumbnailKey).value<QImage>().isNull());
    // Screen 1 gets its thumbnail; screen 2 gets none.
    QVERIFY(document.page(2)->property(DocumentPage::ThumbnailKey).value<QImage>().isNull());
    // The unfit thumbnail is left in place.
    QVERIFY(QFileInfo::exists(thumbnail) || QFileInfo(thumbnail).isSymLink());
    QCOMPARE(TestSupport::modeOf(device), deviceMode);
}

QTEST_GUILESS_MAIN(TestDocument)
#include "TestDocument.moc"
