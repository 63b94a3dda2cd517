/*
 * Starts real FTP, FTPS, SFTP and HTTP CONNECT proxy servers on the loopback address for tests,
 * each in its own temporary folder. start() checks prerequisites with available(), makes the
 * folder and a process whose child runs in a new session, then hands off to one start routine per
 * kind. The Python-script servers report their own port on stdout; the others get a port from
 * freePort() and are probed until they accept connections. Each start routine fills in the
 * credentials, the login and writable folders and the port behind url(). stop() ends the whole
 * process tree, deletes any system account made for sshd and removes the folder, while kill() ends
 * the process but keeps both.
 */
#include "TestServers.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// Every Python server script and the import checks in available() run through this fixed
// interpreter path.
const char *const kPython = "/usr/bin/python3";

// The macro must expand to a string literal, since it is joined to the slash at compile time.
QString unpackedServer(const QString &relative)
{
    return QStringLiteral(QUILLET_UNPACKED_SERVERS "/") + relative;
}

// With data at .../tests/data, cleanPath turns .../tests/data/../support/servers into
// .../tests/support/servers, where the helper scripts live.
QString serversFolder()
{
    return QDir::cleanPath(QStringLiteral(QUILLET_TEST_DATA "/../support/servers"));
}

// Each random byte becomes two hex digits, so randomToken(8) yields 16 characters and
// randomToken(12) yields 24, all usable unquoted in config lines and in the user:password line
// given to chpasswd.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Listening on port 0 lets the system pick an unused port. The probe closes when it goes out of
// scope, so the port is only likely to stay free, which is why the callers try up to three ports.
// Returns 0 if listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool isRoot()
{
    return ::geteuid() == 0;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Truncates earlier content, and a short write counts as failure, so no server is launched on
    // a half-written file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

// Accounts of earlier runs that died before their clean-up: their home folder is gone.
void removeStaleAccounts()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return;
    // Lines with fewer than seven colon-separated fields, such as the trailing empty one, are
    // skipped. Field 5 is the home folder. Only names with the prefix that startSftp() uses are
    // considered.
    const QList<QByteArray> lines = passwd.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 7 || !fields[0].startsWith("qsftp"))
            continue;
        if (!QFileInfo::exists(QString::fromLocal8Bit(fields[5])))
            QProcess::execute(QStringLiteral("/usr/sbin/userdel"), {QString::fromLatin1(fields[0])});
    }
}

// Joins more faults into the one "--fault" argument the scripts read (a second would replace the first).
void addMoreFaults(QStringList *args, const QStringList &more)
{
    // With args holding "--fault", "drop-data" and more = {"no-size", "no-mlsd"}, the value
    // becomes "drop-data,no-size,no-mlsd". With no "--fault", or with it as the last argument, a
    // new "--fault" pair is appended instead.
    if (more.isEmpty())
        return;
    const qsizetype at = args->indexOf(QStringLiteral("--fault"));
    if (at < 0 || at + 1 >= args->size())
        *args << QStringLiteral("--fault") << more.join(QLatin1Char(','));
    else
        (*args)[at + 1] += QLatin1Char(',') + more.join(QLatin1Char(','));
}

} // namespace

// Machine names, matched exactly by serverKindsNamed(). kindName() gives the readable names used
// for test rows.
QString serverKindName(TestServer::Kind kind)
{
    switch (kind) {
    case TestServer::Kind::PyFtp:
        return QStringLiteral("pyftpdlib");
    case TestServer::Kind::PyFtpExplicitTls:
        return QStringLiteral("pyftpdlib-explicit-tls");
    case TestServer::Kind::Vsftpd:
        return QStringLiteral("vsftpd");
    case TestServer::Kind::VsftpdExplicitTls:
        return QStringLiteral("vsftpd-explicit-tls");
    case TestServer::Kind::VsftpdImplicitTls:
        return QStringLiteral("vsftpd-implicit-tls");
    case TestServer::Kind::PureFtpd:
        return QStringLiteral("pure-ftpd");
    case TestServer::Kind::PureFtpdExplicitTls:
        return QStringLiteral("pure-ftpd-explicit-tls");
    case TestServer::Kind::Proftpd:
        return QStringLiteral("proftpd");
    case TestServer::Kind::ProftpdExplicitTls:
        return QStringLiteral("proftpd-explicit-tls");
    case TestServer::Kind::Sftp:
        return QStringLiteral("sshd-sftp");
    case TestServer::Kind::ParamikoSftp:
        return QStringLiteral("paramiko-sftp");
    case TestServer::Kind::HttpConnectProxy:
        return QStringLiteral("connect-proxy");
    }
    return QString();
}

// Clears kinds, then appends one kind per name in order, keeping duplicates. It fails at the first
// name not found in among and leaves the earlier matches in kinds. An empty string splits into one
// empty name, which matches no kind, so it fails. Example: "vsftpd,sshd-sftp" gives {Vsftpd,
// Sftp}.
bool serverKindsNamed(const QString &names, const QList<TestServer::Kind> &among,
                      QList<TestServer::Kind> *kinds)
{
    kinds->clear();
    for (const QString &name : names.split(QLatin1Char(','))) {
        const auto kind = std::find_if(among.cbegin(), among.cend(), [&name](TestServer::Kind candidate) {
            return serverKindName(candidate) == name;
        });
        if (kind == among.cend())
            return false;
        kinds->append(*kind);
    }
    return true;
}

TestServer::TestServer(Kind kind) : m_kind(kind) {}

TestServer::TestServer(Kind kind, const Options &options) : m_kind(kind), m_options(options) {}

// Ending the process, the account and the folder here covers a test that returns early without
// calling stop().
TestServer::~TestServer()
{
    stop();
}

