#include "TestFiles.h"
#include "TestHome.h"
#include "model/ContentsStyleSettings.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "model/Styles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using TestSupport::readBytes;
using TestSupport::readJson;
using TestSupport::writeFile;

namespace {

const QFileDevice::Permissions othersMayWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;

// A styles file holding one nameless-settings style per (id, name).
QByteArray stylesFile(const QList<QPair<int, QString>> &styles)
{
    QJsonArray array;
    for (const auto &style : styles)
        array.append(QJsonObject{{"id", style.first}, {"name", style.second}});
    return QJsonDocument(QJsonObject{{"copyright", storeCopyrightText()}, {"styles", array}}).toJson();
}

QList<int> ids(const Styles &styles)
{
    QList<int> result;
    for (const ContentsStyle *style : styles.styles())
        result.append(style->id());
    return result;
}

ContentsStyleSettings *group(const ContentsStyle *style, const QString &name)
{
    if (name == "cta")
        return style->cta();
    if (name == "contents")
        return style->contents();
    return style->overlay();
}

// Makes writes of this process fail beyond a few bytes, the way a full disk does.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

} // namespace

class TestStyles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInFileHoldsDefaults_data();
    void builtInFileHoldsDefaults();
    void savingBuiltInStyleWritesEveryKeyWithTwoDecimals();
    void styleRoundTripsThroughFile();
    void addStyleTakesLowestFreeId_data();
    void addStyleTakesLowestFreeId();
    void removeAndRenameWaitForSave();
    void nameRulesOfAddAndRename_data();
    void nameRulesOfAddAndRename();
    void nameExistsIsExact_data();
    void nameExistsIsExact();
    void lookupsActOnFirstOfEqualIds();
    void loadCases_data();
    void loadCases();
    void unknownKeysSurviveAndBadColoursKeepDefaults();
    void unreadableFileIsMovedAsideAndNeverOverwritten();
    void loadingTwiceWithoutClearHoldsStylesTwice();
    void removingStyleDeletesItsSettings();
    void filePermissions_data();
    void filePermissions();
    void failedSaveIsReportedAndKeepsOldFile_data();
    void failedSaveIsReportedAndKeepsOldFile();
    void traceLineNamesEveryPair();

private:
    QString m_path;
};

void TestStyles::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(makePath(projectsFolderPath()));
    m_path = Styles::filePath();
    QCOMPARE(m_path, QDir::cleanPath(QDir::homePath() + "/Quillet Projects/styles.json"));
}

void TestStyles::init()
{
    QFile::remove(m_path);
    QFileInfo info(m_path);
    if (info.isDir())
        QDir(m_path).removeRecursively();
    QDir root(projectsFolderPath());
    for (const QString &aside : root.entryList({"styles.json.unreadable-*"}, QDir::Files))
        QVERIFY(root.remove(aside));
}

void TestStyles::builtInFileHoldsDefaults_data()
{
    QTest::addColumn<QString>("groupKey");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const auto colour = [](int r, int g, int b, int a = 255) { return QVariant(QColor(r, g, b, a)); };
    const QVariant montserrat = QString("Montserrat");
    const QList<std::tuple<const char *, const char *, QVariant>> rows = {
        {"cta", "background.color", colour(38, 55, 85)},
        {"cta", "text.color", colour(255, 255, 255)},
        {"cta", "text.font", montserrat},
        {"cta", "circle.background.color", colour(255, 255, 255)},
        {"cta", "circle.text.color", colour(38, 55, 85)},
        {"cta", "circle.text.font", montserrat},
        {"cta", "corner.radius", 10},
        {"cta", "position", QString("BottomLeft")},
        {"contents", "background.color", colour(255, 255, 255)},
        {"contents", "title.color", colour(29, 35, 46)},
        {"contents", "title.font", montserrat},
        {"contents", "strapline.color", colour(29, 35, 46)},
        {"contents", "strapline.font", montserrat},
        {"contents", "selection.background.color", colour(219, 226, 237)},
        {"contents", "selection.circle.background.color", colour(27, 41, 66)},
        {"contents", "selection.circle.text.color", colour(255, 255, 255)},
        {"contents", "circle.font", montserrat},
        {"contents", "group.title.color", colour(29, 35, 46)},
        {"contents", "group.title.font", montserrat},
        {"contents", "group.strapline.color", colour(29, 35, 46)},
        {"contents", "group.strapline.font", montserrat},
        {"contents", "unselected.circle.background.color", colour(219, 226, 237)},
        {"contents", "unselected.circle.text.color", colour(29, 35, 46)},
        {"contents", "percentage.loader.color", colour(27, 44, 66)},
        {"overlay", "background.color", colour(32, 37, 51, 179)},
    };
    for (const auto &[groupKey, key, expected] : rows)
        QTest::addRow("%s %s", groupKey, key) << groupKey << key << expected;
}

