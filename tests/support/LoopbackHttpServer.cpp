/*
 * Serves HTTP/1.1 on loopback for tests. Each accepted socket buffers bytes until a whole request
 * (headers plus a Content-Length body) is in, then the request is recorded, announced through
 * requestReceived and answered. handleRequest takes a response from m_routes, matching the exact
 * target first and then the decoded path, or else builds one from files under the root folder. A
 * route may keep its socket silent, or delay the answer with a timer. writeResponse closes the
 * connection after answering, so each connection carries one request, and the recorded list grows
 * until clearRequests.
 */
#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Unknown codes still get a non-empty phrase, so the status line keeps its three parts; for
// example, 418 becomes "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The comparison ignores case, so a route that sets "content-length" itself keeps writeResponse
// from adding a second one.
bool hasHeader(const LoopbackHttpServer::Headers &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The listening socket is a child of this object, so Qt deletes it along with the server.
LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Silent sockets stay open until here, and abort drops them at once. An entry is null when its
    // peer already left and the disconnected handler deleted the socket.
    for (const auto &socket : std::as_const(m_silentSockets)) {
        if (socket)
            socket->abort();
    }
    m_server->close();
}

// Port 0 lets the system choose a free port. Calling start again while listening keeps the port
// already chosen.
bool LoopbackHttpServer::start()
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(origin() + path);
}

QString LoopbackHttpServer::origin() const
{
    // Before start, serverPort is 0, so the origin then ends in ":0".
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::setRootFolder(const QString &folder)
{
    m_rootFolder = folder;
}

void LoopbackHttpServer::setRoute(const QString &path, const Response &response)
{
    m_routes.insert(path, response);
}

void LoopbackHttpServer::setRoute(const QString &path, int status, const QByteArray &body,
                                  const QByteArray &contentType)
{
    Response response;
    response.status = status;
    response.body = body;
    // An empty type leaves out the Content-Type header entirely rather than sending an empty one.
    if (!contentType.isEmpty())
        response.headers.emplaceBack("Content-Type", contentType);
    setRoute(path, response);
}

void LoopbackHttpServer::setRedirect(const QString &path, const QString &location, int status)
{
    Response response;
    response.status = status;
    response.headers.emplaceBack("Location", location.toUtf8());
    setRoute(path, response);
}

void LoopbackHttpServer::setDelay(const QString &path, int delayMs)
{
    // On an existing route only the delay changes. On a new path, status -1 marks a response with
    // no content of its own; handleRequest then builds the file answer and keeps this delay.
    Response response = m_routes.contains(path) ? m_routes.value(path) : Response();
    response.delayMs = delayMs;
    if (!m_routes.contains(path)) {
        // A delayed file keeps being served from the root folder.
        response.status = -1;
    }
    m_routes.insert(path, response);
}

void LoopbackHttpServer::setNeverAnswer(const QString &path)
{
    // This replaces any earlier route for the path completely, including its status, body and
    // delay.
    Response response;
    response.neverAnswer = true;
    m_routes.insert(path, response);
}

void LoopbackHttpServer::removeRoute(const QString &path)
{
    m_routes.remove(path);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    return m_requests;
}

int LoopbackHttpServer::requestCount() const
{
    return m_requests.size();
}

int LoopbackHttpServer::requestCount(const QString &path) const
{
    int count = 0;
    for (const auto &request : m_requests) {
        if (request.path == path)
            ++count;
    }
    return count;
}

void LoopbackHttpServer::clearRequests()
{
    m_requests.clear();
}

void LoopbackHttpServer::onNewConnection()
{
    // The loop drains every pending connection, since one newConnection signal can stand for
    // several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Dropping the buffer on disconnect keeps a half-sent request from leaving an entry keyed
        // by a deleted socket.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    // operator[] creates an empty buffer on the first chunk. Bytes then build up across readyRead
    // signals until the request is whole.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // What is not an HTTP request (a TLS handshake, say) gets the plain refusal a web server gives.
    if (!buffer.isEmpty() && !(buffer.at(0) >= 'A' && buffer.at(0) <= 'Z')) {
        m_buffers.remove(socket);
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    // Lines are split on '\n' and trimmed, which also removes the '\r' at the end of each.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = QString::fromLatin1(requestLine.value(1));
    // Header lines with no colon, or with a colon at position 0, are dropped.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length gives 0, so the body is empty. For example, with
    // headerEnd 100 and Content-Length 10, the request waits until at least 114 bytes are
    // buffered.
    const int bodyLength = request.header("Content-Length").toInt();
    if (buffer.size() < headerEnd + 4 + bodyLength)
        return;
    request.body = buffer.mid(headerEnd + 4, bodyLength);
    m_buffers.remove(socket);
    // After one full request, readyRead is disconnected, so later bytes on this socket are never
    // read.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // The target is prefixed with an origin so that QUrl parses a path with a query; "/a%20b?x=1"
    // gives the path "/a b".
    const QUrl parsed(QStringLiteral("http://127.0.0.1") + request.target);
    request.path = parsed.path(QUrl::FullyDecoded);
    // The request is recorded and signalled before any answer, so silent and delayed routes are
    // still seen.
    m_requests.append(request);
    emit requestReceived(request.path);
    handleRequest(socket, request);
}

void LoopbackHttpServer::handleRequest(QTcpSocket *socket, const Request &request)
{
    Response response;
    // The exact target wins over the path. A route "/p?x=1" answers only that query, while "/p"
    // answers every other query.
    if (m_routes.contains(request.target))
        response = m_routes.value(request.target);
    else if (m_routes.contains(request.path))
        response = m_routes.value(request.path);
    else
        response = fileResponse(request);

    if (response.neverAnswer) {
        // No reply is ever written. The socket stays open until the peer leaves or the destructor
        // aborts it.
        m_silentSockets.append(socket);
        return;
    }
    if (response.status < 0) {
        const int delay = response.delayMs;
        response = fileResponse(request);
        response.delayMs = delay;
    }
    if (response.delayMs > 0) {
        // The peer may disconnect before the timer fires; its socket is then deleted and the
        // pointer turns null, so nothing is written. Using this as the context means the timer is
        // dropped if the server goes first.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(response.delayMs, this, [guarded, request, response] {
            if (guarded)
                writeResponse(guarded, request, response);
        });
        return;
    }
    writeResponse(socket, request, response);
}