// Checks only what each kind needs, before any folder or process exists. The import checks really
// run the interpreter, so a call can take a moment. why gets the reason for the first missing
// piece and is left untouched on success.
bool TestServer::available(Kind kind, QString *why)
{
    auto missing = [why](const QString &what) {
        if (why)
            *why = what;
        return false;
    };
    switch (kind) {
    case Kind::PyFtp:
    case Kind::PyFtpExplicitTls:
        if (QProcess::execute(QString::fromLatin1(kPython), {"-c", "import pyftpdlib, OpenSSL"}) != 0)
            return missing(QStringLiteral("python3-pyftpdlib and python3-openssl are needed"));
        if (kind == Kind::PyFtpExplicitTls && QStandardPaths::findExecutable("openssl").isEmpty())
            return missing(QStringLiteral("openssl is needed"));
        return true;
    case Kind::Vsftpd:
    case Kind::VsftpdExplicitTls:
    case Kind::VsftpdImplicitTls:
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/vsftpd")))
            return missing(QStringLiteral("vsftpd is needed"));
        // The chroot servers and sshd's throw-away account need root; the Python servers run as
        // the current user.
        if (!isRoot())
            return missing(QStringLiteral("vsftpd needs root for its anonymous chroot"));
        return true;
    case Kind::PureFtpd:
    case Kind::PureFtpdExplicitTls:
        if (!QFileInfo::exists(unpackedServer(QStringLiteral("usr/sbin/pure-ftpd"))))
            return missing(QStringLiteral("pure-ftpd is needed unpacked in the build folder "
                                          "(scripts/quillet.sh test unpacks it)"));
        if (!isRoot())
            return missing(QStringLiteral("pure-ftpd needs root for its chroot"));
        return true;
    case Kind::Proftpd:
    case Kind::ProftpdExplicitTls:
        if (!QFileInfo::exists(unpackedServer(QStringLiteral("usr/sbin/proftpd"))) ||
            !QFileInfo::exists(unpackedServer(QStringLiteral("usr/lib/proftpd/mod_tls.so"))))
            return missing(QStringLiteral("proftpd is needed unpacked in the build folder "
                                          "(scripts/quillet.sh test unpacks it)"));
        if (!isRoot())
            return missing(QStringLiteral("proftpd needs root for its chroot"));
        return true;
    case Kind::Sftp:
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/sshd")))
            return missing(QStringLiteral("openssh-server is needed"));
        if (!isRoot())
            return missing(QStringLiteral("sshd password log-in needs root for its test account"));
        return true;
    case Kind::ParamikoSftp:
        if (QProcess::execute(QString::fromLatin1(kPython), {"-c", "import paramiko"}) != 0)
            return missing(QStringLiteral("python3-paramiko is needed"));
        if (QStandardPaths::findExecutable("ssh-keygen").isEmpty())
            return missing(QStringLiteral("ssh-keygen is needed"));
        return true;
    case Kind::HttpConnectProxy:
        if (!QFileInfo::exists(QString::fromLatin1(kPython)))
            return missing(QStringLiteral("python3 is needed"));
        return true;
    }
    return false;
}

// Gives the writable folder relative to where log-in lands, with no leading or trailing slashes.
// vsftpd logs in at "/" and writes to "/pub", giving "pub". sshd logs in and writes at its home,
// giving an empty string, as do the servers where both are "/".
QString TestServer::remoteProjectPath() const
{
    QString path = m_remoteWritable;
    if (path.startsWith(m_remoteLogin))
        path = path.mid(m_remoteLogin.size());
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// These become QTest row names through newServerKindRow().
QString TestServer::kindName(Kind kind)
{
    switch (kind) {
    case Kind::PyFtp:
        return QStringLiteral("pyftpdlib");
    case Kind::PyFtpExplicitTls:
        return QStringLiteral("pyftpdlib explicit TLS");
    case Kind::Vsftpd:
        return QStringLiteral("vsftpd");
    case Kind::VsftpdExplicitTls:
        return QStringLiteral("vsftpd explicit TLS");
    case Kind::VsftpdImplicitTls:
        return QStringLiteral("vsftpd implicit TLS");
    case Kind::PureFtpd:
        return QStringLiteral("pure-ftpd");
    case Kind::PureFtpdExplicitTls:
        return QStringLiteral("pure-ftpd explicit TLS");
    case Kind::Proftpd:
        return QStringLiteral("proftpd");
    case Kind::ProftpdExplicitTls:
        return QStringLiteral("proftpd explicit TLS");
    case Kind::Sftp:
        return QStringLiteral("sftp");
    case Kind::ParamikoSftp:
        return QStringLiteral("paramiko sftp");
    case Kind::HttpConnectProxy:
        return QStringLiteral("proxy");
    }
    return QString();
}

// Meant for a QTest data function: adds the single "kind" column, then one row per listed kind, in
// order.
void addServerKindRows(const QList<TestServer::Kind> &kinds)
{
    addServerKindColumn();
    for (const TestServer::Kind kind : kinds)
        newServerKindRow(kind);
}

void addServerKindColumn()
{
    QTest::addColumn<TestServer::Kind>("kind");
}

// The detail tells apart rows of one kind: PyFtp with "slow" gives "pyftpdlib, slow". The returned
// QTestData lets the caller stream values for further columns after the kind.
QTestData &newServerKindRow(TestServer::Kind kind, const QString &detail)
{
    QString name = TestServer::kindName(kind);
    if (!detail.isEmpty())
        name += QStringLiteral(", ") + detail;
    return QTest::newRow(qPrintable(name)) << kind;
}

// Empty before start() and after stop(), because the folder lives only as long as m_dir.
QString TestServer::workPath() const
{
    return m_dir ? m_dir->path() : QString();
}

// The scheme follows the protocol. Both SSH servers get sftp and the proxy gets http. Only
// implicit TLS gets ftps; the explicit-TLS kinds stay ftp because they upgrade after connecting.
// The proxy carries credentials only when a proxy user is configured. Every other kind always sets
// the account's user and password, which stay empty until a start routine fills them.
QUrl TestServer::url() const
{
    QUrl url;
    switch (m_kind) {
    case Kind::Sftp:
    case Kind::ParamikoSftp:
        url.setScheme(QStringLiteral("sftp"));
        break;
    case Kind::HttpConnectProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    case Kind::VsftpdImplicitTls:
        url.setScheme(QStringLiteral("ftps"));
        break;
    default:
        url.setScheme(QStringLiteral("ftp"));
        break;
    }
    url.setHost(host());
    url.setPort(m_port);
    if (m_kind == Kind::HttpConnectProxy) {
        if (!m_options.proxyUser.isEmpty()) {
            url.setUserName(m_options.proxyUser);
            url.setPassword(m_options.proxyPassword);
        }
    } else {
        url.setUserName(m_user);
        url.setPassword(m_password);
    }
    return url;
}

// Reads the file on each call. The result is empty until makeCertificate() has run, which every
// vsftpd kind and the explicit-TLS kinds do. It is also empty once stop() has deleted the folder,
// or when the file does not parse.
QSslCertificate TestServer::certificate() const
{
    if (m_certificatePath.isEmpty())
        return QSslCertificate();
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(m_certificatePath);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

bool TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Merges stdout and stderr and allows 10 seconds to start and 30 to finish; an overrunning tool is
// killed and reaped. Output is returned even on a non-zero exit, and m_error carries it so the
// test log shows why.
bool TestServer::runTool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000) || !tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished(1000);
        m_error = program + QStringLiteral(" did not finish");
        return false;
    }
    const QByteArray out = tool.readAll();
    if (output)
        *output = out;
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(out);
        return false;
    }
    return true;
}

