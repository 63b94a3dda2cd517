#include "netkit/FtpClient.h"

#include "netkit/FailureKind.h"
#include "netkit/Probe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace netkit {

struct FtpClient::VerifyState
{
    QByteArray host;
    QByteArray pinnedSha256; // empty when nothing is pinned
    bool failed = false;
    QString reason;
    QByteArray leafDer;
};

struct FtpClient::Handle
{
    CURL *curl = nullptr;
    // Our own multi handle drives each request (see performOnMulti) and keeps the control connection
    // between requests.
    CURLM *multi = nullptr;
    // Guards `multi` against abortCurrent() on another thread while disconnect() replaces it.
    std::mutex multiMutex;
    int blindWaits = 0;
    int lateReplies = 0;
    // The connection connectOnly() opened, until the log-in's request takes it over as its control
    // connection; the socket that request was given.
    int pendingSocket = -1;
    int handedOverSocket = -1;
    // The control connection the latest request left in libcurl's cache.
    curl_socket_t controlSocket = CURL_SOCKET_BAD;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString lastReply; // last complete server reply line of the latest request
    // Every line the server answers while set, continuation lines included, as sent, up to a listing's
    // limits; past them the request fails and `replyLinesOverflowed` says so.
    QStringList *replyLines = nullptr;
    qint64 replyBytes = 0;
    bool replyLinesOverflowed = false;
    int lastReplyCode = 0;
    // The server opened the latest request's data transfer (125/150): an upload may have left a file.
    bool transferOpened = false;
    // A reply of the latest request said its output was cut short (pure-ftpd: "Output truncated to 2000
    // matches").
    bool outputTruncated = false;
    // The latest request got a 230: the server took the user name and password.
    bool loggedIn = false;
    // The latest request sends a file over a plain control connection.
    bool plainUpload = false;
    // The latest request's connection broke without a refusal.
    bool connectionLost = false;
    // The latest request went once more on a new connection after its kept one died unanswered.
    bool repeated = false;
    // The last command the latest request sent, where it asked for that (Request::noteCommands).
    QString lastCommand;
};

struct FtpClient::Request
{
    QByteArray url;
    bool noBody = false;
    // The file goes by its absolute path, without changing folders first: a run of files from several
    // folders then costs no CWD per file.
    bool noCwd = false;
    QStringList quote;
    QStringList postQuote;
    QByteArray customRequest;
    QFile *uploadSource = nullptr;
    QFile *downloadTarget = nullptr;
    qint64 downloadLimit = -1; // bytes; -1 for none
    qint64 downloaded = 0;
    QByteArray *body = nullptr;
    // A listing's body: what it may hold, and which limit it passed.
    bool bodyIsListing = false;
    std::optional<ListingExcess> bodyExcess;
    // Straight to RETR, without libcurl's SIZE before it.
    bool skipSize = false;
    bool verifyFailed = false;
    // Keep the last command sent: where the connection breaks before its reply, the caller can look
    // whether the server carried it out.
    bool noteCommands = false;
};

namespace {

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int verifyStateIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QByteArray sha256Of(X509 *cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray derOf(X509 *cert)
{
    unsigned char *der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0)
        return QByteArray();
    QByteArray out(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return out;
}

// Accepts a chain that the system store trusts and that names the host, or a leaf whose fingerprint the
// user pinned; anything else ends the handshake and is remembered for the trust prompt.
int verifyPeer(int preverifyOk, X509_STORE_CTX *store)
{
    SSL *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl)
        return 0;
    auto *state =
        static_cast<FtpClient::VerifyState *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), verifyStateIndex()));
    if (!state)
        return preverifyOk;
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    if (!state->pinnedSha256.isEmpty() && sha256Of(leaf) == state->pinnedSha256) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    if (!preverifyOk) {
        state->failed = true;
        state->reason = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
        state->leafDer = derOf(leaf);
        return 0;
    }
    if (X509_STORE_CTX_get_error_depth(store) == 0) {
        const bool isIp = !QHostAddress(QString::fromLatin1(state->host)).isNull();
        const int match =
            isIp ? X509_check_ip_asc(leaf, state->host.constData(), 0)
                 : X509_check_host(leaf, state->host.constData(), size_t(state->host.size()), 0, nullptr);
        if (match != 1) {
            state->failed = true;
            state->reason = QStringLiteral("the certificate does not name this host");
            state->leafDer = derOf(leaf);
            X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
            return 0;
        }
    }
    return 1;
}

// The system's trusted certificates, parsed once for the process. libcurl keeps its parsed bundle per
// multi handle, and every client has its own: each log-in read the whole bundle again (tens of ms).
X509_STORE *systemCertificateStore()
{
    static X509_STORE *const store = [] {
        X509_STORE *loaded = X509_STORE_new();
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        if (!info || !info->cainfo || X509_STORE_load_file(loaded, info->cainfo) != 1)
            X509_STORE_set_default_paths(loaded);
        return loaded;
    }();
    return store;
}

CURLcode configureTls(CURL *, void *sslContext, void *userData)
{
    auto *ctx = static_cast<SSL_CTX *>(sslContext);
    SSL_CTX_set1_cert_store(ctx, systemCertificateStore());
    SSL_CTX_set_ex_data(ctx, verifyStateIndex(), userData);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyPeer);
    return CURLE_OK;
}

size_t collectReply(char *data, size_t size, size_t count, void *userData)
{
    auto *handle = static_cast<FtpClient::Handle *>(userData);
    QString raw = QString::fromUtf8(data, int(size * count));
    while (raw.endsWith(QLatin1Char('\n')) || raw.endsWith(QLatin1Char('\r')))
        raw.chop(1);
    if (handle->replyLines) {
        handle->replyBytes += qint64(size * count);
        if (handle->replyLines->size() >= ListingLimits::maxLines ||
            handle->replyBytes > ListingLimits::maxBytes) {
            handle->replyLinesOverflowed = true;
            return 0;
        }
        handle->replyLines->append(raw);
    }
    const QString line = raw.trimmed();
    if (line.contains(QLatin1String("truncated"), Qt::CaseInsensitive))
        handle->outputTruncated = true;
    // The last line of a reply is "NNN text"; continuation lines are "NNN-text" or free text.
    if (line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit() &&
        (line.size() == 3 || line.at(3) == QLatin1Char(' '))) {
        handle->lastReply = line;
        handle->lastReplyCode = line.left(3).toInt();
        if (handle->lastReplyCode == 125 || handle->lastReplyCode == 150)
            handle->transferOpened = true;
        if (handle->lastReplyCode == 230)
            handle->loggedIn = true;
    }
    return size * count;
}

// Commands as they leave, so that the one a lost connection left unanswered is known. The password is
// never kept.
int noteCommand(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    auto *handle = static_cast<FtpClient::Handle *>(userData);
    const QString line = QString::fromUtf8(data, int(size)).trimmed();
    handle->lastCommand = line.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive) ? QString() : line;
    return 0;
}

// Where a download goes, and how much of it may come.
struct DownloadSink
{
    QFile *file = nullptr;
    qint64 limit = -1;
    qint64 *received = nullptr;
};

size_t writeToFile(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<DownloadSink *>(userData);
    QFile *file = sink->file;
    const qint64 length = qint64(size * count);
    *sink->received += length;
    if (sink->limit >= 0 && *sink->received > sink->limit)
        return 0;
    if (!file->isOpen() && !file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    return size_t(file->write(data, length));
}

// Where a listing or another answer in memory goes; a listing stops at its limits.
struct BodySink
{
    QByteArray *body = nullptr;
    bool limited = false;
    qint64 lines = 0;
    std::optional<ListingExcess> *excess = nullptr;
};

size_t writeToBuffer(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<BodySink *>(userData);
    const qint64 length = qint64(size * count);
    if (sink->limited) {
        sink->lines += std::count(data, data + length, '\n');
        if (sink->body->size() + length > ListingLimits::maxBytes)
            *sink->excess = ListingExcess::Bytes;
        else if (sink->lines > ListingLimits::maxLines)
            *sink->excess = ListingExcess::Lines;
        if (*sink->excess)
            return 0;
    }
    sink->body->append(data, length);
    return size_t(length);
}

// A libcurl command list over storage of its own, built in one pass: curl_slist_append() walks the whole
// list for each command it adds, which held a removal of 100,000 names for minutes before it began.
class CommandList
{
public:
    explicit CommandList(const QStringList &commands)
    {
        m_bytes.reserve(commands.size());
        for (const QString &command : commands)
            m_bytes << command.toUtf8();
        m_nodes.resize(size_t(m_bytes.size()));
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            m_nodes[i].data = m_bytes[qsizetype(i)].data();
            m_nodes[i].next = i + 1 < m_nodes.size() ? &m_nodes[i + 1] : nullptr;
        }
    }
    CommandList(const CommandList &) = delete;
    CommandList &operator=(const CommandList &) = delete;

    curl_slist *head() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }

private:
    QList<QByteArray> m_bytes;
    std::vector<curl_slist> m_nodes;
};

// libcurl finds each command of a list by walking it from the start, so a long run of commands goes in
// requests of this many: the walks stay short, and a cancel is seen between requests as well.
constexpr int kCommandsPerRequest = 500;

