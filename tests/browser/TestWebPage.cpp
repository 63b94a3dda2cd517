/*
 * Tests how the browser page, view and popup window react to link clicks, navigation, TLS and HTTP
 * authentication, permission requests, a render process that ends, and windows opened by scripts.
 * A shared loopback HTTP server serves fixed pages for the whole run. Tests that need other
 * responses start their own HTTP or TLS server. Prompts never wait for a person: each test
 * installs a hook on BrowserPrompt that inspects the dialog or question and returns the answer for
 * that data row, and cleanup removes these hooks. Results are checked through signal spies,
 * per-path request counts on the server, and document titles that page scripts set.
 */
#include "BrowserTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include "browser/BrowserPrompt.h"
#include "browser/BrowserRules.h"
#include "browser/WebPage.h"
#include "browser/WebPopupWindow.h"
#include "browser/WebView.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

using namespace BrowserTestKit;

namespace {

// Page used by the link tests. Each anchor is a 200×40 block, so the centre of its bounding
// rectangle is a safe point to click. One link targets a new window and one carries a path segment
// that the blocked-link row expects to be reported as a relative string. The form submits by GET
// to the same page as the plain link.
const QByteArray linksPage = R"(<!DOCTYPE html><html><head><title>Links</title></head><body>
<a id="plain" href="/other.html" style="display:block;width:200px;height:40px">Other page</a>
<a id="marked" href="/screen/INTERNAL_QUILLET_LINK_2?step=3#next"
   style="display:block;width:200px;height:40px">Next screen</a>
<a id="blank" href="/other.html" target="_blank" style="display:block;width:200px;height:40px">New tab</a>
<form id="form" action="/other.html" method="get"><input name="q" value="1"></form>
</body></html>)";

const QByteArray otherPage =
    "<!DOCTYPE html><html><head><title>Other</title></head><body>Other</body></html>";

// Reads the two test certificates in a fixed order. clientCertificateChoice relies on the second
// one being at index 1 and on mid(0, n) taking the first n.
QList<QSslCertificate> testCertificates()
{
    QList<QSslCertificate> certificates;
    for (const char *name : {"webview/server-cert.pem", "webview/second-cert.pem"}) {
        QFile file(TestSupport::dataPath(QLatin1String(name)));
        file.open(QIODevice::ReadOnly);
        certificates.append(QSslCertificate(file.readAll()));
    }
    return certificates;
}

} // namespace

// Each slot with a _data partner runs once per row added there. The server member lives for the
// whole run, so its routes outlast single tests.
class TestWebPage : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it builds the application object, and Qt WebEngine needs
    // shared OpenGL contexts to be set before that point.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkClicks_data();
    void linkClicks();
    void receiverCanCloseLinksWhileTheClickIsHandled();
    void otherNavigationsGoAhead_data();
    void otherNavigationsGoAhead();
    void consoleMessagesAreLogged();

    void certificateErrorAsksTheUser_data();
    void certificateErrorAsksTheUser();
    void serverAskingForClientCertificateLoadsWithoutPrompt();
    void clientCertificateChoice_data();
    void clientCertificateChoice();
    void httpAuthentication_data();
    void httpAuthentication();
    void featurePermission_data();
    void featurePermission();
    void protocolHandler_data();
    void protocolHandler();
    void renderProcessEndAsksToReload_data();
    void renderProcessEndAsksToReload();

    void popupPlacement_data();
    void popupPlacement();
    void dialogWindowOpensCentredPopup();
    void popupClosesWhenItsPageAsks();
    void newTabLoadsInTheSameView_data();
    void newTabLoadsInTheSameView();
    void popupsNeedAUserGesture();

private:
    LoopbackHttpServer m_server;
};

// The tests run against a temporary home directory, so profile data written by the engine cannot
// touch real user settings.
void TestWebPage::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    m_server.setRoute(QStringLiteral("/links.html"), 200, linksPage);
    m_server.setRoute(QStringLiteral("/other.html"), 200, otherPage);
    m_server.setRoute(QStringLiteral("/screen/INTERNAL_QUILLET_LINK_2"), 200, otherPage);
}

