// Publishing a 100-screen demo: the publication build (files written per second), and re-publication
// against first publication with FtpUtil and a loopback server of each kind: the time and the number of
// files sent for the first publication, an unchanged one (over the log-in the last publication kept, as the
// program does, and once more on a fresh connection) and one where a single screen changed. The aim: a
// re-publication takes under 10 % of the first one's time.
// Run by hand as root (vsftpd and sshd need it); --help lists the choices.
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "FtpManager/KeptSessions.h"
#include "TestServers.h"
#include "model/Document.h"
#include "model/Project.h"
#include "netkit/SftpClient.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/UploadObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using TestSupport::TestServer;

namespace {

constexpr int kScreens = 100;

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

// A publication as the build leaves it: the player's files and, per screen, its page, capture and images.
int makeDemo(const QString &demo)
{
    int files = 0;
    for (int i = 0; i < 13; ++i)
        files += writeRandomFile(QStringLiteral("%1/player/file%2.js").arg(demo).arg(i), 30 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/index.html"), 8 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/assets/menu.json"), 2 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/project.json"), 60 * 1024);
    for (int screen = 1; screen <= kScreens; ++screen) {
        const QString folder = QStringLiteral("%1/Screen%2").arg(demo).arg(screen, 3, 10, QLatin1Char('0'));
        files += writeRandomFile(folder + QStringLiteral("/index.html"), 600 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/screenshot.jpg"), 250 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/thumbnail.png"), 20 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/assets/logo.png"), 6 * 1024);
    }
    return files;
}

QString projectPath(const TestServer &server)
{
    QString path = server.remoteWritableFolder();
    if (path.startsWith(server.remoteLoginFolder()))
        path = path.mid(server.remoteLoginFolder().size());
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// Runs the event loop until `ended` is set or ten minutes have passed since `started`.
void waitUntil(const bool &ended, const QElapsedTimer &started)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (ended || started.elapsed() > 600000)
            loop.quit();
    });
    tick.start(20);
    loop.exec();
}

struct Result
{
    bool success = false;
    qint64 ms = 0;
    int sent = 0;
    QString error;
};

Result publish(Document *document, const TestServer &server, const QString &folder)
{
    FtpUtil util;
    util.setDocument(document);
    util.setTrustedCertificate(server.certificate());
    util.setTrustedHostKey(server.hostKeyFingerprint());
    IncrementalUpload job;
    Result result;
    bool ended = false;
    // The end signal stops the clock itself: a polling wait would add up to its interval to every figure.
    QEventLoop loop;
    QObject::connect(&job, &IncrementalUpload::finished, [&](const UploadResult &end) {
        result.success = end.status == UploadResult::Status::Sent;
        result.error = end.errorText;
        ended = true;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    if (qEnvironmentVariableIsSet("QUILLET_BENCH_PHASES")) {
        QObject::connect(&job, &IncrementalUpload::preparing, [&](const QString &phase) {
            print(QStringLiteral("    %1 ms %2").arg(timer.elapsed()).arg(phase));
        });
        QObject::connect(&job, &IncrementalUpload::uploadProgress, [&](int in, int done) {
            print(QStringLiteral("    %1 ms file %2/%3").arg(timer.elapsed()).arg(done).arg(in));
        });
    }
    util.startUpload(&job, folder);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!ended)
        loop.exec();
    result.ms = timer.elapsed();
    result.sent = int(job.sentFiles().size());
    return result;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0))
                                          : QStringLiteral("?");
}

qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// What a re-publication cannot do without, side by side with OpenSSH's own client in the same run: connect
// and log in (up to the SFTP session and the login folder), and the same plus fetching "crc.json".
void sftpAnchor(const TestServer &server, const QString &remoteFile, int rounds)
{
    QTemporaryDir scratch;
    const QString local = scratch.filePath(QStringLiteral("crc.json"));
    QList<qint64> ownLogin, ownFetch, sshLogin, sshFetch, ownKex, ownAuth, ownSftp;
    for (int round = 0; round < rounds; ++round) {
        netkit::SftpClient client;
        client.setTrustedHostKey(server.hostKeyFingerprint());
        client.setRecordTrustedHostKey(false);
        QElapsedTimer timer;
        timer.start();
        QString home;
        const bool connected = client.connect(server.host(), server.port());
        ownKex << timer.elapsed();
        const bool authenticated =
            connected && client.authenticatePassword(server.userName(), server.password());
        ownAuth << timer.elapsed();
        const bool started = authenticated && client.initializeSftp();
        ownSftp << timer.elapsed();
        if (!started || !client.realPath(QStringLiteral("."), &home)) {
            print(QStringLiteral("  own client FAILED: %1").arg(client.lastErrorText()));
            return;
        }
        ownLogin << timer.elapsed();
        if (!client.downloadFile(remoteFile, local)) {
            print(QStringLiteral("  own client FAILED: %1").arg(client.lastErrorText()));
            return;
        }
        ownFetch << timer.elapsed();
    }

    const QString sftp = QStandardPaths::findExecutable(QStringLiteral("sftp"));
    if (sftp.isEmpty()) {
        print(QStringLiteral("  OpenSSH sftp: not run (no sftp program)"));
    } else {
        // The password comes from an askpass program, as a person's would come from the keyboard.
        const QString askpass = scratch.filePath(QStringLiteral("askpass"));
        QFile script(askpass);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\necho '" + server.password().toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        const QString knownHosts = scratch.filePath(QStringLiteral("known_hosts"));
        const auto runSftp = [&](const QByteArray &batch) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            process.start(sftp,
                          {"-q", "-F", "/dev/null", "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no",
                           "-o", "UserKnownHostsFile=" + knownHosts, "-o", "PubkeyAuthentication=no", "-o",
                           "PreferredAuthentications=password", "-P", QString::number(server.port()), "-b",
                           "-", server.userName() + QStringLiteral("@") + server.host()});
            process.write(batch);
            process.closeWriteChannel();
            const bool done = process.waitForFinished(60000) && process.exitCode() == 0;
            return done ? timer.elapsed() : qint64(-1);
        };
        // A first run records the host key, so that every measured one checks it like ours does.
        runSftp(QByteArray());
        for (int round = 0; round < rounds; ++round) {
            sshLogin << runSftp(QByteArray());
            sshFetch << runSftp("get \"" + remoteFile.toUtf8() + "\" " + local.toUtf8() + "\n");
        }
        if (sshLogin.contains(-1) || sshFetch.contains(-1)) {
            print(QStringLiteral("  OpenSSH sftp FAILED"));
            sshLogin.clear();
            sshFetch.clear();
        }
    }
    print(QStringLiteral("  connect and log in, median of %1 (load %2): own %3 ms, OpenSSH sftp %4 ms")
              .arg(rounds)
              .arg(loadAverage())
              .arg(median(ownLogin))
              .arg(median(sshLogin)));
    print(QStringLiteral("  the same and fetch crc.json:                own %1 ms, OpenSSH sftp %2 ms")
              .arg(median(ownFetch))
              .arg(median(sshFetch)));
    print(QStringLiteral("  own steps: key exchange done at %1 ms, logged in at %2 ms, SFTP started at %3 ms")
              .arg(median(ownKex))
              .arg(median(ownAuth))
              .arg(median(ownSftp)));
}

