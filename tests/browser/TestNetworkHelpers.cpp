/*
 * Tests a download layer and a reachability checker against servers on the loopback interface:
 * plain HTTP routes, raw QTcpServer answers and a TLS server. Most tests fill a FetchRules (page
 * address, cookies, deadline, size limit, connect time-out, shared set of unreachable addresses)
 * and build a DownloadManager with a numeric id. They start downloadAsBase64Async and wait through
 * QSignalSpy for downloadAccepted or downloadRejected, whose first argument echoes that id. One
 * LoopbackHttpServer is started once for the run, and its request log is cleared before every
 * test. Any test host resolver is removed after each test, and the cookie and private-address
 * rules are checked directly as data-driven tables.
 */
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "LoopbackHttpServer.h"
#include "TestHome.h"
#include "browser/DownloadManager.h"
#include "createpanels/UrlChecker.h"

// Each private slot runs as one test, and a slot with a _data suffix supplies the rows that the
// slot of the same name reads with QFETCH.
class TestNetworkHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleansThePathOnly_data();
    void cleansThePathOnly();
    void answersBodyStatusAndHeaders();
    void failuresAreRejected_data();
    void failuresAreRejected();
    void redirectIsFollowedWithOneAnswer();
    void sendsTheBrowserCookies();
    void abortAnswersOnce();
    void cookiesFollowTheBrowserRules_data();
    void cookiesFollowTheBrowserRules();
    void privateAddresses_data();
    void privateAddresses();
    void privateNetworkOnlyForAPageOnIt_data();
    void privateNetworkOnlyForAPageOnIt();
    void redirectGetsCookiesOfItsOwnAddress();
    void deadlineCoversTheWholeFetch();
    void oversizedResourceIsRejected_data();
    void oversizedResourceIsRejected();
    void reachability_data();
    void reachability();
    void connectsToTheCheckedAddressByName();
    void triesEachAddressOfTheName_data();
    void triesEachAddressOfTheName();
    void secureFetchChecksTheNameNotTheAddress_data();
    void secureFetchChecksTheNameNotTheAddress();

private:
    // Returns rules whose page lies on m_server itself, so fetches from that server count as
    // same-site and pass the private-network rule that privateNetworkOnlyForAPageOnIt exercises.
    FetchRules loopbackRules() const;

    // Shared by all tests; tests read what it received through requests() and requestCount(), so
    // any count they check depends on init() clearing the log first.
    LoopbackHttpServer m_server;
    // Handed to every DownloadManager except the one in the TLS test, which builds its own.
    QNetworkAccessManager m_network;
};

FetchRules TestNetworkHelpers::loopbackRules() const
{
    FetchRules rules;
    rules.pageUrl = m_server.url(QStringLiteral("/page.html"));
    return rules;
}

void TestNetworkHelpers::initTestCase()
{
    // Every later use of origin(), url() or port() assumes the server is listening, so a failed
    // start stops the whole run here.
    QVERIFY(m_server.start());
    // Makes UrlChecker treat this name as unresolvable, so the "unknown host" row of reachability
    // fails without a real name lookup.
    UrlChecker::setUnresolvableHostsForTesting({QStringLiteral("no-such-host.quillet-test")});
}

void TestNetworkHelpers::init()
{
    // Without this, requestCount() and requests().first() would also see requests made by earlier
    // tests.
    m_server.clearRequests();
}

void TestNetworkHelpers::cleanup()
{
    // Some resolvers capture test locals by reference, as connectsToTheCheckedAddressByName does
    // with lookedUp, so a resolver left installed would reach a destroyed object in a later test.
    DownloadManager::setHostResolverForTesting(nullptr);
}

void TestNetworkHelpers::cleansThePathOnly_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("target");

    // Runs of slashes in the path collapse to one, so "/a//b///c.png" reaches the server as
    // "/a/b/c.png".
    QTest::newRow("runs of slashes in the path") << "/a//b///c.png"
                                                 << "/a/b/c.png";
    // A query is left untouched even when it holds "//" after a scheme, while the path before it
    // is still cleaned, as the next row shows.
    QTest::newRow("https address in the query") << "/img.png?u=https://x.test//y"
                                                << "/img.png?u=https://x.test//y";
    QTest::newRow("http address in the query") << "/p//q?next=http://h.test//z"
                                               << "/p/q?next=http://h.test//z";
    // An encoded backslash in the path arrives at the server as a plain slash.
    QTest::newRow("upper-case %5C") << "/dir%5Cfile.png"
                                    << "/dir/file.png";
    QTest::newRow("plain path") << "/fonts/a.woff2"
                                << "/fonts/a.woff2";
}

void TestNetworkHelpers::cleansThePathOnly()
{
    QFETCH(QString, requested);
    QFETCH(QString, target);

    DownloadManager download(1, &m_network, loopbackRules());
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    // The address is built from text, so the target that the server logs is what DownloadManager
    // sent after its own cleaning.
    download.downloadAsBase64Async(QUrl(m_server.origin() + requested, QUrl::TolerantMode));
    QTRY_COMPARE(rejected.count(), 1); // nothing is served there: a 404
    // Only one request reaches the server, so the 404 is not retried.
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_server.requests().first().target, target);
}

