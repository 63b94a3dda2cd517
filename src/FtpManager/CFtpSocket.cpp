#include "FtpManager/CFtpSocket.h"

#include "FtpManager/KeptSessions.h"
#include "netkit/FailureKind.h"
#include "netkit/FtpClient.h"
#include "netkit/RemoteClient.h"
#include "netkit/SftpClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const char *const kNotConnected = "ERROR - Socket is not Connected to Perform any Commands";

std::atomic_int retryDelayMs{5000};
const QString kTemporarySuffix = QStringLiteral(".quillet-upload");
constexpr int kProgressIntervalMs = 100;

QMutex timeoutsMutex;
netkit::Timeouts &timeoutsStorage()
{
    static netkit::Timeouts timeouts;
    return timeouts;
}

netkit::Timeouts currentTimeouts()
{
    QMutexLocker locker(&timeoutsMutex);
    return timeoutsStorage();
}

QMutex knownHostsMutex;
QString &knownHostsPathStorage()
{
    static QString path;
    return path;
}

QString collapseSlashes(QString path)
{
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

QString joinFolder(const QString &folder, const QString &path)
{
    return folder + (path.isEmpty() ? QString() : QStringLiteral("/")) + path;
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

QString leftoverRefusal(const QString &folder, const QString &name)
{
    return QStringLiteral("Not removing leftovers in [%1]: the server lists a name that is not a plain file "
                          "name (\"%2\")")
        .arg(folder, netkit::printableName(name));
}

std::unique_ptr<netkit::RemoteClient> makeClient(ConnectionSettings::Protocol protocol)
{
    if (protocol == ConnectionSettings::Protocol::Sftp)
        return std::make_unique<netkit::SftpClient>();
    return std::make_unique<netkit::FtpClient>();
}

netkit::ServerOptions serverOptions(const ConnectionSettings &settings, const QString &knownHostsFile)
{
    netkit::ServerOptions options;
    options.host = settings.url.host();
    options.port = settings.port();
    options.tls = settings.tls == ConnectionSettings::Tls::None       ? netkit::FtpTls::None
                  : settings.tls == ConnectionSettings::Tls::Implicit ? netkit::FtpTls::Implicit
                                                                      : netkit::FtpTls::Explicit;
    options.passive = settings.passive;
    options.proxyHost = settings.proxyHost;
    options.proxyPort = settings.proxyPort;
    options.trustedCertificate = settings.trustedCertificate;
    options.trustedCertificateSha256 = settings.trustedCertificateSha256;
    options.knownHostsFile = knownHostsFile;
    options.trustedHostKey = settings.trustedHostKey;
    options.recordTrustedHostKey = settings.recordTrustedHostKey;
    return options;
}

QSslError::SslError sslErrorKind(const QString &reason)
{
    if (reason.contains(QLatin1String("self-signed"), Qt::CaseInsensitive) ||
        reason.contains(QLatin1String("self signed"), Qt::CaseInsensitive))
        return QSslError::SelfSignedCertificate;
    if (reason.contains(QLatin1String("expired"), Qt::CaseInsensitive))
        return QSslError::CertificateExpired;
    if (reason.contains(QLatin1String("not yet valid"), Qt::CaseInsensitive))
        return QSslError::CertificateNotYetValid;
    if (reason.contains(QLatin1String("host"), Qt::CaseInsensitive))
        return QSslError::HostNameMismatch;
    if (reason.contains(QLatin1String("issuer"), Qt::CaseInsensitive))
        return QSslError::UnableToGetLocalIssuerCertificate;
    return QSslError::CertificateUntrusted;
}

} // namespace

Q_GLOBAL_STATIC(QThreadPool, ftpThreadPool)

namespace {

// The pool's threads end with the application object, as the global pool's do: a thread ending later,
// while the process exits, frees its TLS state after OpenSSL has cleaned up at exit (a double free).
void endPoolThreads()
{
    if (ftpThreadPool.exists())
        ftpThreadPool()->waitForDone(10000);
}

} // namespace

QThreadPool *CFtpSocket::threadPool()
{
    QThreadPool *pool = ftpThreadPool();
    static std::once_flag once;
    std::call_once(once, [pool] {
        pool->setMaxThreadCount(32);
        pool->setObjectName(QStringLiteral("FtpThreadPool"));
        if (QCoreApplication::instance())
            qAddPostRoutine(endPoolThreads);
    });
    return pool;
}

void CFtpSocket::setRetryDelayMs(int milliseconds)
{
    retryDelayMs = milliseconds;
}

void CFtpSocket::setTimeouts(const netkit::Timeouts &timeouts)
{
    QMutexLocker locker(&timeoutsMutex);
    timeoutsStorage() = timeouts;
}

void CFtpSocket::setKnownHostsFile(const QString &path)
{
    QMutexLocker locker(&knownHostsMutex);
    knownHostsPathStorage() = path;
}

QString CFtpSocket::knownHostsFile()
{
    QMutexLocker locker(&knownHostsMutex);
    if (knownHostsPathStorage().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/ssh_known_hosts");
    return knownHostsPathStorage();
}

QString CFtpSocket::temporaryUploadSuffix()
{
    return kTemporarySuffix;
}

CFtpSocket::CFtpSocket(QObject *parent, const ConnectionSettings &settings, int connectionNumber)
    : QObject(parent), m_client(makeClient(settings.protocol)), m_clientProtocol(settings.protocol),
      m_connectionNumber(connectionNumber), m_settings(settings)
{
    QUrlInfo::registerMetaTypes();
    qRegisterMetaType<CFtpSocket::SocketState>("CFtpSocket::SocketState");
    qRegisterMetaType<QSslError>("QSslError");
    m_client->setCancelFlag(&m_cancelled);
}

CFtpSocket::~CFtpSocket()
{
    // The task uses this object: stop it and wait for it before anything goes away.
    m_destroying = true;
    {
        QMutexLocker locker(&m_clientMutex);
        m_client->abortCurrent();
    }
    {
        QMutexLocker locker(&m_retryMutex);
        m_retryWait.wakeAll();
    }
    QFuture<void> task;
    {
        QMutexLocker locker(&m_jobMutex);
        m_jobs.clear();
        task = m_task;
    }
    task.waitForFinished();
    {
        QMutexLocker locker(&m_mutex);
        if (isConnected()) {
            writeLog(QStringLiteral("CFtpSocket::~CFtpSocket - disconnecting socket"));
            m_client->disconnect();
        }
    }
    m_client.reset();
    QMutexLocker logLocker(&m_logMutex);
    if (m_logFile)
        m_logFile->close();
    m_logFile.reset();
}

void CFtpSocket::setState(SocketState state)
{
    m_state = state;
}

QString CFtpSocket::clientError() const
{
    return m_client->lastErrorText();
}

bool CFtpSocket::isConnected() const
{
    QMutexLocker locker(&m_clientMutex);
    return m_client && m_client->isConnected();
}

// A connection whose settings switched protocol gets the other client; the old one is closed by then.
void CFtpSocket::useClientFor(ConnectionSettings::Protocol protocol)
{
    if (protocol == m_clientProtocol)
        return;
    std::unique_ptr<netkit::RemoteClient> client = makeClient(protocol);
    client->setCancelFlag(&m_cancelled);
    QMutexLocker locker(&m_clientMutex);
    m_client = std::move(client);
    m_clientProtocol = protocol;
}

QString CFtpSocket::currentRemoteFolder() const
{
    QMutexLocker locker(&m_settingsMutex);
    return m_currentRemoteFolder;
}

void CFtpSocket::setSettings(const ConnectionSettings &settings)
{
    QMutexLocker locker(&m_settingsMutex);
    m_settings = settings;
}

ConnectionSettings CFtpSocket::settings() const
{
    QMutexLocker locker(&m_settingsMutex);
    return m_settings;
}

void CFtpSocket::setProxy(const QString &host, int port)
{
    QMutexLocker locker(&m_settingsMutex);
    m_settings.proxyHost = host;
    m_settings.proxyPort = port;
}

void CFtpSocket::setTrustedHostKey(const QString &fingerprint)
{
    QMutexLocker locker(&m_settingsMutex);
    m_settings.trustedHostKey = fingerprint;
}

void CFtpSocket::writeLog(const QString &message)
{
    if (isCancelled())
        return;
    QString line = message;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    line = line.trimmed();

    QMutexLocker locker(&m_logMutex);
    if (!m_logFile || !m_logFile->isOpen()) {
        // The folder is checked only when the file is opened: a check per line cost more than the write.
        const QString folder = m_logFolder.isEmpty() ? QString() : m_logFolder + QStringLiteral("/logs/");
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            return;
        const bool reopen = bool(m_logFile);
        if (!reopen)
            m_logFile = std::make_unique<QFile>(
                QStringLiteral("%1Log_FtpSocket_%2.log").arg(folder).arg(m_connectionNumber));
        if (!m_logFile->open(QIODevice::WriteOnly | (reopen ? QIODevice::Append : QIODevice::Truncate)))
            return;
    }
    m_logFile->write((line + QStringLiteral("\r\n")).toUtf8());
    m_logFile->flush();
}

bool CFtpSocket::hasQueuedWork()
{
    QMutexLocker locker(&m_jobMutex);
    return !m_jobs.isEmpty();
}

bool CFtpSocket::enqueue(Job job)
{
    if (isCancelled() || m_destroying)
        return false;
    QMutexLocker locker(&m_jobMutex);
    m_jobs.append(std::move(job));
    if (m_runnerActive)
        return true;
    m_runnerActive = true;
    m_task = QtConcurrent::run(threadPool(), [this] {
        m_taskThread = QThread::currentThread();
        runJobs();
    });
    return true;
}

bool CFtpSocket::onTask() const
{
    return QThread::currentThread() == m_taskThread.load();
}

namespace {

// The answer of a folder command queued from another thread; false when the command was dropped unrun
// (the connection was cancelled or destroyed first).
class CommandAnswer
{
public:
    void settle(bool result)
    {
        QMutexLocker locker(&m_mutex);
        if (m_result)
            return;
        m_result = result;
        m_settled.wakeAll();
    }
    bool wait()
    {
        QMutexLocker locker(&m_mutex);
        while (!m_result)
            m_settled.wait(&m_mutex);
        return *m_result;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_settled;
    std::optional<bool> m_result;
};

// Held by the queued command alone: the last copy going away unrun settles the answer as false.
struct DroppedCommandGuard
{
    std::shared_ptr<CommandAnswer> answer;
    ~DroppedCommandGuard() { answer->settle(false); }
};

} // namespace

// Only the task touches the client, so a folder command asked from another thread becomes the task's next
// work (after what is queued before it) and the caller waits for its answer. It needs a log-in that is
// there already, as the direct call did.
bool CFtpSocket::runOnTask(const std::function<bool()> &command)
{
    if (isCancelled())
        return false;
    auto answer = std::make_shared<CommandAnswer>();
    auto guard = std::make_shared<DroppedCommandGuard>();
    guard->answer = answer;
    Job job;
    job.kind = Job::Kind::Command;
    job.loginFirst = false;
    job.command = [command, guard](CFtpSocket *, const QString &failure) {
        guard->answer->settle(failure.isEmpty() && command());
    };
    guard.reset();
    if (!enqueue(std::move(job)))
        return false;
    return answer->wait();
}

void CFtpSocket::runJobs()
{
    for (;;) {
        Job job;
        {
            QMutexLocker locker(&m_jobMutex);
            if (m_jobs.isEmpty() || isCancelled() || m_destroying) {
                m_jobs.clear();
                m_taskThread = nullptr;
                m_runnerActive = false;
                return;
            }
            job = m_jobs.takeFirst();
        }
        QMutexLocker locker(&m_mutex);
        if (!job.logFolder.isEmpty() || job.kind != Job::Kind::Disconnect) {
            QMutexLocker logLocker(&m_logMutex);
            if (m_logFolder != job.logFolder && !job.logFolder.isEmpty()) {
                m_logFolder = job.logFolder;
                if (m_logFile)
                    m_logFile->close();
                m_logFile.reset();
            }
        }
        if (job.kind == Job::Kind::Disconnect) {
            closeClient();
            continue;
        }
        if (!job.loginFirst) {
            job.command(this, QString());
            continue;
        }
        if (!ensureLoggedIn(job)) {
            if (m_destroying) {
                QMutexLocker jobLocker(&m_jobMutex);
                m_taskThread = nullptr;
                return;
            }
            // A connection whose log-in failed is spent: whatever waits in the queue hears why.
            QList<Job> rest;
            {
                QMutexLocker jobLocker(&m_jobMutex);
                rest = m_jobs;
                m_jobs.clear();
            }
            failJob(job, m_loginFailure);
            for (const Job &other : std::as_const(rest))
                failJob(other, m_loginFailure);
            continue;
        }
        switch (job.kind) {
        case Job::Kind::Login:
        case Job::Kind::Disconnect:
            break;
        case Job::Kind::List:
            runList(job);
            break;
        case Job::Kind::Transfer:
            if (job.upload)
                runUpload(job);
            else
                runDownload(job);
            break;
        case Job::Kind::Command:
            job.command(this, QString());
            break;
        }
    }
}

void CFtpSocket::failJob(const Job &job, const QString &reason)
{
    if (m_destroying || m_cancelRequested)
        return;
    switch (job.kind) {
    case Job::Kind::Login:
    case Job::Kind::Disconnect:
        break;
    case Job::Kind::List:
        Q_EMIT listComplete(RemoteListing{false, {}, reason});
        break;
    case Job::Kind::Transfer:
        if (job.upload)
            Q_EMIT uploadComplete(false, reason);
        else
            Q_EMIT downloadComplete(false, reason);
        break;
    case Job::Kind::Command:
        job.command(this, reason);
        break;
    }
}

bool CFtpSocket::ensureLoggedIn(const Job &job)
{
    ConnectionSettings wanted = settings();
    if (!job.url.isEmpty())
        wanted.url = job.url;
    if (isConnected() && m_loggedInAs.sameServerAs(wanted))
        return true;
    if (isConnected()) {
        writeLog(QStringLiteral("Connection settings changed: logging in again"));
        closeClient();
    }
    m_loggedInAs = wanted;
    m_loginStarted = KeptSessions::now();
    m_sessionDoubtful = false;
    if (useKeptSession(wanted))
        return true;
    if (!connectClient(wanted))
        return false;
    writeLog(QStringLiteral("CFtpSocket::slotSocketConnected entered"));
    setState(Connected);
    Q_EMIT socketConnected(true, QString());
    return loginClient(wanted);
}

bool CFtpSocket::connectClient(const ConnectionSettings &settings)
{
    const QString host = settings.url.host();
    const bool viaProxy = !settings.proxyHost.isEmpty();
    setState(Connecting);
    if (viaProxy) {
        writeLog(QStringLiteral("CFtpSocket::connectSocket : connecting using Proxy Host [%1] on Port [%2]")
                     .arg(settings.proxyHost)
                     .arg(settings.proxyPort));
    }
    useClientFor(settings.protocol);
    netkit::Timeouts timeouts = currentTimeouts();
    // A kept session that did not answer must not make the job wait longer than a fresh connect would.
    timeouts.spentMs = m_checkSpentMs;
    m_checkSpentMs = 0;
    m_client->setTimeouts(timeouts);
    m_client->setServer(serverOptions(settings, knownHostsFile()));
    for (;;) {
        const bool connected = m_client->open();
        if (connected)
            return true;
        QString response = clientError();
        writeLog(QStringLiteral("ERROR : Socket Error Detected [%1]").arg(response));
        if (const auto hostKey = m_client->untrustedHostKey(); hostKey && !isCancelled())
            Q_EMIT hostKeyUntrusted(host, settings.port(), *hostKey);
        closeClient();
        const bool nameOrRoute = netkit::failureKind(response) == netkit::FailureKind::NameOrRoute;
        // The retries are counted over the connection's life: once used up, a failure is final at once.
        if (nameOrRoute && m_connectRetries < 5 && !isCancelled() && !m_destroying) {
            writeLog(QStringLiteral("Current Command is ConnectToHost"));
            writeLog(QStringLiteral("Retrying to connect...."));
            ++m_connectRetries;
            // Blocks this pool thread, never the owner's; a cancel or the destructor cuts the wait short.
            QMutexLocker locker(&m_retryMutex);
            QDeadlineTimer deadline(retryDelayMs.load());
            while (!isCancelled() && !m_destroying && !deadline.hasExpired())
                m_retryWait.wait(&m_retryMutex, deadline);
            if (!isCancelled() && !m_destroying)
                continue;
        }
        if (nameOrRoute)
            response = QString::fromLatin1(netkit::kCouldNotConnectText);
        if (isCancelled() || m_destroying)
            return false;
        m_loginFailure = QStringLiteral("ERROR - ") + response;
        setState(Unconnected);
        Q_EMIT socketConnected(false, m_loginFailure);
        // Whoever waits for the log-in hears the end of it on this path too.
        Q_EMIT loginFinished();
        return false;
    }
}

// A session that an earlier job left logged in, checked by one round trip first: one the server closed or
// that went silent is closed and the job connects afresh, as if there had been none.
bool CFtpSocket::useKeptSession(const ConnectionSettings &settings)
{
    const QByteArray key = KeptSessions::keyFor(settings, knownHostsFile());
    if (key.isEmpty() || isCancelled())
        return false;
    std::optional<KeptSessions::Session> kept = KeptSessions::take(key);
    if (!kept)
        return false;
    const netkit::Timeouts timeouts = currentTimeouts();
    QElapsedTimer checked;
    checked.start();
    if (!kept->client->stillUsable(std::min(KeptSessions::kCheckMs, timeouts.replySeconds * 1000))) {
        writeLog(QStringLiteral("A kept session is no longer usable (%1): connecting afresh")
                     .arg(kept->client->lastErrorText()));
        kept->client->disconnect();
        // Any other of the same server idled as long and is likely gone too.
        KeptSessions::drop(key);
        m_loginStarted = KeptSessions::now();
        m_checkSpentMs = int(checked.elapsed());
        return false;
    }
    writeLog(QStringLiteral("Using a kept session: connected and logged in already"));
    kept->client->setCancelFlag(&m_cancelled);
    kept->client->setTimeouts(timeouts);
    std::unique_ptr<netkit::RemoteClient> unused;
    {
        QMutexLocker locker(&m_clientMutex);
        unused = std::exchange(m_client, std::move(kept->client));
        m_clientProtocol = settings.protocol;
    }
    unused.reset();
    {
        QMutexLocker locker(&m_settingsMutex);
        m_currentRemoteFolder = kept->home;
    }
    m_loginUser = settings.url.userName();
    // Whoever waits for the connect and the log-in hears them as after a fresh one.
    setState(Connected);
    Q_EMIT socketConnected(true, QString());
    m_state = LoggedIn;
    Q_EMIT loginComplete(true, QString());
    Q_EMIT loginFinished();
    return true;
}

bool CFtpSocket::keepSession()
{
    if (!settings().useSftp())
        return false;
    QFuture<void> task;
    {
        QMutexLocker locker(&m_jobMutex);
        if (!m_jobs.isEmpty() || isCancelled() || m_destroying)
            return false;
        task = m_task;
    }
    // The last work has answered already; its task only has to end.
    task.waitForFinished();
    QMutexLocker locker(&m_mutex);
    if (hasQueuedWork() || isCancelled() || m_state.load() != LoggedIn || m_sessionDoubtful)
        return false;
    const QByteArray key = KeptSessions::keyFor(m_loggedInAs, knownHostsFile());
    if (key.isEmpty())
        return false;
    std::unique_ptr<netkit::RemoteClient> client;
    {
        QMutexLocker clientLocker(&m_clientMutex);
        if (!m_client->isReusable())
            return false;
        client = std::exchange(m_client, makeClient(m_clientProtocol));
        m_client->setCancelFlag(&m_cancelled);
    }
    client->setCancelFlag(nullptr);
    client->setProgressCallback({});
    writeLog(QStringLiteral("Keeping the session for the next job"));
    setState(Unconnected);
    return KeptSessions::keep(key, m_loginStarted, {std::move(client), currentRemoteFolder()});
}

bool CFtpSocket::loginClient(const ConnectionSettings &settings)
{
    m_loginUser = settings.url.userName();
    setState(LoggingIn);
    QString home;
    const bool ok = m_client->logIn(settings.url.userName(), settings.url.password(), &home);
    if (!ok) {
        if (const auto certificate = m_client->untrustedCertificate(); certificate && !isCancelled())
            Q_EMIT certificateUntrusted(QSslError(sslErrorKind(m_client->lastErrorText()), *certificate));
    }
    if (!ok) {
        const QString response = clientError();
        writeLog(QStringLiteral("Login Failed calling disconnectSocket"));
        int limit = 0;
        if (m_client->refusedAtConnectionLimit(&limit) && !isCancelled()) {
            writeLog(QStringLiteral("The server refused another connection: [%1]").arg(response));
            Q_EMIT tooManyIPConnections(limit);
        }
        closeClient();
        // A connection whose log-in failed is spent: the owner makes a new one.
        m_cancelled = true;
        // Only a log-in the server refused is told as one: the user would look for a wrong password.
        m_loginFailure = m_client->credentialsAccepted()
                             ? QStringLiteral("ERROR - the server accepted the log-in, then the connection "
                                              "failed: ") +
                                   response
                             : QStringLiteral("ERROR LOGIN FAILED - ") + response;
        Q_EMIT loginComplete(false, m_loginFailure);
        Q_EMIT loginFinished();
        return false;
    }
    {
        QMutexLocker locker(&m_settingsMutex);
        m_currentRemoteFolder = home;
    }
    m_state = LoggedIn;
    Q_EMIT loginComplete(true, QString());
    Q_EMIT loginFinished();
    return true;
}

void CFtpSocket::connectToServer(const QUrl &url)
{
    Job job;
    job.kind = Job::Kind::Login;
    job.url = url;
    enqueue(job);
}

void CFtpSocket::connectSocket(const QString &host, int port)
{
    QUrl url = settings().url;
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    connectToServer(url);
}

void CFtpSocket::list(const QString &logFolder, const QUrl &url, const QString &remoteFolder)
{
    QString folder = remoteFolder;
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    m_cancelRequested = false;
    Job job;
    job.kind = Job::Kind::List;
    job.url = url;
    job.logFolder = logFolder;
    job.folder = folder;
    enqueue(job);
}

void CFtpSocket::setTransfer(const QUrl &url, const QString &logFolder, const QString &source,
                             const QString &destination, bool upload, QFile *downloadTarget, qint64 maxBytes)
{
    Q_UNUSED(downloadTarget) // the client writes the destination file itself
    m_nextTransfer = Job();
    m_nextTransfer.kind = Job::Kind::Transfer;
    m_nextTransfer.url = url;
    m_nextTransfer.logFolder = logFolder;
    m_nextTransfer.source = source;
    m_nextTransfer.destination = destination;
    m_nextTransfer.upload = upload;
    m_nextTransfer.maxBytes = maxBytes;
}

void CFtpSocket::slotTransferFile()
{
    if (isCancelled() || m_nextTransfer.kind != Job::Kind::Transfer)
        return;
    m_cancelRequested = false;
    enqueue(m_nextTransfer);
}

bool CFtpSocket::runCommand(const QUrl &url, const QString &logFolder, const Command &command)
{
    Job job;
    job.kind = Job::Kind::Command;
    job.url = url;
    job.logFolder = logFolder;
    job.command = command;
    return enqueue(job);
}

void CFtpSocket::runList(const Job &job)
{
    writeLog(QStringLiteral("List command........"));
    RemoteListing result;
    QList<QUrlInfo> &listing = result.entries;
    const QString folder = joinFolder(currentRemoteFolder(), job.folder);
    // A folder that cannot be listed still answers with what was read (often nothing) and why.
    QList<netkit::RemoteEntry> entries;
    result.listed = m_client->listFolder(folder, &entries);
    if (!result.listed) {
        result.error = m_client->lastErrorText();
        if (result.error.trimmed().isEmpty())
            result.error = QStringLiteral("the folder \"%1\" could not be listed").arg(folder);
    }
    for (const netkit::RemoteEntry &entry : std::as_const(entries)) {
        if (isDotName(entry.name))
            continue;
        QUrlInfo info;
        info.setDir(entry.isDirectory);
        info.setFile(!entry.isSymbolicLink);
        info.setSymLink(entry.isSymbolicLink);
        info.setName(entry.name);
        info.setOwner(entry.owner);
        info.setGroup(entry.group);
        info.setSize(entry.size);
        if (entry.lastModified.isValid())
            info.setLastModified(entry.lastModified.toLocalTime());
        info.setPermissions(entry.permissions);
        const bool ownedByUser = entry.owner == m_loginUser;
        info.setReadable((entry.permissions & 04) || ((entry.permissions & 0400) && ownedByUser));
        info.setWritable((entry.permissions & 02) || ((entry.permissions & 0200) && ownedByUser));
        listing.append(info);
    }
    writeLog(QStringLiteral("List Command Complete calling disconnectSocket"));
    if (isCancelled())
        return;
    Q_EMIT listComplete(result);
}

std::function<void(qint64, qint64)> CFtpSocket::progressReporter()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto last = std::make_shared<qint64>(-1);
    return [this, timer, last](qint64 done, qint64 total) {
        const bool finished = total > 0 && done >= total;
        if (done == *last || (!finished && *last >= 0 && timer->elapsed() < kProgressIntervalMs))
            return;
        *last = done;
        timer->restart();
        Q_EMIT transferProgress(done, total);
    };
}

void CFtpSocket::runDownload(const Job &job)
{
    writeLog(QStringLiteral("Get command..........."));
    const QString remote = collapseSlashes(currentRemoteFolder() + QStringLiteral("/") + job.source);
    m_client->setProgressCallback(progressReporter());
    const bool ok = m_client->downloadFile(remote, job.destination, job.maxBytes);
    m_client->setProgressCallback({});
    const QString response = clientError();
    // A file that is not there is the server's answer; any other failure leaves the session in doubt.
    if (!ok && !response.startsWith(QLatin1String("550")))
        m_sessionDoubtful = true;
    if (isCancelled())
        return;
    writeLog(QStringLiteral("Get Command Complete calling disconnectSocket"));
    Q_EMIT downloadComplete(ok, response);
}

void CFtpSocket::runUpload(const Job &job)
{
    writeLog(QStringLiteral("Upload command..............."));
    if (!QFileInfo(job.source).isFile()) {
        if (!isCancelled())
            Q_EMIT uploadComplete(false,
                                  QStringLiteral("ERROR : Failed to Open Local File [File Doesn't exists]"));
        return;
    }
    // An empty file is sent like any other: the server must end up with it.
    QString response;
    const bool ok = putFileAtomically(job.source, job.destination, &response);
    if (isCancelled())
        return;
    writeLog(QStringLiteral("Put Command Complete for File [%1]").arg(job.source));
    Q_EMIT uploadComplete(ok, response);
}

// The file goes up under a temporary name next to its place and is renamed only once it arrived whole,
// so a failed or cancelled upload never leaves a cut-short live file.
bool CFtpSocket::putFileAtomically(const QString &source, const QString &destination, QString *reason)
{
    const int slash = destination.lastIndexOf(QLatin1Char('/'));
    const QString temporary =
        destination.left(slash + 1) + destination.mid(slash + 1) + temporaryUploadSuffix();
    QString note;
    m_client->setProgressCallback(progressReporter());
    m_client->setReplaceInPlace(settings().replaceInPlace);
    const bool ok = m_client->putFileAtomically(source, destination, temporary, &note);
    m_client->setProgressCallback({});
    if (!note.isEmpty())
        writeLog(note);
    if (!ok) {
        *reason = m_client->lastErrorText();
        if (reason->trimmed().isEmpty())
            *reason = QStringLiteral("ERROR - The upload failed and the server gave no reason");
        m_sessionDoubtful = true;
    }
    return ok;
}

bool CFtpSocket::sweepLeftovers(const QString &folder)
{
    writeLog(QStringLiteral("Looking for leftovers of failed uploads in [%1]").arg(folder));
    const QString absolute = netkit::resolveRemotePath(m_client->workingFolder(), folder);
    QList<netkit::RemoteEntry> entries;
    if (!m_client->listFolder(absolute, &entries))
        return false;
    removeLeftovers(absolute, entries);
    return true;
}

// The folder is there either way; a listing with a name that could reach elsewhere removes nothing. A live
// file's copy that waits aside while its live name is empty is renamed back first, before anything goes;
// it is never removed while its live name is empty.
void CFtpSocket::removeLeftovers(const QString &absoluteFolder, const QList<netkit::RemoteEntry> &entries)
{
    if (const auto unsafe = netkit::firstUnplainName(entries)) {
        writeLog(leftoverRefusal(absoluteFolder, *unsafe));
        return;
    }
    const QString suffix = temporaryUploadSuffix();
    QStringList leftovers;
    for (const netkit::RemoteEntry &entry : entries) {
        if (entry.isDirectory || !entry.name.endsWith(suffix) || entry.name.size() <= suffix.size())
            continue;
        const QString live = liveNameOfAside(entry.name);
        const bool liveNameTaken = live.isEmpty() || std::any_of(entries.cbegin(), entries.cend(),
                                                                 [&live](const netkit::RemoteEntry &other) {
                                                                     return other.name == live;
                                                                 });
        if (liveNameTaken) {
            leftovers << entry.name;
            continue;
        }
        // Someone may have written the live name since the listing: the rename back would replace that.
        if (!liveNameStillFree(absoluteFolder, live)) {
            writeLog(QStringLiteral("Not put back, as [%1] is taken now or cannot be looked at: [%2] stays")
                         .arg(live, entry.name));
            continue;
        }
        writeLog(QStringLiteral("Putting back the published file [%1] from [%2]").arg(live, entry.name));
        const QString livePath = netkit::joinRemotePath(absoluteFolder, live);
        const QString server = settings().serverKey();
        if (m_client->renamePath(netkit::joinRemotePath(absoluteFolder, entry.name), livePath)) {
            netkit::forgetMovedAsideFile(server, livePath);
        } else {
            writeLog(QStringLiteral("Not put back, so kept: %1").arg(m_client->lastErrorText()));
            // Still missing under its name until a rename fills it.
            netkit::noteMovedAsideFile(
                server, {livePath, netkit::joinRemotePath(absoluteFolder, entry.name), QString()});
        }
    }
    for (const QString &name : std::as_const(leftovers)) {
        writeLog(QStringLiteral("Removing the leftover of a failed upload [%1]").arg(name));
        m_client->removeFile(netkit::joinRemotePath(absoluteFolder, name));
    }
}

bool CFtpSocket::liveNameStillFree(const QString &absoluteFolder, const QString &live)
{
    QList<netkit::RemoteEntry> entries;
    if (!m_client->quickListing(absoluteFolder, &entries) && !m_client->listFolder(absoluteFolder, &entries))
        return false;
    return std::none_of(entries.cbegin(), entries.cend(),
                        [&live](const netkit::RemoteEntry &entry) { return entry.name == live; });
}

// The live name a copy aside belongs to ("app.js" of "app.js.old.quillet-upload"), or empty for any other
// name.
QString CFtpSocket::liveNameOfAside(const QString &name)
{
    const QString aside =
        netkit::asidePath(QStringLiteral("x"), QStringLiteral("x") + temporaryUploadSuffix());
    const QString ending = aside.mid(1);
    if (!name.endsWith(ending) || name.size() <= ending.size())
        return QString();
    return name.left(name.size() - ending.size());
}

// Why a folder command cannot run on this connection now, or empty when it can.
QString CFtpSocket::commandObstacle() const
{
    if (isCancelled())
        return QStringLiteral("ERROR - The command was cancelled");
    if (isConnected())
        return QString();
    const QString cause = clientError();
    return cause.isEmpty() ? QStringLiteral("ERROR - The connection is closed")
                           : QStringLiteral("ERROR - The connection is closed (%1)").arg(cause);
}

// A folder command that ends without running still answers, so that nobody waits for it.
bool CFtpSocket::refuseCommand(const QString &command)
{
    const QString reason = commandObstacle();
    if (reason.isEmpty())
        return false;
    writeLog(reason);
    if (!m_destroying)
        Q_EMIT commandDone(false, command, reason);
    return true;
}

bool CFtpSocket::makeDirectory(const QUrl &url, const QString &path)
{
    if (!onTask())
        return runOnTask([=] { return makeDirectory(url, path); });
    if (refuseCommand(QStringLiteral("Make Dir")))
        return false;
    if (netkit::hasLineBreak(path)) {
        Q_EMIT commandDone(false, QStringLiteral("Make Dir"),
                           QStringLiteral("ERROR - The folder name contains a line break"));
        return false;
    }
    return createDirectory(path);
}

// The path is taken below the login folder, whatever folder a listing left the server in, and missing
// parents are made first; only the last folder's result counts (a parent that exists refuses quietly).
bool CFtpSocket::createDirectory(const QString &path)
{
    writeLog(QStringLiteral("MKD command........."));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool ok = false;
    QString response;
    if (parts.isEmpty()) {
        response = QStringLiteral("ERROR - No folder name given");
    } else if (parts.contains(QLatin1String(".")) || parts.contains(QLatin1String(".."))) {
        response = QStringLiteral("ERROR - The folder path holds \".\" or \"..\"");
    } else {
        const auto make = [&](const QString &folder) {
            const bool made = m_client->createFolder(folder);
            response = m_client->lastErrorText();
            return made;
        };
        QStringList folders;
        QString folder = currentRemoteFolder();
        for (const QString &part : parts) {
            folder = QDir::cleanPath(joinFolder(folder, part));
            folders << folder;
        }
        // Parents are made only when the folder itself cannot be: a refused command costs more than it
        // seems on some TLS servers.
        ok = make(folders.last());
        if (!ok && folders.size() > 1) {
            for (int i = 0; i + 1 < folders.size(); ++i)
                make(folders.at(i));
            ok = make(folders.last());
        }
    }
    Q_EMIT commandDone(ok, QStringLiteral("Make Dir"), response);
    return ok;
}

// A removal takes exactly the folder named and what is below it: never the login folder, the server's
// root, or a path that steps through "." or "..", whatever the server's current folder is.
bool CFtpSocket::removeFolderTree(const QString &path, const QString &name, QString *reason)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool dotted = std::any_of(segments.cbegin(), segments.cend(), isDotName);
    if (segments.isEmpty() || dotted || !netkit::isPlainFolderName(name) || segments.last() != name) {
        *reason = QStringLiteral("ERROR - Refusing to remove \"%1\"").arg(path);
        return false;
    }
    const QString base = path.startsWith(QLatin1Char('/')) ? QString() : m_client->workingFolder();
    const QString target = QDir::cleanPath(QStringLiteral("/") + base + QStringLiteral("/") + path);
    const QString loginFolder = QDir::cleanPath(QStringLiteral("/") + currentRemoteFolder());
    if (target == QLatin1String("/") || target == loginFolder) {
        *reason = QStringLiteral("ERROR - Refusing to remove \"%1\"").arg(path);
        return false;
    }
    const bool ok = m_client->removeTree(target);
    *reason = ok ? QString() : m_client->lastErrorText();
    return ok;
}

bool CFtpSocket::uploadFileNow(const QString &source, const QString &destination, QString *reason)
{
    if (!onTask()) {
        reason->clear();
        const bool sent = runOnTask([=] { return uploadFileNow(source, destination, reason); });
        if (!sent && reason->isEmpty())
            *reason = QStringLiteral("ERROR - The connection is closed");
        return sent;
    }
    if (isCancelled() || !isConnected()) {
        *reason = QStringLiteral("ERROR - The connection is closed");
        return false;
    }
    if (!QFileInfo(source).isFile()) {
        *reason = QStringLiteral("ERROR : Failed to Open Local File [File Doesn't exists]");
        return false;
    }
    const QString target = destination.startsWith(QLatin1Char('/'))
                               ? destination
                               : netkit::joinRemotePath(currentRemoteFolder(), destination);
    writeLog(QStringLiteral("Upload command............... [%1]").arg(target));
    reason->clear();
    return putFileAtomically(source, target, reason);
}

bool CFtpSocket::removeEmptyDirectory(const QString &path)
{
    if (!onTask())
        return runOnTask([=] { return removeEmptyDirectory(path); });
    if (refuseCommand(QStringLiteral("Remove Empty Dir")))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool result = false;
    QString reason;
    if (netkit::hasLineBreak(path)) {
        reason = QStringLiteral("ERROR - The folder name contains a line break");
    } else if (parts.isEmpty() || std::any_of(parts.cbegin(), parts.cend(), isDotName)) {
        reason = QStringLiteral("ERROR - Refusing to remove \"%1\"").arg(path);
    } else {
        writeLog(QStringLiteral("RMD command........."));
        const QString folder =
            QDir::cleanPath(joinFolder(currentRemoteFolder(), parts.join(QLatin1Char('/'))));
        result = m_client->removeFolder(folder);
        reason = result ? QString() : m_client->lastErrorText();
    }
    Q_EMIT commandDone(result, QStringLiteral("Remove Empty Dir"), reason);
    return result;
}

bool CFtpSocket::removeDir(const QString &path, const QString &name)
{
    if (!onTask())
        return runOnTask([=] { return removeDir(path, name); });
    if (refuseCommand(QStringLiteral("Remove Folder")))
        return false;
    QString reason;
    bool result = false;
    if (netkit::hasLineBreak(path) || netkit::hasLineBreak(name))
        reason = QStringLiteral("ERROR - The folder name contains a line break");
    else
        result = removeFolderTree(path, name, &reason);
    if (!result)
        writeLog(reason);
    Q_EMIT commandDone(result, QStringLiteral("Remove Folder"), reason);
    return result;
}

// `path` names the folder to rename and ends with `oldName`;
// the folder keeps its parent and only its last name changes, on FTP and SFTP alike.
bool CFtpSocket::renameDir(const QString &path, const QString &oldName, const QString &newName)
{
    if (!onTask())
        return runOnTask([=] { return renameDir(path, oldName, newName); });
    if (refuseCommand(QStringLiteral("Rename Folder")))
        return false;
    bool result = false;
    QString response;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (netkit::hasLineBreak(path) || !netkit::isPlainFolderName(oldName) ||
        !netkit::isPlainFolderName(newName) || segments.isEmpty() ||
        std::any_of(segments.cbegin(), segments.cend(), isDotName) || segments.last() != oldName) {
        // Nothing was renamed, so the caller must not record a new name.
        response = QStringLiteral("ERROR - Refusing to rename \"%1\"").arg(oldName);
    } else {
        // Relative paths resolve as a removal's do: on FTP from the folder the server is in.
        const QString base = path.startsWith(QLatin1Char('/')) ? QString() : m_client->workingFolder();
        const QString parent = QDir::cleanPath(QStringLiteral("/") + base + QStringLiteral("/") +
                                               segments.mid(0, segments.size() - 1).join(QLatin1Char('/')));
        const QString from = QDir::cleanPath(parent + QStringLiteral("/") + oldName);
        const QString to = QDir::cleanPath(parent + QStringLiteral("/") + newName);
        writeLog(QStringLiteral("Rename command........."));
        result = m_client->renamePath(from, to);
        response = result ? QString() : m_client->lastErrorText();
    }
    if (!result)
        writeLog(response);
    Q_EMIT commandDone(result, QStringLiteral("Rename Folder"), response);
    return result;
}

bool CFtpSocket::createRemoteFolders(const QStringList &planLines, bool clearLeftovers, QString *refusal)
{
    if (isCancelled() || planLines.isEmpty())
        return true;
    if (!onTask())
        return runOnTask([=] { return createRemoteFolders(planLines, clearLeftovers, refusal); });
    if (!isConnected())
        return false;
    // Where the server lists a folder cheaply, that one listing says the folder is there and shows its
    // leftovers; the plan makes or finds only the others, swept by a listing afterwards.
    QStringList plan;
    QStringList unlisted;
    QString base = m_client->workingFolder();
    bool quickListing = clearLeftovers;
    for (const QString &line : planLines) {
        const QString path = collapseSlashes(line.mid(2));
        if (line.startsWith(QLatin1String("c,"))) {
            base = netkit::resolveRemotePath(base, path);
        } else if (clearLeftovers && line.startsWith(QLatin1String("d,"))) {
            const QString folder = netkit::resolveRemotePath(base, path);
            QList<netkit::RemoteEntry> entries;
            if (quickListing && m_client->quickListing(folder, &entries)) {
                writeLog(QStringLiteral("Looking for leftovers of failed uploads in [%1]").arg(folder));
                removeLeftovers(folder, entries);
                continue;
            }
            // Missing (and so are the folders below it), or a server that does not list this way: asking
            // on costs a command per folder.
            quickListing = false;
            unlisted << folder;
        }
        plan << line;
    }
    // Nothing left to make where every folder was listed.
    const bool toMake = std::any_of(plan.cbegin(), plan.cend(),
                                    [](const QString &line) { return line.startsWith(QLatin1String("d,")); });
    QStringList made;
    if (toMake && !m_client->makeFolders(plan, &made)) {
        writeLog(m_client->lastErrorText());
        if (refusal && m_client->folderRefused())
            *refusal = m_client->lastErrorText();
        return false;
    }
    // A folder made just now is empty: a listing of it would only cost its round trips.
    for (const QString &folder : std::as_const(unlisted)) {
        if (!made.contains(QDir::cleanPath(folder)))
            sweepLeftovers(folder);
    }
    return true;
}

void CFtpSocket::closeClient()
{
    writeLog(QStringLiteral("Closing the Socket............."));
    setState(Closing);
    m_client->disconnect();
    setState(Closed);
}

void CFtpSocket::disconnectSocket()
{
    if (isCancelled()) {
        // The task holds the client's lock already.
        if (onTask()) {
            closeClient();
            return;
        }
        QMutexLocker locker(&m_mutex);
        closeClient();
        return;
    }
    Job job;
    job.kind = Job::Kind::Disconnect;
    enqueue(job);
}

void CFtpSocket::cancel()
{
    const bool first = !m_cancelled.exchange(true);
    // The client stops its current call at once, whatever thread runs it.
    {
        QMutexLocker locker(&m_clientMutex);
        m_client->abortCurrent();
    }
    {
        QMutexLocker locker(&m_retryMutex);
        m_retryWait.wakeAll();
    }
    if (!first && m_cancelRequested)
        return;
    m_cancelRequested = true;
    // Reported from the owner's thread. The client is closed on the pool once the work under way has let
    // go of it: an FTP client's goodbye waits for a reply that a silent server never sends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT cancelled();
            QMutexLocker locker(&m_jobMutex);
            m_task = QtConcurrent::run(threadPool(), [this, underWay = m_task]() mutable {
                underWay.waitForFinished();
                QMutexLocker clientLocker(&m_mutex);
                closeClient();
            });
        },
        Qt::QueuedConnection);
}

void CFtpSocket::dispose()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    cancel();
    setParent(nullptr);
    m_disposed = true;
    // Later, as with any deletion: the owner may be inside one of this object's own signals just now.
    deleteLater();
}

bool CFtpSocket::event(QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete || !m_disposed)
        return QObject::event(event);
    // No event reaches it on this thread any more (the cancel's report goes with it), so a pool thread
    // may delete it.
    moveToThread(nullptr);
    threadPool()->start([this] { delete this; });
    return true;
}
