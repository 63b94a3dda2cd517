// Upload speed of CFtpLibrary against lftp's "mirror -R --parallel=N" on every FTP server kind of the test
// servers (vsftpd, pure-ftpd and proftpd, each plain and with explicit TLS, and a pyftpdlib server that
// waits before every command, as a slow server does), with the same tree for both: 300 files of 1 to 50 KB
// in nested folders whose names hold blanks, accents, Greek, Japanese and emoji, one empty file and one of
// 20 MB. SFTP goes to sshd through a relay that delays every byte, as a link over the internet does, with
// the 20 MB file alone as well. Prints the minimum and median of several rounds. Run by hand as root (the
// servers chroot their users); see --help.
#include "BenchSupport.h"
#include "DelayingRelay.h"
#include "FtpManager/CFtpLibrary.h"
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
#include <memory>

using BenchSupport::median;
using BenchSupport::minAndMedian;
using BenchSupport::print;
using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

// The small files are spread over the tree's six folders, 50 files in each.
constexpr int kSmallFiles = 300;
// The default wait of pyftpdlib-slow before each command; --command-delay replaces it.
constexpr int kDefaultCommandDelayMs = 15;
// The default round trip of the SFTP link through the relay; --link-rtt replaces it.
constexpr int kDefaultLinkRoundTripMs = 10;
// 20 MiB is 20,971,520 bytes, a multiple of 4, so writeRandomFile fills all of it with random
// data.
constexpr int kLargeSize = 20 * 1024 * 1024;

// Set by the signal handler and read by runLoop's poll and by the round loop in main.
std::atomic_bool interrupted{false};

// The handler only sets the flag; runLoop and the round loop in main do the stopping.
void onSignal(int)
{
    interrupted = true;
}

const char *const kUsage =
    "usage: bench_ftp_upload [--rounds N] [--workers 1,4] [--servers NAME,...] [--command-delay MS] "
    "[--link-rtt MS] [--help]\n"
    "Uploads the same tree with CFtpLibrary and with lftp mirror -R to loopback vsftpd, pure-ftpd and\n"
    "proftpd (each plain and with explicit TLS), to a pyftpdlib server that waits MS milliseconds\n"
    "before each command (default 15), and over SFTP to sshd behind a relay that gives the link a round\n"
    "trip of --link-rtt MS (default 10; the tree, and its 20 MB file alone), N rounds each (default 3),\n"
    "and prints the minimum and median seconds. --servers picks some of: vsftpd, vsftpd-explicit-tls,\n"
    "pure-ftpd, pure-ftpd-explicit-tls, proftpd, proftpd-explicit-tls, pyftpdlib-slow, sftp-delayed.\n"
    "Needs root, lftp, and the unpacked test servers (scripts/quillet.sh test).\n"
    "Ctrl+C stops it and removes its servers and temporary folders.";

// Creates the parent folders, then fills size / 4 whole 32-bit words with random data. When size
// is not a multiple of 4, up to 3 trailing bytes stay zero; size 0 writes an empty file. It
// returns true only if every byte was written.
bool writeRandomFile(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray data(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == size;
}

// Builds the upload tree and returns its files in upload order; an empty list means a write
// failed. File i goes into folder i % 6, so file 7 becomes "screens/Écran ß/file 007 é.html".
// Small files are 1024 to 51,199 bytes. The empty file and the 20 MB file come last, for 302 files
// in all.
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

// Counts the regular files in the folder and all its subfolders. It checks each upload on the
// server's disk, so folders that were made but hold no files do not count.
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

bool isSftp(Kind kind)
{
    return kind == Kind::Sftp || kind == Kind::ParamikoSftp;
}

// TLS is decided by exclusion: any kind that is neither one of the four plain FTP kinds nor SFTP
// counts as TLS.
bool isTls(Kind kind)
{
    return kind != Kind::Vsftpd && kind != Kind::PureFtpd && kind != Kind::Proftpd && kind != Kind::PyFtp &&
           !isSftp(kind);
}

// The writable folder below the login folder, as both tools name it.
QString remoteBase(const TestServer &server)
{
    // For example, a login folder "/home/u" and a writable folder "/home/u/upload" give "upload/".
    // When the two folders are the same, the relative path is empty or ".", and the result is an
    // empty string.
    const QString below = QDir(server.remoteLoginFolder()).relativeFilePath(server.remoteWritableFolder());
    return below.isEmpty() || below == QLatin1String(".") ? QString() : below + QLatin1Char('/');
}

// Where a tool reaches the server: straight, or through the relay that delays the link.
struct Route
{
    // The host and port a tool connects to: the server's own port, or the relay's port for
    // sftp-delayed.
    QString host;
    int port = 0;
};

// Runs `loop` until it exits or the user interrupts; the interrupt answers 2.
int runLoop(QEventLoop &loop)
{
    // The signal handler only sets a flag, so this timer checks it every 100 ms. Any other exit
    // code passed to the loop comes back unchanged.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (interrupted)
            loop.exit(2);
    });
    poll.start(100);
    return loop.exec();
}