void TestStyles::builtInFileHoldsDefaults()
{
    QFETCH(QString, groupKey);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    // The shipped file: every key but "position", colours with one decimal of alpha.
    const QJsonObject shipped = QJsonDocument::fromJson(readBytes(":/files/Resources/styles.json")).object();
    QCOMPARE(shipped.value("copyright").toString(), storeCopyrightText());
    const QJsonArray shippedStyles = shipped.value("styles").toArray();
    QCOMPARE(shippedStyles.size(), 1);
    const QJsonObject shippedGroup = shippedStyles.at(0).toObject().value(groupKey).toObject();
    QCOMPARE(shippedGroup.size(), groupKey == "cta" ? 7 : groupKey == "contents" ? 16 : 1);
    const QJsonValue shippedValue = shippedGroup.value(key);
    if (key == "position") {
        QVERIFY(shippedValue.isUndefined());
    } else if (expected.typeId() == QMetaType::QColor) {
        const QColor c = expected.value<QColor>();
        const QString alpha = c.alpha() == 255 ? "1.0" : "0.7";
        QCOMPARE(shippedValue.toString(),
                 QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha));
    } else {
        QCOMPARE(shippedValue.toVariant().toString(), expected.toString());
    }

    // The file installed into the library root and loaded, and a new style, both hold the default.
    QVERIFY(Styles::installBuiltInFile());
    Styles styles;
    QVERIFY(styles.load());
    QCOMPARE(ids(styles), QList<int>{1});
    QCOMPARE(styles.item(1)->name(), QString("Quillet"));
    const ContentsStyle fresh;
    for (const ContentsStyle *style : {static_cast<const ContentsStyle *>(styles.item(1)), &fresh}) {
        const QVariant actual = group(style, groupKey)->property(key.toUtf8().constData());
        QVERIFY2(actual.isValid(), qPrintable(key));
        if (expected.typeId() == QMetaType::QColor)
            QCOMPARE(actual.value<QColor>().rgba(), expected.value<QColor>().rgba());
        else
            QCOMPARE(actual.toString(), expected.toString());
    }
    QCOMPARE(fresh.property("id"), QVariant());
    QCOMPARE(fresh.property("name"), QVariant());
}

