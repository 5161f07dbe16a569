/*
 * Checks how SessionBroadcaster decides, from a playback snapshot and a clock value, whether to
 * send a session update and what to put in it. Time is passed in as a number, so nothing here
 * waits. The usual pattern is a first decide at kT, which creates the session and records the push
 * time, followed by a change, a resend request or a later time and a second decide. The session
 * id, the last push time and the pending resend carry over between the calls, so their order
 * matters.
 */
#include "sync/SessionBroadcaster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int64_t kT = 1'800'000'000'000;

// Index, position, repeat mode and context are all given real values, so an update that drops one
// of them is noticed. An empty queue stands for nothing to play.
PlaybackSessionSnapshot snapshot(bool playing, std::vector<std::string> queue = {"a", "b", "c"}) {
    PlaybackSessionSnapshot s;
    s.queueIds = std::move(queue);
    s.index = 1;
    s.isPlaying = playing;
    s.repeatMode = "ALL";
    s.positionMs = 4200;
    s.contextType = "PLAYLIST";
    s.contextId = "P1";
    s.contextName = "Evening";
    return s;
}

// Hands out the ids S1, S2 and so on, so a test can tell from the id whether a new session was
// made. The lambda captures this, so a copied or moved Broadcaster would still count on the
// original's ids. The 5000 is the heartbeat interval in milliseconds.
struct Broadcaster {
    int ids = 0;
    SessionBroadcaster value{[this] { return "S" + std::to_string(++ids); }, 5000};
};

TEST(Broadcaster, FirstSnapshotMakesASessionAndCarriesEverything) {
    Broadcaster b;
    const auto update = b.value.decide(snapshot(true), kT);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->sessionId, "S1");
    EXPECT_EQ(update->queue, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(update->index, 1);
    EXPECT_EQ(update->contextType, "PLAYLIST");
    EXPECT_EQ(update->contextId, "P1");
    EXPECT_EQ(update->contextName, "Evening");
    EXPECT_EQ(update->repeatMode, "ALL");
    EXPECT_EQ(update->positionMs, 4200);
    EXPECT_TRUE(update->isPlaying);
    EXPECT_EQ(update->timestamp, kT);
    EXPECT_FALSE(update->sourceDeviceId);
}

// One row per situation: a first full update at kT, then one change and a decision at kT + at.
struct Row {
    const char* name;
    bool playing;
    // Whether requestQueueResend is called between the two decisions.
    bool resend;
    void (*change)(PlaybackSessionSnapshot&);
    // Milliseconds after kT; negative when the clock was set back.
    int64_t at;
    // Expected: no update, or one with these properties.
    bool sends;
    bool newSession;
    bool withQueue;
    bool quiet; // carries the earlier timestamp
};

void nothing(PlaybackSessionSnapshot&) {}
void nextIndex(PlaybackSessionSnapshot& s) {
    s.index = 2;
}
void reorder(PlaybackSessionSnapshot& s) {
    s.queueIds = {"c", "b", "a"};
}
void position(PlaybackSessionSnapshot& s) {
    s.positionMs = 99'000;
}
void contextName(PlaybackSessionSnapshot& s) {
    s.contextName = "Morning";
}
// Clears the id instead of replacing it, so going from a value to none must count as a change too.
void contextId(PlaybackSessionSnapshot& s) {
    s.contextId.reset();
}
void shuffle(PlaybackSessionSnapshot& s) {
    s.shuffle = true;
}
void repeat(PlaybackSessionSnapshot& s) {
    s.repeatMode = "ONE";
}