void TestNetworkHelpers::answersBodyStatusAndHeaders()
{
    // The size is given explicitly, so the constructor takes all 18 bytes rather than stopping at
    // the first zero byte.
    const QByteArray body("\x89PNG\r\n\x1a\n\x00\x01\xff binary", 18);
    LoopbackHttpServer::Response response;
    // The length comes from body.size(), which is 18, and it has to match the raw header text
    // expected further down.
    response.headers = {{"Content-Type", "image/png"}, {"Content-Length", QByteArray::number(body.size())}};
    response.body = body;
    m_server.setRoute(QStringLiteral("/image.png"), response);

    DownloadManager download(7, &m_network, loopbackRules());
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/image.png")));
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(rejected.count(), 0);

    const QList<QVariant> answer = accepted.first();
    QCOMPARE(answer.at(0).toInt(), 7);
    // Checks both the decoded bytes and the exact Base64 text, so the content and the encoding are
    // each pinned.
    QCOMPARE(QByteArray::fromBase64(answer.at(1).toString().toLatin1()), body);
    QCOMPARE(answer.at(1).toString(), QString::fromLatin1(body.toBase64()));
    QCOMPARE(answer.at(2).toInt(), 200);
    // The fourth argument is the raw header block, one "Name: value\r\n" line each; the route sets
    // two headers and the Connection line is added by the server.
    QCOMPARE(answer.at(3).toByteArray(), QByteArray("Content-Type: image/png\r\nContent-Length: 18\r\n"
                                                    "Connection: close\r\n"));
    // Each fetch sends this fixed browser-like User-Agent string.
    QCOMPARE(m_server.requests().first().header("User-Agent"),
             QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/91.0.4472.124 Safari/537.36"));
}

void TestNetworkHelpers::failuresAreRejected_data()
{
    QTest::addColumn<QString>("address"); // "%1" is the server's origin
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<int>("requests");
    // The fetch's deadline: short only where it is what ends the fetch, so that a busy machine does not
    // reach it before the failure under test (ten redirects).
    QTest::addColumn<int>("deadlineMs");
    // Every row except the silent one keeps the default deadline.
    const int deadline = FetchRules::defaultDeadlineMs;

    // An error status is rejected after one request, with no retry.
    QTest::newRow("404") << "%1/missing.png"
                         << "" << 1 << deadline;
    QTest::newRow("500") << "%1/broken"
                         << "" << 1 << deadline;
    // Status 600 lies outside 200 to 599 and is rejected like an error status.
    QTest::newRow("status outside 200 to 599") << "%1/odd-status"
                                               << "" << 1 << deadline;
    // Only this row shortens the deadline to 500 ms, because here the deadline is what ends the
    // fetch.
    QTest::newRow("no answer until the time-out") << "%1/silent"
                                                  << "" << 1 << 500;
    // The two routes redirect to each other, and 11 requests means the first request plus ten
    // followed redirects before the fetch gives up.
    QTest::newRow("endless redirects") << "%1/loop-a"
                                       << "" << 11 << deadline;
    // Schemes other than http and https are refused before any request, so the server counts none
    // and the message names the allowed schemes.
    QTest::newRow("file address") << "file:///etc/hostname"
                                  << "http and https" << 0 << deadline;
    QTest::newRow("ftp address") << "ftp://127.0.0.1/file"
                                 << "http and https" << 0 << deadline;
}

void TestNetworkHelpers::failuresAreRejected()
{
    QFETCH(QString, address);
    QFETCH(QString, errorPart);
    QFETCH(int, requests);
    QFETCH(int, deadlineMs);

    m_server.setRoute(QStringLiteral("/broken"), 500, "error page");
    // A status above the 200 to 599 range.
    m_server.setRoute(QStringLiteral("/odd-status"), 600, "odd");
    m_server.setNeverAnswer(QStringLiteral("/silent"));
    // These two redirects form an endless loop.
    m_server.setRedirect(QStringLiteral("/loop-a"), QStringLiteral("/loop-b"));
    m_server.setRedirect(QStringLiteral("/loop-b"), QStringLiteral("/loop-a"));

    FetchRules rules = loopbackRules();
    // The deadline is set per row, and rows without a time-out keep the default one.
    rules.deadlineMs = deadlineMs;
    DownloadManager download(3, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    QElapsedTimer clock;
    clock.start();
    download.downloadAsBase64Async(
        QUrl(QString(address).replace(QLatin1String("%1"), m_server.origin()), QUrl::TolerantMode));
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 10000);
    // Every failure, including the 500 ms time-out, must come well before the 8-second bound, so
    // none of them may wait out a long default.
    QVERIFY(clock.elapsed() < 8000);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(rejected.first().at(0).toInt(), 3);
    // Because any string contains the empty string, rows with an empty errorPart only need this
    // check for a message that is not empty.
    QVERIFY(!rejected.first().at(1).toString().isEmpty());
    QVERIFY2(rejected.first().at(1).toString().contains(errorPart),
             qPrintable(rejected.first().at(1).toString()));
    // 0 for refused schemes, 1 for single failures and 11 for the redirect loop.
    QCOMPARE(m_server.requestCount(), requests);
}

void TestNetworkHelpers::redirectIsFollowedWithOneAnswer()
{
    // A permanent 301 redirect, followed the same way as the default one.
    m_server.setRedirect(QStringLiteral("/old.css"), QStringLiteral("/new.css"), 301);
    m_server.setRoute(QStringLiteral("/new.css"), 200, "body { color: red }", "text/css");

    DownloadManager download(9, &m_network, loopbackRules());
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/old.css")));
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(accepted.first().at(0).toInt(), 9);
    QCOMPARE(QByteArray::fromBase64(accepted.first().at(1).toString().toLatin1()),
             QByteArray("body { color: red }"));
    QCOMPARE(rejected.count(), 0);
    // The redirect target was requested exactly once, and only its body came back, in a single
    // accepted signal.
    QCOMPARE(m_server.requestCount(QStringLiteral("/new.css")), 1);
}

void TestNetworkHelpers::sendsTheBrowserCookies()
{
    m_server.setRoute(QStringLiteral("/private.png"), 200, "x", "image/png");
    QNetworkCookie session("session", "abc123");
    // The domain matches the server's address, so this cookie is sent.
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    QNetworkCookie other("other", "elsewhere");
    // The domain is another host, so this cookie is left out of the header.
    other.setDomain(QStringLiteral("example.test"));
    other.setPath(QStringLiteral("/"));

    FetchRules rules = loopbackRules();
    rules.cookies = {session, other};
    DownloadManager download(1, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/private.png")));
    QTRY_COMPARE(accepted.count(), 1);
    // The header holds only the matching cookie, in the form name=value.
    QCOMPARE(m_server.requests().first().header("Cookie"), QByteArray("session=abc123"));
}

void TestNetworkHelpers::abortAnswersOnce()
{
    m_server.setNeverAnswer(QStringLiteral("/hang"));
    DownloadManager download(4, &m_network, loopbackRules());
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/hang")));
    // Waiting until the server has logged the request makes the abort hit a request that is in
    // flight, not one that was never sent.
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("/hang")), 1);
    download.abort(QStringLiteral("Capture canceled"));
    // A second abort changes nothing: one rejection is emitted, and it carries the first reason.
    download.abort(QStringLiteral("again"));
    QTRY_COMPARE(rejected.count(), 1);
    QCOMPARE(rejected.first().at(1).toString(), QStringLiteral("Capture canceled"));
    QCOMPARE(accepted.count(), 0);
}

