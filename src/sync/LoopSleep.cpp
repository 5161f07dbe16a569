#include "sync/LoopSleep.h"

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace vorrata {

namespace {

struct SleepAwaiter {
    LoopClock& clock;
    std::chrono::milliseconds delay;
    QObject* context;
    std::stop_token stop;
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop{};

    [[nodiscard]] bool await_ready() const noexcept { return stop.stop_requested(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        // The clock's task and a stop race; the first one resumes.
        auto fired = std::make_shared<bool>(false);
        auto resume = [fired, waiter] {
            if (!*fired) {
                *fired = true;
                waiter.resume();
            }
        };
        clock.callAfter(delay, context, resume);
        onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([context = context, resume] {
                QMetaObject::invokeMethod(context, resume, Qt::QueuedConnection);
            }));
    }

    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> sleepFor(LoopClock& clock, std::chrono::milliseconds delay, QObject* context,
                           std::stop_token stop) {
    co_await SleepAwaiter{clock, delay, context, std::move(stop)};
}

} // namespace vorrata
