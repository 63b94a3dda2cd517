/*
 * Answers whether an address's host responds. verify resets the outcome, then either fakes a
 * host-not-found answer for a listed test host or sends one HEAD request. onFinished turns the
 * reply's error into reachability and a secure-failure flag, then emits completed. The host list
 * is static, so it is shared by every checker in the process.
 */
#include "createpanels/UrlChecker.h"

#include "browser/BrowserRules.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

QStringList &unresolvableHosts()
{
    static QStringList hosts;
    return hosts;
}

} // namespace

UrlChecker::UrlChecker(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

UrlChecker::~UrlChecker() = default;

void UrlChecker::setUnresolvableHostsForTesting(const QStringList &hosts)
{
    unresolvableHosts() = hosts;
}

void UrlChecker::verify(const QUrl &url)
{
    m_result = false;
    m_secureConnectionFailed = false;
    m_certificateProblem = false;
    m_error = QNetworkReply::NoError;
    if (unresolvableHosts().contains(url.host(), Qt::CaseInsensitive)) {
        // The answer is deferred to the event loop so that completed arrives after verify returns;
        // a caller that starts its loop after verify would otherwise miss the quit.
        QTimer::singleShot(0, this, [this] {
            qDebug() << "Domain does not exist or cannot be reached (Host Not Found)";
            m_result = false;
            m_error = QNetworkReply::HostNotFoundError;
            emit completed();
        });
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kBrowserUserAgent));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = m_network->head(request);
    // Certificate errors are only noted; the flag keeps a bad certificate from counting as a
    // failed secure connection.
    connect(reply, &QNetworkReply::sslErrors, this, [this] { m_certificateProblem = true; });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void UrlChecker::onFinished(QNetworkReply *reply)
{
    m_error = reply->error();
    const bool secure = reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    switch (m_error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        // Example: https to a host that speaks only plain http ends in one of these errors with no
        // certificate problem, so the caller may retry over http.
        m_secureConnectionFailed = secure && !m_certificateProblem;
        break;
    default:
        break;
    }
    switch (m_error) {
    case QNetworkReply::HostNotFoundError:
        qDebug() << "Domain does not exist or cannot be reached (Host Not Found)";
        m_result = false;
        break;
    // Nothing to capture from: nobody listens there, or nothing answered within the time-out.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        qDebug() << "Domain cannot be reached:" << reply->errorString();
        m_result = false;
        break;
    case QNetworkReply::NoError:
        qDebug() << "Domain exists and is accessible";
        m_result = true;
        break;
    default:
        qDebug() << "Domain exists but returned an error:" << reply->errorString();
        // Any other error, such as an HTTP error status, still means something answered, so the
        // host counts as reachable.
        m_result = true;
        break;
    }
    reply->deleteLater();
    emit completed();
}