void TestStyles::savingBuiltInStyleWritesEveryKeyWithTwoDecimals()
{
    QVERIFY(Styles::installBuiltInFile());
    Styles styles;
    QVERIFY(styles.load());
    QVERIFY(styles.save());
    QVERIFY(styles.errorText().isEmpty());

    const QJsonObject root = readJson(m_path);
    QCOMPARE(root.keys(), QStringList({"app.version", "copyright", "file.version", "styles"}));
    QCOMPARE(root.value("app.version").toString(), QString("2.2.0.0"));
    QCOMPARE(root.value("file.version").toString(), QString("1.1"));
    QCOMPARE(root.value("copyright").toString(), storeCopyrightText());
    const QJsonObject style = root.value("styles").toArray().at(0).toObject();
    QCOMPARE(style.value("id").toInt(), 1);
    QCOMPARE(style.value("name").toString(), QString("Quillet"));
    const QJsonObject cta = style.value("cta").toObject();
    QCOMPARE(cta.size(), 8);
    QCOMPARE(cta.value("position").toString(), QString("BottomLeft"));
    QCOMPARE(cta.value("background.color").toString(), QString("rgba(38,55,85,1.00)"));
    QCOMPARE(cta.value("corner.radius").toInt(), 10);
    QCOMPARE(style.value("contents").toObject().size(), 16);
    QCOMPARE(style.value("contents").toObject().value("percentage.loader.color").toString(),
             QString("rgba(27,44,66,1.00)"));
    QCOMPARE(style.value("overlay").toObject().value("background.color").toString(),
             QString("rgba(32,37,51,0.70)"));
}

void TestStyles::styleRoundTripsThroughFile()
{
    Styles styles;
    const int id = styles.addStyle("Spring \"menu\" & <2>");
    ContentsStyle *style = styles.item(id);
    QVERIFY(style);
    QColor quarter(10, 20, 30);
    quarter.setAlphaF(0.25f);
    style->cta()->setProperty("background.color", quarter);
    style->cta()->setProperty("text.font", QString("Lora"));
    style->cta()->setProperty("corner.radius", 4);
    style->cta()->setProperty("position", QString("TopCentre"));
    style->cta()->setProperty("extra.key", QString("kept"));
    style->contents()->setProperty("percentage.loader.color", QColor(1, 2, 3));
    style->contents()->setProperty("group.strapline.font", QString("Ubuntu"));
    style->overlay()->setProperty("background.color", QColor(200, 100, 50, 0));
    style->overlay()->setProperty("blur", 3);
    QVERIFY(styles.save());

    Styles reread;
    QVERIFY(reread.load());
    QCOMPARE(ids(reread), QList<int>{id});
    const ContentsStyle *copy = reread.item(id);
    QCOMPARE(copy->name(), QString("Spring \"menu\" & <2>"));
    for (const QString &groupKey : {"cta", "contents", "overlay"}) {
        const ContentsStyleSettings *original = group(style, groupKey);
        const ContentsStyleSettings *loaded = group(copy, groupKey);
        QCOMPARE(loaded->propertyKeys().size(), original->propertyKeys().size());
        for (const QString &key : original->propertyKeys()) {
            const QVariant before = original->property(key.toUtf8().constData());
            const QVariant after = loaded->property(key.toUtf8().constData());
            if (original->colorKeys().contains(key))
                QCOMPARE(after.value<QColor>().rgba(), before.value<QColor>().rgba());
            else
                QCOMPARE(after.toString(), before.toString());
        }
    }
    QCOMPARE(colorToRgbaString(copy->cta()->property("background.color").value<QColor>()),
             QString("rgba(10,20,30,0.25)"));
    QCOMPARE(copy->overlay()->property("blur").toInt(), 3);
}

void TestStyles::addStyleTakesLowestFreeId_data()
{
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty list") << QList<int>{} << 0 << 1;
    QTest::newRow("gap after two") << QList<int>{1, 2, 4} << 0 << 3;
    QTest::newRow("freed id is given again") << QList<int>{1, 2, 3} << 2 << 2;
    QTest::newRow("unordered ids") << QList<int>{3, 1} << 0 << 2;
    QTest::newRow("one is free") << QList<int>{2, 3} << 0 << 1;
    QTest::newRow("equal ids") << QList<int>{1, 1} << 0 << 2;
    QTest::newRow("ids below one are ignored") << QList<int>{0, -4} << 0 << 1;
}

