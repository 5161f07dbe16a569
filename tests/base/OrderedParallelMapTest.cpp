#include "base/OrderedParallelMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

// A result that counts the live ones that own a value, and where each was destroyed.
struct Tracked {
    struct Counts {
        std::atomic<int> live{0};
        std::atomic<int> peak{0};
        std::atomic<int> freedOnCaller{0};
        std::thread::id caller = std::this_thread::get_id();
    };

    Tracked(Counts& counts, size_t value) : counts(&counts), value(value) {
        const int now = ++counts.live;
        int peak = counts.peak.load();
        while (now > peak && !counts.peak.compare_exchange_weak(peak, now)) {
        }
    }
    Tracked(Tracked&& other) noexcept
        : counts(std::exchange(other.counts, nullptr)), value(other.value) {}
    Tracked& operator=(Tracked&& other) noexcept {
        std::swap(counts, other.counts);
        std::swap(value, other.value);
        return *this;
    }
    ~Tracked() {
        if (counts != nullptr) {
            --counts->live;
            if (std::this_thread::get_id() == counts->caller) {
                ++counts->freedOnCaller;
            }
        }
    }

    Counts* counts;
    size_t value;
};

TEST(OrderedParallelMap, GivesEveryResultOnceInInputOrderWithinTheWindow) {
    struct Row {
        size_t count;
        size_t threads;
        size_t window;
        size_t claimRun;
    } rows[] = {
        {0, 3, 4, 1},     // nothing to do
        {1, 4, 8, 4},     // fewer inputs than threads
        {5, 2, 16, 4},    // all of it fits the window
        {1000, 1, 1, 1},  // one result at a time
        {1000, 4, 2, 4},  // a run longer than the window
        {1000, 3, 7, 3},  // a window that is no multiple of the run
        {5000, 8, 64, 4}, // as the scan runs
        {777, 2, 0, 1},   // the window the map picks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.count << " inputs, " << row.threads << " threads, window " << row.window
                     << ", run " << row.claimRun);
        const size_t window = row.window != 0 ? row.window : row.threads * 8;
        Tracked::Counts counts;
        std::atomic<size_t> taken{0};
        std::atomic<size_t> aheadOfWindow{0};
        std::atomic<size_t> producedOnCaller{0};
        std::atomic<size_t> producers{0};
        std::vector<size_t> seen;
        const bool all = orderedParallelMap(
            row.count, {row.threads, row.window, row.claimRun, "test:map"}, {},
            [&] {
                ++producers; // one per worker, which keeps it from input to input
                return [&](size_t i) {
                    if (i >= taken.load() + window) {
                        ++aheadOfWindow;
                    }
                    if (std::this_thread::get_id() == counts.caller) {
                        ++producedOnCaller;
                    }
                    return Tracked(counts, i * 3);
                };
            },
            [&](size_t i, Tracked& result) {
                EXPECT_EQ(result.value, i * 3);
                seen.push_back(i);
                taken = i + 1;
            });
        EXPECT_TRUE(all);
        std::vector<size_t> expected(row.count);
        for (size_t i = 0; i < row.count; ++i) {
            expected[i] = i;
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(aheadOfWindow.load(), 0u);
        EXPECT_EQ(producedOnCaller.load(), 0u);
        EXPECT_EQ(producers.load(), row.count == 0 ? 0 : row.threads);
        EXPECT_EQ(counts.live.load(), 0);
        // Produced and unconsumed results fill the window; a worker may hold one more each while
        // it swaps its new result for the one consumed a window ago.
        EXPECT_LE(counts.peak.load(), static_cast<int>(window + row.threads));
        // Only the last window's worth is left for the calling thread to free.
        EXPECT_LE(counts.freedOnCaller.load(), static_cast<int>(window));
    }
}

TEST(OrderedParallelMap, StopsGivingResultsOnceAskedTo) {
    // Asked from inside consume, and from another thread while the consumer waits for a result
    // that a worker holds back until the stop.
    for (const bool fromOtherThread : {false, true}) {
        SCOPED_TRACE(fromOtherThread ? "from another thread" : "from consume");
        std::stop_source stop;
        std::latch thirdTaken(1);
        std::jthread asker;
        if (fromOtherThread) {
            asker = std::jthread([&] {
                thirdTaken.wait();
                stop.request_stop();
            });
        }
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::vector<size_t> seen;
        const bool all = orderedParallelMap(
            100, {3, 8, 2, nullptr}, stop.get_token(),
            [&] {
                return [&](size_t i) {
                    if (i == 3) {
                        std::unique_lock lock(mutex);
                        stopped.wait(lock, stop.get_token(), [] { return false; });
                    }
                    return i;
                };
            },
            [&](size_t i, size_t& result) {
                EXPECT_EQ(result, i);
                seen.push_back(i);
                if (i == 2) {
                    if (fromOtherThread) {
                        thirdTaken.count_down();
                    } else {
                        stop.request_stop();
                    }
                }
            });
        EXPECT_FALSE(all);
        EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
    }
}

TEST(OrderedParallelMap, RethrowsTheFirstFailureAfterTheWorkersEnd) {
    struct Row {
        const char* name;
        bool inProduce;
    } rows[] = {{"produce throws", true}, {"consume throws", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> running{0};
        std::vector<size_t> seen;
        try {
            (void)orderedParallelMap(
                1000, {4, 16, 2, nullptr}, {},
                [&] {
                    return [&](size_t i) {
                        ++running;
                        if (row.inProduce && i == 40) {
                            --running;
                            throw std::runtime_error("produce 40");
                        }
                        --running;
                        return i;
                    };
                },
                [&](size_t i, size_t&) {
                    seen.push_back(i);
                    if (!row.inProduce && i == 40) {
                        throw std::runtime_error("consume 40");
                    }
                });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), row.inProduce ? "produce 40" : "consume 40");
        }
        EXPECT_EQ(running.load(), 0); // no worker is still at it
        ASSERT_FALSE(seen.empty());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], i);
        }
        if (row.inProduce) {
            EXPECT_LT(seen.back(), 40u);
        } else {
            EXPECT_EQ(seen.back(), 40u);
        }
    }
}

} // namespace
} // namespace vorrata
