// A folder of 100,000 empty files on each loopback server kind of the test servers: the time the netkit
// client takes to list it, and to remove it with everything in it (the listing, then one command per name).
// Then listings past the client's limits (a line without end, empty lines without end, 250,000 entries over
// FTP, 3,000,000 over SFTP): the time until the client gives up on them. Prints the minimum and median of
// several rounds. Run by hand as root (the servers chroot their users); see --help.
#include "TestFiles.h"
#include "BenchSupport.h"
#include "TestServers.h"
#include "netkit/FtpClient.h"
#include "netkit/SftpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <memory>

using BenchSupport::minAndMedian;
using BenchSupport::print;
using TestSupport::makeEmptyFiles;
using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

// The default number of empty files in the folder; --names replaces it, and each listing in main
// must return exactly this many entries.
constexpr int kDefaultNames = 100000;

// Printed on --help, which exits with 0, and on any argument that is not understood, which exits
// with 2.
const char *const kUsage =
    "usage: bench_ftp_listing [--rounds N] [--names COUNT] [--servers NAME,...] [--no-limits] [--help]\n"
    "Makes a folder of COUNT empty files (default 100000) on each loopback server, then times a listing\n"
    "of it and its removal with the netkit client, N rounds each (default 3), and prints the minimum and\n"
    "median seconds. --servers picks some of: pyftpdlib, vsftpd, pure-ftpd, proftpd, proftpd-explicit-tls,\n"
    "sshd-sftp. Then times listings past the client's limits on pyftpdlib and paramiko's SFTP server\n"
    "(--no-limits leaves them out).\n"
    "Needs root and the unpacked test servers (scripts/quillet.sh test).";

// The user the server acts as must own what it removes.
bool giveToServerUser(const TestServer &server, const QString &folder)
{
    // The owner stays empty for pyftpdlib, so nothing is changed and the function reports success;
    // SFTP gets the server's login user, and every other FTP kind gets daemon.
    QString owner;
    if (server.kind() == Kind::Sftp)
        owner = server.userName();
    else if (server.kind() != Kind::PyFtp)
        owner = QStringLiteral("daemon");
    // A name ending in a colon makes chown set that user and that user's login group; success
    // means chown ran and exited with 0.
    return owner.isEmpty() ||
           QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner + QLatin1Char(':'), folder}) ==
               0;
}

// Opens a client that matches the server's kind and logs it in. Both SFTP kinds get an SftpClient
// and all other kinds an FtpClient. On failure it writes the client's last error into *error and
// returns null, so callers must pass a non-null error.
std::unique_ptr<netkit::RemoteClient> logIn(const TestServer &server, QString *error)
{
    std::unique_ptr<netkit::RemoteClient> client;
    netkit::ServerOptions options;
    options.host = server.host();
    options.port = server.port();
    if (server.kind() == Kind::Sftp || server.kind() == Kind::ParamikoSftp) {
        client = std::make_unique<netkit::SftpClient>();
        // The host key comes from the test server itself and is not recorded.
        options.trustedHostKey = server.hostKeyFingerprint();
        options.recordTrustedHostKey = false;
    } else {
        client = std::make_unique<netkit::FtpClient>();
        // Only proftpd-explicit-tls asks for explicit TLS, but the server's certificate is passed
        // for every FTP kind.
        options.tls = server.kind() == Kind::ProftpdExplicitTls ? netkit::FtpTls::Explicit : netkit::FtpTls::None;
        options.trustedCertificate = server.certificate();
    }
    client->setServer(options);
    QString home;
    // logIn runs only after open succeeds; the login folder written to home is not used here.
    if (!client->open() || !client->logIn(server.userName(), server.password(), &home)) {
        *error = client->lastErrorText();
        return nullptr;
    }
    return client;
}

// Listings the client must give up on: the server kind and fault, the folder the fault bends, and the
// limit the client names.
struct Bent
{
    Kind kind;
    TestServer::Fault fault;
    QString folder;
    // The client's error text must contain this text, for example "more than 1000000 lines", or
    // the round counts as not refused.
    QString limit;
};