bool TestServer::makeCertificate()
{
    const QString key = m_dir->filePath(QStringLiteral("key.pem"));
    m_certificatePath = m_dir->filePath(QStringLiteral("cert.pem"));
    if (!runTool(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", m_certificatePath}))
        return false;
    QFile certFile(m_certificatePath);
    QFile keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    return writeFile(m_dir->filePath(QStringLiteral("combined.pem")), certFile.readAll() + keyFile.readAll());
}

// Calling stop() first makes start() usable on a running object. Clearing m_password matters:
// startPyFtp() and startParamikoSftp() keep an existing password, which is how restart() keeps the
// account, so a fresh start must begin without one.
bool TestServer::start()
{
    stop();
    m_error.clear();
    m_output.clear();
    m_password.clear();
    QString why;
    if (!available(m_kind, &why)) {
        m_error = why;
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillet-server.XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Servers drop privileges: their user must be able to pass through the folder.
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755);

    m_process = std::make_unique<QProcess>();
    // A process group of its own, so stop() also ends the per-connection children; and the server goes
    // when the test process dies without reaching stop().
    m_process->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });

    bool ok = false;
    switch (m_kind) {
    case Kind::PyFtp:
    case Kind::PyFtpExplicitTls:
        ok = startPyFtp();
        break;
    case Kind::Vsftpd:
    case Kind::VsftpdExplicitTls:
    case Kind::VsftpdImplicitTls:
        ok = startVsftpd();
        break;
    case Kind::PureFtpd:
    case Kind::PureFtpdExplicitTls:
        ok = startPureFtpd();
        break;
    case Kind::Proftpd:
    case Kind::ProftpdExplicitTls:
        ok = startProftpd();
        break;
    case Kind::Sftp:
        ok = startSftp();
        break;
    case Kind::ParamikoSftp:
        ok = startParamikoSftp();
        break;
    case Kind::HttpConnectProxy:
        ok = startProxy();
        break;
    }
    // stop() runs removeAccount(), whose tools may overwrite m_error, so the start routine's
    // message is saved and put back.
    if (!ok) {
        const QString error = m_error;
        stop();
        m_error = error;
    }
    return ok;
}

// The Python scripts print "PORT <n>" and a newline on stdout once they listen. Output is gathered
// every 100 ms for up to 15 seconds. For "PORT 40123\n", at is 0 and end is 10, and the five
// characters between give m_port 40123. Everything up to that newline is then dropped, so later
// lines such as proxy tunnels start clean. A reported 0 or a number that does not parse fails.
bool TestServer::waitForPortLine()
{
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("server did not start: ") + m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        // A dead server fails at once instead of waiting out the deadline.
        if (m_process->state() == QProcess::NotRunning) {
            m_output += m_process->readAllStandardError();
            m_error = QStringLiteral("server exited: ") + QString::fromLocal8Bit(m_output);
            return false;
        }
        m_process->waitForReadyRead(100);
        m_output += m_process->readAllStandardOutput();
        const int at = m_output.indexOf("PORT ");
        if (at >= 0) {
            const int end = m_output.indexOf('\n', at);
            if (end > at) {
                m_port = quint16(m_output.mid(at + 5, end - at - 5).trimmed().toUInt());
                m_output.remove(0, end + 1);
                return m_port != 0;
            }
        }
    }
    m_error = QStringLiteral("server did not report its port");
    return false;
}

// For servers that bind the port named in their config and report nothing, so m_port must already
// be set. Each round allows half a second to connect and then pauses 50 ms, within a 15-second
// deadline. A probe that connects is aborted at once, so it does not linger as a client session.
bool TestServer::waitUntilListening()
{
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("server did not start: ") + m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("server exited: ") + QString::fromLocal8Bit(m_process->readAll());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("server did not listen on its port");
    return false;
}