size_t readFromFile(char *buffer, size_t size, size_t count, void *userData)
{
    const qint64 read = static_cast<QFile *>(userData)->read(buffer, qint64(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

struct ProgressContext
{
    std::atomic_bool *abort;
    const std::atomic_bool *cancel;
    const std::function<void(qint64, qint64)> *progress;
};

// The log-in's control connection is the one connectOnly() opened: a second one would cost another
// connect, and a server with a low limit per address counts the first until it has closed it.
curl_socket_t openSocket(void *userData, curlsocktype purpose, curl_sockaddr *address)
{
    auto *handle = static_cast<FtpClient::Handle *>(userData);
    if (purpose == CURLSOCKTYPE_IPCXN && handle->pendingSocket >= 0) {
        handle->handedOverSocket = handle->pendingSocket;
        handle->pendingSocket = -1;
        const int flags = ::fcntl(handle->handedOverSocket, F_GETFL, 0);
        ::fcntl(handle->handedOverSocket, F_SETFL, flags | O_NONBLOCK);
        return handle->handedOverSocket;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int socketOptions(void *userData, curl_socket_t socket, curlsocktype)
{
    const auto *handle = static_cast<FtpClient::Handle *>(userData);
    return socket == handle->handedOverSocket ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
}

// How long a connection that libcurl closes after a failed upload is given for the server's reply.
constexpr int kStandingReplyWaitMs = 500;

// libcurl closes the control connection unread once an upload's data connection broke ("Connection reset
// by peer"), though the server said why on it first: "451 Failure writing to local file." of a failing
// disk. Whatever reply stands there is read before the socket goes. The data connection of an upload
// carries nothing to read, and one the server broke answers at once.
void readStandingReply(FtpClient::Handle *handle, curl_socket_t socket)
{
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, kStandingReplyWaitMs) != 1 || !(ready.revents & POLLIN))
        return;
    char buffer[4096];
    const ssize_t length = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (length <= 0)
        return;
    const QStringList lines = QString::fromUtf8(buffer, int(length)).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.size() >= 4 && line.at(3) == QLatin1Char(' ') && line.left(3).toInt() >= 400) {
            handle->lastReply = line;
            handle->lastReplyCode = line.left(3).toInt();
        }
    }
}

int closeSocket(void *userData, curl_socket_t socket)
{
    auto *handle = static_cast<FtpClient::Handle *>(userData);
    // Only a connection that broke under way: a cancel or a local failure waits for nothing.
    const bool broken = std::strncmp(handle->errorBuffer, "Send failure", 12) == 0 ||
                        std::strncmp(handle->errorBuffer, "Recv failure", 12) == 0;
    if (handle->plainUpload && broken && handle->lastReplyCode < 400)
        readStandingReply(handle, socket);
    return ::close(socket);
}

void closePendingSocket(FtpClient::Handle *handle)
{
    if (handle->pendingSocket >= 0)
        ::close(handle->pendingSocket);
    handle->pendingSocket = -1;
}

int onProgress(void *userData, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
               curl_off_t uploaded)
{
    auto *context = static_cast<ProgressContext *>(userData);
    if (context->abort->load() || (context->cancel && context->cancel->load()))
        return 1;
    if (*context->progress) {
        if (uploadTotal > 0 || uploaded > 0)
            (*context->progress)(qint64(uploaded), qint64(uploadTotal));
        else if (downloadTotal > 0 || downloaded > 0)
            (*context->progress)(qint64(downloaded), qint64(downloadTotal));
    }
    return 0;
}

// The longest single wait while libcurl names sockets but no timer of its own; a cancel ends it early
// (abortCurrent() wakes it).
constexpr int kIdleWaitMs = 1000;
// Rounds driven again at once while libcurl names nothing to wait on, before waiting a little instead.
constexpr int kImmediateRounds = 3;
constexpr int kBlindWaitMs = 10;
// Under TLS a reply can sit in the TLS layer's buffer, already read from its socket, while libcurl waits on
// the sockets and a timer of 200 ms or more: FTPS control replies then came 0.2 s to 1 s late, now and then
// several times per file. Waits stay this short there.
constexpr int kTlsWaitMs = 5;
// Wakes in a row by the control connection before libcurl is taken to be not reading it yet.
constexpr int kControlWakesUntaken = 3;

// Files up to this size that are surely new in their folder go up under their own name, confirmed by one
// SIZE afterwards instead of a rename (two round trips) per file. Larger files keep the temporary name: the
// two round trips are nothing next to their transfer, and a cancel in the middle of one must not leave a
// cut-short file under its live name.
constexpr qint64 kDirectUploadMaxBytes = 256 * 1024;

// How long a folder's listing speaks for it. Uploads that follow a listing add their own names; only a
// name written by someone else in the meantime can make it wrong, so it is trusted for a short while only.
constexpr int kListingTrustMs = 60 * 1000;

// What this process last saw in remote folders, shared by every client of the same server and user: the
// names a listing showed (none for a folder a MKD has just made), and every name sent there since. A name
// absent from a fresh listing belongs to no live file, so an upload under it cannot cut one short.
// Names compare without case and in one Unicode form, as some servers store them.
class SeenFolders
{
public:
    static SeenFolders &instance()
    {
        static SeenFolders folders;
        return folders;
    }

    void remember(const QString &server, const QString &folder, const QStringList &names)
    {
        QMutexLocker locker(&m_mutex);
        dropExpired();
        Folder &seen = m_folders[keyOf(server, folder)];
        seen.names.clear();
        for (const QString &name : names)
            seen.names.insert(nameKey(name));
        seen.trustedUntil = QDeadlineTimer(kListingTrustMs);
    }

    // True when `path` was absent from a fresh listing of its folder; from now on it counts as present.
    bool claimIfAbsent(const QString &server, const QString &path)
    {
        QMutexLocker locker(&m_mutex);
        const auto folder = m_folders.find(keyOf(server, parentOf(path)));
        if (folder == m_folders.end() || folder->trustedUntil.hasExpired())
            return false;
        const QString name = nameKey(nameOf(path));
        if (folder->names.contains(name))
            return false;
        folder->names.insert(name);
        return true;
    }

    // True when `path` was absent from a fresh listing of its folder.
    bool isAbsent(const QString &server, const QString &path)
    {
        QMutexLocker locker(&m_mutex);
        const auto folder = m_folders.find(keyOf(server, parentOf(path)));
        return folder != m_folders.end() && !folder->trustedUntil.hasExpired() &&
               !folder->names.contains(nameKey(nameOf(path)));
    }

    // A name that may exist from now on.
    void add(const QString &server, const QString &path)
    {
        QMutexLocker locker(&m_mutex);
        const auto folder = m_folders.find(keyOf(server, parentOf(path)));
        if (folder != m_folders.end())
            folder->names.insert(nameKey(nameOf(path)));
    }

    // `path` may now be a folder with any content (a rename moved one there).
    void forgetBelow(const QString &server, const QString &path)
    {
        QMutexLocker locker(&m_mutex);
        const QString key = keyOf(server, path);
        for (auto it = m_folders.begin(); it != m_folders.end();) {
            if (it.key() == key || it.key().startsWith(key + QLatin1Char('/')))
                it = m_folders.erase(it);
            else
                ++it;
        }
    }

private:
    struct Folder
    {
        QSet<QString> names;
        QDeadlineTimer trustedUntil;
    };

    static QString keyOf(const QString &server, const QString &folder)
    {
        const QString clean = QDir::cleanPath(folder);
        return server + QLatin1Char('\n') + (clean == QLatin1String("/") ? QString() : clean);
    }
    static QString parentOf(const QString &path)
    {
        return QDir::cleanPath(path).section(QLatin1Char('/'), 0, -2);
    }
    static QString nameOf(const QString &path) { return QDir::cleanPath(path).section(QLatin1Char('/'), -1); }
    static QString nameKey(const QString &name)
    {
        return name.normalized(QString::NormalizationForm_C).toCaseFolded();
    }
    void dropExpired()
    {
        for (auto it = m_folders.begin(); it != m_folders.end();) {
            if (it->trustedUntil.hasExpired())
                it = m_folders.erase(it);
            else
                ++it;
        }
    }

    QMutex m_mutex;
    QHash<QString, Folder> m_folders;
};

// libcurl 7.88 sets up a passive data connection without starting its connect, and until it is driven
// again it names neither a socket nor a timer: a wait then lasts its full length, which is the 1 s stall
// of curl_easy_perform(), now and then once per file. Where nothing is named, the request is driven again
// at once instead of waiting.
// Under TLS, libcurl 7.88 waits only on the data connection while that one's TLS is not up, though it has
// sent a command (TYPE, STOR) whose reply comes on the control connection: the reply then waited for the
// next timed drive. `controlSocket` (the connection the previous request left, or none) is watched as
// well; when watching it only wakes the loop without libcurl taking what is there, it is left alone.
CURLcode performOnMulti(CURLM *multi, CURL *curl, int *blindWaits, int longestWaitMs,
                        curl_socket_t controlSocket = CURL_SOCKET_BAD, curl_socket_t *keptSocket = nullptr,
                        int *lateReplies = nullptr)
{
    const curl_socket_t knownControl = controlSocket;
    if (!multi)
        return curl_easy_perform(curl);
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    int idleRounds = 0;
    int controlWakes = 0;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        fd_set readSet;
        fd_set writeSet;
        fd_set errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        int highest = -1;
        curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &highest);
        long timeout = -1;
        curl_multi_timeout(multi, &timeout);
        if (highest < 0) {
            if (++idleRounds <= kImmediateRounds)
                continue;
            // Still nothing named (a name being resolved, or a socket beyond what fd_set holds): short
            // waits, never a long one.
            ++*blindWaits;
            timeout = timeout < 0 ? kBlindWaitMs : std::min<long>(timeout, kBlindWaitMs);
        } else {
            idleRounds = 0;
        }
        const int wait = timeout < 0 ? longestWaitMs : int(std::min<long>(timeout, longestWaitMs));
        int events = 0;
        bool controlWatched = knownControl != CURL_SOCKET_BAD && knownControl < FD_SETSIZE && highest >= 0 &&
                              FD_ISSET(knownControl, &readSet);
        // A connection libcurl has closed meanwhile would wake every poll at once.
        if (controlSocket != CURL_SOCKET_BAD && ::fcntl(controlSocket, F_GETFD) == -1)
            controlSocket = CURL_SOCKET_BAD;
        if (controlSocket != CURL_SOCKET_BAD && highest >= 0 && !FD_ISSET(controlSocket, &readSet) &&
            !FD_ISSET(controlSocket, &writeSet)) {
            controlWatched = true;
            curl_waitfd control{controlSocket, CURL_WAIT_POLLIN, 0};
            curl_multi_poll(multi, &control, 1, wait, &events);
            if (control.revents & ~CURL_WAIT_POLLIN)
                controlSocket = CURL_SOCKET_BAD;
            else if (control.revents)
                ++controlWakes;
            else
                controlWakes = 0;
            if (controlWakes > kControlWakesUntaken)
                controlSocket = CURL_SOCKET_BAD;
        } else {
            curl_multi_poll(multi, nullptr, 0, wait, &events);
        }
        // A reply found after a wait that watched for it came as the wait ended: it was not missed.
        if (events == 0 && lateReplies && !controlWatched && knownControl != CURL_SOCKET_BAD && wait > 0) {
            pollfd standing{knownControl, POLLIN, 0};
            if (::poll(&standing, 1, 0) == 1 && standing.revents == POLLIN)
                ++*lateReplies;
        }
    }
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    }
    if (keptSocket) {
        // Asked before the handle leaves the multi handle, whose cache keeps the connection.
        curl_socket_t active = CURL_SOCKET_BAD;
        if (result != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &active) != CURLE_OK)
            active = CURL_SOCKET_BAD;
        *keptSocket = active;
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

// Unix "ls -l" style lines, the form vsftpd, pyftpdlib and most servers answer LIST with.
bool parseListLine(const QString &line, const QDateTime &now, FtpEntry *entry)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([\\-dlbcps])([rwxsStT\\-]{9})\\S*\\s+\\d+\\s+(\\S+)\\s+(\\S+)\\s+(\\d+)\\s+([A-Za-z]{3})\\s+"
        "(\\d{1,2})\\s+(\\d{1,2}:\\d{2}|\\d{4})\\s(.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    const QChar type = match.captured(1).at(0);
    entry->isDirectory = type == QLatin1Char('d');
    entry->isSymbolicLink = type == QLatin1Char('l');
    entry->permissions = match.captured(2);
    entry->owner = match.captured(3);
    entry->group = match.captured(4);
    entry->size = match.captured(5).toLongLong();
    QString name = match.captured(9);
    if (entry->isSymbolicLink) {
        const int arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    entry->name = name;

    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (match.captured(6).compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    }
    const int day = match.captured(7).toInt();
    const QString yearOrTime = match.captured(8);
    entry->lastModified = QDateTime();
    if (month == 0)
        return true;
    if (yearOrTime.contains(QLatin1Char(':'))) {
        const QTime time = QTime::fromString(yearOrTime.rightJustified(5, QLatin1Char('0')), "hh:mm");
        // Without a year the server means the last twelve months.
        QDateTime stamp(QDate(now.date().year(), month, day), time, Qt::UTC);
        if (stamp > now.addDays(1))
            stamp = QDateTime(QDate(now.date().year() - 1, month, day), time, Qt::UTC);
        entry->lastModified = stamp;
    } else {
        entry->lastModified = QDateTime(QDate(yearOrTime.toInt(), month, day), QTime(0, 0), Qt::UTC);
    }
    return true;
}

