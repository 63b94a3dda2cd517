/*
 * Turns off core dumps for this process once, by setting the core size limit to zero and clearing
 * the dumpable flag, and reports whether a dump could still happen.
 */
#include "platform/CoreDumps.h"

#include <QDebug>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <mutex>

void keepSecretsOutOfCoreDumps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_CORE, &none) != 0)
            qWarning() << "Core dumps could not be limited";
        // Also covers a system that dumps even processes without the right to (fs.suid_dumpable).
        if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
            qWarning() << "Core dumps could not be turned off";
    });
}

bool coreDumpsAllowed()
{
    rlimit limit{};
    const bool limited = getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0;
    // Dumps count as off only when the core limit reads zero and the dumpable flag is cleared as
    // well.
    return !limited || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
}
