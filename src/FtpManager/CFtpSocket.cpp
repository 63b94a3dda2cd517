#include "FtpManager/CFtpSocket.h"

#include "FtpManager/ftpProgress.h"
#include "netkit/FtpClient.h"
#include "netkit/SftpClient.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

const char *const kNotConnected = "ERROR - Socket is not Connected to Perform any Commands";

std::atomic_int retryDelayMs{5000};
std::atomic_int lockCounter{0};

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

QThreadPool *CFtpSocket::threadPool()
{
    QThreadPool *pool = ftpThreadPool();
    static std::once_flag once;
    std::call_once(once, [pool] {
        pool->setMaxThreadCount(32);
        pool->setObjectName(QStringLiteral("FtpThreadPool"));
    });
    return pool;
}

void CFtpSocket::setRetryDelayMs(int milliseconds)
{
    retryDelayMs = milliseconds;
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

CFtpSocket::CFtpSocket(QObject *parent, bool passive, bool useSSL, bool explicitTLS, bool useSFTP,
                       int connectionNumber, QSslCertificate *trustedCertificate)
    : QObject(parent), m_passive(passive), m_useSSL(useSSL), m_explicitTLS(explicitTLS), m_useSFTP(useSFTP),
      m_connectionNumber(connectionNumber), m_trustedCertificate(trustedCertificate)
{
    QUrlInfo::registerMetaTypes();
    qRegisterMetaType<CFtpSocket::SocketState>("CFtpSocket::SocketState");
    qRegisterMetaType<QSslError>("QSslError");

    if (useSFTP) {
        m_sftp = std::make_unique<netkit::SftpClient>();
    } else {
        m_ftp = std::make_unique<netkit::FtpClient>();
        if (useSSL)
            m_ftp->setTls(explicitTLS ? netkit::FtpTls::Explicit : netkit::FtpTls::Implicit);
        else
            m_ftp->setTls(netkit::FtpTls::None);
        m_ftp->setPassive(passive);
        m_ftp->setCancelFlag(&m_cancelled);
    }
    if (m_sftp)
        m_sftp->setCancelFlag(&m_cancelled);
    connect(this, &CFtpSocket::cancelSocket, this, &CFtpSocket::slotCancelSocket);
    connect(this, &CFtpSocket::doLogin, this, &CFtpSocket::onLogin);
}

CFtpSocket::~CFtpSocket()
{
    // A connect task still running uses this object: stop it and wait for it before anything goes away.
    m_destroying = true;
    if (m_ftp)
        m_ftp->abortCurrent();
    if (m_sftp)
        m_sftp->abortCurrent();
    {
        QMutexLocker locker(&m_retryMutex);
        m_retryWait.wakeAll();
    }
    // A retry starts a new task from the old one, so wait until no newer task has appeared.
    for (;;) {
        QFuture<void> task;
        int generation = 0;
        {
            QMutexLocker locker(&m_taskMutex);
            task = m_task;
            generation = m_taskGeneration;
        }
        task.waitForFinished();
        QMutexLocker locker(&m_taskMutex);
        if (m_taskGeneration == generation)
            break;
    }

    lockTrace("~CFtpSocket", true);
    {
        QMutexLocker locker(&m_mutex);
        if (isConnected()) {
            writeLog(QStringLiteral("CFtpSocket::~CFtpSocket - disconnecting socket"));
            if (m_ftp)
                m_ftp->disconnect();
            if (m_sftp)
                m_sftp->disconnect();
        }
        lockTrace("~CFtpSocket", false);
    }
    m_ftp.reset();
    m_sftp.reset();
    QMutexLocker logLocker(&m_logMutex);
    if (m_logFile)
        m_logFile->close();
    m_logFile.reset();
}

void CFtpSocket::lockTrace(const char *operation, bool taking)
{
    const int value = taking ? ++lockCounter : --lockCounter;
    qDebug().noquote() << QStringLiteral("lockMutex: %1 - %2").arg(QLatin1String(operation)).arg(value);
}

void CFtpSocket::setState(SocketState state)
{
    m_state = state;
    Q_EMIT stateChanged(state);
}

QString CFtpSocket::clientError() const
{
    if (m_ftp)
        return m_ftp->lastErrorText();
    if (m_sftp)
        return m_sftp->lastErrorText();
    return QString();
}

bool CFtpSocket::isConnected() const
{
    if (m_ftp)
        return m_ftp->isConnected();
    if (m_sftp)
        return m_sftp->isConnected();
    return false;
}

void CFtpSocket::setProxy(const QString &host, int port)
{
    m_proxyHost = host;
    m_proxyPort = port;
}

void CFtpSocket::setTrustedHostKey(const QString &fingerprint)
{
    m_trustedHostKey = fingerprint;
}

void CFtpSocket::writeLog(const QString &message)
{
    if (isCancelled())
        return;
    QString line = message;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    line = line.trimmed();
    qDebug().noquote() << line;

    QMutexLocker locker(&m_logMutex);
    QString folder;
    if (!m_logFolder.isEmpty()) {
        folder = m_logFolder + QStringLiteral("/logs/");
        if (!QDir().mkpath(folder))
            return;
    }
    if (!m_logFile) {
        const QString name = QStringLiteral("%1Log_FtpSocket_%2.log").arg(folder).arg(m_connectionNumber);
        qDebug().noquote() << "About to create new Log File - " << name;
        qDebug().noquote() << "Full Path of new log file is - " << QFileInfo(name).absoluteFilePath();
        m_logFile = std::make_unique<QFile>(name);
        if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
    } else if (!m_logFile->isOpen()) {
        if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    m_logFile->write((line + QStringLiteral("\r\n")).toUtf8());
    m_logFile->flush();
}

void CFtpSocket::connectToServer(const QUrl &url)
{
    if (isCancelled())
        return;
    m_url = url;
    connectSocket(url.host(), url.port());
}

void CFtpSocket::connectSocket(const QString &host, int port)
{
    if (isCancelled() || m_destroying)
        return;
    qDebug().noquote() << "CFtpSocket::connectSocket";
    if (isConnected()) {
        // Logged in already: the pending operation runs here, once an earlier one has let go of the client.
        QMutexLocker locker(&m_mutex);
        slotLoginComplete(true, m_responseText);
        return;
    }
    m_host = host;
    m_port = port;
    m_currentCommand = Command::ConnectToHost;
    setState(Connecting);
    const bool viaProxy = !m_proxyHost.isEmpty();
    if (viaProxy) {
        writeLog(QStringLiteral("CFtpSocket::connectSocket : connecting using Proxy Host [%1] on Port [%2]")
                     .arg(m_proxyHost)
                     .arg(m_proxyPort));
    }
    if (m_ftp) {
        m_ftp->setHost(host);
        const bool implicitTls = m_useSSL && !m_explicitTLS;
        m_ftp->setPort(port > 0 ? port : (implicitTls ? 990 : 21));
        m_ftp->setHttpProxy(viaProxy ? m_proxyHost : QString(), m_proxyPort);
        m_ftp->setTrustedCertificate(m_trustedCertificate ? *m_trustedCertificate : QSslCertificate());
    } else if (m_sftp) {
        m_sftp->setHttpProxy(viaProxy ? m_proxyHost : QString(), m_proxyPort);
        m_sftp->setKnownHostsFile(knownHostsFile());
        m_sftp->setTrustedHostKey(m_trustedHostKey);
    }
    startConnectTask();
}

void CFtpSocket::startConnectTask()
{
    QMutexLocker locker(&m_taskMutex);
    ++m_taskGeneration;
    m_task = QtConcurrent::run(threadPool(), [this] { runConnectTask(); });
}

void CFtpSocket::runConnectTask()
{
    bool connected = false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_ftp) {
            connected = m_ftp->connectOnly();
        } else if (m_sftp) {
            const QString host = m_url.host().isEmpty() ? m_host : m_url.host();
            connected = m_sftp->connect(host, m_url.port(m_port));
        }
        if (connected) {
            slotSocketConnected();
            onLogin();
        }
    }
    if (!connected)
        slotSocketError(QAbstractSocket::UnknownSocketError);
}

