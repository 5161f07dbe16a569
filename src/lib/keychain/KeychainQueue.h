#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace vorrata {

/**
 * A thread of its own for keyring calls, which block: jobs run there one at a time, strictly
 * in the order they were posted, even while a job's keyring call spins a local event loop.
 * The destructor runs every job already posted, then stops the thread. Post from any thread.
 */
class KeychainQueue {
public:
    explicit KeychainQueue(const QString& threadName);
    ~KeychainQueue();
    KeychainQueue(const KeychainQueue&) = delete;
    KeychainQueue& operator=(const KeychainQueue&) = delete;

    /** Runs `work` on the queue's thread after every job posted before it. */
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

private:
    void post(std::function<void()> job);
    void drain();

    std::mutex mMutex; // guards mJobs
    std::deque<std::function<void()>> mJobs;
    bool mDraining = false; // the queue's thread only
    std::unique_ptr<QThread> mThread;
    QObject* mContext; // lives on mThread
};

} // namespace vorrata
