// The kinds of failure texts: what our clients write, and what real servers and libraries answer.
#include "netkit/FailureKind.h"
#include "netkit/NetKit.h"

#include <QtTest>

using netkit::FailureKind;

// Registers FailureKind with Qt's meta-type system, which QTest::addColumn<FailureKind> and QFETCH
// need before a column of that type can hold it.
Q_DECLARE_METATYPE(netkit::FailureKind)

namespace {

// Turns a kind into its enumerator's name, so a failed QCOMPARE prints e.g. "TimedOut" against
// "Other" instead of bare numbers; both sides of each comparison below go through it and are
// compared as strings.
QString kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Other:
        return QStringLiteral("Other");
    case FailureKind::NameOrRoute:
        return QStringLiteral("NameOrRoute");
    case FailureKind::ConnectTimedOut:
        return QStringLiteral("ConnectTimedOut");
    case FailureKind::TimedOut:
        return QStringLiteral("TimedOut");
    case FailureKind::CouldNotConnect:
        return QStringLiteral("CouldNotConnect");
    case FailureKind::ConnectionLimit:
        return QStringLiteral("ConnectionLimit");
    case FailureKind::NoSpace:
        return QStringLiteral("NoSpace");
    case FailureKind::ConnectionLost:
        return QStringLiteral("ConnectionLost");
    case FailureKind::RenameRefused:
        return QStringLiteral("RenameRefused");
    }
    // Reached only for a value that matches none of the listed enumerators, since every case above
    // returns.
    return QStringLiteral("?");
}

} // namespace

class TestFailureKind : public QObject
{
    Q_OBJECT

private slots:
    void kindOfText_data();
    void kindOfText();
    void timeOutWording_data();
    void timeOutWording();
};