void CFtpSocket::slotSocketConnected()
{
    writeLog(QStringLiteral("CFtpSocket::slotSocketConnected entered"));
    setState(Connected);
    Q_EMIT socketConnected(true, m_responseText);
}

void CFtpSocket::onLogin()
{
    if (m_cancelRequested)
        return;
    QMutexLocker locker(&m_mutex);
    m_responseText.clear();
    m_loginUser = m_url.userName();
    m_currentCommand = Command::Login;
    setState(LoggingIn);
    bool ok = false;
    if (m_ftp) {
        ok = m_ftp->login(m_url.userName(), m_url.password());
        if (ok)
            m_currentRemoteFolder = m_ftp->currentRemoteDir();
        else if (m_ftp->certificateUntrusted())
            Q_EMIT certificateUntrusted(
                QSslError(sslErrorKind(m_ftp->lastErrorText()), m_ftp->peerCertificate()));
    } else if (m_sftp) {
        ok = m_sftp->authenticatePassword(m_url.userName(), m_url.password()) && m_sftp->initializeSftp();
        QString home;
        if (ok && m_sftp->realPath(QStringLiteral("."), &home))
            m_currentRemoteFolder = home;
    }
    slotLoginComplete(ok, clientError());
}

void CFtpSocket::slotLoginComplete(bool success, QString response)
{
    if (!success) {
        writeLog(QStringLiteral("Login Failed calling disconnectSocket"));
        disconnectSocket();
        // A connection whose log-in failed is spent: the owner makes a new one.
        m_cancelled = true;
        Q_EMIT loginComplete(false, QStringLiteral("ERROR LOGIN FAILED - ") + response);
        Q_EMIT loginFinished();
        return;
    }
    m_state = LoggedIn;
    Q_EMIT loginComplete(true, response);
    Q_EMIT loginFinished();
    Q_EMIT stateChanged(LoggedIn);
    switch (m_pending) {
    case Pending::List:
        runList();
        break;
    case Pending::Transfer:
        if (m_upload)
            runUpload();
        else
            runDownload();
        break;
    case Pending::None:
        break;
    }
}

