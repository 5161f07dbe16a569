#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

/*
 * Running a piece of work on a pool thread and resuming the awaiting coroutine on its own
 * thread afterwards. The result travels through a shared slot and is moved out, never
 * copied: a reload's lists are far too large to copy on the GUI thread.
 */
namespace vorrata::Background {

namespace detail {
template <class T> struct Slot {
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct Slot<void> { std::exception_ptr error; };
} // namespace detail

/**
 * Runs `work()` on `pool` and resumes the caller, on the caller's thread, with its result or
 * its exception. `work` must own everything it touches (copies, shared pointers).
 */
template <class Work>
auto run(QThreadPool* pool, Work work) -> QCoro::Task<std::invoke_result_t<Work&>> {
    using T = std::invoke_result_t<Work&>;
    auto slot = std::make_shared<detail::Slot<T>>();
    QFuture<void> done = QtConcurrent::run(pool, [slot, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                slot->value.emplace(work());
            }
        } catch (...) {
            slot->error = std::current_exception();
        }
    });
    co_await done;
    if (slot->error) {
        std::rethrow_exception(slot->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*slot->value);
    }
}

/** Hands `garbage` to a pool thread to be destroyed there, off the caller's thread. */
template <class Garbage> void release(Garbage garbage) {
    QThreadPool::globalInstance()->start(
        [garbage = std::make_shared<Garbage>(std::move(garbage))]() mutable { garbage.reset(); });
}

} // namespace vorrata::Background