// Each row pairs a failure text with the kind failureKind must give it; the row's name says where
// such a text comes from.
void TestFailureKind::kindOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FailureKind>("kind");

    // Our own texts, bare and as the transfer library frames them.
    QTest::newRow("no TCP connection in time") << "connection timed out" << FailureKind::ConnectTimedOut;
    // The "ERROR - " frame does not change the kind: this row and the bare one above both give
    // ConnectTimedOut.
    QTest::newRow("no TCP connection in time, framed")
        << "ERROR - connection timed out" << FailureKind::ConnectTimedOut;
    QTest::newRow("name failure") << "host not found" << FailureKind::NameOrRoute;
    QTest::newRow("route failure, framed") << "ERROR - host unreachable" << FailureKind::NameOrRoute;
    QTest::newRow("connect retries spent")
        << "Could not establish connection" << FailureKind::CouldNotConnect;
    QTest::newRow("connect retries spent, framed")
        << "ERROR - Could not establish connection" << FailureKind::CouldNotConnect;
    // A refused port is an answer from the host, so it is neither a name, route nor time-out
    // failure and falls to Other.
    QTest::newRow("refused port is an answer") << "ERROR - connection refused" << FailureKind::Other;
    // Words after "connection timed out" change the kind: with ": Timeout connecting to ..." the
    // text gives TimedOut, not the ConnectTimedOut of the bare text above.
    QTest::newRow("no SSH greeting after the TCP connect")
        << "ERROR - connection timed out: Timeout connecting to 127.0.0.1" << FailureKind::TimedOut;
    QTest::newRow("SFTP channel not opened in time")
        << "ERROR LOGIN FAILED - SFTP could not start: connection timed out" << FailureKind::TimedOut;
    QTest::newRow("no FTP reply to the log-in")
        << "ERROR LOGIN FAILED - operation timed out: FTP response timeout" << FailureKind::TimedOut;
    QTest::newRow("connection cut without a reply")
        << "the connection to the server was lost (Recv failure: Connection reset by peer)"
        << FailureKind::ConnectionLost;
    QTest::newRow("SFTP upload cut off") << "upload: the connection was lost" << FailureKind::ConnectionLost;
    QTest::newRow("SFTP status of a lost connection")
        << "ERROR - write: connection lost" << FailureKind::ConnectionLost;
    // A closed connection whose cause in brackets is a time-out gives TimedOut, so the time-out
    // wording wins over the closed-connection wording.
    QTest::newRow("closed connection whose cause timed out")
        << "ERROR - The connection is closed (operation timed out: SSL connection timeout)"
        << FailureKind::TimedOut;

    // libcurl's own words.
    QTest::newRow("curl transfer stalled")
        << "Operation timed out after 60000 milliseconds with 4096 out of 300000 bytes received"
        << FailureKind::TimedOut;
    // Case does not count, yet this differs from the bare "connection timed out" that gives
    // ConnectTimedOut: the words "after 30001 milliseconds" make it TimedOut.
    QTest::newRow("curl connect through a proxy")
        << "Connection timed out after 30001 milliseconds" << FailureKind::TimedOut;
    QTest::newRow("curl's bare time-out") << "Timeout was reached" << FailureKind::TimedOut;
    QTest::newRow("curl active mode")
        << "Accept timeout occurred while waiting server connect" << FailureKind::TimedOut;
    // libcurl's refused connection, like the client's own "connection refused" above, gives Other.
    QTest::newRow("curl refused port")
        << "Failed to connect to 127.0.0.1 port 2121 after 0 ms: Connection refused" << FailureKind::Other;

    // Replies of real servers.
    QTest::newRow("vsftpd idle") << "421 Timeout." << FailureKind::TimedOut;
    QTest::newRow("vsftpd data") << "421 Data timeout. Reconnect. Sorry." << FailureKind::TimedOut;
    // A 421 is not a time-out by its code alone: these two 421 replies about too many users or
    // connections give ConnectionLimit.
    QTest::newRow("vsftpd max_clients")
        << "421 There are too many connected users, please try later." << FailureKind::ConnectionLimit;
    QTest::newRow("vsftpd max_per_ip")
        << "421 There are too many connections from your internet address." << FailureKind::ConnectionLimit;
    // A 530 for a wrong password stays Other; the 530 about the maximum number of clients further
    // down gives ConnectionLimit, so the words decide, not the code.
    QTest::newRow("vsftpd wrong password") << "530 Login incorrect." << FailureKind::Other;
    QTest::newRow("a full disk, 452") << "452 Insufficient storage space." << FailureKind::NoSpace;
    QTest::newRow("a quota, 552") << "552 Quota exceeded" << FailureKind::NoSpace;
    // The 451 rows are told apart by their words: a failure writing to a local file or during a
    // write to a file gives NoSpace, writing to the data connection gives ConnectionLost, and an
    // aborted action gives Other.
    QTest::newRow("vsftpd on a failing disk") << "451 Failure writing to local file." << FailureKind::NoSpace;
    QTest::newRow("a 451 of another local error") << "451 Requested action aborted." << FailureKind::Other;
    QTest::newRow("a 451 of a data connection, writing")
        << "451 Error writing to data connection" << FailureKind::ConnectionLost;
    QTest::newRow("a 451 of the disk") << "451 Error during write to file" << FailureKind::NoSpace;
    // The text built by renamesRefusedText gives RenameRefused, while the one from
    // renameIntoPlaceRefusedText for a single name gives Other, though both carry a refusing
    // reply.
    QTest::newRow("renames refused")
        << netkit::renamesRefusedText("app.js", "550 Permission denied.") << FailureKind::RenameRefused;
    QTest::newRow("one name's rename refused")
        << netkit::renameIntoPlaceRefusedText("app.js", "553 Rename refused.") << FailureKind::Other;
    // A 426 that names a full device gives NoSpace; the 426 of a closed connection further down
    // gives ConnectionLost.
    QTest::newRow("pyftpdlib on a full disk")
        << "426 No space left on device; transfer aborted." << FailureKind::NoSpace;
    QTest::newRow("SFTP on a full disk")
        << "ERROR - write: Failure (No space left on device)" << FailureKind::NoSpace;
    QTest::newRow("pure-ftpd per IP")
        << "421 Too many connections (2) from this IP" << FailureKind::ConnectionLimit;
    QTest::newRow("pure-ftpd all users")
        << "421 50 users (the maximum) are already logged in, sorry" << FailureKind::ConnectionLimit;
    QTest::newRow("pure-ftpd idle") << "421 Timeout (no operation for 900 seconds)" << FailureKind::TimedOut;
    QTest::newRow("proftpd per host")
        << "530 Sorry, the maximum number of clients (2) from your host are already connected."
        << FailureKind::ConnectionLimit;
    QTest::newRow("proftpd idle") << "421 Idle timeout (600 seconds): closing control connection"
                                  << FailureKind::TimedOut;
    QTest::newRow("proftpd log-in") << "421 Login timeout (300 seconds): closing control connection"
                                    << FailureKind::TimedOut;
    QTest::newRow("pyftpdlib all users")
        << "421 Too many connections. Service temporarily unavailable." << FailureKind::ConnectionLimit;
    QTest::newRow("pyftpdlib per IP")
        << "421 Too many connections from the same IP address." << FailureKind::ConnectionLimit;
    QTest::newRow("pyftpdlib idle") << "421 Control connection timed out." << FailureKind::TimedOut;
    QTest::newRow("pyftpdlib passive data") << "421 Passive data channel timed out." << FailureKind::TimedOut;
    // A refused file (550 or 553) is about that file, not the connection, and stays Other.
    QTest::newRow("refused file") << "550 Permission denied." << FailureKind::Other;
    QTest::newRow("vsftpd refused file") << "553 Could not create file." << FailureKind::Other;
    // sshd past MaxStartups just closes the connection: nothing says it is full.
    QTest::newRow("sshd at its limit") << "Socket error: disconnected" << FailureKind::ConnectionLost;
    QTest::newRow("data connection closed")
        << "426 Connection closed; transfer aborted." << FailureKind::ConnectionLost;
    QTest::newRow("a busy file") << "550 The process cannot access the file because it is being used by "
                                    "another process."
                                 << FailureKind::Other;
    // "Too many" here counts failed authentications, not connections, so the text stays Other.
    QTest::newRow("sshd's too many without a reply code")
        << "Received SSH_MSG_DISCONNECT 2:Too many authentication failures" << FailureKind::Other;
    // Empty text gives Other.
    QTest::newRow("nothing") << "" << FailureKind::Other;
}

