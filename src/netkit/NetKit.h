#pragma once

#include <QString>
#include <QStringList>

// Shared pieces of the FTP and SFTP clients.
namespace netkit {

// Host names that the clients treat as unresolvable ("host not found") without asking the resolver, so
// tests can produce a name failure on a machine whose own resolver they must not touch.
void setUnresolvableHosts(const QStringList &hosts);
bool isUnresolvableHost(const QString &host);

// Names that travel inside protocol commands must not be able to start another command.
bool hasLineBreak(const QString &name);

// Joins a folder and a name into an absolute remote path with single slashes; a name that is already
// absolute wins. "." and ".." stay as they are.
QString joinRemotePath(const QString &folder, const QString &name);

// The error of a download stopped at its size limit: "the file is larger than <limit> bytes". Such a
// download is not worth trying again.
QString tooLargeText(qint64 limit);
bool isTooLargeText(const QString &error);

// The connect timeout and the time a transfer may go without progress.
struct Timeouts
{
    int connectSeconds = 30;
    int replySeconds = 30;
    int stallSeconds = 60;
};

} // namespace netkit
