#include "app/SingleInstanceApp.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray activationMessage("activate");
constexpr int probeTimeoutMs = 100;
constexpr int writeTimeoutMs = 30000;

// Only this user may enter it: ours, not a link, and no access at all for group or others.
bool isPrivateFolder(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstanceApp::SingleInstanceApp(int &argc, char **argv)
    : QApplication(argc, argv), m_server(new QLocalServer(this))
{
    const QString name = serverName();
    if (name.isEmpty()) {
        // Listening in a folder that others can write to would let them stop or fake this guard.
        qWarning() << "No private folder for the single-instance guard; running without it";
        return;
    }
    QLocalSocket probe;
    probe.connectToServer(name, QIODevice::ReadWrite);
    if (probe.waitForConnected(probeTimeoutMs)) {
        qDebug("Another instance is running. Sending activation signal.");
        probe.write(activationMessage);
        probe.waitForBytesWritten(writeTimeoutMs);
        probe.disconnectFromServer();
        std::exit(0);
    }

    // Only a socket that nobody listens on is left over from a crash. Any other failure means a live
    // instance that did not answer in time: its socket must stay, and this one runs without the guard
    // (listening would put a new socket in place of the live one).
    const QLocalSocket::LocalSocketError probeError = probe.error();
    if (probeError == QLocalSocket::ConnectionRefusedError)
        QLocalServer::removeServer(name);
    if (probeError == QLocalSocket::ConnectionRefusedError ||
        probeError == QLocalSocket::ServerNotFoundError) {
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->listen(name);
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceApp::handleNewConnection);
}

SingleInstanceApp::~SingleInstanceApp() = default;

void SingleInstanceApp::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QString SingleInstanceApp::serverName()
{
    const QString socketName = QStringLiteral("com.brantor.quillet");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).filePath(socketName);

    // Never the shared temporary folder: another user could take the name there first.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(cache + QStringLiteral("/quillet"));
    // Made owner-only when made here; a folder that is there keeps its mode and is used only when private.
    if (QDir().mkpath(cache))
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? QDir(folder).filePath(socketName) : QString();
}

bool SingleInstanceApp::takeActivationMessage(QByteArray &pending, const QByteArray &chunk)
{
    pending += chunk;
    if (pending == activationMessage) {
        pending.clear();
        return true;
    }
    if (!activationMessage.startsWith(pending))
        pending.clear();
    return false;
}

void SingleInstanceApp::handleNewConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The message may arrive in pieces; each connection keeps what it has sent so far.
    auto readMessage = [this, socket, pending = QByteArray()]() mutable {
        if (takeActivationMessage(pending, socket->readAll()))
            activateWindow();
    };
    connect(socket, &QLocalSocket::readyRead, this, readMessage);
    if (socket->bytesAvailable() > 0)
        Q_EMIT socket->readyRead();
}

void SingleInstanceApp::activateWindow()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->showNormal();
    m_mainWindow->activateWindow();
    m_mainWindow->raise();
}