// Runs once per row of kindOfText_data; QFETCH reads that row's columns.
void TestFailureKind::kindOfText()
{
    QFETCH(QString, text);
    QFETCH(FailureKind, kind);

    QCOMPARE(kindName(netkit::failureKind(text)), kindName(kind));
    // One case rule for every kind.
    QCOMPARE(kindName(netkit::failureKind(text.toUpper())), kindName(kind));
    // Upper- and lower-cased forms must give the row's kind too, e.g. "421 TIMEOUT." and "421
    // timeout." both give TimedOut.
    QCOMPARE(kindName(netkit::failureKind(text.toLower())), kindName(kind));
}

// Each row gives what timed out, the library's own text, and the exact text timedOutText must
// build from them.
void TestFailureKind::timeOutWording_data()
{
    QTest::addColumn<QString>("whatTimedOut");
    QTest::addColumn<QString>("libraryText");
    QTest::addColumn<QString>("expected");

    // A library text that already says "timed out" comes back unchanged, with nothing put in
    // front.
    QTest::newRow("curl says it") << "operation"
                                  << "Operation timed out after 3000 milliseconds with 0 bytes received"
                                  << "Operation timed out after 3000 milliseconds with 0 bytes received";
    // A text without "timed out" gets "<what> timed out: " in front: "operation" and "Timeout was
    // reached" give "operation timed out: Timeout was reached".
    QTest::newRow("curl's bare time-out") << "operation"
                                          << "Timeout was reached"
                                          << "operation timed out: Timeout was reached";
    QTest::newRow("libssh handshake") << "connection"
                                      << "Timeout connecting to 127.0.0.1"
                                      << "connection timed out: Timeout connecting to 127.0.0.1";
}

// Whatever the library's own words, a time-out's error text says "timed out".
void TestFailureKind::timeOutWording()
{
    QFETCH(QString, whatTimedOut);
    QFETCH(QString, libraryText);
    QFETCH(QString, expected);

    const QString text = netkit::timedOutText(whatTimedOut, libraryText);
    QCOMPARE(text, expected);
    // Checked without regard to case, so the first row's "Operation timed out" counts.
    QVERIFY(text.contains(QLatin1String("timed out"), Qt::CaseInsensitive));
    // Whatever timedOutText builds must come back from failureKind as TimedOut, which ties the two
    // functions together.
    QCOMPARE(kindName(netkit::failureKind(text)), kindName(FailureKind::TimedOut));
}

// Builds a main that runs the test object on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFailureKind)
#include "TestFailureKind.moc"
