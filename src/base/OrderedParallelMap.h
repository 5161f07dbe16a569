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
    const size_t threads = std::max<size_t>(1, options.threads);
    const size_t window = options.window != 0 ? options.window : threads * 8;
    const size_t claimRun = std::clamp<size_t>(options.claimRun, 1, window);
    const size_t batch = std::max<size_t>(1, window / 2);

    struct Slot {
        std::optional<Result> result;
        bool done = false;
    };
    std::vector<Slot> slots(window);
    std::mutex mutex; // guards all below but what a done slot holds
    std::condition_variable_any readable;
    std::condition_variable_any space;
    size_t next = 0;            // the first input not yet claimed
    size_t consumed = 0;        // inputs given to consume
    size_t ready = 0;           // slots done and not yet consumed
    bool consumerWaits = false; // the consumer sleeps until consumerMayGo() holds
    std::exception_ptr failure;
    std::stop_source halt;
    std::stop_callback haltOnStop(stop, [&] { halt.request_stop(); });
    const std::stop_token halted = halt.get_token();

    auto consumerMayGo = [&] {
        return slots[consumed % window].done && ready >= std::min(batch, count - consumed);
    };
    auto fail = [&] {
        {
            std::lock_guard lock(mutex);
            if (!failure) {
                failure = std::current_exception();
            }
        }
        halt.request_stop();
    };

    auto work = [&] {
        if (options.threadName != nullptr) {
            ::pthread_setname_np(::pthread_self(), options.threadName);
        }
        try {
            Produce produce = makeProducer();
            for (;;) {
                size_t claim = 0;
                size_t claimEnd = 0;
                {
                    std::unique_lock lock(mutex);
                    space.wait(lock, halted,
                               [&] { return next >= count || next < consumed + window; });
                    if (halted.stop_requested() || next >= count) {
                        return;
                    }
                    claim = next;
                    next = std::min({next + claimRun, count, consumed + window});
                    claimEnd = next;
                }
                for (; claim < claimEnd; ++claim) {
                    std::optional<Result> made(std::in_place, produce(claim));
                    bool wake = false;
                    {
                        std::lock_guard lock(mutex);
                        Slot& slot = slots[claim % window];
                        slot.result.swap(made);
                        slot.done = true;
                        ++ready;
                        wake = consumerWaits && consumerMayGo();
                    }
                    if (wake) {
                        readable.notify_one();
                    }
                    made.reset(); // the result consumed a window ago, freed here
                }
            }
        } catch (...) {
            fail();
        }
    };

    bool all = true;
    {
        // Declared after what the workers use, so they are stopped and joined first.
        struct Workers {
            std::stop_source& halt;
            std::vector<std::jthread> threads;
            ~Workers() {
                halt.request_stop();
                threads.clear(); // joins
            }
        } workers{halt, {}};
        workers.threads.reserve(threads);
        for (size_t i = 0; i < threads; ++i) {
            workers.threads.emplace_back(work);
        }
        try {
            for (size_t index = 0; index < count; ++index) {
                Slot& slot = slots[index % window];
                {
                    std::unique_lock lock(mutex);
                    if (!slot.done) {
                        consumerWaits = true;
                        lock.unlock();
                        space.notify_all(); // no worker may be left waiting for what was consumed
                        lock.lock();
                        (void)readable.wait(lock, halted, consumerMayGo);
                        consumerWaits = false;
                    }
                    if (halted.stop_requested()) {
                        all = false;
                        break;
                    }
                }
                // No worker touches a done slot until it is given back.
                consume(index, *slot.result);
                {
                    std::lock_guard lock(mutex);
                    slot.done = false;
                    --ready;
                    consumed = index + 1;
                }
                if (consumed % batch == 0) {
                    space.notify_all();
                }
            }
        } catch (...) {
            fail();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return all;
}

} // namespace vorrata