// Request counts are kept across tests, so they are cleared here to make requestCount() count only
// the current test.
void TestWebPage::init()
{
    m_server.clearRequests();
}

// Answer hooks are cleared so that a later test cannot be answered by a lambda that captures
// locals from a finished test. Leftover popup windows are deleted so that they do not change the
// top-level widget counts in later tests.
void TestWebPage::cleanup()
{
    BrowserPrompt::setDialogAnswer({});
    BrowserPrompt::setQuestionAnswer({});
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<WebPopupWindow *>(widget))
            delete widget;
    }
}

void TestWebPage::linkClicks_data()
{
    QTest::addColumn<bool>("linksAllowed");
    QTest::addColumn<QString>("linkId");
    QTest::addColumn<QString>("reported"); // "" when nothing is reported; "*" for the whole address
    QTest::addColumn<QString>("loadedPath");

    // A blocked marked link is expected to report its href as written, minus the leading path. A
    // blocked plain link is expected to report the full resolved address. In both blocked rows the
    // view stays on /links.html.
    QTest::newRow("allowed link loads") << true << "plain"
                                        << ""
                                        << "/other.html";
    QTest::newRow("blocked link with the mark") << false << "marked"
                                                << "INTERNAL_QUILLET_LINK_2?step=3#next"
                                                << "/links.html";
    QTest::newRow("blocked link without the mark") << false << "plain"
                                                   << "*"
                                                   << "/links.html";
}

void TestWebPage::linkClicks()
{
    QFETCH(bool, linksAllowed);
    QFETCH(QString, linkId);
    QFETCH(QString, reported);
    QFETCH(QString, loadedPath);

    // Every row starts from a fresh browser, so earlier history or signal connections cannot
    // affect the click.
    TestBrowser browser;
    browser.page->linksAllowed = linksAllowed;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    // The spies are created after the first load finishes, so that load is not counted.
    QSignalSpy aboutToLoad(browser.page, &WebPage::pageAboutToLoad);
    QSignalSpy internalLinks(browser.page, &WebPage::internalLinkClicked);
    QSignalSpy loads(&browser.view, &QWebEngineView::loadFinished);

    // elementRect returns an invalid rectangle when the selector finds nothing, which would send
    // the click to the wrong place.
    const QRect link = elementRect(browser.page, QLatin1Char('#') + linkId);
    QVERIFY(link.isValid());
    click(&browser.view, link.center());

    if (reported.isEmpty()) {
        QUILLET_TRY_COMPARE(loads.count(), 1);
        QCOMPARE(aboutToLoad.count(), 1);
        QCOMPARE(internalLinks.count(), 0);
    } else {
        // A refused click must not reach the server and must not emit pageAboutToLoad. Only
        // internalLinkClicked reports it.
        QUILLET_TRY_COMPARE(internalLinks.count(), 1);
        // For the "*" row, linkId "plain" becomes "other.html", so the expected value is the
        // server URL for /other.html as a string. replace() changes the local linkId in place,
        // which is harmless after this use.
        const QString expected =
            reported == QLatin1String("*")
                ? m_server
                      .url(QLatin1Char('/') +
                           linkId.replace(QLatin1String("plain"), QLatin1String("other.html")))
                      .toString()
                : reported;
        QCOMPARE(internalLinks.first().first().toString(), expected);
        QCOMPARE(aboutToLoad.count(), 0);
        QCOMPARE(m_server.requestCount(QStringLiteral("/other.html")), 0);
    }
    // The allowed row checks that the view moved on. The blocked rows check that it stayed on the
    // page that was clicked.
    QCOMPARE(browser.view.url().path(), loadedPath);
}

// Closes links from a pageAboutToLoad receiver during the click itself. The test expects the click
// to turn into an internal-link report with no request to the server, so the flag has to be read
// again after the signal is emitted.
void TestWebPage::receiverCanCloseLinksWhileTheClickIsHandled()
{
    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    connect(browser.page, &WebPage::pageAboutToLoad, browser.page,
            [&browser]() { browser.page->linksAllowed = false; });
    QSignalSpy internalLinks(browser.page, &WebPage::internalLinkClicked);

    click(&browser.view, elementRect(browser.page, QStringLiteral("#plain")).center());

    QUILLET_TRY_COMPARE(internalLinks.count(), 1);
    QCOMPARE(internalLinks.first().first().toString(),
             m_server.url(QStringLiteral("/other.html")).toString());
    QCOMPARE(m_server.requestCount(QStringLiteral("/other.html")), 0);
}