namespace {

// Builds a test cookie with the value "v" from a space-separated spec. The first three words are
// name, domain and path, so a spec with fewer words fails at at(). The flag words after them may
// come in any order. If several SameSite words are given, the last one checked wins, in the order
// lax, strict, none.
QNetworkCookie makeCookie(const QString &spec)
{
    // "name domain path [secure] [lax|strict|none] [expired]"
    const QStringList parts = spec.split(QLatin1Char(' '));
    QNetworkCookie cookie(parts.at(0).toUtf8(), "v");
    cookie.setDomain(parts.at(1));
    cookie.setPath(parts.at(2));
    cookie.setSecure(parts.contains(QLatin1String("secure")));
    if (parts.contains(QLatin1String("lax")))
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
    if (parts.contains(QLatin1String("strict")))
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    if (parts.contains(QLatin1String("none")))
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::None);
    if (parts.contains(QLatin1String("expired")))
        cookie.setExpirationDate(QDateTime::currentDateTime().addDays(-1));
    return cookie;
}

} // namespace

void TestNetworkHelpers::cookiesFollowTheBrowserRules_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("cookies");
    QTest::addColumn<QString>("header");

    // The page sits under shop.example, so the image hosts in the first rows are same-site.
    const QString page = QStringLiteral("https://www.shop.example/catalog/");
    // a (path "/") and b (path "/a") match "/a/b.png" but c ("/other") does not, and the longer
    // path comes first, giving "b=v; a=v".
    QTest::newRow("same site, domain and path match")
        << page << "https://img.shop.example/a/b.png"
        << QStringList{"a .shop.example / lax", "b .shop.example /a", "c .shop.example /other"} << "b=v; a=v";
    QTest::newRow("host-only cookie of another host")
        << page << "https://img.shop.example/x.png" << QStringList{"a www.shop.example /"} << "";
    // A secure cookie is dropped on an http request, while the plain one is still sent.
    QTest::newRow("secure cookie over http")
        << page << "http://img.shop.example/x.png"
        << QStringList{"a .shop.example / secure", "b .shop.example /"} << "b=v";
    QTest::newRow("expired cookie") << page << "https://img.shop.example/x.png"
                                    << QStringList{"a .shop.example / expired"} << "";
    // The page and the request are different sites, so only the SameSite=None cookie goes out; a
    // cookie with no policy is held back like Lax.
    QTest::newRow("cross-site request: only SameSite=None")
        << "https://www.shop.example/"
        << "https://cdn.other.example/x.png"
        << QStringList{"lax .other.example / lax", "strict .other.example / strict", "unset .other.example /",
                       "none .other.example / secure none"}
        << "none=v";
    // co.uk counts as a public suffix, so a.example.co.uk and b.other.co.uk are different sites
    // and the Strict cookie is withheld.
    QTest::newRow("two-level public suffix is not one site")
        << "https://a.example.co.uk/"
        << "https://b.other.co.uk/x.png" << QStringList{"s .other.co.uk / strict"} << "";
    // Both hosts share the registrable domain example.co.uk, so this counts as same-site and even
    // a Strict cookie is sent.
    QTest::newRow("same registrable domain under a two-level suffix")
        << "https://www.example.co.uk/"
        << "https://img.example.co.uk/x.png" << QStringList{"s .example.co.uk / strict"} << "s=v";
    // For IP addresses the site is the address alone, so ports 8000 and 9000 are the same site.
    QTest::newRow("same IP address") << "http://127.0.0.1:8000/"
                                     << "http://127.0.0.1:9000/x.png" << QStringList{"s 127.0.0.1 / strict"}
                                     << "s=v";
}

