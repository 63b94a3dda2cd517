#pragma once

#include "FtpManager/ConnectionSettings.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace netkit {
class RemoteClient;
} // namespace netkit

// Logged-in SFTP sessions that a cleanly finished job left behind, idle, for the next job on the same server
// and account within the program's run: a re-publication after a small edit then neither connects nor logs
// in again.
//
// A session is found by a key made of everything that decides whom it talks to and as whom: protocol, host,
// port, user, password, proxy, the host key trusted for the connection and the known-hosts file. The key is
// a salted SHA-256, so no second copy of the password is kept. FTP and FTPS sessions are not kept (keyFor()
// gives no key): their log-in costs a few milliseconds, while an idle FTP connection holds one of the few
// connections a host allows per address. Nor are sessions whose host key was trusted for one connection only.
//
// One job at a time: take() hands a session out and forgets it, keep() takes it back; both are safe from any
// thread, and the session is used by its holder's thread alone in between. Kept sessions are closed after
// idleTimeMs() unused, when drop() or dropAll() is called (a job of their server failed or was cancelled, a
// profile was saved), and when the application quits.
class KeptSessions
{
public:
    struct Session
    {
        std::unique_ptr<netkit::RemoteClient> client;
        QString home; // the folder the log-in started in
    };

    // How long a kept session waits for its next job.
    static constexpr int kIdleTimeMs = 3 * 60 * 1000;
    // Sessions kept per key: as many as an upload job's connections usually are.
    static constexpr int kPerServer = 4;
    static constexpr int kTotal = 16;
    // How long the round trip that checks a kept session before its use may take.
    static constexpr int kCheckMs = 1500;

    // Empty for settings whose sessions are never kept.
    static QByteArray keyFor(const ConnectionSettings &settings, const QString &knownHostsFile);
    // Taken when a log-in starts: a session whose log-in started before its key was dropped is not kept.
    static quint64 now();
    // The session kept last for `key`, if any.
    static std::optional<Session> take(const QByteArray &key);
    // Keeps a sound session (RemoteClient::isReusable()); anything else is closed. False when it was closed.
    static bool keep(const QByteArray &key, quint64 loginStarted, Session session);
    static void drop(const QByteArray &key);
    static void dropAll();
    static int size();

    // Sessions kept from now on wait this long; tests shorten it.
    static void setIdleTimeMs(int milliseconds);
    static int idleTimeMs();
};