void TestWebPage::otherNavigationsGoAhead_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("aboutToLoad");
    QTest::addColumn<QString>("loadedPath");

    // Only reload is expected to emit pageAboutToLoad, and it does so once. Loads set by the
    // program, form submissions and history moves emit nothing, and even with links closed none of
    // them is reported as an internal link.
    QTest::newRow("address set by the program") << "load" << 0 << "/other.html";
    QTest::newRow("form submission") << "submit" << 0 << "/other.html";
    QTest::newRow("back") << "back" << 0 << "/links.html";
    QTest::newRow("reload") << "reload" << 1 << "/links.html";
}

void TestWebPage::otherNavigationsGoAhead()
{
    QFETCH(QString, action);
    QFETCH(int, aboutToLoad);
    QFETCH(QString, loadedPath);

    // Links are closed: only link clicks may be refused, every other navigation goes ahead.
    TestBrowser browser;
    browser.page->linksAllowed = false;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    // The back row first moves to /other.html, so that back has a history entry that returns to
    // /links.html.
    if (action == QLatin1String("back"))
        QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/other.html"))));
    QSignalSpy aboutToLoadSpy(browser.page, &WebPage::pageAboutToLoad);
    QSignalSpy internalLinks(browser.page, &WebPage::internalLinkClicked);
    QSignalSpy loads(&browser.view, &QWebEngineView::loadFinished);

    if (action == QLatin1String("load"))
        browser.view.load(m_server.url(QStringLiteral("/other.html")));
    else if (action == QLatin1String("submit"))
        browser.page->runJavaScript(QStringLiteral("document.getElementById('form').submit();"));
    else if (action == QLatin1String("back"))
        browser.view.back();
    else
        browser.view.reload();

    // Every action must finish exactly one load, which proves that nothing was refused.
    QUILLET_TRY_COMPARE(loads.count(), 1);
    QCOMPARE(browser.view.url().path(), loadedPath);
    QCOMPARE(aboutToLoadSpy.count(), aboutToLoad);
    QCOMPARE(internalLinks.count(), 0);
}

namespace {
// Global so that the plain function handler can reach the test's local list. It is null outside
// the capture window, so messages that arrive later are dropped.
QStringList *capturedMessages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedMessages)
        capturedMessages->append(message);
}
} // namespace

void TestWebPage::consoleMessagesAreLogged()
{
    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    QStringList messages;
    capturedMessages = &messages;
    // The previous handler is kept so it can be put back. The handler is restored and the pointer
    // cleared before QVERIFY, because a failing QVERIFY returns early and would otherwise leave
    // the handler pointing at a destroyed list.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    browser.page->runJavaScript(QStringLiteral("console.error('hello from the page');"));
    // Console output arrives asynchronously from the render process, so the test polls for up to
    // 10 seconds for a line that has both the prefix and the text.
    const bool logged = BrowserTestKit::pollUntil(
        [&messages]() {
            return !messages.filter(QStringLiteral("JAVASCRIPT:"))
                        .filter(QStringLiteral("hello from the page"))
                        .isEmpty();
        },
        10000);
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    QVERIFY(logged);
    const QString line = messages.filter(QStringLiteral("hello from the page")).first();
    // The logged line must start with the prefix and name the source line, so both the format and
    // the content are checked.
    QVERIFY2(line.startsWith(QLatin1String("JAVASCRIPT:")) && line.contains(QLatin1String(" at line ")),
             qPrintable(line));
}

void TestWebPage::certificateErrorAsksTheUser_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("loads");

    QTest::newRow("Yes continues") << int(QDialog::Accepted) << true;
    QTest::newRow("No refuses") << int(QDialog::Rejected) << false;
}

