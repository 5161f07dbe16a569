#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>

namespace vorrata {

/**
 * Runs keyring calls, which block, on the process's one keyring thread, strictly in the order
 * they were posted (across every queue), even while a job's keyring call spins a local event
 * loop.
 *
 * There is one such thread per process, started at the first queue and kept until the process
 * ends: QtKeychain schedules its jobs through one object that belongs to the thread of the
 * first job the process ever ran, and that object is not thread-safe. Jobs from a second
 * thread would race with the first thread's on it, and once that first thread ended, every
 * later job would wait forever for a turn that never comes.
 *
 * The destructor waits until every job this queue posted has run. Post from any thread but
 * the keyring thread itself (a job never waits on another job).
 */
class KeychainQueue {
public:
    KeychainQueue();
    ~KeychainQueue();
    KeychainQueue(const KeychainQueue&) = delete;
    KeychainQueue& operator=(const KeychainQueue&) = delete;

    /** Runs `work` on the keyring thread after every job posted before it. */
    template <class Work> auto run(Work work) -> QFuture<decltype(work())> {
        using Result = decltype(work());
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        post([promise, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
            promise->finish();
        });
        return future;
    }

    /**
     * Runs `job` on the keyring thread after every job posted before it; nothing waits for it,
     * nor does any queue's destructor. Any thread.
     */
    static void runDetached(std::function<void()> job);

    /** Whether the caller runs on the keyring thread. */
    [[nodiscard]] static bool onKeyringThread();

private:
    void post(std::function<void()> job);
};

/**
 * While a hold lives (and until it is released), keyring jobs wait in their order instead of
 * running: start-up keeps the keyring, and where no session bus runs the bus's launch, off the
 * road to the window's first frame. The held jobs run once the last hold is released. Release
 * before destroying a queue that posted jobs: its destructor waits for them.
 */
class KeychainHold {
public:
    KeychainHold();
    ~KeychainHold();
    KeychainHold(const KeychainHold&) = delete;
    KeychainHold& operator=(const KeychainHold&) = delete;

    /** Lets the jobs run, if no other hold stands; later calls do nothing. */
    void release();

private:
    bool mHeld = true;
};

} // namespace vorrata
