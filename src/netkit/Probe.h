#pragma once

#include <QString>

#include <atomic>

namespace netkit {

// Opens a TCP connection with a time-out that abort can cut short. Returns the socket descriptor, or -1
// with a text: "host not found", "host unreachable", "connection refused", "connection timed out", "aborted".
int openTcp(const QString &host, int port, int timeoutMs, const std::atomic_bool &abort, QString *error);

// Asks an HTTP proxy on fd for a tunnel to host:port, with Basic authentication when user is not empty.
bool openHttpTunnel(int fd, const QString &host, int port, const QString &user, const QString &password,
                    int timeoutMs, const std::atomic_bool &abort, QString *error);

// Checks that a TCP connection can be opened, then closes it again.
bool probeTcp(const QString &host, int port, int timeoutMs, const std::atomic_bool &abort, QString *error);

} // namespace netkit
