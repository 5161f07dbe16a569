/*
 * Checks the pile of covers drawn for a playlist: a text id is hashed to a seed, the seed drives a
 * random generator, and layout uses that to place sleeves bottom to top on fixed slots. The same
 * id must give the same pile each time, so the hash and the generator are pinned to known values,
 * and the layout's order of draws is checked as well. The rest covers the slots for each count,
 * the spread of covers, the single cover and the share of a sleeve that lies in view.
 */
#include "library/CoverPile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace vorrata {
namespace {

// Finds each sleeve's slot by comparing centres exactly, which works as long as layout copies them
// from kSlots unchanged. A centre that matches none gives the index just past the last slot, so
// the comparison with the expected list fails.
std::vector<int> slotsOf(const std::vector<CoverPile::Sleeve>& sleeves) {
    std::vector<int> slots;
    for (const auto& sleeve : sleeves) {
        const auto found =
            std::find_if(CoverPile::kSlots.begin(), CoverPile::kSlots.end(), [&](const auto& s) {
                return s.centerX == sleeve.centerX && s.centerY == sleeve.centerY;
            });
        slots.push_back(static_cast<int>(found - CoverPile::kSlots.begin()));
    }
    return slots;
}

// The value for empty text is the FNV-1a starting value itself, as no byte has been mixed in.
TEST(CoverPile, SeedIsFnv1a64OfTheUtf8Bytes) {
    static constexpr struct {
        const char* text;
        uint64_t hash;
    } rows[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CoverPile::seed(row.text), row.hash);
    }
    EXPECT_NE(CoverPile::seed("playlist-a"), CoverPile::seed("playlist-b"));
}

TEST(CoverPile, RandomIsSplitMix64) {
    CoverPile::Random random(0);
    for (uint64_t expected : {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL,
                              0xf88bb8a8724c81ecULL, 0x1b39896a51a8749bULL}) {
        EXPECT_EQ(random.next(), expected);
    }
    CoverPile::Random unit(0);
    // One draw of 64 bits loses its low 11, and the other 53, as many as a double holds exactly,
    // are scaled by 2^-53. The result is at least 0 and below 1.
    EXPECT_EQ(unit.nextUnit(), static_cast<double>(0xe220a8397b1dcdafULL >> 11) * 0x1.0p-53);
}

TEST(CoverPile, CountsUseTheirSlotsAndSide) {
    // Fewer covers get fewer slots and larger sleeves: two covers have a side of 2.05 * 0.345 =
    // 0.70725. From 12 covers on all 16 slots are used at the plain side of 0.345.
    static const struct {
        int count;
        std::vector<int> slots;
        double side;
    } rows[] = {
        {2, {10, 15}, 2.05 * 0.345},
        {7, {0, 8, 9, 10, 11, 14, 15}, 1.98 * 0.345},
        {11, {0, 1, 6, 7, 8, 9, 10, 11, 13, 14, 15}, 1.58 * 0.345},
        {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0.345},
        {40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0.345},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        const auto sleeves = CoverPile::layout(row.count, CoverPile::seed("pl"));
        EXPECT_EQ(slotsOf(sleeves), row.slots);
        for (const auto& sleeve : sleeves) {
            EXPECT_DOUBLE_EQ(sleeve.side, row.side);
            EXPECT_GE(sleeve.wearPhase, 0);
            EXPECT_LT(sleeve.wearPhase, 1);
        }
        // Bottom to top, evenly; slot 15 with cover 0 last.
        EXPECT_EQ(sleeves.front().depth, 1);
        EXPECT_EQ(sleeves.back().depth, 0);
        EXPECT_EQ(sleeves.back().index, 0);
        for (size_t i = 1; i < sleeves.size(); ++i) {
            // Seven sleeves lie 1/6 apart, from 1 at the bottom to 0 on top. Each row has at least
            // two sleeves, so the divisor is not zero.
            EXPECT_NEAR(sleeves[i - 1].depth - sleeves[i].depth, 1.0 / (sleeves.size() - 1), 1e-12);
        }
    }
}