void CFtpSocket::slotSocketError(QAbstractSocket::SocketError)
{
    bool retry = false;
    {
        QMutexLocker locker(&m_mutex);
        m_responseText = clientError();
        writeLog(QStringLiteral("ERROR : Socket Error Detected [%1]").arg(m_responseText));
        if (m_sftp && m_sftp->hostKeyUntrusted() && !isCancelled()) {
            const QString host = m_url.host().isEmpty() ? m_host : m_url.host();
            Q_EMIT hostKeyUntrusted(host, m_url.port(m_port > 0 ? m_port : 22), m_sftp->hostKeyFingerprint());
        }
        disconnectSocket();
        if (m_currentCommand == Command::ConnectToHost) {
            writeLog(QStringLiteral("Current Command is ConnectToHost"));
            const bool nameOrRoute =
                m_responseText.compare(QLatin1String("host not found"), Qt::CaseInsensitive) == 0 ||
                m_responseText.compare(QLatin1String("host unreachable"), Qt::CaseInsensitive) == 0;
            if (nameOrRoute && m_connectRetries < 5) {
                writeLog(QStringLiteral("Retrying to connect...."));
                ++m_connectRetries;
                retry = true;
            } else if (nameOrRoute) {
                m_responseText = QStringLiteral("Could not establish connection");
            }
        }
    }
    if (retry) {
        // Blocks this pool thread, not the owner; a cancel or the destructor cuts the wait short.
        {
            QMutexLocker locker(&m_retryMutex);
            QDeadlineTimer deadline(retryDelayMs.load());
            while (!isCancelled() && !m_destroying && !deadline.hasExpired())
                m_retryWait.wait(&m_retryMutex, deadline);
        }
        if (!isCancelled() && !m_destroying) {
            connectSocket(m_host, m_port);
            return;
        }
    }
    QMutexLocker locker(&m_mutex);
    if (isCancelled() || m_destroying)
        return; // the owner heard cancelled() already
    m_responseText = QStringLiteral("ERROR - ") + m_responseText;
    setState(Unconnected);
    Q_EMIT socketConnected(false, m_responseText);
    // Whoever waits for the log-in hears the end of it on this path too.
    Q_EMIT loginFinished();
}

void CFtpSocket::list(const QString &logFolder, const QUrl &url, const QString &remoteFolder)
{
    if (isCancelled())
        return;
    m_logFolder = logFolder;
    m_url = url;
    QString folder = remoteFolder;
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    m_remoteFolderToList = folder;
    m_cancelRequested = false;
    m_listing.clear();
    m_responseText.clear();
    m_pending = Pending::List;
    connectSocket(url.host(), url.port());
}

void CFtpSocket::setTransfer(const QUrl &url, const QString &logFolder, const QString &source,
                             const QString &destination, bool upload, QFile *downloadTarget)
{
    if (isCancelled())
        return;
    m_url = url;
    m_logFolder = logFolder;
    m_source = source;
    m_destination = destination;
    m_upload = upload;
    m_downloadTarget = downloadTarget;
}

