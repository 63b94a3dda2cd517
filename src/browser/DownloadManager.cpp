#include "browser/DownloadManager.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QByteArray userAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

DownloadManager::DownloadManager(int id, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_id(id)
{}

DownloadManager::~DownloadManager()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void DownloadManager::setCookies(const QList<QNetworkCookie> &cookies)
{
    for (const auto &cookie : cookies)
        m_network->cookieJar()->insertCookie(cookie);
}

QUrl DownloadManager::cleanedUrl(const QUrl &url)
{
    // Only the path is cleaned: a query may legitimately hold "//" (an address passed as a parameter).
    QString path = url.path(QUrl::FullyEncoded);
    path.replace(QLatin1String("%5C"), QLatin1String("/"));
    static const QRegularExpression slashes(QStringLiteral("//+"));
    path.replace(slashes, QStringLiteral("/"));
    QUrl cleaned = url;
    cleaned.setPath(path, QUrl::TolerantMode);
    return cleaned;
}

void DownloadManager::downloadAsBase64Async(const QUrl &url)
{
    const QUrl address = cleanedUrl(url);
    qDebug() << "DownloadManager::downloadAsBase64Async" << m_id << address.toString(QUrl::RemoveUserInfo);
    if (!address.isValid())
        qDebug() << "URL is not valid!";
    if (!isWebAddress(address)) {
        QTimer::singleShot(0, this,
                           [this] { reject(QStringLiteral("Only http and https addresses are fetched")); });
        return;
    }

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects - m_redirects);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadManager::handleDownloadFinished);
    // A redirect the network layer follows counts against the same limit as the ones restarted here.
    connect(m_reply, &QNetworkReply::redirected, this, [this] { ++m_redirects; });
}

void DownloadManager::abort(const QString &reason)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    QTimer::singleShot(0, this, [this, reason] { reject(reason); });
}

void DownloadManager::reject(const QString &errorText)
{
    if (m_answered)
        return;
    m_answered = true;
    emit downloadRejected(m_id, errorText);
}

void DownloadManager::handleDownloadFinished()
{
    // Only the request in flight is ever connected here; a stale call finds nothing to answer.
    QNetworkReply *reply = m_reply;
    if (!reply || !reply->isFinished())
        return;
    m_reply = nullptr;
    reply->deleteLater();

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isValid() && reply->error() == QNetworkReply::NoError) {
        const QUrl resolved = reply->url().resolved(target);
        qDebug() << "Redirected to:" << resolved.toString(QUrl::RemoveUserInfo);
        if (++m_redirects > maximumRedirects) {
            reject(QStringLiteral("Too many redirects"));
            return;
        }
        downloadAsBase64Async(resolved);
        return;
    }

    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "DownloadManager: download failed" << m_id << reply->errorString();
        reject(reply->errorString());
        return;
    }

    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The page cannot build a response outside 200 to 599; the fetch would never settle.
    if (statusCode < 200 || statusCode > 599) {
        reject(QStringLiteral("Unexpected HTTP status %1").arg(statusCode));
        return;
    }
    QByteArray headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers += pair.first + ": " + pair.second + "\r\n";
    const QByteArray body = reply->readAll();
    qDebug() << "DownloadManager: downloaded" << m_id << reply->url().toString(QUrl::RemoveUserInfo)
             << statusCode << body.size();
    m_answered = true;
    emit downloadAccepted(m_id, QString::fromLatin1(body.toBase64()), statusCode, headers);
}
