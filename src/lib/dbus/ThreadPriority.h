#pragma once

#include <string>
#include <sys/types.h>

namespace vorrata {

/** What a thread's scheduling was raised to. */
enum class PriorityLevel { Realtime, Raised, Normal };

struct PriorityOutcome {
    PriorityLevel level = PriorityLevel::Normal;
    /** How it was got ("sched_setscheduler", "rtkit", "setpriority"), or why not. */
    std::string how;
};

/** The kernel id of the calling thread. Never throws. */
[[nodiscard]] pid_t currentThreadId() noexcept;

/**
 * Puts thread `thread` of this process on real-time round-robin scheduling at `priority`:
 * directly when the process may, else through rtkit on the system bus (which needs the
 * process's real-time CPU limit set; this sets it). Failing both it raises the thread's
 * nice value as `raiseNice` with `fallbackNice`. Blocks for at most one D-Bus round trip
 * (a second at worst). Never throws; nothing here is required for playback.
 */
[[nodiscard]] PriorityOutcome raiseToRealtime(pid_t thread, int priority,
                                              int fallbackNice) noexcept;

/**
 * Lowers thread `thread`'s nice value to `nice` (a higher priority, still time-shared):
 * directly when the process may, else through rtkit. Never throws.
 */
[[nodiscard]] PriorityOutcome raiseNice(pid_t thread, int nice) noexcept;

} // namespace vorrata