void TestNetworkHelpers::cookiesFollowTheBrowserRules()
{
    QFETCH(QString, page);
    QFETCH(QString, request);
    QFETCH(QStringList, cookies);
    QFETCH(QString, header);

    FetchRules rules;
    rules.pageUrl = QUrl(page);
    for (const QString &spec : cookies)
        rules.cookies.append(makeCookie(spec));
    // cookieHeaderFor returns the header bytes, with an empty result when no cookie matches, and
    // the test compares them as UTF-8 text.
    QCOMPARE(QString::fromUtf8(rules.cookieHeaderFor(QUrl(request))), header);
}

void TestNetworkHelpers::privateAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPrivate");

    // Loopback, the private IPv4 ranges, link-local, the shared 100.64 block, the unspecified
    // addresses, IPv6 unique-local, and IPv4-mapped private addresses all count as private.
    for (const char *address : {"127.0.0.1", "127.8.9.10", "10.1.2.3", "172.16.0.1", "172.31.255.254",
                                "192.168.1.1", "169.254.169.254", "100.64.0.1", "0.0.0.0", "::1", "fe80::1",
                                "fc00::1", "fd12:3456::1", "::ffff:192.168.0.1", "::"})
        QTest::newRow(address) << QString::fromLatin1(address) << true;
    for (const char *address :
         {"93.184.216.34", "172.32.0.1", "8.8.8.8", "2606:2800:220:1::1", "100.128.0.1"})
        QTest::newRow(address) << QString::fromLatin1(address) << false;
}

void TestNetworkHelpers::privateAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, isPrivate);
    // A pure check on one address, with no lookup and no request.
    QCOMPARE(FetchRules::isPrivateAddress(QHostAddress(address)), isPrivate);
}

void TestNetworkHelpers::privateNetworkOnlyForAPageOnIt_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("fetched");

    // Every fetch targets the loopback server, so the outcome depends only on where the page
    // lives: a public page may not reach a private address.
    QTest::newRow("page on the internet") << "http://93.184.216.34/" << false;
    // A page on port 1 still allows the fetch, because the rule looks at the page's host, not its
    // port.
    QTest::newRow("page on loopback") << "http://127.0.0.1:1/" << true;
    // localhost is a name, so this row needs the page host to be looked up before the rule is
    // applied.
    QTest::newRow("page on localhost") << "http://localhost:1/" << true;
    QTest::newRow("page on a private network") << "https://192.168.10.20/" << true;
}

