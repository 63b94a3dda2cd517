#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

// Tells whether the host of an address answers at all, by one HEAD request with a 15 s time-out.
// Any answer counts, error statuses included; an unknown host, a refused connection or silence do not.
class UrlChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeoutMs = 15000;

    explicit UrlChecker(QObject *parent = nullptr);
    ~UrlChecker() override;

    void verify(const QUrl &url);
    bool isReachable() const { return m_result; }
    // How the request ended; NoError when the server answered with any status.
    QNetworkReply::NetworkError error() const { return m_error; }
    // The address was https and no secure connection came about for a reason other than the server's
    // certificate: nothing listens there, or what answers does not speak TLS.
    bool secureConnectionFailed() const { return m_secureConnectionFailed; }

    // Tests name hosts here that must fail as unknown without a name look-up.
    static void setUnresolvableHostsForTesting(const QStringList &hosts);

signals:
    void completed();

private:
    void onFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    bool m_result = false;
    bool m_secureConnectionFailed = false;
    bool m_certificateProblem = false;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
};
