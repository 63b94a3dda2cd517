// Publishing a 100-screen demo: the publication build (files written per second), and re-publication
// against first publication with FtpUtil and a loopback server of each kind: the time and the number of
// files sent for the first publication, an unchanged one (over the log-in the last publication kept, as the
// program does, and once more on a fresh connection) and one where a single screen changed. The aim: a
// re-publication takes under 10 % of the first one's time.
// With "cleaning": whole publish runs (build, the screen cleaning as the program installs it, upload) of
// 50 and 200 documentation-like screens to loopback pyftpdlib, first and unchanged, beside the same runs
// without the cleaning. It builds against older trees too (what they lack is left out), to measure them.
// Run by hand as root (vsftpd and sshd need it); --help lists the choices.
#if __has_include("browser/PageCleaner.h")
#include "browser/PageCleaner.h"
// Defined only when the cleaner's header is present; the #ifdef blocks below install the screen
// cleaning only under it, so the benchmark still builds against trees that lack it.
#define QUILLET_BENCH_CLEANER 1
#endif
#if __has_include("publish/ScreenChecks.h")
#include "publish/ScreenChecks.h"
// Under this define the record of screens a capture found clean is written before the cleaning
// runs and cleared between rounds; without it no record is kept at all.
#define QUILLET_BENCH_CHECKS 1
#endif
#include "FtpManager/CFtpLibrary.h"
#include "FtpManager/CFtpSocket.h"
#include "FtpManager/KeptSessions.h"
#include "ServerProfiles.h"
#include "TestServers.h"
#include "model/Document.h"
#include "model/Project.h"
#if __has_include("model/ScreenPolicy.h")
#include "model/ScreenPolicy.h"
// Under this define each documentation page is passed through ScreenPolicy::withPolicy before it
// is written, as a capture stores it.
#define QUILLET_BENCH_POLICY 1
#endif
#include "netkit/SftpClient.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/UploadObject.h"

#include <QApplication>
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

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using TestSupport::TestServer;

namespace {

// Screens in each demo. makeDemo writes 16 shared files plus four per screen, so 416 files when
// every write succeeds.
constexpr int kScreens = 100;

// Flushing after each line makes the figures appear as they are measured, even when stdout is a
// pipe or a file.
void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Makes the parent folders, then fills the buffer with random 32-bit words, so every call gives
// content that differs from the last. Every size used here is a multiple of 1024, so the size / 4
// words cover every byte. The result is true only when the whole size was written, and callers add
// it as 0 or 1 to count files.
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
    // Counting as written: 13 player files and 3 top-level files, then 4 per screen, which gives
    // 16 + 4 × 100 = 416.
    int files = 0;
    for (int i = 0; i < 13; ++i)
        files += writeRandomFile(QStringLiteral("%1/player/file%2.js").arg(demo).arg(i), 30 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/index.html"), 8 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/assets/menu.json"), 2 * 1024);
    files += writeRandomFile(demo + QStringLiteral("/project.json"), 60 * 1024);
    for (int screen = 1; screen <= kScreens; ++screen) {
        // Screen numbers are padded to three digits, so screen 7 goes to "Screen007" and screen 50
        // to "Screen050", the folder that runFor later rewrites.
        const QString folder = QStringLiteral("%1/Screen%2").arg(demo).arg(screen, 3, 10, QLatin1Char('0'));
        files += writeRandomFile(folder + QStringLiteral("/index.html"), 600 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/screenshot.jpg"), 250 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/thumbnail.png"), 20 * 1024);
        files += writeRandomFile(folder + QStringLiteral("/assets/logo.png"), 6 * 1024);
    }
    return files;
}

// The profile's project path is relative to the login folder. With a writable folder "/srv/u/up"
// and a login folder "/srv/u", this gives "up". Leading slashes are stripped so the result never
// reads as absolute.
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
    // A 20 ms timer checks the flag, so the loop quits at most about 20 ms after `ended` is set.
    // Timings taken around this call are therefore coarse by up to that interval.
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (ended || started.elapsed() > 600000)
            loop.quit();
    });
    tick.start(20);
    loop.exec();
}

