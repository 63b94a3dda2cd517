/*
 * Checks how six step property classes load and save JSON, using one table-driven Qt test. Each
 * class is reached through a GroupKind, a bundle of lambdas that create, load and save it and
 * build it from saved JSON, so the same test slots run over every kind named in groupKinds.
 * keyRows lists each key with its default and a differing value. The expected defaults, the
 * expected constructor key order and the changed-value rows are all derived from that table, so
 * its order and contents must track the classes. The later slots call getters, setters and
 * clamping on the box, background and text item classes directly.
 */
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"

#include <QJsonArray>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// The load and save of the property classes are not virtual, so each kind gets its own access.
struct GroupKind
{
    // Returns a new default-constructed object that the caller owns; roundTrip and the tests wrap
    // it in a std::unique_ptr.
    std::function<PropertyObject *()> create;
    // Casts back to the concrete class before calling its non-virtual load.
    std::function<void(PropertyObject *, const QJsonObject &)> load;
    // The object the class wrote for itself (the member under its key, or the target itself).
    std::function<QJsonObject(PropertyObject *)> save;
    // The key whose written value is computed from another key on save; empty for the kinds whose
    // save writes under a member key.
    QString derivedKey;
    // The constructor that builds the object from its saved form in one pass.
    std::function<PropertyObject *(const QJsonObject &)> fromSaved;
};

// Access for a class whose save inserts its settings as a nested object under member in the
// parent, e.g. StepInputFieldProperties under "input.field.settings"; the save lambda unwraps that
// object so every kind is compared as a flat key map.
template <typename T> GroupKind memberGroup(const QString &member)
{
    return {[] { return new T; },
            [](PropertyObject *object, const QJsonObject &json) { static_cast<T *>(object)->load(json); },
            [member](PropertyObject *object) {
                // A fresh parent on each call, so the unwrapped object holds only what this save
                // wrote.
                QJsonObject parent;
                static_cast<T *>(object)->save(parent);
                // A missing member yields an empty object, since toObject on an undefined value
                // returns one.
                return parent.value(member).toObject();
            },
            {},
            [](const QJsonObject &json) { return new T(json); }};
}

// Access for a class whose save writes its keys straight into the target; derivedKey names the key
// that class computes on save.
template <typename T> GroupKind inlineGroup(const QString &derivedKey)
{
    return {[] { return new T; },
            [](PropertyObject *object, const QJsonObject &json) { static_cast<T *>(object)->load(json); },
            [](PropertyObject *object) {
                QJsonObject target;
                static_cast<T *>(object)->save(target);
                return target;
            },
            derivedKey, [](const QJsonObject &json) { return new T(json); }};
}

// Maps a kind name to its access; any name other than the five checked here falls through to
// StepTextItem, and "textitem" relies on that.
GroupKind groupKind(const QString &name)
{
    if (name == QLatin1String("box"))
        return memberGroup<StepBoxProperties>(QStringLiteral("box"));
    if (name == QLatin1String("background"))
        return memberGroup<StepBackgroundProperties>(QStringLiteral("background"));
    if (name == QLatin1String("input"))
        return memberGroup<StepInputFieldProperties>(QStringLiteral("input.field.settings"));
    // StepFlowFixedButton's save takes the member key as an argument, so it gets its own access
    // with "icon.close" passed to save and used for the lookup; the two strings must stay equal.
    if (name == QLatin1String("icon")) {
        return {[] { return new StepFlowFixedButton; },
                [](PropertyObject *object, const QJsonObject &json) {
                    static_cast<StepFlowFixedButton *>(object)->load(json);
                },
                [](PropertyObject *object) {
                    QJsonObject parent;
                    static_cast<StepFlowFixedButton *>(object)->save(parent, QStringLiteral("icon.close"));
                    return parent.value(QStringLiteral("icon.close")).toObject();
                },
                {},
                [](const QJsonObject &json) { return new StepFlowFixedButton(json); }};
    }
    if (name == QLatin1String("button"))
        return inlineGroup<StepFlowCustomButton>(QStringLiteral("text"));
    return inlineGroup<StepTextItem>(QStringLiteral("text.item.text"));
}

// Loads input into a fresh object of the kind and returns what it saves, so keys absent from input
// come back with the constructor defaults.
QJsonObject roundTrip(const QString &kind, const QJsonObject &input)
{
    const GroupKind access = groupKind(kind);
    std::unique_ptr<PropertyObject> object(access.create());
    access.load(object.get(), input);
    return access.save(object.get());
}

// The derived "text" expected from the default button template richTextDocument("Next", true), and
// from setText("Next", true), as the rows below use it.
const QString centredNextParagraph = QStringLiteral(
    "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
    "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:700;\">Next</span></p>");

// One key of one kind; the rows drive the defaults, constructor order, round-trip, saved-form and
// copy tests.
struct KeyRow
{
    const char *kind;
    const char *key;
    QJsonValue defaultValue; // Undefined: the constructor does not set the key
    // The value expected back after loading it. It is undefined for derived keys, which are
    // computed rather than loaded, so roundTripsEveryKey skips those rows.
    QJsonValue otherValue;
    const char *alsoChanges = nullptr; // a key whose written value follows this one
};

