/*
 * Walks the calling thread's stack with backtrace and turns each frame into one line of text. A
 * frame is named through dladdr and the C++ demangler when its symbol is found, and shown as its
 * bare address otherwise.
 */
#include "platform/StackTrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

constexpr int maxFrames = 128;

QString demangledName(const char *symbol)
{
    int status = -1;
    char *demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    // A symbol that is not a mangled C++ name makes the demangler fail, and it is shown raw.
    if (status != 0 || !demangled)
        return QString::fromLatin1(symbol);
    const QString name = QString::fromLatin1(demangled);
    std::free(demangled);
    return name;
}

} // namespace

QString stackTraceText()
{
    void *frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    QString text;
    for (int i = 0; i < count; ++i) {
        const auto pc = reinterpret_cast<quintptr>(frames[i]);
        Dl_info info{};
        // The address printed is the symbol's start, not the frame's pc, so two frames inside one
        // function print the same.
        if (dladdr(frames[i], &info) != 0 && info.dli_sname && info.dli_saddr) {
            text += QStringLiteral("%1 - 0x%2\n")
                        .arg(demangledName(info.dli_sname))
                        .arg(reinterpret_cast<quintptr>(info.dli_saddr), 0, 16);
        } else {
            text += QStringLiteral("0x%1\n").arg(pc, 0, 16);
        }
    }
    return text;
}