// Holds one publication's outcome. `success` is true only for the Sent status, `ms` is the time
// from startUpload to the end signal or the time limit, and `sent` is the count of files the job
// reports.
struct Result
{
    bool success = false;
    qint64 ms = 0;
    int sent = 0;
    QString error;
};

// Each call makes a new FtpUtil that trusts the test server's certificate and host key. Whether a
// log-in is reused across calls is decided by KeptSessions, which runFor empties before the runs
// that must start without one.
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
    // `ended` is set before quitting, so if the job finishes inside startUpload, the check below
    // skips exec instead of waiting for the time limit.
    QObject::connect(&job, &IncrementalUpload::finished, [&](const UploadResult &end) {
        result.success = end.status == UploadResult::Status::Sent;
        result.error = end.errorText;
        ended = true;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    // With the variable set, every phase and file count is printed with the milliseconds since the
    // start. These lines also fall inside the measured time.
    if (qEnvironmentVariableIsSet("QUILLET_BENCH_PHASES")) {
        QObject::connect(&job, &IncrementalUpload::preparing, [&](const QString &phase) {
            print(QStringLiteral("    %1 ms %2").arg(timer.elapsed()).arg(phase));
        });
        QObject::connect(&job, &IncrementalUpload::uploadProgress, [&](int in, int done) {
            print(QStringLiteral("    %1 ms file %2/%3").arg(timer.elapsed()).arg(done).arg(in));
        });
    }
    util.startUpload(&job, folder);
    // If the limit fires first, `success` stays false and `ms` comes out near 600000.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!ended)
        loop.exec();
    result.ms = timer.elapsed();
    // The count is read even after a failure, so a failed run still shows how far it got.
    result.sent = int(job.sentFiles().size());
    return result;
}

// The first field of /proc/loadavg is the one-minute load average. "?" is returned where that file
// cannot be read.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0))
                                          : QStringLiteral("?");
}

