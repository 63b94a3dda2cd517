// Upload speed of CFtpLibrary against lftp's "mirror -R --parallel=N" on every FTP server kind of the test
// servers (vsftpd, pure-ftpd and proftpd, each plain and with explicit TLS, and a pyftpdlib server that
// waits before every command, as a slow server does), with the same tree for both: 300 files of 1 to 50 KB
// in nested folders whose names hold blanks, accents, Greek, Japanese and emoji, one empty file and one of
// 20 MB. Prints the minimum and median of several rounds. Run by hand as root (the servers chroot their
// users); see --help.
#include "FtpManager/CFtpLibrary.h"
#include "BenchSupport.h"
#include "TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

using BenchSupport::median;
using BenchSupport::minAndMedian;
using BenchSupport::print;
using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

constexpr int kSmallFiles = 300;
constexpr int kDefaultCommandDelayMs = 15;
constexpr int kLargeSize = 20 * 1024 * 1024;

std::atomic_bool interrupted{false};

void onSignal(int)
{
    interrupted = true;
}

const char *const kUsage =
    "usage: bench_ftp_upload [--rounds N] [--workers 1,4] [--servers NAME,...] [--command-delay MS] "
    "[--help]\n"
    "Uploads the same tree with CFtpLibrary and with lftp mirror -R to loopback vsftpd, pure-ftpd and\n"
    "proftpd (each plain and with explicit TLS) and to a pyftpdlib server that waits MS milliseconds\n"
    "before each command (default 15), N rounds each (default 3), and prints the minimum and median\n"
    "seconds. --servers picks some of: vsftpd, vsftpd-explicit-tls, pure-ftpd, pure-ftpd-explicit-tls,\n"
    "proftpd, proftpd-explicit-tls, pyftpdlib-slow.\n"
    "Needs root, lftp, and the unpacked test servers (scripts/quillet.sh test).\n"
    "Ctrl+C stops it and removes its servers and temporary folders.";

bool writeRandomFile(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray data(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == size;
}

QList<QFileInfo> makeTree(const QString &local)
{
    const QStringList folders{QStringLiteral("screens/Screen 001"), QStringLiteral("screens/Écran ß"),
                              QStringLiteral("assets/日本語"),      QStringLiteral("assets/Ελληνικά/deeper"),
                              QStringLiteral("assets/emoji 🎉"),     QStringLiteral("plain")};
    QList<QFileInfo> files;
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString path = QStringLiteral("%1/%2/file %3 é.html")
                                 .arg(local, folders.at(i % folders.size()))
                                 .arg(i, 3, 10, QLatin1Char('0'));
        if (!writeRandomFile(path, 1024 + int(QRandomGenerator::global()->bounded(49 * 1024))))
            return {};
        files << QFileInfo(path);
    }
    if (!writeRandomFile(local + QStringLiteral("/empty.txt"), 0) ||
        !writeRandomFile(local + QStringLiteral("/assets/video.mp4"), kLargeSize))
        return {};
    files << QFileInfo(local + QStringLiteral("/empty.txt"))
          << QFileInfo(local + QStringLiteral("/assets/video.mp4"));
    return files;
}

int countFiles(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

bool isTls(Kind kind)
{
    return kind != Kind::Vsftpd && kind != Kind::PureFtpd && kind != Kind::Proftpd && kind != Kind::PyFtp;
}

// The writable folder below the login folder, as both tools name it.
QString remoteBase(const TestServer &server)
{
    return server.remoteWritableFolder() == QLatin1String("/") ? QString() : QStringLiteral("pub/");
}

// Runs `loop` until it exits or the user interrupts; the interrupt answers 2.
int runLoop(QEventLoop &loop)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (interrupted)
            loop.exit(2);
    });
    poll.start(100);
    return loop.exec();
}