// The TLS server's certificate causes an error. The hook records the dialog's title, error label
// and buttons, then returns the row's answer as the dialog result.
void TestWebPage::certificateErrorAsksTheUser()
{
    QFETCH(int, answer);
    QFETCH(bool, loads);

    TlsTestServer server;
    QVERIFY(server.start());
    QStringList titles;
    QString errorText;
    QDialogButtonBox::StandardButtons buttons;
    BrowserPrompt::setDialogAnswer([&](QDialog *dialog) {
        titles << dialog->windowTitle();
        errorText = dialog->findChild<QLabel *>(QStringLiteral("m_errorLabel"))->text();
        buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->standardButtons();
        return answer;
    });

    TestBrowser browser;
    // The result is kept rather than verified, because in the refusing row the load is expected to
    // fail.
    const bool loaded = loadAndWait(&browser.view, server.url(QStringLiteral("/secure.html")));

    QCOMPARE(titles, QStringList{QStringLiteral("Certificate Error")});
    QVERIFY(!errorText.isEmpty());
    QCOMPARE(buttons, QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(loaded, loads);
    // Refusing the certificate must stop the page before any HTTP request reaches the server.
    // Accepting it must let at least one through.
    QCOMPARE(server.requestCount() > 0, loads);
    if (loads)
        QCOMPARE(browser.view.title(), QStringLiteral("Secure page"));
}

void TestWebPage::serverAskingForClientCertificateLoadsWithoutPrompt()
{
    // QueryPeer makes the server ask for a client certificate without requiring one.
    TlsTestServer server(QSslSocket::QueryPeer);
    QVERIFY(server.start());
    int dialogs = 0;
    // Any dialog that holds a list widget is taken to be the client-certificate chooser and is
    // refused. Any other dialog is the certificate error and is accepted. Only one dialog is
    // expected in total.
    BrowserPrompt::setDialogAnswer([&dialogs](QDialog *dialog) {
        ++dialogs;
        // The server's own certificate is self-signed: let the page through.
        return dialog->findChild<QListWidget *>() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });

    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, server.url(QStringLiteral("/secure.html"))));

    QCOMPARE(browser.view.title(), QStringLiteral("Secure page"));
    QCOMPARE(dialogs, 1); // the certificate error only
    // No chooser was answered, so no client certificate should reach the server.
    QVERIFY(!server.sawClientCertificate());
}

void TestWebPage::clientCertificateChoice_data()
{
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("pickRow"); // row the user selects; -1 leaves the preselection
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("dialogs");

    // chooseClientCertificate returns an index into the offered list, or -1 for none. With no
    // certificates it is expected to return -1 without asking. With two certificates and pickRow
    // 1, Accepted gives 1 and Rejected gives -1 even though a row was picked.
    QTest::newRow("nothing offered: none, no question") << 0 << -1 << int(QDialog::Accepted) << -1 << 0;
    QTest::newRow("OK takes the preselected first") << 2 << -1 << int(QDialog::Accepted) << 0 << 1;
    QTest::newRow("OK takes the selected second") << 2 << 1 << int(QDialog::Accepted) << 1 << 1;
    QTest::newRow("Cancel sends none") << 2 << 1 << int(QDialog::Rejected) << -1 << 1;
}

void TestWebPage::clientCertificateChoice()
{
    QFETCH(int, offered);
    QFETCH(int, pickRow);
    QFETCH(int, answer);
    QFETCH(int, chosen);
    QFETCH(int, dialogs);

    const QList<QSslCertificate> certificates = testCertificates().mid(0, offered);
    int asked = 0;
    QStringList rows;
    QString info;
    // The hook copies the list rows and the info text before it changes the selection. This way
    // the rows reflect what the dialog offered, not what was picked.
    BrowserPrompt::setDialogAnswer([&](QDialog *dialog) {
        ++asked;
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("m_certificateList"));
        for (int row = 0; row < list->count(); ++row)
            rows << list->item(row)->text();
        info = dialog->findChild<QLabel *>(QStringLiteral("m_infoLabel"))->text();
        if (pickRow >= 0)
            list->setCurrentRow(pickRow);
        return answer;
    });

    // A null parent is passed so the chooser can run without a browser window.
    QCOMPARE(WebPage::chooseClientCertificate(nullptr, QStringLiteral("127.0.0.1"), certificates), chosen);
    QCOMPARE(asked, dialogs);
    if (dialogs > 0) {
        QCOMPARE(rows.size(), offered);
        // Row 1 must show the second certificate's subject, so the check relies on the order that
        // testCertificates produces.
        QVERIFY2(rows.at(1).contains(QLatin1String("Second Test Identity")), qPrintable(rows.at(1)));
        QVERIFY(info.contains(QLatin1String("127.0.0.1")));
    }
}

