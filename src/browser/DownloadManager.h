#pragma once

#include "browser/FetchRules.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

// Fetches one resource for the page saver and answers with its body as Base64, its status code and
// its header lines, or with a rejection: every fetch settles exactly once. It follows the capture's
// FetchRules: only http and https, the browser's cookies for each address, no private-network address
// unless the page is on one, one deadline for the whole fetch, at most 10 redirects and a size cap.
// Each address is looked up once and the request goes to the addresses that passed the check, under the
// host's name (Host header, TLS name check), so that a second answer for the name cannot send it elsewhere.
// As a browser does, the addresses of a name are tried in turn: a refused or unreachable connection, or
// one that does not come up within the connect time-out, moves on to the next.
// Lives on the GUI thread, on the capture's network access manager.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumRedirects = 10;

    DownloadManager(int id, QNetworkAccessManager *network, const FetchRules &rules,
                    QObject *parent = nullptr);
    ~DownloadManager() override;

    int id() const { return m_id; }

    void downloadAsBase64Async(const QUrl &url);
    // Stops the transfer; answers downloadRejected once unless an answer was already given.
    void abort(const QString &reason);

    // True after a rejection because the server answered that it has no such resource (404 or 410),
    // as opposed to a resource that could not be fetched.
    bool serverHasNone() const { return m_serverHasNone; }

    // The address with "%5C" turned into "/" and runs of slashes collapsed, in the path only.
    static QUrl cleanedUrl(const QUrl &url);

    // Tests answer name look-ups here (an empty list: not found) without asking a name server; IP
    // addresses are never looked up.
    using HostResolver = std::function<QList<QHostAddress>(const QString &host)>;
    static void setHostResolverForTesting(HostResolver resolver);

signals:
    void downloadRejected(int nID, const QString &errorText);
    void downloadAccepted(int nID, const QString &base64Body, int statusCode, const QByteArray &headers);

private:
    void fetch(const QUrl &url);
    void lookUp(const QString &host, std::function<void(const QList<QHostAddress> &)> answer);
    void checkAddressThenGet(const QUrl &url);
    void connectTo(const QUrl &url, QList<QHostAddress> addresses);
    void get();
    bool tryNextAddress(const QString &why);
    void handleDownloadFinished();
    void handleProgress(qint64 received, qint64 total);
    void stopReply();
    void reject(const QString &errorText);

    QPointer<QNetworkAccessManager> m_network;
    FetchRules m_rules;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url; // the address of the request in flight, by name: redirects resolve against it
    QList<QHostAddress> m_addresses; // the checked addresses of m_url's host, in the order they are tried
    int m_addressIndex = 0;
    QTimer m_deadline;
    QTimer m_connectTimer;
    int m_id = 0;
    int m_redirects = 0;
    bool m_answered = false;
    bool m_stopped = false;
    bool m_requestSent = false;
    bool m_serverHasNone = false;
};