// Every key of every property class: its written default and a value that differs from it.
const QList<KeyRow> &keyRows()
{
    // Marks a key the constructor leaves unset, or a derived key with no value to load.
    static const QJsonValue none(QJsonValue::Undefined);
    // Within a kind, row order must match the order in which the constructor sets its keys,
    // because constructorKeyOrder builds the expected propertyKeys from it. A key added to a class
    // needs its row here, or the defaults and order checks fail.
    static const QList<KeyRow> rows = {
        {"box", "box.width", "180 px", "300 px"},
        {"box", "box.height", "auto", "120 px"},
        {"box", "box.corner.radius", 10, 4},
        {"box", "box.arrow", true, false},
        {"box", "box.arrow.position", "top", "left"},
        {"box", "box.arrow.alignment", "center", "right"},
        {"box", "box.style.fill.color", "rgba(255,255,255,1.00)", "rgba(1,2,3,0.50)"},
        {"box", "box.style.stroke.color", "rgba(255,255,255,1.00)", "rgba(4,5,6,0.25)"},
        {"box", "box.style.stroke.size", 0, 2},
        {"box", "box.drop.shadow", true, false},
        {"box", "box.drop.shadow.x", 0, -3},
        {"box", "box.drop.shadow.y", 0, 5},
        {"box", "box.drop.shadow.blur", 6, 12},
        {"box", "box.drop.shadow.color", "rgba(0,0,0,0.30)", "rgba(7,8,9,0.74)"},
        {"box", "box.progressbar", false, true},
        {"box", "box.progressbar.type", "bar", "slash"},
        {"box", "box.progressbar.steps", 1, 7},
        {"box", "box.progressbar.current.step", 1, 3},
        {"box", "box.progressbar.position", "bottom", "top"},
        {"box", "box.progressbar.color.complete", "rgba(96,254,83,1.00)", "rgba(10,11,12,1.00)"},
        {"box", "box.progressbar.color.incomplete", "rgba(190,182,182,1.00)", "rgba(13,14,15,0.10)"},
        {"box", "box.progressbar.alignment", "right", "center"},
        {"box", "box.media.type", "file", "url"},
        {"box", "box.media.width", "180 px", "240 px"},
        {"box", "box.media.corner.radius", 4, 0},
        {"box", "box.media.file", "", "clip.mp4"},
        {"box", "box.media.url", "", "https://example.org/v/1"},
        {"box", "box.media.stroke.color", "rgba(255,255,255,1.00)", "rgba(16,17,18,1.00)"},
        {"box", "box.media.stroke.size", 3, 1},
        {"box", "box.media.autoplay", false, true},
        {"box", "box.media.loop", false, true},
        {"box", "box.pulse", true, false},
        {"box", "box.pulse.color", "rgba(96,137,247,1.00)", "rgba(19,20,21,1.00)"},

        {"background", "background", true, false},
        {"background", "highlight", false, true},
        // The backdrop's alpha follows "background.opacity", so the other value keeps 0.20.
        {"background", "background.color", "rgba(0,0,0,0.20)", "rgba(30,40,50,0.20)"},
        {"background", "background.blur", 0, 4},
        {"background", "background.opacity", 20, 35, "background.color"},
        {"background", "highlight.fill.color", "rgba(255,255,255,0.50)", "rgba(1,1,1,0.90)"},
        {"background", "highlight.stroke.color", "rgba(89,79,153,1.00)", "rgba(2,2,2,1.00)"},
        {"background", "highlight.stroke.size", 3, 6},

        {"input", "fill.color", "rgba(230,238,242,1.00)", "rgba(3,3,3,1.00)"},
        {"input", "stroke.color", "rgba(255,255,255,1.00)", "rgba(4,4,4,0.40)"},
        {"input", "inside.color", "rgba(17,17,17,1.00)", "rgba(5,5,5,1.00)"},

        {"icon", "active", false, true},
        {"icon", "action.click", "next", "complete"},
        {"icon", "action.url", "", "https://example.org/end"},
        {"icon", "color", "rgba(0,0,0,1.00)", "rgba(6,6,6,1.00)"},
        {"icon", "background.color", "rgba(255,255,255,0.00)", "rgba(7,7,7,0.60)"},

        {"button", "label", "Button", "Go on"},
        {"button", "text.internal", richTextDocument(QStringLiteral("Next"), true),
         "<html><body><p>Go</p></body></html>", "text"},
        {"button", "text", centredNextParagraph, none},
        {"button", "font", "Montserrat", "Lora"},
        {"button", "font.size", 12, 16},
        {"button", "font.color", "rgba(255,255,255,1.00)", "rgba(8,8,8,1.00)"},
        {"button", "alignment", "center", "left"},
        {"button", "fill.color", "rgba(254,99,69,1.00)", "rgba(9,9,9,1.00)"},
        {"button", "stroke.color", "rgba(255,255,255,1.00)", "rgba(10,10,10,0.50)"},
        {"button", "action.click", "next", "url"},
        {"button", "action.url", "", "https://example.org/"},
        {"button", "order", none, 2},
        {"button", "action.step", none, 5},

        {"textitem", "text.item.label", "Text Field", "email"},
        {"textitem", "text.item.text.internal", "", "<html><body><p>Hello</p></body></html>",
         "text.item.text"},
        {"textitem", "text.item.text", "", none},
        {"textitem", "text.item.font", "Montserrat", "Oswald"},
        {"textitem", "text.item.font.size", 12, 14},
        {"textitem", "text.item.font.color", "rgba(0,0,0,1.00)", "rgba(39,39,39,1.00)"},
        {"textitem", "text.item.order", none, 3},
    };
    // Built once on the first call and shared by every data function.
    return rows;
}

// Builds what a default-constructed kind is expected to save: every row of that kind with a
// defined default, e.g. eight keys for "background". Keys with an undefined default, such as
// "order", are left out because the constructor does not write them.
QJsonObject writtenDefaults(const QString &kind)
{
    QJsonObject defaults;
    for (const KeyRow &row : keyRows()) {
        if (QLatin1String(row.kind) == kind && !row.defaultValue.isUndefined())
            defaults.insert(QLatin1String(row.key), row.defaultValue);
    }
    return defaults;
}

