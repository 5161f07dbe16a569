#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace vorrata {

/**
 * The monotonic clock and the one-shot timers behind the player's endless loops. The
 * system clock runs them on Qt timers; tests drive a manual clock in virtual time.
 * Main thread only.
 */
class LoopClock {
public:
    using Duration = std::chrono::steady_clock::duration;

    virtual ~LoopClock() = default;

    /** Monotonic time since an arbitrary start. Never throws. */
    [[nodiscard]] virtual Duration now() const noexcept = 0;

    /**
     * Runs `task` on the main thread once `delay` has passed, unless `context` is destroyed
     * first. Tasks due at the same time run in the order they were asked for.
     */
    virtual void callAfter(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> task) = 0;
};

/** The real clock: `std::chrono::steady_clock` and precise single-shot `QTimer`s. */
class SystemLoopClock final : public LoopClock {
public:
    [[nodiscard]] Duration now() const noexcept override;
    void callAfter(std::chrono::milliseconds delay, QObject* context,
                   std::function<void()> task) override;
};

} // namespace vorrata