// Sorts its own copy and takes the upper middle for an even count: {3, 1, 4, 2} sorts to {1, 2, 3,
// 4}, and index 2 gives 3. An empty list gives -1, which is what the printout shows for OpenSSH
// figures that were cleared or never taken.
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
    // The fetched file goes into this temporary folder, which also holds the askpass script and
    // the known_hosts file for the OpenSSH runs.
    QTemporaryDir scratch;
    const QString local = scratch.filePath(QStringLiteral("crc.json"));
    // Every "own" figure is cumulative from the round's start, so ownAuth includes ownKex, and
    // ownLogin includes both.
    QList<qint64> ownLogin, ownFetch, sshLogin, sshFetch, ownKex, ownAuth, ownSftp;
    for (int round = 0; round < rounds; ++round) {
        // A new client each round makes every round pay for the full key exchange and log-in. The
        // host key is checked against the server's fingerprint and is not recorded.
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
        // Resolving "." to the login folder is the last step counted as logging in. Any failed
        // step prints the client's error and returns before any median is printed.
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
        // The script echoes the server's password in single quotes, and ssh runs it whenever it
        // asks for the password.
        script.write("#!/bin/sh\necho '" + server.password().toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        // "force" makes ssh use the askpass program even when a terminal is present, and DISPLAY
        // is set for ssh versions that only consult askpass when a display is named.
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        const QString knownHosts = scratch.filePath(QStringLiteral("known_hosts"));
        // "-b -" reads the batch from stdin, so an empty batch connects, logs in and quits. Output
        // is discarded. The result is the elapsed time, or -1 when the run exits non-zero or takes
        // more than 60 s.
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
        // A single failed run clears both lists, so the medians print -1 rather than mixing failed
        // runs with good ones.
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

// Returns false when the server cannot be started or any publication in any round fails. A server
// that is unavailable is reported and skipped.
bool runFor(TestServer::Kind kind, int rounds)
{
    TestServer server(kind);
    QString why;
    // The reason comes from the availability check; when that gives none, the started server's own
    // error text is used.
    if (!TestServer::available(kind, &why) || !server.start()) {
        print(QStringLiteral("%1: not run (%2)")
                  .arg(TestSupport::serverKindName(kind), why.isEmpty() ? server.errorString() : why));
        return false;
    }
    FtpInfo info = TestSupport::profileFor(server);
    info.projectPath = projectPath(server);
    // Four threads, which the summary line reports as "4 connections".
    info.threadCount = 4;
    // Saved under the id "bench", which the document's "document.ftp.id" property names below.
    FtpUtil::saveFtpSettings({{QStringLiteral("bench"), info}});

    QTemporaryDir dir;
    const QString demo = dir.filePath(QStringLiteral("Bench Demo"));
    const int files = makeDemo(demo);
    Document document;
    document.setFolderPath(dir.path());
    document.setProperty("document.name", QStringLiteral("Bench Demo"));
    document.setProperty("document.ftp.id", QStringLiteral("bench"));
    // The server-side copy of the demo. Removing it each round makes every first publication start
    // from an empty folder.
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
        // First, then unchanged over the log-in the first one kept, so the second publication
        // reuses that session.
        const Result first = publish(&document, server, demo);
        const Result unchanged = publish(&document, server, demo);
        // The same without the log-in the last publication left: what every re-publication cost before.
        KeptSessions::dropAll();
        const Result fresh = publish(&document, server, demo);
        // Both files in one screen get new random content and a size 1 KB larger, so the last
        // publication has exactly two changed files to send.
        writeRandomFile(demo + QStringLiteral("/Screen050/index.html"), 601 * 1024);
        writeRandomFile(demo + QStringLiteral("/Screen050/thumbnail.png"), 21 * 1024);
        const Result oneScreen = publish(&document, server, demo);
        // `ok` turns false on any failed run of any round, but later rounds still run and are
        // reported.
        ok = ok && first.success && unchanged.success && fresh.success && oneScreen.success;
        for (const Result *result : {&first, &unchanged, &fresh, &oneScreen}) {
            if (!result->success)
                print(QStringLiteral("  round %1 FAILED: %2").arg(round).arg(result->error));
        }
        // Clamping to 1 ms avoids a division by zero. With a first publication of 20000 ms and an
        // unchanged one of 1500 ms, the share is 7.5 %.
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

    // Results are sorted by time and the median's own file count is shown. Shares are sorted on
    // their own, so the median share may come from a different round than the median time. The
    // range is the smallest to the largest share.
    const auto line = [&](const QString &name, QList<Result> results, QList<double> shares) {
        std::sort(results.begin(), results.end(),
                  [](const Result &a, const Result &b) { return a.ms < b.ms; });
        std::sort(shares.begin(), shares.end());
        const Result &median = results.at(results.size() / 2);
        // A width of -28 left-aligns the name in 28 characters, so the figures line up in columns.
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
    // An empty share list leaves out the percentage part, since the first publication is the
    // reference for the others.
    line(QStringLiteral("first publication"), firsts, {});
    line(QStringLiteral("unchanged re-publication"), unchangedRuns, unchangedShares);
    line(QStringLiteral("unchanged, fresh connection"), freshRuns, freshShares);
    line(QStringLiteral("one screen changed"), oneScreenRuns, oneScreenShares);
    // Only for SFTP, with at least five rounds. It fetches the crc.json that this server's last
    // publication left in the demo folder.
    if (kind == TestServer::Kind::Sftp)
        sftpAnchor(server, server.remoteWritableFolder() + QStringLiteral("/Bench Demo/crc.json"),
                   std::max(rounds, 5));
    return ok;
}

// The publication build of a 100-screen project in the library, as a publish run starts it: the median of
// three builds, in files written per second.
bool runBuild()
{
    // A new library item under the "bench" profile id. An id of zero or less is taken as refused.
    const int id =
        Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Build Demo"),
                                     QStringLiteral("bench"), false, -1);
    if (id <= 0) {
        print(QStringLiteral("build: not run (the library took no project)"));
        return false;
    }
    const QString item = Project::instance()->itemFolderPath(id);
    // Each screen gets both index.html and index_to_upload.html, along with a capture, a thumbnail
    // and an image, in the item's own folder.
    for (int screen = 1; screen <= kScreens; ++screen) {
        const QString folder = QStringLiteral("%1/Screen%2").arg(item).arg(screen, 3, 10, QLatin1Char('0'));
        writeRandomFile(folder + QStringLiteral("/index.html"), 600 * 1024);
        writeRandomFile(folder + QStringLiteral("/index_to_upload.html"), 600 * 1024);
        writeRandomFile(folder + QStringLiteral("/screenshot.jpg"), 250 * 1024);
        writeRandomFile(folder + QStringLiteral("/thumbnail.png"), 20 * 1024);
        writeRandomFile(folder + QStringLiteral("/assets/logo.png"), 6 * 1024);
    }
    // The unique_ptr owns the opened document and deletes it on every return path.
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document) {
        print(QStringLiteral("build: not run (the project cannot be opened)"));
        return false;
    }
    QList<double> rates;
    int files = 0;
    qint64 bytes = 0;
    for (int round = 0; round < 3; ++round) {
        // A new UploadObject each round, so no state from an earlier build carries over.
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
        // Polling ends at most about 20 ms after the build finishes. A build that never ends is
        // given up on after ten minutes, with `success` still false.
        waitUntil(ended, timer);
        const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
        if (!success) {
            print(QStringLiteral("build: FAILED: %1").arg(upload.errorText()));
            return false;
        }
        // Files and bytes are recounted from the publication folder after each build, so the
        // printed totals are the last round's.
        files = 0;
        bytes = 0;
        QDirIterator it(upload.publicationFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            bytes += it.nextFileInfo().size();
            ++files;
        }
        // Files written per second: 416 files in 2000 ms gives 208 files/s.
        rates << files * 1000.0 / ms;
        print(QStringLiteral("  build %1: %2 ms").arg(round + 1).arg(ms));
    }
    // With exactly three rates, index 1 after sorting is the median.
    std::sort(rates.begin(), rates.end());
    print(QStringLiteral("publication build, %1 screens: %2 files (%3 MB), median %4 files/s")
              .arg(kScreens)
              .arg(files)
              .arg(bytes / (1024.0 * 1024.0), 0, 'f', 1)
              .arg(rates.at(1), 0, 'f', 0));
    return true;
}

// A documentation page as a capture stores it, of about `size` bytes: a style sheet, headings, paragraphs
// with links and inline code, lists, tables and code blocks, different for every seed.
QByteArray documentationPage(int size, int seed)
{
    // The title carries the seed, so even the head differs between pages.
    QByteArray page =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Reference " +
        QByteArray::number(seed) +
        "</title><style>body{font:16px/1.5 sans-serif;margin:0}.nav a{color:#036}"
        "pre{background:#f6f8fa;padding:8px}table{border-collapse:collapse}td,th{border:1px solid "
        "#ddd;padding:4px}</style></head><body><nav class=\"nav\"><ul>";
    // Forty navigation links come before any section, so every page starts with the same amount of
    // navigation markup.
    for (int i = 0; i < 40; ++i)
        page +=
            "<li><a href=\"#s" + QByteArray::number(i) + "\">Section " + QByteArray::number(i) + "</a></li>";
    page += "</ul></nav><main>";
    // Sections are appended until the page reaches `size`. A page therefore exceeds `size` by less
    // than one section plus the closing tags, and never falls short of it. Section ids carry both
    // the section and the seed.
    for (int section = 0; page.size() < size; ++section) {
        const QByteArray n = QByteArray::number(section) + "-" + QByteArray::number(seed);
        page +=
            "<section id=\"s" + n + "\"><h2>Method <code>read" + n + "()</code></h2><p>Reads the next " + n +
            " bytes of the <a href=\"#stream\">stream</a> into <code>buffer</code>; returns <em>-1</em> "
            "at its end. See also <a href=\"#close\">close()</a> and the notes below.</p><ul><li>Parameters: "
            "<code>buffer</code>, <code>offset</code></li><li>Returns: the count</li></ul><table><tr><th>"
            "Modifier</th><th>Type</th><th>Description</th></tr>";
        for (int row = 0; row < 6; ++row)
            page += "<tr><td>public</td><td><code>int</code></td><td>Row " + QByteArray::number(row) +
                    " of " + n + "</td></tr>";
        // The ">" inside the code block is written as an entity, as a page's text stores it.
        page += "</table><pre><code>int count = in.read" + n +
                "(buffer, 0, buffer.length);\nwhile (count &gt; 0)"
                " {\n    out.write(buffer, 0, count);\n}</code></pre></section>";
    }
    return page + "</main></body></html>";
}

// Times are medians. The -1 defaults remain when the project could not be made, and `ok` turns
// false on any failed step or run.
struct CleaningRow
{
    qint64 firstMs = -1;
    qint64 unchangedMs = -1;
    bool ok = true;
};

// One whole publish run of the project, as the upload dialog runs it; -1 when it failed.
qint64 publishRun(Document *document, int id)
{
    // Ends on either signal: completed means success, while canceled ends the wait with `success`
    // false. The ten-minute limit below also leaves `success` false.
    UploadObject upload(document, id);
    bool ended = false;
    bool success = false;
    // The end signal stops the clock itself, as in publish().
    QEventLoop loop;
    // Both flags are set before quitting, so an end within startConversion skips exec below.
    QObject::connect(&upload, &UploadObject::completed, [&] {
        success = ended = true;
        loop.quit();
    });
    QObject::connect(&upload, &UploadObject::canceled, [&] {
        ended = true;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    upload.startConversion();
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!ended)
        loop.exec();
    const qint64 ms = timer.elapsed();
    if (!success)
        print(QStringLiteral("  run FAILED: %1").arg(upload.errorText()));
    return success ? ms : -1;
}

// First and unchanged publications of `screens` screens, each round afresh on the server; `captured`:
// the capture's record of clean screens is written as a capture writes it, else the screens are older
// ones that no cleaning has seen yet at each round's first publication.
CleaningRow cleaningRow(const TestServer &server, int screens, bool cleaning, bool captured, int rounds)
{
    // Each call builds a new library item, so every row of the table publishes pages written for
    // it alone.
    CleaningRow row;
    const int id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"),
                                                QStringLiteral("Docs %1").arg(screens),
                                                QStringLiteral("bench"), false, -1);
    const QString item = Project::instance()->itemFolderPath(id);
    // Page sizes cycle through five values by screen number: screens 1 and 6 are 35 KB, and
    // screens 5 and 10 are 1.5 MB. Fifty screens hold ten of each size.
    static const int sizes[] = {35 * 1024, 120 * 1024, 400 * 1024, 800 * 1024, 1500 * 1024};
    QStringList pages;
    for (int screen = 1; screen <= screens; ++screen) {
        const QString folder = QStringLiteral("%1/Screen%2").arg(item).arg(screen, 3, 10, QLatin1Char('0'));
        // With the policy, as a capture stores a page.
        QByteArray page = documentationPage(sizes[(screen - 1) % 5], screen);
#ifdef QUILLET_BENCH_POLICY
        page = ScreenPolicy::withPolicy(page);
#endif
        QDir().mkpath(folder);
        // Both the page and its upload copy get the same bytes. Any failed write marks the row as
        // failed.
        for (const char *name : {"/index.html", "/index_to_upload.html"}) {
            QFile file(folder + QLatin1String(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
                row.ok = false;
        }
        writeRandomFile(folder + QStringLiteral("/thumbnail.png"), 20 * 1024);
        // Only the upload copies are listed, since they are what the capture record below is
        // written for.
        pages << folder + QStringLiteral("/index_to_upload.html");
    }
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!row.ok || !document) {
        print(QStringLiteral("  the project could not be made"));
        row.ok = false;
        return row;
    }
    // The profile id is set on the opened document, so publishRun uploads to the "bench" profile
    // saved in runCleaning.
    document->setProperty("document.ftp.id", QStringLiteral("bench"));
#ifdef QUILLET_BENCH_CLEANER
    // The factory is a static setting, so each row sets it again: the cleaner's factory when
    // cleaning, else a default-constructed value of the same type.
    UploadObject::setScreenCleanerFactory(cleaning ? PageCleaner::factory()
                                                   : decltype(PageCleaner::factory())());
#else
    Q_UNUSED(cleaning)
#endif
#ifdef QUILLET_BENCH_CHECKS
    QDir(ScreenChecks::folder()).removeRecursively();
    // With `captured`, the record is written once for the row and kept for all rounds. A failed
    // write marks the row as failed but does not stop it.
    if (captured) {
        for (const QString &page : std::as_const(pages))
            row.ok = ScreenChecks::rememberCapturedPage(page, PageCleaner::identity()) && row.ok;
    }
#else
    Q_UNUSED(captured)
#endif
    const QString published = server.localWritableFolder() + QLatin1Char('/') + document->name();
    // Each round adds one first run and one unchanged run. -1 stands for a failed run.
    QList<qint64> firsts;
    QList<qint64> unchangedRuns;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts with an empty server folder and no kept log-in, so its first run
        // really is a first publication.
        QDir(published).removeRecursively();
        KeptSessions::dropAll();
#ifdef QUILLET_BENCH_CHECKS
        // Without `captured`, the record is cleared each round, so each first publication meets
        // screens that no cleaning has seen.
        if (!captured)
            QDir(ScreenChecks::folder()).removeRecursively();
#endif
        firsts << publishRun(document.get(), id);
        unchangedRuns << publishRun(document.get(), id);
        // Any -1 so far marks the row as failed. The medians are still taken and printed.
        row.ok = row.ok && !firsts.contains(-1) && !unchangedRuns.contains(-1);
    }
    row.firstMs = median(firsts);
    row.unchangedMs = median(unchangedRuns);
    return row;
}

bool runCleaning(int rounds)
{
    // Cleaning is measured only against pyftpdlib, with the same "bench" profile set-up that
    // runFor uses.
    TestServer server(TestServer::Kind::PyFtp);
    QString why;
    if (!TestServer::available(TestServer::Kind::PyFtp, &why) || !server.start()) {
        print(QStringLiteral("cleaning: not run (%1)").arg(why.isEmpty() ? server.errorString() : why));
        return false;
    }
    FtpInfo info = TestSupport::profileFor(server);
    info.projectPath = projectPath(server);
    info.threadCount = 4;
    FtpUtil::saveFtpSettings({{QStringLiteral("bench"), info}});
    bool ok = true;
    // Each count gets its own projects for every kind, so the rows compare like with like.
    for (const int screens : {50, 200}) {
        struct Kind
        {
            QString name;
            bool cleaning;
            bool captured;
            int rounds;
        };
        // The row without cleaning always runs. The other kinds are added only when their headers
        // were found, and the older-screens kind runs a single round and only at 50 screens.
        QList<Kind> kinds{{QStringLiteral("no cleaning installed"), false, false, rounds}};
#ifdef QUILLET_BENCH_CLEANER
        // Screens as this version's capture writes them (older trees record nothing, and clean them all).
        kinds << Kind{QStringLiteral("cleaning installed"), true, true, rounds};
#endif
#ifdef QUILLET_BENCH_CHECKS
        // Screens no cleaning has seen: each first publication cleans them all, so one round tells.
        if (screens == 50)
            kinds << Kind{QStringLiteral("cleaning installed, older screens"), true, false, 1};
#endif
        for (const Kind &kind : std::as_const(kinds)) {
            // The rounds come from the kind, so the older-screens row takes one round whatever
            // --rounds says.
            const CleaningRow row = cleaningRow(server, screens, kind.cleaning, kind.captured, kind.rounds);
            ok = ok && row.ok;
            // The load average is read after the row, when its publications have ended.
            print(QStringLiteral("%1 screens, %2, median of %3 (load %4): first %5 ms, unchanged %6 ms%7")
                      .arg(screens)
                      .arg(kind.name)
                      .arg(kind.rounds)
                      .arg(loadAverage())
                      .arg(row.firstMs)
                      .arg(row.unchangedMs)
                      .arg(row.ok ? QString() : QStringLiteral(" (FAILED)")));
        }
    }
    return ok;
}

void printUsage()
{
    // %1 is filled with kScreens, so the text follows the constant.
    print(
        QStringLiteral(
            "Usage: bench_publish_upload [build] [pyftpdlib] [vsftpd] [sftp] [cleaning] [--rounds=N]\n"
            "Publishing a %1-screen demo. Without arguments every part runs.\n"
            "  build      the publication build of a project in a library of its own (files per second)\n"
            "  pyftpdlib  first publication and re-publications to a loopback pyftpdlib server\n"
            "  vsftpd     the same over explicit TLS to vsftpd (needs root)\n"
            "  sftp       the same over SFTP to sshd (needs root), with OpenSSH's sftp connecting, logging "
            "in\n"
            "             and fetching crc.json from the same server beside our own client\n"
            "  cleaning   whole publish runs of 50 and 200 documentation-like screens (35 KB to 1.5 MB) to\n"
            "             pyftpdlib, first and unchanged, with the screen cleaning as the program installs "
            "it\n"
            "             (for screens a capture recorded as clean, and for older screens) and without it\n"
            "  --rounds=N publications of each kind to take the medians of (default 5)\n"
            "Set QUILLET_BENCH_PHASES=1 to print the upload's phases with their times.")
            .arg(kScreens));
}

} // namespace