void TestNetworkHelpers::privateNetworkOnlyForAPageOnIt()
{
    QFETCH(QString, page);
    QFETCH(bool, fetched);

    m_server.setRoute(QStringLiteral("/admin.png"), 200, "x", "image/png");
    FetchRules rules;
    rules.pageUrl = QUrl(page);
    DownloadManager download(2, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/admin.png")));
    // Waits for whichever signal comes first, since rows expect opposite results.
    QTRY_COMPARE(accepted.count() + rejected.count(), 1);
    QCOMPARE(accepted.count(), fetched ? 1 : 0);
    // A refused fetch is stopped before any request reaches the server.
    QCOMPARE(m_server.requestCount(), fetched ? 1 : 0);
    if (!fetched)
        QVERIFY(rejected.first().at(1).toString().contains(QLatin1String("private network")));
}

void TestNetworkHelpers::redirectGetsCookiesOfItsOwnAddress()
{
    // The page is on 127.0.0.1; "localhost" is another site with no cookie of its own here.
    m_server.setRoute(QStringLiteral("/target.png"), 200, "x", "image/png");
    // The redirect goes to the same server under the name localhost, which is a different host
    // from the page's 127.0.0.1.
    m_server.setRedirect(QStringLiteral("/hop"),
                         QStringLiteral("http://localhost:%1/target.png").arg(m_server.port()));
    FetchRules rules = loopbackRules();
    rules.cookies = {makeCookie(QStringLiteral("session 127.0.0.1 / lax"))};
    DownloadManager download(5, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    download.downloadAsBase64Async(m_server.url(QStringLiteral("/hop")));
    QTRY_COMPARE(accepted.count(), 1);
    const auto requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("Cookie"), QByteArray("session=v"));
    // Confirms the second hop really went out under the name localhost.
    QCOMPARE(requests.at(1).header("Host"), QStringLiteral("localhost:%1").arg(m_server.port()).toUtf8());
    QCOMPARE(requests.at(1).header("Cookie"), QByteArray());
}

void TestNetworkHelpers::deadlineCoversTheWholeFetch()
{
    // A server that sends one byte of its body every 100 ms never falls silent for long.
    QTcpServer trickle;
    // Any free port on the IPv4 loopback; the test builds its URL from serverPort().
    QVERIFY(trickle.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> sockets;
    QTimer drip;
    connect(&trickle, &QTcpServer::newConnection, &trickle, [&] {
        QTcpSocket *socket = trickle.nextPendingConnection();
        sockets.append(socket);
        // Announces 100000 bytes of body, so the client keeps waiting for more.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n");
    });
    connect(&drip, &QTimer::timeout, &trickle, [&] {
        // One byte every 100 ms goes to every open connection, so the gap between bytes stays far
        // below any idle time-out.
        for (QTcpSocket *socket : std::as_const(sockets))
            socket->write("x");
    });
    drip.start(100);

    FetchRules rules = loopbackRules();
    // The 1500 ms deadline is the only thing that can end this fetch early.
    rules.deadlineMs = 1500;
    DownloadManager download(6, &m_network, rules);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    QElapsedTimer clock;
    clock.start();
    download.downloadAsBase64Async(
        QUrl(QStringLiteral("http://127.0.0.1:%1/slow.png").arg(trickle.serverPort())));
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 10000);
    // The trickle alone would keep it going for 1,000 s.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    // A deadline rejection carries a message containing "Timed out".
    QVERIFY(rejected.first().at(1).toString().contains(QLatin1String("Timed out")));
}

void TestNetworkHelpers::oversizedResourceIsRejected_data()
{
    // Covers both ways a size shows: in the header up front, or only as the body arrives.
    QTest::addColumn<bool>("announced"); // Content-Length given, or the body just keeps coming

    QTest::newRow("announced size") << true;
    QTest::newRow("chunked body") << false;
}

void TestNetworkHelpers::oversizedResourceIsRejected()
{
    QFETCH(bool, announced);

    // 3 MiB of body, three times the limit set below.
    const QByteArray body(3 * 1024 * 1024, 'x');
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (announced) {
        // With Content-Length the oversize can be seen before any body is read.
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    } else {
        // No length: the size shows only in the body.
        answer += "Transfer-Encoding: chunked\r\n\r\n";
        // 3 MiB in 64 KiB pieces makes 48 chunks, and each chunk's size line is 65536 written in
        // hexadecimal.
        for (int at = 0; at < body.size(); at += 65536)
            answer += QByteArray::number(65536, 16) + "\r\n" + body.mid(at, 65536) + "\r\n";
        // The zero-length chunk ends the body.
        answer += "0\r\n\r\n";
    }
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost));
    // The whole answer is written on connection without reading the request, and the socket is
    // never closed.
    connect(&raw, &QTcpServer::newConnection, &raw, [&] {
        QTcpSocket *socket = raw.nextPendingConnection();
        // The connection stays open, so the answer ends by its length or its last chunk.
        socket->write(answer);
    });
    // 1000 bytes, well below the limit.
    m_server.setRoute(QStringLiteral("/small.png"), 200, QByteArray(1000, 'y'), "image/png");

    FetchRules rules = loopbackRules();
    // A 1 MiB limit, which the rejection message reports as "larger than 1 MB".
    rules.maximumBytes = 1024 * 1024;
    DownloadManager huge(7, &m_network, rules);
    // A second manager with the same rules runs at the same time, to show the limit rejects only
    // the oversized resource.
    DownloadManager small(8, &m_network, rules);
    QSignalSpy hugeRejected(&huge, &DownloadManager::downloadRejected);
    QSignalSpy smallAccepted(&small, &DownloadManager::downloadAccepted);
    huge.downloadAsBase64Async(QUrl(QStringLiteral("http://127.0.0.1:%1/huge.png").arg(raw.serverPort())));
    small.downloadAsBase64Async(m_server.url(QStringLiteral("/small.png")));
    QTRY_COMPARE(hugeRejected.count(), 1);
    QVERIFY2(hugeRejected.first().at(1).toString().contains(QLatin1String("larger than 1 MB")),
             qPrintable(hugeRejected.first().at(1).toString()));
    // The small resource is still accepted under the same rules.
    QTRY_COMPARE(smallAccepted.count(), 1);
}

