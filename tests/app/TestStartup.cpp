#include "app/Startup.h"
#include "widgets/RichTextFont.h"

#include "LoopbackHttpServer.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtTest>

namespace {

QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void montserratFacesComeFirstWithTheirFamilies();
    void embeddedFamiliesAreOffered_data();
    void embeddedFamiliesAreOffered();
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
    qInstallMessageHandler(collectMessages);
    registerEmbeddedFonts();
    qInstallMessageHandler(nullptr);
}

void TestStartup::montserratFacesComeFirstWithTheirFamilies()
{
    // One message per static face, each Qt's debug form of the families that the file holds.
    QCOMPARE(g_messages.size(), 18);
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
    QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    QCOMPARE(QFontInfo(font).family(), family);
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
    const QFontMetrics metrics(font);
    for (const QChar letter : text)
        QVERIFY2(metrics.inFont(letter), qPrintable(family + QStringLiteral(": ") + letter));
}

void TestStartup::verdanaFallsBackToDejaVuSans()
{
    QVERIFY(QFont::substitutes(QStringLiteral("Verdana"))
                .contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        QSKIP("DejaVu Sans is not installed");
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Verdana"))).family(), QStringLiteral("DejaVu Sans"));
}

void TestStartup::storedRichTextReadsTheSameEverywhere()
{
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
    QCOMPARE(settings->testAttribute(QWebEngineSettings::WebAttribute(attribute)), on);
}

void TestStartup::defaultProfileUserAgentAndCookies()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    LoopbackHttpServer::Response setCookie;
    setCookie.headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "session=left-over; Path=/"}};
    setCookie.body = "<html><body>set</body></html>";
    server.setRoute(QStringLiteral("/set"), setCookie);
    server.setRoute(QStringLiteral("/check"), 200, "<html><body>check</body></html>");

    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    const auto load = [&](const QString &path) {
        loaded.clear();
        page.load(server.url(path));
        return loaded.wait(20000) && loaded.first().first().toBool();
    };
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
    QVERIFY(lastCheck().header("Cookie").contains("session=left-over"));

    configureDefaultWebProfile();
    QVERIFY(QWebEngineProfile::defaultProfile()->isOffTheRecord()); // its cache lives in memory only
    QVERIFY(load(QStringLiteral("/check")));
    const LoopbackHttpServer::Request check = lastCheck();
    QVERIFY2(!check.header("Cookie").contains("session"), check.header("Cookie").constData());
    QCOMPARE(check.header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/91.0.4472.124 Safari/537.36"));
}

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
