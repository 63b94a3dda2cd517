#include "netkit/NetKit.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace netkit {

namespace {
QMutex unresolvableMutex;
QStringList &unresolvableHosts()
{
    static QStringList hosts;
    return hosts;
}
} // namespace

void setUnresolvableHosts(const QStringList &hosts)
{
    QMutexLocker locker(&unresolvableMutex);
    unresolvableHosts() = hosts;
}

bool isUnresolvableHost(const QString &host)
{
    QMutexLocker locker(&unresolvableMutex);
    return unresolvableHosts().contains(host, Qt::CaseInsensitive);
}

bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

QString joinRemotePath(const QString &folder, const QString &name)
{
    QString path = name.startsWith(QLatin1Char('/')) ? name : folder + QLatin1Char('/') + name;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

namespace {
const QString kTooLarge = QStringLiteral("the file is larger than %1 bytes");
}

QString tooLargeText(qint64 limit)
{
    return kTooLarge.arg(limit);
}

bool isTooLargeText(const QString &error)
{
    const QString start = kTooLarge.left(kTooLarge.indexOf(QLatin1Char('%')));
    return error.startsWith(start) && error.endsWith(QLatin1String(" bytes"));
}

} // namespace netkit
