/*
 * Drives a neon light's timed on and off sequence with a manual clock, so the millisecond steps
 * are exact and nothing waits in real time. A Recorder joins the clock, the flicker running on it
 * and the list of changes its signal reports. The tests switch the flicker, advance the clock,
 * then compare the stamped changes, or only their number, with what the timeline allows.
 */
#include "ui/kit/NeonFlicker.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using Change = std::pair<std::chrono::milliseconds, bool>;

/** Every change of `lit`, stamped with the clock's time. */
struct Recorder {
    test::ManualClock clock;
    // Built from the clock, so it must stay declared below it: members are initialised in
    // declaration order.
    NeonFlicker flicker{clock};
    std::vector<Change> changes;

    Recorder() {
        QObject::connect(&flicker, &NeonFlicker::litChanged, [this] {
            changes.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()),
                                 flicker.isLit());
        });
    }
};

TEST(NeonFlicker, StrikesOnTheFixedTimelineAndStaysLit) {
    Recorder r;
    r.flicker.setActive(true);
    r.clock.advance(2s);
    const std::vector<Change> strike{
        {0ms, true}, {80ms, false}, {140ms, true}, {180ms, false}, {260ms, true}};
    EXPECT_EQ(r.changes, strike);
    EXPECT_TRUE(r.flicker.isLit());
    EXPECT_TRUE(r.clock.pendingDelays().empty());

    // Out and in again: dark at once, then the same strike from the start.
    r.changes.clear();
    r.flicker.setActive(false);
    r.flicker.setActive(true);
    r.clock.advance(2s);
    // The clock runs on from 2000 ms, so each stamp of the strike is the first one's plus 2000.
    // Dark and lit share the first stamp because no time passes between the two calls.
    const std::vector<Change> again{{2000ms, false}, {2000ms, true},  {2080ms, false},
                                    {2140ms, true},  {2180ms, false}, {2260ms, true}};
    EXPECT_EQ(r.changes, again);
}

TEST(NeonFlicker, AStoppedStrikeMakesNoFurtherChange) {
    static const struct {
        const char* name;
        std::chrono::milliseconds at;
        bool viaCancel;
        bool litAfter;
    } rows[] = {
        // Between steps 2 (dark) and 3: cancelled, it stays dark.
        {"cancel in the 60 ms dark", 100ms, true, false},
        {"cancel in the first 80 ms", 30ms, true, true},
        {"put out while lit", 150ms, false, false},
        {"put out while dark", 200ms, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder r;
        r.flicker.setActive(true);
        r.clock.advance(row.at);
        const size_t changesBefore = r.changes.size();
        if (row.viaCancel) {
            r.flicker.cancel();
        } else {
            r.flicker.setActive(false);
        }
        const size_t changesAtStop = r.changes.size();
        r.clock.advance(1s);
        EXPECT_EQ(r.flicker.isLit(), row.litAfter);
        EXPECT_EQ(r.changes.size(), changesAtStop);
        // Cancelling leaves the light as it stands and so reports nothing, while putting out a lit
        // one is itself a change.
        if (row.viaCancel) {
            EXPECT_EQ(changesAtStop, changesBefore);
        }
    }
}

} // namespace
} // namespace vorrata