bool TestServer::startPyFtp()
{
    // This is also the restart path. restart() leaves m_password set, so the same credentials are
    // passed again, while the port is whatever the script reports this time.
    const QString root = m_dir->filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    m_user = QStringLiteral("quillet");
    if (m_password.isEmpty())
        m_password = randomToken(8);
    m_remoteLogin = QStringLiteral("/");
    m_remoteWritable = QStringLiteral("/");
    m_localWritable = root;

    QStringList args{
        serversFolder() + "/ftpserver.py", "--root", root, "--user", m_user, "--password", m_password};
    // The explicit-TLS server is given the combined certificate-and-key file.
    if (m_kind == Kind::PyFtpExplicitTls) {
        if (!makeCertificate())
            return false;
        args << "--cert" << m_dir->filePath(QStringLiteral("combined.pem"));
    }
    // Each fault maps to one "--fault" value, some of them comma-joined sets. The two slow faults
    // also pass slowReplySeconds as "--delay". The three faults used only by the paramiko server
    // add nothing here.
    switch (m_options.fault) {
    case Fault::None:
        break;
    case Fault::RefuseRetr:
        args << "--fault"
             << "refuse-retr";
        break;
    case Fault::SlowReply:
        args << "--fault"
             << "slow-reply"
             << "--delay" << QString::number(m_options.slowReplySeconds);
        break;
    case Fault::DropData:
        args << "--fault"
             << "drop-data";
        break;
    case Fault::TooManyClients:
        args << "--fault"
             << "too-many";
        break;
    case Fault::OwnNames:
        args << "--fault"
             << "own-names";
        break;
    case Fault::NoSize:
        args << "--fault"
             << "no-size";
        break;
    case Fault::NoMlsd:
        args << "--fault"
             << "no-mlsd";
        break;
    case Fault::DosListing:
        args << "--fault"
             << "dos-list,no-mlsd";
        break;
    case Fault::DosListing24h:
        args << "--fault"
             << "dos-list,dos-24h,no-mlsd";
        break;
    case Fault::UnreadableListing:
        args << "--fault"
             << "garbled-list,no-mlsd";
        break;
    case Fault::UnreadableListingBesideMlsd:
        args << "--fault"
             << "garbled-list";
        break;
    case Fault::NoRenameNoSize:
        args << "--fault"
             << "no-rename,no-size";
        break;
    case Fault::SlowCommands:
        args << "--fault"
             << "slow-commands"
             << "--delay" << QString::number(m_options.slowReplySeconds);
        break;
    case Fault::RenameNotOver:
        args << "--fault"
             << "no-rename-over";
        break;
    case Fault::RenameNotOverNorAgain:
        args << "--fault"
             << "no-rename-over,no-rename-again";
        break;
    case Fault::RenameFilter:
        args << "--fault"
             << "rename-filter";
        break;
    case Fault::RnfrRefused:
        args << "--fault"
             << "rnfr-550";
        break;
    case Fault::BusyRenames:
        args << "--fault"
             << "busy-renames";
        break;
    case Fault::FullDisk:
        args << "--fault"
             << "full-disk";
        break;
    case Fault::BentListings:
        args << "--fault"
             << "bent-listings";
        break;
    case Fault::MlsdRefused:
        args << "--fault"
             << "mlsd-550";
        break;
    case Fault::SizeRefused:
        args << "--fault"
             << "size-550";
        break;
    case Fault::DropsFolderCommands:
        args << "--fault"
             << "drop-folder-commands";
        break;
    case Fault::DropsAfterLogin:
        args << "--fault"
             << "drop-after-login";
        break;
    case Fault::BusyListing:
        args << "--fault"
             << "busy-listing";
        break;
    case Fault::BusyListingWithoutMlsd:
        args << "--fault"
             << "busy-listing,no-mlsd";
        break;
    case Fault::CrowdedFolder:
    case Fault::BareWriteFailureFullDisk:
    case Fault::BareWriteFailure:
        break;
    }
    // The optional name files are passed only when set; the script is given their paths.
    if (!m_options.entriesFile.isEmpty())
        args << "--entries" << m_options.entriesFile;
    if (!m_options.cutNamesFile.isEmpty())
        args << "--cut-names" << m_options.cutNamesFile;
    if (!m_options.failNamesFile.isEmpty())
        args << "--fail-names" << m_options.failNamesFile;
    if (!m_options.dropNamesFile.isEmpty())
        args << "--drop-names" << m_options.dropNamesFile;
    if (!m_options.exitNamesFile.isEmpty())
        args << "--exit-names" << m_options.exitNamesFile;
    if (!m_options.refusedRenameNamesFile.isEmpty())
        args << "--refused-rename-names" << m_options.refusedRenameNamesFile;
    if (!m_options.unansweredFile.isEmpty())
        args << "--unanswered" << m_options.unansweredFile;
    if (!m_options.renameRepliesFile.isEmpty())
        args << "--rename-replies" << m_options.renameRepliesFile;
    // Must come after the fault switch, so that the extra faults join its "--fault" value instead
    // of adding a second one.
    addMoreFaults(&args, m_options.moreFaults);
    // A zero or negative value leaves the rate and the connection limit out of the arguments.
    if (m_options.bytesPerSecond > 0)
        args << "--rate" << QString::number(m_options.bytesPerSecond);
    if (m_options.maxConnections > 0)
        args << "--max-cons" << QString::number(m_options.maxConnections);
    // stderr goes to server.log in the work folder, while stdout stays piped for the port line and
    // later reports.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")));
    m_process->start(QString::fromLatin1(kPython), args);
    return waitForPortLine();
}

