/*
 * Checks that indentedJsonText gives exactly the bytes QJsonDocument writes in indented form for
 * the same object. Each data row holds only an input object, and the expected text is computed
 * from Qt when the row runs.
 */
#include "model/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

// The document files are written by our own writer; they must stay byte for byte what Qt writes.
class TestJsonText : public QObject
{
    Q_OBJECT

private slots:
    void matchesQtWriter_data();
    void matchesQtWriter();
};

void TestJsonText::matchesQtWriter_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::newRow("empty") << QJsonObject();
    QTest::newRow("scalars") << QJsonObject{{"b", true}, {"f", false}, {"n", QJsonValue()}, {"s", "text"}};
    // Pairs such as 1000000 as an int and as a double, or -42 and 0.0, test how whole numbers and
    // fraction-free doubles are spelled. 1 << 60 needs more than 53 bits, and infinity has no JSON
    // form, so the two writers must agree on what they put in its place.
    QTest::newRow("numbers") << QJsonObject{{"int", 1000000},
                                            {"double", 1000000.0},
                                            {"fraction", 0.1},
                                            {"negative", -42},
                                            {"zero", 0.0},
                                            {"large", qint64(1) << 60},
                                            {"tiny", 1e-300},
                                            {"infinite", std::numeric_limits<double>::infinity()}};
    // A high surrogate followed by a plain letter is not valid UTF-16, so this row tests how an
    // unpaired code unit is encoded.
    QString lone;
    lone.append(QChar(0xd800));
    lone.append(QLatin1Char('x'));
    // Covers a quote inside a key, backslash and slash, the short control escapes, other control
    // characters below 0x20, characters outside ASCII including one beyond the Basic Multilingual
    // Plane, and DEL.
    QTest::newRow("escapes") << QJsonObject{{"quote\"key", "a\"b\\c/d"},
                                            {"controls", QStringLiteral("\b\f\n\r\t\x01\x1f")},
                                            {"unicode", QStringLiteral("é ü € 日本 \U0001F600")},
                                            {"lone surrogate", lone},
                                            {"delete", QStringLiteral("\x7f")}};
    QTest::newRow("nested") << QJsonObject{
        {"pages", QJsonArray{QJsonObject{{"settings", QJsonObject{{"a", 1}}}, {"actions", QJsonArray()}},
                             QJsonObject(), QJsonArray{1, "two", QJsonArray{}}}},
        {"empty object", QJsonObject()},
        {"zz", QJsonArray{true, QJsonValue()}}};
}

void TestJsonText::matchesQtWriter()
{
    QFETCH(QJsonObject, object);
    // Both sides are QByteArray, so any difference in white space, key order or a trailing newline
    // fails the row.
    QCOMPARE(indentedJsonText(object), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "TestJsonText.moc"
