#include "app/LogHandler.h"

#include "platform/StackTrace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QWebEngineProfile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Messages come from the GUI thread and the pools' tasks (transfers, builds) at once; one lock keeps their
// lines whole. Recursive, because writing a line may itself raise a message on the same thread.
QRecursiveMutex &logMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QString &activeLogPath()
{
    static QString path;
    return path;
}

// Users send the log with bug reports: nobody but its owner may read it.
// Only a plain file of this user, never reached through a link: a log linked to a device (a common way to
// blank it) must neither block nor have the device's mode changed.
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
    const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        ::fchmod(descriptor, 0600) != 0 || !file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

} // namespace

QString logFilePath()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir::cleanPath(desktop + QStringLiteral("/quillet_log.txt"));
}

bool logOptionGiven(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.compare(QLatin1String("--enable-log"), Qt::CaseSensitive) == 0)
            return true;
    }
    return false;
}

void applyLogFilter(bool logEnabled)
{
    // With the log on, Qt's own defaults stay: "*.debug=true" would also wake its chatty internal categories.
    QLoggingCategory::setFilterRules(logEnabled ? QString() : QStringLiteral("*.debug=false\n*.info=false"));
}

QString withoutAddressSecrets(const QString &message)
{
    // Everything from "?" or "#" to the end of an address goes.
    static const QRegularExpression address(
        QStringLiteral("\\b((?:https?|wss?|ftps?|sftp|file)://[^\\s\"'<>?#]*)[?#][^\\s\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = message;
    text.replace(address, QStringLiteral("\\1"));
    return text;
}

void writeLogStartBanner(const QString &path)
{
    QFile file(path);
    if (!openOwnerOnly(file, QIODevice::Append | QIODevice::Text)) {
        qDebug("Failed to open the file for appending.");
        return;
    }
    QTextStream stream(&file);
    stream << QStringLiteral("QUILLET STARTED - v%1 - %2")
                  .arg(QStringLiteral(QUILLET_VERSION),
                       QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")))
           << "\n";
    stream << "Default Cache Path:" << QWebEngineProfile::defaultProfile()->cachePath() << "\n";
    stream.flush();
    file.close();
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &rawMessage)
{
    const QString now = QDateTime::currentDateTime().toString(Qt::TextDate);
    const QString message = withoutAddressSecrets(rawMessage);
    QString line;
    bool withStack = false;
    switch (type) {
    case QtDebugMsg:
        line = QStringLiteral("%1 - Debug: %2").arg(now, message);
        break;
    case QtWarningMsg:
        line = QStringLiteral("%1 - Warning: %2").arg(now, message);
        break;
    case QtCriticalMsg:
        line = QStringLiteral("%1 - Critical: %2").arg(now, message);
        withStack = true;
        break;
    case QtFatalMsg:
        line = QStringLiteral("%1 - Fatal: %2").arg(now, message);
        withStack = true;
        break;
    default:
        break;
    }

    {
        QMutexLocker locker(&logMutex());
        const QString stack = withStack ? stackTraceText() : QString();
        const QString path = activeLogPath().isEmpty() ? logFilePath() : activeLogPath();
        QFile file(path);
        if (openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append)) {
            QByteArray bytes = line.toUtf8() + '\n';
            if (!stack.isEmpty())
                bytes += "Stack Trace:\n" + stack.toUtf8() + '\n';
            file.write(bytes);
            file.close();
        }
    }

    if (type == QtFatalMsg)
        std::abort();
}

void startLogFile()
{
    const QString path = logFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() > maxLogFileSize)
        QFile::remove(path);
    writeLogStartBanner(path);
    {
        QMutexLocker locker(&logMutex());
        activeLogPath() = path;
    }
    qInstallMessageHandler(logMessageHandler);
}