bool runFor(TestServer::Kind kind, int rounds)
{
    TestServer server(kind);
    QString why;
    if (!TestServer::available(kind, &why) || !server.start()) {
        print(QStringLiteral("%1: not run (%2)")
                  .arg(TestSupport::serverKindName(kind), why.isEmpty() ? server.errorString() : why));
        return false;
    }
    FtpInfo info;
    info.host = server.host();
    info.port = server.port();
    info.userName = server.userName();
    info.password = server.password();
    info.projectPath = projectPath(server);
    info.useSSL = kind == TestServer::Kind::VsftpdExplicitTls;
    info.useSFTP = kind == TestServer::Kind::Sftp;
    info.threadCount = 4;
    FtpUtil::saveFtpSettings({{QStringLiteral("bench"), info}});

    QTemporaryDir dir;
    const QString demo = dir.filePath(QStringLiteral("Bench Demo"));
    const int files = makeDemo(demo);
    Document document;
    document.setFolderPath(dir.path());
    document.setProperty("document.name", QStringLiteral("Bench Demo"));
    document.setProperty("document.ftp.id", QStringLiteral("bench"));
    const QString published = server.localWritableFolder() + QStringLiteral("/Bench Demo");

    // Loopback figures move with whatever else the machine does: each round publishes afresh, and the
    // medians are what counts.
    QList<Result> firsts, unchangedRuns, freshRuns, oneScreenRuns;
    QList<double> unchangedShares, freshShares, oneScreenShares;
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        QDir(published).removeRecursively();
        // A first publication finds no log-in kept from the round before.
        KeptSessions::dropAll();
        const Result first = publish(&document, server, demo);
        const Result unchanged = publish(&document, server, demo);
        // The same without the log-in the last publication left: what every re-publication cost before.
        KeptSessions::dropAll();
        const Result fresh = publish(&document, server, demo);
        writeRandomFile(demo + QStringLiteral("/Screen050/index.html"), 601 * 1024);
        writeRandomFile(demo + QStringLiteral("/Screen050/thumbnail.png"), 21 * 1024);
        const Result oneScreen = publish(&document, server, demo);
        ok = ok && first.success && unchanged.success && fresh.success && oneScreen.success;
        for (const Result *result : {&first, &unchanged, &fresh, &oneScreen}) {
            if (!result->success)
                print(QStringLiteral("  round %1 FAILED: %2").arg(round).arg(result->error));
        }
        const double firstMs = std::max<qint64>(first.ms, 1);
        firsts << first;
        unchangedRuns << unchanged;
        freshRuns << fresh;
        oneScreenRuns << oneScreen;
        unchangedShares << 100.0 * unchanged.ms / firstMs;
        freshShares << 100.0 * fresh.ms / firstMs;
        oneScreenShares << 100.0 * oneScreen.ms / firstMs;
        if (rounds > 1)
            print(QStringLiteral("  round %1 (load %2): first %3 ms, unchanged %4 ms (%5 %), unchanged on a "
                                 "fresh connection %6 ms (%7 %), one screen %8 ms (%9 %)")
                      .arg(round)
                      .arg(loadAverage())
                      .arg(first.ms)
                      .arg(unchanged.ms)
                      .arg(unchangedShares.last(), 0, 'f', 1)
                      .arg(fresh.ms)
                      .arg(freshShares.last(), 0, 'f', 1)
                      .arg(oneScreen.ms)
                      .arg(oneScreenShares.last(), 0, 'f', 1));
    }

    const auto line = [&](const QString &name, QList<Result> results, QList<double> shares) {
        std::sort(results.begin(), results.end(),
                  [](const Result &a, const Result &b) { return a.ms < b.ms; });
        std::sort(shares.begin(), shares.end());
        const Result &median = results.at(results.size() / 2);
        print(QStringLiteral("  %1 %2 ms, %3 files sent%4")
                  .arg(name, -28)
                  .arg(median.ms, 7)
                  .arg(median.sent, 4)
                  .arg(shares.isEmpty() ? QString()
                                        : QStringLiteral(", %1 % of the first (%2 to %3 %)")
                                              .arg(shares.at(shares.size() / 2), 0, 'f', 1)
                                              .arg(shares.first(), 0, 'f', 1)
                                              .arg(shares.last(), 0, 'f', 1)));
    };
    print(QStringLiteral("%1, %2 files, 4 connections, median of %3 round(s), load %4:")
              .arg(TestSupport::serverKindName(kind))
              .arg(files)
              .arg(rounds)
              .arg(loadAverage()));
    line(QStringLiteral("first publication"), firsts, {});
    line(QStringLiteral("unchanged re-publication"), unchangedRuns, unchangedShares);
    line(QStringLiteral("unchanged, fresh connection"), freshRuns, freshShares);
    line(QStringLiteral("one screen changed"), oneScreenRuns, oneScreenShares);
    if (kind == TestServer::Kind::Sftp)
        sftpAnchor(server, server.remoteWritableFolder() + QStringLiteral("/Bench Demo/crc.json"),
                   std::max(rounds, 5));
    return ok;
}

