// How a stored screen page's bytes are read: as a browser reads the file, so that what is published is the
// text the screen showed.
#include "model/ScreenText.h"
#include "model/StoreFile.h"

#include <QtTest>

// Checks ScreenText's three static helpers: which encoding a page's bytes are read in, how those
// bytes become UTF-8, and the message for a page over the size limit.
class TestScreenText : public QObject
{
    Q_OBJECT

private slots:
    void encodingIsTheBrowsers_data();
    void encodingIsTheBrowsers();
    void textComesOutAsUtf8_data();
    void textComesOutAsUtf8();
    void tooLargeSaysTheSize();
};

// Each row pairs a page's raw bytes with the encoding name encodingOf must return. The name always
// comes back in lower case, whatever case the page used, as the Shift_JIS and EUC-JP rows show.
void TestScreenText::encodingIsTheBrowsers_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("encoding");
    const QByteArray body = "<title>t</title><p>text</p>";
    QTest::newRow("nothing declared") << "<!DOCTYPE html>" + body << QByteArray("utf-8");
    // The byte order mark is taken before any meta declaration, so the shift_jis declaration after
    // it is ignored.
    QTest::newRow("UTF-8 mark outranks a declaration")
        << "\xEF\xBB\xBF<meta charset=\"shift_jis\">" + body << QByteArray("utf-8");
    // The length 6 is passed because the bytes hold zeros, and the plain const char * constructor
    // would stop at the first of them.
    QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE<\0h\0", 6) << QByteArray("utf-16le");
    QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0<\0h", 6) << QByteArray("utf-16be");
    QTest::newRow("meta charset") << "<meta charset=\"Shift_JIS\">" + body << QByteArray("shift_jis");
    QTest::newRow("unquoted, upper case, after blanks")
        << "<!DOCTYPE html>\n<HTML><HEAD>\n<META  CHARSET=EUC-JP >" + body << QByteArray("euc-jp");
    QTest::newRow("http-equiv with content")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='koi8-r'\">" + body
        << QByteArray("koi8-r");
    QTest::newRow("content before http-equiv")
        << "<meta content=\"text/html;charset=windows-1251\" http-equiv=content-type>" + body
        << QByteArray("windows-1251");
    // Without the pragma, a content attribute names nothing.
    QTest::newRow("content alone") << "<meta content=\"text/html; charset=koi8-r\">" + body
                                   << QByteArray("utf-8");
    // Latin-1 and ASCII are read as windows-1252 by every browser.
    QTest::newRow("ISO-8859-1") << "<meta charset=iso-8859-1>" + body << QByteArray("windows-1252");
    QTest::newRow("us-ascii") << "<meta charset=us-ascii>" + body << QByteArray("windows-1252");
    // The label is trimmed of blanks and matched without regard to case before it is mapped.
    QTest::newRow("latin1 with blanks") << "<meta charset=\" Latin1 \">" + body << QByteArray("windows-1252");
    // A page cannot declare itself UTF-16 in its own bytes: it is read as UTF-8.
    QTest::newRow("declared UTF-16") << "<meta charset=utf-16>" + body << QByteArray("utf-8");
    QTest::newRow("x-user-defined") << "<meta charset=x-user-defined>" + body << QByteArray("windows-1252");
    QTest::newRow("unknown label") << "<meta charset=klingon>" + body << QByteArray("utf-8");
    // A label that the encoding standard maps to its replacement decoder comes back as
    // replacement, not as the UTF-8 default.
    QTest::newRow("label that names no text")
        << "<meta charset=iso-2022-kr>" + body << QByteArray("replacement");
    // Only the first declaration found is used.
    QTest::newRow("first of two") << "<meta charset=gbk><meta charset=big5>" + body << QByteArray("gbk");
    // Declarations are found only in real meta tags: not inside comments, not in attribute values,
    // and not in tags whose name merely begins with meta.
    QTest::newRow("in a comment") << "<!-- <meta charset=koi8-r> -->" + body << QByteArray("utf-8");
    QTest::newRow("in another tag's attribute")
        << "<p title=\"<meta charset=koi8-r>\">x</p>" + body << QByteArray("utf-8");
    QTest::newRow("meta-like tag name") << "<metal charset=koi8-r>" + body << QByteArray("utf-8");
    // Past the first 1024 bytes a declaration counts while the head lasts, as Chromium reads it.
    const QByteArray longTitle = "<!DOCTYPE html><title>" + QByteArray(1100, 'x') + "</title>";
    // The title alone pushes the declaration past 1024 bytes. These three rows differ only in what
    // comes between the title and the meta tag.
    QTest::newRow("past 1024 bytes, in the head")
        << longTitle + "<meta charset=koi8-r>" << QByteArray("koi8-r");
    QTest::newRow("past 1024 bytes, in the body")
        << longTitle + "<p>text</p><meta charset=koi8-r>" << QByteArray("utf-8");
    QTest::newRow("past 1024 bytes, after the head's end")
        << longTitle + "</head><meta charset=koi8-r>" << QByteArray("utf-8");
    // Within the first 1024 bytes a declaration counts even after body content.
    QTest::newRow("in the body, within 1024 bytes")
        << QByteArray("<p>text</p><meta charset=koi8-r>") << QByteArray("koi8-r");
    // A title's or a script's text is no markup.
    QTest::newRow("in a title") << "<title><meta charset=koi8-r></title>" + body << QByteArray("utf-8");
    // The script's text ends only at its end tag, which is matched without regard to case, so the
    // gbk declaration after it is the one found.
    QTest::newRow("in a script, end tag in capitals")
        << "<script>'<meta charset=koi8-r>'</SCRIPT><meta charset=gbk>" + body << QByteArray("gbk");
    // A comment with no end hides everything after it, so nothing is declared.
    QTest::newRow("unterminated comment") << "<!-- <meta charset=koi8-r>" + body << QByteArray("utf-8");
    // Empty input gets the UTF-8 default.
    QTest::newRow("empty") << QByteArray() << QByteArray("utf-8");
}