// Makes an unencrypted ed25519 host key at path and path.pub. The fingerprint is the second
// space-separated field of ssh-keygen's listing line; a line without one leaves it empty instead
// of failing.
bool TestServer::makeHostKey(const QString &path)
{
    if (!runTool(QStringLiteral("ssh-keygen"),
                 {"-q", "-t", "ed25519", "-N", "", "-C", "quillet-test", "-f", path}))
        return false;
    QByteArray fingerprint;
    if (!runTool(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", path + ".pub"}, &fingerprint))
        return false;
    m_hostKeyFingerprint = QString::fromLatin1(fingerprint.split(' ').value(1));
    return true;
}

bool TestServer::startParamikoSftp()
{
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString hostKey = m_dir->filePath(QStringLiteral("hostkey"));
    // A restart keeps the account, the host key and the port.
    const bool again = !m_password.isEmpty();
    // start() clears m_password before calling this and restart() does not, which is what tells
    // the two apart.
    if (!again) {
        QDir().mkpath(root);
        m_user = QStringLiteral("quillet");
        m_password = randomToken(8);
        m_remoteLogin = QStringLiteral("/");
        m_remoteWritable = QStringLiteral("/");
        m_localWritable = root;
        if (!makeHostKey(hostKey))
            return false;
    }
    QStringList args{serversFolder() + "/sftpserver.py",
                     "--root",
                     root,
                     "--user",
                     m_user,
                     "--password",
                     m_password,
                     "--host-key",
                     hostKey,
                     "--events",
                     m_dir->filePath(QStringLiteral("events.log"))};
    // The earlier port is passed back, so a client can reconnect to the URL it already holds.
    if (again)
        args << "--port" << QString::number(m_port);
    if (!m_options.otherPassword.isEmpty())
        args << "--password" << m_options.otherPassword;
    if (!m_options.entriesFile.isEmpty())
        args << "--entries" << m_options.entriesFile;
    // fault holds one value, so at most one of these blocks adds a "--fault"; faults this script
    // has no use for add nothing.
    if (m_options.fault == Fault::FullDisk)
        args << "--fault"
             << "full-disk";
    if (m_options.fault == Fault::RenameNotOver)
        args << "--fault"
             << "no-rename-over";
    else if (m_options.fault == Fault::RenameNotOverNorAgain)
        args << "--fault"
             << "no-rename-over,no-rename-again";
    if (m_options.fault == Fault::CrowdedFolder)
        args << "--fault"
             << "crowded-folder";
    if (m_options.fault == Fault::DropsAfterLogin)
        args << "--fault"
             << "drop-after-login";
    if (m_options.fault == Fault::BareWriteFailureFullDisk)
        args << "--fault"
             << "bare-write-failure,statvfs,statvfs-full";
    else if (m_options.fault == Fault::BareWriteFailure)
        args << "--fault"
             << "bare-write-failure,statvfs";
    if (!m_options.refusedRenameNamesFile.isEmpty())
        args << "--refused-rename-names" << m_options.refusedRenameNamesFile;
    // Extra faults merge into that single argument, or become it if no block above added one.
    addMoreFaults(&args, m_options.moreFaults);
    if (m_options.bytesPerSecond > 0)
        args << "--rate" << QString::number(m_options.bytesPerSecond);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")));
    m_process->start(QString::fromLatin1(kPython), args);
    return waitForPortLine();
}

// The negative pid addresses the process group, which the child's setsid() made equal to the
// server's pid, so SIGSTOP also halts the per-connection children. Returns false when the server
// is not running or the signal fails.
bool TestServer::freeze()
{
    if (!isRunning())
        return false;
    return ::kill(-pid_t(m_process->processId()), SIGSTOP) == 0;
}

// Does nothing once the process has ended. endProcess() calls it, because a stopped group would
// only act on a pending SIGTERM after SIGCONT.
void TestServer::thaw()
{
    if (isRunning())
        ::kill(-pid_t(m_process->processId()), SIGCONT);
}

// Picks and reports its port like the FTP script. Credentials are passed only when a proxy user is
// set.
bool TestServer::startProxy()
{
    QStringList args{serversFolder() + "/connectproxy.py"};
    if (!m_options.proxyUser.isEmpty())
        args << "--user" << m_options.proxyUser << "--password" << m_options.proxyPassword;
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")));
    m_process->start(QString::fromLatin1(kPython), args);
    return waitForPortLine();
}

QStringList TestServer::proxyTunnels()
{
    if (m_process) {
        // The proxy prints a tunnel's line before it answers the client, so every tunnel a client has
        // been given is in the pipe already: take what is there without waiting for more.
        while (m_process->waitForReadyRead(0))
            m_output += m_process->readAllStandardOutput();
        m_output += m_process->readAllStandardOutput();
    }
    QStringList tunnels;
    for (const QByteArray &line : m_output.split('\n')) {
        if (line.startsWith("CONNECT "))
            tunnels << QString::fromLatin1(line.mid(8).trimmed());
    }
    return tunnels;
}

bool TestServer::startVsftpd()
{
    // Anonymous log-in as an unprivileged existing account: no system account is touched. vsftpd refuses
    // a chroot that its user could write to, so uploads go to "pub" below a root-owned top.
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString pub = root + QStringLiteral("/pub");
    const QString empty = m_dir->filePath(QStringLiteral("empty"));
    QDir().mkpath(pub);
    QDir().mkpath(empty);
    ::chmod(QFile::encodeName(root).constData(), 0755);
    ::chmod(QFile::encodeName(empty).constData(), 0755);
    // The upload folder belongs to daemon, the account the config names for anonymous sessions.
    if (!runTool(QStringLiteral("chown"), {"daemon", pub}))
        return false;
    // Made even for plain vsftpd, because its config always names the certificate and key files.
    if (!makeCertificate())
        return false;
    m_user = QStringLiteral("anonymous");
    m_password = QStringLiteral("quillet@example.org");
    m_remoteLogin = QStringLiteral("/");
    m_remoteWritable = QStringLiteral("/pub");
    m_localWritable = pub;
    // Up to three tries, each on a new port, because the port from freePort() may be taken before
    // vsftpd binds it. The config is rewritten each time with that port.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();

        // QString::arg fills the lowest-numbered placeholders first. %1 is the port. Then, in
        // order, come %2 the root, %3 the empty secure-chroot folder, %4 the log, %5 the
        // certificate, %6 the key and %7 implicit TLS. %8 is max_per_ip, from maxConnections or
        // 50. %9 switches TLS off only for plain vsftpd; the TLS kinds force it on both log-in and
        // data.
        const QString config =
            QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\n"
                           "background=NO\nanonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
                           "anon_root=%2\nftp_username=daemon\nnopriv_user=daemon\nwrite_enable=YES\n"
                           "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
                           "secure_chroot_dir=%3\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                           "syslog_enable=NO\nxferlog_enable=NO\nvsftpd_log_file=%4\n"
                           "pasv_enable=YES\nport_enable=YES\nconnect_from_port_20=NO\n"
                           "pasv_address=127.0.0.1\nmax_clients=50\nmax_per_ip=%8\n"
                           "ssl_enable=%9\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                           "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nrsa_cert_file=%5\n"
                           "rsa_private_key_file=%6\nimplicit_ssl=%7\n")
                .arg(m_port)
                .arg(root, empty, m_dir->filePath(QStringLiteral("vsftpd.log")), m_certificatePath,
                     m_dir->filePath(QStringLiteral("key.pem")),
                     m_kind == Kind::VsftpdImplicitTls ? QStringLiteral("YES") : QStringLiteral("NO"))
                .arg(m_options.maxConnections > 0 ? m_options.maxConnections : 50)
                .arg(m_kind == Kind::Vsftpd ? QStringLiteral("NO") : QStringLiteral("YES")) +
            // Like a host that forbids renames: both commands answer "550 Permission denied."
            (m_options.moreFaults.contains(QStringLiteral("no-renames"))
                 ? QStringLiteral("cmds_denied=RNFR,RNTO\n")
                 : QString());
        const QString configPath = m_dir->filePath(QStringLiteral("vsftpd.conf"));
        if (!writeFile(configPath, config.toUtf8()))
            return false;
        // vsftpd 3.0.3 loses data-connection bytes under TLS 1.3 (post-handshake messages); real servers of
        // that version are usually run the same way.
        const QString opensslConfig = m_dir->filePath(QStringLiteral("openssl.cnf"));
        if (!writeFile(opensslConfig, "openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n"
                                      "[ssl_sect]\nsystem_default = system_default_sect\n"
                                      "[system_default_sect]\nMaxProtocol = TLSv1.2\n"))
            return false;
        // The TLS cap reaches vsftpd only through OPENSSL_CONF in its environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OPENSSL_CONF"), opensslConfig);
        m_process->setProcessEnvironment(environment);
        // Merged output lets waitUntilListening() report what vsftpd printed before exiting.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral("/usr/sbin/vsftpd"), {configPath});
        if (waitUntilListening())
            return true;
        // Another program may have taken the port between our check and the server's bind.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    // After three failed tries, m_error holds the last attempt's reason.
    return false;
}

// A virtual user of the server's own password file, owned by "daemon" like vsftpd's anonymous account, so
// no system account is touched. The server chroots it to its folder, which it then sees as "/".
bool TestServer::prepareVirtualUser()
{
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // chown to daemon:daemon needs root, which available() requires of both servers that use this.
    if (!runTool(QStringLiteral("chown"), {"daemon:daemon", home}))
        return false;
    m_user = QStringLiteral("quillet");
    m_password = randomToken(12);
    m_remoteLogin = QStringLiteral("/");
    m_remoteWritable = QStringLiteral("/");
    m_localWritable = home;
    return true;
}

bool TestServer::startPureFtpd()
{
    if (!prepareVirtualUser())
        return false;
    const bool tls = m_kind == Kind::PureFtpdExplicitTls;
    if (tls && !makeCertificate())
        return false;
    const QString passwd = m_dir->filePath(QStringLiteral("pureftpd.passwd"));
    const QString database = m_dir->filePath(QStringLiteral("pureftpd.pdb"));
    // pure-pw hashes with argon2id at a cost that makes each log-in take seconds on a busy machine, longer
    // than a whole upload of a test tree; the server takes a SHA-512 crypt hash just as well.
    QByteArray hash;
    if (!runTool(QStringLiteral("openssl"), {"passwd", "-6", m_password}, &hash))
        return false;
    // Writes one password-file line holding the name, the SHA-512 crypt hash and the home folder
    // ending in "/./", which pure-ftpd takes as the chroot point. openssl's output ends in a
    // newline, hence trimmed().
    if (!writeFile(passwd, m_user.toUtf8() + ':' + hash.trimmed() +
                               ":1:1::" + QFile::encodeName(m_localWritable) + "/./::::::::::::\n"))
        return false;
    // pure-pw turns the text file into the database that "-l puredb:" makes the server read.
    if (!runTool(unpackedServer(QStringLiteral("usr/bin/pure-pw")), {"mkdb", database, "-f", passwd}))
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        QStringList args{"-S",
                         QStringLiteral("127.0.0.1,%1").arg(m_port),
                         "-l",
                         "puredb:" + database,
                         "-A",
                         "-E",
                         "-H",
                         "-c",
                         "50",
                         "-C",
                         QString::number(m_options.maxConnections > 0 ? m_options.maxConnections : 50)};
        // TLS options are added only for the explicit-TLS kind, using the combined
        // certificate-and-key file.
        if (tls)
            args << "-Y"
                 << "2"
                 << "-2" << m_dir->filePath(QStringLiteral("combined.pem"));
        // The limit becomes "<limit>:5", so 200 gives "200:5"; zero leaves listings unlimited by
        // this option.
        if (m_options.listLimit > 0)
            args << "-L" << QStringLiteral("%1:5").arg(m_options.listLimit);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(unpackedServer(QStringLiteral("usr/sbin/pure-ftpd")), args);
        if (waitUntilListening())
            return true;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    return false;
}

bool TestServer::startProftpd()
{
    if (!prepareVirtualUser())
        return false;
    const bool tls = m_kind == Kind::ProftpdExplicitTls;
    if (tls && !makeCertificate())
        return false;
    QByteArray hash;
    if (!runTool(QStringLiteral("openssl"), {"passwd", "-6", m_password}, &hash))
        return false;
    const QString passwd = m_dir->filePath(QStringLiteral("proftpd.passwd"));
    // The same SHA-512 crypt hash in a passwd-format line. The chroot comes from "DefaultRoot ~"
    // in the config, not from the home field. The file is then made readable by its owner only.
    if (!writeFile(passwd, m_user.toUtf8() + ':' + hash.trimmed() +
                               ":1:1::" + QFile::encodeName(m_localWritable) + ":/bin/sh\n"))
        return false;
    ::chmod(QFile::encodeName(passwd).constData(), 0600);
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        // arg() replaces every occurrence of %2, so the pid file, scoreboard and logs all land in
        // the work folder. %3 is the password file, and %4 is the unpacked module folder from
        // which LoadModule takes mod_tls.c.
        QString config =
            QStringLiteral("ServerType standalone\nServerName \"quillet test\"\nPort %1\n"
                           "DefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\n"
                           "User nobody\nGroup nogroup\nPidFile %2/proftpd.pid\n"
                           "ScoreboardFile %2/proftpd.scoreboard\nDelayTable none\nWtmpLog off\n"
                           "UseReverseDNS off\nServerLog %2/proftpd.log\nSystemLog %2/proftpd-system.log\n"
                           "AuthOrder mod_auth_file.c\nAuthUserFile %3\nRequireValidShell off\n"
                           "DefaultRoot ~\nUmask 022\nAllowOverwrite on\nMaxInstances 60\n"
                           "ModulePath %4\n")
                .arg(m_port)
                .arg(m_dir->path(), passwd, unpackedServer(QStringLiteral("usr/lib/proftpd")));
        // Without maxConnections, no per-host limit is written.
        if (m_options.maxConnections > 0)
            config += QStringLiteral("MaxClientsPerHost %1\n").arg(m_options.maxConnections);
        if (tls) {
            // Only what TLS needs; everything else as proftpd ships it.
            config += QStringLiteral("LoadModule mod_tls.c\nTLSEngine on\nTLSRequired on\n"
                                     "TLSRSACertificateFile %1\nTLSRSACertificateKeyFile %2\n"
                                     "TLSLog %3/tls.log\n")
                          .arg(m_certificatePath, m_dir->filePath(QStringLiteral("key.pem")), m_dir->path());
        }
        const QString configPath = m_dir->filePath(QStringLiteral("proftpd.conf"));
        if (!writeFile(configPath, config.toUtf8()))
            return false;
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // -n keeps proftpd in the foreground, so the QProcess stays the server and its group can
        // be signalled.
        m_process->start(unpackedServer(QStringLiteral("usr/sbin/proftpd")), {"-n", "-q", "-c", configPath});
        if (waitUntilListening())
            return true;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    return false;
}

bool TestServer::startSftp()
{
    // Clears accounts left by crashed runs before adding a new one, so they do not pile up in the
    // system files.
    removeStaleAccounts();
    // sshd checks passwords against the system's accounts: a throw-away account with a random password,
    // expiring tomorrow in case a crashed run cannot remove it.
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // "qsftp" plus ten hex characters: a fresh name for each run, with the prefix
    // removeStaleAccounts() looks for.
    m_user = QStringLiteral("qsftp") + randomToken(5);
    m_password = randomToken(12);
    // useradd -e takes an ISO date in the form YYYY-MM-DD; here it is the day after today.
    const QString expiry = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // Account tools fail at once while another test run holds the password-file lock: try again.
    bool added = false;
    for (int attempt = 0; attempt < 50 && !added; ++attempt) {
        // -M leaves the already-made home alone, and -U makes a group of the same name.
        added = runTool(QStringLiteral("/usr/sbin/useradd"),
                        {"-M", "-d", home, "-s", "/bin/sh", "-e", expiry, "-U", m_user});
        if (!added)
            QThread::msleep(100);
    }
    if (!added)
        return false;
    // Recorded only after useradd succeeded, so removeAccount() deletes only an account that this
    // object made.
    m_account = m_user;
    if (!runTool(QStringLiteral("chown"), {m_user, home}))
        return false;
    bool passwordSet = false;
    // chpasswd reads "user:password" lines on stdin, which runTool() cannot feed. Like useradd, it
    // is tried up to 50 times, 100 ms apart.
    for (int attempt = 0; attempt < 50 && !passwordSet; ++attempt) {
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("/usr/sbin/chpasswd"));
        chpasswd.waitForStarted(5000);
        chpasswd.write((m_user + ":" + m_password + "\n").toUtf8());
        chpasswd.closeWriteChannel();
        passwordSet = chpasswd.waitForFinished(10000) && chpasswd.exitStatus() == QProcess::NormalExit &&
                      chpasswd.exitCode() == 0;
        if (!passwordSet)
            QThread::msleep(100);
    }
    if (!passwordSet) {
        m_error = QStringLiteral("chpasswd failed");
        return false;
    }
    // sshd does not chroot here, so all three paths are the absolute home folder and
    // remoteProjectPath() is empty.
    m_remoteLogin = home;
    m_remoteWritable = home;
    m_localWritable = home;

    // Privilege separation folder that sshd insists on.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    ::chmod("/run/sshd", 0755);

    const QString hostKey = m_dir->filePath(QStringLiteral("hostkey"));
    if (!makeHostKey(hostKey))
        return false;
    // Kept apart so that restart() can launch sshd again with the same account and host key.
    return launchSshd();
}

