// Upload speed of CFtpLibrary against lftp's "mirror -R --parallel=N", both to the same loopback vsftpd
// (explicit TLS), with the same tree: 1,000 files of 1 to 50 KB in nested folders plus 10 files of 5 MB.
// Run by hand as root (vsftpd needs it for its chroot): bench_ftp_upload [rounds]
#include "FtpManager/CFtpLibrary.h"
#include "TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using TestSupport::TestServer;

namespace {

constexpr int kSmallFiles = 1000;
constexpr int kLargeFiles = 10;
constexpr int kLargeSize = 5 * 1024 * 1024;

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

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
    QList<QFileInfo> files;
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString path = QStringLiteral("%1/screens/Screen%2/part%3/file%4.html")
                                 .arg(local)
                                 .arg(i % 25, 3, 10, QLatin1Char('0'))
                                 .arg(i % 4)
                                 .arg(i, 4, 10, QLatin1Char('0'));
        if (!writeRandomFile(path, 1024 + int(QRandomGenerator::global()->bounded(49 * 1024))))
            return {};
        files << QFileInfo(path);
    }
    for (int i = 0; i < kLargeFiles; ++i) {
        const QString path = QStringLiteral("%1/assets/video%2.mp4").arg(local).arg(i);
        if (!writeRandomFile(path, kLargeSize))
            return {};
        files << QFileInfo(path);
    }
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

// Seconds for one CFtpLibrary upload job, from the first login to the end of the job; -1 on failure.
double uploadWithLibrary(const TestServer &server, const QList<QFileInfo> &files, const QString &base,
                         const QString &local, int workers)
{
    const QSslCertificate certificate = server.certificate();
    CFtpLibrary library;
    library.setConnectionDetails(server.url(), true, true, true, true, workers, false, &certificate);

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&library, &CFtpLibrary::listComplete, &loop, [&loop] { loop.exit(0); });
    QObject::connect(&library, &CFtpLibrary::serverLoggedIn, &loop, [&loop](bool ok) {
        if (!ok)
            loop.exit(1);
    });
    int failed = -1;
    QObject::connect(&library, &CFtpLibrary::transferComplete, &loop, [&](int, int failedFiles) {
        failed = failedFiles;
        loop.exit(0);
    });
    QObject::connect(&library, &CFtpLibrary::transferFailed, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&library, &CFtpLibrary::transferConnectionError, &loop, [&loop] { loop.exit(1); });

    QElapsedTimer timer;
    timer.start();
    library.list(local, QStringLiteral("pub"));
    timeout.start(60000);
    if (loop.exec() != 0)
        return -1;
    library.uploadFiles(files, local, base, QStringLiteral("pub/"));
    timeout.start(600000);
    if (loop.exec() != 0 || failed != 0)
        return -1;
    return timer.elapsed() / 1000.0;
}

double uploadWithLftp(const TestServer &server, const QString &local, int workers)
{
    const QUrl url = server.url();
    const QString script =
        QStringLiteral("set ftp:ssl-force true; set ftp:ssl-protect-data true; set ftp:passive-mode true; "
                       "set ssl:verify-certificate no; set net:max-retries 1; "
                       "open -u '%1','%2' -p %3 ftp://127.0.0.1; "
                       "mirror -R --parallel=%4 '%5' '/pub/My Demo'")
            .arg(url.userName(), url.password())
            .arg(url.port())
            .arg(workers)
            .arg(local);
    QProcess lftp;
    QElapsedTimer timer;
    timer.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    if (!lftp.waitForFinished(600000) || lftp.exitCode() != 0) {
        print(QStringLiteral("lftp failed: ") + QString::fromLocal8Bit(lftp.readAllStandardError()));
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 1;
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        print(QStringLiteral("lftp is needed"));
        return 1;
    }
    QString why;
    if (!TestServer::available(TestServer::Kind::VsftpdExplicitTls, &why)) {
        print(why);
        return 1;
    }
    TestServer server(TestServer::Kind::VsftpdExplicitTls);
    if (!server.start()) {
        print(server.errorString());
        return 1;
    }

    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QString local = base + QStringLiteral("My Demo");
    const QList<QFileInfo> files = makeTree(local);
    if (files.isEmpty()) {
        print(QStringLiteral("could not write the tree"));
        return 1;
    }
    const QString remote = server.localWritableFolder() + QStringLiteral("/My Demo");
    print(QStringLiteral(
              "tree: %1 files of 1-50 KB and %2 files of 5 MB, vsftpd with explicit TLS on 127.0.0.1")
              .arg(kSmallFiles)
              .arg(kLargeFiles));

    for (const int workers : {1, 4}) {
        for (int round = 1; round <= rounds; ++round) {
            QDir(remote).removeRecursively();
            QDir(local + QStringLiteral("/logs")).removeRecursively();
            const double lftpSeconds = uploadWithLftp(server, local, workers);
            const int lftpCount = countFiles(remote);

            QDir(remote).removeRecursively();
            const double ourSeconds = uploadWithLibrary(server, files, base, local, workers);
            const int ourCount = countFiles(remote);
            if (lftpSeconds < 0 || ourSeconds < 0 || ourCount != files.size() || lftpCount != files.size()) {
                print(QStringLiteral("workers %1: failed (CFtpLibrary %2 s, %3 files; lftp %4 s, %5 files)")
                          .arg(workers)
                          .arg(ourSeconds)
                          .arg(ourCount)
                          .arg(lftpSeconds)
                          .arg(lftpCount));
                return 1;
            }
            print(QStringLiteral("workers %1: CFtpLibrary %2 s, lftp %3 s, ratio CFtpLibrary/lftp %4")
                      .arg(workers)
                      .arg(ourSeconds, 0, 'f', 2)
                      .arg(lftpSeconds, 0, 'f', 2)
                      .arg(ourSeconds / lftpSeconds, 0, 'f', 2));
        }
    }
    return 0;
}
