/*
 * Checks the handoff rules as pure functions: the time, the library and the handled session are
 * passed in, so no clock, socket or event loop is needed. A received session is first judged on
 * whether it may be offered, then turned into an offer that describes it, and on acceptance into a
 * plan of what to play. Offer and plan start from the same session and library, so the second
 * table checks them side by side. Much of the input lies at limits: exact ages, indexes outside
 * the queue and times at the ends of the 64-bit range.
 */
#include "sync/HandoffPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// Serves as both the current time and the helper's session timestamp, so a session has age 0
// unless a row changes it.
constexpr int64_t kNow = 1'800'000'000'000;
constexpr auto kMin = std::numeric_limits<int64_t>::min();
constexpr auto kMax = std::numeric_limits<int64_t>::max();

Track track(const std::string& id) {
    Track t{};
    t.id = id;
    t.title = "Title " + id;
    return t;
}

// Builds the local library. An id given twice is kept once, since a queue's duplicates are counted
// in the queue and not here.
SongsById songs(const std::vector<std::string>& ids) {
    SongsById map;
    for (const auto& id : ids) {
        map.emplace(id, track(id));
    }
    return map;
}

// The queue is optional because an absent queue and an empty one are separate cases. The id is
// fixed at "S1", which the handled rows rely on, and the position of 95,000 ms is easy to tell
// from a restart at 0.
PlaybackSessionDto session(std::optional<std::vector<std::string>> queue, int64_t index = 0,
                           int64_t positionMs = 95'000) {
    PlaybackSessionDto s;
    s.sessionId = "S1";
    s.queue = std::move(queue);
    s.index = index;
    s.positionMs = positionMs;
    s.timestamp = kNow;
    return s;
}