// The publication build of a 100-screen project in the library, as a publish run starts it: the median of
// three builds, in files written per second.
bool runBuild()
{
    const int id =
        Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Build Demo"),
                                     QStringLiteral("bench"), false, -1);
    if (id <= 0) {
        print(QStringLiteral("build: not run (the library took no project)"));
        return false;
    }
    const QString item = Project::instance()->itemFolderPath(id);
    for (int screen = 1; screen <= kScreens; ++screen) {
        const QString folder = QStringLiteral("%1/Screen%2").arg(item).arg(screen, 3, 10, QLatin1Char('0'));
        writeRandomFile(folder + QStringLiteral("/index.html"), 600 * 1024);
        writeRandomFile(folder + QStringLiteral("/index_to_upload.html"), 600 * 1024);
        writeRandomFile(folder + QStringLiteral("/screenshot.jpg"), 250 * 1024);
        writeRandomFile(folder + QStringLiteral("/thumbnail.png"), 20 * 1024);
        writeRandomFile(folder + QStringLiteral("/assets/logo.png"), 6 * 1024);
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document) {
        print(QStringLiteral("build: not run (the project cannot be opened)"));
        return false;
    }
    QList<double> rates;
    int files = 0;
    qint64 bytes = 0;
    for (int round = 0; round < 3; ++round) {
        UploadObject upload(document.get(), id);
        bool ended = false;
        bool success = false;
        QObject::connect(&upload, &UploadObject::buildFinished, [&](bool ok) {
            success = ok;
            ended = true;
            upload.stop(); // the build only: no upload stage follows
        });
        QElapsedTimer timer;
        timer.start();
        upload.startConversion();
        waitUntil(ended, timer);
        const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
        if (!success) {
            print(QStringLiteral("build: FAILED: %1").arg(upload.errorText()));
            return false;
        }
        files = 0;
        bytes = 0;
        QDirIterator it(upload.publicationFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            bytes += it.nextFileInfo().size();
            ++files;
        }
        rates << files * 1000.0 / ms;
        print(QStringLiteral("  build %1: %2 ms").arg(round + 1).arg(ms));
    }
    std::sort(rates.begin(), rates.end());
    print(QStringLiteral("publication build, %1 screens: %2 files (%3 MB), median %4 files/s")
              .arg(kScreens)
              .arg(files)
              .arg(bytes / (1024.0 * 1024.0), 0, 'f', 1)
              .arg(rates.at(1), 0, 'f', 0));
    return true;
}

void printUsage()
{
    print(QStringLiteral(
              "Usage: bench_publish_upload [build] [pyftpdlib] [vsftpd] [sftp] [--rounds=N]\n"
              "Publishing a %1-screen demo. Without arguments every part runs.\n"
              "  build      the publication build of a project in a library of its own (files per second)\n"
              "  pyftpdlib  first publication and re-publications to a loopback pyftpdlib server\n"
              "  vsftpd     the same over explicit TLS to vsftpd (needs root)\n"
              "  sftp       the same over SFTP to sshd (needs root), with OpenSSH's sftp connecting, logging "
              "in\n"
              "             and fetching crc.json from the same server beside our own client\n"
              "  --rounds=N publications of each kind to take the medians of (default 5)\n"
              "Set QUILLET_BENCH_PHASES=1 to print the upload's phases with their times.")
              .arg(kScreens));
}

} // namespace

int main(int argc, char *argv[])
{
    // The transfer library's trace lines would bury the figures; warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QCoreApplication app(argc, argv);

    bool build = false;
    int rounds = 0;
    QList<TestServer::Kind> kinds;
    for (const QString &name : app.arguments().mid(1)) {
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            printUsage();
            return 0;
        }
        if (name == QLatin1String("build"))
            build = true;
        else if (name == QLatin1String("pyftpdlib"))
            kinds << TestServer::Kind::PyFtp;
        else if (name == QLatin1String("vsftpd"))
            kinds << TestServer::Kind::VsftpdExplicitTls;
        else if (name == QLatin1String("sftp"))
            kinds << TestServer::Kind::Sftp;
        else if (name.startsWith(QLatin1String("--rounds=")) && name.mid(9).toInt() > 0)
            rounds = name.mid(9).toInt();
        else {
            std::fprintf(stderr, "Unknown argument: %s\n", qPrintable(name));
            printUsage();
            return 2;
        }
    }
    if (!build && kinds.isEmpty()) {
        build = true;
        kinds = {TestServer::Kind::PyFtp, TestServer::Kind::VsftpdExplicitTls, TestServer::Kind::Sftp};
    }

    // The library, profiles and known hosts go to a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    CFtpSocket::setKnownHostsFile(home.filePath(QStringLiteral("known_hosts")));

    bool ok = true;
    if (build)
        ok = runBuild() && ok;
    for (const TestServer::Kind kind : kinds)
        ok = runFor(kind, rounds > 0 ? rounds : 5) && ok;
    return ok ? 0 : 1;
}