void TestWebPage::httpAuthentication_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");

    QTest::newRow("OK sends the credentials") << int(QDialog::Accepted) << "Welcome";
    QTest::newRow("Cancel sends nothing") << int(QDialog::Rejected) << "Locked";
}

void TestWebPage::httpAuthentication()
{
    QFETCH(int, answer);
    QFETCH(QString, title);

    // A realm with markup and a placeholder of its own: it must reach the label as plain text.
    const QByteArray realm = "Staff %2 <b>area</b>";
    // The server accepts only this exact Basic header, the base64 of user:password, so a wrong
    // field mapping in the dialog fails the check.
    const QByteArray expectedAuthorization = "Basic " + QByteArray("anna:s3cret").toBase64();
    LoopbackHttpServer server;
    QVERIFY(server.start());
    // Before the next request arrives, the route is rebuilt from the most recent request. A
    // request that carries the expected Authorization header gets the Welcome page. Anything else
    // gets 401 with the realm challenge and the Locked page.
    auto answerRequest = [&server, realm, expectedAuthorization]() {
        const QList<LoopbackHttpServer::Request> requests = server.requests();
        LoopbackHttpServer::Response response;
        if (!requests.isEmpty() && requests.constLast().header("Authorization") == expectedAuthorization) {
            response.body = "<html><head><title>Welcome</title></head><body>In</body></html>";
        } else {
            response.status = 401;
            response.headers = {{"WWW-Authenticate", "Basic realm=\"" + realm + "\""},
                                {"Content-Type", "text/html"}};
            response.body = "<html><head><title>Locked</title></head><body>Out</body></html>";
        }
        server.setRoute(QStringLiteral("/secret.html"), response);
    };
    // It is called once before any request, so the first fetch, which has no header, meets the
    // challenge.
    answerRequest();
    connect(&server, &LoopbackHttpServer::requestReceived, this, answerRequest);

    QString info;
    QString titleShown;
    // The hook fills the credential fields before it returns. On Rejected they must not be sent.
    BrowserPrompt::setDialogAnswer([&](QDialog *dialog) {
        titleShown = dialog->windowTitle();
        info = dialog->findChild<QLabel *>(QStringLiteral("m_infoLabel"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("m_userNameLineEdit"))->setText(QStringLiteral("anna"));
        dialog->findChild<QLineEdit *>(QStringLiteral("m_passwordLineEdit"))
            ->setText(QStringLiteral("s3cret"));
        return answer;
    });

    TestBrowser browser;
    const QUrl url = server.url(QStringLiteral("/secret.html"));
    // The load result is ignored because the Cancel row ends on an error page. The title poll
    // below decides the outcome.
    loadAndWait(&browser.view, url);
    QUILLET_TRY_COMPARE(browser.view.title(), title);

    QCOMPARE(titleShown, QStringLiteral("Authentication Required"));
    // The expected label escapes the realm's markup and keeps its "%2" literally. QString::arg
    // fills only the lowest placeholder, %1, with the escaped URL, so the realm's own placeholder
    // must not be substituted by the page either.
    QCOMPARE(info,
             QStringLiteral("Enter username and password for \"Staff %2 &lt;b&gt;area&lt;/b&gt;\" at %1")
                 .arg(url.toString().toHtmlEscaped()));
    bool sentCredentials = false;
    // A single Authorization header on any request counts as sent credentials.
    for (const LoopbackHttpServer::Request &request : server.requests())
        sentCredentials |= !request.header("Authorization").isEmpty();
    QCOMPARE(sentCredentials, answer == QDialog::Accepted);
}

void TestWebPage::featurePermission_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("permission");

    QTest::newRow("Yes grants") << int(QMessageBox::Yes) << "granted";
    QTest::newRow("No denies") << int(QMessageBox::No) << "denied";
}

