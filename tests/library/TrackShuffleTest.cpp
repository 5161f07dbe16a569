/*
 * Checks the weighted shuffle of a queue, in which favourites may come back while other entries
 * play once, and the random source behind it. The shuffle takes one flag per queue position and
 * returns positions, so an order can be longer than the queue. Since its output is random, most
 * tests check rules that must hold for every order, through one shared helper run over many seeds.
 * Seeded generators keep those runs repeatable.
 */
#include "library/RandomSource.h"
#include "library/Track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace vorrata {
namespace {

// Positions must be below count, as they are not checked here.
std::vector<bool> flags(size_t count, std::initializer_list<size_t> favourites) {
    std::vector<bool> result(count, false);
    for (const size_t position : favourites) {
        result[position] = true;
    }
    return result;
}

/** Checks every promise the weighted shuffle makes about one of its orders. */
void expectValidOrder(const std::vector<bool>& favorites, std::optional<int64_t> pinned,
                      const std::vector<int64_t>& order) {
    const auto n = static_cast<int64_t>(favorites.size());
    // Maps each position to the places where it plays, in rising order because the order is walked
    // from front to back.
    std::map<int64_t, std::vector<size_t>> seenAt;
    for (size_t index = 0; index < order.size(); ++index) {
        // A failed ASSERT in this helper leaves the helper alone, not the calling test, so a
        // caller that loops has to look at HasFailure itself.
        ASSERT_GE(order[index], 0);
        ASSERT_LT(order[index], n);
        seenAt[order[index]].push_back(index);
    }
    // The place of the last non-favourite in the order. It stays 0 when there is none, and the
    // final loop then allows no repeats at all.
    size_t lastOther = 0;
    for (int64_t position = 0; position < n; ++position) {
        // Indexing the map adds an empty list for a position that never played, which the next
        // line then reports.
        const auto& at = seenAt[position];
        ASSERT_FALSE(at.empty()) << "position " << position << " never plays";
        if (!favorites[static_cast<size_t>(position)]) {
            EXPECT_EQ(at.size(), 1u) << "non-favourite " << position << " repeats";
            lastOther = std::max(lastOther, at.front());
        }
        for (size_t k = 1; k < at.size(); ++k) {
            // Counts the entries between two plays. A favourite at 0 may return at 51 at the
            // earliest, as 51 - 0 - 1 = 50. The places rise, so the unsigned subtraction cannot
            // wrap.
            EXPECT_GE(at[k] - at[k - 1] - 1, 50u) << "favourite " << position << " back too soon";
        }
    }
    if (pinned) {
        EXPECT_EQ(order.front(), *pinned);
    }
    // Once the non-favourites are used up, only first plays of favourites may follow.
    for (size_t index = lastOther + 1; index < order.size(); ++index) {
        EXPECT_EQ(seenAt[order[index]].front(), index) << "repeat after the others ran out";
    }
}

TEST(TrackShuffle, EmptyQueueGivesEmptyOrder) {
    auto random = makeSeededRandom(1);
    EXPECT_TRUE(Track::shuffled({}, 0, false, *random).empty());
    EXPECT_TRUE(Track::shuffled({}, 0, true, *random).empty());
}

TEST(TrackShuffle, WithoutOrWithOnlyFavouritesItIsAPermutation) {
    static const struct {
        const char* name;
        std::vector<bool> favorites;
        int64_t start;
        bool randomStart;
        std::optional<int64_t> first;
    } rows[] = {
        {"no favourites, pinned", std::vector<bool>(40, false), 7, false, 7},
        {"only favourites, pinned", std::vector<bool>(40, true), 39, false, 39},
        {"no favourites, random start", std::vector<bool>(40, false), 7, true, std::nullopt},
        {"start below 0", std::vector<bool>(40, false), -1, false, std::nullopt},
        {"start beyond the end", std::vector<bool>(40, true), 40, false, std::nullopt},
        {"one entry", std::vector<bool>(1, false), 0, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto random = makeSeededRandom(42);
        const auto order = Track::shuffled(row.favorites, row.start, row.randomStart, *random);
        std::vector<int64_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int64_t> all(row.favorites.size());
        std::iota(all.begin(), all.end(), 0);
        // Sorted, the order must equal 0 to n - 1, which proves that each position plays exactly
        // once.
        EXPECT_EQ(sorted, all);
        if (row.first) {
            EXPECT_EQ(order.front(), *row.first);
        }
    }
}

TEST(TrackShuffle, KeepsItsPromisesOverManySeeds) {
    static const struct {
        const char* name;
        std::vector<bool> favorites;
        int64_t start;
        bool randomStart;
    } rows[] = {
        {"one favourite among 200", flags(201, {100}), 0, true},
        {"pinned non-favourite", flags(201, {3, 50, 150}), 7, false},
        {"pinned favourite", flags(201, {3, 50, 150}), 50, false},
        {"pinned only favourite", flags(120, {0}), 0, false},
        {"half favourites",
         [] {
             std::vector<bool> f(300);
             // Marks the even positions, 150 of 300.
             for (size_t i = 0; i < f.size(); i += 2)
                 f[i] = true;
             return f;
         }(),
         0, true},
        {"few others",
         flags(60, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                    40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58}),
         59, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint64_t seed = 0; seed < 50; ++seed) {
            SCOPED_TRACE(seed);
            auto random = makeSeededRandom(seed);
            const auto order = Track::shuffled(row.favorites, row.start, row.randomStart, *random);
            const bool pinnedStart = !row.randomStart;
            expectValidOrder(row.favorites, pinnedStart ? std::optional(row.start) : std::nullopt,
                             order);
            if (!pinnedStart) {
                EXPECT_TRUE(row.favorites[static_cast<size_t>(order.front())])
                    << "without a pinned start a favourite opens the order";
            }
            // Stops at the first bad seed, also after a fatal failure inside the helper, so one
            // fault is not reported for each remaining seed.
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(TrackShuffle, PinnedFavouriteSitsOutTheFirstPass) {
    // Two favourites: the pinned one may only come back after the other has played in the
    // first pass and a new pass began.
    const auto favorites = flags(400, {0, 200});
    for (uint64_t seed = 0; seed < 30; ++seed) {
        auto random = makeSeededRandom(seed);
        const auto order = Track::shuffled(favorites, 0, false, *random);
        const auto other = std::find(order.begin(), order.end(), 200);
        // If 200 were missing, other would be the end and the search below would cover the whole
        // order.
        ASSERT_NE(other, order.end());
        // The search starts after the pinned play at the front and ends before other, so getting
        // other back means that 0 did not play in between.
        EXPECT_EQ(std::find(order.begin() + 1, other, 0), other) << "seed " << seed;
    }
}

TEST(TrackShuffle, SystemGeneratorKeepsThePromisesToo) {
    const auto favorites = flags(150, {10, 20});
    // No generator is passed, so there is no seed to replay and just the general rules can be
    // checked.
    expectValidOrder(favorites, 5, Track::shuffled(favorites, 5, false));
}

TEST(TrackShuffle, SameSeedSameOrder) {
    const auto favorites = flags(201, {100});
    // Two generators with the same seed are needed, because a shuffle draws from its generator and
    // leaves it in a different state.
    auto first = makeSeededRandom(7);
    auto again = makeSeededRandom(7);
    auto other = makeSeededRandom(8);
    const auto order = Track::shuffled(favorites, 0, true, *first);
    EXPECT_EQ(order, Track::shuffled(favorites, 0, true, *again));
    EXPECT_NE(order, Track::shuffled(favorites, 0, true, *other));
}

TEST(TrackShuffle, ShareNeverFallsBelowAThird) {
    // One favourite in 1000: with its own share (1/1000) it would hardly ever repeat; with
    // the floor it is tried every third step once 50 entries have passed, so it comes back
    // roughly every 53 entries.
    const auto favorites = flags(1000, {500});
    size_t plays = 0;
    for (uint64_t seed = 0; seed < 20; ++seed) {
        auto random = makeSeededRandom(seed);
        const auto order = Track::shuffled(favorites, 0, true, *random);
        plays += static_cast<size_t>(std::count(order.begin(), order.end(), 500));
    }
    // A return about every 53 entries gives roughly 19 plays in an order of a little over 1000, or
    // about 380 over 20 seeds. The limits of 300 and 400 leave room for chance on both sides.
    EXPECT_GT(plays, 20u * 15u);
    EXPECT_LT(plays, 20u * 20u);
}

TEST(RandomSource, DrawsAreInRangeAndUnbiased) {
    auto random = makeSeededRandom(3);
    std::vector<int> counts(3);
    for (int i = 0; i < 30000; ++i) {
        const uint64_t value = random->below(3);
        // Also keeps the index into the three counters within bounds.
        ASSERT_LT(value, 3u);
        ++counts[value];
    }
    for (const int count : counts) {
        // Each value is expected 10000 times with a standard deviation of about 82, so 400 is
        // nearly five deviations, and the fixed seed makes the outcome repeatable.
        EXPECT_NEAR(count, 10000, 400);
    }
    for (int i = 0; i < 1000; ++i) {
        const double real = random->unitReal();
        ASSERT_GE(real, 0.0);
        ASSERT_LT(real, 1.0);
    }
    // An empty range has no valid draw, so 0 is returned for it, the same as for a range of one.
    EXPECT_EQ(random->below(0), 0u);
    EXPECT_EQ(random->below(1), 0u);
}

} // namespace
} // namespace vorrata