// Writes a config that admits only the test account, only by password and only for the built-in
// SFTP server. It then starts sshd in the foreground with its log on stderr. Each of up to three
// tries takes a new port, so a restarted sshd may listen on a different one.
bool TestServer::launchSshd()
{
    const QString hostKey = m_dir->filePath(QStringLiteral("hostkey"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        const QString config =
            QStringLiteral(
                "Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile none\nUsePAM no\n"
                "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
                "PermitRootLogin no\nAllowUsers %3\nSubsystem sftp internal-sftp\n"
                "ForceCommand internal-sftp\nAllowTcpForwarding no\nX11Forwarding no\n"
                "StrictModes no\nMaxStartups 50\nLogLevel ERROR\n")
                .arg(m_port)
                .arg(hostKey, m_user);
        const QString configPath = m_dir->filePath(QStringLiteral("sshd_config"));
        if (!writeFile(configPath, config.toUtf8()))
            return false;
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", configPath});
        if (waitUntilListening())
            return true;
        // Another program may have taken the port between our check and the server's bind.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    return false;
}

// Processes that sshd started for the account's sessions: they run in sessions of their own, so the
// process group of the server does not reach them.
static QList<pid_t> accountProcesses(const QString &account, uint uid)
{
    QList<pid_t> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : pids) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        bool match = false;
        if (status.open(QIODevice::ReadOnly)) {
            // The first number on the Uid: line is the real uid. Processes running as the account
            // match on it, and sshd's processes for its sessions match on their "sshd: <account>"
            // title instead.
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Uid:"))
                    match = line.simplified().split(' ').value(1).toUInt() == uid;
            }
        }
        if (!match && cmdline.open(QIODevice::ReadOnly))
            match = cmdline.readAll().startsWith("sshd: " + account.toLatin1());
        if (match)
            found << pid_t(pid);
    }
    return found;
}

