#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests. It serves files below a root folder and in-memory
// routes; a route can answer late or never. Every connection is closed after its answer. Bytes that do
// not start an HTTP request are answered with 400 at once, as web servers do.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Response
    {
        int status = 200;
        Headers headers; // sent in this order; Content-Length is added when missing
        QByteArray body;
        int delayMs = 0;          // answer only after this many milliseconds
        bool neverAnswer = false; // keep the connection open and silent
    };

    struct Request
    {
        QByteArray method;
        QString target; // path with query, as sent
        QString path;   // decoded path without query
        Headers headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // first header of that name, any case
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 with a port chosen by the system; false when that fails.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>" + path (path begins with "/").
    QUrl url(const QString &path = QStringLiteral("/")) const;
    QString origin() const;

    // Files below this folder answer GET and HEAD for paths without a route; "/" means "/index.html".
    void setRootFolder(const QString &folder);

    // A route matches the exact target (path and query) first, else the path alone.
    void setRoute(const QString &path, const Response &response);
    void setRoute(const QString &path, int status, const QByteArray &body,
                  const QByteArray &contentType = QByteArrayLiteral("text/html; charset=utf-8"));
    void setRedirect(const QString &path, const QString &location, int status = 302);
    void setDelay(const QString &path, int delayMs);
    void setNeverAnswer(const QString &path);
    void removeRoute(const QString &path);

    // Requests seen so far, in arrival order.
    QList<Request> requests() const;
    int requestCount() const;
    int requestCount(const QString &path) const; // by decoded path without query
    void clearRequests();

signals:
    void requestReceived(const QString &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const Request &request);
    Response fileResponse(const Request &request) const;
    static void writeResponse(QTcpSocket *socket, const Request &request, const Response &response);

    QTcpServer *m_server = nullptr;
    QString m_rootFolder;
    QHash<QString, Response> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_silentSockets;
};
