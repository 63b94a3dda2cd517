/*
 * Qt tests for the widget theme list and its single themes: constructor defaults, the built-in
 * JSON resource checked against a tab-separated table, name sorting, reading colour text, handling
 * of missing or broken files, and installing the built-in file. initTestCase fixes the themes file
 * path under a temporary home, and init deletes that file and any moved-aside copies, so every
 * test starts with no file. Tests that need one either install the built-in resource or write
 * their own JSON through themesFile. Data-driven tests pair a _data slot that adds rows with a
 * slot that fetches one row per run.
 */
#include "TestFiles.h"
#include "TestHome.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "model/WidgetThemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <type_traits>

// Nothing may change a loaded theme: the list hands out const themes only.
static_assert(std::is_same_v<decltype(std::declval<WidgetThemes>().item(1)), const WidgetThemeSettings *>);
// themes() must return const pointers too, so sorting or listing the themes cannot become a way to
// edit one.
static_assert(
    std::is_same_v<decltype(std::declval<WidgetThemes>().themes()), QList<const WidgetThemeSettings *>>);

using TestSupport::readBytes;
using TestSupport::writeFile;

namespace {

QByteArray themesFile(const QJsonArray &themes)
{
    return QJsonDocument(QJsonObject{{"copyright", storeCopyrightText()}, {"widgets.themes", themes}})
        .toJson();
}

// One data line of the themes table: the setting key, its kind (colour, integer, boolean, or
// anything else compared as text) and its cells.
struct TableRow
{
    QString key;
    QString kind;
    QStringList values; // one per theme id, from 1
};

// The table the built-in themes file is generated from.
QList<TableRow> themesTable()
{
    // Returns an empty list if the table cannot be opened, which then fails the row count check in
    // initTestCase rather than passing with no rows.
    QList<TableRow> rows;
    QFile file(QStringLiteral(QUILLET_THEMES_TABLE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    bool header = true;
    while (!file.atEnd()) {
        // readLine keeps the line end, so one character is chopped before the tab split; otherwise
        // the last cell would carry the newline.
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        // Blank and '#' lines are skipped before the header test, so comment lines above the
        // header are not mistaken for it.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (header) {
            header = false;
            continue;
        }
        const QStringList cells = line.split('\t');
        // The first two cells are the key and kind; every remaining cell is a value, with the
        // column position giving the theme id minus one.
        rows.append({cells.at(0), cells.at(1), cells.mid(2)});
    }
    return rows;
}

// Collects names in the order themes() hands them out, which is what the sorting checks compare
// against.
QStringList themeNames(const WidgetThemes &themes)
{
    QStringList names;
    for (const WidgetThemeSettings *theme : themes.themes())
        names.append(theme->name());
    return names;
}

} // namespace

class TestWidgetThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void constructorDefaults_data();
    void constructorDefaults();
    void builtInFileHasFifteenCompleteThemes();
    void builtInThemesMatchTable_data();
    void builtInThemesMatchTable();
    void themesAreSortedByName();
    void colourText_data();
    void colourText();
    void highlightIsHalfTransparent();
    void missingMembersKeepDefaults();
    void loadCases_data();
    void loadCases();
    void loadingLeavesFileUntouchedAndReplacesList();
    void installKeepsOthersFromWriting();

private:
    // Path of the themes file, set once in initTestCase and used by every test to write, read or
    // delete it.
    QString m_path;
};

void TestWidgetThemes::initTestCase()
{
    // Checked first, because init and several tests delete and overwrite files under the home
    // folder.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(makePath(projectsFolderPath()));
    m_path = WidgetThemes::filePath();
    QCOMPARE(m_path, QDir::cleanPath(QDir::homePath() + "/Quillet Projects/widget_themes.json"));
    // The table's row count is pinned so a row lost to a parsing change shows up here instead of
    // as fewer data rows.
    QCOMPARE(themesTable().size(), 34);
}

void TestWidgetThemes::init()
{
    // A broken file is renamed with an "unreadable-" suffix by load, so those copies are removed
    // too; otherwise a later test could find a stale aside file.
    QFile::remove(m_path);
    QDir root(projectsFolderPath());
    for (const QString &aside : root.entryList({"widget_themes.json.unreadable-*"}, QDir::Files))
        QVERIFY(root.remove(aside));
}