TEST(CoverPile, CoversSpreadOverTheShuffledSlots) {
    // Two covers: the shuffle of one movable slot draws nothing, so slot 10 shows cover 1 and
    // the first draw goes to the first sleeve's wear.
    const auto two = CoverPile::layout(2, 0);
    EXPECT_EQ(two[0].index, 1);
    CoverPile::Random fresh(0);
    // A fresh generator with the same seed gives the first draw, so one more draw in the shuffle
    // would show up here.
    EXPECT_EQ(two[0].wearPhase, fresh.nextUnit());

    // Fewer than 12: every cover once.
    std::multiset<int> seven;
    // The order depends on the seed, so the indexes are compared as a multiset, which ignores
    // order but still counts repeats.
    for (const auto& sleeve : CoverPile::layout(7, 99)) {
        seven.insert(sleeve.index);
    }
    EXPECT_EQ(seven, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6}));

    // 12: covers 1..11, 0, 1..3 over the 15 movable slots, and 0 on top.
    std::multiset<int> twelve;
    for (const auto& sleeve : CoverPile::layout(12, 99)) {
        twelve.insert(sleeve.index);
    }
    EXPECT_EQ(twelve, (std::multiset<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // More than 16: only covers 0 to 15.
    std::set<int> many;
    for (const auto& sleeve : CoverPile::layout(40, 99)) {
        many.insert(sleeve.index);
    }
    // Sixteen sleeves with 16 different indexes leave no room for a repeat.
    EXPECT_EQ(many.size(), 16u);
    EXPECT_EQ(*many.rbegin(), 15);
}

TEST(CoverPile, TheSameIdGivesTheSamePileBitForBit) {
    for (int count : {1, 2, 7, 12, 16}) {
        SCOPED_TRACE(count);
        const auto a = CoverPile::layout(count, CoverPile::seed("9b0c-playlist"));
        const auto b = CoverPile::layout(count, CoverPile::seed("9b0c-playlist"));
        ASSERT_EQ(a.size(), b.size());
        // Comparing raw bytes is stricter than ==, which would take 0.0 and -0.0 as equal. The
        // sizes are asserted first to keep the read in range.
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(CoverPile::Sleeve)));
    }
    EXPECT_NE(CoverPile::layout(12, CoverPile::seed("id-a")),
              CoverPile::layout(12, CoverPile::seed("id-b")));
}

TEST(CoverPile, OneCoverLiesNearTheCentreAndNoneGiveNothing) {
    EXPECT_TRUE(CoverPile::layout(0, 1).empty());
    EXPECT_TRUE(CoverPile::layout(-3, 1).empty());
    // The smallest seed, the largest and two others: the bounds below must hold whatever is drawn.
    for (const uint64_t seed : std::vector<uint64_t>{0, 1, ~uint64_t{0}, CoverPile::seed("x")}) {
        const auto one = CoverPile::layout(1, seed);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].index, 0);
        EXPECT_GE(one[0].centerX, 0.48);
        EXPECT_LE(one[0].centerX, 0.52);
        EXPECT_GE(one[0].centerY, 0.48);
        EXPECT_LE(one[0].centerY, 0.52);
        EXPECT_EQ(one[0].side, 0.72);
        EXPECT_GE(one[0].rotation, -3);
        EXPECT_LE(one[0].rotation, 3);
        EXPECT_EQ(one[0].depth, 0);
    }
}

TEST(CoverPile, VisibleFraction) {
    EXPECT_DOUBLE_EQ(CoverPile::visibleFraction(0.5, 0.5, 0.345), 1);
    // This sleeve reaches from 0.8473 to 1.1923 downwards, so 0.1527 of its 0.345 is in view,
    // about 0.44; across, it lies wholly inside.
    const double slot4 = CoverPile::visibleFraction(0.7232, 1.0198, 0.345);
    EXPECT_LT(slot4, 0.5);
    EXPECT_GT(slot4, 0.4);
    EXPECT_DOUBLE_EQ(CoverPile::visibleFraction(0, 0.5, 0.4), 0.5);
    EXPECT_EQ(CoverPile::visibleFraction(3, 0.5, 0.4), 0);
    // A side of zero gives 0 and not the NaN of 0 / 0.
    EXPECT_EQ(CoverPile::visibleFraction(0.5, 0.5, 0), 0);
}

} // namespace
} // namespace vorrata
