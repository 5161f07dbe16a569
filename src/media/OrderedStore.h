#pragma once

// A scan's batches of songs, stored one at a time in the order they were put, on the threads
// of the task arena they were put in, while the work that puts them goes on. Used by
// LibraryScanner alone.
#include "base/ThreadHandoff.h"
#include "library/ScanResult.h"

#include <oneapi/tbb/concurrent_queue.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorrata {

class OrderedStore {
public:
    using Store = std::function<void(std::vector<ScannedSong>)>;

    /**
     * `store` runs for one batch at a time, in the order of put. It must not throw: a throw on
     * the draining thread would leave the batches queued behind it unstored, with no drainer
     * left to take them.
     */
    template <class F>
        requires std::is_nothrow_invocable_v<F&, std::vector<ScannedSong>>
    explicit OrderedStore(F store) : mStore(std::move(store)) {}

    OrderedStore(const OrderedStore&) = delete;
    OrderedStore& operator=(const OrderedStore&) = delete;

    /**
     * Queues `batch` behind those put before it; run it in the arena that is to store. Where
     * the store has fallen behind by kMostPending batches, first waits until it has caught up,
     * taking a hand in the storing: the queue would otherwise come to hold the songs of a whole
     * large library.
     */
    void put(std::vector<ScannedSong> batch) {
        if (mPending.load(std::memory_order_acquire) >= kMostPending) {
            wait();
        }
        // oneTBB hands the queue's batches and the drainer's start to other threads out of the
        // thread checker's sight.
        handOver(&mStore);
        mQueue.push(std::move(batch));
        // The put that finds nothing pending starts the one drainer; a drainer that finds more
        // pending after a batch goes on, so two never store at once.
        if (mPending.fetch_add(1, std::memory_order_acq_rel) == 0) {
            mDraining.run([this] { drain(); });
        }
    }

    /** Returns once every batch put so far is stored; run it in the arena put ran in. */
    void wait() {
        mDraining.wait();
        takeOver(&mStore);
    }

private:
    static constexpr int kMostPending = 16;

    void drain() {
        do {
            takeOver(&mStore);
            std::vector<ScannedSong> batch;
            // Pushed before it was counted, so it is there.
            while (!mQueue.try_pop(batch)) {
            }
            mStore(std::move(batch));
            handOver(&mStore);
        } while (mPending.fetch_sub(1, std::memory_order_acq_rel) > 1);
    }

    Store mStore;
    tbb::concurrent_queue<std::vector<ScannedSong>> mQueue;
    std::atomic<int> mPending = 0; // put and not yet stored
    tbb::task_group mDraining;
};

} // namespace vorrata