// Lists all 33 look keys; the two with an invalid expected value have no default, which is why the
// constructor yields 31 dynamic properties.
void TestWidgetThemes::constructorDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected"); // invalid: the key has no default

    // Builds an expected colour with alpha set as a fraction, so defaults like the 0.3 shadow
    // colour compare with their alpha included.
    const auto colour = [](int r, int g, int b, float alpha = 1.0f) {
        QColor c(r, g, b);
        c.setAlphaF(alpha);
        return QVariant(c);
    };
    const QVariant white = colour(255, 255, 255);
    const QList<QPair<const char *, QVariant>> rows = {
        {"box.corner.radius", 10},
        {"box.style.fill.color", white},
        {"box.style.stroke.color", white},
        {"box.style.stroke.size", 0},
        {"box.drop.shadow", QVariant()},
        {"box.drop.shadow.color", colour(0, 0, 0, 0.3f)},
        {"box.progressbar", true},
        {"box.progressbar.type", QString("bar")},
        {"box.progressbar.color.complete", colour(96, 254, 83)},
        {"box.progressbar.color.incomplete", colour(190, 182, 182)},
        {"box.media.image.width", QString("300 px")},
        {"box.media.image.box.width", QString("320 px")},
        {"box.media.image.frame.corners", 0},
        {"box.media.image.frame.stroke.opacity", 0},
        {"box.media.image.frame.stroke.weight", 0},
        {"box.media.video.width", QString("370 px")},
        {"box.media.video.box.width", QString("400 px")},
        {"box.media.video.frame.corners", 0},
        {"box.media.video.frame.stroke.opacity", 0},
        {"box.media.video.frame.stroke.weight", 0},
        {"box.pulse.color", colour(96, 137, 247)},
        {"background.highlight", colour(255, 255, 255, 0.5f)},
        {"input.fill.color", colour(230, 238, 242)},
        {"input.stroke.color", white},
        {"input.inside.color", colour(17, 17, 17)},
        {"input.font", QVariant()},
        {"flow.font", QString("Montserrat")},
        {"flow.font.color", white},
        {"flow.fill.color", colour(254, 99, 69)},
        {"flow.stroke.color", white},
        {"text.item.font", QString("Montserrat")},
        {"text.item.font.size", 12},
        {"text.item.font.color", colour(0, 0, 0)},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << row.first << row.second;
}

void TestWidgetThemes::constructorDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const WidgetThemeSettings theme;
    // A freshly constructed theme has neither id nor name; those properties appear only after
    // loading.
    QCOMPARE(theme.dynamicPropertyNames().size(), 31);
    QVERIFY(!theme.property("id").isValid());
    QVERIFY(!theme.property("name").isValid());
    const QVariant actual = theme.property(key.toUtf8().constData());
    if (!expected.isValid()) {
        QVERIFY(!actual.isValid());
    } else if (expected.typeId() == QMetaType::QColor) {
        QCOMPARE(actual.typeId(), int(QMetaType::QColor));
        // Compares the packed ARGB value, so alpha must match and only the colour value counts,
        // not how the QColor stores it.
        QCOMPARE(actual.value<QColor>().rgba(), expected.value<QColor>().rgba());
    } else {
        QCOMPARE(actual, expected);
    }
}

void TestWidgetThemes::builtInFileHasFifteenCompleteThemes()
{
    const QJsonObject root =
        QJsonDocument::fromJson(readBytes(":/files/Resources/widget_themes.json")).object();
    // QJsonObject keys come back sorted, so this proves the file has exactly these four top-level
    // members and nothing else.
    QCOMPARE(root.keys(), QStringList({"app.version", "copyright", "file.version", "widgets.themes"}));
    QCOMPARE(root.value("app.version").toString(), QString("2.2.0.0"));
    QCOMPARE(root.value("file.version").toString(), QString("1.1"));
    QCOMPARE(root.value("copyright").toString(), storeCopyrightText());

    // File order, which is id order from 1; the list returned by themes() is sorted differently.
    const QStringList fileOrder = {"Citrus Noir",       "Bold Violet Highlight",
                                   "Midnight Accent",   "Emerald Frame",
                                   "Serene Blue Frame", "Bubblegum",
                                   "Lavender",          "Violet",
                                   "Charcoal",          "Electric Indigo",
                                   "Bright Highlight",  "Onyx",
                                   "Cobalt Curve",      "Deep Ocean",
                                   "Evergreen"};
    const QJsonArray themes = root.value("widgets.themes").toArray();
    QCOMPARE(themes.size(), 15);
    // Colours in the shipped file are held to one spelling, lower-case "0x" plus six digits,
    // although the loader accepts looser text.
    const QRegularExpression colourText("^0x[0-9a-f]{6}$");
    for (int i = 0; i < themes.size(); ++i) {
        const QJsonObject theme = themes.at(i).toObject();
        QCOMPARE(theme.value("id").toInt(), i + 1);
        QCOMPARE(theme.value("name").toString(), fileOrder.at(i));
        const QJsonObject settings = theme.value("settings").toObject();
        QCOMPARE(settings.size(), 33);
        for (const QString &key : WidgetThemeSettings::colorKeys())
            QVERIFY2(colourText.match(settings.value(key).toString()).hasMatch(), qPrintable(key));
    }
}