// Notification.requestPermission resolves to "granted" or "denied", and the script writes that
// into the document title so the test can read it.
void TestWebPage::featurePermission()
{
    QFETCH(int, answer);
    QFETCH(QString, permission);

    QStringList questions;
    // The question hook records title and text joined by "|", so one comparison checks both.
    BrowserPrompt::setQuestionAnswer([&](const QString &title, const QString &text) {
        questions << title + QLatin1Char('|') + text;
        return QMessageBox::StandardButton(answer);
    });

    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/other.html"))));
    browser.page->runJavaScript(
        QStringLiteral("Notification.requestPermission().then(function(p) { document.title = p; });"));

    QUILLET_TRY_COMPARE(browser.view.title(), permission);
    QCOMPARE(questions, QStringList{QStringLiteral(
                            "Permission Request|Allow 127.0.0.1 to show notification on your desktop?")});
}

void TestWebPage::protocolHandler_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("handled");

    QTest::newRow("Yes registers") << int(QMessageBox::Yes) << true;
    QTest::newRow("No refuses") << int(QMessageBox::No) << false;
}

void TestWebPage::protocolHandler()
{
    QFETCH(int, answer);
    QFETCH(bool, handled);

    QStringList questions;
    BrowserPrompt::setQuestionAnswer([&](const QString &title, const QString &text) {
        questions << title + QLatin1Char('|') + text;
        return QMessageBox::StandardButton(answer);
    });
    // The route is added here so that a granted handler, whose target replaces %s with the link,
    // gets a 200 page.
    m_server.setRoute(QStringLiteral("/handler"), 200, otherPage);

    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    // Registration triggers the permission question. The test waits for it before going on.
    browser.page->runJavaScript(
        QStringLiteral("navigator.registerProtocolHandler('web+quillet', location.origin + '/handler?%s');"));
    QUILLET_TRY_COMPARE(questions.size(), 1);
    QCOMPARE(questions.first(),
             QStringLiteral("Permission Request|Allow 127.0.0.1 to open all web+quillet links?"));

    // Only a registered handler turns the scheme into a request to the site.
    QSignalSpy finished(&browser.view, &QWebEngineView::loadFinished);
    // loadFinished is expected in both rows, so the request count on /handler alone decides
    // whether the scheme was routed to the site.
    browser.page->runJavaScript(QStringLiteral("location.href = 'web+quillet:hello';"));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(m_server.requestCount(QStringLiteral("/handler")), handled ? 1 : 0);
}

void TestWebPage::renderProcessEndAsksToReload_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("reloads");

    QTest::newRow("Yes reloads") << int(QMessageBox::Yes) << 1;
    QTest::newRow("No leaves the page") << int(QMessageBox::No) << 0;
}

void TestWebPage::renderProcessEndAsksToReload()
{
    QFETCH(int, answer);
    QFETCH(int, reloads);

    QStringList questions;
    BrowserPrompt::setQuestionAnswer([&](const QString &title, const QString &text) {
        questions << title + QLatin1Char('|') + text;
        return QMessageBox::StandardButton(answer);
    });

    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/other.html"))));
    // Requests from the first load are cleared, so only a reload can raise the count for
    // /other.html.
    m_server.clearRequests();
    // Loading the Chromium kill address ends the render process, which should raise the reload
    // question.
    browser.view.load(QUrl(QStringLiteral("chrome://kill")));

    QUILLET_TRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, 10000);
    // The exit code varies, so only the fixed start and end of the question text are compared.
    QVERIFY2(questions.first().startsWith(
                 QLatin1String("Render process killed|Render process exited with code: ")),
             qPrintable(questions.first()));
    QVERIFY(questions.first().endsWith(QLatin1String("\nDo you want to reload the page ?")));
    // A reload is expected to fetch /other.html once more. Declining must leave the count at zero.
    if (reloads)
        QUILLET_TRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/other.html")), reloads,
                                         10000);
    else
        QCOMPARE(m_server.requestCount(QStringLiteral("/other.html")), 0);
}

