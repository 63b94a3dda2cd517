#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace BenchSupport {

// A TCP relay on 127.0.0.1 in front of a loopback server that holds every byte for `oneWayMs` in each
// direction, as a link with twice that round trip does. It does not limit the bandwidth. Its own thread
// serves any number of connections until the relay is destroyed.
class DelayingRelay
{
public:
    DelayingRelay(quint16 targetPort, int oneWayMs);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay &) = delete;
    DelayingRelay &operator=(const DelayingRelay &) = delete;

    bool start();
    quint16 port() const { return m_port; }

private:
    void run();

    quint16 m_targetPort;
    int m_oneWayMs;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

} // namespace BenchSupport