// Expected propertyKeys of a fresh object: the rows writtenDefaults uses, in table order, minus
// the derived key. For "button" that drops "text", "order" and "action.step", leaving ten of its
// thirteen rows.
QStringList constructorKeyOrder(const QString &kind)
{
    QStringList keys;
    for (const KeyRow &row : keyRows()) {
        const GroupKind access = groupKind(kind);
        if (QLatin1String(row.kind) == kind && !row.defaultValue.isUndefined() &&
            access.derivedKey != QLatin1String(row.key))
            keys.append(QLatin1String(row.key));
    }
    return keys;
}

// The kind names fed to most data-driven slots; each must be a name groupKind resolves to its
// intended class.
const QStringList groupKinds = {QStringLiteral("box"),    QStringLiteral("background"),
                                QStringLiteral("input"),  QStringLiteral("icon"),
                                QStringLiteral("button"), QStringLiteral("textitem")};

} // namespace

// Qt Test slots; each slot with a _data twin runs once for every row that twin adds.
class TestStepPropertyGroups : public QObject
{
    Q_OBJECT

private slots:
    void writesDefaultsForEmptyObject_data();
    void writesDefaultsForEmptyObject();
    void setsKeysInConstructorOrder_data();
    void setsKeysInConstructorOrder();
    void roundTripsEveryKey_data();
    void roundTripsEveryKey();
    void savedFormConstructorEqualsLoad_data();
    void savedFormConstructorEqualsLoad();
    void keepsUnknownKeys_data();
    void keepsUnknownKeys();
    void copiesDeeply_data();
    void copiesDeeply();
    void recomputesDerivedHtml_data();
    void recomputesDerivedHtml();
    void escapesPlainTextInRichText_data();
    void escapesPlainTextInRichText();
    void backgroundAlphaFollowsOpacity_data();
    void backgroundAlphaFollowsOpacity();
    void boxWidthValue_data();
    void boxWidthValue();
    void boxValuesHeldToTheirFields_data();
    void boxValuesHeldToTheirFields();
    void boxDropShadowColor_data();
    void boxDropShadowColor();
    void accessorsUseTheirKeys_data();
    void accessorsUseTheirKeys();
    void flagGettersFollowStoredValues();
    void textItemFontSize_data();
    void textItemFontSize();
    void gettersReadTheStoredKeys_data();
    void gettersReadTheStoredKeys();
    void textItemSettersWriteTheStoredKeys();
};

// One row per kind; several other per-kind slots reuse this as their data.
void TestStepPropertyGroups::writesDefaultsForEmptyObject_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : groupKinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

// An empty input must save exactly the table defaults, with no extra key and none missing.
void TestStepPropertyGroups::writesDefaultsForEmptyObject()
{
    QFETCH(QString, kind);
    QCOMPARE(roundTrip(kind, QJsonObject()), writtenDefaults(kind));
}

void TestStepPropertyGroups::setsKeysInConstructorOrder_data()
{
    writesDefaultsForEmptyObject_data();
}

// The keys come from the object as constructed, with nothing loaded; QStringList equality is
// positional, so order is checked too.
void TestStepPropertyGroups::setsKeysInConstructorOrder()
{
    QFETCH(QString, kind);
    std::unique_ptr<PropertyObject> object(groupKind(kind).create());
    QCOMPARE(object->propertyKeys(), constructorKeyOrder(kind));
}

// One row per key with a loadable differing value, carrying the key whose saved value it also
// changes, or an empty string when there is none.
void TestStepPropertyGroups::roundTripsEveryKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("alsoChanges");
    for (const KeyRow &row : keyRows()) {
        if (!row.otherValue.isUndefined())
            QTest::addRow("%s %s", row.kind, row.key)
                << row.kind << row.key << row.otherValue << QString::fromLatin1(row.alsoChanges);
    }
}

// Loads a single key. It must come back as given, and every other default must survive except
// alsoChanges; for background.opacity 35 the exempt key is background.color, whose saved alpha
// follows the opacity.
void TestStepPropertyGroups::roundTripsEveryKey()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, alsoChanges);

    const QJsonObject written = roundTrip(kind, QJsonObject{{key, value}});
    // QJsonValue comparison includes the JSON type, so 2 must come back as a number, not as the
    // text "2".
    QCOMPARE(written.value(key), value);

    // Every other key keeps its default.
    const QJsonObject defaults = writtenDefaults(kind);
    for (const QString &other : defaults.keys()) {
        if (other != key && other != alsoChanges)
            QCOMPARE(written.value(other), defaults.value(other));
    }
}

