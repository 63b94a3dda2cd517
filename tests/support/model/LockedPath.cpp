/*
 * Scoped test conditions on Linux that each undo themselves on destruction: a path that cannot be
 * written, a cap on the size of files the process may write, and a file that cannot be read. Root
 * ignores permission bits, so when running as root the lock uses the immutable attribute and the
 * unreadable file also drops the capabilities that override file access. Each object records what
 * it actually changed, and its destructor undoes only that.
 */
#include "LockedPath.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool runChattr(const QString &flag, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    // Success means that chattr exited normally with code 0 within ten seconds; a chattr that
    // cannot be started fails the wait.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

LockedPath::LockedPath(const QString &path) : m_path(path)
{
    if (geteuid() == 0) {
        // Recorded even if chattr fails; the destructor then returns early because m_locked is
        // false.
        m_usedAttribute = true;
        m_locked = runChattr(QStringLiteral("+i"), m_path);
    } else {
        const bool isDir = QFileInfo(m_path).isDir();
        QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        // A directory keeps its execute bits, so it can still be entered and listed while nothing
        // can be added to it.
        if (isDir)
            readOnly |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        m_locked = QFile::setPermissions(m_path, readOnly);
    }
}

LockedPath::~LockedPath()
{
    if (!m_locked)
        return;
    if (m_usedAttribute) {
        runChattr(QStringLiteral("-i"), m_path);
    } else {
        QFile::Permissions writable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (QFileInfo(m_path).isDir())
            writable |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(m_path, writable);
    }
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // Without this the kernel ends the process instead of failing the write.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Only the soft limit changes; the hard limit read here is written back as it is.
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previousSoftLimit = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The limits are read again, so only the soft limit saved by the constructor is put back.
FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_previousSoftLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
}

namespace {

bool capabilities(__user_cap_data_struct (&data)[2])
{
    // Version 3 works on two data entries of 32 capabilities each; a pid of 0 means the calling
    // thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

UnreadableFile::UnreadableFile(const QString &path) : m_path(path)
{
    // With all permission bits cleared, the owner can no longer read the file unless a capability
    // overrides this.
    if (!QFile::setPermissions(m_path, QFile::Permissions()))
        return;
    __user_cap_data_struct data[2] = {};
    if (geteuid() == 0 && capabilities(data)) {
        m_savedEffective[0] = data[0].effective;
        m_savedEffective[1] = data[1].effective;
        // Both capabilities are below 32, so they sit in the first data entry; only the effective
        // set changes, so the destructor can raise them again.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_droppedCapabilities = setCapabilities(data);
    }
    QFile probe(m_path);
    // The probe shows whether the file really is unreadable after these steps.
    m_unreadable = !probe.open(QIODevice::ReadOnly);
}

UnreadableFile::~UnreadableFile()
{
    // Capabilities are restored before the permissions, and only when they were dropped.
    if (m_droppedCapabilities) {
        __user_cap_data_struct data[2] = {};
        if (capabilities(data)) {
            data[0].effective = m_savedEffective[0];
            data[1].effective = m_savedEffective[1];
            setCapabilities(data);
        }
    }
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}
