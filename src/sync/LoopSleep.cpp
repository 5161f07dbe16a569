#include "sync/LoopSleep.h"

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>

namespace vorrata {

namespace {

// The clock's task and a stop race; the first one resumes the sleeper.
struct SleepState {
    bool fired = false;
    std::coroutine_handle<> waiter;

    void fire() {
        if (!fired) {
            fired = true;
            if (auto sleeper = std::exchange(waiter, {})) {
                sleeper.resume();
            }
        }
    }
};

struct SleepAwaiter {
    std::shared_ptr<SleepState> state;

    [[nodiscard]] bool await_ready() const noexcept { return state->fired; }
    void await_suspend(std::coroutine_handle<> sleeper) { state->waiter = sleeper; }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> sleepFor(LoopClock& clock, std::chrono::milliseconds delay, QObject* context,
                           std::stop_token stop) {
    if (stop.stop_requested()) {
        co_return;
    }
    auto state = std::make_shared<SleepState>();
    clock.callAfter(delay, context, [state] { state->fire(); });
    // Through the event loop: a stop is requested from inside other coroutines.
    const std::stop_callback onStop(stop, [state, context] {
        QMetaObject::invokeMethod(
            context, [state] { state->fire(); }, Qt::QueuedConnection);
    });
    SleepAwaiter awaiter{state};
    co_await awaiter;
}

} // namespace vorrata