// When id fails, uid parses as 0 and the process search is skipped, so root's processes are never
// signalled. Sessions get 3 seconds to end on their own; those left are killed and given 2 more,
// because userdel refuses an account that still has processes. userdel is then tried up to 50
// times, 100 ms apart, like useradd.
void TestServer::removeAccount()
{
    if (m_account.isEmpty())
        return;
    QByteArray idText;
    runTool(QStringLiteral("id"), {"-u", m_account}, &idText);
    const uint uid = idText.trimmed().toUInt();
    QDeadlineTimer deadline(3000);
    while (uid != 0 && !accountProcesses(m_account, uid).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    if (uid != 0) {
        for (pid_t pid : accountProcesses(m_account, uid))
            ::kill(pid, SIGKILL);
        QDeadlineTimer gone(2000);
        while (!accountProcesses(m_account, uid).isEmpty() && !gone.hasExpired())
            QThread::msleep(20);
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int code = QProcess::execute(QStringLiteral("/usr/sbin/userdel"), {m_account});
        if (code == 0 || code == 6) // removed, or no such account
            break;
        QThread::msleep(100);
    }
    m_account.clear();
}

// Every process below root, found through the parent links in /proc. vsftpd and sshd put each session in
// a process group of its own, so only the tree reaches them.
static QList<pid_t> descendantsOf(pid_t root)
{
    QMultiHash<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold spaces or ')', so fields are counted after the
        // last ')'. "123 (vsftpd) S 100 ..." leaves "S 100 ...", whose second field, the parent
        // 100, maps to child 123.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields.at(1).toInt()), pid_t(pid));
    }
    // A breadth-first walk from root over the snapshot taken above; processes started later are
    // missed. The contains() check lists each pid once.
    QList<pid_t> found;
    QList<pid_t> queue{root};
    while (!queue.isEmpty()) {
        const pid_t parent = queue.takeFirst();
        for (pid_t child : children.values(parent)) {
            if (!found.contains(child)) {
                found << child;
                queue << child;
            }
        }
    }
    return found;
}