void TestWidgetThemes::builtInThemesMatchTable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");

    // One data row per key and theme, 34 keys times 15 themes; the size check in this data slot
    // stops the run if a table line has a wrong number of cells.
    for (const TableRow &row : themesTable()) {
        QCOMPARE(row.values.size(), 15);
        for (int column = 0; column < row.values.size(); ++column) {
            QTest::addRow("theme %d %s", column + 1, qPrintable(row.key))
                << column + 1 << row.key << row.kind << row.values.at(column);
        }
    }
}

void TestWidgetThemes::builtInThemesMatchTable()
{
    QFETCH(int, id);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, value);

    QVERIFY(WidgetThemes::installBuiltInFile());
    WidgetThemes themes;
    QVERIFY(themes.load());
    // item looks a theme up by its id, not by its position in the sorted list.
    const WidgetThemeSettings *theme = themes.item(id);
    QVERIFY(theme);
    // "id", "name" and the 33 look keys: the file gives every key.
    QCOMPARE(theme->dynamicPropertyNames().size(), 35);

    const QVariant actual = theme->property(key.toUtf8().constData());
    QVERIFY(actual.isValid());
    if (kind == "colour") {
        QCOMPARE(actual.typeId(), int(QMetaType::QColor));
        const QColor colour = actual.value<QColor>();
        // Table cells hold hex without '#', so "#" is added to compare with the lower-case HexRgb
        // name.
        QCOMPARE(colour.name(QColor::HexRgb), "#" + value);
        // Only background.highlight is loaded half transparent; every other colour is opaque.
        QCOMPARE(colour.alpha(), key == "background.highlight" ? 128 : 255);
    } else if (kind == "integer") {
        QVERIFY(actual.canConvert<int>());
        // Compared as numbers so a value read as a double still matches, e.g. 10.0 against the
        // cell "10".
        QCOMPARE(actual.toDouble(), value.toDouble());
    } else if (kind == "boolean") {
        QCOMPARE(actual.typeId(), int(QMetaType::Bool));
        QCOMPARE(actual.toBool(), value == "true");
    } else {
        QCOMPARE(actual.typeId(), int(QMetaType::QString));
        QCOMPARE(actual.toString(), value);
    }
}

void TestWidgetThemes::themesAreSortedByName()
{
    QVERIFY(WidgetThemes::installBuiltInFile());
    WidgetThemes themes;
    QVERIFY(themes.load());
    QCOMPARE(themeNames(themes),
             QStringList({"Bold Violet Highlight", "Bright Highlight", "Bubblegum", "Charcoal", "Citrus Noir",
                          "Cobalt Curve", "Deep Ocean", "Electric Indigo", "Emerald Frame", "Evergreen",
                          "Lavender", "Midnight Accent", "Onyx", "Serene Blue Frame", "Violet"}));
    QList<int> ids;
    for (const WidgetThemeSettings *theme : themes.themes())
        ids.append(theme->id());
    // Ids of the themes in sorted order, e.g. "Bold Violet Highlight" comes first and has id 2.
    QCOMPARE(ids, QList<int>({2, 11, 6, 9, 1, 13, 14, 10, 4, 15, 7, 3, 12, 5, 8}));
    QCOMPARE(themes.item(1)->name(), QString("Citrus Noir"));
    QVERIFY(!themes.item(-1));
    QVERIFY(!themes.item(0));
    QVERIFY(!themes.item(16));

    // Case-sensitive, code unit by code unit: capitals before small letters, an empty name first.
    QVERIFY(writeFile(
        m_path,
        themesFile({QJsonObject{{"id", 1}, {"name", "beta"}}, QJsonObject{{"id", 2}, {"name", "Zeta"}},
                    QJsonObject{{"id", 3}, {"name", "alpha"}}, QJsonObject{{"id", 4}}})));
    // Reloading replaces the built-in list. Theme 4 has no name and sorts first; "Zeta" precedes
    // "alpha" because 'Z' is code 0x5A and 'a' is 0x61.
    QVERIFY(themes.load());
    QCOMPARE(themeNames(themes), QStringList({"", "Zeta", "alpha", "beta"}));
}

