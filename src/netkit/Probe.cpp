/*
 * Opens TCP connections with POSIX sockets under one deadline that covers both the name lookup and
 * the connect, and an abort flag that cuts either short. The lookup runs on a detached thread that
 * the caller waits on with a condition variable and can abandon. Each resolved address is tried
 * with a non-blocking connect, and waitFor() polls in short slices. openHttpTunnel() then speaks
 * HTTP CONNECT over a descriptor that is already open, and probeTcp() only opens a connection and
 * closes it again.
 */
#include "netkit/Probe.h"

#include "netkit/NetKit.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QUrl>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace netkit {

namespace {

QString connectErrorText(int error)
{
    // Names the common connect failures in short words; any other errno falls back to strerror().
    switch (error) {
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("host unreachable");
    case ECONNREFUSED:
        return QStringLiteral("connection refused");
    case ETIMEDOUT:
        return QStringLiteral("connection timed out");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

// Waits for the socket in slices so that an abort from another thread is seen quickly.
bool waitFor(int fd, short events, QDeadlineTimer deadline, const std::atomic_bool &abort, QString *error)
{
    for (;;) {
        if (abort.load()) {
            *error = QStringLiteral("aborted");
            return false;
        }
        // remainingTime() returns -1 for a deadline that never expires and 0 once it has passed.
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            *error = QStringLiteral("connection timed out");
            return false;
        }
        pollfd p{fd, events, 0};
        // Polls for at most 200 ms at a time: with 450 ms left, it waits 200, then 200, then 50.
        const int slice = left < 0 || left > 200 ? 200 : int(left);
        // poll() also reports POLLERR and POLLHUP as ready, so a failed connect returns true here
        // and its error is read afterwards. A return of 0 loops back to check abort and the
        // deadline again.
        const int ready = ::poll(&p, 1, slice);
        if (ready > 0)
            return true;
        // A signal interrupting the poll is retried, not reported.
        if (ready < 0 && errno != EINTR) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
    }
}

// getaddrinfo() has no time-out of its own and a stalled resolver can hold it for minutes: it runs on a
// thread of its own, and the caller stops waiting at the deadline or on an abort. The thread finishes
// on its own and frees what it found.
struct Resolution
{
    // The state is shared through a shared_ptr, so it lives until both the lookup thread and the
    // caller are done with it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Set by a caller that stopped waiting; the thread then frees its own result, since nobody
    // else will.
    bool abandoned = false;
    int status = EAI_FAIL;
    addrinfo *found = nullptr;
};

bool resolveBounded(const QByteArray &name, int port, QDeadlineTimer deadline, const std::atomic_bool &abort,
                    addrinfo **found, QString *error)
{
    auto resolution = std::make_shared<Resolution>();
    // name and port are captured by value, so the thread keeps working after the caller has
    // returned.
    std::thread([resolution, name, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *result = nullptr;
        const int status =
            ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &result);
        std::lock_guard<std::mutex> lock(resolution->mutex);
        // Checked under the mutex the caller also holds when it sets abandoned, so the result is
        // either handed over or freed, never both.
        if (resolution->abandoned) {
            if (result)
                ::freeaddrinfo(result);
            return;
        }
        resolution->status = status;
        resolution->found = result;
        resolution->finished = true;
        resolution->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(resolution->mutex);
    while (!resolution->finished) {
        // Checked on every wake-up, at least every 100 ms, so an abort or deadline is seen within
        // about that time.
        if (abort.load() || deadline.hasExpired()) {
            resolution->abandoned = true;
            *error = abort.load() ? QStringLiteral("aborted") : QStringLiteral("host name lookup timed out");
            return false;
        }
        resolution->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    // Every lookup failure, whatever the resolver status, is reported as "host not found".
    if (resolution->status != 0 || !resolution->found) {
        *error = QStringLiteral("host not found");
        return false;
    }
    *found = resolution->found;
    return true;
}

} // namespace

int openTcp(const QString &host, int port, int timeoutMs, const std::atomic_bool &abort, QString *error)
{
    // The test override answers before any lookup starts.
    if (isUnresolvableHost(host)) {
        *error = QStringLiteral("host not found");
        return -1;
    }
    addrinfo *found = nullptr;
    // toAce() turns an international name into its ASCII form; if that gives an empty result, the
    // UTF-8 bytes are used instead.
    const QByteArray name = QUrl::toAce(host).isEmpty() ? host.toUtf8() : QUrl::toAce(host);
    // One deadline covers the lookup and every address tried, so a slow lookup leaves less time to
    // connect.
    const QDeadlineTimer deadline(timeoutMs);
    if (!resolveBounded(name, port, deadline, abort, &found, error))
        return -1;
    int lastError = ECONNREFUSED;
    int fd = -1;
    // Tries the addresses in resolver order; the first one that connects wins, and a refusal moves
    // on to the next.
    for (addrinfo *at = found; at; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int result = ::connect(fd, at->ai_addr, at->ai_addrlen);
        if (result < 0 && errno == EINPROGRESS) {
            QString waitError;
            // A timeout or abort while waiting ends the whole attempt; the remaining addresses are
            // not tried.
            if (!waitFor(fd, POLLOUT, deadline, abort, &waitError)) {
                ::close(fd);
                ::freeaddrinfo(found);
                *error = waitError;
                return -1;
            }
            int soError = 0;
            socklen_t length = sizeof(soError);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
            if (soError)
                errno = soError;
        }
        if (result == 0) {
            ::fcntl(fd, F_SETFL, flags);
            ::freeaddrinfo(found);
            return fd;
        }
        lastError = errno;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    *error = connectErrorText(lastError);
    return -1;
}

bool openHttpTunnel(int fd, const QString &host, int port, const QString &user, const QString &password,
                    int timeoutMs, const std::atomic_bool &abort, QString *error)
{
    const QByteArray target = QUrl::toAce(host) + ':' + QByteArray::number(port);
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!user.isEmpty())
        request += "Proxy-Authorization: Basic " + (user + ':' + password).toUtf8().toBase64() + "\r\n";
    request += "\r\n";
    const QDeadlineTimer deadline(timeoutMs);
    qint64 sent = 0;
    while (sent < request.size()) {
        if (!waitFor(fd, POLLOUT, deadline, abort, error))
            return false;
        // MSG_NOSIGNAL turns a closed proxy into an error instead of SIGPIPE; partial sends loop
        // until the whole request is out.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        if (n > 0)
            sent += n;
    }
    // Read byte by byte up to the blank line, so nothing of the tunnelled protocol is swallowed.
    QByteArray reply;
    // Stops at the first "\r\n\r\n"; a reply growing past 16384 bytes without one fails.
    while (!reply.endsWith("\r\n\r\n")) {
        if (reply.size() > 16384) {
            *error = QStringLiteral("proxy reply too long");
            return false;
        }
        if (!waitFor(fd, POLLIN, deadline, abort, error))
            return false;
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n == 0) {
            *error = QStringLiteral("proxy closed the connection");
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        reply += c;
    }
    const QByteArray status = reply.left(reply.indexOf("\r\n"));
    const QList<QByteArray> parts = status.split(' ');
    // "HTTP/1.1 200 Connection established" passes; any other code, including other 2xx codes, is
    // a refusal.
    if (parts.size() < 2 || parts.at(1) != "200") {
        *error = QStringLiteral("proxy refused the tunnel: ") + QString::fromLatin1(status);
        return false;
    }
    return true;
}

bool probeTcp(const QString &host, int port, int timeoutMs, const std::atomic_bool &abort, QString *error)
{
    // Uses the same lookup, deadline and abort handling as openTcp(), and closes the socket at
    // once.
    const int fd = openTcp(host, port, timeoutMs, abort, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace netkit