void TestStyles::addStyleTakesLowestFreeId()
{
    QFETCH(QList<int>, existing);
    QFETCH(int, removed);
    QFETCH(int, expected);

    QList<QPair<int, QString>> entries;
    for (int id : existing)
        entries.append({id, QString("style %1").arg(id)});
    QVERIFY(writeFile(m_path, stylesFile(entries)));
    Styles styles;
    QVERIFY(styles.load());
    if (removed)
        styles.removeStyle(removed);

    QCOMPARE(styles.addStyle("New"), expected);
    QCOMPARE(styles.styles().last()->name(), QString("New"));
    // Saved before it returns.
    const QJsonArray saved = readJson(m_path).value("styles").toArray();
    QCOMPARE(saved.size(), styles.styles().size());
    QCOMPARE(saved.last().toObject().value("id").toInt(), expected);
    QCOMPARE(saved.last().toObject().value("name").toString(), QString("New"));
}

void TestStyles::removeAndRenameWaitForSave()
{
    QVERIFY(writeFile(m_path, stylesFile({{1, "One"}, {2, "Two"}, {3, "Three"}})));
    const QByteArray before = readBytes(m_path);
    Styles styles;
    QVERIFY(styles.load());

    styles.removeStyle(1);
    styles.renameStyle(2, "Second");
    styles.removeStyle(42);
    styles.renameStyle(42, "Nobody");
    QCOMPARE(readBytes(m_path), before);
    QCOMPARE(ids(styles), QList<int>({2, 3}));
    QCOMPARE(styles.item(2)->name(), QString("Second"));
    QVERIFY(!styles.nameExists("Nobody"));

    QVERIFY(styles.save());
    const QJsonArray saved = readJson(m_path).value("styles").toArray();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(0).toObject().value("name").toString(), QString("Second"));
    QCOMPARE(saved.at(1).toObject().value("name").toString(), QString("Three"));
}

void TestStyles::nameRulesOfAddAndRename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("plain") << "Spring"
                           << "Spring";
    QTest::newRow("blanks around are trimmed") << "  Spring \t"
                                               << "Spring";
    QTest::newRow("other letter case is another name") << "quillet"
                                                       << "quillet";
    QTest::newRow("three dots") << "..."
                                << "...";
    QTest::newRow("punctuation and quotes") << "A & \"B\" <c>"
                                            << "A & \"B\" <c>";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("slash") << "a/b"
                           << "";
    QTest::newRow("backslash") << "a\\b"
                               << "";
    QTest::newRow("control character") << "a\nb"
                                       << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("dot dot") << " .. "
                             << "";
    QTest::newRow("name of another style") << "Quillet"
                                           << "";
    QTest::newRow("name of another style with blanks") << " Quillet "
                                                       << "";
}

void TestStyles::nameRulesOfAddAndRename()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);

    Styles styles;
    QCOMPARE(styles.addStyle("Quillet"), 1);
    const int added = styles.addStyle(name);
    QCOMPARE(added, stored.isEmpty() ? -1 : 2);
    QCOMPARE(styles.errorText().isEmpty(), !stored.isEmpty());
    if (!stored.isEmpty())
        QCOMPARE(styles.item(2)->name(), stored);
    QCOMPARE(readJson(m_path).value("styles").toArray().size(), styles.styles().size());

    Styles renamed;
    renamed.addStyle("Quillet");
    const int second = renamed.addStyle("Second");
    QCOMPARE(renamed.renameStyle(second, name), !stored.isEmpty());
    QCOMPARE(renamed.errorText().isEmpty(), !stored.isEmpty());
    QCOMPARE(renamed.item(second)->name(), stored.isEmpty() ? QString("Second") : stored);
    // A style may keep its own name.
    QVERIFY(renamed.renameStyle(1, " Quillet"));
    QCOMPARE(renamed.item(1)->name(), QString("Quillet"));
    QVERIFY(!renamed.renameStyle(99, "Nobody"));
}

void TestStyles::nameExistsIsExact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("same name") << "Quillet" << true;
    QTest::newRow("lower case") << "quillet" << false;
    QTest::newRow("trailing blank") << "Quillet " << false;
    QTest::newRow("leading blank") << " Quillet" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other style") << "Second" << true;
}