int main(int argc, char *argv[])
{
    // The transfer library's trace lines would bury the figures; warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // The screen cleaning runs in the web engine: a headless one, without the sandbox it refuses as root.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine refuses to run as root with its sandbox on, so the sandbox is turned off for
    // root unless the variable is already set.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and this attribute must be set before the
    // QApplication is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    bool build = false;
    bool cleaning = false;
    int rounds = 0;
    QList<TestServer::Kind> kinds;
    // Arguments can come in any order and can repeat; a repeated server name runs that server
    // again.
    for (const QString &name : app.arguments().mid(1)) {
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            printUsage();
            return 0;
        }
        if (name == QLatin1String("build"))
            build = true;
        else if (name == QLatin1String("cleaning"))
            cleaning = true;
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
    // No part was named, so every part runs, as the usage text says.
    if (!build && !cleaning && kinds.isEmpty()) {
        build = true;
        cleaning = true;
        kinds = {TestServer::Kind::PyFtp, TestServer::Kind::VsftpdExplicitTls, TestServer::Kind::Sftp};
    }

    // The library, profiles and known hosts go to a home of the benchmark's own.
    QTemporaryDir home;
    // Set before any part runs, so everything those parts write under the home folder lands in
    // this temporary folder and is removed when it goes out of scope.
    qputenv("HOME", home.path().toUtf8());
    CFtpSocket::setKnownHostsFile(home.filePath(QStringLiteral("known_hosts")));

    bool ok = true;
    // The call comes first in each `&&`, so every part still runs after an earlier one fails.
    if (build)
        ok = runBuild() && ok;
    for (const TestServer::Kind kind : kinds)
        ok = runFor(kind, rounds > 0 ? rounds : 5) && ok;
    if (cleaning)
        ok = runCleaning(rounds > 0 ? rounds : 5) && ok;
    // 0 when every part succeeded, 1 when any failed or was not run. Bad arguments exit earlier
    // with 2.
    return ok ? 0 : 1;
}
