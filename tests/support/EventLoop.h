#pragma once

// Waiting on the event loop, for tests of Qt objects and coroutines.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vorrata::test {

namespace detail {
template <class T> struct Outcome { std::optional<T> value; };
template <> struct Outcome<void> {};

template <class T>
QCoro::Task<> finish(QCoro::Task<T> task, Outcome<T>* outcome, std::exception_ptr* error,
                     bool* done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

/** Runs the event loop until `predicate` holds or 30 s pass; false on time-out. */
template <class Predicate> bool runUntil(Predicate predicate) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/**
 * Lets the event loop run `rounds` short turns, for what a test waits to see not happen (or
 * lets queued calls land before it looks).
 */
inline void runFor(int rounds = 50) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

/** Awaits `task` on the event loop and returns its value or rethrows its exception. */
template <class T> T await(QCoro::Task<T> task) {
    detail::Outcome<T> outcome;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::finish(std::move(task), &outcome, &error, &done);
    EXPECT_TRUE(runUntil([&] { return done; })) << "the task did not end";
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

} // namespace vorrata::test