// Seconds for one CFtpLibrary upload job with a fresh library, log-in included; -1 on failure.
double uploadWithLibrary(const TestServer &server, const QList<QFileInfo> &files, const QString &base,
                         const QString &local, int workers)
{
    CFtpLibrary library;
    const QSslCertificate certificate = server.certificate();
    library.setConnectionDetails(server.url(), isTls(server.kind()), true, true, true, workers, false,
                                 certificate.isNull() ? nullptr : &certificate);
    QEventLoop loop;
    int failed = 0;
    QObject::connect(&library, &CFtpLibrary::transferComplete, &loop, [&](int, int failedFiles) {
        failed = failedFiles;
        loop.exit(0);
    });
    QObject::connect(&library, &CFtpLibrary::transferFailed, &loop, [&loop](const QString &response) {
        print(QStringLiteral("CFtpLibrary: the job failed: ") + response);
        loop.exit(1);
    });
    QObject::connect(&library, &CFtpLibrary::transferConnectionError, &loop, [&loop] {
        print(QStringLiteral("CFtpLibrary: the job could not connect or make its folders"));
        loop.exit(1);
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] {
        print(QStringLiteral("CFtpLibrary: no end after 10 minutes"));
        loop.exit(1);
    });
    timeout.start(600000);
    QElapsedTimer timer;
    timer.start();
    library.uploadFiles(files, local, base, remoteBase(server));
    if (runLoop(loop) != 0 || failed != 0) {
        // The end of each connection's log says why.
        QDirIterator logs(local + QStringLiteral("/logs"), {QStringLiteral("*.log")}, QDir::Files);
        while (logs.hasNext()) {
            QFile log(logs.next());
            if (log.open(QIODevice::ReadOnly))
                print(logs.fileName() + QStringLiteral(": ...") +
                      QString::fromUtf8(log.readAll().right(600))
                          .replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
        }
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

double uploadWithLftp(const TestServer &server, const QString &local, int workers)
{
    const QUrl url = server.url();
    const QString tls = isTls(server.kind())
                            ? QStringLiteral("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                                             "set ssl:verify-certificate no; ")
                            : QStringLiteral("set ftp:ssl-allow no; ");
    const QString script = tls + QStringLiteral("set ftp:passive-mode true; set net:max-retries 1; "
                                                "open -u '%1','%2' -p %3 ftp://127.0.0.1; "
                                                "mirror -R --parallel=%4 '%5' '/%6My Demo'")
                                     .arg(url.userName(), url.password())
                                     .arg(url.port())
                                     .arg(workers)
                                     .arg(local, remoteBase(server));
    QProcess lftp;
    QEventLoop loop;
    QObject::connect(&lftp, &QProcess::finished, &loop, [&loop] { loop.exit(0); });
    QElapsedTimer timer;
    timer.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    if (runLoop(loop) != 0) {
        lftp.kill();
        lftp.waitForFinished(3000);
        return -1;
    }
    if (lftp.exitCode() != 0) {
        print(QStringLiteral("lftp failed: ") + QString::fromLocal8Bit(lftp.readAllStandardError()));
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

// proftpd's standalone server is slow to greet for a while after one of its sessions ends (200 ms right
// after; still up to 80 ms 300 ms later): a client that connects right after another one quit (or after
// the start-up probe) waits for that. Both tools start after a pause, outside their timed part, so
// neither pays for the other's last session.
void letServerSettle()
{
    QThread::msleep(1000);
}

// The machine's load averages over 1, 5 and 15 minutes, for the figures' context.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The library's own trace would fill the terminal and cost time of its own.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int rounds = 3;
    int commandDelayMs = kDefaultCommandDelayMs;
    QList<int> workerCounts{1, 4};
    const QString slowName = QStringLiteral("pyftpdlib-slow");
    QStringList names;
    for (const Kind kind : {Kind::Vsftpd, Kind::VsftpdExplicitTls, Kind::PureFtpd, Kind::PureFtpdExplicitTls,
                            Kind::Proftpd, Kind::ProftpdExplicitTls})
        names << TestSupport::serverKindName(kind);
    names << slowName;
    const QStringList allNames = names;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = args.at(++i).toInt(&ok);
            ok = ok && rounds > 0;
        } else if (args.at(i) == QLatin1String("--command-delay") && i + 1 < args.size()) {
            commandDelayMs = args.at(++i).toInt(&ok);
            ok = ok && commandDelayMs >= 0;
        } else if (args.at(i) == QLatin1String("--workers") && i + 1 < args.size()) {
            workerCounts.clear();
            for (const QString &count : args.at(++i).split(QLatin1Char(','))) {
                const int workers = count.toInt(&ok);
                if (!ok || workers < 1)
                    break;
                workerCounts << workers;
            }
        } else if (args.at(i) == QLatin1String("--servers") && i + 1 < args.size()) {
            names = args.at(++i).split(QLatin1Char(','));
            for (const QString &name : std::as_const(names))
                ok = ok && allNames.contains(name);
        } else {
            ok = false;
        }
        if (!ok || args.at(i) == QLatin1String("--help")) {
            print(QString::fromUtf8(kUsage));
            return args.at(i) == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        print(QStringLiteral("lftp is needed"));
        return 1;
    }
    // An interrupted run still stops its servers and removes its folders on the way out.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    const QList<QFileInfo> files = makeTree(local);
    if (files.isEmpty()) {
        print(QStringLiteral("could not write the tree"));
        return 1;
    }
    print(QStringLiteral("tree: %1 files of 1-50 KB in nested folders with non-ASCII names, one empty file, "
                         "one of 20 MB; %2 rounds; seconds as minimum / median")
              .arg(kSmallFiles)
              .arg(rounds));
    print(QStringLiteral("load average at the start: ") + loadAverage());
    print(
        QStringLiteral("| server | workers | CFtpLibrary | lftp mirror -R | CFtpLibrary / lftp (medians) |"));
    print(QStringLiteral("|---|---|---|---|---|"));
    int status = 0;
    for (const QString &name : std::as_const(names)) {
        Kind kind = Kind::PyFtp;
        TestServer::Options options;
        QString label = name;
        if (name == slowName) {
            options.fault = TestServer::Fault::SlowCommands;
            options.slowReplySeconds = commandDelayMs / 1000.0;
            label = QStringLiteral("%1 (%2 ms per command)").arg(name).arg(commandDelayMs);
        } else {
            for (const Kind candidate :
                 {Kind::Vsftpd, Kind::VsftpdExplicitTls, Kind::PureFtpd, Kind::PureFtpdExplicitTls,
                  Kind::Proftpd, Kind::ProftpdExplicitTls}) {
                if (TestSupport::serverKindName(candidate) == name)
                    kind = candidate;
            }
        }
        QString why;
        if (!TestServer::available(kind, &why)) {
            print(QStringLiteral("| %1 | | skipped: %2 | |").arg(label, why));
            continue;
        }
        TestServer server(kind, options);
        if (!server.start()) {
            print(QStringLiteral("| %1 | | %2 | |").arg(label, server.errorString()));
            status = 1;
            continue;
        }
        const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
        for (const int workers : std::as_const(workerCounts)) {
            QList<double> ours;
            QList<double> theirs;
            for (int round = 1; round <= rounds && !interrupted; ++round) {
                QDir(remote).removeRecursively();
                QDir(local + QStringLiteral("/logs")).removeRecursively();
                letServerSettle();
                const double lftpSeconds = uploadWithLftp(server, local, workers);
                const int lftpCount = countFiles(remote);
                QDir(remote).removeRecursively();
                letServerSettle();
                const double ourSeconds = uploadWithLibrary(server, files, base, local, workers);
                const int ourCount = countFiles(remote);
                if (interrupted)
                    break;
                if (lftpSeconds < 0 || ourSeconds < 0 || ourCount != files.size() ||
                    lftpCount != files.size()) {
                    print(QStringLiteral("| %1 | %2 | failed: %3 s, %4 files | %5 s, %6 files |")
                              .arg(label)
                              .arg(workers)
                              .arg(ourSeconds)
                              .arg(ourCount)
                              .arg(lftpSeconds)
                              .arg(lftpCount));
                    QFile log(server.workPath() + QStringLiteral("/server.log"));
                    if (log.open(QIODevice::ReadOnly))
                        print(QStringLiteral("server log: ...") +
                              QString::fromUtf8(log.readAll().right(1500)));
                    status = 1;
                    break;
                }
                ours << ourSeconds;
                theirs << lftpSeconds;
            }
            if (interrupted) {
                print(QStringLiteral("interrupted: cleaning up"));
                return 130;
            }
            if (ours.size() == rounds)
                print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                          .arg(label)
                          .arg(workers)
                          .arg(minAndMedian(ours), minAndMedian(theirs))
                          .arg(median(ours) / median(theirs), 0, 'f', 2));
        }
    }
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return status;
}
