/*
 * Reads both variables once, through a thread-safe static, on the first call. Counting happens
 * only when one of them is enabled, so points are numbered from the first call made with a
 * variable set. The counter is atomic, so concurrent callers each get a distinct number.
 */
#include "core/CrashPoints.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zel {

namespace {

struct Settings {
    long crashAt = 0;
    long pauseAt = 0;
};

long numberFrom(const char* name)
{
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : 0;
}

const Settings& settings()
{
    // A value that is not a number gives 0, and that or a negative value disables the variable.
    static const Settings read{numberFrom("ZEL_CRASH_AT"), numberFrom("ZEL_PAUSE_AT")};
    return read;
}

std::atomic<long> passed{0};

} // namespace

void crashPoint(const char* what)
{
    const Settings& s = settings();
    if (s.crashAt <= 0 && s.pauseAt <= 0)
        return;
    const long n = ++passed;
    // The pause is checked before the crash, so the same k first pauses and then, after a line is
    // read, crashes.
    if (n == s.pauseAt) {
        std::fprintf(stderr, "paused at crash point %ld: %s\n", n, what);
        std::fflush(stderr);
        char c = 0;
        // Reads byte by byte until a newline, end of file or an error, so a closed standard input
        // does not hang the process.
        while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        }
    }
    if (n == s.crashAt) {
        // _exit skips the flushing of stdio streams, hence the explicit fflush.
        std::fprintf(stderr, "crash point %ld: %s\n", n, what);
        std::fflush(stderr);
        ::_exit(kCrashPointStatus);
    }
}

} // namespace zel