// Where the name begins in an MS-DOS style line: IIS sets it in a fixed column 22 characters after the
// time (its AM or PM, or the minutes of a 24-hour time), with the size right-aligned before it and "<DIR>"
// padded out to it, so a name that begins with a blank keeps it there. Elsewhere one blank follows a size;
// after "<DIR>" the padding is all that can be told.
qsizetype dosNameStart(const QString &line, const QRegularExpressionMatch &match)
{
    constexpr qsizetype kNameAfterTime = 22;
    const qsizetype fieldEnd = match.capturedEnd(7);
    const qsizetype timeEnd = match.capturedLength(6) > 0 ? match.capturedEnd(6) : match.capturedEnd(5);
    if (timeEnd > 0) {
        const qsizetype column = timeEnd + kNameAfterTime;
        bool padded = fieldEnd < column && line.size() > column;
        for (qsizetype i = fieldEnd; padded && i < column; ++i)
            padded = line.at(i) == QLatin1Char(' ');
        if (padded)
            return column;
    }
    if (match.captured(7) != QLatin1String("<DIR>"))
        return fieldEnd + 1;
    qsizetype start = fieldEnd;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return start;
}

// MS-DOS style lines, the form Windows servers answer LIST with by default:
// "12-14-26  10:30AM       <DIR>          assets", "12-14-26  10:31AM                 1234 file.txt".
bool parseDosLine(const QString &line, FtpEntry *entry)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+"
                       "(<DIR>|[\\d,]+)\\s(.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    const QString name = line.mid(dosNameStart(line, match));
    if (name.isEmpty())
        return false;
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = match.captured(4).toInt();
    const QString half = match.captured(6).toUpper();
    if (half == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (half == QLatin1String("AM") && hour == 12)
        hour = 0;
    const QDate date(year, match.captured(1).toInt(), match.captured(2).toInt());
    const QTime time(hour, match.captured(5).toInt());
    entry->lastModified = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
    entry->isDirectory = match.captured(7) == QLatin1String("<DIR>");
    entry->isSymbolicLink = false;
    entry->size = entry->isDirectory ? 0 : QString(match.captured(7)).remove(QLatin1Char(',')).toLongLong();
    entry->owner.clear();
    entry->group.clear();
    entry->permissions.clear();
    entry->name = name;
    return true;
}

// Nine permission characters from an octal mode ("644").
QString permissionsFromMode(int mode)
{
    QString text;
    for (int shift = 6; shift >= 0; shift -= 3) {
        const int bits = (mode >> shift) & 7;
        text += QLatin1Char(bits & 4 ? 'r' : '-');
        text += QLatin1Char(bits & 2 ? 'w' : '-');
        text += QLatin1Char(bits & 1 ? 'x' : '-');
    }
    return text;
}

enum class MlsdLine { Entry, Skipped, Unread };

// One line of an MLSD answer: "type=file;size=156;modify=20071029155301;perm=r; music.mp3". The facts
// are exact, with one gap: most servers give a link the type of what it points to.
MlsdLine parseMlsdLine(const QString &line, FtpEntry *entry)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space < 0 || space + 1 >= line.size())
        return MlsdLine::Unread;
    QHash<QString, QString> facts;
    for (const QString &fact : line.left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = fact.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return MlsdLine::Unread;
        facts.insert(fact.left(equals).toLower(), fact.mid(equals + 1));
    }
    const QString type = facts.value(QStringLiteral("type")).toLower();
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return MlsdLine::Skipped;
    entry->name = line.mid(space + 1);
    entry->isDirectory = type == QLatin1String("dir");
    entry->isSymbolicLink =
        type.startsWith(QLatin1String("os.unix=slink")) || type.startsWith(QLatin1String("os.unix=symlink"));
    entry->size = facts.value(QStringLiteral("size"), facts.value(QStringLiteral("sizd"))).toLongLong();
    entry->owner = facts.value(QStringLiteral("unix.owner"), facts.value(QStringLiteral("unix.uid")));
    entry->group = facts.value(QStringLiteral("unix.group"), facts.value(QStringLiteral("unix.gid")));
    bool octal = false;
    const int mode = facts.value(QStringLiteral("unix.mode")).toInt(&octal, 8);
    if (octal) {
        entry->permissions = permissionsFromMode(mode);
    } else if (facts.contains(QStringLiteral("perm"))) {
        // What the logged-in user may do, so it stands for all three triples.
        const QString perm = facts.value(QStringLiteral("perm")).toLower();
        const bool read =
            entry->isDirectory ? perm.contains(QLatin1Char('l')) : perm.contains(QLatin1Char('r'));
        const bool write = entry->isDirectory
                               ? perm.contains(QLatin1Char('c')) || perm.contains(QLatin1Char('m'))
                               : perm.contains(QLatin1Char('w')) || perm.contains(QLatin1Char('a'));
        const bool enter = entry->isDirectory && perm.contains(QLatin1Char('e'));
        QString triple;
        triple += QLatin1Char(read ? 'r' : '-');
        triple += QLatin1Char(write ? 'w' : '-');
        triple += QLatin1Char(enter ? 'x' : '-');
        entry->permissions = triple.repeated(3);
    } else {
        entry->permissions.clear();
    }
    const QString modify = facts.value(QStringLiteral("modify")).section(QLatin1Char('.'), 0, 0);
    QDateTime stamp = QDateTime::fromString(modify, QStringLiteral("yyyyMMddHHmmss"));
    stamp.setTimeSpec(Qt::UTC);
    entry->lastModified = stamp.isValid() ? stamp : QDateTime();
    return MlsdLine::Entry;
}

struct Listing
{
    QList<FtpEntry> entries; // without "." and ".."
    QStringList names;
    int understood = 0;
    bool complete = true; // every line that is not blank or a "total" line was understood
    QString unread;       // the first line that was not understood
    // Every link is marked as one: a folder entry is a real folder, not a link to one.
    bool linksMarked = true;
    // More entries than a listing may hold: the rest was not read.
    bool tooManyEntries = false;
};

void addEntry(Listing *listing, const FtpEntry &entry)
{
    ++listing->understood;
    if (entry.name == QLatin1String(".") || entry.name == QLatin1String("..") || entry.name.isEmpty())
        return;
    if (listing->entries.size() >= ListingLimits::maxEntries) {
        listing->tooManyEntries = true;
        return;
    }
    listing->names << entry.name;
    listing->entries.append(entry);
}

void markUnread(Listing *listing, const QString &line)
{
    if (listing->complete)
        listing->unread = line;
    listing->complete = false;
}

Listing readListing(const QStringList &lines)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Listing listing;
    for (const QString &line : lines) {
        if (listing.tooManyEntries)
            break;
        FtpEntry entry;
        if (parseListLine(line, now, &entry)) {
            addEntry(&listing, entry);
        } else if (parseDosLine(line, &entry)) {
            // A Windows server shows no links as such.
            listing.linksMarked = false;
            addEntry(&listing, entry);
        } else if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("total "))) {
            markUnread(&listing, line);
        }
    }
    return listing;
}

Listing readMlsd(const QStringList &lines)
{
    Listing listing;
    listing.linksMarked = false;
    for (const QString &line : lines) {
        if (listing.tooManyEntries)
            break;
        FtpEntry entry;
        switch (line.trimmed().isEmpty() ? MlsdLine::Skipped : parseMlsdLine(line, &entry)) {
        case MlsdLine::Entry:
            addEntry(&listing, entry);
            break;
        case MlsdLine::Skipped:
            break;
        case MlsdLine::Unread:
            markUnread(&listing, line);
            break;
        }
    }
    return listing;
}

// Some servers give a placeholder for a reply's reason (pyftpdlib on a full disk: "426 None; transfer
// aborted."). The code stays first, where callers read it; the placeholder goes, and a reply left with
// nothing to say says so.
QString readableReply(const QString &reply)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{3})[ -]\\s*(?:(?:none|null|\\(null\\)|nil|undefined)(?:[;:,.]\\s*|$))?(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(reply);
    if (!match.hasMatch()) {
        if (reply.size() == 3 && reply.at(0).isDigit())
            return reply + QStringLiteral(" (the server gave no reason)");
        return reply;
    }
    const QString rest = match.captured(2).trimmed();
    if (rest == reply.mid(4).trimmed())
        return reply;
    return match.captured(1) + QLatin1Char(' ') +
           (rest.isEmpty() ? QStringLiteral("(the server gave no reason)")
                           : rest + QStringLiteral(" (the server gave no reason)"));
}

// 504 refuses the command's argument ("not implemented for that parameter"), not the command itself.
bool isUnknownCommandReply(int code)
{
    return code == 500 || code == 502;
}

} // namespace

FtpClient::FtpClient() : m_handle(std::make_unique<Handle>()), m_verify(std::make_unique<VerifyState>())
{
    initialiseCurl();
    m_handle->curl = curl_easy_init();
    m_handle->multi = curl_multi_init();
}

FtpClient::~FtpClient()
{
    closePendingSocket(m_handle.get());
    if (m_handle->curl)
        curl_easy_cleanup(m_handle->curl);
    if (m_handle->multi)
        curl_multi_cleanup(m_handle->multi);
}