// Five rows per kind: nothing, every key changed, every key ending in "color" set to text that is
// no colour, unknown keys with a stale derived value, and the table defaults.
void TestStepPropertyGroups::savedFormConstructorEqualsLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("saved");
    const QStringList kinds = {"box", "background", "input", "icon", "button", "text"};
    for (const QString &kind : kinds) {
        QJsonObject others;
        QJsonObject unreadable;
        for (const KeyRow &row : keyRows()) {
            if (QLatin1String(row.kind) != kind)
                continue;
            if (!row.otherValue.isUndefined())
                others.insert(QLatin1String(row.key), row.otherValue);
            // Only keys ending in "color" get the unparseable text, so this row checks how each
            // class treats a colour it cannot read.
            if (QByteArray(row.key).endsWith("color"))
                unreadable.insert(QLatin1String(row.key), "not a colour");
        }
        const GroupKind access = groupKind(kind);
        // Keys no class defines, with names that sort before and after the defined ones, and one
        // array value.
        QJsonObject extra{{"later.option", "kept"}, {"a.first", 1}, {"zz.last", QJsonArray{1}}};
        // Only inline kinds have a derived key, so only they get a stale value for it.
        if (!access.derivedKey.isEmpty())
            extra.insert(access.derivedKey, "stale");
        QTest::addRow("%s empty", qPrintable(kind)) << kind << QJsonObject();
        QTest::addRow("%s every key changed", qPrintable(kind)) << kind << others;
        QTest::addRow("%s unreadable colours", qPrintable(kind)) << kind << unreadable;
        QTest::addRow("%s unknown and derived keys", qPrintable(kind)) << kind << extra;
        QTest::addRow("%s written defaults", qPrintable(kind)) << kind << writtenDefaults(kind);
    }
}

// The one-pass constructor must end in the same state as default construction followed by load.
void TestStepPropertyGroups::savedFormConstructorEqualsLoad()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, saved);
    const GroupKind access = groupKind(kind);
    std::unique_ptr<PropertyObject> loaded(access.create());
    access.load(loaded.get(), saved);
    std::unique_ptr<PropertyObject> built(access.fromSaved(saved));

    // Key lists are compared first, so both paths must register the same properties in the same
    // order.
    QCOMPARE(built->propertyKeys(), loaded->propertyKeys());
    for (const QString &key : loaded->propertyKeys()) {
        const QVariant expected = loaded->property(key.toUtf8().constData());
        const QVariant actual = built->property(key.toUtf8().constData());
        // Types are compared before values, so both paths must store the same type for each key,
        // not just values that compare equal.
        QCOMPARE(actual.metaType(), expected.metaType());
        QCOMPARE(actual, expected);
    }
}

void TestStepPropertyGroups::keepsUnknownKeys_data()
{
    writesDefaultsForEmptyObject_data();
}

// Keys no class defines must be written back untouched whatever their JSON type; "later.colour"
// holds colour text under a name that no table row lists.
void TestStepPropertyGroups::keepsUnknownKeys()
{
    QFETCH(QString, kind);
    const QJsonObject extra{{"later.option", "kept"},
                            {"later.count", 42},
                            {"later.flag", true},
                            {"later.list", QJsonArray{1, "two"}},
                            {"later.colour", "rgba(1,2,3,0.50)"}};
    const QJsonObject written = roundTrip(kind, extra);
    for (const QString &key : extra.keys())
        QCOMPARE(written.value(key), extra.value(key));
}

void TestStepPropertyGroups::copiesDeeply_data()
{
    writesDefaultsForEmptyObject_data();
}

// Loads every changed value plus an unknown key, copies that state into a fresh object, and checks
// the copy saves the same.
void TestStepPropertyGroups::copiesDeeply()
{
    QFETCH(QString, kind);
    const GroupKind access = groupKind(kind);
    QJsonObject changed;
    for (const KeyRow &row : keyRows()) {
        if (QLatin1String(row.kind) == kind && !row.otherValue.isUndefined())
            changed.insert(QLatin1String(row.key), row.otherValue);
    }
    changed.insert(QStringLiteral("later.option"), QStringLiteral("kept"));

    std::unique_ptr<PropertyObject> original(access.create());
    // The original holds loaded values rather than defaults, so a copy that missed any key would
    // save a default and differ.
    access.load(original.get(), changed);
    const QJsonObject before = access.save(original.get());

    std::unique_ptr<PropertyObject> copy(access.create());
    // The target starts from its own defaults, so every key and the unknown one must be carried
    // over for the saves to match.
    copy->copyPropertiesFrom(*original);
    QCOMPARE(access.save(copy.get()), before);

    // Changing every key of the copy leaves the original alone.
    for (const QString &key : copy->propertyKeys()) {
        const QByteArray name = key.toUtf8();
        // Colour keys get a QColor and all others a string, even numeric and boolean keys; only
        // the original's independence from the copy is checked here.
        if (copy->colorKeys().contains(key))
            copy->setProperty(name.constData(), QColor(200, 201, 202));
        else
            copy->setProperty(name.constData(), QStringLiteral("changed"));
    }
    // An unchanged save of the original shows that no setting made on the copy reached it.
    QCOMPARE(access.save(original.get()), before);
}

// Pairs a rich-text source with the derived text expected on save, for both classes that have a
// derived key.
void TestStepPropertyGroups::recomputesDerivedHtml_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("derived");

    // The expected derived text for a bulleted list is the body content without its surrounding
    // newlines. "list-style-type: disc; " is put before each list's existing style, so an empty
    // style becomes that prefix alone.
    const QString list = QStringLiteral("<html><head></head><body style=\" font-size:9pt;\">\n<ul "
                                        "style=\"margin-top: 0px;\"><li>One</li></ul>"
                                        "<ul style=\"\"><li>Two</li></ul>\n</body></html>");
    const QString listDerived =
        QStringLiteral("<ul style=\"list-style-type: disc; margin-top: 0px;\"><li>One</li></ul>"
                       "<ul style=\"list-style-type: disc; \"><li>Two</li></ul>");
    // A body of only blanks, and text with no body at all, are both expected to be written exactly
    // as given.
    const QString blankBody = QStringLiteral("<html><body>  \n </body></html>");
    const QString noBody = QStringLiteral("just <b>text</b>");

    for (const QString &kind : {QStringLiteral("button"), QStringLiteral("textitem")}) {
        const QByteArray k = kind.toUtf8();
        QTest::addRow("%s bulleted list", k.constData()) << kind << list << listDerived;
        QTest::addRow("%s blank body", k.constData()) << kind << blankBody << blankBody;
        QTest::addRow("%s no body", k.constData()) << kind << noBody << noBody;
        QTest::addRow("%s empty", k.constData()) << kind << QString() << QString();
        // The default template reduces to the single centred paragraph.
        QTest::addRow("%s default template", k.constData())
            << kind << richTextDocument(QStringLiteral("Next"), true) << centredNextParagraph;
    }
}

