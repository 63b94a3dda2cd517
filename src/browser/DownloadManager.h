#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one resource for the page saver and answers with its body as Base64, its status code and
// its header lines. Only http and https are fetched; each transfer has a time-out and redirects are limited.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 30000;
    static constexpr int maximumRedirects = 10;

    DownloadManager(int id, QObject *parent);
    ~DownloadManager() override;

    int id() const { return m_id; }
    void setCookies(const QList<QNetworkCookie> &cookies);
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    void downloadAsBase64Async(const QUrl &url);
    // Stops the transfer; answers downloadRejected once unless an answer was already given.
    void abort(const QString &reason);

    // The address with "%5C" turned into "/" and runs of slashes collapsed, in the path only.
    static QUrl cleanedUrl(const QUrl &url);

public slots:
    void handleDownloadFinished();

signals:
    void downloadRejected(int nID, const QString &errorText);
    void downloadAccepted(int nID, const QString &base64Body, int statusCode, const QByteArray &headers);

private:
    void reject(const QString &errorText);

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    int m_id = 0;
    int m_timeoutMs = defaultTimeoutMs;
    int m_redirects = 0;
    bool m_answered = false;
};
