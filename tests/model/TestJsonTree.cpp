/*
 * Checks JsonTree's parser against QJsonDocument. For each text it must either refuse it or read
 * the same keys, in the same order, with the same typed values that Qt reads. describe renders a
 * QVariant with the type name of every part and full-precision doubles. The two memberKeys
 * overloads list object keys depth first, so key order is compared separately from content. A
 * further test builds a tree from a Qt object, compares it with the parsed tree, and checks the
 * member and object lookups.
 */
#include "model/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A value with the type of every part spelled out: QVariant compares numbers across types, and a
// whole number read as a double would be written back differently.
QString describe(const QVariant &value)
{
    // A null typeName marks an invalid QVariant. The type prefix goes before every value, so an
    // int and a double of equal value give different text, and so do a string and a number.
    QString text = QString::fromLatin1(value.typeName() ? value.typeName() : "invalid") + QLatin1Char(':');
    // QVariantMap is sorted by key, so this walk compares content only; memberKeys is what
    // compares iteration order.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += QLatin1Char('{') + it.key() + QLatin1Char('=') + describe(it.value()) + QLatin1Char('}');
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList())
            text += QLatin1Char('[') + describe(element) + QLatin1Char(']');
    } else if (value.typeId() == QMetaType::Double) {
        // 17 significant digits tell any two distinct doubles apart, so a value that one reader
        // rounds differently from the other shows up here.
        text += QString::number(value.toDouble(), 'g', 17);
    } else {
        // Other scalars, bools and whole numbers among them, are printed through toString after
        // their type name.
        text += value.toString();
    }
    return text;
}

// The keys of every object inside, in the order they are iterated.
QStringList memberKeys(const JsonNode &node)
{
    QStringList keys;
    // For an object, keys and values are read by the same index i. For an array, keys() is not
    // consulted.
    for (size_t i = 0; i < node.values().size(); ++i) {
        if (node.isObject())
            keys.append(QString::fromUtf8(node.keys()[i]));
        // Recursing into every value, object or not, also descends through arrays, which gives the
        // same depth-first order as the QJsonValue overload.
        keys.append(memberKeys(node.values()[i]));
    }
    return keys;
}

QStringList memberKeys(const QJsonValue &value)
{
    QStringList keys;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in its own key order, so the comparison expects JsonTree to iterate
        // objects the same way, even for input with keys out of order or repeated.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            keys << it.key() << memberKeys(it.value());
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            keys << memberKeys(element);
    }
    return keys;
}

} // namespace

// The project file is read by our own reader; what it takes it must read exactly as Qt does, and
// what it is not sure of it must leave to Qt.
class TestJsonTree : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtReads_data();
    void readsAsQtReads();
    void treeOfQtObjectIsTheSame();
};