// Apart from the first, the rows change one thing in a fresh, playable session, so a refusal has a
// single cause. The away window is open until its end but not at it: an end of `kNow` allows the
// offer, `kNow + 1` does not. The age limit is inclusive, and a timestamp in the future counts as
// young.
TEST(HandoffPolicy, ShouldOfferBoundaries) {
    struct Row {
        const char* name;
        std::optional<std::vector<std::string>> queue;
        int64_t timestamp;
        std::optional<std::string> handled;
        int64_t awayUntil;
        bool offered;
    };
    const std::vector<std::string> q{"a"};
    const Row rows[] = {
        {"fresh", q, kNow, std::nullopt, 0, true},
        {"no queue", std::nullopt, kNow, std::nullopt, 0, false},
        {"empty queue", std::vector<std::string>{}, kNow, std::nullopt, 0, false},
        {"away window ends now", q, kNow, std::nullopt, kNow, true},
        {"away window ends in 1 ms", q, kNow, std::nullopt, kNow + 1, false},
        {"away window ended 1 ms ago", q, kNow, std::nullopt, kNow - 1, true},
        {"age 21,600,000", q, kNow - 21'600'000, std::nullopt, 0, true},
        {"age 21,600,001", q, kNow - 21'600'001, std::nullopt, 0, false},
        {"from the future", q, kNow + 3'600'000, std::nullopt, 0, true},
        {"timestamp 0", q, 0, std::nullopt, 0, false},
        {"handled", q, kNow, "S1", 0, false},
        {"another handled", q, kNow, "S0", 0, true},
        {"timestamp INT64_MIN", q, kMin, std::nullopt, 0, false},
        {"timestamp INT64_MAX", q, kMax, std::nullopt, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = session(row.queue);
        s.timestamp = row.timestamp;
        EXPECT_EQ(HandoffPolicy::shouldOffer(s, kNow, row.handled, row.awayUntil), row.offered);
    }
    // Clock values at the ends of the range: an age that does not fit counts as too old,
    // either way round.
    auto s = session(q);
    // The age would be `kMax - kMin`, which does not fit in 64 bits. Plain subtraction would be
    // undefined here, so the rule has to settle such a pair without it.
    s.timestamp = kMin;
    EXPECT_FALSE(HandoffPolicy::shouldOffer(s, kMax, std::nullopt, 0));
    s.timestamp = kMax;
    // The window end is `kMin` too, so the window is already over and the refusal can come only
    // from the age.
    EXPECT_FALSE(HandoffPolicy::shouldOffer(s, kMin, std::nullopt, kMin));
    // `kMin - (-1)` is `kMin + 1`, which just fits. The age is negative, so the session lies in
    // the future and is offered.
    s.timestamp = -1;
    EXPECT_TRUE(HandoffPolicy::shouldOffer(s, kMin, std::nullopt, kMin));
}

TEST(HandoffPolicy, OffersAndPlans) {
    // Pairs a session with the songs found here and states both results. -1 as the total and an
    // empty track list are the marks for no offer and no plan.
    struct Row {
        const char* name;
        std::optional<std::vector<std::string>> queue;
        int64_t index;
        std::vector<std::string> here;
        // Expected offer (none when total is -1).
        int64_t total;
        int64_t available;
        // The current song, empty when the library lacks it or the index lies outside the queue.
        // The offer itself can still exist.
        std::optional<std::string> track;
        // Expected plan (none when tracks is empty).
        std::vector<std::string> tracks;
        // Counts within the songs that are left, not within the session's queue. For {"a", "x",
        // "a", "b", "a"} at index 2, "x" drops out and one "a" stays in front, so the plan's index
        // is 1.
        int64_t planIndex;
        // The session's position holds only for the song it was measured in. With "c" current but
        // missing from a, b, c, d, playback moves to the next song here, "d", and starts at 0; if
        // no later song is here it starts at the first one.
        int64_t positionMs;
    };
    const std::vector<std::string> abcd{"a", "b", "c", "d"};
    const Row rows[] = {
        {"worked example, current missing",
         abcd,
         2,
         {"a", "d"},
         4,
         2,
         std::nullopt,
         {"a", "d"},
         1,
         0},
        {"worked example, current here",
         abcd,
         1,
         {"a", "b", "d"},
         4,
         3,
         "b",
         {"a", "b", "d"},
         1,
         95'000},
        {"no queue", std::nullopt, 0, {"a"}, -1, 0, std::nullopt, {}, 0, 0},
        {"empty queue", std::vector<std::string>{}, 0, {"a"}, -1, 0, std::nullopt, {}, 0, 0},
        {"nothing here", abcd, 0, {"x"}, -1, 0, std::nullopt, {}, 0, 0},
        {"current and later missing", abcd, 2, {"a", "b"}, 4, 2, std::nullopt, {"a", "b"}, 0, 0},
        {"negative index", abcd, -1, {"b", "c"}, 4, 2, std::nullopt, {"b", "c"}, 0, 0},
        {"index at the end", abcd, 4, {"b", "c"}, 4, 2, std::nullopt, {"b", "c"}, 0, 0},
        {"index 2^40", abcd, int64_t{1} << 40, {"d"}, 4, 1, std::nullopt, {"d"}, 0, 0},
        {"index INT64_MIN", abcd, kMin, {"d"}, 4, 1, std::nullopt, {"d"}, 0, 0},
        {"duplicates count each time",
         std::vector<std::string>{"a", "x", "a", "b", "a"},
         2,
         {"a", "b"},
         5,
         4,
         "a",
         {"a", "a", "b", "a"},
         1,
         95'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto s = session(row.queue, row.index);
        const auto map = songs(row.here);
        const auto offer = HandoffPolicy::makeOffer(s, map, "DEV", "Phone");
        // An offer needs at least one song of the queue in the library; a missing current song
        // does not prevent it.
        ASSERT_EQ(offer.has_value(), row.total >= 0);
        if (offer) {
            EXPECT_EQ(offer->session, s);
            EXPECT_EQ(offer->id(), "S1");
            EXPECT_EQ(offer->total, row.total);
            EXPECT_EQ(offer->availableCount, row.available);
            EXPECT_EQ(offer->missingCount(), row.total - row.available);
            EXPECT_EQ(offer->track.has_value(), row.track.has_value());
            if (offer->track && row.track) {
                EXPECT_EQ(*offer->track, track(*row.track));
            }
            EXPECT_EQ(offer->sourceDeviceId, "DEV");
            EXPECT_EQ(offer->sourceDeviceName, "Phone");
        }
        const auto plan = HandoffPolicy::resumePlan(s, map);
        ASSERT_EQ(plan.has_value(), !row.tracks.empty());
        if (plan) {
            std::vector<std::string> ids;
            for (const auto& t : plan->tracks) {
                ids.push_back(t.id);
            }
            EXPECT_EQ(ids, row.tracks);
            EXPECT_EQ(plan->index, row.planIndex);
            EXPECT_EQ(plan->positionMs, row.positionMs);
            // Counts queue entries, not distinct songs: the row with duplicates has 5 entries and
            // 4 kept, so 1 is skipped. Reading the queue is fine here, as a plan exists only for
            // rows that have one.
            EXPECT_EQ(plan->skipped, static_cast<int64_t>(row.queue->size()) -
                                         static_cast<int64_t>(row.tracks.size()));
        }
    }
}

// The id answers whether it is still the same session, equality whether there is something new to
// show. Moving the position by 1 ms or learning the device's name keeps the id but makes the
// offers unequal.
TEST(HandoffPolicy, OffersOfOneSessionShareTheirIdButCompareByEveryField) {
    const auto map = songs({"a"});
    const auto s = session(std::vector<std::string>{"a"});
    const auto first = HandoffPolicy::makeOffer(s, map, "DEV", std::nullopt);
    EXPECT_EQ(first, HandoffPolicy::makeOffer(s, map, "DEV", std::nullopt));
    auto moved = s;
    moved.positionMs += 1;
    const auto second = HandoffPolicy::makeOffer(moved, map, "DEV", std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->id(), second->id());
    EXPECT_NE(*first, *HandoffPolicy::makeOffer(s, map, "DEV", "Phone"));
}

// The window lasts 12,000 ms. From `kMax - 5` the sum would overflow, so the end stops at `kMax`;
// a wrapped sum would lie far in the past and open the window at once.
TEST(HandoffPolicy, TheAwayWindowEndHoldsAtTheLargestTime) {
    EXPECT_EQ(HandoffPolicy::awayUntil(kNow), kNow + 12'000);
    EXPECT_EQ(HandoffPolicy::awayUntil(kMax - 5), kMax);
    EXPECT_EQ(HandoffPolicy::awayUntil(kMin), kMin + 12'000);
}

} // namespace
} // namespace vorrata