void FtpClient::setHttpProxy(const QString &host, int port, const QString &user, const QString &password)
{
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

void FtpClient::setTrustedCertificate(const QSslCertificate &certificate)
{
    m_verifyPin = certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

void FtpClient::abortCurrent()
{
    m_abort = true;
    std::lock_guard<std::mutex> locker(m_handle->multiMutex);
    if (m_handle->multi)
        curl_multi_wakeup(m_handle->multi);
}

int FtpClient::blindWaits() const
{
    return m_handle->blindWaits;
}

int FtpClient::lateReplies() const
{
    return m_handle->lateReplies;
}

void FtpClient::beginCall()
{
    m_abort = false;
    m_lastError.clear();
}

void FtpClient::setError(const QString &text)
{
    m_lastError = text;
}

bool FtpClient::refuseName(const QString &name)
{
    if (hasLineBreak(name)) {
        setError(QStringLiteral("the name contains a line break"));
        return true;
    }
    return false;
}

QByteArray FtpClient::urlFor(const QString &absolutePath, bool folder) const
{
    QByteArray url = m_tls == FtpTls::Implicit ? "ftps://" : "ftp://";
    const QHostAddress address(m_host);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        url += '[' + m_host.toLatin1() + ']';
    else
        url += QUrl::toAce(m_host);
    url += ':' + QByteArray::number(m_port) + '/';
    // "%2F" makes the path absolute, so each request is independent of the folder curl left the server in.
    url += "%2F";
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            url += '/';
        url += QUrl::toPercentEncoding(parts.at(i));
    }
    if (folder)
        url += '/';
    return url;
}

bool FtpClient::connectOnly()
{
    beginCall();
    m_certificateUntrusted = false;
    m_peerCertificate = QSslCertificate();
    closePendingSocket(m_handle.get());
    const bool viaProxy = !m_proxyHost.isEmpty();
    QString error;
    if (viaProxy) {
        if (!probeTcp(m_proxyHost, m_proxyPort, m_timeouts.connectSeconds * 1000, m_abort, &error)) {
            setError(error);
            return false;
        }
        return true;
    }
    m_handle->pendingSocket = openTcp(m_host, m_port, m_timeouts.connectSeconds * 1000, m_abort, &error);
    if (m_handle->pendingSocket < 0) {
        setError(error);
        return false;
    }
    return true;
}

bool FtpClient::perform(Request &request)
{
    CURL *curl = m_handle->curl;
    if (!curl) {
        setError(QStringLiteral("the FTP client could not be created"));
        return false;
    }
    if (isUnresolvableHost(m_host)) {
        setError(QStringLiteral("host not found"));
        return false;
    }
    if (m_abort || (m_cancel && m_cancel->load())) {
        setError(QStringLiteral("aborted"));
        return false;
    }
    curl_easy_reset(curl);
    m_handle->errorBuffer[0] = '\0';
    m_handle->lastReply.clear();
    m_handle->lastReplyCode = 0;
    m_handle->transferOpened = false;
    m_handle->outputTruncated = false;
    m_handle->loggedIn = false;
    m_handle->plainUpload = request.uploadSource && m_tls == FtpTls::None;
    m_handle->connectionLost = false;
    m_handle->repeated = false;
    m_handle->lastCommand.clear();
    *m_verify = VerifyState{m_host.toUtf8(), m_verifyPin, false, QString(), QByteArray()};
    request.downloaded = 0;
    DownloadSink sink{request.downloadTarget, request.downloadLimit, &request.downloaded};
    request.bodyExcess.reset();
    BodySink bodySink{request.body, request.bodyIsListing, 0, &request.bodyExcess};
    m_handle->replyBytes = 0;
    m_handle->replyLinesOverflowed = false;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD,
                     long(request.noCwd ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_timeouts.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, long(m_timeouts.replySeconds));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(m_timeouts.connectSeconds) * 1000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_timeouts.stallSeconds));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, m_handle.get());
    ProgressContext progress{&m_abort, m_cancel, &m_progress};
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    if (request.noteCommands) {
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, noteCommand);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, m_handle.get());
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    if (m_passive) {
        // Data connections go to the control connection's address, whatever the PASV reply says.
        curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    } else {
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    }
    if (m_tls != FtpTls::None) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // Servers that insist on data connections resuming the control connection's TLS session (proftpd
        // by default) refuse most data connections under TLS 1.3, whose tickets are single-use and come
        // anew on every connection; under TLS 1.2 the control connection's session id serves them all.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
        // libcurl loads no certificates: configureTls() hands every connection the process's parsed store.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        // The host name is checked in verifyPeer(), where a pinned certificate may stand in for it.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, configureTls);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, m_verify.get());
    }
    // Only the settings decide about a proxy, never the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (m_proxyHost.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    } else {
        const QByteArray proxy = "http://" + QUrl::toAce(m_proxyHost) + ':' + QByteArray::number(m_proxyPort);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!m_proxyUser.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_proxyUser.toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_proxyPassword.toUtf8().constData());
        }
    }

    CommandList quoteList(request.quote);
    CommandList postQuoteList(request.postQuote);
    curl_slist *quote = quoteList.head();
    curl_slist *postQuote = postQuoteList.head();
    if (quote)
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    if (postQuote)
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, postQuote);
    if (!request.customRequest.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.customRequest.constData());
    if (request.noBody)
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (request.uploadSource) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, request.uploadSource);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.uploadSource->size()));
    } else if (request.downloadTarget) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        if (request.skipSize)
            curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    } else if (request.body) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodySink);
    }

    // Every request, since a connection keeps the callback of the request that opened it.
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, m_handle.get());
    if (m_handle->pendingSocket >= 0) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, m_handle.get());
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, socketOptions);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, m_handle.get());
    }
    const bool tls = m_tls != FtpTls::None;
    const auto run = [&] {
        return performOnMulti(m_handle->multi, curl, &m_handle->blindWaits, tls ? kTlsWaitMs : kIdleWaitMs,
                              tls ? m_handle->controlSocket : CURL_SOCKET_BAD, &m_handle->controlSocket,
                              &m_handle->lateReplies);
    };
    CURLcode code = run();
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    // A kept connection the server closed meanwhile (after a refusal, or idle too long) fails before a
    // word comes back; nothing was done on it, so the request goes once more on a new connection.
    if ((code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) &&
        connects == 0 && m_handle->lastReply.isEmpty() && request.downloaded == 0 && !m_abort &&
        !(m_cancel && m_cancel->load())) {
        m_handle->errorBuffer[0] = '\0';
        m_handle->transferOpened = false;
        m_handle->replyBytes = 0;
        m_handle->replyLinesOverflowed = false;
        if (request.uploadSource)
            request.uploadSource->seek(0);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        m_handle->repeated = true;
        m_handle->lastCommand.clear();
        code = run();
    }
    m_handle->connectionLost =
        (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) &&
        m_handle->lastReplyCode < 400;
    m_handle->handedOverSocket = -1;
    // Not taken (the request found a connection of its own): it is not needed any more.
    closePendingSocket(m_handle.get());
    m_postQuoteFailed = code == CURLE_QUOTE_ERROR && postQuote;
    if (code == CURLE_OK) {
        const auto renames = [](const QStringList &commands) {
            return std::any_of(commands.cbegin(), commands.cend(), [](const QString &command) {
                return command.startsWith(QLatin1String("RNTO "));
            });
        };
        if (renames(request.quote) || renames(request.postQuote))
            m_renameWorked = true;
    }
    if (quote)
        curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    if (postQuote)
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    if (code == CURLE_OK)
        return true;

    const QString curlText = m_handle->errorBuffer[0] ? QString::fromUtf8(m_handle->errorBuffer).trimmed()
                                                      : QString::fromUtf8(curl_easy_strerror(code));
    const QString reply = m_handle->lastReply;
    if (m_verify->failed) {
        m_certificateUntrusted = true;
        m_peerCertificate = QSslCertificate(m_verify->leafDer, QSsl::Der);
        setError(QStringLiteral("certificate not trusted: ") + m_verify->reason);
        return false;
    }
    if (m_handle->lastReplyCode == 421) {
        // "Service not available": curl files it under time-outs, but the server said why.
        setError(reply);
        return false;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        setError(QStringLiteral("host not found"));
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        setError(QStringLiteral("proxy host not found"));
        break;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        if (osError == EHOSTUNREACH || osError == ENETUNREACH)
            setError(QStringLiteral("host unreachable"));
        else if (osError == ECONNREFUSED)
            setError(QStringLiteral("connection refused"));
        else
            setError(curlText);
        break;
    }
    case CURLE_OPERATION_TIMEDOUT:
        setError(timedOutText(QStringLiteral("operation"), curlText));
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        setError(m_abort || (m_cancel && m_cancel->load()) ? QStringLiteral("aborted") : curlText);
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        // Cut off without a word from the server: libcurl's own text ("response reading failed (errno:
        // 115)") does not say that.
        setError(m_handle->lastReplyCode >= 400
                     ? readableReply(reply)
                     : QStringLiteral("the connection to the server was lost (%1)").arg(curlText));
        break;
    case CURLE_USE_SSL_FAILED:
        // Its reply ("530 Please login with USER and PASS" from some) would read as a refused log-in.
        setError(QLatin1String(kTlsRefusedError) + reply);
        break;
    case CURLE_WRITE_ERROR:
        if (request.bodyExcess) {
            // The caller names the folder.
            setError(listingTooLongText(QString(), *request.bodyExcess));
            break;
        }
        if (m_handle->replyLinesOverflowed) {
            setError(QStringLiteral("the server's reply is too long to read"));
            break;
        }
        if (request.downloadLimit >= 0 && request.downloaded > request.downloadLimit) {
            setError(tooLargeText(request.downloadLimit));
            break;
        }
        if (request.downloadTarget && !request.downloadTarget->isOpen()) {
            setError(QStringLiteral("failed to open the local file for writing"));
            break;
        }
        setError(curlText);
        break;
    default:
        // The server's own words are the most useful; "550 ..." keeps its code for the caller.
        setError(m_handle->lastReplyCode >= 400 ? readableReply(reply) : curlText);
        break;
    }
    return false;
}

bool FtpClient::login(const QString &user, const QString &password)
{
    beginCall();
    m_certificateUntrusted = false;
    m_peerCertificate = QSslCertificate();
    m_user = user;
    m_password = password;
    m_loggedIn = false;
    m_credentialsAccepted = false;
    Request request;
    // Only the log-in: the bare server address names no folder.
    request.url = urlFor(QString(), true);
    request.url.chop(4);
    request.noBody = true;
    forgetServerTraits();
    if (!perform(request)) {
        m_credentialsAccepted = m_handle->loggedIn;
        return false;
    }
    char *entryPath = nullptr;
    curl_easy_getinfo(m_handle->curl, CURLINFO_FTP_ENTRY_PATH, &entryPath);
    m_loginDir = entryPath && *entryPath ? QString::fromUtf8(entryPath) : QStringLiteral("/");
    m_currentDir = m_loginDir;
    m_loggedIn = true;
    return true;
}

bool FtpClient::disconnect()
{
    beginCall();
    closePendingSocket(m_handle.get());
    if (m_handle->curl)
        curl_easy_cleanup(m_handle->curl);
    m_handle->controlSocket = CURL_SOCKET_BAD;
    std::lock_guard<std::mutex> locker(m_handle->multiMutex);
    if (m_handle->multi)
        curl_multi_cleanup(m_handle->multi);
    m_handle->curl = curl_easy_init();
    m_handle->multi = curl_multi_init();
    m_loggedIn = false;
    forgetServerTraits();
    return true;
}

// The next log-in may reach another server.
void FtpClient::forgetServerTraits()
{
    m_directUploads = true;
    m_sizeMissing = false;
    m_renameMissing = false;
    m_replaceRefused = false;
    m_renameRefused = false;
    m_renameRefusal.clear();
    m_renameWorked = false;
    m_renamesForbidden = false;
    m_notAtomicNoted = false;
    m_listCommand = ListCommand::Unknown;
}

// Every command names its own absolute path, so libcurl is kept from changing folder after them: that
// costs a round trip, and its reply would hide the one the caller reads.
bool FtpClient::runCommands(const QStringList &commands)
{
    for (qsizetype first = 0; first < commands.size() || first == 0;) {
        Request request;
        request.url = urlFor(QStringLiteral("/"), true);
        request.noBody = true;
        request.noCwd = true;
        request.quote = commands.mid(first, kCommandsPerRequest);
        request.noteCommands = true;
        if (perform(request)) {
            first += kCommandsPerRequest;
            continue;
        }
        const qsizetype acted = commandsCarriedOut(request.quote);
        if (acted <= 0)
            return false;
        first += acted;
    }
    return true;
}

