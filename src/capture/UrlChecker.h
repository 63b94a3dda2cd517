#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

// Tells whether the host of an address answers at all, by one HEAD request with a 15 s time-out.
class UrlChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeoutMs = 15000;

    explicit UrlChecker(QObject *parent = nullptr);
    ~UrlChecker() override;

    void verify(const QUrl &url);
    bool isReachable() const { return m_result; }

    // Tests name hosts here that must fail as unknown without a name look-up.
    static void setUnresolvableHostsForTesting(const QStringList &hosts);

public slots:
    void onFinished();

signals:
    void completed();

private:
    QNetworkAccessManager *m_network = nullptr;
    bool m_result = false;
};