void TestWebPage::popupPlacement_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QSize>("hostSize");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QPoint>("position");

    // Expected position = host origin + (host size − requested size) / 2. For row 1: 100 + (1200 −
    // 400) / 2 = 500 and 50 + (800 − 300) / 2 = 300. For row 2: (301 − 400) / 2 = −99 / 2 = −49,
    // because integer division truncates, and (200 − 100) / 2 = 50. The requested rectangle's own
    // position (7,9) plays no part.
    QTest::newRow("centred over the host")
        << QPoint(100, 50) << QSize(1200, 800) << QSize(400, 300) << QPoint(500, 300);
    QTest::newRow("wider than the host rounds toward zero")
        << QPoint(0, 0) << QSize(301, 200) << QSize(400, 100) << QPoint(-49, 50);
}

void TestWebPage::popupPlacement()
{
    QFETCH(QPoint, origin);
    QFETCH(QSize, hostSize);
    QFETCH(QSize, requested);
    QFETCH(QPoint, position);

    QWebEngineProfile profile;
    // The popup stays hidden until a geometry request arrives. QPointer guards the later delete in
    // case the popup has gone already.
    QPointer<WebPopupWindow> popup = new WebPopupWindow(origin, hostSize, &profile);
    QVERIFY(!popup->isVisible());
    // The private slot is called through the meta-object, the same way a connected signal would
    // reach it.
    QVERIFY(QMetaObject::invokeMethod(popup, "handleGeometryChangeRequested",
                                      Q_ARG(QRect, QRect(QPoint(7, 9), requested))));

    QVERIFY(popup->isVisible());
    QCOMPARE(popup->pos(), position);
    delete popup;
}

void TestWebPage::dialogWindowOpensCentredPopup()
{
    TestBrowser browser;
    // The host is moved away from the screen corner, so a popup placed at the origin would fail
    // the centring check.
    browser.view.move(40, 30);
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    // Without this attribute the page's window.open would be refused, and no popup would appear.
    browser.page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    browser.page->runJavaScript(
        QStringLiteral("window.open('/other.html', 'dialog', 'width=400,height=300');"));

    WebPopupWindow *popup = nullptr;
    // Waits until some visible popup exists among the top-level widgets and keeps it. The
    // assignment inside the condition stores the match for the checks that follow.
    QUILLET_TRY_VERIFY((popup = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<WebPopupWindow *>(widget); candidate && candidate->isVisible())
                return candidate;
        }
        return static_cast<WebPopupWindow *>(nullptr);
    }()));
    QUILLET_TRY_COMPARE(popup->view()->url(), m_server.url(QStringLiteral("/other.html")));
    QUILLET_TRY_COMPARE(popup->windowTitle(), QStringLiteral("Other"));
    auto *address = popup->findChild<QLineEdit *>();
    QVERIFY(address && address->isReadOnly());
    QCOMPARE(address->text(), m_server.url(QStringLiteral("/other.html")).toDisplayString());
    // The host centre is taken as 400,300 from the view's global top-left corner. A tolerance of 2
    // pixels allows for rounding when halving sizes.
    const QPoint hostCentre = browser.view.mapToGlobal(QPoint(0, 0)) + QPoint(400, 300);
    const QPoint popupCentre = popup->pos() + QPoint(popup->width() / 2, popup->height() / 2);
    QVERIFY2((hostCentre - popupCentre).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                                                               .arg(hostCentre.x())
                                                                               .arg(hostCentre.y())
                                                                               .arg(popupCentre.x())
                                                                               .arg(popupCentre.y())));
    // The popup must not take over the opener, which stays on its own page.
    QCOMPARE(browser.view.url().path(), QStringLiteral("/links.html"));
}

