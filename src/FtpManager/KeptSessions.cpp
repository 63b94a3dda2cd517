/*
 * Keeps one store, for the whole process, of idle logged-in sessions behind a single mutex.
 * Entries sit in the order they were kept, and each has a deadline. keep() appends a session,
 * trims the oldest per key and overall, and queues a one-shot timer on the sweeper so that expired
 * entries get closed; take() and size() also close expired entries first. drop() and dropAll()
 * advance an epoch counter and record it, so keep() turns away a session whose log-in began, per
 * now(), before the drop. Every session that leaves the store is closed only after the lock is
 * released.
 */
#include "FtpManager/KeptSessions.h"

#include "netkit/RemoteClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// A kept session together with its key and the deadline after which closeExpired() closes it.
struct Entry
{
    QByteArray key;
    KeptSessions::Session session;
    QDeadlineTimer expires;
};

QMutex mutex;
std::vector<Entry> &entries()
{
    static std::vector<Entry> kept;
    return kept;
}
// Raised by every drop; now() hands it out as a log-in's start mark. Example: log-in reads 5,
// drop(key) records 6, and keep(key, 5, …) then sees 5 < 6 and closes the session.
quint64 epoch = 0;
QHash<QByteArray, quint64> &droppedAt()
{
    static QHash<QByteArray, quint64> dropped;
    return dropped;
}
// Epoch of the last dropAll(); it stands for every key because dropAll() clears the per-key marks.
quint64 allDroppedAt = 0;
// Set at shutdown; from then on keep() closes every session it is given.
bool closed = false;
QObject *sweeper = nullptr;
std::atomic_int idleMs{KeptSessions::kIdleTimeMs};

QByteArray salt()
{
    // Made once per run from four 32-bit system-random words, so keys differ between runs.
    static const QByteArray bytes = [] {
        QByteArray random(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), 4);
        return random;
    }();
    return bytes;
}

// Closed outside the lock: a goodbye to the server must not hold up other threads.
void close(std::vector<KeptSessions::Session> &sessions)
{
    for (KeptSessions::Session &session : sessions) {
        if (session.client)
            session.client->disconnect();
        session.client.reset();
    }
    sessions.clear();
}

// Takes the kept sessions `chosen` picks out of the store, for close(). Called with the lock held.
template <typename Choice> std::vector<KeptSessions::Session> takeOut(Choice chosen)
{
    std::vector<KeptSessions::Session> taken;
    auto &kept = entries();
    for (auto it = kept.begin(); it != kept.end();) {
        if (chosen(*it)) {
            taken.push_back(std::move(it->session));
            // erase() returns the next element, so the loop neither skips nor revisits an entry.
            it = kept.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void closeExpired()
{
    std::vector<KeptSessions::Session> expired;
    {
        QMutexLocker locker(&mutex);
        expired = takeOut([](const Entry &entry) { return entry.expires.hasExpired(); });
    }
    close(expired);
}

void shutDown()
{
    {
        QMutexLocker locker(&mutex);
        closed = true;
    }
    KeptSessions::dropAll();
}

// The object whose timers close idle sessions, on the application's thread; made with the first kept
// session. Called with the lock held. False when there is no application to run the timers.
bool ensureSweeper()
{
    if (sweeper)
        return true;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    sweeper = new QObject;
    sweeper->moveToThread(application->thread());
    // Direct, so shutDown runs at once on the quitting thread instead of waiting for an event loop
    // that may not run again.
    QObject::connect(application, &QCoreApplication::aboutToQuit, sweeper, &shutDown, Qt::DirectConnection);
    // Also where no event loop ran to its end (tests): before the application, and libssh's and OpenSSL's
    // state with it, goes away.
    qAddPostRoutine(shutDown);
    return true;
}

} // namespace

QByteArray KeptSessions::keyFor(const ConnectionSettings &settings, const QString &knownHostsFile)
{
    if (!settings.useSftp())
        return QByteArray();
    // A key trusted for this connection only must not outlive it in a kept session.
    if (!settings.trustedHostKey.isEmpty() && !settings.recordTrustedHostKey)
        return QByteArray();
    QByteArray material;
    QDataStream stream(&material, QIODevice::WriteOnly);
    // The host is lowercased so that hosts differing only in case share a key; the password is
    // hashed in, so a changed password gives a new key.
    stream << int(settings.protocol) << int(settings.tls) << settings.passive << settings.url.host().toLower()
           << settings.port() << settings.url.userName() << settings.url.password() << settings.proxyHost
           << settings.proxyPort << settings.trustedCertificate.toDer() << settings.trustedCertificateSha256
           << settings.trustedHostKey << settings.recordTrustedHostKey << knownHostsFile;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt());
    hash.addData(material);
    // Wipes the serialized copy of the password once it is hashed.
    material.fill('\0');
    return hash.result();
}

quint64 KeptSessions::now()
{
    QMutexLocker locker(&mutex);
    return epoch;
}

std::optional<KeptSessions::Session> KeptSessions::take(const QByteArray &key)
{
    if (key.isEmpty())
        return std::nullopt;
    closeExpired();
    QMutexLocker locker(&mutex);
    auto &kept = entries();
    // The newest first: the one least likely to have been closed by the server meanwhile.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->key == key) {
            Session session = std::move(it->session);
            // std::next(it).base() is the forward iterator to the same element the reverse
            // iterator points at.
            kept.erase(std::next(it).base());
            return session;
        }
    }
    return std::nullopt;
}

