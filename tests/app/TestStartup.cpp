/*
 * Checks the start-up work on fonts and on the default web profile. initMain runs before the
 * application object and writes an installed-looking copy of the program's Open Sans faces into
 * the user font folder, built by installedLookalike: it unpacks the tables of an embedded WOFF
 * file and writes them out as a plain OpenType file with a changed vendor and revision.
 * initTestCase calls registerEmbeddedFonts once, with its messages caught in g_messages. The later
 * functions then inspect the font database, font substitutes, the rich-text default font and the
 * default web profile.
 */
#include "app/Startup.h"
#include "widgets/RichTextFont.h"

#include "LoopbackHttpServer.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStandardPaths>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtEndian>
#include <QtTest>

namespace {

// Filled by collectMessages only while the handler is installed in initTestCase; read by
// montserratFacesComeFirstWithTheirFamilies.
QStringList g_messages;

const QString kOpenSansFolder = QStringLiteral(":/Fonts/Fonts/OpenSans/");

// The font as a plain OpenType file under another foundry (OS/2 vendor id) and revision: how an installed
// package of the same family, such as Debian's fonts-open-sans, looks to fontconfig. Empty when the data
// is no WOFF file.
QByteArray installedLookalike(const QByteArray &woff)
{
    // QDataStream reads big-endian by default, the byte order of WOFF and OpenType headers.
    QDataStream in(woff);
    quint32 signature = 0;
    quint32 flavor = 0;
    quint32 length = 0;
    quint16 tableCount = 0;
    in >> signature >> flavor >> length >> tableCount;
    if (signature != 0x774F4646 || tableCount == 0) // "wOFF"
        return QByteArray();
    struct Table
    {
        quint32 tag;
        QByteArray data;
    };
    QList<Table> tables;
    // The table directory follows the 44-byte WOFF header, past fields this code does not need.
    in.device()->seek(44);
    for (int n = 0; n < tableCount; ++n) {
        quint32 tag = 0, offset = 0, packedLength = 0, plainLength = 0, checksum = 0;
        in >> tag >> offset >> packedLength >> plainLength >> checksum;
        // mid stops at the end of the data, so an offset or length past it gives a short table,
        // which the size check below turns into an empty result.
        QByteArray data = woff.mid(offset, packedLength);
        // A table stored shorter than its plain size is zlib-packed. qUncompress expects the plain
        // length as four big-endian bytes in front, so they are prepended.
        if (packedLength < plainLength) {
            QByteArray sized(4, '\0');
            qToBigEndian(plainLength, sized.data());
            data = qUncompress(sized + data);
        }
        // A failed or wrongly sized decompression makes the whole result empty.
        if (data.size() != int(plainLength))
            return QByteArray();
        if (tag == 0x4F532F32 && data.size() >= 62) // "OS/2": achVendID
            data.replace(58, 4, "ASC ");
        if (tag == 0x68656164 && data.size() >= 8) // "head": fontRevision 1.10
            qToBigEndian(quint32(0x0001199A), data.data() + 4);
        tables.append({tag, data});
    }
    // The output is the sfnt header, one 16-byte directory entry per table, and then the table
    // data, each padded to four bytes.
    QByteArray font;
    QDataStream out(&font, QIODevice::WriteOnly);
    quint16 selector = 0;
    // selector ends as the largest power of two not above the count. For 10 tables: 2, 4 and 8 are
    // at most 10 but 16 is not, so selector is 3, searchRange is 16 << 3 = 128 and the last field
    // is 10 * 16 - 128 = 32.
    while ((2 << selector) <= tableCount)
        ++selector;
    const quint16 searchRange = quint16(16 << selector);
    out << flavor << tableCount << searchRange << selector << quint16(tableCount * 16 - searchRange);
    // The first table starts after the 12-byte header and the directory; each later offset adds
    // the table before it, rounded up to four.
    quint32 offset = 12 + 16 * tableCount;
    for (const Table &table : tables) {
        // Nothing that reads fonts here checks the table checksums.
        out << table.tag << quint32(0) << offset << quint32(table.data.size());
        // Rounds up to a multiple of four: a 61-byte table takes 64.
        offset += (table.data.size() + 3) & ~3;
    }
    for (const Table &table : tables)
        font += table.data + QByteArray((4 - table.data.size() % 4) % 4, '\0');
    return font;
}

QByteArray embeddedFile(const QString &path)
{
    QFile file(path);
    // Empty when the resource cannot be opened. installedLookalike then returns empty too, having
    // found no WOFF signature.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ignores the type and the context, so every message, whatever its level, is kept.
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

public:
    // Before fontconfig first reads the user's fonts: an installed Open Sans of another foundry in the
    // user's font folder, as on a machine with Debian's fonts-open-sans.
    static void initMain()
    {
        // The folder that embeddedFacesWinOverInstalledOnes later reads the lookalikes from.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/fonts");
        QDir().mkpath(folder);
        for (const QString &face : {QStringLiteral("Regular"), QStringLiteral("Italic")}) {
            QFile file(folder + QStringLiteral("/OpenSans-Installed-%1.ttf").arg(face));
            // A failed open is skipped quietly; the later test then finds no valid raw font and
            // fails there.
            if (file.open(QIODevice::WriteOnly))
                file.write(installedLookalike(embeddedFile(kOpenSansFolder + "OpenSans-" + face + ".woff")));
        }
    }

private Q_SLOTS:
    void initTestCase();
    void montserratFacesComeFirstWithTheirFamilies();
    void embeddedFamiliesAreOffered_data();
    void embeddedFamiliesAreOffered();
    void embeddedFacesWinOverInstalledOnes_data();
    void embeddedFacesWinOverInstalledOnes();
    void familiesCoverTheirExtendedScripts_data();
    void familiesCoverTheirExtendedScripts();
    void verdanaFallsBackToDejaVuSans();
    void storedRichTextReadsTheSameEverywhere();
    void defaultProfileAttributes_data();
    void defaultProfileAttributes();
    void defaultProfileUserAgentAndCookies();
};

void TestStartup::initTestCase()
{
    // The program's first window reads the installed fonts before the content fonts come.
    QVERIFY(!QFontDatabase::families().isEmpty());
    // Only the registration runs with the collector in place, so g_messages holds its messages
    // alone.
    qInstallMessageHandler(collectMessages);
    registerEmbeddedFonts();
    qInstallMessageHandler(nullptr);
}

void TestStartup::montserratFacesComeFirstWithTheirFamilies()
{
    // One message per static face, each Qt's debug form of the families that the file holds.
    QCOMPARE(g_messages.size(), 18);
    // Every message, not just the first, must begin with a Montserrat family.
    for (const QString &message : qAsConst(g_messages))
        QVERIFY2(message.startsWith(QLatin1String("QList(\"Montserrat")), qPrintable(message));
}

void TestStartup::embeddedFamiliesAreOffered_data()
{
    QTest::addColumn<QString>("family");
    for (const char *family :
         {"Montserrat", "Archivo Narrow", "Comfortaa", "Josefin Sans", "Karla", "Lora", "Noto Sans", "Nunito",
          "Open Sans", "Oswald", "Poppins", "PT Sans", "Quicksand", "Raleway", "Roboto", "Ubuntu", "Tahoma"})
        QTest::newRow(family) << QString::fromLatin1(family);
}

void TestStartup::embeddedFamiliesAreOffered()
{
    QFETCH(QString, family);
    // Being listed is not enough: with merging off, the resolved font must really be this family
    // and not a substitute.
    QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    QCOMPARE(QFontInfo(font).family(), family);
}

void TestStartup::embeddedFacesWinOverInstalledOnes_data()
{
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file");
    QTest::newRow("Open Sans") << false << "OpenSans-Regular.woff";
    QTest::newRow("Open Sans italic") << true << "OpenSans-Italic.woff";
}

// The program's own Open Sans draws the family, not the one installed beside it.
void TestStartup::embeddedFacesWinOverInstalledOnes()
{
    QFETCH(bool, italic);
    QFETCH(QString, file);
    const QByteArray own = embeddedFile(kOpenSansFolder + file);
    QVERIFY(!own.isEmpty());
    // The installed lookalike is there for fontconfig, as it is on such a machine.
    const QString installed =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/fonts/OpenSans-Installed-%1.ttf").arg(italic ? "Italic" : "Regular");
    // The lookalike must load and give the same family name, so the check below compares two fonts
    // of one family.
    const QRawFont lookalike(installed, 12);
    QVERIFY(lookalike.isValid());
    QCOMPARE(lookalike.familyName(), QStringLiteral("Open Sans"));

    QFont font(QStringLiteral("Open Sans"));
    font.setItalic(italic);
    font.setStyleStrategy(QFont::NoFontMerging);
    // installedLookalike rewrote the revision inside head, so this table tells the two files
    // apart.
    const QByteArray head = QRawFont::fromFont(font).fontTable("head");
    QVERIFY(!head.isEmpty());
    QVERIFY2(head != lookalike.fontTable("head"), "the installed font is used");
    QCOMPARE(head, QRawFont(own, 12).fontTable("head"));
}

void TestStartup::familiesCoverTheirExtendedScripts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("text");
    // Polish, Czech and Turkish letters, Greek and Cyrillic, in the scripts each family has.
    const QString extendedLatin = QString::fromUtf8("łŁčŘşğİ");
    const QString greek = QString::fromUtf8("ΩλΣ");
    const QString cyrillic = QString::fromUtf8("жЖЯ");
    QTest::newRow("Roboto") << "Roboto" << false << extendedLatin + greek + cyrillic;
    QTest::newRow("Open Sans italic") << "Open Sans" << true << extendedLatin + greek + cyrillic;
    QTest::newRow("Montserrat") << "Montserrat" << false << extendedLatin + cyrillic;
    QTest::newRow("Lora italic") << "Lora" << true << extendedLatin + cyrillic;
    QTest::newRow("Ubuntu") << "Ubuntu" << false << extendedLatin + greek + cyrillic;
    QTest::newRow("Poppins") << "Poppins" << false << extendedLatin;
}

