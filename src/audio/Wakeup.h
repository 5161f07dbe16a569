#pragma once

#include <chrono>
#include <optional>

namespace vorrata {

/**
 * A wake-up one thread sends another, so the other can sleep instead of polling. `signal`
 * is a single non-blocking write that neither allocates nor locks, so the render thread may
 * send it; `wait` blocks until a signal or the timeout and takes every signal sent so far.
 * Signals never queue up beyond one wake: many signals before a `wait` wake it once.
 */
class Wakeup {
public:
    /** Throws std::system_error when the kernel has no descriptor to give. */
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    /** Any thread, the render thread included. */
    void signal() noexcept;

    /** Waits until signalled or `timeout` has passed (none: no limit); true when signalled. */
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) noexcept;

private:
    int mFd = -1;
};

} // namespace vorrata