// After a failed request of `commands`: how many of them the server carried out, up to the one whose
// reply was lost, as its files show; 0 where that cannot be known or the command did not act. A command
// whose reply never came may have acted all the same, and so may the first command of a request sent once
// more after its kept connection died unanswered: the repeat's "550 File exists" or "550 No such file"
// then speaks of the server's own work. Only a listing tells.
qsizetype FtpClient::commandsCarriedOut(const QStringList &commands)
{
    m_outcomeUnknown = false;
    if (m_abort || (m_cancel && m_cancel->load()))
        return 0;
    const bool unanswered = m_handle->connectionLost;
    const bool refusedRepeat = m_handle->repeated && m_handle->lastReplyCode >= 400;
    const QString sent = m_handle->lastCommand;
    if ((!unanswered && !refusedRepeat) || sent.isEmpty())
        return 0;
    const auto bare = [](const QString &command) {
        return command.startsWith(QLatin1Char('*')) ? command.mid(1) : command;
    };
    qsizetype index = -1;
    for (qsizetype i = 0; i < commands.size() && index < 0; ++i) {
        if (bare(commands.at(i)) == sent)
            index = i;
    }
    // A repeat's refusal of a later command was the server's answer to a command it had not seen before.
    if (index < 0 || (refusedRepeat && index > 0))
        return 0;
    const QString verb = sent.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString path = sent.section(QLatin1Char(' '), 1);
    const QString error = m_lastError;
    const int code = m_handle->lastReplyCode;
    const QString reply = m_handle->lastReply;
    std::optional<FtpEntry> entry;
    bool acted = false;
    // Whether the server's files could be looked at.
    bool looked = false;
    if (verb == QLatin1String("MKD")) {
        looked = entryOf(path, &entry);
        acted = looked && entry && entry->isDirectory;
    } else if (verb == QLatin1String("DELE") || verb == QLatin1String("RMD")) {
        looked = entryOf(path, &entry);
        acted = looked && !entry;
    } else if (verb == QLatin1String("RNTO") && index > 0 &&
               bare(commands.at(index - 1)).startsWith(QLatin1String("RNFR "))) {
        std::optional<FtpEntry> source;
        looked = entryOf(bare(commands.at(index - 1)).mid(5), &source) && (source || entryOf(path, &entry));
        acted = looked && !source && entry;
    }
    if (!acted) {
        m_outcomeUnknown = !looked;
        // Told as it came: the first failure, not the looks after it.
        m_lastError = error;
        m_handle->lastReplyCode = code;
        m_handle->lastReply = reply;
        return 0;
    }
    // Read on as the server would have answered.
    m_handle->lastReplyCode = verb == QLatin1String("MKD") ? 257 : 250;
    m_handle->lastReply =
        QString::number(m_handle->lastReplyCode) + QStringLiteral(" done, as a listing shows");
    return index + 1;
}