void TestStepPropertyGroups::recomputesDerivedHtml()
{
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(QString, derived);

    const GroupKind access = groupKind(kind);
    // The source key differs between the two classes; derivedKey gives the matching derived key.
    const QString sourceKey = kind == QLatin1String("button") ? QStringLiteral("text.internal")
                                                              : QStringLiteral("text.item.text.internal");
    // A stale derived text in the file is neither read nor written back.
    const QJsonObject stored{{sourceKey, source}, {access.derivedKey, "<p>stale</p>"}};

    std::unique_ptr<PropertyObject> object(access.create());
    access.load(object.get(), stored);
    // After load, the derived property must hold something other than the file's stale value.
    QVERIFY(object->property(access.derivedKey.toUtf8().constData()).toString() !=
            QLatin1String("<p>stale</p>"));

    const QJsonObject written = access.save(object.get());
    // Both keys are written: the derived one recomputed from the source, the source as it was
    // loaded.
    QCOMPARE(written.value(access.derivedKey).toString(), derived);
    QCOMPARE(written.value(sourceKey).toString(), source);
}

// Each row gives plain text, the centring flag, and the paragraph both classes must write for it.
void TestStepPropertyGroups::escapesPlainTextInRichText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centered");
    QTest::addColumn<QString>("paragraph");

    QTest::newRow("plain centred") << "Next" << true << centredNextParagraph;
    // Markup characters are expected as entities; without centring the align attribute is absent,
    // leaving two blanks after "<p".
    QTest::newRow("markup characters")
        << "a < b & c > \"d\"" << false
        << "<p  style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
           "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:700;\">"
           "a &lt; b &amp; c &gt; &quot;d&quot;</span></p>";
    // Text that looks like a closing body tag is escaped like any other text and stays inside the
    // span.
    QTest::newRow("closing body inside") << "</body>x" << true
                                         << "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; "
                                            "margin-left:0px; margin-right:0px; "
                                            "-qt-block-indent:0; text-indent:0px;\"><span style=\" "
                                            "font-weight:700;\">&lt;/body&gt;x</span></p>";
}

void TestStepPropertyGroups::escapesPlainTextInRichText()
{
    QFETCH(QString, text);
    QFETCH(bool, centered);
    QFETCH(QString, paragraph);

    // setText on both classes must produce the same paragraph, each under its own derived key.
    StepTextItem item;
    item.setText(text, centered);
    QJsonObject itemObject;
    item.save(itemObject);
    QCOMPARE(itemObject.value(QStringLiteral("text.item.text")).toString(), paragraph);

    StepFlowCustomButton button;
    button.setText(text, centered);
    QJsonObject buttonObject;
    button.save(buttonObject);
    QCOMPARE(buttonObject.value(QStringLiteral("text")).toString(), paragraph);
}

// The saved backdrop colour takes its alpha from the percentage opacity, whatever alpha the stored
// colour had.
void TestStepPropertyGroups::backgroundAlphaFollowsOpacity_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QString>("color");

    // Opacity 40 gives alpha 0.40 and overrides the 0.9 in the stored colour.
    QTest::newRow("opacity decides") << QJsonObject{{"background.color", "rgba(0,0,0,0.9)"},
                                                    {"background.opacity", 40}}
                                     << "rgba(0,0,0,0.40)";
    // With no opacity stored the default 20 applies, so the alpha becomes 0.20 while red, green
    // and blue are kept.
    QTest::newRow("default opacity") << QJsonObject{{"background.color", "rgba(10,20,30,0.9)"}}
                                     << "rgba(10,20,30,0.20)";
    // With no colour stored, the default black is written at full opacity.
    QTest::newRow("opaque") << QJsonObject{{"background.opacity", 100}} << "rgba(0,0,0,1.00)";
    QTest::newRow("clear") << QJsonObject{{"background.color", "rgba(1,2,3,1)"}, {"background.opacity", 0}}
                           << "rgba(1,2,3,0.00)";
    // Opacity stored as text is read as the number 55.
    QTest::newRow("opacity as text") << QJsonObject{{"background.opacity", "55"}} << "rgba(0,0,0,0.55)";
}

void TestStepPropertyGroups::backgroundAlphaFollowsOpacity()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, color);

    StepBackgroundProperties background;
    background.load(stored);
    QJsonObject parent;
    background.save(parent);
    // StepBackgroundProperties saves under the "background" member, which is unwrapped here.
    QCOMPARE(parent.value(QStringLiteral("background")).toObject().value(QStringLiteral("background.color")),
             QJsonValue(color));
}

// Expected widthValue for each stored box.width. The number counts only when it stands alone or is
// followed by a blank, so "180px", "auto" and the empty string give 0, while "320 px wide" gives
// 320.
void TestStepPropertyGroups::boxWidthValue_data()
{
    QTest::addColumn<QJsonValue>("width");
    QTest::addColumn<int>("value");

    QTest::newRow("default") << QJsonValue("180 px") << 180;
    QTest::newRow("no unit") << QJsonValue("250") << 250;
    QTest::newRow("auto") << QJsonValue("auto") << 0;
    QTest::newRow("unit without blank") << QJsonValue("180px") << 0;
    QTest::newRow("two blanks") << QJsonValue("320 px wide") << 320;
    // A bare JSON number is read as it is.
    QTest::newRow("number in file") << QJsonValue(210) << 210;
    QTest::newRow("empty") << QJsonValue("") << 0;
}

