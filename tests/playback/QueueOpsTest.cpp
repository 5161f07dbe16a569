/*
 * Checks the index arithmetic for stepping forwards and backwards through a queue, and the making
 * of shuffled orders. The stepping tests are tables of position, count, repeat mode and expected
 * index, with nullopt as a result of its own. The shuffle tests draw from seeded generators, so
 * they check properties of many orders: a fixed or varying first entry, no lost or repeated index,
 * and even frequencies.
 */
#include "playback/QueueOps.h"

#include "library/RandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <map>
#include <set>

namespace vorrata {
namespace {

using std::nullopt;

// An out-of-range position is clamped before the repeat mode applies: 7 of 5 counts as 4, which
// wraps to 0 under repeat all and ends with nullopt under repeat off. Repeat one holds the track
// only when the user flag is false; otherwise it steps and wraps as repeat all does.
TEST(QueueOps, NextIndex) {
    struct Row {
        const char* name;
        int64_t current, count;
        RepeatMode repeat;
        bool user;
        std::optional<int64_t> next;
    } rows[] = {
        {"below 0 counts as 0", -1, 5, RepeatMode::Off, false, 1},
        {"past the end counts as last, repeat all wraps", 7, 5, RepeatMode::All, false, 0},
        {"past the end, repeat off ends", 7, 5, RepeatMode::Off, false, nullopt},
        {"repeat one replays when the track ended", 2, 5, RepeatMode::One, false, 2},
        {"repeat one moves on when the user asks", 2, 5, RepeatMode::One, true, 3},
        {"repeat one wraps when the user asks at the end", 4, 5, RepeatMode::One, true, 0},
        {"last track, repeat off", 4, 5, RepeatMode::Off, true, nullopt},
        {"empty queue", 0, 0, RepeatMode::All, false, nullopt},
        {"plain step", 1, 5, RepeatMode::Off, false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QueueOps::nextIndex(row.current, row.count, row.repeat, row.user), row.next);
    }
}

TEST(QueueOps, PreviousIndex) {
    struct Row {
        const char* name;
        int64_t current, count;
        RepeatMode repeat;
        double played;
        std::optional<int64_t> previous;
    } rows[] = {
        {"exactly 3 s played goes back", 3, 5, RepeatMode::Off, 3.0, 2},
        {"more than 3 s restarts", 3, 5, RepeatMode::Off, 3.01, nullopt},
        {"first track, repeat all wraps", 0, 5, RepeatMode::All, 0, 4},
        {"first track, repeat one stays", 0, 5, RepeatMode::One, 0, 0},
        {"first track, repeat off stays", 0, 5, RepeatMode::Off, 0, 0},
        {"empty queue", 3, 0, RepeatMode::All, 10, 0},
        {"past the end counts as last", 9, 5, RepeatMode::Off, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QueueOps::previousIndex(row.current, row.count, row.repeat, row.played),
                  row.previous);
    }
}

// Takes the order by value because it sorts it. Comparing with 0 to count - 1 rejects a duplicate,
// a gap and a wrong length alike; count must not be negative.
bool isPermutation(std::vector<int64_t> order, int64_t count) {
    std::sort(order.begin(), order.end());
    std::vector<int64_t> all(static_cast<size_t>(count));
    std::iota(all.begin(), all.end(), int64_t{0});
    return order == all;
}

TEST(QueueOps, ShuffledOrderStartsWhereAskedAndIsAPermutation) {
    auto random = makeSeededRandom(42);
    EXPECT_TRUE(QueueOps::shuffledOrder(0, 0, false, *random).empty());
    EXPECT_EQ(QueueOps::shuffledOrder(1, 0, false, *random), std::vector<int64_t>{0});
    for (int round = 0; round < 50; ++round) {
        auto order = QueueOps::shuffledOrder(5, 2, false, *random);
        ASSERT_EQ(order.front(), 2);
        ASSERT_TRUE(isPermutation(order, 5));
    }
    struct Row {
        const char* name;
        int64_t start;
        bool randomStart;
    } wholeRandom[] = {
        {"negative start", -1, false}, {"start past the end", 7, false}, {"random start", 2, true}};
    // Each row must give up the fixed start: an index outside 0 to 4, or the flag overriding a
    // valid 2. With 200 fair rounds, the chance of one given index never coming first is 0.8 to
    // the power 200, about 4e-20.
    for (const auto& row : wholeRandom) {
        SCOPED_TRACE(row.name);
        std::set<int64_t> firsts;
        for (int round = 0; round < 200; ++round) {
            auto order = QueueOps::shuffledOrder(5, row.start, row.randomStart, *random);
            ASSERT_TRUE(isPermutation(order, 5));
            firsts.insert(order.front());
        }
        EXPECT_EQ(firsts.size(), 5u) << "every position should come first sometimes";
    }
}

// Fisher–Yates with unbiased draws: every one of the 24 orders of 4 items about equally
// often. An off-by-one in the draw range skews or removes some orders.
TEST(QueueOps, ShuffleIsUniform) {
    auto random = makeSeededRandom(7);
    std::map<std::vector<int64_t>, int> seen;
    const int rounds = 24000;
    for (int i = 0; i < rounds; ++i) {
        seen[QueueOps::shuffledOrder(4, -1, true, *random)]++;
    }
    // An order that never came up has no map entry, so the loop below could not notice it; the
    // size check does.
    ASSERT_EQ(seen.size(), 24u);
    for (const auto& [order, n] : seen) {
        // The expected count is 1000 with a standard deviation of about 31, so 150 allows nearly
        // five deviations.
        EXPECT_NEAR(n, rounds / 24, 150);
    }
}

} // namespace
} // namespace vorrata