// What a listing of its folder shows under `absolutePath`, in `entry` (empty for nothing); false where the
// folder cannot be listed.
bool FtpClient::entryOf(const QString &absolutePath, std::optional<FtpEntry> *entry)
{
    entry->reset();
    const QString folder = QDir::cleanPath(absolutePath);
    const QString name = folder.section(QLatin1Char('/'), -1);
    QString parent = folder.section(QLatin1Char('/'), 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    QList<FtpEntry> entries;
    if (name.isEmpty() || !listFolder(parent, &entries))
        return false;
    for (const FtpEntry &candidate : std::as_const(entries)) {
        if (candidate.name == name)
            *entry = candidate;
    }
    return true;
}

bool FtpClient::changeRemoteDir(const QString &path)
{
    beginCall();
    if (refuseName(path))
        return false;
    const QString target = QDir::cleanPath(resolveRemotePath(m_currentDir, path));
    Request request;
    request.url = urlFor(target, true);
    request.noBody = true;
    if (!perform(request))
        return false;
    m_currentDir = target;
    return true;
}

bool FtpClient::createRemoteDir(const QString &name)
{
    beginCall();
    if (refuseName(name))
        return false;
    const QString folder = resolveRemotePath(m_currentDir, name);
    if (!runCommands({QStringLiteral("MKD ") + folder}))
        return false;
    SeenFolders::instance().remember(serverKey(), folder, {});
    return true;
}

static bool isUnsafeDeleteName(const QString &name)
{
    const QString last = name.section(QLatin1Char('/'), -1);
    return name.trimmed().isEmpty() || last == QLatin1String(".") || last == QLatin1String("..");
}

bool FtpClient::removeRemoteDir(const QString &name)
{
    beginCall();
    if (refuseName(name))
        return false;
    if (isUnsafeDeleteName(name)) {
        setError(QStringLiteral("refusing to remove \"%1\"").arg(name));
        return false;
    }
    return runCommands({QStringLiteral("RMD ") + resolveRemotePath(m_currentDir, name)});
}

bool FtpClient::deleteRemoteFile(const QString &name)
{
    beginCall();
    if (refuseName(name))
        return false;
    if (isUnsafeDeleteName(name)) {
        setError(QStringLiteral("refusing to delete \"%1\"").arg(name));
        return false;
    }
    return runCommands({QStringLiteral("DELE ") + resolveRemotePath(m_currentDir, name)});
}

bool FtpClient::renameRemoteFile(const QString &from, const QString &to)
{
    beginCall();
    if (refuseName(from) || refuseName(to))
        return false;
    if (isUnsafeDeleteName(from) || isUnsafeDeleteName(to)) {
        setError(QStringLiteral("refusing to rename \"%1\"").arg(from));
        return false;
    }
    const QString target = resolveRemotePath(m_currentDir, to);
    // Whatever was moved there, file or folder, is unknown to the listings seen so far.
    SeenFolders::instance().add(serverKey(), target);
    SeenFolders::instance().forgetBelow(serverKey(), target);
    if (!runCommands({QStringLiteral("RNFR ") + resolveRemotePath(m_currentDir, from),
                      QStringLiteral("RNTO ") + target}))
        return false;
    return true;
}

// FEAT once per log-in: MLSD's facts are exact (sizes, times, names with leading blanks), where LIST
// comes in whatever style the server chose.
void FtpClient::learnListCommand()
{
    QStringList replies;
    m_handle->replyLines = &replies;
    // "*": a server without FEAT must not end the request.
    const bool ok = runCommands({QStringLiteral("*FEAT")});
    m_handle->replyLines = nullptr;
    m_listCommand = ListCommand::List;
    if (!ok || m_handle->lastReplyCode != 211)
        return;
    QString facts;
    for (const QString &line : std::as_const(replies)) {
        const QString feature = line.trimmed();
        if (feature.compare(QLatin1String("MLST"), Qt::CaseInsensitive) == 0 ||
            feature.startsWith(QLatin1String("MLST "), Qt::CaseInsensitive)) {
            m_listCommand = ListCommand::Mlsd;
            facts = feature.mid(5);
        }
    }
    // Owners and modes are offered but often not given unless asked for ("unix.mode;" without "*").
    static const QStringList wanted{"type",       "size",       "modify",   "perm",    "unix.mode",
                                    "unix.owner", "unix.group", "unix.uid", "unix.gid"};
    QStringList chosen;
    bool missing = false;
    for (const QString &fact : facts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const bool given = fact.endsWith(QLatin1Char('*'));
        const QString name = given ? fact.chopped(1) : fact;
        if (wanted.contains(name.toLower())) {
            chosen << name;
            missing = missing || !given;
        }
    }
    if (missing)
        runCommands({QStringLiteral("*OPTS MLST ") + chosen.join(QLatin1Char(';')) + QLatin1Char(';')});
}

bool FtpClient::listFolder(const QString &absoluteFolder, QList<FtpEntry> *entries, bool *linksMarked)
{
    if (m_listCommand == ListCommand::Unknown)
        learnListCommand();
    const bool mlsd = m_listCommand == ListCommand::Mlsd;
    QByteArray body;
    Request request;
    request.url = urlFor(absoluteFolder, true);
    request.body = &body;
    request.bodyIsListing = true;
    // A plain LIST hides dot files (".htaccess") on most servers; a folder removal must see them.
    request.customRequest = mlsd ? "MLSD" : "LIST -a";
    if (!perform(request)) {
        if (request.bodyExcess) {
            setError(listingTooLongText(absoluteFolder, *request.bodyExcess));
            return false;
        }
        const int code = m_handle->lastReplyCode;
        if (mlsd && (isUnknownCommandReply(code) || code == 550) && !m_abort) {
            // Offered but not taken after all; some servers refuse it with 550 for folders they list by
            // LIST well enough. A folder that LIST refuses too is the problem itself, not MLSD.
            const QString mlsdError = m_lastError;
            const qsizetype before = entries->size();
            m_listCommand = ListCommand::List;
            bool listed = listFolder(absoluteFolder, entries, linksMarked);
            // pure-ftpd and proftpd refuse MLSD of a folder they may not read, and then LIST it as an
            // empty one: pure-ftpd's count of none (where LIST -a counts "." in any folder it reads) or
            // the folder's own facts tell that from an empty folder.
            static const QRegularExpression noMatches(QStringLiteral("^226[ -]0 matches"));
            if (listed && code == 550 && entries->size() == before &&
                (noMatches.match(m_handle->lastReply).hasMatch() || !mayList(absoluteFolder))) {
                setError(mlsdError);
                listed = false;
            }
            if (!listed && code == 550)
                m_listCommand = ListCommand::Mlsd;
            return listed;
        }
        return false;
    }
    // libcurl takes a 450 to the listing command for "no files"; the server said the folder could not be
    // listed now ("450 ...: Temporarily unavailable."), which an empty folder would hide.
    if (m_handle->lastReplyCode == 450 && !m_handle->transferOpened) {
        setError(readableReply(m_handle->lastReply));
        return false;
    }
    // vsftpd lists a folder it may not open as an empty one, and says so only in the closing reply.
    if (body.isEmpty() &&
        m_handle->lastReply.contains(QLatin1String("failed to open"), Qt::CaseInsensitive)) {
        setError(m_handle->lastReply);
        return false;
    }
    QStringList lines;
    for (const QByteArray &rawLine : body.split('\n'))
        lines << QString::fromUtf8(rawLine).remove(QLatin1Char('\r'));
    body.clear();
    const Listing listing = mlsd ? readMlsd(lines) : readListing(lines);
    if (listing.tooManyEntries) {
        setError(listingTooLongText(absoluteFolder, ListingExcess::Entries));
        return false;
    }
    if (listing.understood == 0 && !listing.complete) {
        // Not an empty folder: a listing in a form this client cannot read.
        setError(QStringLiteral("the server's listing of \"%1\" could not be read: \"%2\"")
                     .arg(absoluteFolder, listing.unread.left(200)));
        return false;
    }
    entries->append(listing.entries);
    if (linksMarked)
        *linksMarked = listing.linksMarked;
    // The listing speaks for the folder's names only when the server clearly listed the whole folder and
    // every line of it was understood: an empty answer may be a server's way of saying "no such path".
    if (listing.complete && listing.understood > 0 && !m_handle->outputTruncated)
        SeenFolders::instance().remember(serverKey(), absoluteFolder, listing.names);
    return true;
}

// MLST's "perm" fact of a folder says whether it may be listed ("l"). False only where the server says it
// may not: without MLST or the fact, nothing is known.
bool FtpClient::mayList(const QString &folder)
{
    QStringList replies;
    m_handle->replyLines = &replies;
    // "*": a refused MLST must not end the request.
    runCommands({QStringLiteral("*MLST ") + folder});
    m_handle->replyLines = nullptr;
    static const QRegularExpression perm(QStringLiteral("(?:^|;)\\s*perm=([^;]*);"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : std::as_const(replies)) {
        const QRegularExpressionMatch match = perm.match(line);
        if (match.hasMatch())
            return match.captured(1).contains(QLatin1Char('l'), Qt::CaseInsensitive);
    }
    return true;
}

// STAT with a path lists on the control connection: no data connection to open, which under TLS costs a
// handshake of its own and was most of what looking into a folder took. Its lines count only where the
// reply is plainly a listing, every line of it understood; anything else leaves the folder to LIST.
bool FtpClient::statusListing(const QString &folder, QList<FtpEntry> *entries)
{
    beginCall();
    entries->clear();
    if (refuseName(folder))
        return false;
    const QString absoluteFolder = resolveRemotePath(m_currentDir, folder);
    // Some servers take the path as a pattern.
    static const QRegularExpression pattern(QStringLiteral("[*?\\[\\]{}~]"));
    if (absoluteFolder.contains(pattern))
        return false;
    QStringList replies;
    m_handle->replyLines = &replies;
    // "*": a refusal must not end the request, or libcurl drops the control connection.
    const bool ok = runCommands({QStringLiteral("*STAT ") + absoluteFolder});
    m_handle->replyLines = nullptr;
    const int code = m_handle->lastReplyCode;
    if (!ok || code < 211 || code > 213)
        return false;
    // The listing lies between the reply's first line ("213-...") and its last ("213 ...").
    const QString opening = QString::number(code) + QLatin1Char('-');
    const QString closing = QString::number(code) + QLatin1Char(' ');
    qsizetype last = replies.size() - 1;
    while (last >= 0 && !replies.at(last).startsWith(closing))
        --last;
    qsizetype first = last - 1;
    while (first >= 0 && !replies.at(first).startsWith(opening))
        --first;
    if (first < 0)
        return false;
    QStringList lines;
    for (qsizetype i = first + 1; i < last; ++i) {
        QString line = replies.at(i);
        // A continuation line may be set in by a blank.
        while (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        lines << line;
    }
    const Listing listing = readListing(lines);
    // A reply past a listing's limits fails the request, and one with too many entries is left to LIST,
    // which says why.
    if (!listing.complete || listing.understood == 0 || listing.tooManyEntries)
        return false;
    // Not remembered as the folder's names: a server may leave dot files out here.
    *entries = listing.entries;
    m_lastError.clear();
    return true;
}

bool FtpClient::listCurrentDir(QList<FtpEntry> *entries)
{
    beginCall();
    entries->clear();
    return listFolder(m_currentDir, entries);
}

// The whole tree is listed before anything goes, deepest first: a name that is not one plain segment (a
// server may list "../x" or "/x") ends the removal before anything more goes, and the reason names it.
bool FtpClient::planRemoval(const QString &absoluteFolder, int depth, QStringList *commands)
{
    if (depth > 64) {
        setError(QStringLiteral("folder tree too deep to delete"));
        return false;
    }
    QList<FtpEntry> entries;
    bool linksMarked = true;
    if (!listFolder(absoluteFolder, &entries, &linksMarked))
        return false;
    if (const auto unplain = firstUnplainName(entries)) {
        setError(unplainNameRefusal(*unplain, absoluteFolder));
        return false;
    }
    for (const FtpEntry &entry : std::as_const(entries)) {
        const QString path = joinRemotePath(absoluteFolder, entry.name);
        // A link is removed as a link: the tree behind it may be anywhere on the server.
        if (entry.isDirectory && !entry.isSymbolicLink) {
            // Where the listing may show a link to a folder as that folder (MLSD, MS-DOS style), DELE goes
            // first, before the walk lists what it points to: it removes a link, never a real folder's
            // content, and only a name of this folder that passed the check above.
            if (!linksMarked && runCommands({QStringLiteral("*DELE ") + path}) &&
                m_handle->lastReplyCode == 250)
                continue;
            if (!planRemoval(path, depth + 1, commands))
                return false;
            *commands << QStringLiteral("RMD ") + path;
        } else {
            *commands << QStringLiteral("DELE ") + path;
        }
    }
    return true;
}

bool FtpClient::deleteBelow(const QString &absoluteFolder)
{
    QStringList commands;
    if (!planRemoval(absoluteFolder, 0, &commands))
        return false;
    return commands.isEmpty() || runCommands(commands);
}

bool FtpClient::deleteTree()
{
    beginCall();
    if (m_currentDir.isEmpty() || m_currentDir == QLatin1String("/")) {
        // Never wipe a whole server by accident: the root is only emptied when the login put us there.
        if (m_loginDir != QLatin1String("/") || m_currentDir.isEmpty()) {
            setError(QStringLiteral("refusing to delete the server's root folder"));
            return false;
        }
    }
    return deleteBelow(m_currentDir);
}

bool FtpClient::removeTree(const QString &absoluteFolder)
{
    beginCall();
    if (refuseName(absoluteFolder))
        return false;
    const QString folder = QDir::cleanPath(absoluteFolder);
    if (!folder.startsWith(QLatin1Char('/')) || folder == QLatin1String("/") ||
        folder == QDir::cleanPath(m_loginDir)) {
        setError(QStringLiteral("refusing to remove \"%1\"").arg(absoluteFolder));
        return false;
    }
    if (!deleteBelow(folder))
        return false;
    m_outcomeUnknown = false;
    if (runCommands({QStringLiteral("RMD ") + folder}))
        return true;
    // The folder may be gone all the same: that is not a failure to tell.
    if (m_outcomeUnknown)
        setError(unknownOutcomeText(QStringLiteral("\"%1\" was removed").arg(folder),
                                    QStringLiteral("the server's reply was lost (%1), and the folder could "
                                                   "not be listed afterwards")
                                        .arg(m_lastError.trimmed())));
    return false;
}

bool FtpClient::getFile(const QString &remotePath, const QString &localPath, qint64 maxBytes)
{
    beginCall();
    if (refuseName(remotePath))
        return false;
    QFile target(localPath);
    Request request;
    request.url = urlFor(resolveRemotePath(m_currentDir, remotePath), false);
    request.downloadTarget = &target;
    request.downloadLimit = maxBytes;
    request.skipSize = m_sizeMissing;
    bool ok = perform(request);
    if (!ok && !request.skipSize && m_handle->lastReplyCode == 550 && !target.isOpen() && !m_abort) {
        // libcurl asks SIZE before RETR and takes a 550 for a missing file. Where RETR itself finds the
        // file, SIZE was what the server refused.
        request.skipSize = true;
        ok = perform(request);
        if (ok)
            m_sizeMissing = true;
    }
    if (ok && !target.isOpen() && !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(QStringLiteral("failed to open the local file for writing"));
        return false;
    }
    if (target.isOpen() && !target.flush()) {
        setError(QStringLiteral("failed to write the local file"));
        return false;
    }
    return ok;
}

bool FtpClient::putFile(const QString &localPath, const QString &remotePath)
{
    beginCall();
    if (refuseName(remotePath))
        return false;
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("failed to open the local file: ") + source.errorString());
        return false;
    }
    const QString target = resolveRemotePath(m_currentDir, remotePath);
    SeenFolders::instance().add(serverKey(), target);
    Request request;
    request.url = urlFor(target, false);
    request.uploadSource = &source;
    request.noCwd = true;
    return perform(request);
}

// The size of `absolutePath` on the server, -1 when nothing is there under that name: by SIZE, or by a
// listing of its folder on a server without SIZE.
bool FtpClient::remoteSize(const QString &absolutePath, qint64 *size)
{
    *size = -1;
    if (!m_sizeMissing) {
        // "*": a refusal must not end the request, or libcurl drops the control connection. TYPE I first:
        // on a connection that has not transferred yet some servers (inetutils) count sizes in ASCII type.
        if (!runCommands({QStringLiteral("TYPE I"), QStringLiteral("*SIZE ") + absolutePath}))
            return false;
        const int code = m_handle->lastReplyCode;
        if (code == 213) {
            bool ok = false;
            *size = m_handle->lastReply.mid(4).trimmed().toLongLong(&ok);
            if (!ok)
                setError(QStringLiteral("the server's size reply cannot be read: ") + m_handle->lastReply);
            return ok;
        }
        if (code == 550)
            return sizeAfterRefusal(absolutePath, size);
        if (code == 504)
            return sizeByListing(absolutePath, size);
        if (!isUnknownCommandReply(code)) {
            setError(m_handle->lastReply);
            return false;
        }
        m_sizeMissing = true;
    }
    return sizeByListing(absolutePath, size);
}

// "550" to SIZE says "no such file" on most servers, but some refuse SIZE itself that way ("550 SIZE not
// allowed."): the folder's listing tells which, and where it shows the file, sizes come from listings
// from now on, as on a server without SIZE.
bool FtpClient::sizeAfterRefusal(const QString &absolutePath, qint64 *size)
{
    if (!sizeByListing(absolutePath, size))
        return false;
    if (*size >= 0) {
        m_sizeMissing = true;
        m_directUploads = false;
    }
    return true;
}

bool FtpClient::sizeByListing(const QString &absolutePath, qint64 *size)
{
    *size = -1;
    const QString name = absolutePath.section(QLatin1Char('/'), -1);
    QList<FtpEntry> entries;
    if (!listFolder(absolutePath.section(QLatin1Char('/'), 0, -2), &entries))
        return false;
    for (const FtpEntry &entry : std::as_const(entries)) {
        if (entry.name == name && !entry.isDirectory)
            *size = entry.size;
    }
    return true;
}

bool FtpClient::putFileAtomically(const QString &localPath, const QString &remotePath,
                                  const QString &temporaryPath, QString *note)
{
    if (!placeFile(localPath, remotePath, temporaryPath, note))
        return false;
    // The name holds the whole file now, on this server: no record of a cut write or a copy aside stands.
    const QString target = resolveRemotePath(m_currentDir, remotePath);
    forgetIncompleteLiveFile(serverKey(), target);
    forgetMovedAsideFile(serverKey(), target);
    return true;
}

bool FtpClient::placeFile(const QString &localPath, const QString &remotePath, const QString &temporaryPath,
                          QString *note)
{
    beginCall();
    if (refuseName(remotePath) || refuseName(temporaryPath))
        return false;
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("failed to open the local file: ") + source.errorString());
        return false;
    }
    const qint64 localSize = source.size();
    const QString target = resolveRemotePath(m_currentDir, remotePath);
    const QString temporary = resolveRemotePath(m_currentDir, temporaryPath);
    if (m_renameMissing) {
        SeenFolders::instance().add(serverKey(), target);
        return putUnderOwnName(source, target, note);
    }
    // A live name whose file waits aside is not free: only a rename may fill it.
    const QString aside = asidePath(target, temporary);
    if (m_directUploads && localSize <= kDirectUploadMaxBytes &&
        SeenFolders::instance().isAbsent(serverKey(), aside) &&
        SeenFolders::instance().claimIfAbsent(serverKey(), target))
        return putNewFile(source, target);
    SeenFolders::instance().add(serverKey(), target);
    m_asideWaits = false;
    if (m_renameRefused && (!m_replaceInPlace || m_refusedAfterInPlaceChosen)) {
        // Renames were refused on this log-in: a file with nothing to protect goes up under its own name
        // at once; the others try the rename. After the user chose to replace files in place, a file tries
        // it too and is written in place only where its rename is refused; once that happened, later files
        // go in place at once.
        std::optional<bool> placed = putWithoutRename(source, target, aside, note);
        if (placed)
            return *placed;
    }
    Request request;
    request.url = urlFor(temporary, false);
    request.uploadSource = &source;
    request.noCwd = true;
    // The rename rides on the upload's own command exchange; libcurl sends it only after the server
    // confirmed the whole file. RNFR finds the file only under the exact name sent, and RNTO's reply
    // confirms it under its own name, so no SIZE round trip is needed per file.
    request.postQuote = {QStringLiteral("RNFR ") + temporary, QStringLiteral("RNTO ") + target};
    if (perform(request)) {
        // The live file is whole again: its copy aside is not needed.
        if (m_asideWaits)
            runCommands({QStringLiteral("*DELE ") + aside});
        return true;
    }
    if (m_abort || (m_cancel && m_cancel->load()))
        return false;
    const QString uploadError = m_lastError;
    // A failed command after the upload means the server confirmed the whole file.
    const bool confirmed = m_postQuoteFailed;
    // Only a server that does not know RNFR or RNTO is one that does not rename. Any other refusal ("550
    // The process cannot access the file", "450 ...") is about this file, however often it comes.
    bool renameUnknown = confirmed && isUnknownCommandReply(m_handle->lastReplyCode);
    qint64 arrived = -1;
    const bool sized = remoteSize(temporary, &arrived);
    // No word from the server: the connection failed, and the copy goes with the leftovers.
    if (!sized && m_handle->lastReplyCode < 400)
        return false;
    if (!sized || arrived != localSize) {
        if (confirmed && arrived < 0) {
            // Confirmed, yet not there under the name sent: the server stored it under a name of its own
            // (pure-ftpd turns a leading blank into "_"). That copy ends in the temporary suffix and
            // goes with the leftovers at the next upload into the folder.
            setError(QStringLiteral("the server did not keep the name sent (\"%1\"): %2")
                         .arg(remotePath.section(QLatin1Char('/'), -1), uploadError));
            return false;
        }
        // The upload itself failed: the live file was never touched. The partial copy goes.
        runCommands({QStringLiteral("DELE ") + temporary});
        setError(uploadError);
        return false;
    }
    QString refusal = uploadError;
    if (!renameUnknown && !m_replaceRefused) {
        // A file busy for a moment (a reader, a virus scanner) is often free again at once.
        if (runCommands({QStringLiteral("RNFR ") + temporary, QStringLiteral("RNTO ") + target}))
            return true;
        if (m_abort || (m_cancel && m_cancel->load()))
            return false;
        refusal = m_lastError;
        renameUnknown = isUnknownCommandReply(m_handle->lastReplyCode);
        // No answer of the server: the connection failed, and the copy goes with the leftovers.
        if (m_handle->lastReplyCode < 400)
            return false;
    }
    if (renameUnknown) {
        runCommands({QStringLiteral("DELE ") + temporary});
        m_renameMissing = true;
        if (note)
            *note =
                QStringLiteral("the server refused to rename \"%1\" (%2); sent under its own name instead")
                    .arg(temporary, refusal);
        return putUnderOwnName(source, target, note);
    }
    // The whole file arrived under the temporary name but the rename was refused.
    m_renameRefused = true;
    m_renameRefusal = refusal;
    std::optional<bool> placed = putWithoutRename(source, target, aside, note, temporary, refusal);
    if (placed)
        return *placed;
    // Some servers refuse to rename over an existing file: the live file moves aside, not away, until
    // the new one is in place. Only a file moves aside (SIZE answers for files alone): a folder in the
    // way is the user's. An older copy aside is obsolete while the live file is there.
    if (runCommands({QStringLiteral("*DELE ") + aside, QStringLiteral("RNFR ") + target,
                     QStringLiteral("RNTO ") + aside})) {
        noteMovedAsideFile(serverKey(), {target, aside, localPath});
        return replaceMovedAside(target, temporary, aside, note);
    }
    if (m_handle->lastReplyCode < 400)
        return false;
    const QString why = renameRefusal(temporary, target, refusal);
    runCommands({QStringLiteral("DELE ") + temporary});
    // The file fails alone and is tried again later; its live copy stays as it was.
    setError(why);
    return false;
}

