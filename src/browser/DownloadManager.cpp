/*
 * Fetches one web resource for a page and reports it by id, either as Base64 text with status and
 * headers or as an error text. downloadAsBase64Async starts one overall deadline and calls fetch,
 * which cleans and checks the address. checkAddressThenGet resolves the host and refuses private
 * targets unless the page's own host is private. connectTo orders the addresses, and get sends the
 * request to one address at a time. handleDownloadFinished follows redirects back through fetch,
 * retries the next address when nothing reached a server, or settles. m_answered lets only the
 * first result signal out, and m_stopped silences lookups after abort.
 */
#include "browser/DownloadManager.h"

#include "browser/BrowserRules.h"

#include <QDebug>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Resolver set by setHostResolverForTesting and shared by every instance; while it is non-empty,
// lookUp uses it for every name that is not a literal address.
DownloadManager::HostResolver &testResolver()
{
    static DownloadManager::HostResolver resolver;
    return resolver;
}

// One private address is enough, so a name that resolves to both a public and a private address is
// handled as a private target.
bool anyPrivate(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (FetchRules::isPrivateAddress(address))
            return true;
    }
    return false;
}

} // namespace

// Both timers are single-shot. The deadline ends the whole fetch, while the connect timer only
// moves on to the next address and rejects only when none is left.
DownloadManager::DownloadManager(int id, QNetworkAccessManager *network, const FetchRules &rules,
                                 QObject *parent)
    : QObject(parent), m_network(network), m_rules(rules), m_id(id)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        stopReply();
        // The deadline is shown in seconds, e.g. deadlineMs 15000 gives "Timed out after 15 s".
        reject(QStringLiteral("Timed out after %1 s").arg(m_rules.deadlineMs / 1000.0));
    });
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        stopReply();
        // tryNextAddress also records the timed-out address as unreachable when the rules carry
        // such a set.
        if (!tryNextAddress(QStringLiteral("connection timed out")))
            reject(QStringLiteral("Connection timed out"));
    });
}

DownloadManager::~DownloadManager()
{
    // Disconnects and aborts a reply still in flight, so none of its signals reach this object
    // once it is gone.
    stopReply();
}

QUrl DownloadManager::cleanedUrl(const QUrl &url)
{
    // Only the path is cleaned: a query may legitimately hold "//" (an address passed as a parameter).
    QString path = url.path(QUrl::FullyEncoded);
    // An encoded backslash becomes a slash before runs are collapsed, e.g. "/a%5C%5Cb//c" becomes
    // "/a//b//c" and then "/a/b/c".
    path.replace(QLatin1String("%5C"), QLatin1String("/"));
    static const QRegularExpression slashes(QStringLiteral("//+"));
    path.replace(slashes, QStringLiteral("/"));
    QUrl cleaned = url;
    // The path is already percent-encoded; TolerantMode keeps its escapes instead of encoding the
    // percent signs again.
    cleaned.setPath(path, QUrl::TolerantMode);
    return cleaned;
}

void DownloadManager::setHostResolverForTesting(HostResolver resolver)
{
    // An empty function brings back real DNS lookups for later calls.
    testResolver() = std::move(resolver);
}

void DownloadManager::downloadAsBase64Async(const QUrl &url)
{
    // One deadline for the whole fetch: a server that trickles or redirects cannot stretch it.
    m_deadline.start(m_rules.deadlineMs);
    fetch(url);
}

// Entry point for the first address and for every redirect target, so each one is cleaned and
// checked anew.
void DownloadManager::fetch(const QUrl &url)
{
    const QUrl address = cleanedUrl(url);
    // The log omits user info, query and fragment, which may carry credentials or tokens.
    qDebug() << "DownloadManager::downloadAsBase64Async" << m_id
             << address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!isWebAddress(address) || !address.isValid() || address.host().isEmpty()) {
        // Posted to the event loop, so downloadRejected never fires inside the caller's own call.
        QTimer::singleShot(0, this,
                           [this] { reject(QStringLiteral("Only http and https addresses are fetched")); });
        return;
    }
    checkAddressThenGet(address);
}

