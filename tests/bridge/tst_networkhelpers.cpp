/*
 * Tests the two network helpers against a local HTTP server: the Base64 downloader, which reports
 * each fetch by exactly one accepted or rejected signal, and the reachability checker. One server
 * is started in initTestCase and shared by all tests, and its request log is cleared before each
 * test so counts and targets refer only to that test's traffic. Each download test builds a
 * downloader with its own id, starts one asynchronous fetch and waits on signal spies. It then
 * compares the signal's arguments with what the server recorded: the request target, the headers
 * and how many requests were made.
 */
#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include "LoopbackHttpServer.h"
#include "browser/DownloadManager.h"
#include "capture/UrlChecker.h"

class TestNetworkHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleansThePathOnly_data();
    void cleansThePathOnly();
    void answersBodyStatusAndHeaders();
    void failuresAreRejected_data();
    void failuresAreRejected();
    void redirectIsFollowedWithOneAnswer();
    void sendsTheBrowserCookies();
    void abortAnswersOnce();
    void reachability_data();
    void reachability();

private:
    LoopbackHttpServer m_server;
};

void TestNetworkHelpers::initTestCase()
{
    QVERIFY(m_server.start());
    // The checker is told to treat this host as unresolvable, and the reachability row that uses
    // it expects an unreachable result.
    UrlChecker::setUnresolvableHostsForTesting({QStringLiteral("no-such-host.quillet-test")});
}

void TestNetworkHelpers::init()
{
    // Resets the request log before every test function and every data row, so requestCount() and
    // requests().first() see only the current download.
    m_server.clearRequests();
}

// Each row pairs a requested path with the target the server must receive. Runs of slashes and a
// %5C escape in the path are turned into single slashes, but anything after '?' is sent as
// written, even when it holds a URL with its own "//".
void TestNetworkHelpers::cleansThePathOnly_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("target");

    QTest::newRow("runs of slashes in the path") << "/a//b///c.png"
                                                 << "/a/b/c.png";
    QTest::newRow("https address in the query") << "/img.png?u=https://x.test//y"
                                                << "/img.png?u=https://x.test//y";
    QTest::newRow("http address in the query") << "/p//q?next=http://h.test//z"
                                               << "/p/q?next=http://h.test//z";
    // A %5C escape in the path reaches the server as a plain '/', so "/dir%5Cfile.png" becomes
    // "/dir/file.png".
    QTest::newRow("upper-case %5C") << "/dir%5Cfile.png"
                                    << "/dir/file.png";
    QTest::newRow("plain path") << "/fonts/a.woff2"
                                << "/fonts/a.woff2";
}

void TestNetworkHelpers::cleansThePathOnly()
{
    QFETCH(QString, requested);
    QFETCH(QString, target);

    DownloadManager download(1, nullptr);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    // TolerantMode keeps the doubled slashes and the %5C escape in the QUrl, so it is the
    // downloader, not QUrl parsing, that rewrites the path.
    download.downloadAsBase64Async(QUrl(m_server.origin() + requested, QUrl::TolerantMode));
    QTRY_COMPARE(rejected.count(), 1); // nothing is served there: a 404
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_server.requests().first().target, target);
}

