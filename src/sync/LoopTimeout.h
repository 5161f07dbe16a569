#pragma once

#include "playback/LoopClock.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vorrata {

namespace detail {

// The operation and the limit race; the first to settle resumes the caller.
template <typename T> struct TimeoutRace {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiter;
    std::stop_source operationStop;

    void settle() {
        if (!settled) {
            settled = true;
            if (auto caller = std::exchange(waiter, {})) {
                caller.resume();
            }
        }
    }
};

template <typename T> struct TimeoutAwaiter {
    std::shared_ptr<TimeoutRace<T>> race;

    [[nodiscard]] bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> caller) { race->waiter = caller; }
    void await_resume() const noexcept {}
};

// Keeps the operation's callable in its own frame for as long as the operation runs, which may
// be past the caller's give-up.
template <typename T, typename Operation>
QCoro::Task<void> runRaced(std::shared_ptr<TimeoutRace<T>> race, Operation operation) {
    try {
        auto task = operation(race->operationStop.get_token());
        auto value = co_await std::move(task);
        if (!race->settled) {
            race->value.emplace(std::move(value));
        }
    } catch (...) {
        if (!race->settled) {
            race->error = std::current_exception();
        }
    }
    race->settle();
}

} // namespace detail

/**
 * Runs `operation` (given a stop token of its own) against `limit` on `clock`. Gives its value
 * when it ends first, and rethrows what it throws then. Once the limit has passed, or a stop is
 * requested on `stop`, gives nothing and requests the operation's stop; whatever the operation
 * yields or throws later is dropped. The limit's timer is dropped with `context`, as in
 * `sleepFor`. Main thread only.
 *
 * `Operation` is callable as `operation(std::stop_token)` giving a `QCoro::Task<T>`; T is not
 * void (a task of nothing can give `std::monostate`).
 */
template <typename Operation,
          typename T = typename std::invoke_result_t<Operation, std::stop_token>::value_type>
QCoro::Task<std::optional<T>> withTimeout(LoopClock& clock, std::chrono::milliseconds limit,
                                          QObject* context, Operation operation,
                                          std::stop_token stop = {}) {
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    if (stop.stop_requested()) {
        co_return std::nullopt;
    }
    [[maybe_unused]] auto running = detail::runRaced<T>(race, std::move(operation));
    if (!race->settled) {
        clock.callAfter(limit, context, [race] {
            if (!race->settled) {
                race->operationStop.request_stop();
                race->settle();
            }
        });
    }
    // Through the event loop: a stop is requested from inside other coroutines.
    const std::stop_callback onStop(stop, [race, context] {
        QMetaObject::invokeMethod(
            context,
            [race] {
                if (!race->settled) {
                    race->operationStop.request_stop();
                    race->settle();
                }
            },
            Qt::QueuedConnection);
    });
    detail::TimeoutAwaiter<T> settled{race};
    co_await settled;
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    co_return std::move(race->value);
}

} // namespace vorrata