void TestNetworkHelpers::reachability_data()
{
    QTest::addColumn<QString>("address"); // "%1" is the server's origin, "%2" a closed port's
    QTest::addColumn<bool>("reachable");

    // Any HTTP answer counts as reachable, including 500, as the next row shows.
    QTest::newRow("answers 200") << "%1/" << true;
    QTest::newRow("answers 500") << "%1/broken" << true;
    QTest::newRow("refuses the connection") << "%2/" << false;
    // This name was made unresolvable in initTestCase.
    QTest::newRow("unknown host") << "http://no-such-host.quillet-test/" << false;
}

void TestNetworkHelpers::reachability()
{
    QFETCH(QString, address);
    QFETCH(bool, reachable);

    m_server.setRoute(QStringLiteral("/"), 200, "<html></html>");
    m_server.setRoute(QStringLiteral("/broken"), 500, "error");
    QString closedOrigin;
    {
        // A second server is started only to take a port; the block destroys it, so its origin
        // points at a port that has just been freed.
        LoopbackHttpServer closed;
        QVERIFY(closed.start());
        closedOrigin = closed.origin();
    }

    UrlChecker checker;
    QSignalSpy completed(&checker, &UrlChecker::completed);
    // Both placeholders are replaced, and each row contains at most one of them.
    checker.verify(QUrl(QString(address)
                            .replace(QLatin1String("%1"), m_server.origin())
                            .replace(QLatin1String("%2"), closedOrigin)));
    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(checker.isReachable(), reachable);
    // For rows on m_server, the check reached it with a HEAD request.
    if (address.startsWith(QLatin1String("%1")))
        QCOMPARE(m_server.requests().last().method, QByteArray("HEAD"));
}

