#pragma once

#include <QString>

// Holds off system sleep while it is held: a "sleep" block lock from logind over the system bus, kept as
// the file descriptor logind hands out and dropped by closing it. Where there is no system bus or no
// logind it does nothing and says so once in the log. Lives on one thread; not copyable.
class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    // Takes the lock unless it is held already; `why` is what logind shows to the user.
    void acquire(const QString &why);
    void release();
    // True while logind's lock is held (never on a machine without logind).
    bool isHeld() const { return m_fd >= 0; }

    // How long to wait for logind's answer (3 s).
    static void setReplyTimeoutMs(int milliseconds);

private:
    int m_fd = -1;
};
