#include "netkit/SftpClient.h"

#include "netkit/FailureKind.h"
#include "netkit/Probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QtEndian>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netkit {

namespace {

constexpr int kChunk = 32768;

// Uploads keep this many writes unanswered (1 MiB): one write at a time waits a round trip per chunk,
// which held a 10 ms link to a few MB/s. Far more in flight does not help: sshd moves what waits in its
// buffer at every read, and 2 MiB made it the slower end.
constexpr int kWritesInFlight = 32;
// Ids of our own write requests, far above the ones libssh counts up from 1.
constexpr quint32 kFirstWriteId = 0x40000000u;
constexpr quint8 kFxpWrite = 6;
constexpr quint8 kFxpStatus = 101;
constexpr quint8 kFxpExtended = 200;
// The id of a replacing rename, apart from libssh's and our writes'.
constexpr quint32 kReplaceId = 0xffffffe0u;
constexpr char kPosixRename[] = "posix-rename@openssh.com";

void appendWord(QByteArray *bytes, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    bytes->append(reinterpret_cast<const char *>(&big), 4);
}

void appendString(QByteArray *bytes, const QByteArray &text)
{
    appendWord(bytes, quint32(text.size()));
    bytes->append(text);
}

void initialiseLibssh()
{
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

QString sftpErrorText(int code)
{
    switch (code) {
    case SSH_FX_OK:
        return QString();
    case SSH_FX_EOF:
        return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE:
        return QStringLiteral("no such file or folder");
    case SSH_FX_PERMISSION_DENIED:
        return QStringLiteral("permission denied");
    case SSH_FX_FAILURE:
        return QStringLiteral("the server could not do it");
    case SSH_FX_BAD_MESSAGE:
        return QStringLiteral("bad message");
    case SSH_FX_NO_CONNECTION:
        return QStringLiteral("no connection");
    case SSH_FX_CONNECTION_LOST:
        return QStringLiteral("connection lost");
    case SSH_FX_OP_UNSUPPORTED:
        return QStringLiteral("operation not supported");
    case SSH_FX_FILE_ALREADY_EXISTS:
        return QStringLiteral("file already exists");
    default:
        return QStringLiteral("SFTP error %1").arg(code);
    }
}

// The host as known-hosts lines name it: "host" for port 22, "[host]:port" otherwise.
QString knownHostsName(const QString &host, int port)
{
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

// One host pattern of a known-hosts line, plain or hashed ("|1|salt|hash", HMAC-SHA1 of the name).
bool namesHost(const QByteArray &pattern, const QString &name)
{
    if (!pattern.startsWith("|1|"))
        return QString::fromUtf8(pattern) == name;
    const QList<QByteArray> parts = pattern.split('|');
    if (parts.size() != 4)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2));
    return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) ==
           QByteArray::fromBase64(parts.at(3));
}

// Takes the host out of the known-hosts file, so that the key recorded next is its only one: a key
// accepted in place of a changed one must not leave the old one trusted beside it.
bool forgetHost(const QString &file, const QString &host, int port)
{
    QFile in(file);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString name = knownHostsName(host, port);
    QByteArray kept;
    bool changed = false;
    for (QByteArray line : in.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QByteArray trimmed = line.trimmed();
        const int blank = trimmed.indexOf(' ');
        if (!trimmed.startsWith('#') && !trimmed.startsWith('@') && blank > 0) {
            QList<QByteArray> patterns = trimmed.left(blank).split(',');
            const qsizetype before = patterns.size();
            patterns.removeIf([&name](const QByteArray &pattern) { return namesHost(pattern, name); });
            if (patterns.size() != before) {
                changed = true;
                if (patterns.isEmpty())
                    continue;
                line = patterns.join(',') + trimmed.mid(blank);
            }
        }
        kept += line + '\n';
    }
    in.close();
    if (!changed)
        return true;
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(kept) == kept.size() && out.commit();
}

} // namespace

struct SftpClient::Session
{
    ssh_session ssh = nullptr;
    sftp_session sftp = nullptr;
    int fd = -1;
    QMap<int, sftp_dir> dirs;
    int nextHandle = 1;
    // Renames onto an existing name are refused here: a live file moves aside at once.
    bool replaceRefused = false;
    // A rename was refused here: files with nothing to protect go up under their own names.
    bool renameRefused = false;
    QString renameRefusal; // the server's answer to it
    // A rename onto a free name was refused too, for good: this server renames nothing here.
    bool renamesForbidden = false;
    // A rename was carried out in this session: the server renames.
    bool renameWorked = false;
    // A rename was refused here after the user chose to replace files in place: files go in place at once.
    bool refusedAfterInPlaceChosen = false;