void DownloadManager::lookUp(const QString &host, std::function<void(const QList<QHostAddress> &)> answer)
{
    // Answers come later, never from inside this call, and never after the fetch has settled.
    auto settle = [this, answer](const QList<QHostAddress> &addresses) {
        if (!m_answered && !m_stopped)
            answer(addresses);
    };
    const QHostAddress literal(host);
    if (!literal.isNull() || testResolver()) {
        const QList<QHostAddress> addresses =
            literal.isNull() ? testResolver()(host) : QList<QHostAddress>{literal};
        // Even ready answers are posted, so every answer arrives after lookUp has returned.
        QTimer::singleShot(0, this, [settle, addresses] { settle(addresses); });
        return;
    }
    QHostInfo::lookupHost(host, this, [settle](const QHostInfo &info) {
        // A failed lookup arrives as an empty list, which the caller reports as host not found.
        settle(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}

void DownloadManager::checkAddressThenGet(const QUrl &url)
{
    // The page may not use the browser to reach the user's own network, unless it lives there itself.
    const QString pageHost = m_rules.pageUrl.host();
    lookUp(url.host(), [this, url, pageHost](const QList<QHostAddress> &target) {
        if (target.isEmpty()) {
            reject(QStringLiteral("host not found: %1").arg(url.host()));
            return;
        }
        if (!anyPrivate(target)) {
            connectTo(url, target);
            return;
        }
        if (pageHost.isEmpty()) {
            reject(QStringLiteral("Refused: %1 is on a private network").arg(url.host()));
            return;
        }
        lookUp(pageHost, [this, url, target](const QList<QHostAddress> &page) {
            if (anyPrivate(page))
                connectTo(url, target);
            else
                reject(QStringLiteral("Refused: %1 is on a private network").arg(url.host()));
        });
    });
}

void DownloadManager::connectTo(const QUrl &url, QList<QHostAddress> addresses)
{
    // Addresses that failed before move to the end, with the order otherwise kept, e.g. [A, B, C]
    // with B dead becomes [A, C, B].
    if (m_rules.unreachable && !m_rules.unreachable->isEmpty()) {
        const QSet<QHostAddress> &dead = *m_rules.unreachable;
        std::stable_partition(addresses.begin(), addresses.end(),
                              [&dead](const QHostAddress &address) { return !dead.contains(address); });
    }
    m_url = url;
    // target was checked non-empty, so index 0 always exists when get runs.
    m_addresses = addresses;
    m_addressIndex = 0;
    get();
}

// Records the current address as unreachable, then moves on. It returns false when there are no
// addresses or this was the last one, e.g. at index 2 of three, leaving the caller to reject.
bool DownloadManager::tryNextAddress(const QString &why)
{
    if (m_addresses.isEmpty())
        return false;
    const QHostAddress failed = m_addresses.at(m_addressIndex);
    if (m_rules.unreachable)
        m_rules.unreachable->insert(failed);
    if (m_addressIndex + 1 >= m_addresses.size())
        return false;
    ++m_addressIndex;
    qDebug() << "DownloadManager:" << m_id << why << "at" << failed.toString() << "- trying"
             << m_addresses.at(m_addressIndex).toString();
    get();
    return true;
}

void DownloadManager::get()
{
    if (!m_network) {
        reject(QStringLiteral("No capture is running"));
        return;
    }
    const QUrl &url = m_url;
    const QHostAddress address = m_addresses.at(m_addressIndex);
    // Reset for each attempt; an error is retried at another address only while this is still
    // false.
    m_requestSent = false;
    // The address that was checked, not the name: the network layer would look the name up once more.
    QUrl checked = url;
    checked.setHost(address.toString());
    QNetworkRequest request(checked);
    // A literal host is already the address. Only a name needs the Host header and a certificate
    // check against that name rather than the IP.
    if (QHostAddress(url.host()).isNull()) {
        const QString authority =
            url.port() < 0 ? url.host(QUrl::FullyEncoded)
                           : url.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(url.port());
        request.setRawHeader("Host", authority.toLatin1());
        request.setPeerVerifyName(url.host());
        // HTTP/2 names the server from the address, not from the Host header.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kBrowserUserAgent));
    // Cookies are chosen here for each address, never by the network layer, and answers set none.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Cookies are looked up by the original URL with its name, not by the address the request goes
    // to.
    const QByteArray cookies = m_rules.cookieHeaderFor(url);
    if (!cookies.isEmpty())
        request.setRawHeader("Cookie", cookies);
    // Redirects come back here, so that each address gets its own cookies and its own address check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManager::handleDownloadFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &DownloadManager::handleProgress);
    // Only a connection of its own counts against the connect time-out: a request waiting for a free
    // connection to its server has not started connecting. The last address has the whole deadline.
    if (m_addressIndex + 1 < m_addresses.size()) {
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this,
                [this] { m_connectTimer.start(m_rules.connectTimeoutMs); });
    }
    // Any sign that the request reached the server stops the connect timer and marks the attempt
    // as connected, so a later error is no longer retried elsewhere.
    const auto connected = [this] {
        m_requestSent = true;
        m_connectTimer.stop();
    };
    connect(m_reply, &QNetworkReply::requestSent, this, connected);
    connect(m_reply, &QNetworkReply::encrypted, this, connected);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, connected);
}

void DownloadManager::handleProgress(qint64 received, qint64 total)
{
    // Rejects once either the bytes received or the announced total exceed the limit; an unknown
    // total arrives as -1 and passes.
    if (received <= m_rules.maximumBytes && total <= m_rules.maximumBytes)
        return;
    stopReply();
    // e.g. maximumBytes 10485760 reads as "10 MB".
    reject(QStringLiteral("Resource larger than %1 MB").arg(m_rules.maximumBytes / (1024.0 * 1024.0)));
}

void DownloadManager::abort(const QString &reason)
{
    // m_stopped silences lookup answers still to come. The posted reject follows the caller's
    // return and does nothing if the fetch had already settled.
    m_stopped = true;
    m_deadline.stop();
    stopReply();
    QTimer::singleShot(0, this, [this, reason] { reject(reason); });
}

void DownloadManager::stopReply()
{
    m_connectTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Disconnecting first keeps the finished signal that abort emits from reaching
    // handleDownloadFinished.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DownloadManager::reject(const QString &errorText)
{
    // Only the first settlement emits; later time-outs, errors or aborts are dropped.
    if (m_answered)
        return;
    m_answered = true;
    m_deadline.stop();
    m_connectTimer.stop();
    emit downloadRejected(m_id, errorText);
}

void DownloadManager::handleDownloadFinished()
{
    // Only the request in flight is ever connected here; a stale call finds nothing to answer.
    QNetworkReply *reply = m_reply;
    if (!reply || !reply->isFinished())
        return;
    m_reply = nullptr;
    m_connectTimer.stop();
    // deleteLater leaves the reply readable for the rest of this call.
    reply->deleteLater();

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isValid() && reply->error() == QNetworkReply::NoError) {
        const QUrl resolved = m_url.resolved(target);
        qDebug() << "Redirected to:" << resolved.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        // The count runs across the whole fetch, not per address.
        if (++m_redirects > maximumRedirects) {
            reject(QStringLiteral("Too many redirects"));
            return;
        }
        // A redirect from http to https is allowed; only the step down from https is refused.
        if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            resolved.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            reject(QStringLiteral("Refused: a redirect from https to http"));
            return;
        }
        // The new target passes through fetch, so it is cleaned, resolved and address-checked
        // again while the one deadline keeps running.
        fetch(resolved);
        return;
    }

    if (reply->error() != QNetworkReply::NoError) {
        // Nothing reached this server: the host may still be reached at its next address.
        const QNetworkReply::NetworkError error = reply->error();
        // e.g. a refused connection at the first of two addresses moves on to the second, while
        // any error after the request was sent settles at once.
        const bool notConnected = !m_requestSent && (error == QNetworkReply::ConnectionRefusedError ||
                                                     error == QNetworkReply::UnknownNetworkError ||
                                                     error == QNetworkReply::TimeoutError);
        if (notConnected && tryNextAddress(reply->errorString()))
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // True only for 404 or 410; any other failure leaves it false.
        m_serverHasNone = status == 404 || status == 410;
        qDebug() << "DownloadManager: download failed" << m_id << reply->errorString();
        reject(reply->errorString());
        return;
    }

    // A missing status attribute reads as 0, which the range check below rejects.
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The page cannot build a response outside 200 to 599; the fetch would never settle.
    if (statusCode < 200 || statusCode > 599) {
        reject(QStringLiteral("Unexpected HTTP status %1").arg(statusCode));
        return;
    }
    QByteArray headers;
    // Headers are joined as lines of the form "Name: value\r\n", e.g. "Content-Type:
    // text/html\r\n".
    for (const auto &pair : reply->rawHeaderPairs())
        headers += pair.first + ": " + pair.second + "\r\n";
    const QByteArray body = reply->readAll();
    // The whole body is checked too, in case no progress report went past the limit.
    if (body.size() > m_rules.maximumBytes) {
        reject(QStringLiteral("Resource larger than %1 MB").arg(m_rules.maximumBytes / (1024.0 * 1024.0)));
        return;
    }
    qDebug() << "DownloadManager: downloaded" << m_id
             << m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment) << statusCode
             << body.size();
    // Set before the emit, so a timer or an abort reached from a connected slot cannot send a
    // second answer.
    m_answered = true;
    m_deadline.stop();
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    emit downloadAccepted(m_id, QString::fromLatin1(body.toBase64()), statusCode, headers);
}