void TestStyles::nameExistsIsExact()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    Styles styles;
    styles.addStyle("Quillet");
    styles.addStyle("Second");
    QCOMPARE(styles.nameExists(name), exists);
}

void TestStyles::lookupsActOnFirstOfEqualIds()
{
    Styles styles;
    QVERIFY(!styles.style(1));
    QVERIFY(!styles.item(1));

    QVERIFY(writeFile(m_path, stylesFile({{5, "first"}, {5, "second"}, {7, "third"}})));
    QVERIFY(styles.load());
    QCOMPARE(styles.item(5)->name(), QString("first"));
    QCOMPARE(styles.style(5)->name(), QString("first"));
    QCOMPARE(styles.style(7)->name(), QString("third"));
    QVERIFY(!styles.item(99));
    QCOMPARE(styles.style(99)->name(), QString("first"));

    styles.renameStyle(5, "renamed");
    QCOMPARE(styles.styles().at(0)->name(), QString("renamed"));
    QCOMPARE(styles.styles().at(1)->name(), QString("second"));
    styles.removeStyle(5);
    QCOMPARE(styles.item(5)->name(), QString("second"));
    QCOMPARE(styles.styles().size(), 2);
}

void TestStyles::loadCases_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<int>>("expectedIds");
    QTest::addColumn<bool>("movedAside");

    QTest::newRow("no file") << QByteArray() << false << QList<int>{} << false;
    QTest::newRow("broken JSON") << QByteArray("{\"styles\": [") << false << QList<int>{} << true;
    QTest::newRow("root is an array") << QByteArray("[1, 2]") << false << QList<int>{} << true;
    QTest::newRow("no styles member")
        << QByteArray("{\"copyright\": \"x\"}") << true << QList<int>{} << false;
    QTest::newRow("other marker is read alike")
        << QByteArray("{\"copyright\": \"someone\", \"styles\": [{\"id\": 3, \"name\": \"A\"}]}") << true
        << QList<int>{3} << false;
    QTest::newRow("element that is no object, element without members")
        << QByteArray("{\"styles\": [7, {}, {\"id\": 2.5, \"name\": \"half\"}]}") << true
        << QList<int>{0, 0, 0} << false;
}

void TestStyles::loadCases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loaded);
    QFETCH(QList<int>, expectedIds);
    QFETCH(bool, movedAside);

    if (!bytes.isEmpty())
        QVERIFY(writeFile(m_path, bytes));
    Styles styles;
    QCOMPARE(styles.load(), loaded);
    QCOMPARE(ids(styles), expectedIds);
    QCOMPARE(styles.errorText().isEmpty(), loaded);
    QCOMPARE(!styles.movedAsidePath().isEmpty(), movedAside);
    if (movedAside) {
        QVERIFY(!QFileInfo::exists(m_path));
        QCOMPARE(readBytes(styles.movedAsidePath()), bytes);
        QVERIFY(QFileInfo(styles.movedAsidePath()).fileName().startsWith("styles.json.unreadable-"));
    }
    // A style without members has every default.
    for (const ContentsStyle *style : styles.styles()) {
        QCOMPARE(style->cta()->property("position").toString(), QString("BottomLeft"));
        QCOMPARE(style->contents()->propertyKeys().size(), 16);
    }
}