void CFtpSocket::slotTransferFile()
{
    if (isCancelled())
        return;
    m_cancelRequested = false;
    m_responseText.clear();
    m_pending = Pending::Transfer;
    writeLog(QStringLiteral("About to send file - %1").arg(m_source));
    connectSocket(m_url.host(), m_url.port());
}

void CFtpSocket::runList()
{
    writeLog(QStringLiteral("List command........"));
    m_currentCommand = Command::List;
    m_listing.clear();
    m_responseText.clear();
    const QString folder = joinFolder(m_currentRemoteFolder, m_remoteFolderToList);
    if (m_ftp) {
        QList<netkit::FtpEntry> entries;
        if (m_ftp->changeRemoteDir(folder) && m_ftp->listCurrentDir(&entries)) {
            for (const netkit::FtpEntry &entry : std::as_const(entries)) {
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
                const QString &p = entry.permissions;
                info.setPermissions(permissionBits(p));
                const bool ownedByUser = entry.owner == m_loginUser;
                auto at = [&p](int i) { return i < p.size() ? p.at(i) : QChar(); };
                info.setReadable(at(6) == QLatin1Char('r') || (at(0) == QLatin1Char('r') && ownedByUser));
                info.setWritable(at(7) == QLatin1Char('w') || (at(1) == QLatin1Char('w') && ownedByUser));
                m_listing.append(info);
            }
        } else {
            // An unreadable folder still answers with an (empty) listing; the text says why.
            m_responseText = m_ftp->lastErrorText();
        }
    } else if (m_sftp) {
        int handle = 0;
        if (m_sftp->openDir(folder, &handle)) {
            QList<netkit::SftpEntry> entries;
            if (!m_sftp->readDir(handle, &entries))
                m_responseText = m_sftp->lastErrorText();
            else if (entries.isEmpty())
                qDebug().noquote() << "No entries found in this directory.";
            for (const netkit::SftpEntry &entry : std::as_const(entries)) {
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
                m_listing.append(info);
            }
            m_sftp->closeHandle(handle);
        } else {
            m_responseText = m_sftp->lastErrorText();
        }
    }
    writeLog(QStringLiteral("List Command Complete calling disconnectSocket"));
    if (!isCancelled())
        Q_EMIT listComplete(m_listing, m_responseText);
}

void CFtpSocket::runDownload()
{
    writeLog(QStringLiteral("Get command..........."));
    m_currentCommand = Command::Transfer;
    const QString remote = collapseSlashes(m_currentRemoteFolder + QStringLiteral("/") + m_source);
    if (m_downloadTarget)
        m_downloadTarget->close();
    bool ok = false;
    if (m_ftp) {
        ftpProgress progress;
        m_ftp->setProgressCallback(progress.callback());
        ok = m_ftp->getFile(remote, m_destination);
        m_ftp->setProgressCallback({});
    } else if (m_sftp) {
        ok = m_sftp->downloadFile(remote, m_destination);
    }
    m_responseText = clientError();
    if (isCancelled())
        return;
    writeLog(QStringLiteral("Get Command Complete calling disconnectSocket"));
    Q_EMIT downloadComplete(ok, m_responseText);
}

void CFtpSocket::runUpload()
{
    writeLog(QStringLiteral("Upload command..............."));
    qDebug().noquote() << m_source << m_destination;
    m_currentCommand = Command::Transfer;
    if (!QFileInfo(m_source).isFile()) {
        if (!isCancelled())
            Q_EMIT uploadComplete(false,
                                  QStringLiteral("ERROR : Failed to Open Local File [File Doesn't exists]"));
        return;
    }
    // An empty file is sent like any other: the server must end up with it.
    bool ok = false;
    if (m_ftp) {
        ftpProgress progress;
        m_ftp->setProgressCallback(progress.callback());
        ok = m_ftp->putFile(m_source, m_destination);
        m_ftp->setProgressCallback({});
    } else if (m_sftp) {
        ok = m_sftp->uploadFile(m_destination, m_source);
    }
    m_responseText = clientError();
    if (isCancelled())
        return;
    writeLog(QStringLiteral("Put Command Complete for File [%1]").arg(m_source));
    Q_EMIT uploadComplete(ok, m_responseText);
}

bool CFtpSocket::refuseName(const QString &name, bool forDelete)
{
    if (netkit::hasLineBreak(name))
        return true;
    return forDelete && (name.trimmed().isEmpty() || isDotName(name));
}