void TestWebPage::popupClosesWhenItsPageAsks()
{
    QWebEngineProfile profile;
    // The popup is shown directly and given its own profile, so closing is tested without an
    // opener page.
    QPointer<WebPopupWindow> popup = new WebPopupWindow(QPoint(0, 0), QSize(800, 600), &profile);
    popup->show();
    QVERIFY(loadAndWait(popup->view(), m_server.url(QStringLiteral("/other.html"))));
    popup->view()->page()->runJavaScript(QStringLiteral("window.close();"));
    // window.close() must lead to the popup's deletion, which clears the QPointer.
    QUILLET_TRY_VERIFY(popup.isNull());
}

void TestWebPage::newTabLoadsInTheSameView_data()
{
    QTest::addColumn<QString>("how");

    // Three ways of asking for a new window: window.open with an address and no features, a
    // target=_blank link, and a blank window whose address is set afterwards by script. In each
    // case the address is expected to end up in the existing view.
    QTest::newRow("window.open without features") << "script";
    QTest::newRow("link with target _blank") << "click";
    QTest::newRow("empty window given its address afterwards") << "later";
}

void TestWebPage::newTabLoadsInTheSameView()
{
    QFETCH(QString, how);

    TestBrowser browser;
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/links.html"))));
    browser.page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // The top-level count is taken before the request, so any extra window shows up as a
    // difference.
    const int windows = QApplication::topLevelWidgets().size();

    if (how == QLatin1String("script"))
        browser.page->runJavaScript(QStringLiteral("window.open('/other.html');"));
    else if (how == QLatin1String("later"))
        browser.page->runJavaScript(
            QStringLiteral("var w = window.open(); w.location.href = location.origin + '/other.html';"));
    else
        click(&browser.view, elementRect(browser.page, QStringLiteral("#blank")).center());

    // The opener view itself must navigate to /other.html and load it.
    QUILLET_TRY_COMPARE(browser.view.url(), m_server.url(QStringLiteral("/other.html")));
    QUILLET_TRY_COMPARE(browser.view.title(), QStringLiteral("Other"));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

namespace {

// Counts top-level browser views and popup windows, so that other top-level widgets do not distort
// the popup checks.
int browserWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QWebEngineView *>(widget) || qobject_cast<WebPopupWindow *>(widget))
            ++count;
    }
    return count;
}

} // namespace

void TestWebPage::popupsNeedAUserGesture()
{
    // The button has a fixed size and the body has no margin, so the click at its centre lands on
    // the button.
    m_server.setRoute(QStringLiteral("/opener.html"), 200,
                      "<!DOCTYPE html><html><body style=\"margin: 0\"><button id=\"open\" "
                      "onclick=\"window.open('')\" style=\"width: 200px; height: 50px\">open</button>"
                      "</body></html>");
    TestBrowser browser;
    applyBrowsingSettings(&browser.profile);
    // The popup time-out is shortened, and the scope guard puts the old value back even when a
    // check returns early.
    const int oldTimeout = WebView::popupLoadTimeout();
    WebView::setPopupLoadTimeout(2000);
    const auto restore = qScopeGuard([oldTimeout] { WebView::setPopupLoadTimeout(oldTimeout); });
    QVERIFY(loadAndWait(&browser.view, m_server.url(QStringLiteral("/opener.html"))));
    // The baseline is taken after the page loads, so the opener's own view is already counted.
    const int windows = browserWindows();

    // Without a click the engine opens nothing, however often the page asks.
    QCOMPARE(evaluate(browser.page, QStringLiteral("for (let i = 0; i < 50; ++i) { window.open(''); "
                                                   "window.open('', 'w' + i, 'width=300,height=200'); } 1"))
                 .toInt(),
             1);
    // A click opens one; it never names an address, so its hidden view goes after the time-out.
    click(&browser.view, elementRect(browser.page, QStringLiteral("#open")).center());
    // The click should add exactly one window. The first wait lets it appear, and the count check
    // rules out extra ones.
    QUILLET_TRY_VERIFY(browserWindows() > windows);
    QCOMPARE(browserWindows(), windows + 1);
    // That window never receives an address, so after the 2 second time-out it should go away. The
    // wait allows 8 seconds.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(browserWindows(), windows, 8000);
}

// Builds main(), which calls initMain before creating the QApplication that QWidget-based tests
// need.
QTEST_MAIN(TestWebPage)
#include "TestWebPage.moc"
