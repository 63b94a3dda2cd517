#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTestData>
#include <QUrl>

#include <memory>

namespace TestSupport {

// One server process on 127.0.0.1 for a test, started from the Debian packages: pyftpdlib (plain FTP or
// explicit FTPS, with injectable faults), vsftpd (explicit or implicit TLS, anonymous with write rights),
// pure-ftpd and proftpd (plain or explicit TLS; both conflict with vsftpd as installed packages, so they run
// from their packages unpacked by "scripts/quillet.sh" into the build folder),
// OpenSSH's sshd for SFTP (a throw-away account with a random password, removed again on stop), or a small
// HTTP CONNECT proxy. Everything lives in a temporary folder; stop() or the destructor ends the process,
// so no server outlives its test. Works as root and needs no system service.
class TestServer
{
public:
    enum class Kind {
        PyFtp,             // pyftpdlib, plain FTP
        PyFtpExplicitTls,  // pyftpdlib, AUTH TLS required on control and data
        Vsftpd,            // vsftpd, plain FTP
        VsftpdExplicitTls, // vsftpd, AUTH TLS required, TLS session reuse on data connections
        VsftpdImplicitTls, // vsftpd, TLS from the first byte
        PureFtpd,          // pure-ftpd, plain FTP, a virtual user chrooted to its folder ("/" at log-in)
        PureFtpdExplicitTls,
        Proftpd,            // proftpd, plain FTP, a virtual user chrooted to its folder ("/" at log-in)
        ProftpdExplicitTls, // proftpd with mod_tls in its default settings (data connections must resume
                            // the control connection's TLS session)
        Sftp,               // sshd with the internal SFTP server, password log-in
        ParamikoSftp,       // paramiko's SFTP server in one process: its folder as "/", password log-in
        HttpConnectProxy,   // CONNECT-only proxy, tunnels to 127.0.0.1 only
    };

    // Faults of the pyftpdlib server.
    enum class Fault {
        None,
        RefuseRetr,     // RETR answers "550 Refused by the test server."
        SlowReply,      // PWD answers after slowReplySeconds
        DropData,       // data connections are closed without transfer
        TooManyClients, // a second simultaneous client gets "421 Too many connections ..."
        OwnNames,       // STOR keeps a name with a leading blank as "_..." and says nothing
        NoSize,         // SIZE answers "502 Command not implemented."
        NoMlsd,         // no MLSD or MLST: folders are listed with LIST only
        DosListing,     // LIST and STAT answer in the MS-DOS style of Windows servers; no MLSD
        DosListing24h,  // the same with 24-hour times and 4-digit years ("12-14-2026  22:30")
        // LIST and STAT answer lines of no known format; with or without MLSD beside them
        UnreadableListing,
        UnreadableListingBesideMlsd,
        NoRenameNoSize, // RNFR and SIZE answer "502 Command not implemented."
        SlowCommands,   // every command waits slowReplySeconds before it is handled
        // paramiko: every write fails with "No space left on device"; pyftpdlib: an upload fails after
        // 64 KB with pyftpdlib's own reply to that, "426 None; transfer aborted."
        FullDisk,
        // Folders the test makes get listings without end (LIST and MLSD): "endless-line" one line that
        // never ends, "endless-lines" empty lines without end, "crowded" 250,000 entries.
        BentListings,
        MlsdRefused,         // FEAT offers MLST, MLSD answers "550 MLSD not allowed."
        SizeRefused,         // SIZE answers "550 SIZE not allowed."
        DropsFolderCommands, // MKD, RMD, RNFR and DELE close the control connection without a reply
        CrowdedFolder,       // paramiko: a folder named "crowded" lists 3,000,000 entries
        DropsAfterLogin, // paramiko and pyftpdlib: the connection drops at the first request after the log-in
        // pyftpdlib and paramiko: a rename onto an existing name is refused; with ...Again, so is every
        // later rename of a file whose rename was refused once
        RenameNotOver,
        RenameNotOverNorAgain,
        RenameFilter, // pyftpdlib: RNTO onto a name ending in ".mp4" answers "553 Rename refused: ..."
        RnfrRefused,  // pyftpdlib: every RNFR answers "550 Renaming is not allowed."
        // pyftpdlib: the first two RNFR the server gets answer "550 The process cannot access the file
        // because it is being used by another process."
        BusyRenames,
        // pyftpdlib: a folder named "busy" takes CWD, then MLSD and LIST answer "450 busy: Temporarily
        // unavailable."; with ...WithoutMlsd, FEAT offers no MLST and folders are listed with LIST
        BusyListing,
        BusyListingWithoutMlsd,
        // paramiko: every write fails with a bare "Failure" as OpenSSH's server says on a full disk, and
        // statvfs@openssh.com is offered: with ...FullDisk it reports no free space, else the real disk's
        BareWriteFailureFullDisk,
        BareWriteFailure,
    };