bool CFtpSocket::makeDirectory(const QUrl &url, const QString &path)
{
    if (isCancelled())
        return false;
    qDebug().noquote() << "CFtpSocket::makeDirectory";
    lockTrace("makeDirectory", true);
    QMutexLocker locker(&m_mutex);
    m_responseText.clear();
    bool result = false;
    if (m_state == Unconnected) {
        m_responseText = QString::fromLatin1(kNotConnected);
    } else if (refuseName(path, false)) {
        m_responseText = QStringLiteral("ERROR - The folder name contains a line break");
        Q_EMIT commandDone(false, QStringLiteral("Make Dir"), m_responseText);
        m_responseText.clear();
    } else {
        m_url = url;
        result = createDirectory(path);
    }
    lockTrace("makeDirectory", false);
    qDebug().noquote() << "CFtpSocket::makeDirectory return code is - " << result;
    return result;
}

bool CFtpSocket::createDirectory(const QString &path)
{
    writeLog(QStringLiteral("MKD command........."));
    m_currentCommand = Command::Folder;
    bool ok = false;
    if (m_ftp) {
        QString relative = path;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        const QString last = relative.split(QLatin1Char('/')).last();
        ok = !last.isEmpty() && m_ftp->createRemoteDir(last);
        m_responseText =
            last.isEmpty() ? QStringLiteral("ERROR - No folder name given") : m_ftp->lastErrorText();
    } else if (m_sftp) {
        QString relative = path;
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        const QString full = joinFolder(m_currentRemoteFolder, relative);
        qDebug().noquote() << full;
        ok = m_sftp->createDir(full);
        m_responseText = m_sftp->lastErrorText();
    }
    Q_EMIT commandDone(ok, QStringLiteral("Make Dir"), m_responseText);
    m_responseText.clear();
    return ok;
}

bool CFtpSocket::removeDir(const QString &path, const QString &name)
{
    if (isCancelled())
        return false;
    qDebug().noquote() << "CFtpSocket::removeDir";
    lockTrace("removeDir", true);
    QMutexLocker locker(&m_mutex);
    m_responseText.clear();
    bool result = false;
    if (m_state == Unconnected) {
        m_responseText = QString::fromLatin1(kNotConnected);
    } else if (refuseName(path, false) || refuseName(name, true)) {
        // Nothing is sent for a name that is empty, "." or "..", or that could start a second command.
        result = false;
        Q_EMIT commandDone(false, QStringLiteral("Remove Folder"), m_responseText);
    } else if (m_ftp) {
        result = !path.isEmpty() && m_ftp->changeRemoteDir(path) && m_ftp->deleteTree() &&
                 m_ftp->changeRemoteDir(QStringLiteral("..")) && m_ftp->removeRemoteDir(name);
        Q_EMIT commandDone(result, QStringLiteral("Remove Folder"), m_responseText);
    } else if (m_sftp) {
        QString relative = path;
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        const QString last = relative.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        if (relative.isEmpty() || last.isEmpty() || isDotName(last)) {
            result = false; // never the login folder itself, nor a step up
        } else {
            const QString full = joinFolder(m_currentRemoteFolder, relative);
            removeSftpTree(full);
            result = m_sftp->removeDir(full);
        }
        Q_EMIT commandDone(result, QStringLiteral("Remove Folder"), m_responseText);
    }
    lockTrace("removeDir", false);
    qDebug().noquote() << "CFtpSocket::removeDir return code is - " << result;
    return result;
}

void CFtpSocket::removeSftpTree(const QString &folder)
{
    if (!sftpRemoveTreeBelow(folder, 0)) {
        writeLog(m_sftp->lastErrorText());
        writeLog(QString());
    }
}

bool CFtpSocket::sftpRemoveTreeBelow(const QString &folder, int depth)
{
    if (depth > 64)
        return false;
    int handle = 0;
    if (!m_sftp->openDir(folder, &handle))
        return false;
    QList<netkit::SftpEntry> entries;
    const bool read = m_sftp->readDir(handle, &entries);
    for (const netkit::SftpEntry &entry : std::as_const(entries)) {
        if (isDotName(entry.name) || netkit::hasLineBreak(entry.name))
            continue;
        const QString path = folder + QStringLiteral("/") + entry.name;
        // Links are removed as links; the walk never goes through one.
        if (entry.isDirectory && !entry.isSymbolicLink) {
            sftpRemoveTreeBelow(path, depth + 1);
            m_sftp->removeDir(path);
        } else {
            m_sftp->removeFile(path);
        }
    }
    return m_sftp->closeHandle(handle) && read;
}