// Whether this server renames nothing: only when a lasting refusal meets a rename of the whole copy just
// sent (`temporary`) onto a free name beside it that is refused for good too. A refusal that passes (a 4xx
// reply, a file another process holds open), or one the probe shows to be about the name, says nothing
// about the server.
bool FtpClient::renamesForbidden(const QString &temporary, const QString &target, const QString &refusal)
{
    if (m_renamesForbidden || temporary.isEmpty() || isPassingRefusal(refusal))
        return m_renamesForbidden;
    // A server that renamed on this log-in renames: the refusal is about this file or its name.
    if (m_renameWorked)
        return false;
    const QString error = m_lastError;
    // A fresh name each time, and one seen free: a folder or a rule on one name says nothing of the rest.
    const QString probe = renameProbePath(target, temporary, freshProbeToken());
    std::optional<FtpEntry> taken;
    if (!entryOf(probe, &taken) || taken) {
        setError(error);
        return false;
    }
    const bool renamed = runCommands({QStringLiteral("RNFR ") + temporary, QStringLiteral("RNTO ") + probe});
    const int code = m_handle->lastReplyCode;
    const QString reply = m_lastError;
    // Back under the name the caller cleans up.
    if (renamed && !runCommands({QStringLiteral("RNFR ") + probe, QStringLiteral("RNTO ") + temporary}))
        runCommands({QStringLiteral("DELE ") + probe});
    setError(error);
    m_renamesForbidden = !renamed && code >= 400 && !isPassingRefusal(reply);
    return m_renamesForbidden;
}

// Why `target` could not be renamed into place: on a server that renames nothing, in words that let the
// user choose to replace it in place.
QString FtpClient::renameRefusal(const QString &temporary, const QString &target, const QString &refusal)
{
    const QString name = target.section(QLatin1Char('/'), -1);
    return renamesForbidden(temporary, target, refusal) ? renamesRefusedText(name, refusal)
                                                        : renameIntoPlaceRefusedText(name, refusal);
}

// On a log-in where a rename was refused: the file goes up under its own name where that risks nothing
// (no live file and no copy of one aside) or where the user chose to replace files in place. Empty when
// it is left to a rename. `temporary`, when given, holds a whole copy whose rename was just refused with
// `refusal`: with the live name empty and its copy aside, the file then fails.
std::optional<bool> FtpClient::putWithoutRename(QFile &source, const QString &target, const QString &aside,
                                                QString *note, const QString &temporary,
                                                const QString &refusal)
{
    qint64 liveSize = -1;
    qint64 asideSize = -1;
    if (!remoteSize(target, &liveSize) || (liveSize < 0 && !remoteSize(aside, &asideSize))) {
        const QString why = m_lastError;
        if (!temporary.isEmpty())
            runCommands({QStringLiteral("DELE ") + temporary});
        setError(QStringLiteral("the server refused a rename, and what is under \"%1\" cannot be read: %2")
                     .arg(target.section(QLatin1Char('/'), -1), why));
        return false;
    }
    const bool nothingToProtect = liveSize < 0 && asideSize < 0;
    if (!nothingToProtect && !m_replaceInPlace) {
        if (liveSize >= 0)
            return std::nullopt;
        // The live name is free while its copy waits aside (a lost reply hid the move, or a refusal that
        // may pass): only a rename may bring a whole file there, so a whole copy is sent and renamed onto
        // it, as onto any free name, unless this server renames nothing.
        noteMovedAsideFile(serverKey(), {target, aside, source.fileName()});
        if (temporary.isEmpty() && !m_renamesForbidden) {
            m_asideWaits = true;
            return std::nullopt;
        }
        const QString why = renameRefusal(temporary, target, refusal.isEmpty() ? m_renameRefusal : refusal);
        if (!temporary.isEmpty())
            runCommands({QStringLiteral("DELE ") + temporary});
        setError(why + QStringLiteral("; ") + missingLiveFileText(target, aside));
        return false;
    }
    if (!temporary.isEmpty()) {
        runCommands({QStringLiteral("DELE ") + temporary});
        m_refusedAfterInPlaceChosen = m_replaceInPlace;
    }
    if (nothingToProtect)
        return putNewFile(source, target);
    if (!putUnderOwnName(source, target, note))
        return false;
    // The live file is whole again: its copy aside is not needed.
    if (asideSize >= 0)
        runCommands({QStringLiteral("*DELE ") + aside});
    return true;
}

// The live file waits under `aside`: the new one takes its place by a rename, or the live file comes back
// by one. Where neither rename is taken, the live name stays empty and the error says where its copy is.
bool FtpClient::replaceMovedAside(const QString &target, const QString &temporary, const QString &aside,
                                  QString *note)
{
    if (runCommands({QStringLiteral("RNFR ") + temporary, QStringLiteral("RNTO ") + target})) {
        // Renamed once the live name was free: this server does not rename onto an existing name, and
        // later files move their live copy aside at once. RNTO's reply confirms the whole copy, whose size
        // was read before.
        m_replaceRefused = true;
        if (!runCommands({QStringLiteral("DELE ") + aside}) && note)
            *note = QStringLiteral("the replaced file stays as \"%1\" (%2)").arg(aside, m_lastError);
        return true;
    }
    const QString name = target.section(QLatin1Char('/'), -1);
    // A connection that failed here refused nothing: its error stays as it is. The server has just
    // renamed the live file aside, so the refusal is about this name.
    const QString refusal =
        m_handle->lastReplyCode >= 400 ? renameIntoPlaceRefusedText(name, m_lastError) : m_lastError;
    if (runCommands({QStringLiteral("RNFR ") + aside, QStringLiteral("RNTO ") + target})) {
        forgetMovedAsideFile(serverKey(), target);
        runCommands({QStringLiteral("DELE ") + temporary});
        setError(refusal + QStringLiteral("; the published file was kept"));
        return false;
    }
    const QString putBack = m_lastError;
    runCommands({QStringLiteral("DELE ") + temporary});
    setError(refusal + QStringLiteral("; it could not be put back (%1): ").arg(putBack) +
             missingLiveFileText(target, aside));
    return false;
}

