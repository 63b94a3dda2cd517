/*
 * A loopback TCP relay that forwards each accepted connection to targetPort and holds every chunk
 * for oneWayMs in each direction, to add latency. start() binds a free port, records it in m_port,
 * and runs run() on its own thread. run() polls a wake pipe, the listener and the two sockets of
 * each Link. serve() queues what it reads with a due time, then sends the chunks that are due. A
 * close travels as an empty chunk behind the data and is passed on as a write shutdown. The
 * destructor stops the loop through the pipe, joins the thread and closes the descriptors.
 */
#include "DelayingRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace BenchSupport {

namespace {

using Clock = std::chrono::steady_clock;

// One read's bytes and the time they may be forwarded. sent counts the bytes already written when
// a send was partial.
struct Chunk
{
    Clock::time_point due;
    std::string bytes; // empty: the sender closed its side
    size_t sent = 0;
};

// Bytes from one socket to the other, each chunk held until it is due.
struct Direction
{
    int from = -1;
    int to = -1;
    // Due times rise along the queue, because each is the read time plus the same delay.
    std::deque<Chunk> queue;
    bool fromClosed = false;
    bool done = false; // the close was passed on

    // Only the front is checked, since it is the earliest chunk.
    bool hasDue(Clock::time_point now) const { return !queue.empty() && queue.front().due <= now; }
};

// One accepted client and its connection to the target. up carries client to target, down carries
// target to client. Each socket is from in one Direction and to in the other.
struct Link
{
    Direction up;
    Direction down;
    bool broken = false;
};

// Non-blocking, so read and send return EAGAIN instead of stalling the single relay thread.
// TCP_NODELAY keeps Nagle's algorithm from holding small chunks beyond oneWayMs.
void makeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A blocking connect to the loopback target. It returns -1 and leaks no descriptor on failure.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Reads what arrived and passes on what is due; false when the link broke.
bool serve(Direction &direction, short fromEvents, int oneWayMs)
{
    const Clock::time_point now = Clock::now();
    if (!direction.fromClosed && (fromEvents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[65536];
        // At most 64 KiB per call. Any rest stays in the socket, and the next poll reports it
        // again.
        const ssize_t n = ::read(direction.from, buffer, sizeof buffer);
        if (n > 0) {
            direction.queue.push_back(
                {now + std::chrono::milliseconds(oneWayMs), std::string(buffer, size_t(n))});
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            direction.fromClosed = true;
            // The empty marker gets the same delay, so the peer sees the close only after the
            // bytes read before it.
            direction.queue.push_back({now + std::chrono::milliseconds(oneWayMs), std::string()});
        }
    }
    while (direction.hasDue(Clock::now())) {
        Chunk &chunk = direction.queue.front();
        if (chunk.bytes.empty()) {
            ::shutdown(direction.to, SHUT_WR);
            direction.done = true;
            direction.queue.pop_front();
            continue;
        }
        const ssize_t n = ::send(direction.to, chunk.bytes.data() + chunk.sent,
                                 chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
        // EAGAIN keeps the link, and the chunk stays at the front for the next writable poll.
        // Other errors break the link.
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        chunk.sent += size_t(n);
        if (chunk.sent < chunk.bytes.size())
            return true;
        direction.queue.pop_front();
    }
    return true;
}

} // namespace

DelayingRelay::DelayingRelay(quint16 targetPort, int oneWayMs)
    : m_targetPort(targetPort), m_oneWayMs(oneWayMs)
{}

DelayingRelay::~DelayingRelay()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        // The byte makes the poll return at once, instead of after up to its 1000 ms timeout.
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    }
    // Not joinable when start() failed or was never called.
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool DelayingRelay::start()
{
    // The zeroed address means port 0, so the kernel picks a free port, which getsockname reads
    // back.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

void DelayingRelay::run()
{
    std::list<Link> links;
    std::vector<pollfd> fds;
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        fds.assign({{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}});
        // At most 1 s, or until the earliest due chunk plus 1 ms, since duration_cast rounds down.
        // Due in 2.7 ms gives 2 + 1 = 3. Overdue gives 0.
        int timeoutMs = 1000;
        for (Link &link : links) {
            for (Direction *direction : {&link.up, &link.down}) {
                if (!direction->queue.empty()) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          direction->queue.front().due - now)
                                          .count();
                    timeoutMs = std::min<int>(timeoutMs, std::max<int>(0, int(wait) + 1));
                }
            }
            // in supplies the read interest and out the write interest. The client socket reads
            // for up and writes for down.
            const auto events = [now](const Direction &in, const Direction &out) {
                return short((in.fromClosed ? 0 : POLLIN) | (out.hasDue(now) ? POLLOUT : 0));
            };
            // A socket with nothing to wait for is left out: a closed one would wake the poll at once.
            const short clientEvents = events(link.up, link.down);
            const short serverEvents = events(link.down, link.up);
            // A negative fd makes poll ignore the entry but keeps the pairs at indexes 2 + 2k,
            // which the loop below relies on.
            fds.push_back({clientEvents ? link.up.from : -1, clientEvents, 0});
            fds.push_back({serverEvents ? link.down.from : -1, serverEvents, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno != EINTR)
            break;
        size_t at = 2;
        // at advances for erased links too, since fds was built in this same order. Links accepted
        // below are first served on the next pass.
        for (auto link = links.begin(); link != links.end(); at += 2) {
            // If up fails, down is not served. The link is closed either way.
            const bool ok = serve(link->up, fds[at].revents, m_oneWayMs) &&
                            serve(link->down, fds[at + 1].revents, m_oneWayMs);
            if (!ok || (link->up.done && link->down.done)) {
                ::close(link->up.from);
                ::close(link->down.from);
                link = links.erase(link);
            } else {
                ++link;
            }
        }
        // One accept per pass. Further pending clients keep the listener readable for the next
        // poll.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectTo(m_targetPort) : -1;
            // If the target refuses, the accepted client is dropped.
            if (server < 0) {
                if (client >= 0)
                    ::close(client);
                continue;
            }
            makeNonBlocking(client);
            makeNonBlocking(server);
            Link link;
            link.up.from = client;
            link.up.to = server;
            link.down.from = server;
            link.down.to = client;
            links.push_back(std::move(link));
        }
    }
    // On stop, open links are closed and their queued chunks are discarded.
    for (Link &link : links) {
        ::close(link.up.from);
        ::close(link.down.from);
    }
}

} // namespace BenchSupport