bool CFtpSocket::renameDir(const QString &path, const QString &oldName, const QString &newName)
{
    if (isCancelled())
        return false;
    qDebug().noquote() << "CFtpSocket::renameDir";
    lockTrace("renameDir", true);
    QMutexLocker locker(&m_mutex);
    m_responseText.clear();
    bool result = false;
    if (m_state == Unconnected) {
        m_responseText = QString::fromLatin1(kNotConnected);
    } else if (refuseName(path, false) || refuseName(oldName, false) || refuseName(newName, false) ||
               isDotName(oldName) || isDotName(newName)) {
        result = false;
        Q_EMIT commandDone(false, QStringLiteral("Rename Folder"), m_responseText);
    } else if (oldName.trimmed().isEmpty() || newName.trimmed().isEmpty()) {
        // Nothing was renamed, so the caller must not record a new name.
        result = false;
        Q_EMIT commandDone(false, QStringLiteral("Rename Folder"), m_responseText);
    } else if (m_ftp) {
        result = m_ftp->changeRemoteDir(path) && m_ftp->changeRemoteDir(QStringLiteral("..")) &&
                 m_ftp->renameRemoteFile(oldName, newName);
        Q_EMIT commandDone(result, QStringLiteral("Rename Folder"), m_responseText);
    } else if (m_sftp) {
        result = m_sftp->rename(m_currentRemoteFolder + QStringLiteral("/") + oldName,
                                m_currentRemoteFolder + QStringLiteral("/") + newName);
        Q_EMIT commandDone(result, QStringLiteral("Rename Folder"), m_responseText);
    }
    lockTrace("renameDir", false);
    qDebug().noquote() << "CFtpSocket::renameDir return code is - " << result;
    return result;
}

bool CFtpSocket::createRemoteFolders(const QStringList &planLines)
{
    if (isCancelled() || planLines.isEmpty())
        return true;
    QMutexLocker locker(&m_mutex);
    if (m_ftp) {
        const QString plan = planLines.join(QStringLiteral("\r\n"));
        qDebug().noquote() << plan;
        QString progressFile;
        {
            QTemporaryFile temporary;
            if (temporary.open())
                progressFile = temporary.fileName();
        }
        m_ftp->putPlan(plan, progressFile);
        if (!progressFile.isEmpty())
            QFile::remove(progressFile);
        qDebug().noquote() << m_ftp->lastErrorText();
    } else if (m_sftp) {
        for (const QString &line : planLines) {
            const QStringList parts = line.split(QLatin1Char(','));
            if (parts.size() != 2 || !parts.at(0).startsWith(QLatin1Char('d')))
                continue;
            const QString folder = collapseSlashes(parts.at(1));
            if (folder.isEmpty())
                continue;
            writeLog(QStringLiteral("MKD command........."));
            qDebug().noquote() << folder;
            const bool ok = m_sftp->createDir(folder);
            m_responseText = m_sftp->lastErrorText();
            Q_EMIT commandDone(ok, QStringLiteral("Make Dir"), m_responseText);
            m_responseText.clear();
        }
    }
    return true;
}

void CFtpSocket::disconnectSocket()
{
    lockTrace("disconnectSocket", true);
    QMutexLocker locker(&m_mutex);
    writeLog(QStringLiteral("Closing the Socket............."));
    setState(Closing);
    if (m_ftp) {
        if (m_ftp->disconnect())
            setState(Closed);
    } else if (m_sftp) {
        m_sftp->disconnect();
        if (!m_sftp->isConnected())
            setState(Closed);
    } else {
        setState(Closed);
    }
    lockTrace("disconnectSocket", false);
}

void CFtpSocket::cancel()
{
    m_cancelled = true;
    // The client stops its current call at once, whatever thread runs it.
    if (m_ftp)
        m_ftp->abortCurrent();
    if (m_sftp)
        m_sftp->abortCurrent();
    {
        QMutexLocker locker(&m_retryMutex);
        m_retryWait.wakeAll();
    }
    Q_EMIT cancelSocket();
}

void CFtpSocket::slotCancelSocket()
{
    if (!isCancelled())
        return;
    if (m_ftp)
        m_ftp->abortCurrent();
    if (m_sftp)
        m_sftp->abortCurrent();
    m_cancelRequested = true;
    Q_EMIT cancelled();
    disconnectSocket();
}

void CFtpSocket::slotPeerVerifyError(QSslError error)
{
    Q_UNUSED(error)
}

void CFtpSocket::slotCertificateUntrusted() {}