void TestStartup::familiesCoverTheirExtendedScripts()
{
    QFETCH(QString, family);
    QFETCH(bool, italic);
    QFETCH(QString, text);
    QFont font(family);
    font.setItalic(italic);
    // Without merging, only the family's own file can supply the letters.
    font.setStyleStrategy(QFont::NoFontMerging);
    // With NoFontMerging set, inFont asks only the resolved font.
    const QFontMetrics metrics(font);
    for (const QChar letter : text)
        QVERIFY2(metrics.inFont(letter), qPrintable(family + QStringLiteral(": ") + letter));
}

void TestStartup::verdanaFallsBackToDejaVuSans()
{
    // The substitution must be set up whether or not its target is installed; only the resolved
    // family needs that font to be present.
    QVERIFY(QFont::substitutes(QStringLiteral("Verdana"))
                .contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        QSKIP("DejaVu Sans is not installed");
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Verdana"))).family(), QStringLiteral("DejaVu Sans"));
}

void TestStartup::storedRichTextReadsTheSameEverywhere()
{
    // As with the substitute above, this mapping must exist whether or not the font is installed.
    QVERIFY(QFont::substitutes(QStringLiteral("Segoe UI"))
                .contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    // A document written here names the stored default font and size, so the preview's rewrite of
    // 'Segoe UI' 9pt applies to it as to files made elsewhere.
    QTextDocument document;
    useStoredRichTextFont(&document);
    document.setPlainText(QStringLiteral("Hello"));
    const QString html = document.toHtml();
    QVERIFY2(html.contains(QLatin1String("font-family:'Segoe UI'; font-size:9pt;")), qPrintable(html));
}

void TestStartup::defaultProfileAttributes_data()
{
    // Carried as int so QFETCH needs no metatype for the enum.
    QTest::addColumn<int>("attribute");
    QTest::addColumn<bool>("on");

    QTest::newRow("AutoLoadImages") << int(QWebEngineSettings::AutoLoadImages) << true;
    QTest::newRow("JavascriptEnabled") << int(QWebEngineSettings::JavascriptEnabled) << true;
    QTest::newRow("JavascriptCanOpenWindows") << int(QWebEngineSettings::JavascriptCanOpenWindows) << false;
    QTest::newRow("LocalStorageEnabled") << int(QWebEngineSettings::LocalStorageEnabled) << true;
    QTest::newRow("WebGLEnabled") << int(QWebEngineSettings::WebGLEnabled) << true;
    QTest::newRow("FullScreenSupportEnabled") << int(QWebEngineSettings::FullScreenSupportEnabled) << true;
    QTest::newRow("AllowRunningInsecureContent")
        << int(QWebEngineSettings::AllowRunningInsecureContent) << false;
    QTest::newRow("AllowGeolocationOnInsecureOrigins")
        << int(QWebEngineSettings::AllowGeolocationOnInsecureOrigins) << false;
    QTest::newRow("LocalContentCanAccessFileUrls")
        << int(QWebEngineSettings::LocalContentCanAccessFileUrls) << false;
    QTest::newRow("LocalContentCanAccessRemoteUrls")
        << int(QWebEngineSettings::LocalContentCanAccessRemoteUrls) << false;
    QTest::newRow("JavascriptCanAccessClipboard")
        << int(QWebEngineSettings::JavascriptCanAccessClipboard) << false;
    QTest::newRow("JavascriptCanPaste") << int(QWebEngineSettings::JavascriptCanPaste) << false;
    QTest::newRow("ScreenCaptureEnabled") << int(QWebEngineSettings::ScreenCaptureEnabled) << false;
}

void TestStartup::defaultProfileAttributes()
{
    QFETCH(int, attribute);
    QFETCH(bool, on);

    QWebEngineSettings *settings = QWebEngineProfile::defaultProfile()->settings();
    // Start from the opposite, so the set-up has to put each attribute where it belongs.
    settings->setAttribute(QWebEngineSettings::WebAttribute(attribute), !on);
    configureDefaultWebProfile();
    // configureDefaultWebProfile runs again in every row, so each call must set the same values.
    QCOMPARE(settings->testAttribute(QWebEngineSettings::WebAttribute(attribute)), on);
}

void TestStartup::defaultProfileUserAgentAndCookies()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    LoopbackHttpServer::Response setCookie;
    // /set hands out a cookie; /check is a plain page whose recorded requests show the headers
    // sent.
    setCookie.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "session=left-over; Path=/"}};
    setCookie.body = "<html><body>set</body></html>";
    server.setRoute(QStringLiteral("/set"), setCookie);
    server.setRoute(QStringLiteral("/check"), 200, "<html><body>check</body></html>");

    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    // Clears the spy so first() is this load. A timeout makes wait false and, by short-circuit,
    // the load counts as failed without touching an empty spy.
    const auto load = [&](const QString &path) {
        loaded.clear();
        page.load(server.url(path));
        return loaded.wait(20000) && loaded.first().first().toBool();
    };
    // The latest /check request, or an empty Request when there was none.
    const auto lastCheck = [&server] {
        LoopbackHttpServer::Request last;
        for (const LoopbackHttpServer::Request &request : server.requests()) {
            if (request.path == QLatin1String("/check"))
                last = request;
        }
        return last;
    };

    // A cookie from an earlier visit goes back to the site until the profile is set up.
    QVERIFY(load(QStringLiteral("/set")));
    QVERIFY(load(QStringLiteral("/check")));
    // Before set-up the profile still sends the stored cookie, so its absence later shows that
    // configureDefaultWebProfile dropped it.
    QVERIFY(lastCheck().header("Cookie").contains("session=left-over"));

    configureDefaultWebProfile();
    // Still the same default profile object, now off the record.
    QVERIFY(QWebEngineProfile::defaultProfile()->isOffTheRecord()); // its cache lives in memory only
    QVERIFY(load(QStringLiteral("/check")));
    const LoopbackHttpServer::Request check = lastCheck();
    // After set-up no session cookie goes out, and the user agent is the fixed string below.
    QVERIFY2(!check.header("Cookie").contains("session"), check.header("Cookie").constData());
    QCOMPARE(check.header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/91.0.4472.124 Safari/537.36"));
}

// QTEST_MAIN calls TestStartup::initMain before it creates the application object, which puts the
// lookalike fonts in place before any font lookup.
QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