LoopbackHttpServer::Response LoopbackHttpServer::fileResponse(const Request &request) const
{
    Response response;
    QString relative = request.path;
    // A folder path such as "/docs/" is served as "/docs/index.html".
    if (relative.endsWith(QLatin1Char('/')))
        relative += QStringLiteral("index.html");
    // Canonical paths resolve links and "..". Requiring the result to start with root + "/" keeps
    // answers to files inside the root, and a missing file canonicalizes to empty, which gives
    // 404.
    const QString root = QDir(m_rootFolder).canonicalPath();
    const QString filePath = QFileInfo(root + relative).canonicalFilePath();
    QFile file(filePath);
    if (m_rootFolder.isEmpty() || filePath.isEmpty() || !filePath.startsWith(root + QLatin1Char('/')) ||
        !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.headers.emplaceBack("Content-Type", "text/plain");
        response.body = "not found";
        return response;
    }
    response.body = file.readAll();
    QByteArray type =
        QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript")
        type += "; charset=utf-8";
    response.headers.emplaceBack("Content-Type", type);
    return response;
}

void LoopbackHttpServer::writeResponse(QTcpSocket *socket, const Request &request, const Response &response)
{
    // For example, status 404 gives "HTTP/1.1 404 Not Found\r\n".
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (!hasHeader(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // HEAD gets the same headers, including the body's Content-Length, but no body.
    if (request.method != "HEAD")
        socket->write(response.body);
    // disconnectFromHost waits for pending writes to flush before it closes the connection.
    socket->disconnectFromHost();
}