void TestStepPropertyGroups::boxWidthValue()
{
    QFETCH(QJsonValue, width);
    QFETCH(int, value);

    StepBoxProperties box;
    box.load(QJsonObject{{"box.width", width}});
    QCOMPARE(box.widthValue(), value);
}

// Each row stores one key and gives what its getter must return after clamping; -1 stands for a
// getter that returns no value.
void TestStepPropertyGroups::boxValuesHeldToTheirFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("read"); // -1: none

    // Progress amounts above 99 read as 99, and negative ones read as 0.
    QTest::newRow("progress amount 1,000,000") << "box.progressbar.steps" << QJsonValue(1000000) << 99;
    QTest::newRow("progress amount 4,000,000") << "box.progressbar.steps" << QJsonValue(4000000) << 99;
    QTest::newRow("progress amount in the field") << "box.progressbar.steps" << QJsonValue(99) << 99;
    QTest::newRow("negative progress amount") << "box.progressbar.steps" << QJsonValue(-1) << 0;
    QTest::newRow("current step 1,000,000") << "box.progressbar.current.step" << QJsonValue(1000000) << 99;
    // Widths are held between 100 and 400 pixels, whether they are stored as text or as a number.
    QTest::newRow("box width 5,000 px") << "box.width" << QJsonValue("5000 px") << 400;
    QTest::newRow("box width 20,000 px") << "box.width" << QJsonValue("20000 px") << 400;
    QTest::newRow("box width in the field") << "box.width" << QJsonValue("400 px") << 400;
    QTest::newRow("box width below the field") << "box.width" << QJsonValue("0 px") << 100;
    QTest::newRow("box width as a number") << "box.width" << QJsonValue(20000) << 400;
    QTest::newRow("box height 20,000 px") << "box.height" << QJsonValue("20000 px") << 400;
    // An "auto" height yields no value, which the reader turns into -1.
    QTest::newRow("box height auto") << "box.height" << QJsonValue("auto") << -1;
    QTest::newRow("media width 5,000 px") << "box.media.width" << QJsonValue("5000 px") << 400;
    QTest::newRow("media width 20,000 px") << "box.media.width" << QJsonValue("20000 px") << 400;
    // A media width below the range reads as its lowest value, 100.
    QTest::newRow("media width below the field") << "box.media.width" << QJsonValue("-20 px") << 100;
    QTest::newRow("media stroke 100,000") << "box.media.stroke.size" << QJsonValue(100000) << 99;
    QTest::newRow("negative media stroke") << "box.media.stroke.size" << QJsonValue(-4) << 0;
}

// A value read from a file is held to what its field offers wherever it is read, and the file keeps what
// it had.
void TestStepPropertyGroups::boxValuesHeldToTheirFields()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, stored);
    QFETCH(int, read);

    // One getter per key under test; at() throws if a row names a key missing from this map.
    const std::map<QString, std::function<int(const StepBoxProperties &)>> readers{
        {"box.progressbar.steps", [](const StepBoxProperties &box) { return box.progressBarSteps(); }},
        {"box.progressbar.current.step",
         [](const StepBoxProperties &box) { return box.progressBarCurrentStep(); }},
        {"box.width", [](const StepBoxProperties &box) { return box.widthValue(); }},
        {"box.height", [](const StepBoxProperties &box) { return box.heightValue().value_or(-1); }},
        {"box.media.width", [](const StepBoxProperties &box) { return box.mediaWidthValue().value_or(-1); }},
        {"box.media.stroke.size", [](const StepBoxProperties &box) { return box.mediaStrokeSize(); }},
    };
    // Built with the one-pass constructor, so clamping is checked on that path as well.
    const StepBoxProperties box(QJsonObject{{key, stored}});
    QCOMPARE(readers.at(key)(box), read);

    QJsonObject parent;
    box.save(parent);
    // The saved value must equal what was stored, so the clamping affects only what the getters
    // return.
    QCOMPARE(parent.value("box").toObject().value(key), stored);
}

// dropShadowColor must parse colour text and hex text, and give an invalid QColor for text that is
// no colour or for a number.
void TestStepPropertyGroups::boxDropShadowColor_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QColor>("color");

    // The default is black at alpha 0.3.
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.3f);
    QTest::newRow("default") << QVariant() << shadow;
    QTest::newRow("colour") << QVariant(QColor(1, 2, 3, 4)) << QColor(1, 2, 3, 4);
    QTest::newRow("colour text") << QVariant(QStringLiteral("rgba(10,20,30,1)")) << QColor(10, 20, 30);
    QTest::newRow("hex text") << QVariant(QStringLiteral("#0a141e")) << QColor(10, 20, 30);
    QTest::newRow("no colour") << QVariant(QStringLiteral("shadow")) << QColor();
    QTest::newRow("number") << QVariant(7) << QColor();
}

void TestStepPropertyGroups::boxDropShadowColor()
{
    QFETCH(QVariant, stored);
    QFETCH(QColor, color);

    StepBoxProperties box;
    // An invalid variant means the constructor default is left in place.
    if (stored.isValid())
        box.setProperty("box.drop.shadow.color", stored);
    QCOMPARE(box.dropShadowColor(), color);
}