    struct Options
    {
        Fault fault = Fault::None;
        double slowReplySeconds = 5.0; // SlowReply's wait, or each command's with SlowCommands
        // Connections the server allows at once (pyftpdlib), or from one address (pure-ftpd, vsftpd,
        // proftpd); 0 for the kind's own default (unlimited, 50, 50, unlimited).
        int maxConnections = 0;
        // Names a listing shows at most (pure-ftpd); 0 for the server's default.
        int listLimit = 0;
        // pyftpdlib and paramiko: a JSON file {"/folder": [{"name": "...", "dir": false, "size": 5}]} read at
        // every listing; the entries named there are listed in that folder on top of the real ones.
        QString entriesFile;
        // pyftpdlib (plain) and paramiko: bytes per second an upload is taken at most; 0 for no limit.
        int bytesPerSecond = 0;
        // Plain pyftpdlib: a file of names, one a line, read at every upload; an upload to one of those
        // names loses its data connection after its first 64 KB, which stay in the file.
        QString cutNamesFile;
        // Plain pyftpdlib, files of names like cutNamesFile: an upload to one of the first fails after its
        // first 64 KB with "451 Failure writing to local file." (vsftpd's reply on a failing disk); one to
        // the second loses its control connection before the transfer.
        QString failNamesFile;
        QString dropNamesFile;
        // Plain pyftpdlib, a file of names: once a file of one of those names has moved aside (renamed to
        // its ".old.quillet-upload" name), the server process ends at once, as if killed.
        QString exitNamesFile;
        // pyftpdlib and paramiko, a file of names: a rename onto one of those names is refused, as by a
        // host's filter on names.
        QString refusedRenameNamesFile;
        // Plain pyftpdlib, a file of lines "VERB name" (the last part of the command's path): the server
        // carries out the command the first line names and closes the control connection in place of its
        // final reply; it then takes the line out of the file, and the next line waits for its command.
        QString unansweredFile;
        // Plain pyftpdlib: a file of replies, one a line: each RNFR takes the first line left and is refused
        // with it ("450 ...", "550 The process cannot access the file ...").
        QString renameRepliesFile;
        // pyftpdlib and paramiko: more faults by the names their scripts give them (see their --help), on top
        // of `fault`, for combinations of its own a test needs. vsftpd: "no-renames" denies RNFR and RNTO.
        QStringList moreFaults;
        // Paramiko: a second password the account takes besides password().
        QString otherPassword;
        QString proxyUser; // proxy: Basic authentication required when not empty
        QString proxyPassword;
    };

    explicit TestServer(Kind kind);
    TestServer(Kind kind, const Options &options);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Starts the server and waits (bounded) until it accepts connections. False with errorString().
    bool start();
    void stop();
    // Ends the server process and its sessions at once, as a crash would, and keeps its files (and the
    // SFTP account) for restart().
    void kill();
    // Starts the server again over the files it had (plain pyftpdlib, sshd and paramiko). The port may change
    // (paramiko keeps it); the user, password and host key stay.
    bool restart();
    // Paramiko: how many log-ins it accepted ("login") or sessions ended ("closed") so far, restarts
    // included.
    int logIns() const { return sessionEvents("login"); }
    int closedSessions() const { return sessionEvents("closed"); }
    // Paramiko: closes every session so far from the server's side, as an idle time-out would; the server
    // goes on listening.
    bool cutSessions();
    bool isRunning() const;
    // Stops and continues the server's processes (SIGSTOP, SIGCONT): a server that answers nothing.
    bool freeze();
    void thaw();

