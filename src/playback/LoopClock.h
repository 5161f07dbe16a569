#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace vorrata {

/**
 * A task that runs again and again at an interval, for loops that run while their owner has
 * work for them: keeping one timer means a pass re-arms nothing. Main thread only.
 */
class LoopTimer {
public:
    virtual ~LoopTimer() = default;
    /**
     * Runs the task every `interval` from now on. Asked from inside the task, the new interval
     * counts from the end of this run; asking for the interval in force changes nothing.
     */
    virtual void setInterval(std::chrono::milliseconds interval) = 0;
    /**
     * Runs the task no more until the next `setInterval`; asked from inside the task, this
     * run is the last. Stopping a stopped timer changes nothing.
     */
    virtual void stop() = 0;
    /** Whether a run is waiting (or, inside the task, will be asked for after it). */
    [[nodiscard]] virtual bool isActive() const = 0;
};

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

    /**
     * A timer running `task` until it or `context` is destroyed; idle until its first
     * interval. This form chains `callAfter` runs, one per pass.
     */
    [[nodiscard]] virtual std::unique_ptr<LoopTimer> makeTimer(QObject* context,
                                                               std::function<void()> task);
};

/** The real clock: `std::chrono::steady_clock` and precise single-shot `QTimer`s. */
class SystemLoopClock final : public LoopClock {
public:
    [[nodiscard]] Duration now() const noexcept override;
    void callAfter(std::chrono::milliseconds delay, QObject* context,
                   std::function<void()> task) override;
    /** One repeating precise `QTimer`: a pass at the interval in force arms nothing. */
    [[nodiscard]] std::unique_ptr<LoopTimer> makeTimer(QObject* context,
                                                       std::function<void()> task) override;
};

/** The process's one SystemLoopClock, for the parts that are given no clock. Any thread. */
[[nodiscard]] LoopClock& systemLoopClock() noexcept;

} // namespace vorrata