// A changed queue starts a new session and is sent along. A changed index, shuffle, repeat mode or
// context id is sent at once, in the same session and without the queue. Without such a change an
// update goes only while playing and once 5000 ms have passed since the last push; a new position
// or context name waits for that. A pending resend sends in every case and adds the queue.
TEST(Broadcaster, DecisionTable) {
    const Row rows[] = {
        {"queue changed, playing", true, false, reorder, 1000, true, true, true, false},
        {"queue changed, paused", false, false, reorder, 1000, true, true, true, false},
        {"key changed, playing", true, false, nextIndex, 1000, true, false, false, false},
        {"key changed, paused", false, false, nextIndex, 1000, true, false, false, false},
        {"shuffle is in the key", false, false, shuffle, 1000, true, false, false, false},
        {"repeat is in the key", false, false, repeat, 1000, true, false, false, false},
        {"context id is in the key", false, false, contextId, 1000, true, false, false, false},
        {"resend, key changed, playing", true, true, nextIndex, 1000, true, false, true, false},
        {"resend, key changed, paused", false, true, nextIndex, 1000, true, false, true, false},
        {"resend, unchanged, playing, not due", true, true, nothing, 4999, true, false, true, true},
        {"resend, unchanged, playing, due", true, true, nothing, 5000, true, false, true, false},
        {"resend, unchanged, paused", false, true, nothing, 600'000, true, false, true, true},
        {"unchanged, playing, due at exactly 5000", true, false, nothing, 5000, true, false, false,
         false},
        {"unchanged, playing, not due", true, false, nothing, 4999, false, false, false, false},
        {"unchanged, paused, never", false, false, nothing, 86'400'000, false, false, false, false},
        {"position alone waits, playing", true, false, position, 4999, false, false, false, false},
        {"context name alone waits, paused", false, false, contextName, 86'400'000, false, false,
         false, false},
        {"clock backwards, playing", true, false, nothing, -10'000, false, false, false, false},
        {"clock backwards, a change still goes", true, false, nextIndex, -10'000, true, false,
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Broadcaster b;
        auto s = snapshot(row.playing);
        ASSERT_TRUE(b.value.decide(s, kT));
        // Must come after the first decision, since an update that is sent uses up the request.
        if (row.resend) {
            b.value.requestQueueResend();
        }
        row.change(s);
        const auto update = b.value.decide(s, kT + row.at);
        ASSERT_EQ(update.has_value(), row.sends);
        if (!update) {
            // A decision not to send leaves the push time alone, so the next heartbeat is still
            // counted from kT.
            EXPECT_EQ(b.value.lastPushAtMs(), kT);
            continue;
        }
        EXPECT_EQ(update->sessionId, row.newSession ? "S2" : "S1");
        EXPECT_EQ(update->queue.has_value(), row.withQueue);
        // A quiet update repeats state that has not changed, so it keeps the old time: a resend at
        // 4999 carries kT, while one at 5000 is a due heartbeat and carries kT + 5000. The push
        // time follows the same rule.
        EXPECT_EQ(update->timestamp, row.quiet ? kT : kT + row.at);
        EXPECT_EQ(b.value.lastPushAtMs(), row.quiet ? kT : kT + row.at);
        EXPECT_EQ(update->positionMs, s.positionMs);
        EXPECT_EQ(update->contextName, s.contextName);
        EXPECT_FALSE(b.value.resendPending());
    }
}

// The interval is counted from the last push: the update at 5000 makes 10000 the next due time,
// and the one after it, 15000, lies beyond the loop.
TEST(Broadcaster, PlayingTicksEverySecondSendOnlyOnTheHeartbeat) {
    Broadcaster b;
    const auto s = snapshot(true);
    ASSERT_TRUE(b.value.decide(s, kT));
    std::vector<int64_t> sentAt;
    for (int64_t at = 1000; at <= 12'000; at += 1000) {
        if (const auto update = b.value.decide(s, kT + at)) {
            EXPECT_FALSE(update->queue);
            sentAt.push_back(at);
        }
    }
    EXPECT_EQ(sentAt, (std::vector<int64_t>{5000, 10'000}));
}

TEST(Broadcaster, AfterAReconnectAQuietUpdateKeepsTheTimestampAndId) {
    Broadcaster b;
    const auto s = snapshot(false);
    ASSERT_TRUE(b.value.decide(s, kT));
    b.value.requestQueueResend();
    const auto update = b.value.decide(s, kT + 30'000);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->sessionId, "S1");
    EXPECT_TRUE(update->queue);
    EXPECT_EQ(update->timestamp, kT);
    EXPECT_EQ(b.value.lastPushAtMs(), kT);
    // One update has used up the resend request, and a paused session has no heartbeat, so nothing
    // more goes out however late it gets.
    EXPECT_FALSE(b.value.decide(s, kT + 31'000));
    EXPECT_FALSE(b.value.decide(s, kT + 900'000));
}

TEST(Broadcaster, NothingQueuedChangesNothingAndKeepsTheResendPending) {
    Broadcaster b;
    ASSERT_TRUE(b.value.decide(snapshot(true), kT));
    b.value.requestQueueResend();
    // A copy of the whole state, so the comparison below also catches changes that have no
    // accessor.
    const SessionBroadcaster before = b.value;
    // Both forms of nothing queued are tried, a missing snapshot and an empty queue. At 9000 a
    // heartbeat is overdue and a resend is pending, so only the empty queue can be holding the
    // update back.
    EXPECT_FALSE(b.value.decide(std::nullopt, kT + 9000));
    EXPECT_FALSE(b.value.decide(snapshot(true, {}), kT + 9000));
    EXPECT_TRUE(b.value == before);
    EXPECT_TRUE(b.value.resendPending());
    // The queue is the same as before the gap, so the session goes on as S1 and the waiting resend
    // is now met.
    const auto update = b.value.decide(snapshot(true), kT + 10'000);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->queue);
    EXPECT_EQ(update->sessionId, "S1");
}

// The difference from kMin to kMax is 2^64 - 1, which does not fit in int64_t. Wrapped, it would
// read as -1 and the heartbeat would look as if it were not due.
TEST(Broadcaster, ClockValuesAtTheEdgesOfTheRangeDoNotWrap) {
    constexpr auto kMin = std::numeric_limits<int64_t>::min();
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    Broadcaster b;
    const auto s = snapshot(true);
    ASSERT_TRUE(b.value.decide(s, kMin));
    // From the smallest time to the largest the true difference is positive: due.
    const auto late = b.value.decide(s, kMax);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->timestamp, kMax);
    // And back again it is negative: not due.
    EXPECT_FALSE(b.value.decide(s, kMin));
}

} // namespace
} // namespace vorrata
