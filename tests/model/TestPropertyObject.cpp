/*
 * Qt tests for PropertyObject and the free helpers beside it: colour text read and written by
 * colorFromRgbaString and colorToRgbaString, reading and writing settings as JSON, defaults,
 * copying, change events, access through a QObject pointer, taking the body out of HTML and
 * building a rich-text document. SampleProperties sets its defaults one by one in its constructor,
 * while TableProperties takes them from the shared tableDefaults table and can also be built from
 * a parsed JsonNode. The tests write each object both with JsonTextWriter and into a QJsonObject,
 * then compare the two texts byte for byte. ChangeCounter watches the change events that
 * setProperty sends.
 */
#include "model/PropertyObject.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {

// A property class as the model's classes are: defaults set in the constructor, two colour keys.
class SampleProperties : public PropertyObject
{
public:
    // The constructor names two colour keys and then "text"; derivedKeyIsIgnoredWhenRead checks
    // that a "text" member in JSON is never read in.
    SampleProperties()
        : PropertyObject({QStringLiteral("fill.color"), QStringLiteral("stroke.color")},
                         QStringLiteral("text"))
    {
        // These are the defaults the read tests expect to outlast missing or bad input, and
        // copiesEveryProperty expects count to stay 3 in the source.
        setProperty("fill.color", QColor(255, 255, 255));
        // An alpha of 128 writes as rgba(1,2,3,0.50), which roundTripsEveryValueKind checks.
        setProperty("stroke.color", QColor(1, 2, 3, 128));
        setProperty("size", QStringLiteral("180 px"));
        setProperty("active", true);
        setProperty("count", 3);
        setProperty("ratio", 0.25);
        setProperty("text.internal", QStringLiteral("<html><body><p>Hi</p></body></html>"));
    }
};

// Built once, on the first call, and shared by every TableProperties; the order of the entries is
// the order propertyKeys lists the table keys in.
const PropertyDefaults &tableDefaults()
{
    static const PropertyDefaults defaults{
        {"width", QStringLiteral("180 px")},
        {"fill.color", QVariant(QColor(255, 255, 255))},
        {"arrow", true},
        {"radius", 10},
        {"alpha.color", QVariant(QColor(1, 2, 3))},
    };
    return defaults;
}

// A property class with a table of defaults, as the step classes are.
class TableProperties : public PropertyObject
{
public:
    // With no source, initProperties gets only the table, so each key starts at its default.
    TableProperties() : PropertyObject({QStringLiteral("fill.color"), QStringLiteral("alpha.color")})
    {
        initProperties(tableDefaults());
    }
    // Reads the settings from a parsed JSON node; table keys that are missing or unreadable keep
    // their defaults, and other keys are kept as well.
    explicit TableProperties(const JsonNode &source)
        : PropertyObject({QStringLiteral("fill.color"), QStringLiteral("alpha.color")})
    {
        initProperties(tableDefaults(), &source);
    }
};

// Counts the change events a watcher of a settings object sees.
class ChangeCounter : public QObject
{
public:
    // Property names in the order their events arrived, one entry per event, duplicates included.
    QList<QByteArray> names;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange)
            names.append(static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName());
        // Returning the base result lets each event go on to the watched object, so counting
        // changes nothing.
        return QObject::eventFilter(watched, event);
    }
};

// Written by the project's own text writer; qtText gives Qt's indented form, and the tests require
// the two to be equal.
QByteArray writtenText(const PropertyObject &object)
{
    JsonTextWriter writer;
    object.writeProperties(writer);
    return writer.takeText();
}