void TestWidgetThemes::colourText_data()
{
    // Rows cover prefixes "0x", "0X" and "#", hex case, zero padding of short numbers, and the
    // signed int limit: 0x7fffed00 still fits and keeps its low 24 bits, giving #ffed00, while
    // 0x80000000 exceeds 2147483647 and gives an invalid colour.
    QTest::addColumn<QJsonValue>("text");
    QTest::addColumn<QString>("expected"); // empty: an invalid colour

    QTest::newRow("lower case") << QJsonValue("0xffed00") << "#ffed00";
    QTest::newRow("upper case") << QJsonValue("0xFFED00") << "#ffed00";
    QTest::newRow("upper-case prefix") << QJsonValue("0X5252FE") << "#5252fe";
    QTest::newRow("hash prefix") << QJsonValue("#de479e") << "#de479e";
    QTest::newRow("no prefix keeps every digit") << QJsonValue("ffed00") << "#ffed00";
    QTest::newRow("short number") << QJsonValue("0xff") << "#0000ff";
    QTest::newRow("higher byte ignored") << QJsonValue("0x7fffed00") << "#ffed00";
    QTest::newRow("too large for an int") << QJsonValue("0x80000000") << "";
    QTest::newRow("empty") << QJsonValue("") << "";
    QTest::newRow("prefix only") << QJsonValue("0x") << "";
    QTest::newRow("not hexadecimal") << QJsonValue("0xgg0000") << "";
    QTest::newRow("a number, not a text") << QJsonValue(16777215) << "";
}

void TestWidgetThemes::colourText()
{
    QFETCH(QJsonValue, text);
    QFETCH(QString, expected);

    std::unique_ptr<WidgetThemeSettings> theme(
        WidgetThemeSettings::load(QJsonObject{{"settings", QJsonObject{{"box.pulse.color", text}}}}));
    const QColor colour = theme->property("box.pulse.color").value<QColor>();
    QCOMPARE(colour.isValid(), !expected.isEmpty());
    if (colour.isValid()) {
        QCOMPARE(colour.name(QColor::HexRgb), expected);
        QCOMPARE(colour.alpha(), 255);
    }
    // The free parsing function must agree with what the loader stored; non-text JSON values have
    // no text to compare.
    if (text.isString())
        QCOMPARE(themeColorFromText(text.toString()), colour);
}

void TestWidgetThemes::highlightIsHalfTransparent()
{
    // Theme A reuses one colour text for two keys so that only the key decides the alpha; B has
    // unreadable highlight text; C has no settings at all.
    QVERIFY(writeFile(
        m_path, themesFile({QJsonObject{{"id", 1},
                                        {"name", "A"},
                                        {"settings", QJsonObject{{"background.highlight", "0x123456"},
                                                                 {"box.pulse.color", "0x123456"}}}},
                            QJsonObject{{"id", 2},
                                        {"name", "B"},
                                        {"settings", QJsonObject{{"background.highlight", "nonsense"}}}},
                            QJsonObject{{"id", 3}, {"name", "C"}}})));
    WidgetThemes themes;
    QVERIFY(themes.load());
    const QColor highlight = themes.item(1)->property("background.highlight").value<QColor>();
    QCOMPARE(highlight.name(QColor::HexRgb), QString("#123456"));
    QCOMPARE(highlight.alpha(), 128);
    QCOMPARE(themes.item(1)->property("box.pulse.color").value<QColor>().alpha(), 255);
    // Unreadable text gives an invalid colour rather than falling back to the default.
    QVERIFY(!themes.item(2)->property("background.highlight").value<QColor>().isValid());
    const QColor fallback = themes.item(3)->property("background.highlight").value<QColor>();
    QCOMPARE(fallback.name(QColor::HexRgb), QString("#ffffff"));
    // The default highlight's alpha of 0.5 ends up as 128, the same as for a loaded highlight.
    QCOMPARE(fallback.alpha(), 128);
}

void TestWidgetThemes::missingMembersKeepDefaults()
{
    // The id is given as text, not a number, and "my.key" is not a known look key; both show how
    // load treats members it does not expect.
    std::unique_ptr<WidgetThemeSettings> theme(WidgetThemeSettings::load(
        QJsonObject{{"id", "7"}, {"settings", QJsonObject{{"box.corner.radius", 4}, {"my.key", "mine"}}}}));
    // A text id is not converted; the id becomes 0 and a missing name becomes an empty string, so
    // both properties exist after load even when absent.
    QCOMPARE(theme->property("id"), QVariant(0));
    QCOMPARE(theme->property("name"), QVariant(QString()));
    QCOMPARE(theme->property("box.corner.radius").toInt(), 4);
    // Unknown setting keys are still stored as properties.
    QCOMPARE(theme->property("my.key").toString(), QString("mine"));
    QCOMPARE(theme->property("flow.font").toString(), QString("Montserrat"));
    QCOMPARE(theme->property("box.progressbar.type").toString(), QString("bar"));
    QVERIFY(!theme->property("box.drop.shadow").isValid());
    QVERIFY(!theme->property("input.font").isValid());
}