// The seconds until the client gives up on each bent listing, `rounds` times; false when one is not refused.
bool timeLimits(int rounds)
{
    // Three bent listings come from pyftpdlib and one from paramiko's SFTP server. Both "crowded"
    // rows expect the same 200000-entry limit, once over each protocol.
    const QList<Bent> bents{
        {Kind::PyFtp, TestServer::Fault::BentListings, QStringLiteral("endless-line"),
         QStringLiteral("more than 64 MiB")},
        {Kind::PyFtp, TestServer::Fault::BentListings, QStringLiteral("endless-lines"),
         QStringLiteral("more than 1000000 lines")},
        {Kind::PyFtp, TestServer::Fault::BentListings, QStringLiteral("crowded"),
         QStringLiteral("more than 200000 entries")},
        {Kind::ParamikoSftp, TestServer::Fault::CrowdedFolder, QStringLiteral("crowded"),
         QStringLiteral("more than 200000 entries")},
    };
    // A blank line separates this table from the main one.
    print(QString());
    print(
        QStringLiteral("listings past the client's limits: seconds until it gives up, as minimum / median"));
    print(QStringLiteral("| server | folder | limit | gives up after |"));
    print(QStringLiteral("|---|---|---|---|"));
    // Rows skipped because a server kind is unavailable leave this true; only a start failure or a
    // listing that is not refused clears it.
    bool allRefused = true;
    for (const Bent &bent : bents) {
        const QString label = TestSupport::serverKindName(bent.kind);
        const QString row = QStringLiteral("| %1 | %2 | %3 | %4 |");
        QString why;
        if (!TestServer::available(bent.kind, &why)) {
            print(row.arg(label, bent.folder, bent.limit, QStringLiteral("skipped: ") + why));
            continue;
        }
        TestServer::Options options;
        options.fault = bent.fault;
        TestServer server(bent.kind, options);
        // The folder is created empty on the server's disk, and the listing the server gives for
        // it is the one the fault bends.
        if (!server.start() ||
            !QDir().mkpath(server.localWritableFolder() + QLatin1Char('/') + bent.folder)) {
            print(row.arg(label, bent.folder, bent.limit, server.errorString()));
            allRefused = false;
            continue;
        }
        const QString remote =
            QDir::cleanPath(server.remoteWritableFolder() + QLatin1Char('/') + bent.folder);
        QList<double> seconds;
        QString failure;
        // Each round logs in afresh, and the first failure ends the rounds for this row.
        for (int round = 0; round < rounds && failure.isEmpty(); ++round) {
            std::unique_ptr<netkit::RemoteClient> client = logIn(server, &failure);
            if (!client)
                break;
            QElapsedTimer clock;
            clock.start();
            QList<netkit::RemoteEntry> entries;
            // A round counts only when listFolder fails and its error names the expected limit. A
            // listing that succeeds, or one that fails for another reason, is reported as not
            // refused.
            if (client->listFolder(remote, &entries) || !client->lastErrorText().contains(bent.limit)) {
                failure = QStringLiteral("not refused at its limit: ") + client->lastErrorText();
                break;
            }
            // The time runs from the list request to the refusal, with the login left out.
            seconds << clock.elapsed() / 1000.0;
        }
        if (!failure.isEmpty()) {
            print(row.arg(label, bent.folder, bent.limit, QStringLiteral("failed: ") + failure));
            allRefused = false;
            continue;
        }
        print(row.arg(label, bent.folder, bent.limit, minAndMedian(seconds)));
    }
    // The caller turns false into exit status 1.
    return allRefused;
}

} // namespace

