#pragma once

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorrata {

/** How orderedParallelMap spreads its work. */
struct OrderedParallelMapOptions {
    /** Worker threads that produce, beside the calling thread that consumes; at least one. */
    size_t threads = 1;
    /**
     * Results that may exist at once, produced and not yet given back: a worker runs at most this
     * many inputs ahead of the consumer, which bounds the memory results hold whatever the count.
     * 0 means eight per thread.
     */
    size_t window = 0;
    /** Inputs that follow one another a worker claims at a time (at most the window). */
    size_t claimRun = 1;
    /** The workers' thread name (at most 15 characters), or none. */
    const char* threadName = nullptr;
};

namespace detail {

// The window of an ordered parallel map: results in input order, one slot per input in the
// window (the i-th input lands in slot i % window), under one mutex.
template <class Result> class OrderedWindow {
public:
    OrderedWindow(size_t count, const OrderedParallelMapOptions& options, std::stop_token stop)
        : mCount(count), mThreads(std::max<size_t>(1, options.threads)),
          mWindow(options.window != 0 ? options.window : mThreads * 8),
          mClaimRun(std::clamp<size_t>(options.claimRun, 1, mWindow)),
          mBatch(std::max<size_t>(1, mWindow / 2)), mSlots(mWindow), mStop(std::move(stop)),
          mHaltOnStop(mStop, Halt{mHalt}), mHalted(mHalt.get_token()) {}
    OrderedWindow(const OrderedWindow&) = delete;
    OrderedWindow& operator=(const OrderedWindow&) = delete;

    [[nodiscard]] size_t threads() const { return mThreads; }

    /** A worker's life: claims runs of inputs and produces them until none is left. */
    template <class MakeProducer> void work(MakeProducer& makeProducer, const char* threadName) {
        if (threadName != nullptr) {
            ::pthread_setname_np(::pthread_self(), threadName);
        }
        try {
            auto produce = makeProducer();
            size_t claim = 0;
            size_t claimEnd = 0;
            while (claimRun(claim, claimEnd)) {
                for (; claim < claimEnd; ++claim) {
                    std::optional<Result> made(std::in_place, produce(claim));
                    put(claim, made);
                    made.reset(); // the result consumed a window ago, freed here
                }
            }
        } catch (...) {
            fail();
        }
    }

    /** The consumer's next result, in input order; null once halted. */
    Result* awaitNext() {
        Slot& slot = mSlots[mConsumed % mWindow];
        std::unique_lock lock(mMutex);
        if (!slot.done) {
            mConsumerWaits = true;
            lock.unlock();
            mSpace.notify_all(); // no worker may be left waiting for what was consumed
            lock.lock();
            (void)mReadable.wait(lock, mHalted, [&] { return consumerMayGo(); });
            mConsumerWaits = false;
        }
        // No worker touches a done slot until it is given back.
        return halted() ? nullptr : &*slot.result;
    }

    /** Gives the slot of the result awaitNext gave back to the workers. */
    void giveBack() {
        {
            std::lock_guard lock(mMutex);
            mSlots[mConsumed % mWindow].done = false;
            --mReady;
            ++mConsumed;
        }
        if (mConsumed % mBatch == 0) {
            mSpace.notify_all();
        }
    }

    /** Keeps the exception being handled, unless one came first, and halts. */
    void fail() {
        {
            std::lock_guard lock(mMutex);
            if (!mFailure) {
                mFailure = std::current_exception();
            }
        }
        halt();
    }

    void halt() { mHalt.request_stop(); }

    /** Once every worker has ended. */
    void rethrowFailure() const {
        if (mFailure) {
            std::rethrow_exception(mFailure);
        }
    }

private:
    struct Slot {
        std::optional<Result> result;
        bool done = false;
    };
    struct Halt {
        std::stop_source& source;
        void operator()() const { source.request_stop(); }
    };

    // Waits for room in the window and claims the next run of inputs; false when none is left
    // or the map is halted.
    bool claimRun(size_t& claim, size_t& claimEnd) {
        std::unique_lock lock(mMutex);
        mSpace.wait(lock, mHalted, [&] { return mNext >= mCount || mNext < mConsumed + mWindow; });
        if (halted() || mNext >= mCount) {
            return false;
        }
        claim = mNext;
        mNext = std::min({mNext + mClaimRun, mCount, mConsumed + mWindow});
        claimEnd = mNext;
        return true;
    }

    // Puts a produced result in its slot and takes back what the slot held, to be freed by
    // the caller.
    void put(size_t index, std::optional<Result>& made) {
        bool wake = false;
        {
            std::lock_guard lock(mMutex);
            Slot& slot = mSlots[index % mWindow];
            slot.result.swap(made);
            slot.done = true;
            ++mReady;
            wake = mConsumerWaits && consumerMayGo();
        }
        if (wake) {
            mReadable.notify_one();
        }
    }

    // The caller's stop counts from the moment it is asked for, before its callbacks have run.
    bool halted() const { return mHalted.stop_requested() || mStop.stop_requested(); }

    bool consumerMayGo() const {
        return mSlots[mConsumed % mWindow].done && mReady >= std::min(mBatch, mCount - mConsumed);
    }

    const size_t mCount;
    const size_t mThreads;
    const size_t mWindow;
    const size_t mClaimRun;
    const size_t mBatch;
    std::mutex mMutex; // guards all below but what a done slot holds
    std::condition_variable_any mReadable;
    std::condition_variable_any mSpace;
    std::vector<Slot> mSlots;
    size_t mNext = 0;            // the first input not yet claimed
    size_t mConsumed = 0;        // inputs given to the consumer and given back
    size_t mReady = 0;           // slots done and not yet given back
    bool mConsumerWaits = false; // the consumer sleeps until consumerMayGo() holds
    std::exception_ptr mFailure;
    std::stop_source mHalt;
    const std::stop_token mStop;
    std::stop_callback<Halt> mHaltOnStop;
    const std::stop_token mHalted;
};

} // namespace detail

/**
 * Runs `produce(i)` (whose result is movable and swappable) for every i in [0, count) on worker
 * threads and hands each result to `consume(i, result&)` on the calling thread, strictly in input
 * order, each exactly once. Each worker gets its `produce` from `makeProducer()`, called once on
 * the worker's own thread, so a worker may keep what it learns from one input for the next.
 *
 * Waking a thread costs far more than consuming a result, and on a busy machine a woken thread
 * may wait long for a processor: the consumer, once it has had to wait, sleeps until half the
 * window is ready (or all that is left), and waiting workers are woken each time it has
 * consumed that many.
 *
 * A result is destroyed on the worker whose next result takes its place in the window (after
 * `consume` has had it), so what a worker allocated is mostly freed on that worker; only the
 * last window's worth is destroyed on the calling thread.
 *
 * Returns true when every input was consumed; false when `stop` was requested first (the
 * workers then claim nothing more, and the call returns once they have finished the inputs
 * they hold). When `makeProducer`, `produce` or `consume` throws, the rest is given up and the
 * first exception is rethrown on the calling thread once every worker has ended.
 */
template <class MakeProducer, class Consume>
bool orderedParallelMap(size_t count, OrderedParallelMapOptions options, std::stop_token stop,
                        MakeProducer&& makeProducer, Consume&& consume) {
    using Produce = std::decay_t<std::invoke_result_t<MakeProducer&>>;
    using Result = std::decay_t<std::invoke_result_t<Produce&, size_t>>;
    if (count == 0) {
        return true;
    }
    detail::OrderedWindow<Result> window(count, options, std::move(stop));
    bool all = true;
    {
        // Halted and joined before the window goes, however this block is left.
        struct Workers {
            detail::OrderedWindow<Result>& window;
            std::vector<std::jthread> threads;
            ~Workers() {
                window.halt();
                threads.clear(); // joins
            }
        } workers{window, {}};
        workers.threads.reserve(window.threads());
        for (size_t i = 0; i < window.threads(); ++i) {
            workers.threads.emplace_back([&] { window.work(makeProducer, options.threadName); });
        }
        try {
            for (size_t index = 0; index < count; ++index) {
                Result* result = window.awaitNext();
                if (result == nullptr) {
                    all = false;
                    break;
                }
                consume(index, *result);
                window.giveBack();
            }
        } catch (...) {
            window.fail();
        }
    }
    window.rethrowFailure();
    return all;
}

} // namespace vorrata
