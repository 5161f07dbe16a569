#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stop_token>

namespace vorrata {

/**
 * A coroutine with a stop source of its own, for loops that run until their owner stops them.
 * The body starts at once and gets the stop token; it checks it between its steps and ends on
 * its own, so a stop never cuts a step in half. A body that throws has ended (the error is
 * dropped: loops keep their state where the next run finds it). Dropping a running task
 * requests the stop without waiting for the end. Main thread only.
 */
class LoopTask {
public:
    using Body = std::function<QCoro::Task<void>(std::stop_token)>;

    /** A task that never ran: not running, and its stop ends at once. */
    LoopTask() = default;
    /** Starts `body`. */
    explicit LoopTask(Body body);
    LoopTask(LoopTask&& other) noexcept = default;
    /** Requests the stop of the running task it replaces. */
    LoopTask& operator=(LoopTask&& other) noexcept;
    LoopTask(const LoopTask&) = delete;
    LoopTask& operator=(const LoopTask&) = delete;
    ~LoopTask();

    /** Whether the body has started and not yet ended. */
    [[nodiscard]] bool isRunning() const noexcept;
    /** Whether a stop was requested (false for a task that never ran). */
    [[nodiscard]] bool stopRequested() const noexcept;

    /** Requests the stop and returns at once. */
    void requestStop() noexcept;

    /**
     * Requests the stop and completes once the body has ended (at once when it already has).
     * The wait holds on even when this task is dropped meanwhile; any number may wait.
     */
    [[nodiscard]] QCoro::Task<void> stop();

    struct State;

private:
    std::shared_ptr<State> mState;
};

} // namespace vorrata