// Parses the arguments, then prints one row per server kind with listing and removal times, then
// times the bent listings. It exits with 0 if everything passed, 1 if any row failed, and 2 on bad
// arguments.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int names = kDefaultNames;
    bool limits = true;
    // paramiko's SFTP server is not among these kinds; it appears only in the bent listings.
    const QList<Kind> allKinds{Kind::PyFtp, Kind::Vsftpd, Kind::PureFtpd, Kind::Proftpd, Kind::ProftpdExplicitTls,
                               Kind::Sftp};
    QList<Kind> kinds = allKinds;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        // An option that needs a value matches only when a value follows it. Otherwise it falls
        // through to the last branch and is reported as bad usage.
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = args.at(++i).toInt(&ok);
            ok = ok && rounds > 0;
        } else if (args.at(i) == QLatin1String("--names") && i + 1 < args.size()) {
            names = args.at(++i).toInt(&ok);
            ok = ok && names > 0;
        } else if (args.at(i) == QLatin1String("--no-limits")) {
            limits = false;
        } else if (args.at(i) == QLatin1String("--servers") && i + 1 < args.size()) {
            // The kinds named in the value replace the default list, which is all six kinds.
            ok = TestSupport::serverKindsNamed(args.at(++i), allKinds, &kinds);
        } else {
            ok = false;
        }
        // --help also reaches the last branch with ok false, so its name is checked again to pick
        // exit code 0 over 2.
        if (!ok || args.at(i) == QLatin1String("--help")) {
            print(QString::fromUtf8(kUsage));
            return args.at(i) == QLatin1String("--help") ? 0 : 2;
        }
    }
    print(QStringLiteral("a folder of %1 empty files; %2 rounds; seconds as minimum / median").arg(names).arg(rounds));
    print(QStringLiteral("| server | list | remove (list, then one command per name) |"));
    print(QStringLiteral("|---|---|---|"));
    int status = 0;
    for (const Kind kind : std::as_const(kinds)) {
        const QString label = TestSupport::serverKindName(kind);
        QString why;
        if (!TestServer::available(kind, &why)) {
            print(QStringLiteral("| %1 | skipped: %2 | |").arg(label, why));
            continue;
        }
        TestServer::Options options;
        // pure-ftpd cuts listings short at 2,000 names by default.
        options.listLimit = names + 10;
        TestServer server(kind, options);
        if (!server.start()) {
            print(QStringLiteral("| %1 | %2 | |").arg(label, server.errorString()));
            status = 1;
            continue;
        }
        // local and remote are the same folder: one is its path on this machine, the other its
        // path as the client sees it through the server.
        const QString local = server.localWritableFolder() + QStringLiteral("/big");
        const QString remote = QDir::cleanPath(server.remoteWritableFolder() + QStringLiteral("/big"));
        QList<double> listing;
        QList<double> removal;
        QString failure;
        for (int round = 0; round < rounds && failure.isEmpty(); ++round) {
            // Every round rebuilds the folder from scratch, so a round that failed or a leftover
            // from an earlier run cannot change the count.
            QDir(local).removeRecursively();
            if (!makeEmptyFiles(local, names) || !giveToServerUser(server, local)) {
                failure = QStringLiteral("could not make the folder");
                break;
            }
            // The login happens before the clock starts, so neither time includes it.
            std::unique_ptr<netkit::RemoteClient> client = logIn(server, &failure);
            if (!client)
                break;
            QElapsedTimer clock;
            clock.start();
            QList<netkit::RemoteEntry> entries;
            // The listing must hold exactly `names` entries. For example, with --names 5000 a
            // server that cut listings at 2,000 names would fail here with "2000 entries".
            if (!client->listFolder(remote, &entries) || entries.size() != names) {
                failure = QStringLiteral("listing: %1 entries, %2").arg(entries.size()).arg(client->lastErrorText());
                break;
            }
            listing << clock.elapsed() / 1000.0;
            clock.restart();
            // Removal must succeed by the client's report and also leave no folder on the server's
            // disk.
            if (!client->removeTree(remote) || QFileInfo::exists(local)) {
                failure = QStringLiteral("removal: ") + client->lastErrorText();
                break;
            }
            removal << clock.elapsed() / 1000.0;
        }
        if (!failure.isEmpty()) {
            print(QStringLiteral("| %1 | failed: %2 | |").arg(label, failure));
            status = 1;
            continue;
        }
        print(QStringLiteral("| %1 | %2 | %3 |").arg(label, minAndMedian(listing), minAndMedian(removal)));
    }
    // The bent listings run after the main table with the same number of rounds; a failure there
    // sets status 1 but does not change any row already printed.
    if (limits && !timeLimits(rounds))
        status = 1;
    return status;
}