// On a server that cannot rename, the file goes up under its own name, and the size under that name, by
// SIZE or by a listing of its folder, confirms it. A failed upload here may cut the live file short.
bool FtpClient::putUnderOwnName(QFile &source, const QString &target, QString *note)
{
    if (note && !m_notAtomicNoted) {
        m_notAtomicNoted = true;
        if (!note->isEmpty())
            *note += QStringLiteral("; ");
        *note += m_sizeMissing
                     ? QStringLiteral("the server has neither rename nor SIZE: files go up under their "
                                      "own names, confirmed by a listing; uploads to this server are "
                                      "not atomic")
                     : QStringLiteral("the server does not rename: files go up under their own names; "
                                      "uploads to this server are not atomic");
    }
    beginCall();
    const qint64 localSize = source.size();
    source.seek(0);
    // Until the server confirms the whole file, what stands under the name is incomplete there, and holds
    // at most what was sent so far.
    const QString server = serverKey();
    // libcurl reads ahead of what it reports sent, and the server keeps what reached it after the last
    // report: only the bytes read from the file bound what it holds.
    noteIncompleteLiveFile(server, {target, 0, false});
    const std::function<void(qint64, qint64)> reported = m_progress;
    m_progress = [reported, target, server, &source](qint64 done, qint64 total) {
        noteIncompleteLiveFile(server, {target, std::max(done, source.pos()), false});
        if (reported)
            reported(done, total);
    };
    Request direct;
    direct.url = urlFor(target, false);
    direct.uploadSource = &source;
    direct.noCwd = true;
    const bool sent = perform(direct);
    m_progress = reported;
    if (!sent) {
        const QString error = m_lastError;
        // Where the connection still answers, a look says what arrived.
        qint64 size = -1;
        if (!m_abort && !(m_cancel && m_cancel->load()) && remoteSize(target, &size) && size >= 0)
            noteIncompleteLiveFile(server, {target, size, true});
        else
            noteIncompleteLiveFile(server, {target, source.pos(), false});
        setError(error);
        return false;
    }
    qint64 size = -1;
    if (!remoteSize(target, &size)) {
        noteIncompleteLiveFile(server, {target, localSize, false});
        setError(QStringLiteral("the upload could not be confirmed: ") + m_lastError);
        return false;
    }
    if (size == localSize) {
        forgetIncompleteLiveFile(server, target);
        return true;
    }
    if (size >= 0)
        noteIncompleteLiveFile(server, {target, size, true});
    const QString name = target.section(QLatin1Char('/'), -1);
    if (size < 0)
        setError(QStringLiteral("the server did not keep the name sent (\"%1\")").arg(name));
    else
        setError(QStringLiteral("the server reports %1 bytes under the name sent (\"%2\"), not %3")
                     .arg(size)
                     .arg(name)
                     .arg(localSize));
    return false;
}

QString FtpClient::serverKey() const
{
    return netkit::serverKey(m_user, m_host, m_port);
}

// `target` was absent from a fresh listing of its folder: no live file is there to cut short, so the file
// goes up under its own name, and SIZE under that name confirms that the server kept the name and the
// whole file. What the upload left under the name is removed again when the upload fails.
bool FtpClient::putNewFile(QFile &source, const QString &target)
{
    const qint64 localSize = source.size();
    // A copy that went up under the temporary name before read the file once already.
    source.seek(0);
    Request request;
    request.url = urlFor(target, false);
    request.uploadSource = &source;
    request.noCwd = true;
    // "*": a refused SIZE must not end the request; its reply is judged below.
    request.postQuote = {QStringLiteral("*SIZE ") + target};
    if (!perform(request)) {
        if (m_abort || (m_cancel && m_cancel->load()))
            return false;
        const QString uploadError = m_lastError;
        if (m_handle->transferOpened)
            runCommands({QStringLiteral("DELE ") + target});
        setError(uploadError);
        return false;
    }
    // The size under the name sent; -1 when nothing is there.
    const QString reply = m_handle->lastReply;
    const QString name = target.section(QLatin1Char('/'), -1);
    qint64 size = -1;
    bool known = true;
    if (reply.startsWith(QLatin1String("213 "))) {
        size = reply.mid(4).trimmed().toLongLong(&known);
    } else if (reply.startsWith(QLatin1String("550"))) {
        known = sizeAfterRefusal(target, &size);
    } else {
        // No SIZE here: the folder's listing tells instead, and later files take the rename.
        m_directUploads = false;
        if (isUnknownCommandReply(m_handle->lastReplyCode))
            m_sizeMissing = true;
        known = sizeByListing(target, &size);
    }
    if (known && size == localSize)
        return true;
    if (known && size < 0) {
        // The server stored the file under a name of its own, or not at all.
        setError(QStringLiteral("the server did not keep the name sent (\"%1\"): %2").arg(name, reply));
        return false;
    }
    const QString why = known
                            ? QStringLiteral("the server reports another size under the name sent: ") + reply
                            : QStringLiteral("the upload could not be confirmed: ") + m_lastError;
    runCommands({QStringLiteral("DELE ") + target});
    setError(why);
    return false;
}

bool FtpClient::putPlan(const QString &plan, const QString &progressFile, QStringList *madeFolders)
{
    beginCall();
    QFile progress(progressFile);
    if (!progressFile.isEmpty())
        progress.open(QIODevice::WriteOnly | QIODevice::Append);
    m_folderRefused = false;
    const QStringList lines = plan.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    QSet<QString> made;
    // A 4xx or 5xx answer other than 421 (closing) leaves the control connection standing.
    const auto refusedBy = [](int code) { return code >= 400 && code < 600 && code != 421; };
    for (const QString &line : lines) {
        const QString kind = line.section(QLatin1Char(','), 0, 0).trimmed();
        QString path = line.section(QLatin1Char(','), 1);
        while (path.contains(QLatin1String("//")))
            path.replace(QLatin1String("//"), QLatin1String("/"));
        if (path.isEmpty())
            continue;
        if (refuseName(path))
            return false;
        if (kind == QLatin1String("c")) {
            if (!changeRemoteDir(path)) {
                if (refusedBy(m_handle->lastReplyCode) && !m_abort) {
                    m_folderRefused = true;
                    setError(QStringLiteral("the folder \"%1\" could not be opened: %2")
                                 .arg(resolveRemotePath(m_currentDir, path), m_lastError));
                }
                return false;
            }
        } else if (kind == QLatin1String("d")) {
            const QString folder = QDir::cleanPath(resolveRemotePath(m_currentDir, path));
            const QString parent = folder.section(QLatin1Char('/'), 0, -2);
            const auto exists = [&] {
                Request probe;
                probe.url = urlFor(folder, true);
                probe.noBody = true;
                return perform(probe);
            };
            // A folder in one that was there before is most likely there too (a re-publication): one look
            // answers that, where a refused MKD costs the look on top. Below a folder made just now,
            // every folder is new.
            const bool parentMadeNow = made.contains(parent);
            if (parentMadeNow || !exists()) {
                // "*": a refused MKD must not end the request, or libcurl drops the control connection
                // and the next command pays for a new connect, TLS handshake and log-in.
                if (!runCommands({QStringLiteral("*MKD ") + folder}))
                    return false;
                if (m_handle->lastReplyCode == 257) {
                    // Made just now, so empty: every file of the job is new there.
                    SeenFolders::instance().remember(serverKey(), folder, {});
                    made.insert(folder);
                    if (madeFolders)
                        madeFolders->append(folder);
                } else {
                    // An existing folder is what the plan wants (a plan may name one twice). A MKD sent
                    // once more after its connection died unanswered may have made it the first time.
                    const QString mkdError = m_handle->lastReply;
                    const int mkdCode = m_handle->lastReplyCode;
                    if ((!parentMadeNow && !m_handle->repeated) || !exists()) {
                        m_folderRefused = refusedBy(mkdCode) && !m_abort;
                        setError(m_folderRefused ? QStringLiteral("the folder \"%1\" could not be made: %2")
                                                       .arg(folder, readableReply(mkdError))
                                                 : mkdError);
                        return false;
                    }
                }
            }
        } else {
            continue;
        }
        if (progress.isOpen()) {
            progress.write(line.toUtf8() + "\r\n");
            progress.flush();
        }
    }
    m_lastError.clear();
    return true;
}

// --- RemoteClient ------------------------------------------------------------------------------------------

namespace {

// Nine permission characters, three triples for owner, group and others.
int permissionBits(const QString &text)
{
    static const int bits[9] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    static const char letters[9] = {'r', 'w', 'x', 'r', 'w', 'x', 'r', 'w', 'x'};
    int sum = 0;
    for (int i = 0; i < 9 && i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(letters[i]))
            sum += bits[i];
    }
    return sum;
}

QList<RemoteEntry> remoteEntries(const QList<FtpEntry> &listed)
{
    QList<RemoteEntry> entries;
    entries.reserve(listed.size());
    for (const FtpEntry &entry : listed) {
        entries.append({entry.name, entry.size, entry.isDirectory, entry.isSymbolicLink, entry.owner,
                        entry.group, permissionBits(entry.permissions), entry.lastModified});
    }
    return entries;
}

} // namespace

void FtpClient::setServer(const ServerOptions &options)
{
    setHost(options.host);
    setPort(options.port);
    setTls(options.tls);
    setPassive(options.passive);
    setHttpProxy(options.proxyHost, options.proxyPort);
    if (!options.trustedCertificate.isNull())
        setTrustedCertificate(options.trustedCertificate);
    else
        setTrustedCertificateSha256(options.trustedCertificateSha256);
}

bool FtpClient::logIn(const QString &user, const QString &password, QString *home)
{
    if (!login(user, password))
        return false;
    *home = m_currentDir;
    return true;
}

std::optional<QSslCertificate> FtpClient::untrustedCertificate() const
{
    if (!m_certificateUntrusted)
        return std::nullopt;
    return m_peerCertificate;
}

// The number is the limit the reply names: pure-ftpd's "Too many connections (2) from this IP", proftpd's
// "the maximum number of clients (2)".
bool FtpClient::refusedAtConnectionLimit(int *limit) const
{
    static const QRegularExpression number(QStringLiteral("\\d+"));
    if (failureKind(m_lastError) != FailureKind::ConnectionLimit)
        return false;
    *limit = number.match(m_lastError, 4).captured().toInt();
    return true;
}

bool FtpClient::listFolder(const QString &folder, QList<RemoteEntry> *entries)
{
    entries->clear();
    QList<FtpEntry> listed;
    if (!changeRemoteDir(folder) || !listCurrentDir(&listed)) {
        // A failure of the client's own (a listing it cannot read, a time-out) must not pass for an empty
        // folder the way a server's refusal may.
        static const QRegularExpression serverReply(QStringLiteral("^\\d{3}[ -]"));
        if (!serverReply.match(m_lastError).hasMatch())
            m_lastError = QStringLiteral("ERROR - ") + m_lastError;
        return false;
    }
    *entries = remoteEntries(listed);
    return true;
}

bool FtpClient::quickListing(const QString &folder, QList<RemoteEntry> *entries)
{
    QList<FtpEntry> listed;
    if (!statusListing(folder, &listed))
        return false;
    *entries = remoteEntries(listed);
    return true;
}

bool FtpClient::makeFolders(const QStringList &planLines, QStringList *made)
{
    return putPlan(planLines.join(QStringLiteral("\r\n")), QString(), made);
}

} // namespace netkit