void TestJsonTree::readsAsQtReads_data()
{
    // text is the raw input, and taken says whether JsonTree's own parse must accept it. Only
    // taken rows are compared with Qt's result.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("taken");

    QTest::newRow("document") << QByteArray(
                                     "{\n    \"a\": {\n        \"b\": [\n            1,\n            true,\n"
                                     "            null\n        ]\n    },\n    \"c\": \"d\"\n}\n")
                              << true;
    QTest::newRow("empty") << QByteArray(" {} ") << true;
    QTest::newRow("white space") << QByteArray("\r\n\t{\t\"a\"\r\n:\n[ ]\t,\"b\":{ } }\r\n") << true;
    QTest::newRow("escapes") << QByteArray(
                                    R"({"s": "q\" b\\ s\/ \b\f\n\r\t \u00e9 \u20AC \ud83d\ude00 end"})")
                             << true;
    // Escaped surrogates that do not pair up must still be accepted and turned into the same
    // characters Qt produces.
    QTest::newRow("lone surrogates") << QByteArray(R"({"s": "\ud800x\udc00", "t": "\uDBFF"})") << true;
    QTest::newRow("utf-8") << QByteArray("{\"s\": \"\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80\"}")
                           << true;
    // Large whole numbers, negative zero, and values written with a fraction or an exponent test
    // when a number stays an integer and when it becomes a double; describe tells the two apart.
    QTest::newRow("numbers") << QByteArray(R"({"a": 0, "b": -42, "c": 4611686018427387904, "d": -0, "e": 5.0,
                                              "f": 1.5e3, "g": 0.25, "h": -1e-7, "i": 2.5E+2, "j": 1E2,
                                              "k": -9223372036854775808, "l": 0.1})")
                             << true;
    QTest::newRow("keys out of order") << QByteArray(R"({"b": 1, "a": 2, "c": {"z": 1, "y": 2}})") << true;
    // With a key given several times, both the key list and the values must come out exactly as Qt
    // has them.
    QTest::newRow("repeated key") << QByteArray(R"({"a": 1, "b": 2, "a": 3, "a": 4})") << true;
    // U+E000 sorts after a character written with a surrogate pair in UTF-16, before it in UTF-8.
    QTest::newRow("keys outside ASCII")
        << QByteArray("{\"\xee\x80\x80\": 1, \"\xf0\x9f\x98\x80\": 2, \"\xc3\xa9\": 3,"
                      " \"z\": 4}")
        << true;
    QTest::newRow("escaped keys") << QByteArray(R"({"q\"k": 1, "\u0041": 2, "B": 3})") << true;
    {
        // Escapes and multi-byte characters on and around the edges of 16-byte blocks, and a long
        // string that outgrows any first guess of its size.
        const QByteArray letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        // For each length from 12 to 20, one string puts an escaped quote after that many letters
        // and another puts a two-byte and a four-byte sequence there. The special bytes therefore
        // land at each offset around a 16-byte boundary.
        QByteArray strings = "{";
        // For example, at = 12 gives the key e12 with 12 letters, an escaped quote, the last 12
        // letters and an escaped newline.
        for (int at = 12; at <= 20; ++at) {
            strings += "\"e" + QByteArray::number(at) + "\": \"" + letters.left(at) + "\\\"" +
                       letters.right(at) + "\\n\",";
            strings += "\"u" + QByteArray::number(at) + "\": \"" + letters.right(at) +
                       "\xc3\xa9\xf0\x9f\x98\x80" + letters.left(at + 5) + "\",";
        }
        QByteArray longText;
        // 2000 lines, each with escaped quotes, a three-byte character and a \n escape, make one
        // value tens of kilobytes long.
        for (int i = 0; i < 2000; ++i)
            longText += "<p style=\\\"a\\\">\xe2\x82\xac line " + QByteArray::number(i) + "</p>\\n";
        strings += "\"long\": \"" + longText + "\"}";
        QTest::newRow("strings across blocks") << strings << true;
    }
    // Keys alike in their first eight bytes and more, out of order and repeated.
    QTest::newRow("long keys") << QByteArray(
                                      R"({"box.progressbar.color.incomplete": 1, "box.progressbar.color": 2,
                                                "box.progressbar.color.complete": 3, "box.progressbaR": 4,
                                                "box.progressbar.color": 5, "box.progressbar.colour": 6})")
                               << true;
    // Runs of spaces, a tab and CRLF between tokens, and spaces after the closing brace, must all
    // be skipped as white space.
    QTest::newRow("indentation") << QByteArray("{\n" + QByteArray(37, ' ') + "\"a\": [\n" +
                                               QByteArray(16, ' ') + "\t 1,\r\n" + QByteArray(8, ' ') + "2" +
                                               QByteArray(9, ' ') + "]" + QByteArray(24, ' ') + "\n}" +
                                               QByteArray(11, ' '))
                                 << true;
    // 100 nested arrays must be taken, while the 300 of the too deep row must not, so the parser's
    // depth limit lies between the two.
    QTest::newRow("deep") << QByteArray("{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}")
                          << true;

    // Left to Qt: it reads some of these, rejects the others, and names the error.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\": 1}") << false;
    // A raw tab or newline inside a string is not allowed in JSON, so JsonTree must refuse it even
    // when it comes after escapes and some plain text.
    QTest::newRow("raw control character") << QByteArray("{\"a\": \"x\ty\"}") << false;
    QTest::newRow("raw control character later")
        << QByteArray("{\"a\": \"" + QByteArray(20, 'x') + "\\n" + QByteArray(20, 'y') + "\ny\"}") << false;
    QTest::newRow("unterminated long string")
        << QByteArray("{\"a\": \"" + QByteArray(40, 'x') + "\\\"" + QByteArray(40, 'y')) << false;
    QTest::newRow("array at the top") << QByteArray("[1]") << false;
    // These number rows cannot be held exactly: one is past a 64-bit integer, one past 2^53 where
    // doubles skip whole numbers, and one past the range of a double.
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"a": 12345678901234567890})") << false;
    QTest::newRow("beyond 2^53") << QByteArray(R"({"a": 9007199254740993.0})") << false;
    QTest::newRow("beyond double") << QByteArray(R"({"a": 1e400})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"a": 01})") << false;
    QTest::newRow("bare point") << QByteArray(R"({"a": 1.})") << false;
    // The invalid UTF-8 rows must be refused rather than read with replacement characters.
    QTest::newRow("overlong utf-8") << QByteArray("{\"a\": \"\xc0\xaf\"}") << false;
    QTest::newRow("encoded surrogate") << QByteArray("{\"a\": \"\xed\xa0\x80\"}") << false;
    QTest::newRow("cut utf-8") << QByteArray("{\"a\": \"\xe2\x82\"}") << false;
    QTest::newRow("bad escape") << QByteArray(R"({"a": "\x41"})") << false;
    QTest::newRow("short unicode escape") << QByteArray(R"({"a": "\u12"})") << false;
    QTest::newRow("unterminated string") << QByteArray(R"({"a": "abc)") << false;
    QTest::newRow("unterminated object") << QByteArray(R"({"a": 1)") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"a": 1,})") << false;
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << false;
    QTest::newRow("garbage after") << QByteArray(R"({"a": 1} x)") << false;
    QTest::newRow("misspelt literal") << QByteArray(R"({"a": tru})") << false;
    QTest::newRow("too deep") << QByteArray("{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}")
                              << false;
    // An empty input is refused rather than read as an empty object.
    QTest::newRow("empty text") << QByteArray() << false;
}