void TestStyles::unknownKeysSurviveAndBadColoursKeepDefaults()
{
    const QJsonObject style{{"id", 4},
                            {"name", "Hand made"},
                            {"cta", QJsonObject{{"background.color", "blue-ish"},
                                                {"text.color", "rgba( 1, 2, 3, 0.5 )"},
                                                {"shadow", QJsonObject{{"x", 2}}}}},
                            {"contents", QJsonObject{{"title.color", "rgba(1,2,3)"}, {"note", true}}},
                            {"overlay", QJsonObject{{"background.color", "rgba(9,8,7,0.123)"}}}};
    QVERIFY(writeFile(m_path, QJsonDocument(QJsonObject{{"styles", QJsonArray{style}}}).toJson()));
    Styles styles;
    QVERIFY(styles.load());
    QVERIFY(styles.save());

    const QJsonObject saved = readJson(m_path).value("styles").toArray().at(0).toObject();
    const QJsonObject cta = saved.value("cta").toObject();
    // A colour that cannot be read keeps its default rather than turning black.
    QCOMPARE(cta.value("background.color").toString(), QString("rgba(38,55,85,1.00)"));
    QCOMPARE(cta.value("text.color").toString(), QString("rgba(1,2,3,0.50)"));
    QCOMPARE(cta.value("shadow").toObject(), QJsonObject({{"x", 2}}));
    const QJsonObject contents = saved.value("contents").toObject();
    QCOMPARE(contents.value("title.color").toString(), QString("rgba(29,35,46,1.00)"));
    QCOMPARE(contents.value("note").toBool(), true);
    QCOMPARE(saved.value("overlay").toObject().value("background.color").toString(),
             QString("rgba(9,8,7,0.12)"));
}

void TestStyles::unreadableFileIsMovedAsideAndNeverOverwritten()
{
    const QByteArray broken("{\"styles\": [{\"id\": 1, \"name\": \"Mine\"}");
    QVERIFY(writeFile(m_path, broken));
    Styles styles;
    QVERIFY(!styles.load());
    const QString aside = styles.movedAsidePath();
    QVERIFY(!aside.isEmpty());
    QVERIFY(styles.errorText().contains(aside));

    QCOMPARE(styles.addStyle("Fresh"), 1);
    QCOMPARE(readBytes(aside), broken);
    QCOMPARE(readJson(m_path).value("styles").toArray().size(), 1);

    if (geteuid() == 0)
        QSKIP("root reads every file, so a file that cannot be opened cannot be made here");
    // A file that cannot be opened stays where it is, and saving must not replace it.
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::Permissions()));
    Styles locked;
    QVERIFY(!locked.load());
    QVERIFY(locked.movedAsidePath().isEmpty());
    locked.addStyle("Would replace it");
    QVERIFY(!locked.save());
    QVERIFY(!locked.errorText().isEmpty());
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readJson(m_path).value("styles").toArray().at(0).toObject().value("name").toString(),
             QString("Fresh"));
}

void TestStyles::loadingTwiceWithoutClearHoldsStylesTwice()
{
    QVERIFY(writeFile(m_path, stylesFile({{1, "One"}, {2, "Two"}})));
    Styles styles;
    QVERIFY(styles.load());
    QVERIFY(styles.load());
    QCOMPARE(ids(styles), QList<int>({1, 2, 1, 2}));
    styles.clear();
    QVERIFY(styles.styles().isEmpty());
    QVERIFY(styles.load());
    QCOMPARE(ids(styles), QList<int>({1, 2}));
}

void TestStyles::removingStyleDeletesItsSettings()
{
    Styles styles;
    const int first = styles.addStyle("One");
    styles.addStyle("Two");
    ContentsStyle *style = styles.item(first);
    QPointer<ContentsStyle> stylePointer(style);
    QPointer<QObject> cta(style->cta()), contents(style->contents()), overlay(style->overlay());
    QPointer<QObject> otherCta(styles.styles().last()->cta());

    styles.removeStyle(first);
    QVERIFY(stylePointer.isNull());
    QVERIFY(cta.isNull());
    QVERIFY(contents.isNull());
    QVERIFY(overlay.isNull());
    QVERIFY(!otherCta.isNull());
    styles.clear();
    QVERIFY(otherCta.isNull());
}

