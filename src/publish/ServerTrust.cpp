/*
 * Keeps the process-wide trust prompt and notice that the publishing dialogs install, and answers
 * the transfer code's questions about servers it cannot verify. ask and tell copy the installed
 * function under one shared mutex and call the copy after the lock is released, so a prompt that
 * waits on the user holds no other thread out. With no prompt installed every request is rejected.
 * It also derives certificate fingerprints and looks up plain entries in the SSH known-hosts file.
 */
#include "publish/ServerTrust.h"

#include "FtpManager/CFtpSocket.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSslCertificate>

namespace {

// One mutex guards both the installed question and the installed notice.
QMutex questionMutex;

// A function-local static is built on first use, whichever thread calls first; the language makes
// that initialisation thread-safe.
ServerTrust::Question &installedQuestion()
{
    static ServerTrust::Question question;
    return question;
}

ServerTrust::Notice &installedNotice()
{
    static ServerTrust::Notice notice;
    return notice;
}

} // namespace

namespace ServerTrust {

void setQuestion(Question question)
{
    QMutexLocker locker(&questionMutex);
    installedQuestion() = std::move(question);
}

ServerTrustAnswer ask(const ServerTrustRequest &request)
{
    Question question;
    {
        QMutexLocker locker(&questionMutex);
        // Copied under the lock and called outside it: a question that blocks until the GUI thread
        // answers would otherwise stall setQuestion, setNotice and tell.
        question = installedQuestion();
    }
    return question ? question(request) : ServerTrustAnswer::Reject;
}

void setNotice(Notice notice)
{
    QMutexLocker locker(&questionMutex);
    installedNotice() = std::move(notice);
}

void tell(const QString &text)
{
    Notice notice;
    {
        QMutexLocker locker(&questionMutex);
        notice = installedNotice();
    }
    // Always logged, whether or not a notice shows it to the user.
    qWarning().noquote() << text;
    if (notice)
        notice(text);
}

QString certificateSha256(const QSslCertificate &certificate)
{
    // A null certificate has no fingerprint: the result is empty.
    if (certificate.isNull())
        return QString();
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

bool knownHostsHasEntry(const QString &host, int port)
{
    QFile file(CFtpSocket::knownHostsFile());
    // An unreadable or missing file counts as holding no entry, so the key is treated as new, not
    // as changed.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The SSH layer writes plain entries: "host" for port 22, "[host]:port" otherwise.
    const QString wanted = port == 22 || port <= 0 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first space-separated field is the comma-separated host list; only an exact plain
        // name matches, so an entry not written in plain form never does.
        const QStringList hosts = line.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
        if (hosts.contains(wanted))
            return true;
    }
    return false;
}

} // namespace ServerTrust
