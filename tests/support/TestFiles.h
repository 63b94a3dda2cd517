#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace TestSupport {

// How a finished child program ended, for a failure message: "exited with 3" or "crashed".
inline QString processEnding(const QProcess &process)
{
    return process.exitStatus() == QProcess::NormalExit
               ? QStringLiteral("exited with %1").arg(process.exitCode())
               : QStringLiteral("crashed");
}

// `count` empty files named "f000000", "f000001", ... in `folder`: a crowded folder for listings.
inline bool makeEmptyFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/f%2").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Writes a whole file, creating its folder; false when any byte could not be written.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The whole file, or "<missing>" so that a comparison shows what went wrong.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The whole file, or nothing when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's JSON object; empty when it cannot be read or holds no object.
inline QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// Every file below folder, hidden ones too, with its bytes, by path relative to folder.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

inline QByteArray randomBytes(int size)
{
    QByteArray data(size, '\0');
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// The files of a publication folder as paths relative to it, sorted, without what the transfer library
// (its "logs" folder) and the checksum file ("crc.json") add to it.
inline QStringList publishedFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next().mid(folder.size() + 1);
        if (!file.startsWith(QLatin1String("logs/")) && file != QLatin1String("crc.json"))
            files << file;
    }
    files.sort();
    return files;
}

// Where a help address the program opened leads: the page a redirect page moves on to (with its section),
// or the address itself when it is no redirect.
inline QUrl helpPageReached(const QUrl &opened)
{
    static const QRegularExpression refresh(
        QStringLiteral("http-equiv=\"refresh\" content=\"0; url=([^\"]+)\""));
    const QString page = QString::fromUtf8(readBytes(opened.toLocalFile()));
    const QRegularExpressionMatch match = refresh.match(page);
    return match.hasMatch() ? opened.resolved(QUrl(match.captured(1))) : opened;
}

// The device node a "zero" or "device" row of path uses: made beside it by the test, so that nothing the
// program does to it can reach the real /dev.
inline QString unfitDeviceOf(const QString &path)
{
    return path + QStringLiteral(".device");
}

// The mode bits of what path itself is (a link is not followed); -1 when there is nothing.
inline int modeOf(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// True when path itself is a character device (a link is not followed).
inline bool isCharDevice(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

// Puts at path a file that is no plain file of at most limit bytes: "fifo" (a named pipe no one writes to),
// "zero" (a link to an endless device like /dev/zero), "device" (such a device node itself) or "sparse" (one
// byte over the limit, with no byte written). The device is a node of the test's own (unfitDeviceOf) where
// the tests may make one (as root); elsewhere "zero" links to /dev/zero, and "device" is a link to it too.
inline bool makeUnfitFile(const QString &path, const QString &shape, qint64 limit)
{
    QFile::remove(path);
    if (shape == QLatin1String("fifo"))
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (shape == QLatin1String("zero") || shape == QLatin1String("device")) {
        const QString device = unfitDeviceOf(path);
        QFile::remove(device);
        // Writable by all, as the real one is, whatever the umask: a program that changes it shows.
        const bool own = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0 &&
                         ::chmod(QFile::encodeName(device).constData(), 0666) == 0;
        if (shape == QLatin1String("device") && own)
            return QFile::rename(device, path);
        return QFile::link(own ? device : QStringLiteral("/dev/zero"), path);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(limit + 1);
}

// The rows of every unfit shape, with the error text each one must give.
inline QList<QPair<QString, QString>> unfitFileShapes()
{
    return {{QStringLiteral("fifo"), QStringLiteral("it is not a plain file")},
            {QStringLiteral("zero"), QStringLiteral("not a plain file")},
            {QStringLiteral("device"), QStringLiteral("not a plain file")},
            {QStringLiteral("sparse"), QStringLiteral("it is larger than")}};
}

// Lets a reader blocked in opening the FIFO at path go on (a writer comes and goes), so that a test of a
// reader that would wait for ever fails instead of hanging.
inline void releaseFifo(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (descriptor >= 0)
        ::close(descriptor);
}

// Lets a reader stuck on the FIFO at path go after a while, so that a test of a broken build fails
// rather than hangs.
class FifoRelease
{
public:
    explicit FifoRelease(const QString &path) : m_path(path), m_watch([this] { watch(); }) {}
    ~FifoRelease() { stop(); }

    // Ends the watch; true when a reader had to be let go.
    bool stop()
    {
        m_finished = true;
        if (m_watch.joinable())
            m_watch.join();
        return m_released;
    }

private:
    void watch()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_finished) {
            if (clock.elapsed() > 10000) {
                m_released = true;
                releaseFifo(m_path);
            }
            QThread::msleep(20);
        }
    }

    QString m_path;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_released{false};
    std::thread m_watch; // last: it starts once the rest is made
};

} // namespace TestSupport