void TestNetworkHelpers::answersBodyStatusAndHeaders()
{
    // An explicit length of 18 keeps the embedded zero byte and what follows it, so the Base64
    // round trip is checked on binary data rather than text.
    const QByteArray body("\x89PNG\r\n\x1a\n\x00\x01\xff binary", 18);
    LoopbackHttpServer::Response response;
    response.headers = {{"Content-Type", "image/png"}, {"Content-Length", QByteArray::number(body.size())}};
    response.body = body;
    m_server.setRoute(QStringLiteral("/image.png"), response);

    DownloadManager download(7, nullptr);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/image.png")));
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(rejected.count(), 0);

    // The accepted signal carries the id, the Base64 body, the HTTP status and the raw response
    // headers as "Name: value\r\n" lines, in that order.
    const QList<QVariant> answer = accepted.first();
    QCOMPARE(answer.at(0).toInt(), 7);
    QCOMPARE(QByteArray::fromBase64(answer.at(1).toString().toLatin1()), body);
    QCOMPARE(answer.at(1).toString(), QString::fromLatin1(body.toBase64()));
    QCOMPARE(answer.at(2).toInt(), 200);
    // The server adds "Connection: close" after the route's two headers, and the downloader passes
    // all three lines on in the order received.
    QCOMPARE(answer.at(3).toByteArray(), QByteArray("Content-Type: image/png\r\nContent-Length: 18\r\n"
                                                    "Connection: close\r\n"));
    // Every download must send this fixed desktop-browser User-Agent string, checked here byte for
    // byte.
    QCOMPARE(m_server.requests().first().header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/91.0.4472.124 Safari/537.36"));
}

// Every row must end in exactly one rejection with a non-empty message. The last column is how
// many requests reached the server: 0 for schemes refused before sending, and 11 for the redirect
// loop (the first request plus ten redirects that were followed).
void TestNetworkHelpers::failuresAreRejected_data()
{
    QTest::addColumn<QString>("address"); // "%1" is the server's origin
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<int>("requests");

    QTest::newRow("404") << "%1/missing.png"
                         << "" << 1;
    QTest::newRow("500") << "%1/broken"
                         << "" << 1;
    QTest::newRow("status outside 200 to 599") << "%1/odd-status"
                                               << "" << 1;
    QTest::newRow("no answer until the time-out") << "%1/silent"
                                                  << "" << 1;
    // "/loop-a" and "/loop-b" redirect to each other, so this download only ends when the
    // downloader stops following redirects.
    QTest::newRow("endless redirects") << "%1/loop-a"
                                       << "" << 11;
    // Non-HTTP schemes are refused without touching the network, and the rejection text must name
    // the schemes that are allowed.
    QTest::newRow("file address") << "file:///etc/hostname"
                                  << "http and https" << 0;
    QTest::newRow("ftp address") << "ftp://127.0.0.1/file"
                                 << "http and https" << 0;
}

void TestNetworkHelpers::failuresAreRejected()
{
    QFETCH(QString, address);
    QFETCH(QString, errorPart);
    QFETCH(int, requests);

    // All routes are set on every row, so each row uses only the one its address names.
    m_server.setRoute(QStringLiteral("/broken"), 500, "error page");
    m_server.setRoute(QStringLiteral("/odd-status"), 600, "odd");
    m_server.setNeverAnswer(QStringLiteral("/silent"));
    m_server.setRedirect(QStringLiteral("/loop-a"), QStringLiteral("/loop-b"));
    m_server.setRedirect(QStringLiteral("/loop-b"), QStringLiteral("/loop-a"));

    DownloadManager download(3, nullptr);
    // A 500 ms transfer time-out lets the "/silent" row fail quickly, and the check below that
    // less than 8000 ms passed shows the time-out, not the 10 s wait, ended it.
    download.setTransferTimeout(500);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    QElapsedTimer clock;
    clock.start();
    download.downloadAsBase64Async(
        QUrl(QString(address).replace(QLatin1String("%1"), m_server.origin()), QUrl::TolerantMode));
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 10000);
    QVERIFY(clock.elapsed() < 8000);
    QCOMPARE(accepted.count(), 0);
    // The rejected signal carries the downloader's id (3) first and the error text second.
    QCOMPARE(rejected.first().at(0).toInt(), 3);
    QVERIFY(!rejected.first().at(1).toString().isEmpty());
    QVERIFY2(rejected.first().at(1).toString().contains(errorPart),
             qPrintable(rejected.first().at(1).toString()));
    QCOMPARE(m_server.requestCount(), requests);
}

