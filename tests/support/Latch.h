#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

namespace vorrata::test {

/**
 * A value that tests hand over when they choose: `wait()` completes once `open` has given it
 * (at once when it already has), so a test can hold an awaited call at any point. Main thread.
 */
template <typename T> class Latch {
public:
    [[nodiscard]] QCoro::Task<T> wait() {
        struct Opened {
            Latch& latch;
            [[nodiscard]] bool await_ready() const noexcept { return latch.mValue.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { latch.mWaiters.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        ++mWaitCount;
        co_await Opened{*this};
        co_return *mValue;
    }

    /** Gives `value` to every waiter, now and later. */
    void open(T value) {
        mValue = std::move(value);
        for (auto waiter : std::exchange(mWaiters, {})) {
            waiter.resume();
        }
    }

    [[nodiscard]] bool isOpen() const noexcept { return mValue.has_value(); }
    /** Waits not yet given the value. */
    [[nodiscard]] size_t waiting() const noexcept { return mWaiters.size(); }
    /** Every wait started so far. */
    [[nodiscard]] size_t waitCount() const noexcept { return mWaitCount; }

private:
    std::optional<T> mValue;
    std::vector<std::coroutine_handle<>> mWaiters;
    size_t mWaitCount = 0;
};

/** Opens with `value` each of `latches` still shut, so no waiter is left suspended. */
template <typename Latches, typename T> void openShut(Latches& latches, const T& value) {
    for (auto& latch : latches) {
        if (!latch.isOpen()) {
            latch.open(value);
        }
    }
}

} // namespace vorrata::test
