/*
 * Checks whether an address's host answers. verify sends one HEAD request, and when the reply
 * finishes, onFinished sets the result and emits completed. Hosts listed for tests skip the
 * network and fail on a later event-loop turn. isReachable is meaningful only after completed.
 */
#include "capture/UrlChecker.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

QStringList &unresolvableHosts()
{
    // A function-local static, so every UrlChecker shares one list.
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
    // Resets the result first, so isReachable reads false until this check answers.
    m_result = false;
    if (unresolvableHosts().contains(url.host(), Qt::CaseInsensitive)) {
        // A zero timer defers the signal, so completed still comes after verify has returned, as
        // it does with a real reply.
        QTimer::singleShot(0, this, [this] {
            qDebug() << "Domain does not exist or cannot be reached (Host Not Found)";
            m_result = false;
            emit completed();
        });
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:130.0) AppleWebKit/537.36 "
                          "(KHTML, like Gecko) Chrome/91.0.4472.124 Safari/537.36 Gecko/20100101 "
                          "Firefox/130.0"));
    request.setTransferTimeout(timeoutMs);
    // Each call creates its own reply, and a transfer that stalls for timeoutMs is aborted with an
    // error.
    QNetworkReply *reply = m_network->head(request);
    connect(reply, &QNetworkReply::finished, this, &UrlChecker::onFinished);
}

void UrlChecker::onFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::HostNotFoundError) {
        qDebug() << "Domain does not exist or cannot be reached (Host Not Found)";
        m_result = false;
    } else if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Domain exists but returned an error:" << reply->errorString();
        m_result = true;
    } else {
        qDebug() << "Domain exists and is accessible";
        m_result = true;
    }
    reply->deleteLater();
    emit completed();
}