void TestScreenText::encodingIsTheBrowsers()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, encoding);
    QCOMPARE(ScreenText::encodingOf(page), encoding);
}

// Each row gives raw page bytes and the text expected after toUtf8. The result is compared as a
// QString, so the rows can be written with their characters.
void TestScreenText::textComesOutAsUtf8_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8 as it is") << QByteArray("<p>Caf\xC3\xA9</p>") << QStringLiteral("<p>Café</p>");
    QTest::newRow("UTF-8 mark taken off")
        << QByteArray("\xEF\xBB\xBF<p>Caf\xC3\xA9</p>") << QStringLiteral("<p>Café</p>");
    // Bytes that are no UTF-8 stay as they are: a browser shows them as replacement characters either way.
    QTest::newRow("broken UTF-8 kept") << QByteArray("<p>Caf\xE9</p>") << QStringLiteral("<p>Caf\uFFFD</p>");
    // Twelve bytes: a two-byte mark, then five two-byte units. The mark is dropped and the rest is
    // decoded in the byte order the mark names.
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE<\0p\0>\0\xE9\0\x42\x30", 12)
                              << QStringLiteral("<p>é\u3042");
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF\0<\0p\0>\0\xE9\x30\x42", 12)
                              << QStringLiteral("<p>é\u3042");
    QTest::newRow("ISO-8859-1 as windows-1252")
        << QByteArray("<meta charset=iso-8859-1>Caf\xE9 \x93q\x94 \x80")
        << QStringLiteral("<meta charset=iso-8859-1>Café “q” €");
    QTest::newRow("Shift_JIS") << QByteArray("<meta charset=shift_jis>\x93\xFA\x96\x7B")
                               << QStringLiteral("<meta charset=shift_jis>日本");
    QTest::newRow("ISO-2022-JP") << QByteArray("<meta charset=iso-2022-jp>\x1B$BF|K\\\x1B(B!")
                                 << QStringLiteral("<meta charset=iso-2022-jp>日本!");
    QTest::newRow("EUC-KR") << QByteArray("<meta charset=euc-kr>\xC7\xD1")
                            << QStringLiteral("<meta charset=euc-kr>한");
    // The replacement decoder turns any non-empty input into a single replacement character, so
    // even the declaration itself is lost.
    QTest::newRow("replacement") << QByteArray("<meta charset=iso-2022-kr>anything")
                                 << QStringLiteral("\uFFFD");
}

void TestScreenText::textComesOutAsUtf8()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    const QByteArray utf8 = ScreenText::toUtf8(page);
    QCOMPARE(QString::fromUtf8(utf8), text);
    // The output must not start with a UTF-8 byte order mark, even where the input had one.
    QVERIFY(!utf8.startsWith("\xEF\xBB\xBF"));
}

void TestScreenText::tooLargeSaysTheSize()
{
    // A page of exactly the limit is not too large: the message is a null string.
    QVERIFY(ScreenText::tooLargeText(StoreFileLimit::kScreenPage).isNull());
    const int bound = int(StoreFileLimit::kScreenPage / (1024 * 1024));
    // The size is the limit plus 5 MB and 300 KB. 300/1024 is about 0.29, which one decimal shows
    // as .3, after a whole part of bound + 5.
    QCOMPARE(ScreenText::tooLargeText(StoreFileLimit::kScreenPage + 5 * 1024 * 1024 + 300 * 1024),
             QStringLiteral("it is %1.3 MB, more than the %2 MB a screen page may hold")
                 .arg(bound + 5)
                 .arg(bound));
}

QTEST_GUILESS_MAIN(TestScreenText)
#include "TestScreenText.moc"