QByteArray qtText(const PropertyObject &object)
{
    QJsonObject json;
    object.writeProperties(json);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace

class TestPropertyObject : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot supplies the rows for the slot of the same name without the suffix.
    void readsColorText_data();
    void readsColorText();
    void alphaSurvivesReadAndWrite();
    void writesColorTextLikeQtFormatting();
    void roundTripsEveryValueKind();
    void keepsDefaultsForMissingAndUnreadableKeys();
    void derivedKeyIsIgnoredWhenRead();
    void copiesEveryProperty();
    void settingsLiveOutsideQObjectProperties_data();
    void settingsLiveOutsideQObjectProperties();
    void unknownKeysSurviveALoadAndSaveInOrder();
    void settingsReachedThroughAQObject();
    void extractsBody_data();
    void extractsBody();
    void buildsRichTextDocument();
};

void TestPropertyObject::readsColorText_data()
{
    // Columns: the text to read, whether it gives a valid colour, and the text colorToRgbaString
    // writes for that colour.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("written");

    QTest::newRow("written form") << "rgba(10,20,30,0.50)" << true << "rgba(10,20,30,0.50)";
    QTest::newRow("blanks and half") << "rgba(255, 255, 255, 0.5)" << true << "rgba(255,255,255,0.50)";
    QTest::newRow("blanks everywhere") << "rgba( 10 ,20,30 ,1 )" << true << "rgba(10,20,30,1.00)";
    QTest::newRow("transparent") << "rgba(0,0,0,0)" << true << "rgba(0,0,0,0.00)";
    QTest::newRow("upper case") << "RGBA(1,2,3,1)" << true << "rgba(1,2,3,1.00)";
    QTest::newRow("mixed case") << "Rgba(1,2,3,0.25)" << true << "rgba(1,2,3,0.25)";
    // An empty part reads as 0.
    QTest::newRow("empty part") << "rgba(1,2,,1)" << true << "rgba(1,2,0,1.00)";
    QTest::newRow("rgb") << "rgb(4,5,6)" << true << "rgba(4,5,6,1.00)";
    QTest::newRow("hex rgb") << "#0a141e" << true << "rgba(10,20,30,1.00)";
    QTest::newRow("hex argb") << "#800a141e" << true << "rgba(10,20,30,0.50)";
    // Parts are clamped: 300 becomes 255, -5 becomes 0 and an alpha of 2 becomes 1.00.
    QTest::newRow("out of range") << "rgba(300,-5,7,2)" << true << "rgba(255,0,7,1.00)";
    QTest::newRow("four digit part") << "rgba(1000,2,3,0.5)" << true << "rgba(255,2,3,0.50)";
    QTest::newRow("text after") << "rgba(1,2,3,0.5)x" << true << "rgba(1,2,3,0.00)";
    QTest::newRow("alpha without digits") << "rgba(1,2,3,.5)" << true << "rgba(1,2,3,0.50)";
    // Rows that must give an invalid colour: a part count that doesn't fit rgba or rgb, empty
    // text, bad hex digits and colour names.
    QTest::newRow("three parts") << "rgba(1,2,3)" << false << "";
    QTest::newRow("five parts") << "rgba(1,2,3,1,5)" << false << "";
    QTest::newRow("rgb with alpha") << "rgb(1,2,3,1)" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("bad hex") << "#zzzzzz" << false << "";
    QTest::newRow("words") << "white" << false << "";
}

void TestPropertyObject::readsColorText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, written);

    // The written text is compared only for valid rows, since invalid rows hold an empty one.
    const QColor color = colorFromRgbaString(text);
    QCOMPARE(color.isValid(), valid);
    if (valid)
        QCOMPARE(colorToRgbaString(color), written);
}