    Kind kind() const { return m_kind; }
    QString errorString() const { return m_error; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString userName() const { return m_user; }
    QString password() const { return m_password; }

    // ftp://user:password@127.0.0.1:port or sftp://...; the proxy has an http:// address.
    QUrl url() const;

    // A remote folder the user may write to, as the server names it, and the same folder on the local disk,
    // so a test can compare what reached the server byte for byte.
    QString remoteWritableFolder() const { return m_remoteWritable; }
    QString localWritableFolder() const { return m_localWritable; }
    // The folder the server reports right after log-in.
    QString remoteLoginFolder() const { return m_remoteLogin; }
    // The writable folder as a path below the login folder, as a profile's project path: no leading or
    // trailing "/", empty when it is the login folder itself.
    QString remoteProjectPath() const;

    // TLS servers: the self-signed certificate made for this run.
    QSslCertificate certificate() const;
    // SFTP: the host key made for this run, as "SHA256:<base64>" like ssh-keygen prints it.
    QString hostKeyFingerprint() const { return m_hostKeyFingerprint; }

    // Proxy: the "host:port" targets of the tunnels opened so far.
    QStringList proxyTunnels();

    // Working folder of this server (config, keys, logs).
    QString workPath() const;

    // True when the programs this kind needs are installed; else false with the reason.
    static bool available(Kind kind, QString *why = nullptr);
    // The name of a test's data row for the kind: "pyftpdlib", "vsftpd explicit TLS", "sftp", ...
    static QString kindName(Kind kind);

private:
    bool startPyFtp();
    bool startVsftpd();
    bool startPureFtpd();
    bool startProftpd();
    bool prepareVirtualUser();
    bool startSftp();
    bool launchSshd();
    void endProcess(bool atOnce);
    bool startParamikoSftp();
    int sessionEvents(const QByteArray &event) const;
    bool makeHostKey(const QString &path);
    bool startProxy();
    bool makeCertificate();
    bool waitForPortLine();
    bool waitUntilListening();
    bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    void removeAccount();

    Kind m_kind;
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    quint16 m_port = 0;
    QString m_user;
    QString m_password;
    QString m_account; // created system account (SFTP), removed on stop
    QString m_remoteWritable;
    QString m_localWritable;
    QString m_remoteLogin;
    QString m_hostKeyFingerprint;
    QString m_certificatePath;
    QByteArray m_output;
};

// A kind as the benchmarks name it on their command lines and in their figures.
QString serverKindName(TestServer::Kind kind);
// The kinds a comma-separated list names by serverKindName(), each one of `among`; false for a name that is
// none of them.
bool serverKindsNamed(const QString &names, const QList<TestServer::Kind> &among,
                      QList<TestServer::Kind> *kinds);

// A data-driven test's table of a "kind" column with one row a server kind, each named by kindName().
void addServerKindRows(const QList<TestServer::Kind> &kinds);

// The "kind" column of a table that adds columns of its own after it.
void addServerKindColumn();
// A row of such a table: named by kindName(), with the detail after a comma where one is given, and the kind
// as its first value; the test streams the values of its own columns after it.
QTestData &newServerKindRow(TestServer::Kind kind, const QString &detail = QString());

} // namespace TestSupport

// Starts a test server. Where its programs are not installed the test is skipped, except in CI, which
// installs every server: there a missing one is a failure, so nothing passes by being skipped.
#define QUILLET_START_SERVER(server)                                                                         \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!TestSupport::TestServer::available((server).kind(), &why)) {                                    \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                QFAIL(qPrintable(why));                                                                      \
            QSKIP(qPrintable(why));                                                                          \
        }                                                                                                    \
        QVERIFY2((server).start(), qPrintable((server).errorString()));                                      \
    } while (false)