namespace {

// One setter, the key it must write, the value it must leave there, and a call that applies it to
// a box or a background.
struct AccessorRow
{
    const char *name;
    const char *key;
    QVariant value;
    // Takes both objects so one table covers setters of either class; each lambda touches only one
    // of them.
    std::function<void(StepBoxProperties &, StepBackgroundProperties &)> set;
};

const QList<AccessorRow> &accessorRows()
{
    using Box = StepBoxProperties;
    using Bg = StepBackgroundProperties;
    // Captured by value into the lambdas, which outlive this call because the table is static.
    const QColor c(11, 22, 33, 44);
    // Built on the first call only; later calls return the same rows.
    static const QList<AccessorRow> rows = {
        {"setWidth", "box.width", "260 px", [](Box &b, Bg &) { b.setWidth("260 px"); }},
        {"setHeight", "box.height", "90 px", [](Box &b, Bg &) { b.setHeight("90 px"); }},
        {"setCornerRadius", "box.corner.radius", 7, [](Box &b, Bg &) { b.setCornerRadius(7); }},
        {"setArrowEnabled", "box.arrow", false, [](Box &b, Bg &) { b.setArrowEnabled(false); }},
        {"setArrowPosition", "box.arrow.position", "right",
         [](Box &b, Bg &) { b.setArrowPosition("right"); }},
        {"setArrowAlignment", "box.arrow.alignment", "left",
         [](Box &b, Bg &) { b.setArrowAlignment("left"); }},
        {"setFillColor", "box.style.fill.color", c, [c](Box &b, Bg &) { b.setFillColor(c); }},
        {"setStrokeColor", "box.style.stroke.color", c, [c](Box &b, Bg &) { b.setStrokeColor(c); }},
        {"setStrokeSize", "box.style.stroke.size", 2, [](Box &b, Bg &) { b.setStrokeSize(2); }},
        {"setDropShadowEnabled", "box.drop.shadow", false,
         [](Box &b, Bg &) { b.setDropShadowEnabled(false); }},
        {"setDropShadowX", "box.drop.shadow.x", -4, [](Box &b, Bg &) { b.setDropShadowX(-4); }},
        {"setDropShadowY", "box.drop.shadow.y", 9, [](Box &b, Bg &) { b.setDropShadowY(9); }},
        {"setDropShadowBlur", "box.drop.shadow.blur", 3, [](Box &b, Bg &) { b.setDropShadowBlur(3); }},
        {"setDropShadowColor", "box.drop.shadow.color", c, [c](Box &b, Bg &) { b.setDropShadowColor(c); }},
        {"setProgressBarEnabled", "box.progressbar", true,
         [](Box &b, Bg &) { b.setProgressBarEnabled(true); }},
        {"setProgressBarType", "box.progressbar.type", "text",
         [](Box &b, Bg &) { b.setProgressBarType("text"); }},
        {"setProgressBarSteps", "box.progressbar.steps", 6, [](Box &b, Bg &) { b.setProgressBarSteps(6); }},
        {"setProgressBarCurrentStep", "box.progressbar.current.step", 2,
         [](Box &b, Bg &) { b.setProgressBarCurrentStep(2); }},
        {"setProgressBarPosition", "box.progressbar.position", "top",
         [](Box &b, Bg &) { b.setProgressBarPosition("top"); }},
        {"setProgressBarAlignment", "box.progressbar.alignment", "left",
         [](Box &b, Bg &) { b.setProgressBarAlignment("left"); }},
        {"setProgressBarColorComplete", "box.progressbar.color.complete", c,
         [c](Box &b, Bg &) { b.setProgressBarColorComplete(c); }},
        {"setProgressBarColorIncomplete", "box.progressbar.color.incomplete", c,
         [c](Box &b, Bg &) { b.setProgressBarColorIncomplete(c); }},
        {"setPulseEnabled", "box.pulse", false, [](Box &b, Bg &) { b.setPulseEnabled(false); }},
        {"setPulseColor", "box.pulse.color", c, [c](Box &b, Bg &) { b.setPulseColor(c); }},
        {"setColor", "background.color", c, [c](Box &, Bg &g) { g.setColor(c); }},
        {"setOpacity", "background.opacity", 65, [](Box &, Bg &g) { g.setOpacity(65); }},
        {"setBlur", "background.blur", 8, [](Box &, Bg &g) { g.setBlur(8); }},
    };
    return rows;
}

} // namespace

// Only the row index goes into the test column; the test reads the row back from the static table.
void TestStepPropertyGroups::accessorsUseTheirKeys_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < accessorRows().size(); ++i)
        QTest::newRow(accessorRows().at(i).name) << i;
}

void TestStepPropertyGroups::accessorsUseTheirKeys()
{
    QFETCH(int, row);
    const AccessorRow &accessor = accessorRows().at(row);

    StepBoxProperties box;
    StepBackgroundProperties background;
    // Both objects are saved before the setter runs, for the comparison below.
    const QJsonObject boxBefore = groupKind("box").save(&box);
    const QJsonObject backgroundBefore = groupKind("background").save(&background);
    accessor.set(box, background);

    // Keys starting with "box." belong to the box; every other key in the table belongs to the
    // background.
    const bool onBox = QByteArray(accessor.key).startsWith("box.");
    PropertyObject &target = onBox ? static_cast<PropertyObject &>(box) : background;
    // Read back through property, so the setter must store a value equal to the row's value, e.g.
    // the QColor for colour setters.
    QCOMPARE(target.property(accessor.key), accessor.value);

    // Nothing but that one key changed.
    QJsonObject boxAfter = groupKind("box").save(&box);
    QJsonObject backgroundAfter = groupKind("background").save(&background);
    (onBox ? boxAfter : backgroundAfter).remove(QLatin1String(accessor.key));
    // The same key is dropped from the expected copy, leaving every other key of both objects to
    // match exactly.
    QJsonObject boxExpected = boxBefore;
    QJsonObject backgroundExpected = backgroundBefore;
    (onBox ? boxExpected : backgroundExpected).remove(QLatin1String(accessor.key));
    QCOMPARE(boxAfter, boxExpected);
    QCOMPARE(backgroundAfter, backgroundExpected);
}

