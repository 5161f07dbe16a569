/*
 * Lets a test drive Qt's event loop by hand. pumpUntil turns the loop until a condition holds,
 * pump turns it a fixed number of times, and run builds on pumpUntil to finish a coroutine and
 * hand back its result or exception.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include "support/SqliteText.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vorrata::test {

// Gives false after about 20 seconds. The condition is checked before the first turn, so one that
// already holds processes no events.
inline bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void pump() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs `task` to its end on the event loop; what it threw is rethrown.
template <typename T> T run(QCoro::Task<T> task) {
    struct Outcome {
        bool done = false;
        // An optional can't hold void, so a bool takes its place for such tasks.
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Captures nothing: a coroutine's frame keeps its parameters, but not the captures of the
    // lambda it came from.
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value = true;
            } else {
                out->value = co_await std::move(inner);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto running = wrapper(std::move(task), outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome->done; }));
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

} // namespace vorrata::test