void TestPropertyObject::writesColorTextLikeQtFormatting()
{
    // The text is formatted by hand for speed; Qt's own number formatting is the reference.
    for (int alpha16 = 0; alpha16 <= 65535; alpha16 += 7) {
        // The channels vary with the loop value; for 259 they are red 3, green 1 and blue 252.
        QColor color(alpha16 % 256, (alpha16 / 256) % 256, 255 - alpha16 % 256);
        color.setAlpha(0);
        color.setAlphaF(alpha16 / 65535.0f);
        // Hundredths are floored, with 0.005 added first; an alpha of 191/255 (about 0.749) gives
        // 74.9, so the text is 0.74, not 0.75.
        const int hundredths = int(std::floor(color.alphaF() * 100.0 + 0.005));
        const QString expected = QStringLiteral("rgba(%1,%2,%3,%4)")
                                     .arg(color.red())
                                     .arg(color.green())
                                     .arg(color.blue())
                                     .arg(QString::number(hundredths / 100.0, 'f', 2));
        QCOMPARE(colorToRgbaString(color), expected);
    }
    // A step of 7 stops at 65534, so full opacity is checked apart from the loop.
    QCOMPARE(colorToRgbaString(QColor(0, 0, 0, 255)), QStringLiteral("rgba(0,0,0,1.00)"));
}

void TestPropertyObject::alphaSurvivesReadAndWrite()
{
    // Every two-decimal alpha reads and writes back to the same text, however often.
    for (int hundredths = 0; hundredths <= 100; ++hundredths) {
        // All 101 alphas from 0.00 to 1.00; reading and writing each three times must not make it
        // drift down a hundredth.
        const QString text =
            QStringLiteral("rgba(1,2,3,%1)").arg(QString::number(hundredths / 100.0, 'f', 2));
        QString again = text;
        for (int round = 0; round < 3; ++round)
            again = colorToRgbaString(colorFromRgbaString(again));
        QCOMPARE(again, text);
    }
    // Eight-bit alphas keep their floored hundredths.
    QColor color(0, 0, 0, 128);
    // 128/255 is about 0.502 and floors to 0.50; 191/255 floors to 0.74.
    QCOMPARE(colorToRgbaString(color), QStringLiteral("rgba(0,0,0,0.50)"));
    color.setAlpha(191);
    QCOMPARE(colorToRgbaString(color), QStringLiteral("rgba(0,0,0,0.74)"));
    color.setAlpha(255);
    QCOMPARE(colorToRgbaString(color), QStringLiteral("rgba(0,0,0,1.00)"));
}