// Fresh objects must report the flag defaults given in keyRows, and each flag must flip after its
// opposite value is loaded.
void TestStepPropertyGroups::flagGettersFollowStoredValues()
{
    StepBoxProperties box;
    StepBackgroundProperties background;
    const QList<bool> defaults = {
        box.isArrowEnabled(), box.isDropShadowEnabled(),        box.isProgressBarEnabled(),
        box.isPulseEnabled(), background.isBackgroundEnabled(), background.isHighlightEnabled()};
    QCOMPARE(defaults, (QList<bool>{true, true, false, true, true, false}));

    box.load(QJsonObject{
        {"box.arrow", false}, {"box.drop.shadow", false}, {"box.progressbar", true}, {"box.pulse", false}});
    background.load(QJsonObject{{"background", false}, {"highlight", true}});
    const QList<bool> loaded = {
        box.isArrowEnabled(), box.isDropShadowEnabled(),        box.isProgressBarEnabled(),
        box.isPulseEnabled(), background.isBackgroundEnabled(), background.isHighlightEnabled()};
    QCOMPARE(loaded, (QList<bool>{false, false, true, false, false, true}));
}

// Undefined means nothing is loaded, leaving the default 12; the text "16" reads as 16, and text
// with no number reads as 0.
void TestStepPropertyGroups::textItemFontSize_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("size");

    QTest::newRow("default") << QJsonValue(QJsonValue::Undefined) << 12;
    QTest::newRow("from file") << QJsonValue(14) << 14;
    QTest::newRow("text number") << QJsonValue("16") << 16;
    QTest::newRow("no number") << QJsonValue("large") << 0;
}

void TestStepPropertyGroups::textItemFontSize()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, size);

    StepTextItem item;
    if (!stored.isUndefined())
        item.load(QJsonObject{{"text.item.font.size", stored}});
    QCOMPARE(item.fontSize(), size);
}

using Getter = std::function<QVariant(const QJsonObject &)>;
// Registers the getter type so that QTest can hold it in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Getter)

void TestStepPropertyGroups::gettersReadTheStoredKeys_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QVariant>("value");

    // Wraps a const int getter of StepBackgroundProperties into a Getter that builds the object
    // from the stored JSON with the one-pass constructor; the int becomes a QVariant for the
    // comparison.
    const auto background = [](int (StepBackgroundProperties::*get)() const) {
        return Getter([get](const QJsonObject &stored) { return (StepBackgroundProperties(stored).*get)(); });
    };
    const Getter label = [](const QJsonObject &stored) { return StepTextItem(stored).label(); };

    // Each getter reads its own key and falls back to the constructor default when the key is
    // absent: 20 for opacity, 3 for highlight stroke size, "Text Field" for the label.
    QTest::newRow("opacity") << QJsonObject{{"background.opacity", 35}}
                             << background(&StepBackgroundProperties::opacity) << QVariant(35);
    QTest::newRow("opacity default") << QJsonObject() << background(&StepBackgroundProperties::opacity)
                                     << QVariant(20);
    QTest::newRow("blur") << QJsonObject{{"background.blur", 4}}
                          << background(&StepBackgroundProperties::blur) << QVariant(4);
    QTest::newRow("highlight stroke size")
        << QJsonObject{{"highlight.stroke.size", 6}}
        << background(&StepBackgroundProperties::highlightStrokeSize) << QVariant(6);
    QTest::newRow("highlight stroke size default")
        << QJsonObject() << background(&StepBackgroundProperties::highlightStrokeSize) << QVariant(3);
    QTest::newRow("label") << QJsonObject{{"text.item.label", "E-mail"}} << label << QVariant("E-mail");
    QTest::newRow("label default") << QJsonObject() << label << QVariant("Text Field");
}

// Runs the row's getter on its stored object and compares the result with the expected QVariant.
void TestStepPropertyGroups::gettersReadTheStoredKeys()
{
    QFETCH(QJsonObject, stored);
    QFETCH(Getter, getter);
    QFETCH(QVariant, value);
    QCOMPARE(getter(stored), value);
}

// Setters must write their own keys and leave every other saved key as the constructor wrote it.
void TestStepPropertyGroups::textItemSettersWriteTheStoredKeys()
{
    StepTextItem item;
    QJsonObject before;
    item.save(before);
    item.setLabel(QStringLiteral("Company"));
    item.setFontSize(18);
    QJsonObject after;
    item.save(after);

    QCOMPARE(after.value("text.item.label"), QJsonValue("Company"));
    QCOMPARE(after.value("text.item.font.size"), QJsonValue(18));
    // Dropping the two set keys from both saves leaves only the untouched keys to compare.
    for (const char *key : {"text.item.label", "text.item.font.size"}) {
        before.remove(QLatin1String(key));
        after.remove(QLatin1String(key));
    }
    QCOMPARE(after, before);
}

// Runs the slots under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestStepPropertyGroups)
#include "TestStepPropertyGroups.moc"