void TestJsonTree::readsAsQtReads()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, taken);

    JsonTree tree;
    QCOMPARE(tree.parse(text), taken);
    // For refused rows only the refusal is checked; what Qt then does with the text is not.
    if (!taken)
        return;
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
    // Every taken text must also be valid to Qt and have an object at the top, or the comparisons
    // below would mean nothing.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(qt.isObject());
    // Keys are compared in iteration order first, because describe on its own goes through sorted
    // maps and would miss a difference in order.
    QCOMPARE(memberKeys(tree.root()), memberKeys(qt.object()));
    QCOMPARE(describe(tree.root().toVariant()), describe(qt.object().toVariantMap()));
}

void TestJsonTree::treeOfQtObjectIsTheSame()
{
    // One member of each JSON kind, a whole number written as 2.0, an escaped character outside
    // ASCII, and a nested object whose second key is outside ASCII.
    const QByteArray text = R"({"n": null, "b": false, "i": 7, "d": 0.5, "w": 2.0, "s": "x\u00e9",
                                "a": [1, "two", {"k": []}], "o": {"z": 1, "\u00e9": 2}})";
    JsonTree parsed;
    QVERIFY(parsed.parse(text));
    // The tree built from Qt's object must match the parsed tree in key order and in typed values.
    const JsonTree converted = JsonTree::fromJsonObject(QJsonDocument::fromJson(text).object());
    QCOMPARE(memberKeys(converted.root()), memberKeys(parsed.root()));
    // Turning the parsed tree back into a QJsonValue and writing it gives the same text as writing
    // Qt's own reading of the input, so nothing changes on the way to Qt.
    QCOMPARE(QJsonDocument(parsed.root().toJsonValue().toObject()).toJson(),
             QJsonDocument::fromJson(text).toJson());
    QCOMPARE(describe(converted.root().toVariant()), describe(parsed.root().toVariant()));
    QCOMPARE(converted.root().member("s")->toString(), QStringLiteral("x\u00e9"));
    // object() on a member that is itself an object gives a view whose keys can be counted.
    QCOMPARE(converted.root().object("o").keys().size(), size_t(2));
    QVERIFY(converted.root().object("a").keys().empty()); // not an object: an empty one
    // member returns a pointer, which is null when the key is absent.
    QCOMPARE(converted.root().member("missing"), nullptr);
}

QTEST_GUILESS_MAIN(TestJsonTree)
#include "TestJsonTree.moc"
