#pragma once

#include <QObject>
#include <QThread>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorrata {

/**
 * One worker thread "sync-db" that runs the sync side's database calls one at a time, in the
 * order they were asked for; the caller awaits each result on the main thread. `close()` (and
 * destruction) runs every call already asked for, joins, and hands each result to its waiter
 * before returning, so no coroutine stays suspended on one for good: an owner ends its liveness
 * first, and its waiters then only return. A call asked for after closing fails at once with
 * `SyncDb::Closed`. Main thread only.
 */
class SyncDb final : public QObject {
    Q_OBJECT

public:
    SyncDb();
    ~SyncDb() override;
    SyncDb(const SyncDb&) = delete;
    SyncDb& operator=(const SyncDb&) = delete;

    struct Closed : std::exception {
        [[nodiscard]] const char* what() const noexcept override { return "sync-db closed"; }
    };

    void close();

    template <class T> struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

    /** Awaits the result of one call; rethrows what the call threw. */
    template <class T> struct Result {
        std::shared_ptr<State<T>> state;

        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        T await_resume() {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*state->value);
            }
        }
    };

    /** Queues `work()` on the worker; await the returned value for its result. */
    template <class Work> auto call(Work work) -> Result<std::invoke_result_t<Work&>> {
        using T = std::invoke_result_t<Work&>;
        auto state = std::make_shared<State<T>>();
        if (mClosed) {
            state->error = std::make_exception_ptr(Closed{});
            state->done = true;
            return Result<T>{state};
        }
        post([this, state, work = std::move(work)]() mutable {
            auto result = std::make_shared<State<T>>();
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    result->value.emplace();
                } else {
                    result->value.emplace(work());
                }
            } catch (...) {
                result->error = std::current_exception();
            }
            deliver([state, result] {
                state->value = std::move(result->value);
                state->error = result->error;
                state->done = true;
                if (auto waiter = std::exchange(state->waiter, {})) {
                    waiter.resume();
                }
            });
        });
        return Result<T>{state};
    }

signals:
    /** Something waits in the work queue (to the worker) or the report queue (to this). */
    void workQueued();
    void reportQueued();

private:
    // The calls and their results wait in queues of the program's own, under a lock the thread
    // checker sees; Qt's queue only carries the wake-ups, which hold nothing.
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> items;
        void push(std::function<void()> item);
        void runAll();
    };

    void post(std::function<void()> work);
    void deliver(std::function<void()> report);

    QThread mThread;
    QObject* mWorker = nullptr;
    bool mClosed = false;
    Queue mWork;
    Queue mReports;
};

} // namespace vorrata