void TestStyles::filePermissions_data()
{
    QTest::addColumn<int>("before"); // -1: no file yet
    QTest::addColumn<int>("afterInstall");

    // A file that is there was not written by this start: its mode is the user's, and stays.
    QTest::newRow("installed from the resources") << -1 << 0644;
    QTest::newRow("writable for everybody") << 0666 << 0666;
    QTest::newRow("read-only") << 0444 << 0444;
    QTest::newRow("private") << 0600 << 0600;
}

static QFileDevice::Permissions unixPermissions(int mode)
{
    QFileDevice::Permissions permissions;
    const QList<QPair<int, QFileDevice::Permission>> bits = {
        {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0100, QFileDevice::ExeOwner},
        {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup}, {0010, QFileDevice::ExeGroup},
        {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}, {0001, QFileDevice::ExeOther}};
    for (const auto &bit : bits) {
        if (mode & bit.first)
            permissions |= bit.second;
    }
    return permissions;
}

static int unixMode(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    int mode = 0;
    for (int candidate : {0400, 0200, 0100, 0040, 0020, 0010, 0004, 0002, 0001}) {
        if (permissions.testFlags(unixPermissions(candidate)))
            mode |= candidate;
    }
    return mode;
}

void TestStyles::filePermissions()
{
    QFETCH(int, before);
    QFETCH(int, afterInstall);

    QByteArray existing;
    if (before >= 0) {
        existing = stylesFile({{9, "Mine"}});
        QVERIFY(writeFile(m_path, existing));
        QVERIFY(QFile::setPermissions(m_path, unixPermissions(before)));
    }
    QVERIFY(Styles::installBuiltInFile());
    QCOMPARE(QString::number(unixMode(m_path), 8), QString::number(afterInstall, 8));
    if (before >= 0)
        QCOMPARE(readBytes(m_path), existing); // an existing file is never replaced
    else
        QCOMPARE(readBytes(m_path), readBytes(":/files/Resources/styles.json"));

    // Saving never opens the file to others either.
    QVERIFY(QFile::setPermissions(m_path, unixPermissions(0666)));
    Styles styles;
    QVERIFY(styles.load());
    QVERIFY(styles.save());
    QCOMPARE(QFile::permissions(m_path) & othersMayWrite, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(m_path).testFlag(QFileDevice::WriteOwner));
}

void TestStyles::failedSaveIsReportedAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("path is a folder") << "folder";
    QTest::newRow("disk full") << "full";
}

void TestStyles::failedSaveIsReportedAndKeepsOldFile()
{
    QFETCH(QString, failure);
    Styles styles;
    if (failure == "folder") {
        QVERIFY(QDir().mkpath(m_path));
        QCOMPARE(styles.addStyle("Lost"), 1);
        QVERIFY(!styles.errorText().isEmpty());
        QVERIFY(!styles.save());
        QVERIFY(QFileInfo(m_path).isDir());
        return;
    }
    styles.addStyle("Kept");
    const QByteArray before = readBytes(m_path);
    QVERIFY(!before.isEmpty());
    styles.renameStyle(1, QString(4096, 'x'));
    {
        FileSizeLimit limit(64);
        QVERIFY(!styles.save());
    }
    QVERIFY(!styles.errorText().isEmpty());
    QCOMPARE(readBytes(m_path), before);
}

void TestStyles::traceLineNamesEveryPair()
{
    const ContentsStyle style;
    QString line;
    QDebug(&line) << style;
    line = line.trimmed();
    QVERIFY2(line.startsWith("ContentsStyle(id: 0, CTA: \"background.color\": \"rgba(38,55,85,1.00)\"; "),
             qPrintable(line));
    QVERIFY(line.contains(", CONTENTS: \"background.color\": \"rgba(255,255,255,1.00)\"; "));
    QVERIFY(line.contains("\"corner.radius\": \"10\"; "));
    QVERIFY(line.endsWith(", OVERLAY: \"background.color\": \"rgba(32,37,51,0.70)\"; )"));
}

QTEST_GUILESS_MAIN(TestStyles)
#include "TestStyles.moc"
