#pragma once
// Points where a crash must leave files that recovery can put right, for the
// tests that crash on purpose. A process started with ZEL_CRASH_AT=k ends at
// once (_exit, no clean-up, status kCrashPointStatus) at the k-th point it
// passes; with ZEL_PAUSE_AT=k it writes "paused at crash point k" to standard
// error and waits for a line on standard input first. Without either
// variable a point does nothing.

namespace zel {

inline constexpr int kCrashPointStatus = 86;

// Counts a crash point; what names it in the last line a crashing process writes.
void crashPoint(const char* what);

} // namespace zel