void TestPropertyObject::roundTripsEveryValueKind()
{
    SampleProperties original;
    original.setProperty("fill.color", QColor(12, 34, 56, 191));
    original.setProperty("size", QStringLiteral("42 px"));
    original.setProperty("active", false);
    original.setProperty("count", 7);
    original.setProperty("ratio", 1.5);
    original.setProperty("custom.key", QStringLiteral("kept"));

    QJsonObject json;
    original.writeProperties(json);
    // Colours are written as rgba text, and the untouched stroke colour comes out as its default.
    QCOMPARE(json.value("fill.color").toString(), QStringLiteral("rgba(12,34,56,0.74)"));
    QCOMPARE(json.value("stroke.color").toString(), QStringLiteral("rgba(1,2,3,0.50)"));

    // Through the file's text form, as a store does.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    json.insert("unknown.from.file", QJsonArray{1, 2});
    SampleProperties loaded;
    // Going through the text form gives the values the types Qt reads from a file, with numbers as
    // doubles.
    loaded.readProperties(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());

    QCOMPARE(loaded.property("fill.color").value<QColor>().red(), 12);
    // The text is compared rather than the colour, since 0.74 of 255 is about 188.7 and need not
    // give back the alpha of 191.
    QCOMPARE(colorToRgbaString(loaded.property("fill.color").value<QColor>()),
             QStringLiteral("rgba(12,34,56,0.74)"));
    QCOMPARE(loaded.property("size").toString(), QStringLiteral("42 px"));
    QCOMPARE(loaded.property("active").toBool(), false);
    QCOMPARE(loaded.property("count").toInt(), 7);
    QCOMPARE(loaded.property("ratio").toDouble(), 1.5);
    QCOMPARE(loaded.property("custom.key").toString(), QStringLiteral("kept"));

    QJsonObject written;
    loaded.writeProperties(written);
    QCOMPARE(written.value("unknown.from.file").toArray(), (QJsonArray{1, 2}));
    // Each member of the first write must be written again with an equal value.
    for (auto it = reread.constBegin(); it != reread.constEnd(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
}

void TestPropertyObject::keepsDefaultsForMissingAndUnreadableKeys()
{
    SampleProperties loaded;
    // count is read, fill.color holds unreadable text, stroke.color holds a number and size is
    // missing; only count may change.
    loaded.readProperties(QJsonObject{{"count", 9}, {"fill.color", "not a colour"}, {"stroke.color", 5}});

    QCOMPARE(loaded.property("count").toInt(), 9);
    QCOMPARE(loaded.property("size").toString(), QStringLiteral("180 px"));
    QCOMPARE(loaded.property("fill.color").value<QColor>(), QColor(255, 255, 255));
    QCOMPARE(loaded.property("stroke.color").value<QColor>(), QColor(1, 2, 3, 128));
}

void TestPropertyObject::derivedKeyIsIgnoredWhenRead()
{
    SampleProperties loaded;
    loaded.readProperties(QJsonObject{{"text", "stale"}});
    QVERIFY(!loaded.property("text").isValid());
}

void TestPropertyObject::copiesEveryProperty()
{
    SampleProperties source;
    source.setProperty("extra", QStringLiteral("x"));
    SampleProperties copy;
    copy.setProperty("only.in.copy", 1);
    // The copy takes the whole set from the source: its own extra key goes, and the key counts
    // match.
    copy.copyPropertiesFrom(source);

    QCOMPARE(copy.propertyKeys().size(), source.propertyKeys().size());
    QVERIFY(!copy.property("only.in.copy").isValid());
    QCOMPARE(copy.property("extra").toString(), QStringLiteral("x"));

    // Changing the copy afterwards leaves the source at its value of 3.
    copy.setProperty("count", 99);
    QCOMPARE(source.property("count").toInt(), 3);
}

void TestPropertyObject::settingsLiveOutsideQObjectProperties_data()
{
    // Rows cover a table key, a table colour key, alpha.color (the first of the table keys in byte
    // order), and other keys that sort before, between and after the table keys; written is the
    // JSON value expected after the key.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("written");

    QTest::newRow("class key") << QByteArray("width") << QVariant(QStringLiteral("240 px")) << "\"240 px\"";
    QTest::newRow("class colour key")
        << QByteArray("fill.color") << QVariant(QColor(9, 8, 7, 128)) << "\"rgba(9,8,7,0.50)\"";
    QTest::newRow("first key in byte order")
        << QByteArray("alpha.color") << QVariant(QColor(0, 0, 0)) << "\"rgba(0,0,0,1.00)\"";
    QTest::newRow("other key") << QByteArray("from.a.later.version") << QVariant(12) << "12";
    QTest::newRow("other key before the class keys") << QByteArray("aaa") << QVariant(true) << "true";
    QTest::newRow("other key after the class keys") << QByteArray("zzz") << QVariant(QString()) << "\"\"";
}

void TestPropertyObject::settingsLiveOutsideQObjectProperties()
{
    QFETCH(QByteArray, key);
    QFETCH(QVariant, value);
    QFETCH(QString, written);

    TableProperties object;
    ChangeCounter watcher;
    object.installEventFilter(&watcher);
    object.setProperty(key.constData(), value);
    // Exactly one change event must name the key, yet no QObject dynamic property may be left
    // behind.
    QCOMPARE(watcher.names, QList<QByteArray>{key});
    QCOMPARE(object.property(key.constData()), value);
    // Nothing lands where only a QObject pointer would find it.
    QVERIFY(object.dynamicPropertyNames().isEmpty());

    // What was set is what is written, by either writer, in key order.
    const QByteArray text = writtenText(object);
    // The indented form puts a colon and one blank between key and value; on failure the whole
    // text is printed.
    QVERIFY2(text.contains("\"" + key + "\": " + written.toUtf8()), text.constData());
    QCOMPARE(text, qtText(object));
    // The key must be listed once, so setting a table key again adds no second entry.
    QCOMPARE(object.propertyKeys().count(QString::fromUtf8(key)), 1);

    // An invalid value takes the key away, as a QObject property.
    object.setProperty(key.constData(), QVariant());
    QVERIFY(!object.property(key.constData()).isValid());
    QVERIFY(!object.propertyKeys().contains(QString::fromUtf8(key)));
    QVERIFY(!writtenText(object).contains("\"" + key + "\""));
    QCOMPARE(writtenText(object), qtText(object));
}

void TestPropertyObject::unknownKeysSurviveALoadAndSaveInOrder()
{
    // Keys of another version around and between the class keys, one colour not readable.
    const QByteArray file = "{\"zeta\": [1, {\"b\": 2}], \"width\": \"90 px\", \"beta\": 1.5, "
                            "\"fill.color\": \"rgba(10,20,30,0.25)\", \"alpha.color\": \"no colour\", "
                            "\"middle.key\": {\"x\": null}, \"arrow\": false, \"aardvark\": \"first\"}";
    JsonTree tree;
    QVERIFY(tree.parse(file));
    // The expected warning must be declared before the load that gives it, and the test fails if
    // it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unreadable colour"));
    TableProperties loaded(tree.root());

    // The table keys come first in table order, then the other keys in byte order, wherever they
    // stood in the file.
    QCOMPARE(loaded.propertyKeys(), (QStringList{"width", "fill.color", "arrow", "radius", "alpha.color",
                                                 "aardvark", "beta", "middle.key", "zeta"}));
    QCOMPARE(loaded.property("alpha.color").value<QColor>(), QColor(1, 2, 3));
    QCOMPARE(loaded.property("radius").toInt(), 10);
    QCOMPARE(loaded.property("beta").toDouble(), 1.5);

    const QByteArray saved = writtenText(loaded);
    QCOMPARE(saved, qtText(loaded));
    // Qt's own reading of the file, written again, holds the same members with the same values.
    QJsonObject expected = QJsonDocument::fromJson(file).object();
    // The default text for the unreadable colour and the missing radius are added; since
    // QJsonObject keeps its keys sorted, the saved text must follow sorted key order, not the
    // propertyKeys order.
    expected.insert("alpha.color", "rgba(1,2,3,1.00)");
    expected.insert("radius", 10);
    QCOMPARE(saved, QJsonDocument(expected).toJson(QJsonDocument::Indented));

    JsonTree again;
    QVERIFY(again.parse(saved));
    // Loading the saved text again, or copying into a fresh object, must give the same keys and
    // the same text.
    TableProperties reloaded(again.root());
    QCOMPARE(reloaded.propertyKeys(), loaded.propertyKeys());
    QCOMPARE(writtenText(reloaded), saved);

    TableProperties copy;
    copy.copyPropertiesFrom(reloaded);
    QCOMPARE(writtenText(copy), saved);
}

void TestPropertyObject::settingsReachedThroughAQObject()
{
    TableProperties settings;
    QObject plain;
    plain.setProperty("width", QStringLiteral("plain"));

    // Code that holds either kind through a QObject pointer.
    setSettingValue(&settings, "width", QStringLiteral("12 px"));
    QCOMPARE(settingValue(&settings, "width").toString(), QStringLiteral("12 px"));
    QCOMPARE(settings.property("width").toString(), QStringLiteral("12 px"));
    QCOMPARE(settingValue(&plain, "width").toString(), QStringLiteral("plain"));
    setSettingValue(&plain, "width", 3);
    QCOMPARE(plain.property("width").toInt(), 3);
    QVERIFY(!settingValue(nullptr, "width").isValid());

    // A write that still goes the QObject way is taken into the settings, and said.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("written as a QObject property: .*radius"));
    // The cast makes the call go through QObject::setProperty, which isn't virtual; the test
    // expects a warning naming radius, with the value still landing in the settings and in the
    // written text.
    static_cast<QObject &>(settings).setProperty("radius", 4);
    QCOMPARE(settings.property("radius").toInt(), 4);
    QVERIFY(settings.dynamicPropertyNames().isEmpty());
    QVERIFY(writtenText(settings).contains("\"radius\": 4"));
}

void TestPropertyObject::extractsBody_data()
{
    QTest::addColumn<QString>("html");
    // derived is the expected result of derivedBodyHtml.
    QTest::addColumn<QString>("derived");

    QTest::newRow("body") << "<html><body style=\"x\">\n <p>A</p> \n</body></html>"
                          << "<p>A</p>";
    QTest::newRow("first body only") << "<body>1</body><body>2</body>"
                                     << "1";
    // A body that is only white space gives back the whole input, as do a missing, empty or
    // unclosed body.
    QTest::newRow("white space body") << "<body>  </body>"
                                      << "<body>  </body>";
    QTest::newRow("no body") << "plain <b>text</b>"
                             << "plain <b>text</b>";
    QTest::newRow("empty body") << "<html><body></body></html>"
                                << "<html><body></body></html>";
    QTest::newRow("unclosed body") << "<body><p>A</p>"
                                   << "<body><p>A</p>";
    QTest::newRow("unfinished tag") << "<p>A</p></body><body class=\"x\""
                                    << "<p>A</p></body><body class=\"x\"";
    QTest::newRow("close before open") << "</body><body>B</body>"
                                       << "B";
    // "<bodyx" still opens a body, since only "<body" followed by characters other than '>' is
    // needed, and the content is trimmed to "C".
    QTest::newRow("tag with lines") << "<bodyx\nstyle=\"a\">\nC\n</body>"
                                    << "C";
    // The first '>' ends the opening tag, and the content ends at the first closing tag, leaving
    // ">".
    QTest::newRow("close right after open") << "<body>></body>x</body>"
                                            << ">";
    // derivedBodyHtml also adds a disc list marker to the ul style, which extractBodyContent does
    // not do.
    QTest::newRow("list marker") << "<body><ul style=\"margin: 0\"><li>a</li></ul></body>"
                                 << "<ul style=\"list-style-type: disc; margin: 0\"><li>a</li></ul>";
}

void TestPropertyObject::extractsBody()
{
    QFETCH(QString, html);
    QFETCH(QString, derived);
    QCOMPARE(derivedBodyHtml(html), derived);
    // The body is found by hand, as this pattern finds it.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*?)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = body.match(html);
    const QString inner = match.hasMatch() ? match.captured(1).trimmed() : QString();
    // No match, or content that is empty once trimmed, means the whole HTML comes back.
    QCOMPARE(extractBodyContent(html), inner.isEmpty() ? html : inner);
}

void TestPropertyObject::buildsRichTextDocument()
{
    const QString next = richTextDocument(QStringLiteral("Next"), true);
    // With true, the document has seven line breaks and a centred paragraph around a bold span of
    // the label.
    QCOMPARE(next.count(QLatin1Char('\n')), 7);
    QVERIFY(next.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QCOMPARE(
        extractBodyContent(next),
        QStringLiteral("<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                       "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" "
                       "font-weight:700;\">Next</span></p>"));
    // With false, the paragraph has no align attribute, which leaves two blanks before style.
    QVERIFY(richTextDocument(QStringLiteral("Back"), false).contains(QStringLiteral("<p  style=")));

    // Markup characters in a label stay text, and placeholders in it are not filled in.
    const QString escaped = extractBodyContent(richTextDocument(QStringLiteral("a < b & %1"), false));
    // "<" and "&" in the label become entities, and "%1" is left as it is.
    QVERIFY(escaped.contains(QStringLiteral(">a &lt; b &amp; %1</span>")));
}

// Runs the slots without a GUI application object; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPropertyObject)
#include "TestPropertyObject.moc"