void TestNetworkHelpers::redirectIsFollowedWithOneAnswer()
{
    // A 301 from "/old.css" leads to "/new.css", and the test checks that the single accepted
    // signal holds the final body, not the redirect page.
    m_server.setRedirect(QStringLiteral("/old.css"), QStringLiteral("/new.css"), 301);
    m_server.setRoute(QStringLiteral("/new.css"), 200, "body { color: red }", "text/css");

    DownloadManager download(9, nullptr);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/old.css")));
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(accepted.first().at(0).toInt(), 9);
    QCOMPARE(QByteArray::fromBase64(accepted.first().at(1).toString().toLatin1()),
             QByteArray("body { color: red }"));
    QCOMPARE(rejected.count(), 0);
    // The target of the redirect is fetched exactly once, so a followed redirect does not cause a
    // second download.
    QCOMPARE(m_server.requestCount(QStringLiteral("/new.css")), 1);
}

void TestNetworkHelpers::sendsTheBrowserCookies()
{
    m_server.setRoute(QStringLiteral("/private.png"), 200, "x", "image/png");
    QNetworkCookie session("session", "abc123");
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    QNetworkCookie other("other", "elsewhere");
    other.setDomain(QStringLiteral("example.test"));
    other.setPath(QStringLiteral("/"));

    DownloadManager download(1, nullptr);
    download.setCookies({session, other});
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/private.png")));
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(m_server.requests().first().header("Cookie"), QByteArray("session=abc123"));
}

void TestNetworkHelpers::abortAnswersOnce()
{
    m_server.setNeverAnswer(QStringLiteral("/hang"));
    DownloadManager download(4, nullptr);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/hang")));
    // The test waits until the request has reached the server, so abort() cancels a transfer that
    // is really in flight.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("/hang")), 1);
    download.abort(QStringLiteral("Capture canceled"));
    // A second abort must not emit a second rejection or replace the first reason.
    download.abort(QStringLiteral("again"));
    QTRY_COMPARE(rejected.count(), 1);
    QCOMPARE(rejected.first().at(1).toString(), QStringLiteral("Capture canceled"));
    QCOMPARE(accepted.count(), 0);
}

void TestNetworkHelpers::reachability_data()
{
    // Only the ability to connect counts: a 500 answer is still reachable, while a refused
    // connection or an unknown host is not.
    QTest::addColumn<QString>("address"); // "%1" is the server's origin, "%2" a closed port's
    QTest::addColumn<bool>("reachable");

    QTest::newRow("answers 200") << "%1/" << true;
    QTest::newRow("answers 500") << "%1/broken" << true;
    QTest::newRow("refuses the connection") << "%2/" << false;
    QTest::newRow("unknown host") << "http://no-such-host.quillet-test/" << false;
}

void TestNetworkHelpers::reachability()
{
    QFETCH(QString, address);
    QFETCH(bool, reachable);

    m_server.setRoute(QStringLiteral("/"), 200, "<html></html>");
    m_server.setRoute(QStringLiteral("/broken"), 500, "error");
    // A second server is started and then destroyed when the block ends, leaving an origin whose
    // port should refuse connections.
    QString closedOrigin;
    {
        LoopbackHttpServer closed;
        QVERIFY(closed.start());
        closedOrigin = closed.origin();
    }

    UrlChecker checker;
    QSignalSpy completed(&checker, &UrlChecker::completed);
    checker.verify(QUrl(QString(address)
                            .replace(QLatin1String("%1"), m_server.origin())
                            .replace(QLatin1String("%2"), closedOrigin)));
    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(checker.isReachable(), reachable);
    // For rows that reach the main server, the checker must have used a HEAD request, so no page
    // body is downloaded.
    if (address.startsWith(QLatin1String("%1")))
        QCOMPARE(m_server.requests().last().method, QByteArray("HEAD"));
}

QTEST_GUILESS_MAIN(TestNetworkHelpers)
#include "tst_networkhelpers.moc"