// Each address is looked up once, by the check, and the request goes to the address that passed it with the
// host's name in the Host header: the network layer never asks the name server again, so a second answer
// (DNS rebinding) has nothing to redirect. A redirect is looked up and checked on its own.
void TestNetworkHelpers::connectsToTheCheckedAddressByName()
{
    m_server.setRedirect(QStringLiteral("/hop"), QStringLiteral("/image.png"));
    m_server.setRoute(QStringLiteral("/image.png"), 200, "png", "image/png");
    QStringList lookedUp;
    DownloadManager::setHostResolverForTesting([&lookedUp](const QString &host) {
        lookedUp << host;
        if (host == QLatin1String("site.quillet-test"))
            return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
        return QList<QHostAddress>();
    });
    // The name combined with m_server's port makes the resolved loopback address land on m_server.
    const QString origin = QStringLiteral("http://site.quillet-test:%1").arg(m_server.port());
    FetchRules rules;
    rules.pageUrl = QUrl(origin + QStringLiteral("/page.html"));
    // The cookie is set for the name, not the address, so it is sent only if requests are matched
    // by host name.
    rules.cookies = {makeCookie(QStringLiteral("session site.quillet-test / lax"))};
    DownloadManager download(10, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(QUrl(origin + QStringLiteral("/hop")));
    QTRY_COMPARE(accepted.count() + rejected.count(), 1);
    QVERIFY2(rejected.isEmpty(), qPrintable(rejected.value(0).value(1).toString()));
    QCOMPARE(QByteArray::fromBase64(accepted.first().at(1).toString().toLatin1()), QByteArray("png"));
    // Per hop one look-up of the address and one of the page's host for the private-network rule.
    QCOMPARE(lookedUp.count(QStringLiteral("site.quillet-test")), 4);
    const auto requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    for (const auto &request : requests) {
        // Both hops carry the name and port in Host and get the name's cookie, even though they
        // connect to 127.0.0.1.
        QCOMPARE(request.header("Host"), QUrl(origin).authority().toUtf8());
        QCOMPARE(request.header("Cookie"), QByteArray("session=v"));
    }
    QCOMPARE(requests.at(1).path, QStringLiteral("/image.png"));

    // A name without an answer is not fetched at all.
    DownloadManager unknown(11, &m_network, rules);
    QSignalSpy refused(&unknown, &DownloadManager::downloadRejected);
    // The resolver returns no address for this name.
    unknown.downloadAsBase64Async(QUrl(QStringLiteral("http://gone.quillet-test:%1/x").arg(m_server.port())));
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY(refused.first().at(1).toString().startsWith(QLatin1String("host not found")));
    // Still 2, so the unresolved name produced no request at all.
    QCOMPARE(m_server.requestCount(), 2);
}

void TestNetworkHelpers::triesEachAddressOfTheName_data()
{
    // "serving" is the server on 127.0.0.1; at "refusing" ([::1], the same port) nothing listens; at
    // "silent" ([::1] again) a listener takes no more connections, so a connection never comes up.
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("error");

    // The serving address answers first, so the refusing one after it is never tried.
    QTest::newRow("serving first") << QStringList{"serving", "refusing"} << "site" << true << QString();
    QTest::newRow("refusing, then serving")
        << QStringList{"refusing", "serving"} << "site" << true << QString();
    QTest::newRow("silent, then serving") << QStringList{"silent", "serving"} << "site" << true << QString();
    QTest::newRow("refusing only") << QStringList{"refusing"} << "site" << false << "refused";
    // When every address fails, the rejection reports the refusal.
    QTest::newRow("refusing twice") << QStringList{"refusing", "refusing"} << "site" << false << "refused";
    // Every address is under the private-network rule, not only the one that answers.
    QTest::newRow("public page, loopback among the addresses")
        << QStringList{"public", "serving"} << "public" << false << "private network";
}

void TestNetworkHelpers::triesEachAddressOfTheName()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, page);
    QFETCH(bool, fetched);
    QFETCH(QString, error);

    m_server.setRoute(QStringLiteral("/style.css"), 200, "h1 {}", "text/css");
    // The IPv6 listener below reuses this port, so "refusing" and "silent" differ only in whether
    // something listens on [::1].
    const quint16 port = m_server.port();
    QTcpServer silent;
    QList<QTcpSocket *> fillers;
    // Deletes the filler sockets on every exit, including QSKIP and failed checks.
    auto dropFillers = qScopeGuard([&fillers] { qDeleteAll(fillers); });
    if (addresses.contains(QLatin1String("silent"))) {
        // Nothing is accepted and the queue holds one connection: later ones are not answered at all.
        silent.setListenBacklogSize(0);
        // Listens on [::1] at the same port as the IPv4 server.
        if (!silent.listen(QHostAddress::LocalHostIPv6, port))
            QSKIP("no IPv6 loopback here");
        silent.pauseAccepting();
        // Two fillers take up the queue, so the download's own connection to [::1] hangs until its
        // connect time-out.
        for (int i = 0; i < 2; ++i) {
            fillers << new QTcpSocket;
            fillers.last()->connectToHost(QHostAddress::LocalHostIPv6, port);
        }
        // Waiting for the first filler to connect ensures the queue is full before the download
        // starts.
        QTRY_COMPARE(fillers.first()->state(), QAbstractSocket::ConnectedState);
    }
    QList<QHostAddress> resolved;
    // "refusing" and "silent" both map to [::1]; only the listener set up above tells them apart.
    for (const QString &address : std::as_const(addresses)) {
        if (address == QLatin1String("serving"))
            resolved << QHostAddress(QHostAddress::LocalHost);
        else if (address == QLatin1String("public"))
            resolved << QHostAddress(QStringLiteral("93.184.216.34"));
        else
            resolved << QHostAddress(QHostAddress::LocalHostIPv6);
    }
    // Captures the address list by value, so the resolver never refers to a test local.
    DownloadManager::setHostResolverForTesting([resolved](const QString &host) {
        if (host == QLatin1String("site.quillet-test"))
            return resolved;
        if (host == QLatin1String("public.quillet-test"))
            return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))};
        return QList<QHostAddress>();
    });

    FetchRules rules;
    // The "site" page shares its host with the fetch, while the "public" page's host resolves to a
    // public address.
    rules.pageUrl = QUrl(QStringLiteral("http://%1.quillet-test:%2/page.html").arg(page).arg(port));
    rules.deadlineMs = 20000;
    // Each address gets 500 ms to connect before the next one is tried.
    rules.connectTimeoutMs = 500;
    // Filled by DownloadManager with addresses that failed; it is a shared_ptr, so the copy of
    // rules made below sees the same set.
    rules.unreachable = std::make_shared<QSet<QHostAddress>>();
    DownloadManager download(13, &m_network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    QElapsedTimer clock;
    clock.start();
    download.downloadAsBase64Async(QUrl(QStringLiteral("http://site.quillet-test:%1/style.css").arg(port)));
    // Waits for either signal, since some rows expect a rejection.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count() + rejected.count(), 1, 20000);
    QCOMPARE(accepted.count(), fetched ? 1 : 0);
    QCOMPARE(m_server.requestCount(QStringLiteral("/style.css")), fetched ? 1 : 0);
    // Well within the deadline: an address that does not answer costs the connect time-out only.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    if (fetched) {
        QCOMPARE(QByteArray::fromBase64(accepted.first().at(1).toString().toLatin1()), QByteArray("h1 {}"));
        QCOMPARE(m_server.requests().first().header("Host"),
                 QStringLiteral("site.quillet-test:%1").arg(port).toUtf8());
    } else {
        QVERIFY2(rejected.first().at(1).toString().contains(error, Qt::CaseInsensitive),
                 qPrintable(rejected.first().at(1).toString()));
    }
    // The capture's later fetches try a dead address last.
    const bool deadFirst =
        addresses.first() == QLatin1String("refusing") || addresses.first() == QLatin1String("silent");
    // A dead address listed first is tried and recorded. In "serving first" [::1] is never tried,
    // and in the public-page row no address is tried, so nothing is recorded.
    QCOMPARE(rules.unreachable->contains(QHostAddress(QHostAddress::LocalHostIPv6)), deadFirst);
    if (deadFirst && fetched) {
        // Were the silent address tried first again, this fetch would wait far longer than allowed here.
        FetchRules later = rules;
        later.connectTimeoutMs = 60000;
        later.deadlineMs = 60000;
        DownloadManager second(14, &m_network, later);
        QSignalSpy secondAccepted(&second, &DownloadManager::downloadAccepted);
        second.downloadAsBase64Async(QUrl(QStringLiteral("http://site.quillet-test:%1/style.css").arg(port)));
        // A 10-second wait against a 60-second connect time-out passes only if [::1] is tried
        // after 127.0.0.1.
        QTRY_COMPARE_WITH_TIMEOUT(secondAccepted.count(), 1, 10000);
    }
}