    ~Session()
    {
        for (sftp_dir dir : std::as_const(dirs))
            sftp_closedir(dir);
        if (sftp)
            sftp_free(sftp);
        if (ssh) {
            if (ssh_is_connected(ssh)) {
                // A descriptor handed in through SSH_OPTIONS_FD is forgotten by ssh_disconnect() but left
                // open: the server would never see the connection end, and the descriptor would leak.
                const socket_t given = ssh_get_fd(ssh);
                ssh_disconnect(ssh);
                if (given != SSH_INVALID_SOCKET && ssh_get_fd(ssh) == SSH_INVALID_SOCKET)
                    ::close(given);
            }
            ssh_free(ssh);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

SftpClient::SftpClient()
{
    initialiseLibssh();
}

SftpClient::~SftpClient()
{
    resetSession();
}

void SftpClient::resetSession()
{
    QMutexLocker locker(&m_socketMutex);
    m_socket = -1;
    m_session.reset();
}

void SftpClient::abortCurrent()
{
    m_abort = true;
    m_unsound = true;
    QMutexLocker locker(&m_socketMutex);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void SftpClient::setHttpProxy(const QString &host, int port, const QString &user, const QString &password)
{
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

void SftpClient::beginCall()
{
    m_abort = false;
    m_lastError.clear();
}

bool SftpClient::fail(const QString &text)
{
    if (aborted())
        m_unsound = true;
    m_lastError = text;
    return false;
}

bool SftpClient::failSftp(const QString &what)
{
    if (!m_session || !m_session->sftp)
        return fail(what + QStringLiteral(": not connected"));
    const int code = sftp_get_error(m_session->sftp);
    // Without a status from the server the connection itself failed (closed, timed out, garbled).
    if (code == SSH_FX_OK || code == SSH_FX_NO_CONNECTION || code == SSH_FX_CONNECTION_LOST ||
        code == SSH_FX_BAD_MESSAGE || !ssh_is_connected(m_session->ssh))
        m_unsound = true;
    QString text;
    const QString sshText = QString::fromUtf8(ssh_get_error(m_session->ssh));
    if (code == SSH_FX_OK || sftpErrorText(code).isEmpty()) {
        text = sshText;
    } else {
        static const QLatin1String serverSays("SFTP server: ");
        text = statusText(code, sshText.startsWith(serverSays) ? sshText.mid(serverSays.size()) : QString());
    }
    if (text.isEmpty())
        text = QStringLiteral("no reason given");
    return fail(what + QStringLiteral(": ") + text);
}

QString SftpClient::statusText(int code, const QString &serverWords)
{
    // The server's own words ("No space left on device") say more than the bare code.
    QString text = sftpErrorText(code);
    const QString words = serverWords.trimmed();
    if (!words.isEmpty() && words.compare(text, Qt::CaseInsensitive) != 0)
        text += QStringLiteral(" (") + words + QLatin1Char(')');
    return text;
}

bool SftpClient::refusePath(const QString &path)
{
    if (hasLineBreak(path)) {
        fail(QStringLiteral("the name contains a line break"));
        return true;
    }
    if (!m_session || !m_session->sftp) {
        fail(QStringLiteral("not connected"));
        return true;
    }
    return false;
}

bool SftpClient::connect(const QString &host, int port)
{
    beginCall();
    m_hostKeyUntrusted = false;
    m_hostKeyFingerprint.clear();
    resetSession();
    m_unsound = false;
    if (port <= 0)
        port = 22;
    m_host = host;
    m_port = port;
    const bool viaProxy = !m_proxyHost.isEmpty();
    if (viaProxy && isUnresolvableHost(host))
        return fail(QStringLiteral("host not found"));
    QString error;
    const int connectMs = std::max(1000, m_timeouts.connectSeconds * 1000 - m_timeouts.spentMs);
    const int fd =
        openTcp(viaProxy ? m_proxyHost : host, viaProxy ? m_proxyPort : port, connectMs, m_abort, &error);
    if (fd < 0)
        return fail(error);
    {
        // Each SFTP write waits for its answer before the next goes: with Nagle's algorithm the end of every
        // request also waited for the server's delayed acknowledgement, holding uploads to a few MB/s.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    auto session = std::make_unique<Session>();
    session->fd = fd;
    {
        QMutexLocker locker(&m_socketMutex);
        m_socket = fd;
    }
    // The session owns the socket from here on; forget it again on every early return.
    struct ForgetSocket
    {
        SftpClient *client;
        bool keep = false;
        ~ForgetSocket()
        {
            if (!keep) {
                QMutexLocker locker(&client->m_socketMutex);
                client->m_socket = -1;
            }
        }
    } forget{this};
    if (viaProxy && !openHttpTunnel(fd, host, port, m_proxyUser, m_proxyPassword, connectMs, m_abort, &error))
        return fail(error);

    session->ssh = ssh_new();
    if (!session->ssh)
        return fail(QStringLiteral("the SSH client could not be created"));
    const QByteArray hostBytes = host.toUtf8();
    const unsigned int portValue = unsigned(port);
    const long timeout = m_timeouts.replySeconds;
    const long handshakeMs = std::max(1000L, timeout * 1000 - m_timeouts.spentMs);
    const long handshakeSeconds = handshakeMs / 1000;
    const long handshakeMicroseconds = (handshakeMs % 1000) * 1000;
    const long noMicroseconds = 0;
    const int processConfig = 0;
    socket_t socketFd = fd;
    ssh_options_set(session->ssh, SSH_OPTIONS_HOST, hostBytes.constData());
    ssh_options_set(session->ssh, SSH_OPTIONS_PORT, &portValue);
    ssh_options_set(session->ssh, SSH_OPTIONS_TIMEOUT, &handshakeSeconds);
    ssh_options_set(session->ssh, SSH_OPTIONS_TIMEOUT_USEC, &handshakeMicroseconds);
    // Only our own known-hosts file and no user ssh configuration decide whom we talk to.
    ssh_options_set(session->ssh, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    const QByteArray knownHosts = QFile::encodeName(m_knownHostsFile);
    ssh_options_set(session->ssh, SSH_OPTIONS_KNOWNHOSTS,
                    knownHosts.isEmpty() ? "/dev/null" : knownHosts.constData());
    ssh_options_set(session->ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session->ssh, SSH_OPTIONS_FD, &socketFd);
    // libssh closes the descriptor with the session from here on.
    session->fd = -1;
    if (ssh_connect(session->ssh) != SSH_OK) {
        if (aborted())
            return fail(QStringLiteral("aborted"));
        const QString text = QString::fromUtf8(ssh_get_error(session->ssh));
        return fail(isTimeOut(failureKind(text)) ? timedOutText(QStringLiteral("connection"), text) : text);
    }
    // Every later wait has its full time again.
    ssh_options_set(session->ssh, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(session->ssh, SSH_OPTIONS_TIMEOUT_USEC, &noMicroseconds);
    {
        QMutexLocker locker(&m_socketMutex);
        m_session = std::move(session);
    }
    if (!checkHostKey()) {
        resetSession();
        return false;
    }
    forget.keep = true;
    return true;
}

bool SftpClient::checkHostKey()
{
    ssh_session ssh = m_session->ssh;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(ssh, &key) != SSH_OK)
        return fail(QStringLiteral("the server sent no host key"));
    unsigned char *hash = nullptr;
    size_t hashLength = 0;
    const int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength);
    ssh_key_free(key);
    if (hashed != SSH_OK)
        return fail(QStringLiteral("the host key could not be read"));
    char *fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    m_hostKeyFingerprint = QString::fromLatin1(fingerprint);
    ssh_string_free_char(fingerprint);

    if (admitHostKey())
        return true;
    m_hostKeyUntrusted = true;
    const enum ssh_known_hosts_e known = ssh_session_is_known_server(ssh);
    if (known == SSH_KNOWN_HOSTS_CHANGED || known == SSH_KNOWN_HOSTS_OTHER)
        return fail(QStringLiteral("host key not trusted: the server's key has changed (%1)")
                        .arg(m_hostKeyFingerprint));
    return fail(QStringLiteral("host key not trusted: unknown server key (%1)").arg(m_hostKeyFingerprint));
}

// The session's host key is in the known-hosts file, or it is the key the user chose to trust, which is
// then recorded there (unless trusted for this connection only) in place of the host's other keys.
bool SftpClient::admitHostKey()
{
    ssh_session ssh = m_session->ssh;
    const enum ssh_known_hosts_e known = ssh_session_is_known_server(ssh);
    if (known == SSH_KNOWN_HOSTS_OK)
        return true;
    if (!m_trustedHostKey.isEmpty() && m_trustedHostKey == m_hostKeyFingerprint) {
        if (m_recordTrustedHostKey && !m_knownHostsFile.isEmpty()) {
            QDir().mkpath(QFileInfo(m_knownHostsFile).absolutePath());
            const bool replaced = known == SSH_KNOWN_HOSTS_UNKNOWN || known == SSH_KNOWN_HOSTS_NOT_FOUND ||
                                  forgetHost(m_knownHostsFile, m_host, m_port);
            if (!replaced || ssh_session_update_known_hosts(ssh) != SSH_OK)
                qWarning("netkit: could not record the trusted host key");
        }
        return true;
    }
    return false;
}

bool SftpClient::authenticatePassword(const QString &user, const QString &password)
{
    beginCall();
    if (!m_session)
        return fail(QStringLiteral("not connected"));
    m_user = user;
    const QByteArray userBytes = user.toUtf8();
    ssh_options_set(m_session->ssh, SSH_OPTIONS_USER, userBytes.constData());
    const int result = ssh_userauth_password(m_session->ssh, nullptr, password.toUtf8().constData());
    if (result == SSH_AUTH_SUCCESS)
        return true;
    if (result == SSH_AUTH_DENIED || result == SSH_AUTH_PARTIAL)
        return fail(QStringLiteral("authentication failed: wrong user name or password"));
    return fail(QStringLiteral("authentication failed: ") + QString::fromUtf8(ssh_get_error(m_session->ssh)));
}

// Right after the log-in sshd sends its host keys and then the channel's confirmation, in two small
// segments. The second waits for our acknowledgement of the first, which the kernel would hold back for
// some 40 ms as we have nothing to send: so the channel opens in steps that acknowledge each arrival.
ssh_channel SftpClient::openSessionChannel()
{
    ssh_session ssh = m_session->ssh;
    ssh_channel channel = ssh_channel_new(ssh);
    if (!channel) {
        fail(QStringLiteral("SFTP could not start: ") + QString::fromUtf8(ssh_get_error(ssh)));
        return nullptr;
    }
    const int fd = ssh_get_fd(ssh);
    QElapsedTimer waited;
    waited.start();
    const qint64 limit = qint64(m_timeouts.replySeconds) * 1000;
    ssh_set_blocking(ssh, 0);
    int result;
    while ((result = ssh_channel_open_session(channel)) == SSH_AGAIN && !aborted()) {
#ifdef TCP_QUICKACK
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
        const qint64 left = limit - waited.elapsed();
        if (left <= 0)
            break;
        pollfd readable{fd, POLLIN, 0};
        ::poll(&readable, 1, int(qMin<qint64>(left, 1000)));
    }
    ssh_set_blocking(ssh, 1);
    if (result == SSH_OK)
        return channel;
    ssh_channel_free(channel);
    if (aborted())
        fail(QStringLiteral("aborted"));
    else if (result == SSH_AGAIN)
        fail(QStringLiteral("SFTP could not start: connection timed out"));
    else
        fail(QStringLiteral("SFTP could not start: ") + QString::fromUtf8(ssh_get_error(ssh)));
    return nullptr;
}

bool SftpClient::initializeSftp()
{
    beginCall();
    if (!m_session)
        return fail(QStringLiteral("not connected"));
    ssh_channel channel = openSessionChannel();
    if (!channel)
        return false;
    m_session->sftp = sftp_new_channel(m_session->ssh, channel);
    if (!m_session->sftp) {
        ssh_channel_free(channel);
        return fail(QString::fromUtf8(ssh_get_error(m_session->ssh)));
    }
    if (ssh_channel_request_sftp(channel) != SSH_OK || sftp_init(m_session->sftp) != SSH_OK) {
        const QString text = QString::fromUtf8(ssh_get_error(m_session->ssh));
        sftp_free(m_session->sftp);
        m_session->sftp = nullptr;
        return fail(QStringLiteral("SFTP could not start: ") + text);
    }
    return true;
}

bool SftpClient::realPath(const QString &path, QString *resolved)
{
    beginCall();
    if (refusePath(path))
        return false;
    char *canonical = sftp_canonicalize_path(m_session->sftp, path.toUtf8().constData());
    if (!canonical)
        return failSftp(QStringLiteral("real path"));
    *resolved = QString::fromUtf8(canonical);
    ssh_string_free_char(canonical);
    return true;
}

bool SftpClient::openDir(const QString &path, int *handle)
{
    beginCall();
    if (refusePath(path))
        return false;
    sftp_dir dir = sftp_opendir(m_session->sftp, path.toUtf8().constData());
    if (!dir)
        return failSftp(QStringLiteral("open folder"));
    *handle = m_session->nextHandle++;
    m_session->dirs.insert(*handle, dir);
    return true;
}

bool SftpClient::readDir(int handle, QList<SftpEntry> *entries)
{
    beginCall();
    entries->clear();
    if (!m_session || !m_session->dirs.contains(handle))
        return fail(QStringLiteral("read folder: no such handle"));
    sftp_dir dir = m_session->dirs.value(handle);
    qint64 bytes = 0;
    while (sftp_attributes attributes = sftp_readdir(m_session->sftp, dir)) {
        // The names and the long names ("ls -l" lines) are what a listing's bytes are made of here.
        bytes += qint64(qstrlen(attributes->name)) + qint64(qstrlen(attributes->longname));
        if (entries->size() >= ListingLimits::maxEntries || bytes > ListingLimits::maxBytes) {
            sftp_attributes_free(attributes);
            const bool tooMany = entries->size() >= ListingLimits::maxEntries;
            entries->clear();
            return fail(listingTooLongText(dir->name ? QString::fromUtf8(dir->name) : QString(),
                                           tooMany ? ListingExcess::Entries : ListingExcess::Bytes));
        }
        SftpEntry entry;
        entry.name = QString::fromUtf8(attributes->name);
        entry.size = qint64(attributes->size);
        entry.isDirectory = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
        entry.isSymbolicLink = attributes->type == SSH_FILEXFER_TYPE_SYMLINK;
        entry.owner =
            attributes->owner ? QString::fromUtf8(attributes->owner) : QString::number(attributes->uid);
        entry.group =
            attributes->group ? QString::fromUtf8(attributes->group) : QString::number(attributes->gid);
        entry.permissions = int(attributes->permissions & 0777);
        if (attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME)
            entry.lastModified = QDateTime::fromSecsSinceEpoch(qint64(attributes->mtime), Qt::UTC);
        sftp_attributes_free(attributes);
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        entries->append(entry);
    }
    if (!sftp_dir_eof(dir))
        return failSftp(QStringLiteral("read folder"));
    return true;
}

bool SftpClient::closeHandle(int handle)
{
    beginCall();
    if (!m_session || !m_session->dirs.contains(handle))
        return fail(QStringLiteral("close: no such handle"));
    sftp_dir dir = m_session->dirs.take(handle);
    if (sftp_closedir(dir) != SSH_OK)
        return failSftp(QStringLiteral("close folder"));
    return true;
}

bool SftpClient::createDir(const QString &path)
{
    beginCall();
    if (refusePath(path))
        return false;
    if (sftp_mkdir(m_session->sftp, path.toUtf8().constData(), 0755) != SSH_OK)
        return failSftp(QStringLiteral("create folder"));
    return true;
}

static bool isUnsafeDeletePath(const QString &path)
{
    QString trimmed = path.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.section(QLatin1Char('/'), -1);
    return trimmed.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..");
}

bool SftpClient::removeDir(const QString &path)
{
    beginCall();
    if (refusePath(path))
        return false;
    if (isUnsafeDeletePath(path))
        return fail(QStringLiteral("refusing to remove \"%1\"").arg(path));
    if (sftp_rmdir(m_session->sftp, path.toUtf8().constData()) != SSH_OK)
        return failSftp(QStringLiteral("remove folder"));
    return true;
}

bool SftpClient::removeFile(const QString &path)
{
    beginCall();
    if (refusePath(path))
        return false;
    if (isUnsafeDeletePath(path))
        return fail(QStringLiteral("refusing to delete \"%1\"").arg(path));
    if (sftp_unlink(m_session->sftp, path.toUtf8().constData()) != SSH_OK)
        return failSftp(QStringLiteral("remove file"));
    return true;
}

bool SftpClient::isPlainFile(const QString &path)
{
    sftp_attributes attributes = sftp_lstat(m_session->sftp, path.toUtf8().constData());
    if (!attributes)
        return false;
    const bool plain = attributes->type == SSH_FILEXFER_TYPE_REGULAR;
    sftp_attributes_free(attributes);
    return plain;
}

bool SftpClient::rename(const QString &from, const QString &to)
{
    beginCall();
    if (refusePath(from) || refusePath(to))
        return false;
    if (isUnsafeDeletePath(from) || isUnsafeDeletePath(to))
        return fail(QStringLiteral("refusing to rename \"%1\"").arg(from));
    if (sftp_rename(m_session->sftp, from.toUtf8().constData(), to.toUtf8().constData()) != SSH_OK)
        return failSftp(QStringLiteral("rename"));
    m_session->renameWorked = true;
    return true;
}

// OpenSSH's plain rename refuses an existing target; its "posix-rename@openssh.com" replaces it in one
// step, so the live name is never absent. libssh 0.10 has no call for it: the request is written and its
// status read on the channel by hand, which is idle between libssh's calls. `status` gets the server's
// status code, or -1 when none came.
bool SftpClient::replacingRename(const QString &from, const QString &to, int *status)
{
    *status = -1;
    beginCall();
    if (refusePath(from) || refusePath(to))
        return false;
    if (isUnsafeDeletePath(from) || isUnsafeDeletePath(to))
        return fail(QStringLiteral("refusing to rename \"%1\"").arg(from));
    if (sftp_extension_supported(m_session->sftp, kPosixRename, "1") != 1) {
        if (sftp_rename(m_session->sftp, from.toUtf8().constData(), to.toUtf8().constData()) == SSH_OK) {
            m_session->renameWorked = true;
            return true;
        }
        *status = sftp_get_error(m_session->sftp);
        return failSftp(QStringLiteral("rename"));
    }
    QByteArray body;
    body.append(char(kFxpExtended));
    appendWord(&body, kReplaceId);
    appendString(&body, QByteArray(kPosixRename));
    appendString(&body, from.toUtf8());
    appendString(&body, to.toUtf8());
    QByteArray packet;
    appendWord(&packet, quint32(body.size()));
    packet += body;
    ssh_channel channel = m_session->sftp->channel;
    // Whatever went wrong on the channel, it is out of step with libssh now: the session serves no more.
    const auto lost = [this](const QString &why) {
        m_unsound = true;
        QMutexLocker locker(&m_socketMutex);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
        locker.unlock();
        return fail(aborted() ? QStringLiteral("aborted") : QStringLiteral("rename: ") + why);
    };
    if (ssh_channel_write(channel, packet.constData(), uint32_t(packet.size())) != packet.size())
        return lost(QStringLiteral("the connection was lost"));
    QElapsedTimer waited;
    waited.start();
    const int replyMs = m_timeouts.replySeconds * 1000;
    const auto readExactly = [&](QByteArray *bytes, int count) -> QString {
        bytes->resize(count);
        int got = 0;
        while (got < count) {
            if (aborted())
                return QStringLiteral("aborted");
            const qint64 left = replyMs - waited.elapsed();
            if (left <= 0)
                return timedOutText(QStringLiteral("rename"), QStringLiteral("the server did not answer"));
            const int n = ssh_channel_read_timeout(channel, bytes->data() + got, uint32_t(count - got), 0,
                                                   int(qMin<qint64>(left, 250)));
            if (n < 0 || (n == 0 && (ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel))))
                return QStringLiteral("the connection was lost");
            got += n;
        }
        return QString();
    };
    QByteArray header;
    QString why = readExactly(&header, 4);
    if (!why.isEmpty())
        return lost(why);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    QByteArray reply;
    if (length < 9 || length > 64 * 1024)
        return lost(QStringLiteral("the server's answer could not be read"));
    why = readExactly(&reply, int(length));
    if (!why.isEmpty())
        return lost(why);
    if (quint8(reply.at(0)) != kFxpStatus || qFromBigEndian<quint32>(reply.constData() + 1) != kReplaceId)
        return lost(QStringLiteral("the server answered something else"));
    *status = int(qFromBigEndian<quint32>(reply.constData() + 5));
    if (*status == SSH_FX_OK) {
        m_session->renameWorked = true;
        return true;
    }
    QString words;
    if (reply.size() >= 13) {
        const quint32 size = qFromBigEndian<quint32>(reply.constData() + 9);
        words = QString::fromUtf8(reply.mid(13, qMin<qint64>(size, reply.size() - 13)));
    }
    return fail(QStringLiteral("rename: ") + statusText(*status, words));
}

bool SftpClient::downloadFile(const QString &remotePath, const QString &localPath, qint64 maxBytes)
{
    beginCall();
    if (refusePath(remotePath))
        return false;
    sftp_file remote = sftp_open(m_session->sftp, remotePath.toUtf8().constData(), O_RDONLY, 0);
    if (!remote) {
        // Same shape as an FTP refusal, which callers recognise by its leading code.
        failSftp(QStringLiteral("download"));
        return fail(QStringLiteral("550 ") + m_lastError);
    }
    QFile local(localPath);
    if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        sftp_close(remote);
        return fail(QStringLiteral("failed to open the local file for writing"));
    }
    QByteArray buffer(kChunk, '\0');
    bool ok = true;
    qint64 received = 0;
    for (;;) {
        if (aborted()) {
            ok = fail(QStringLiteral("aborted"));
            break;
        }
        const ssize_t n = sftp_read(remote, buffer.data(), size_t(buffer.size()));
        if (n == 0)
            break;
        if (n < 0) {
            ok = aborted() ? fail(QStringLiteral("aborted")) : failSftp(QStringLiteral("download"));
            break;
        }
        received += n;
        if (maxBytes >= 0 && received > maxBytes) {
            ok = fail(tooLargeText(maxBytes));
            break;
        }
        if (local.write(buffer.constData(), n) != n) {
            ok = fail(QStringLiteral("failed to write the local file"));
            break;
        }
    }
    sftp_close(remote);
    return ok;
}

// Over a live file: until the whole file is written, what stands under the name is incomplete there.
bool SftpClient::writeInPlace(const QString &remotePath, const QString &localPath)
{
    // Writes go unanswered ahead of each other: only the whole file bounds what the server holds.
    noteIncompleteLiveFile(serverKey(), {remotePath, QFileInfo(localPath).size(), false});
    if (uploadFile(remotePath, localPath)) {
        forgetIncompleteLiveFile(serverKey(), remotePath);
        return true;
    }
    const QString error = m_lastError;
    // Where the session still answers, a look says what arrived; else the whole file bounds it.
    sftp_attributes attributes =
        aborted() ? nullptr : sftp_stat(m_session->sftp, remotePath.toUtf8().constData());
    if (attributes) {
        noteIncompleteLiveFile(serverKey(), {remotePath, qint64(attributes->size), true});
        sftp_attributes_free(attributes);
    } else {
        noteIncompleteLiveFile(serverKey(), {remotePath, QFileInfo(localPath).size(), false});
    }
    m_lastError = error;
    return false;
}

bool SftpClient::uploadFile(const QString &remotePath, const QString &localPath)
{
    beginCall();
    if (refusePath(remotePath))
        return false;
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("failed to open the local file: ") + local.errorString());
    sftp_file remote =
        sftp_open(m_session->sftp, remotePath.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!remote)
        return failSftp(QStringLiteral("upload"));
    quint32 refusal = 0;
    bool ok = writeFile(remote, &local, &refusal);
    if (sftp_close(remote) != SSH_NO_ERROR && ok)
        ok = failSftp(QStringLiteral("upload"));
    // OpenSSH answers a write on a full disk with a bare "Failure", which says nothing of the reason.
    if (!ok && refusal == SSH_FX_FAILURE && diskFullAt(remotePath, local.size()))
        return fail(QStringLiteral("upload: no space left on the server's disk"));
    return ok;
}

bool SftpClient::diskFullAt(const QString &path, qint64 bytes)
{
    if (!m_session || !m_session->sftp || m_unsound ||
        sftp_extension_supported(m_session->sftp, "statvfs@openssh.com", "2") != 1)
        return false;
    sftp_statvfs_t disk = sftp_statvfs(m_session->sftp, path.toUtf8().constData());
    if (!disk)
        return false;
    const quint64 available = disk->f_bavail * qMax<quint64>(disk->f_frsize, 1);
    sftp_statvfs_free(disk);
    return available < quint64(qMax<qint64>(bytes, 1));
}

// The file goes as SFTP writes that do not wait for each other's answers: libssh's own sftp_write waits
// for each one before the next goes. The answers are read here from the channel, so every write must be
// answered (or the connection given up) before libssh reads the channel again.
bool SftpClient::writeFile(sftp_file remote, QFile *local, quint32 *refusal)
{
    *refusal = 0;
    ssh_channel channel = m_session->sftp->channel;
    const QByteArray handle(static_cast<const char *>(ssh_string_data(remote->handle)),
                            qsizetype(ssh_string_len(remote->handle)));
    const int headerSize = 4 + 1 + 4 + 4 + int(handle.size()) + 8 + 4;
    const qint64 total = local->size();
    QHash<quint32, qint64> unanswered; // request id to the bytes it carries
    quint32 nextId = kFirstWriteId;
    qint64 offset = 0;
    qint64 done = 0;
    bool allSent = false;
    QString failure;   // the first one; nothing more is sent after it
    bool lost = false; // the channel can no longer be read in step with libssh
    QByteArray packet;
    QByteArray inbox;
    const int replyMs = m_timeouts.replySeconds * 1000;

    const auto connectionFailure = [this] {
        if (aborted())
            return QStringLiteral("aborted");
        const QString why = QString::fromUtf8(ssh_get_error(m_session->ssh));
        return QStringLiteral("upload: ") + (why.isEmpty() ? QStringLiteral("the connection was lost") : why);
    };
    // One whole answer, waited for in slices so that the owner's cancel flag is seen.
    const auto readAnswer = [&](QByteArray *body) -> bool {
        QElapsedTimer waited;
        waited.start();
        char buffer[4096];
        for (;;) {
            if (inbox.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(inbox.constData());
                if (length < 5 || length > 64 * 1024) {
                    failure = QStringLiteral("upload: the server's answer could not be read");
                    return false;
                }
                if (inbox.size() >= 4 + qsizetype(length)) {
                    *body = inbox.mid(4, length);
                    inbox.remove(0, 4 + length);
                    return true;
                }
            }
            if (aborted()) {
                failure = QStringLiteral("aborted");
                return false;
            }
            const qint64 left = replyMs - waited.elapsed();
            if (left <= 0) {
                failure = timedOutText(QStringLiteral("upload"), QStringLiteral("the server did not answer"));
                return false;
            }
            const int n =
                ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, int(qMin<qint64>(left, 250)));
            if (n > 0) {
                inbox.append(buffer, n);
            } else if (n < 0 || ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel)) {
                failure = connectionFailure();
                return false;
            }
        }
    };

    for (;;) {
        while (failure.isEmpty() && !allSent && unanswered.size() < kWritesInFlight) {
            if (aborted()) {
                failure = QStringLiteral("aborted");
                break;
            }
            packet.resize(headerSize + kChunk);
            char *at = packet.data();
            const qint64 n = local->read(at + headerSize, kChunk);
            if (n <= 0) {
                allSent = true;
                if (n < 0)
                    failure = QStringLiteral("failed to read the local file");
                break;
            }
            qToBigEndian<quint32>(quint32(headerSize - 4 + n), at);
            at[4] = char(kFxpWrite);
            qToBigEndian<quint32>(nextId, at + 5);
            qToBigEndian<quint32>(quint32(handle.size()), at + 9);
            std::memcpy(at + 13, handle.constData(), size_t(handle.size()));
            qToBigEndian<quint64>(quint64(offset), at + 13 + handle.size());
            qToBigEndian<quint32>(quint32(n), at + 21 + handle.size());
            const int size = headerSize + int(n);
            if (ssh_channel_write(channel, at, uint32_t(size)) != size) {
                failure = connectionFailure();
                lost = true;
                break;
            }
            unanswered.insert(nextId++, n);
            offset += n;
        }
        if (lost || unanswered.isEmpty())
            break;
        QByteArray body;
        if (!readAnswer(&body)) {
            lost = true;
            break;
        }
        const quint32 id = qFromBigEndian<quint32>(body.constData() + 1);
        if (quint8(body.at(0)) != kFxpStatus || body.size() < 9 || !unanswered.contains(id)) {
            failure = QStringLiteral("upload: the server answered something else");
            lost = true;
            break;
        }
        const qint64 bytes = unanswered.take(id);
        const quint32 code = qFromBigEndian<quint32>(body.constData() + 5);
        if (code == SSH_FX_OK) {
            done += bytes;
            // An answered write is a sign of life as well as progress.
            if (m_progress)
                m_progress(done, total);
        } else if (failure.isEmpty()) {
            QString words;
            if (body.size() >= 13) {
                const quint32 length = qFromBigEndian<quint32>(body.constData() + 9);
                words = QString::fromUtf8(body.mid(13, qMin<qint64>(length, body.size() - 13)));
            }
            failure = QStringLiteral("upload: ") + statusText(int(code), words);
            *refusal = code;
            if (code == SSH_FX_NO_CONNECTION || code == SSH_FX_CONNECTION_LOST || code == SSH_FX_BAD_MESSAGE)
                m_unsound = true;
        }
    }
    if (lost) {
        // Answers may still come that libssh would take for its own: this connection serves no one again,
        // and closing the file below must not wait on it.
        m_unsound = true;
        QMutexLocker locker(&m_socketMutex);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
    return failure.isEmpty() || fail(failure);
}

bool SftpClient::isConnected() const
{
    // The owner may ask while a pool thread replaces the session.
    QMutexLocker locker(&m_socketMutex);
    return m_session && m_session->ssh && ssh_is_connected(m_session->ssh) && m_session->sftp;
}

bool SftpClient::isReusable() const
{
    QMutexLocker locker(&m_socketMutex);
    return !m_unsound && !aborted() && m_session && m_session->ssh && m_session->sftp &&
           ssh_is_connected(m_session->ssh) && m_session->dirs.isEmpty();
}

// The host key checked again against the known-hosts file, then one REALPATH of the log-in folder, written
// and read back on the SFTP channel by hand: libssh's own
// reader waits without end on a server that has gone silent, and this check must end within its time.
// The channel is idle, so the one packet that comes back is the answer.
bool SftpClient::stillUsable(int timeoutMs)
{
    beginCall();
    if (!isReusable())
        return fail(QStringLiteral("not connected"));
    const auto broken = [this](const QString &why) {
        m_unsound = true;
        return fail(QStringLiteral("the kept session cannot serve: ") + why);
    };
    // The trust that let the session in must hold now, as it would for a new connection.
    if (!admitHostKey())
        return broken(QStringLiteral("its host key is no longer trusted"));
    ssh_channel channel = m_session->sftp->channel;
    QElapsedTimer waited;
    waited.start();
    // What arrived while the session was idle comes first: a connection the server closed shows here.
    const int pending = ssh_channel_poll(channel, 0);
    if (pending == SSH_ERROR || pending == SSH_EOF || !ssh_channel_is_open(channel) ||
        ssh_channel_is_eof(channel) || !ssh_is_connected(m_session->ssh))
        return broken(QStringLiteral("closed"));
    if (pending > 0)
        return broken(QStringLiteral("unexpected data"));

    constexpr quint8 kRealPath = 16;
    constexpr quint8 kStatus = 101;
    constexpr quint8 kName = 104;
    constexpr quint32 kId = 0xfffffff0u;
    const QByteArray path = (m_homeFolder.isEmpty() ? QStringLiteral(".") : m_homeFolder).toUtf8();
    QByteArray packet;
    appendWord(&packet, quint32(1 + 4 + 4 + path.size()));
    packet.append(char(kRealPath));
    appendWord(&packet, kId);
    appendWord(&packet, quint32(path.size()));
    packet.append(path);
    if (ssh_channel_write(channel, packet.constData(), uint32_t(packet.size())) != packet.size())
        return broken(QStringLiteral("write failed"));

    const auto readExactly = [&](QByteArray *bytes, int count) {
        bytes->resize(count);
        int got = 0;
        while (got < count) {
            const int left = timeoutMs - int(waited.elapsed());
            if (left <= 0)
                return false;
            const int n =
                ssh_channel_read_timeout(channel, bytes->data() + got, uint32_t(count - got), 0, left);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    };
    QByteArray header;
    if (!readExactly(&header, 4))
        return broken(QStringLiteral("no answer in time"));
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    QByteArray body;
    if (length < 5 || length > 64 * 1024 || !readExactly(&body, int(length)))
        return broken(QStringLiteral("no answer in time"));
    const quint8 type = quint8(body.at(0));
    if ((type != kStatus && type != kName) || qFromBigEndian<quint32>(body.constData() + 1) != kId)
        return broken(QStringLiteral("an answer to something else"));
    return true;
}

bool SftpClient::disconnect()
{
    beginCall();
    resetSession();
    return true;
}

// --- RemoteClient ------------------------------------------------------------------------------------------

void SftpClient::setServer(const ServerOptions &options)
{
    m_serverHost = options.host;
    m_serverPort = options.port;
    setHttpProxy(options.proxyHost, options.proxyPort);
    setKnownHostsFile(options.knownHostsFile);
    setTrustedHostKey(options.trustedHostKey);
    setRecordTrustedHostKey(options.recordTrustedHostKey);
}

bool SftpClient::logIn(const QString &user, const QString &password, QString *home)
{
    m_homeFolder.clear();
    m_credentialsAccepted = false;
    if (!authenticatePassword(user, password))
        return false;
    if (!initializeSftp()) {
        m_credentialsAccepted = true;
        return false;
    }
    QString resolved;
    if (realPath(QStringLiteral("."), &resolved))
        m_homeFolder = resolved;
    *home = m_homeFolder;
    return true;
}

std::optional<QString> SftpClient::untrustedHostKey() const
{
    if (!m_hostKeyUntrusted)
        return std::nullopt;
    return m_hostKeyFingerprint;
}

bool SftpClient::listFolder(const QString &folder, QList<RemoteEntry> *entries)
{
    entries->clear();
    int handle = 0;
    if (!openDir(folder, &handle))
        return false;
    QList<SftpEntry> listed;
    const bool read = readDir(handle, &listed);
    const QString error = m_lastError;
    closeHandle(handle);
    for (const SftpEntry &entry : std::as_const(listed)) {
        entries->append({entry.name, entry.size, entry.isDirectory, entry.isSymbolicLink, entry.owner,
                         entry.group, entry.permissions, entry.lastModified});
    }
    if (!read) {
        m_lastError = error;
        return false;
    }
    return true;
}

bool SftpClient::makeFolders(const QStringList &planLines, QStringList *made)
{
    m_folderRefused = false;
    QString firstError;
    for (const QString &line : planLines) {
        // The path is all that follows the first comma: a folder's name may hold commas.
        if (!line.startsWith(QLatin1String("d,")))
            continue;
        QString folder = line.mid(2);
        while (folder.contains(QLatin1String("//")))
            folder.replace(QLatin1String("//"), QLatin1String("/"));
        if (folder.isEmpty())
            continue;
        if (createDir(folder)) {
            if (made)
                made->append(QDir::cleanPath(folder));
            continue;
        }
        const QString createError = m_lastError;
        const bool there =
            m_session && m_session->sftp && sftp_get_error(m_session->sftp) == SSH_FX_FILE_ALREADY_EXISTS;
        // A folder that is there already is what the plan wants.
        int handle = 0;
        if (openDir(folder, &handle)) {
            closeHandle(handle);
            continue;
        }
        // Where the folder is there but may not be read (written to only), that is the reason.
        if (firstError.isEmpty() && there)
            firstError = QStringLiteral("the folder \"%1\" cannot be read: %2").arg(folder, m_lastError);
        if (firstError.isEmpty())
            firstError = QStringLiteral("the folder \"%1\" could not be made: %2").arg(folder, createError);
    }
    if (firstError.isEmpty())
        return true;
    // Every failure so far was a status the server sent: the session stands.
    m_folderRefused = isReusable();
    return fail(firstError);
}

bool SftpClient::planRemoval(const QString &folder, int depth, QList<Removal> *steps)
{
    if (depth > 64)
        return fail(QStringLiteral("folder tree too deep to delete"));
    QList<RemoteEntry> entries;
    if (!listFolder(folder, &entries))
        return false;
    if (const auto unplain = firstUnplainName(entries))
        return fail(unplainNameRefusal(*unplain, folder));
    for (const RemoteEntry &entry : std::as_const(entries)) {
        const QString path = joinRemotePath(folder, entry.name);
        // Links are removed as links; the walk never goes through one.
        const bool folderEntry = entry.isDirectory && !entry.isSymbolicLink;
        if (folderEntry && !planRemoval(path, depth + 1, steps))
            return false;
        steps->append({path, folderEntry});
    }
    return true;
}

bool SftpClient::removeTree(const QString &folder)
{
    QList<Removal> steps;
    if (!planRemoval(folder, 0, &steps))
        return false;
    for (const Removal &step : std::as_const(steps)) {
        if (!(step.folder ? removeDir(step.path) : removeFile(step.path)))
            return false;
    }
    return removeDir(folder);
}

// What is under a name: nothing, a plain file, something else, or unknown (the look failed).
SftpClient::Entry SftpClient::entryAt(const QString &path)
{
    sftp_attributes attributes = sftp_lstat(m_session->sftp, path.toUtf8().constData());
    if (!attributes)
        return sftp_get_error(m_session->sftp) == SSH_FX_NO_SUCH_FILE ? Entry::Missing : Entry::Unknown;
    const bool plain = attributes->type == SSH_FILEXFER_TYPE_REGULAR;
    sftp_attributes_free(attributes);
    return plain ? Entry::File : Entry::Other;
}

// A file with nothing to protect under its name goes up under that name; what a failed upload left there
// goes again.
bool SftpClient::putNewFile(const QString &remotePath, const QString &localPath)
{
    if (uploadFile(remotePath, localPath))
        return true;
    const QString error = m_lastError;
    if (!aborted())
        removeFile(remotePath);
    return fail(error);
}

// On a session where a rename was refused: the file goes up under its own name where that risks nothing
// (no live file and no copy of one aside) or where the user chose to replace files in place. Empty when
// it is left to a rename. `temporaryPath`, when given, holds a whole copy whose rename was just refused
// with `refusal`: with the live name empty and its copy aside, the file then fails.
std::optional<bool> SftpClient::putWithoutRename(const QString &localPath, const QString &remotePath,
                                                 const QString &aside, const QString &temporaryPath,
                                                 const QString &refusal)
{
    const Entry live = entryAt(remotePath);
    const Entry copy = live == Entry::Missing ? entryAt(aside) : Entry::Missing;
    if (live == Entry::Unknown || copy == Entry::Unknown || live == Entry::Other) {
        if (temporaryPath.isEmpty())
            return std::nullopt;
        removeFile(temporaryPath);
        return fail(QStringLiteral("the server refused to rename \"%1\" (%2)").arg(temporaryPath, refusal));
    }
    const bool nothingToProtect = live == Entry::Missing && copy == Entry::Missing;
    if (!nothingToProtect && !m_replaceInPlace) {
        if (live == Entry::File)
            return std::nullopt;
        noteMovedAsideFile(serverKey(), {remotePath, aside, localPath});
        // The live name is empty while its copy waits aside: only a rename may bring a whole file there,
        // and this session has seen one refused. Where that refusal may have passed, the rename is tried.
        if (temporaryPath.isEmpty() && !m_session->renamesForbidden)
            return std::nullopt;
        const QString why =
            renameRefusal(temporaryPath, remotePath, refusal.isEmpty() ? m_session->renameRefusal : refusal);
        if (!temporaryPath.isEmpty())
            removeFile(temporaryPath);
        return fail(why + QStringLiteral("; ") + missingLiveFileText(remotePath, aside));
    }
    if (!temporaryPath.isEmpty()) {
        removeFile(temporaryPath);
        m_session->refusedAfterInPlaceChosen = m_session->refusedAfterInPlaceChosen || m_replaceInPlace;
    }
    if (nothingToProtect)
        return putNewFile(remotePath, localPath);
    if (!writeInPlace(remotePath, localPath))
        return false;
    // The live file is whole again: its copy aside is not needed.
    if (copy == Entry::File)
        removeFile(aside);
    return true;
}

bool SftpClient::putFileAtomically(const QString &localPath, const QString &remotePath,
                                   const QString &temporaryPath, QString *note)
{
    if (!placeFile(localPath, remotePath, temporaryPath, note))
        return false;
    // The name holds the whole file now, on this server: no record of a cut write or a copy aside stands.
    forgetIncompleteLiveFile(serverKey(), remotePath);
    forgetMovedAsideFile(serverKey(), remotePath);
    return true;
}

QString SftpClient::serverKey() const
{
    return netkit::serverKey(m_user, m_host, m_port);
}

bool SftpClient::placeFile(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                           QString *note)
{
    const QString aside = asidePath(remotePath, temporaryPath);
    // After the user chose to replace files in place, a file tries the rename too and is written in place
    // only where its rename is refused; once that happened, later files go in place at once.
    if (m_session && !m_replaceInPlace)
        m_session->refusedAfterInPlaceChosen = false;
    if (m_session && m_session->renameRefused &&
        (!m_replaceInPlace || m_session->refusedAfterInPlaceChosen)) {
        if (const std::optional<bool> placed = putWithoutRename(localPath, remotePath, aside))
            return *placed;
    }
    if (!uploadFile(temporaryPath, localPath)) {
        // The clean-up's own result must not hide why the upload failed.
        const QString error = m_lastError;
        if (!aborted())
            removeFile(temporaryPath);
        return fail(error);
    }
    // Only a status of the server is a refusal; without one the connection failed.
    const auto refused = [this](int status) {
        return !aborted() && status > SSH_FX_OK && status != SSH_FX_NO_CONNECTION &&
               status != SSH_FX_CONNECTION_LOST;
    };
    int status = -1;
    if (replacingRename(temporaryPath, remotePath, &status))
        return true;
    if (!refused(status))
        return false;
    QString refusal = m_lastError;
    // A file busy for a moment is often free again at once; a server that refuses to rename onto an
    // existing name (SFTP version 3 without the replacing rename) is not asked twice.
    if (status != SSH_FX_OP_UNSUPPORTED && !m_session->replaceRefused) {
        if (replacingRename(temporaryPath, remotePath, &status))
            return true;
        if (!refused(status))
            return false;
        refusal = m_lastError;
    }
    if (status == SSH_FX_OP_UNSUPPORTED) {
        // This server renames nothing at all: the file goes up under its own name, over the live file
        // where there is one.
        *note = QStringLiteral("the server refused to rename \"%1\" (%2); sent under its own name instead")
                    .arg(temporaryPath, refusal);
        removeFile(temporaryPath);
        return writeInPlace(remotePath, localPath);
    }
    m_session->renameRefused = true;
    m_session->renameRefusal = refusal;
    if (const std::optional<bool> placed =
            putWithoutRename(localPath, remotePath, aside, temporaryPath, refusal))
        return *placed;
    // The live file moves aside rather than going, and comes back when its replacement cannot take its
    // place. Only a file moves aside: a folder in the way is the user's. An older copy aside is obsolete
    // while the live file is there.
    if (entryAt(aside) == Entry::File)
        removeFile(aside);
    if (rename(remotePath, aside)) {
        noteMovedAsideFile(serverKey(), {remotePath, aside, localPath});
        if (rename(temporaryPath, remotePath)) {
            forgetMovedAsideFile(serverKey(), remotePath);
            // Only a plain rename says that the server will not rename onto an existing name.
            if (sftp_extension_supported(m_session->sftp, kPosixRename, "1") != 1)
                m_session->replaceRefused = true;
            if (!removeFile(aside))
                *note = QStringLiteral("the replaced file stays as \"%1\" (%2)").arg(aside, m_lastError);
            return true;
        }
        // The live file has just been renamed aside: the refusal is about this name.
        const QString error = renameIntoPlaceRefusedText(QFileInfo(remotePath).fileName(), m_lastError);
        if (!rename(aside, remotePath)) {
            const QString putBack = m_lastError;
            removeFile(temporaryPath);
            return fail(error + QStringLiteral("; it could not be put back (%1): ").arg(putBack) +
                        missingLiveFileText(remotePath, aside));
        }
        forgetMovedAsideFile(serverKey(), remotePath);
        removeFile(temporaryPath);
        return fail(error + QStringLiteral("; the published file was kept"));
    }
    // The file fails alone and is tried again later; its live copy stays as it was.
    const QString why = renameRefusal(temporaryPath, remotePath, refusal);
    removeFile(temporaryPath);
    return fail(why);
}

// Whether this server renames nothing: only when a lasting refusal meets a rename of the whole copy just
// sent onto a free name beside it that is refused too. A refusal that passes (a file another process holds
// open), or one the probe shows to be about the name, says nothing about the server.
bool SftpClient::renamesForbidden(const QString &temporaryPath, const QString &remotePath,
                                  const QString &refusal)
{
    if (m_session->renamesForbidden || temporaryPath.isEmpty() || isPassingRefusal(refusal))
        return m_session->renamesForbidden;
    // A server that renamed in this session renames: the refusal is about this file or its name.
    if (m_session->renameWorked)
        return false;
    const QString error = m_lastError;
    // A fresh name each time, and one seen free: a folder or a rule on one name says nothing of the rest.
    const QString probe = renameProbePath(remotePath, temporaryPath, freshProbeToken());
    if (entryAt(probe) != Entry::Missing) {
        m_lastError = error;
        return false;
    }
    const bool renamed = rename(temporaryPath, probe);
    const int status = renamed ? SSH_FX_OK : sftp_get_error(m_session->sftp);
    const QString reply = m_lastError;
    // Back under the name the caller cleans up.
    if (renamed && !rename(probe, temporaryPath))
        removeFile(probe);
    m_lastError = error;
    m_session->renamesForbidden = !renamed && !aborted() && status > SSH_FX_OK &&
                                  status != SSH_FX_NO_CONNECTION && status != SSH_FX_CONNECTION_LOST &&
                                  !isPassingRefusal(reply);
    return m_session->renamesForbidden;
}

QString SftpClient::renameRefusal(const QString &temporaryPath, const QString &remotePath,
                                  const QString &refusal)
{
    const QString name = QFileInfo(remotePath).fileName();
    return renamesForbidden(temporaryPath, remotePath, refusal) ? renamesRefusedText(name, refusal)
                                                                : renameIntoPlaceRefusedText(name, refusal);
}

} // namespace netkit