bool KeptSessions::keep(const QByteArray &key, quint64 loginStarted, Session session)
{
    std::vector<Session> toClose;
    bool kept = false;
    {
        QMutexLocker locker(&mutex);
        const bool sound = !key.isEmpty() && session.client && session.client->isReusable();
        // value() gives 0 for a key never dropped, so then only dropAll() can make a log-in stale.
        const bool current = loginStarted >= allDroppedAt && loginStarted >= droppedAt().value(key);
        if (sound && current && !closed && ensureSweeper()) {
            auto &all = entries();
            // Read once so the entry's deadline and its sweep timer agree.
            const int idle = idleMs.load();
            all.push_back({key, std::move(session), QDeadlineTimer(idle)});
            kept = true;
            // The oldest go first where there are too many.
            const auto ofKey = [&all, &key] {
                return std::count_if(all.cbegin(), all.cend(),
                                     [&key](const Entry &e) { return e.key == key; });
            };
            // Entries are appended, so the first match from the front is the oldest of the key;
            // with kPerServer 4, a fifth keep closes the first.
            while (ofKey() > kPerServer) {
                const auto oldest =
                    std::find_if(all.begin(), all.end(), [&key](const Entry &e) { return e.key == key; });
                toClose.push_back(std::move(oldest->session));
                all.erase(oldest);
            }
            while (int(all.size()) > kTotal) {
                toClose.push_back(std::move(all.front().session));
                all.erase(all.begin());
            }
            // The timer must start on the sweeper's thread, which runs an event loop; each kept
            // session queues its own sweep, and every sweep closes all expired entries.
            QMetaObject::invokeMethod(
                sweeper, [idle] { QTimer::singleShot(idle, sweeper, &closeExpired); }, Qt::QueuedConnection);
        } else {
            toClose.push_back(std::move(session));
        }
    }
    close(toClose);
    return kept;
}

void KeptSessions::drop(const QByteArray &key)
{
    if (key.isEmpty())
        return;
    std::vector<Session> dropped;
    {
        QMutexLocker locker(&mutex);
        // The mark is recorded even when nothing is kept for the key, so a log-in still in
        // progress cannot be kept later.
        droppedAt().insert(key, ++epoch);
        dropped = takeOut([&key](const Entry &entry) { return entry.key == key; });
    }
    close(dropped);
}

void KeptSessions::dropAll()
{
    std::vector<Session> dropped;
    {
        QMutexLocker locker(&mutex);
        allDroppedAt = ++epoch;
        droppedAt().clear();
        dropped = takeOut([](const Entry &) { return true; });
    }
    close(dropped);
}

int KeptSessions::size()
{
    // Expired entries are closed first, so they are not counted.
    closeExpired();
    QMutexLocker locker(&mutex);
    return int(entries().size());
}

void KeptSessions::setIdleTimeMs(int milliseconds)
{
    // Entries already kept keep their deadlines.
    idleMs = milliseconds;
}

int KeptSessions::idleTimeMs()
{
    return idleMs.load();
}
