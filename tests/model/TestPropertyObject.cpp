#include "model/PropertyObject.h"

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
    SampleProperties()
        : PropertyObject({QStringLiteral("fill.color"), QStringLiteral("stroke.color")},
                         QStringLiteral("text"))
    {
        setProperty("fill.color", QColor(255, 255, 255));
        setProperty("stroke.color", QColor(1, 2, 3, 128));
        setProperty("size", QStringLiteral("180 px"));
        setProperty("active", true);
        setProperty("count", 3);
        setProperty("ratio", 0.25);
        setProperty("text.internal", QStringLiteral("<html><body><p>Hi</p></body></html>"));
    }
};

} // namespace

class TestPropertyObject : public QObject
{
    Q_OBJECT

private slots:
    void readsColorText_data();
    void readsColorText();
    void alphaSurvivesReadAndWrite();
    void writesColorTextLikeQtFormatting();
    void roundTripsEveryValueKind();
    void keepsDefaultsForMissingAndUnreadableKeys();
    void derivedKeyIsIgnoredWhenRead();
    void copiesEveryProperty();
    void extractsBody_data();
    void extractsBody();
    void buildsRichTextDocument();
};

void TestPropertyObject::readsColorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("written");

    QTest::newRow("written form") << "rgba(10,20,30,0.50)" << true << "rgba(10,20,30,0.50)";
    QTest::newRow("blanks and half") << "rgba(255, 255, 255, 0.5)" << true << "rgba(255,255,255,0.50)";
    QTest::newRow("blanks everywhere") << "rgba( 10 ,20,30 ,1 )" << true << "rgba(10,20,30,1.00)";
    QTest::newRow("transparent") << "rgba(0,0,0,0)" << true << "rgba(0,0,0,0.00)";
    QTest::newRow("upper case") << "RGBA(1,2,3,1)" << true << "rgba(1,2,3,1.00)";
    QTest::newRow("mixed case") << "Rgba(1,2,3,0.25)" << true << "rgba(1,2,3,0.25)";
    QTest::newRow("empty part") << "rgba(1,2,,1)" << true << "rgba(1,2,0,1.00)";
    QTest::newRow("rgb") << "rgb(4,5,6)" << true << "rgba(4,5,6,1.00)";
    QTest::newRow("hex rgb") << "#0a141e" << true << "rgba(10,20,30,1.00)";
    QTest::newRow("hex argb") << "#800a141e" << true << "rgba(10,20,30,0.50)";
    QTest::newRow("out of range") << "rgba(300,-5,7,2)" << true << "rgba(255,0,7,1.00)";
    QTest::newRow("four digit part") << "rgba(1000,2,3,0.5)" << true << "rgba(255,2,3,0.50)";
    QTest::newRow("text after") << "rgba(1,2,3,0.5)x" << true << "rgba(1,2,3,0.00)";
    QTest::newRow("alpha without digits") << "rgba(1,2,3,.5)" << true << "rgba(1,2,3,0.50)";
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

    const QColor color = colorFromRgbaString(text);
    QCOMPARE(color.isValid(), valid);
    if (valid)
        QCOMPARE(colorToRgbaString(color), written);
}

void TestPropertyObject::writesColorTextLikeQtFormatting()
{
    // The text is formatted by hand for speed; Qt's own number formatting is the reference.
    for (int alpha16 = 0; alpha16 <= 65535; alpha16 += 7) {
        QColor color(alpha16 % 256, (alpha16 / 256) % 256, 255 - alpha16 % 256);
        color.setAlpha(0);
        color.setAlphaF(alpha16 / 65535.0f);
        const int hundredths = int(std::floor(color.alphaF() * 100.0 + 0.005));
        const QString expected = QStringLiteral("rgba(%1,%2,%3,%4)")
                                     .arg(color.red())
                                     .arg(color.green())
                                     .arg(color.blue())
                                     .arg(QString::number(hundredths / 100.0, 'f', 2));
        QCOMPARE(colorToRgbaString(color), expected);
    }
    QCOMPARE(colorToRgbaString(QColor(0, 0, 0, 255)), QStringLiteral("rgba(0,0,0,1.00)"));
}

void TestPropertyObject::alphaSurvivesReadAndWrite()
{
    // Every two-decimal alpha reads and writes back to the same text, however often.
    for (int hundredths = 0; hundredths <= 100; ++hundredths) {
        const QString text =
            QStringLiteral("rgba(1,2,3,%1)").arg(QString::number(hundredths / 100.0, 'f', 2));
        QString again = text;
        for (int round = 0; round < 3; ++round)
            again = colorToRgbaString(colorFromRgbaString(again));
        QCOMPARE(again, text);
    }
    // Eight-bit alphas keep their floored hundredths.
    QColor color(0, 0, 0, 128);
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
    QCOMPARE(json.value("fill.color").toString(), QStringLiteral("rgba(12,34,56,0.74)"));
    QCOMPARE(json.value("stroke.color").toString(), QStringLiteral("rgba(1,2,3,0.50)"));

    // Through the file's text form, as a store does.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    json.insert("unknown.from.file", QJsonArray{1, 2});
    SampleProperties loaded;
    loaded.readProperties(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());

    QCOMPARE(loaded.property("fill.color").value<QColor>().red(), 12);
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
    for (auto it = reread.constBegin(); it != reread.constEnd(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
}

void TestPropertyObject::keepsDefaultsForMissingAndUnreadableKeys()
{
    SampleProperties loaded;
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
    copy.copyPropertiesFrom(source);

    QCOMPARE(copy.propertyKeys().size(), source.propertyKeys().size());
    QVERIFY(!copy.property("only.in.copy").isValid());
    QCOMPARE(copy.property("extra").toString(), QStringLiteral("x"));

    copy.setProperty("count", 99);
    QCOMPARE(source.property("count").toInt(), 3);
}

void TestPropertyObject::extractsBody_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("derived");

    QTest::newRow("body") << "<html><body style=\"x\">\n <p>A</p> \n</body></html>"
                          << "<p>A</p>";
    QTest::newRow("first body only") << "<body>1</body><body>2</body>"
                                     << "1";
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
    QTest::newRow("tag with lines") << "<bodyx\nstyle=\"a\">\nC\n</body>"
                                    << "C";
    QTest::newRow("close right after open") << "<body>></body>x</body>"
                                            << ">";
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
    QCOMPARE(extractBodyContent(html), inner.isEmpty() ? html : inner);
}

void TestPropertyObject::buildsRichTextDocument()
{
    const QString next = richTextDocument(QStringLiteral("Next"), true);
    QCOMPARE(next.count(QLatin1Char('\n')), 7);
    QVERIFY(next.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QCOMPARE(
        extractBodyContent(next),
        QStringLiteral("<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
                       "margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" "
                       "font-weight:700;\">Next</span></p>"));
    QVERIFY(richTextDocument(QStringLiteral("Back"), false).contains(QStringLiteral("<p  style=")));

    // Markup characters in a label stay text, and placeholders in it are not filled in.
    const QString escaped = extractBodyContent(richTextDocument(QStringLiteral("a < b & %1"), false));
    QVERIFY(escaped.contains(QStringLiteral(">a &lt; b &amp; %1</span>")));
}

QTEST_GUILESS_MAIN(TestPropertyObject)
#include "TestPropertyObject.moc"