void TestWidgetThemes::loadCases_data()
{
    // Each row gives the file bytes, the expected load result, the theme count and whether load
    // renames the file aside.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("movedAside");

    QTest::newRow("no file") << QByteArray() << false << 0 << false;
    QTest::newRow("broken JSON") << QByteArray("{\"widgets.themes\": [") << false << 0 << true;
    // A valid object without a themes member loads successfully with zero themes, and only
    // unparseable JSON is moved aside.
    QTest::newRow("no themes member") << QByteArray("{}") << true << 0 << false;
    QTest::newRow("other marker is read alike")
        << QByteArray("{\"copyright\": \"other\", \"widgets.themes\": [{\"id\": 1, \"name\": \"X\"}]}")
        << true << 1 << false;
}

void TestWidgetThemes::loadCases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loaded);
    QFETCH(int, count);
    QFETCH(bool, movedAside);

    // An empty byte array stands for no file at all, since init has already deleted it.
    if (!bytes.isEmpty())
        QVERIFY(writeFile(m_path, bytes));
    WidgetThemes themes;
    QCOMPARE(themes.load(), loaded);
    QCOMPARE(themes.themes().size(), count);
    // The error text is empty exactly when load succeeds.
    QCOMPARE(themes.errorText().isEmpty(), loaded);
    QCOMPARE(!themes.movedAsidePath().isEmpty(), movedAside);
    if (movedAside) {
        // The aside copy holds the broken bytes unchanged.
        QCOMPARE(readBytes(themes.movedAsidePath()), bytes);
        // The next start installs the built-in file again.
        QVERIFY(WidgetThemes::installBuiltInFile());
        QVERIFY(themes.load());
        QCOMPARE(themes.themes().size(), 15);
    }
}

void TestWidgetThemes::loadingLeavesFileUntouchedAndReplacesList()
{
    QVERIFY(WidgetThemes::installBuiltInFile());
    const QByteArray before = readBytes(m_path);
    const QDateTime modified = QFileInfo(m_path).lastModified();

    WidgetThemes themes;
    QVERIFY(themes.load());
    // Loading twice yields 15 themes, not 30, so each load replaces the list instead of appending.
    QVERIFY(themes.load());
    QCOMPARE(themes.themes().size(), 15);
    QCOMPARE(readBytes(m_path), before);
    // Same bytes and modification time: load only reads the file and never rewrites it.
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);

    // A failing load leaves no stale themes behind.
    QVERIFY(QFile::remove(m_path));
    QVERIFY(!themes.load());
    QVERIFY(themes.themes().isEmpty());
    QVERIFY(!themes.item(1));
}

void TestWidgetThemes::installKeepsOthersFromWriting()
{
    QVERIFY(WidgetThemes::installBuiltInFile());
    // With no file present, install writes a byte-for-byte copy of the resource.
    QCOMPARE(readBytes(m_path), readBytes(":/files/Resources/widget_themes.json"));
    const QFileDevice::Permissions fresh = QFile::permissions(m_path);
    // A freshly installed file is writable by its owner only.
    QVERIFY(fresh.testFlag(QFileDevice::WriteOwner));
    QVERIFY(!fresh.testFlag(QFileDevice::WriteGroup));
    QVERIFY(!fresh.testFlag(QFileDevice::WriteOther));

    // The mode is widened and the content replaced, so the next install meets a file it did not
    // just write.
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther));
    QVERIFY(writeFile(m_path, themesFile({QJsonObject{{"id", 1}, {"name", "Changed by hand"}}})));
    // A file the program did not just write keeps its mode: the user's to change, not ours.
    const QFileDevice::Permissions handMade = QFile::permissions(m_path);
    // Install still succeeds when a file exists, yet keeps both its mode and its content, as the
    // load below shows.
    QVERIFY(WidgetThemes::installBuiltInFile());
    QCOMPARE(QFile::permissions(m_path), handMade);
    WidgetThemes themes;
    QVERIFY(themes.load());
    QCOMPARE(themeNames(themes), QStringList{"Changed by hand"});
}

// Runs the suite with a non-GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestWidgetThemes)
#include "TestWidgetThemes.moc"
