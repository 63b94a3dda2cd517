#include "netkit/FailureKind.h"

#include "netkit/NetKit.h"

#include <QRegularExpression>

namespace netkit {

FailureKind failureKind(const QString &text)
{
    static const QLatin1String ownFailure("ERROR - ");
    const QString failure =
        text.startsWith(ownFailure, Qt::CaseInsensitive) ? text.mid(ownFailure.size()) : text;
    const auto is = [&failure](const char *words) {
        return failure.compare(QLatin1String(words), Qt::CaseInsensitive) == 0;
    };
    if (is("host not found") || is("host unreachable"))
        return FailureKind::NameOrRoute;
    if (is(kCouldNotConnectText))
        return FailureKind::CouldNotConnect;
    if (is("connection timed out"))
        return FailureKind::ConnectTimedOut;
    // "421" from pure-ftpd, vsftpd and most others, "530" from proftpd, each with wording of its own.
    static const QRegularExpression connectionLimit(QStringLiteral("^(421|530)[ -].*(too many|maximum)"),
                                                    QRegularExpression::CaseInsensitiveOption);
    if (connectionLimit.match(failure).hasMatch())
        return FailureKind::ConnectionLimit;
    if (isRenamesRefusedText(failure))
        return FailureKind::RenameRefused;
    // A 451 is any local error of the server; only one about its file, disk or space is its disk's. Its
    // data connection that broke ("451 Error writing to data connection") is not.
    static const QRegularExpression noSpace(
        QStringLiteral("^(452|552)[ -]|^451[ -](?!.*data connection).*(file|disk|space)|no space left|"
                       "quota exceeded|disk full|insufficient storage"),
        QRegularExpression::CaseInsensitiveOption);
    if (noSpace.match(failure).hasMatch())
        return FailureKind::NoSpace;
    if (failure.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
        failure.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return FailureKind::TimedOut;
    // Our clients' words for a cut connection, libssh's socket errors and FTP's "426 Connection closed;
    // transfer aborted."
    static const QRegularExpression lost(
        QStringLiteral("^426[ -]|^451[ -].*data connection|connection (to the server )?was lost|"
                       "connection lost|socket error|connection reset|broken pipe"),
        QRegularExpression::CaseInsensitiveOption);
    if (lost.match(failure).hasMatch())
        return FailureKind::ConnectionLost;
    return FailureKind::Other;
}

bool isTimeOut(FailureKind kind)
{
    return kind == FailureKind::ConnectTimedOut || kind == FailureKind::TimedOut;
}

QString timedOutText(const QString &whatTimedOut, const QString &libraryText)
{
    if (libraryText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return libraryText;
    return whatTimedOut + QStringLiteral(" timed out: ") + libraryText;
}

} // namespace netkit
