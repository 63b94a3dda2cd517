#pragma once

#include <QString>

namespace netkit {

// What a failed call's error text, or a server's reply, says about the connection. Every caller that acts
// on the kind of a failure (try again, use fewer connections, give up on the server) asks here, so that
// one rule reads the texts: case does not matter ("421 Timeout." is a time-out), and a leading "ERROR - ",
// which a listing and the transfer library put before a failure of the client's own, is looked through.
enum class FailureKind {
    Other,           // a refusal that says why (most replies of a server), or any other failure
    NameOrRoute,     // "host not found", "host unreachable": the address leads nowhere, for now
    ConnectTimedOut, // "connection timed out" alone: the server never took the connection
    TimedOut,        // any other wait that ran out: no greeting, reply or progress in time
    CouldNotConnect, // the transfer library gave up connecting (kCouldNotConnectText)
    ConnectionLimit, // the server is full: pure-ftpd's "421 Too many connections (2) from this IP"
    // the server's disk or the account's quota is full, or its disk fails: "452 ...", "552 ...", "No space
    // left", "451 Failure writing to local file."
    NoSpace,
    ConnectionLost, // the connection broke under way: "the connection to the server was lost", "426 ..."
    RenameRefused,  // the server refused to rename a file into place (renamesRefusedText)
};

// The transfer library's verdict once its connect retries are spent.
inline constexpr char kCouldNotConnectText[] = "Could not establish connection";

FailureKind failureKind(const QString &text);
bool isTimeOut(FailureKind kind);

// The error text of a time-out the client saw, worded so that callers read it as one: the library's own
// words when they say "timed out" already, otherwise after what timed out ("operation timed out: ...").
QString timedOutText(const QString &whatTimedOut, const QString &libraryText);

} // namespace netkit