void TestNetworkHelpers::secureFetchChecksTheNameNotTheAddress_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("fetched");
    // The row value picks which certificate and key file the server presents.
    QTest::newRow("certificate for the name") << "site" << true;
    QTest::newRow("certificate for another name") << "other" << false;
}

// Over TLS the checked address is reached and the server's certificate is still checked for the name.
void TestNetworkHelpers::secureFetchChecksTheNameNotTheAddress()
{
    QFETCH(QString, certificate);
    QFETCH(bool, fetched);
    // Loads the first certificate from a PEM file in the test data, giving a null certificate when
    // the file holds none, which the check below catches.
    const auto certificateFile = [](const QString &name) {
        return QSslCertificate::fromPath(
                   TestSupport::dataPath(QStringLiteral("browser/%1-cert.pem").arg(name)))
            .value(0);
    };
    const QSslCertificate site = certificateFile(QStringLiteral("site"));
    const QSslCertificate other = certificateFile(QStringLiteral("other"));
    QVERIFY(!site.isNull() && !other.isNull());
    // The private key file matches the certificate that the row selects.
    QFile keyFile(TestSupport::dataPath(QStringLiteral("browser/%1-key.pem").arg(certificate)));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));

    QSslServer server;
    QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
    serverConfiguration.setLocalCertificate(certificate == QLatin1String("site") ? site : other);
    serverConfiguration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    server.setSslConfiguration(serverConfiguration);
    QList<QByteArray> hosts;
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server, &hosts] {
        // Takes every pending connection, so none is left queued if several arrive together.
        while (auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection())) {
            connect(socket, &QSslSocket::readyRead, socket, [socket, &hosts] {
                // The request may arrive in pieces, so it builds up in a dynamic property on the
                // socket until the blank line that ends the headers appears.
                const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                if (!request.contains("\r\n\r\n"))
                    return;
                for (const QByteArray &line : request.split('\n')) {
                    // Records each Host value so the test can check which name the client sent.
                    if (line.toLower().startsWith("host:"))
                        hosts << line.mid(5).trimmed();
                }
                // A fixed 6-byte answer; closing the connection right after it ends the response.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret");
                socket->disconnectFromHost();
            });
        }
    });
    QVERIFY(server.listen(QHostAddress::LocalHost));

    // Both certificates are trusted as issuers: only the name can tell them apart.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // Restores the process-wide default TLS configuration on every exit, so the extra trust does
    // not reach later tests.
    auto restore = qScopeGuard([before] { QSslConfiguration::setDefaultConfiguration(before); });
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QList<QSslCertificate>{site, other});
    QSslConfiguration::setDefaultConfiguration(trusting);
    DownloadManager::setHostResolverForTesting(
        [](const QString &) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; });

    const QString origin = QStringLiteral("https://site.quillet-test:%1").arg(server.serverPort());
    QNetworkAccessManager network;
    FetchRules rules;
    rules.pageUrl = QUrl(origin + QStringLiteral("/"));
    DownloadManager download(12, &network, rules);
    QSignalSpy accepted(&download, &DownloadManager::downloadAccepted);
    QSignalSpy rejected(&download, &DownloadManager::downloadRejected);
    download.downloadAsBase64Async(QUrl(origin + QStringLiteral("/font.woff")));
    // The certificate-mismatch row ends in a rejection, so the wait accepts either signal.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count() + rejected.count(), 1, 10000);
    QCOMPARE(accepted.count(), fetched ? 1 : 0);
    if (fetched) {
        QCOMPARE(QByteArray::fromBase64(accepted.first().at(1).toString().toLatin1()), QByteArray("secret"));
        // Exactly one request arrived, with the name and port in Host rather than the address.
        QCOMPARE(hosts, QList<QByteArray>{QUrl(origin).authority().toUtf8()});
    } else {
        // With the wrong certificate no request reaches the server, so the TLS handshake is what
        // refused the fetch.
        QVERIFY(hosts.isEmpty());
    }
}

// Runs the tests without a GUI application; the event loop it provides is what lets the QTRY waits
// deliver the network signals.
QTEST_GUILESS_MAIN(TestNetworkHelpers)
#include "TestNetworkHelpers.moc"