// A process that has ended, whether or not it has been reaped yet.
static bool processEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    // The state letter comes first after the command name, and Z marks a zombie that has ended but
    // awaits reaping. An unreadable entry counts as ended.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// The order matters: the server must be gone before userdel can remove its account and before the
// folder it works in is deleted.
void TestServer::stop()
{
    endProcess(false);
    removeAccount();
    m_dir.reset();
}

// Ends the server at once with SIGKILL but keeps the account and the work folder, so restart() can
// bring the same server back.
void TestServer::kill()
{
    endProcess(true);
}

// Keeps the work folder, user and password from the first start, so files and log-in survive. Only
// the process is replaced, with the same session and parent-death setup as start().
bool TestServer::restart()
{
    if (!m_dir || (m_kind != Kind::PyFtp && m_kind != Kind::Sftp && m_kind != Kind::ParamikoSftp)) {
        m_error = QStringLiteral("only a started plain pyftpdlib, sshd or paramiko server can be restarted");
        return false;
    }
    endProcess(false);
    m_error.clear();
    m_output.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    if (m_kind == Kind::ParamikoSftp)
        return startParamikoSftp();
    return m_kind == Kind::Sftp ? launchSshd() : startPyFtp();
}

// Counts the lines of events.log that equal event exactly. Only the paramiko server is given that
// file, so other kinds, or a server that has not started, give 0.
int TestServer::sessionEvents(const QByteArray &event) const
{
    if (!m_dir)
        return 0;
    QFile file(m_dir->filePath(QStringLiteral("events.log")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().split('\n').count(event));
}

// Sends "cut" over the paramiko script's stdin. Succeeds when all four bytes are queued and
// written within 3 seconds.
bool TestServer::cutSessions()
{
    if (m_kind != Kind::ParamikoSftp || !isRunning())
        return false;
    return m_process->write("cut\n") == 4 && m_process->waitForBytesWritten(3000);
}

// atOnce chooses SIGKILL over SIGTERM. Descendants are listed before any signal is sent, because
// once the server dies its children are reparented and can no longer be found through it.
void TestServer::endProcess(bool atOnce)
{
    const int signal = atOnce ? SIGKILL : SIGTERM;
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            // A frozen server would hold its end until the time-outs below.
            thaw();
            const qint64 pid = m_process->processId();
            QList<pid_t> sessions;
            if (pid > 0) {
                sessions = descendantsOf(pid_t(pid));
                for (pid_t child : sessions)
                    ::kill(child, signal);
            }
            m_process->closeWriteChannel();
            if (pid > 0)
                ::kill(-pid_t(pid), signal);
            // If the server ignores the signal for 3 seconds, its group and the process itself get
            // SIGKILL.
            if (!m_process->waitForFinished(3000)) {
                if (pid > 0)
                    ::kill(-pid_t(pid), SIGKILL);
                m_process->kill();
                m_process->waitForFinished(3000);
            }
            // Per-connection children were adopted by init; wait until the whole group is gone.
            if (pid > 0) {
                QDeadlineTimer deadline(3000);
                // Signal 0 only tests whether any member of the group still exists.
                while (::kill(-pid_t(pid), 0) == 0 && !deadline.hasExpired())
                    QThread::msleep(20);
                if (::kill(-pid_t(pid), 0) == 0) {
                    ::kill(-pid_t(pid), SIGKILL);
                    QThread::msleep(100);
                }
            }
            // Sessions in groups of their own end on their own time, slower on a busy machine.
            QDeadlineTimer deadline(5000);
            for (pid_t session : sessions) {
                while (!processEnded(session) && !deadline.hasExpired())
                    QThread::msleep(20);
                if (!processEnded(session))
                    ::kill(session, SIGKILL);
            }
        }
        // The remaining stdout is kept, so proxyTunnels() still sees lines written just before the
        // end.
        m_output += m_process->readAllStandardOutput();
        m_process.reset();
    }
}

} // namespace TestSupport