// Seconds for one CFtpLibrary upload job with a fresh library, log-in included; -1 on failure.
double uploadWithLibrary(const TestServer &server, const Route &route, const QList<QFileInfo> &files,
                         const QString &base, const QString &local, int workers)
{
    // A new library each call means each timed upload includes connecting and logging in.
    CFtpLibrary library;
    const QSslCertificate certificate = server.certificate();
    QUrl url = server.url();
    url.setHost(route.host);
    url.setPort(route.port);
    // The URL keeps the server's user and password but points at the route, so the library goes
    // through the relay when there is one. The certificate is passed only when the server has one,
    // and it lives until the function returns.
    library.setConnectionDetails(url, isTls(server.kind()), true, true, true, workers, isSftp(server.kind()),
                                 certificate.isNull() ? nullptr : &certificate);
    if (isSftp(server.kind()))
        library.setTrustedHostKey(server.hostKeyFingerprint(), false);
    QEventLoop loop;
    int failed = 0;
    // A completed job still counts as a failure when any file failed. The loop's exit codes are 0
    // for an end, 1 for a failure, and 2 for an interrupt.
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
    // 600,000 ms is the ten-minute limit named in the message.
    timeout.start(600000);
    // The clock starts just before the job, after setup, so only the upload itself and its
    // connections are timed.
    QElapsedTimer timer;
    timer.start();
    // The remote base names the writable folder below the login folder, and the local base is the
    // temporary folder, so the upload is named after the local tree, such as "My Demo".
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

// Runs one lftp -c script and times it, including lftp's start-up and login. SFTP uses ssh with no
// configuration file and no host key checks. TLS kinds force TLS on both channels without
// verifying the certificate. Plain kinds refuse TLS. The target is the writable folder plus the
// local folder's name, the same folder the library writes.
double uploadWithLftp(const TestServer &server, const Route &route, const QString &local, int workers)
{
    const QUrl url = server.url();
    QString settings;
    if (isSftp(server.kind()))
        settings =
            QStringLiteral("set sftp:connect-program 'ssh -a -x -F /dev/null -o StrictHostKeyChecking=no "
                           "-o UserKnownHostsFile=/dev/null'; ");
    else if (isTls(server.kind()))
        settings = QStringLiteral("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                                  "set ssl:verify-certificate no; ");
    else
        settings = QStringLiteral("set ftp:ssl-allow no; ");
    const QString script =
        settings +
        QStringLiteral("set ftp:passive-mode true; set net:max-retries 1; "
                       "open -u '%1','%2' -p %3 %4://%5; "
                       "mirror -R --parallel=%6 '%7' '%8'")
            .arg(url.userName(), url.password())
            .arg(route.port)
            .arg(isSftp(server.kind()) ? QStringLiteral("sftp") : QStringLiteral("ftp"), route.host)
            .arg(workers)
            .arg(local, QDir::cleanPath(server.remoteWritableFolder() + QLatin1Char('/') +
                                        QFileInfo(local).fileName()));
    QProcess lftp;
    QEventLoop loop;
    // finished fires however lftp ends, so its exit code is checked afterwards.
    QObject::connect(&lftp, &QProcess::finished, &loop, [&loop] { loop.exit(0); });
    QElapsedTimer timer;
    timer.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    // On an interrupt lftp is killed, with up to 3 seconds for it to end.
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
    // One second is well above the 200 ms delay measured right after a session.
    QThread::msleep(1000);
}

// The machine's load averages over 1, 5 and 15 minutes, for the figures' context.
QString loadAverage()
{
    // The first three fields of /proc/loadavg are the 1, 5 and 15 minute averages.
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

// Builds the tree once, then runs a row for each server name and worker count. Each row times both
// tools over several rounds and prints their minimums and medians and the ratio of their medians.
// It exits with 0, 1 on any failure, 2 on bad arguments, and 130 on an interrupt.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The library's own trace would fill the terminal and cost time of its own.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int rounds = 3;
    int commandDelayMs = kDefaultCommandDelayMs;
    QList<int> workerCounts{1, 4};
    int linkRoundTripMs = kDefaultLinkRoundTripMs;
    const QString slowName = QStringLiteral("pyftpdlib-slow");
    const QString delayedSftpName = QStringLiteral("sftp-delayed");
    QStringList names;
    // The six FTP kinds are named as the test servers name them; the last two names are handled by
    // this program, not by the server kinds.
    for (const Kind kind : {Kind::Vsftpd, Kind::VsftpdExplicitTls, Kind::PureFtpd, Kind::PureFtpdExplicitTls,
                            Kind::Proftpd, Kind::ProftpdExplicitTls})
        names << TestSupport::serverKindName(kind);
    names << slowName << delayedSftpName;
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
        } else if (args.at(i) == QLatin1String("--link-rtt") && i + 1 < args.size()) {
            linkRoundTripMs = args.at(++i).toInt(&ok);
            ok = ok && linkRoundTripMs >= 0;
        } else if (args.at(i) == QLatin1String("--workers") && i + 1 < args.size()) {
            // The list is cleared first, and the first item that is not a whole number of at least
            // 1 leaves ok false, so "1,0" or "1,,4" prints the usage.
            workerCounts.clear();
            for (const QString &count : args.at(++i).split(QLatin1Char(','))) {
                const int workers = count.toInt(&ok);
                if (!ok || workers < 1)
                    break;
                workerCounts << workers;
            }
        } else if (args.at(i) == QLatin1String("--servers") && i + 1 < args.size()) {
            // One unknown name rejects the whole option.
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
    // This check happens before any server starts or any file is written.
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        print(QStringLiteral("lftp is needed"));
        return 1;
    }
    // An interrupted run still stops its servers and removes its folders on the way out.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // QTemporaryDir removes its folder when it goes out of scope, which includes a return from
    // main after an interrupt.
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // The uploaded folder is named as the local one.
    struct Tree
    {
        QString label;
        QString local;
        QList<QFileInfo> files;
    };
    // The full tree lives in "<temporary folder>/My Demo"; makeTree fills it.
    Tree full{QStringLiteral("tree"), base + QStringLiteral("My Demo"), {}};
    full.files = makeTree(full.local);
    // The large tree holds only a copy of the full tree's 20 MB file, so both trees upload the
    // same bytes.
    Tree large{QStringLiteral("20 MB file"), base + QStringLiteral("Large Demo"), {}};
    const QString largeFile = large.local + QStringLiteral("/assets/video.mp4");
    if (full.files.isEmpty() || !QDir().mkpath(QFileInfo(largeFile).absolutePath()) ||
        !QFile::copy(full.local + QStringLiteral("/assets/video.mp4"), largeFile)) {
        print(QStringLiteral("could not write the tree"));
        return 1;
    }
    large.files << QFileInfo(largeFile);
    print(QStringLiteral("tree: %1 files of 1-50 KB in nested folders with non-ASCII names, one empty file, "
                         "one of 20 MB; %2 rounds; seconds as minimum / median")
              .arg(kSmallFiles)
              .arg(rounds));
    print(QStringLiteral("load average at the start: ") + loadAverage());
    print(QStringLiteral(
        "| server | upload | workers | CFtpLibrary | lftp mirror -R | CFtpLibrary / lftp (medians) |"));
    print(QStringLiteral("|---|---|---|---|---|---|"));
    int status = 0;
    for (const QString &name : std::as_const(names)) {
        // pyftpdlib-slow keeps this default, because only the other two branches change the kind.
        Kind kind = Kind::PyFtp;
        TestServer::Options options;
        QString label = name;
        QList<const Tree *> trees{&full};
        if (name == slowName) {
            options.fault = TestServer::Fault::SlowCommands;
            // Milliseconds become seconds, so the default 15 gives 0.015.
            options.slowReplySeconds = commandDelayMs / 1000.0;
            label = QStringLiteral("%1 (%2 ms per command)").arg(name).arg(commandDelayMs);
        } else if (name == delayedSftpName) {
            kind = Kind::Sftp;
            label = QStringLiteral("sshd (%1 ms round trip)").arg(linkRoundTripMs);
            // The 20 MB file alone is uploaded first, then the full tree.
            trees.prepend(&large);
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
            print(QStringLiteral("| %1 | | | skipped: %2 | |").arg(label, why));
            continue;
        }
        TestServer server(kind, options);
        if (!server.start()) {
            print(QStringLiteral("| %1 | | | %2 | |").arg(label, server.errorString()));
            status = 1;
            continue;
        }
        // Without a relay, both tools connect straight to the server on the loopback address.
        Route route{QStringLiteral("127.0.0.1"), server.port()};
        std::unique_ptr<BenchSupport::DelayingRelay> relay;
        if (name == delayedSftpName) {
            // The relay gets half of --link-rtt, for example 5 ms for the default 10, so that the
            // link's round trip is --link-rtt.
            relay =
                std::make_unique<BenchSupport::DelayingRelay>(quint16(server.port()), linkRoundTripMs / 2);
            if (!relay->start()) {
                print(QStringLiteral("| %1 | | | the relay could not start | |").arg(label));
                status = 1;
                continue;
            }
            route.port = relay->port();
        }
        for (const Tree *tree : std::as_const(trees)) {
            // The uploaded folder's path on the server's own disk, used to clear it and count its
            // files, not to upload to.
            const QString remote =
                server.localWritableFolder() + QLatin1Char('/') + QFileInfo(tree->local).fileName();
            for (const int workers : std::as_const(workerCounts)) {
                QList<double> ours;
                QList<double> theirs;
                // In each round lftp runs first, then the library, each on an empty target after a
                // pause. An interrupt between rounds ends the loop.
                for (int round = 1; round <= rounds && !interrupted; ++round) {
                    QDir(remote).removeRecursively();
                    // Removing the library's logs from the local tree before lftp runs keeps the
                    // last run's logs out of lftp's mirror and out of its file count.
                    QDir(tree->local + QStringLiteral("/logs")).removeRecursively();
                    letServerSettle();
                    const double lftpSeconds = uploadWithLftp(server, route, tree->local, workers);
                    const int lftpCount = countFiles(remote);
                    QDir(remote).removeRecursively();
                    letServerSettle();
                    const double ourSeconds =
                        uploadWithLibrary(server, route, tree->files, base, tree->local, workers);
                    const int ourCount = countFiles(remote);
                    if (interrupted)
                        break;
                    // Both tools must finish and leave exactly the tree's file count on the
                    // server: 302 for the full tree and 1 for the 20 MB file. A time of -1 marks a
                    // tool that failed.
                    if (lftpSeconds < 0 || ourSeconds < 0 || ourCount != tree->files.size() ||
                        lftpCount != tree->files.size()) {
                        print(QStringLiteral("| %1 | %2 | %3 | failed: %4 s, %5 files | %6 s, %7 files |")
                                  .arg(label, tree->label)
                                  .arg(workers)
                                  .arg(ourSeconds)
                                  .arg(ourCount)
                                  .arg(lftpSeconds)
                                  .arg(lftpCount));
                        // The last 1500 bytes of the server's log are printed.
                        QFile log(server.workPath() + QStringLiteral("/server.log"));
                        if (log.open(QIODevice::ReadOnly))
                            print(QStringLiteral("server log: ...") +
                                  QString::fromUtf8(log.readAll().right(1500)));
                        status = 1;
                        // This ends the rounds for this worker count only. The row is then not
                        // printed, because fewer rounds than asked for were recorded.
                        break;
                    }
                    ours << ourSeconds;
                    theirs << lftpSeconds;
                }
                if (interrupted) {
                    print(QStringLiteral("interrupted: cleaning up"));
                    // 130 is 128 plus the number of SIGINT, as shells report an interrupted
                    // program. Returning instead of exiting lets the local objects' destructors
                    // run.
                    return 130;
                }
                // Only complete rows are printed. The last column divides the medians, so 12.0 s
                // for the library against 8.0 s for lftp prints 1.50, and values above 1 mean the
                // library was slower.
                if (ours.size() == rounds)
                    print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                              .arg(label, tree->label)
                              .arg(workers)
                              .arg(minAndMedian(ours), minAndMedian(theirs))
                              .arg(median(ours) / median(theirs), 0, 'f', 2));
            }
        }
    }
    // Comparing this with the load average at the start shows whether the machine was busy during
    // the run.
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return status;
}
