/*
 * Drives the now-playing walker with a manual clock and records what it writes to the frame and
 * the list. A walk lifts the frame, moves it along a plan while the list scrolls, then settles it
 * and resets it to rest. Without a frame or geometry, the list is told which row to centre
 * instead. Cancelling leaves the frame where it is, so that the next start() can be given its
 * position and lift.
 */
#include "ui/kit/NowPlayingWalker.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

double seconds(LoopClock::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Keeps the frame's values and when each was written.
class RecordingFrame final : public WalkFrame {
public:
    // Keeps a reference, so the clock must outlive the frame. The tests declare the clock first
    // for that reason.
    explicit RecordingFrame(const ManualClock& clock) : mClock(clock) {}

    std::optional<double> walkPosition() const override { return mPosition; }
    double lift() const override { return mLift; }
    // Records every call, even one that repeats the present value, so the list sizes count writes
    // and not changes.
    void setWalkPosition(std::optional<double> position) override {
        mPosition = position;
        positions.push_back({seconds(mClock.now()), position});
    }
    void setLift(double lift) override {
        mLift = lift;
        lifts.push_back({seconds(mClock.now()), lift});
    }
    // Logged in resets alone. The last element of positions therefore stays the last value written
    // by setWalkPosition, although walkPosition() is empty after a reset.
    void reset() override {
        mPosition.reset();
        mLift = 0;
        resets.push_back(seconds(mClock.now()));
    }

    struct Position {
        double at;
        std::optional<double> value;
    };
    struct Lift {
        double at;
        double value;
    };
    std::vector<Position> positions;
    std::vector<Lift> lifts;
    std::vector<double> resets;

private:
    const ManualClock& mClock;
    std::optional<double> mPosition;
    double mLift = 0;
};

// Tells the two ways of scrolling apart: offsets fills when the walker knows the geometry, rows
// when it has to ask for a row to be centred.
class RecordingList final : public WalkList {
public:
    explicit RecordingList(const ManualClock& clock) : mClock(clock) {}
    void setContentOffset(double offset) override {
        offsets.push_back({seconds(mClock.now()), offset});
    }
    void centerRow(int row) override { rows.push_back(row); }

    struct Offset {
        double at;
        double value;
    };
    std::vector<Offset> offsets;
    std::vector<int> rows;

private:
    const ManualClock& mClock;
};

// Unwraps the plan without a check, so callers must pass rows for which a plan exists.
NowPlayingScroll::Plan groovePlan(int from, int to) {
    return *NowPlayingScroll::plan(from, to, true, NowPlayingScroll::OvershootStyle::Groove);
}

// 200 rows of 48 in a viewport of 480, so the largest offset is 9600 - 480 = 9120.
WalkGeometry tallList(double startOffset) {
    return {48, 480, startOffset, 48 * 200 - 480};
}

// The walker acts on ticks, so an event due at time t is seen at the first tick from t on. The
// tests therefore accept the range from t up to, but not including, t + kTick.
constexpr double kTick = 0.016;

// Times counted from the start of the walk phase (a start lift of 1 skips the lift-in): the
// list stops moving at the plan's end and the frame rests 0.24 s later.
TEST(NowPlayingWalkerTest, WalkAndSettleEndWhereThePlanSays) {
    static const struct {
        int from;
        int to;
        double walkEnd;
        double restAt;
    } rows[] = {{20, 21, 0.7275, 0.9675}, {20, 30, 1.2072, 1.4472}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.to - row.from);
        ManualClock clock;
        NowPlayingWalker walker(clock);
        RecordingFrame frame(clock);
        RecordingList list(clock);
        // The list starts with the first row centred: row 20 has its middle at 20.5 * 48 = 984,
        // and 984 - 240 is 744, the same as 20 * 48 - 216.
        walker.start(&frame, 1, groovePlan(row.from, row.to), tallList(row.from * 48.0 - 216),
                     row.from, row.to, 200, list);
        clock.advance(3s);
        ASSERT_FALSE(walker.isRunning());
        // start() resets the frame before writing to it, so the log holds one entry more than the
        // walk's end accounts for.
        ASSERT_EQ(frame.resets.size(), 2u); // before the walk, and at rest
        EXPECT_GE(frame.resets.back(), row.restAt);
        EXPECT_LT(frame.resets.back(), row.restAt + kTick);
        ASSERT_FALSE(list.offsets.empty());
        EXPECT_GE(list.offsets.back().at, row.walkEnd);
        EXPECT_LT(list.offsets.back().at, row.walkEnd + kTick);
        // The list ends centring the target row; the frame settles onto it.
        EXPECT_NEAR(list.offsets.back().value, (row.to + 0.5) * 48 - 240, 1e-6);
        // An empty position is the resting state, in which the frame belongs to a row and no
        // longer to a walk.
        EXPECT_FALSE(frame.walkPosition());
        EXPECT_EQ(frame.lift(), 0);
    }
}

TEST(NowPlayingWalkerTest, TheLiftInTakesLongerFromLowerStarts) {
    // The full lift-in takes 0.12 s and shortens with the lift already present: from 0.5 half
    // remains, so 0.06 s. A start of 3 behaves like 1 and skips it.
    static const struct {
        double startLift;
        double liftedBy;
    } rows[] = {{0, 0.12}, {0.5, 0.06}, {1, 0}, {3, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.startLift);
        ManualClock clock;
        NowPlayingWalker walker(clock);
        RecordingFrame frame(clock);
        RecordingList list(clock);
        walker.start(&frame, row.startLift, groovePlan(3, 8), tallList(0), 3, 8, 200, list);
        clock.advance(400ms);
        // The frame stays at its start until the lift is full; then it moves.
        double fullAt = -1;
        // Finds the first write at full lift; the -1 set above marks that none has been seen yet.
        for (const auto& lift : frame.lifts) {
            if (lift.value >= 1 && fullAt < 0) {
                fullAt = lift.at;
            }
        }
        ASSERT_GE(fullAt, 0);
        EXPECT_GE(fullAt, row.liftedBy);
        EXPECT_LT(fullAt, row.liftedBy + kTick);
        for (const auto& position : frame.positions) {
            // Leaves out writes made at the very moment the lift becomes full, since the frame may
            // already be moving then. The small margin absorbs rounding in the times.
            if (position.at <= fullAt - 1e-9) {
                EXPECT_EQ(position.value, std::optional<double>(3));
            }
        }
        // Dereferencing works because 400 ms is short of the walk's end, where the reset would
        // have emptied the position.
        EXPECT_GT(*frame.walkPosition(), 3);
    }
}

TEST(NowPlayingWalkerTest, ANewWalkTakesOverFromWhereTheCancelledOneStood) {
    ManualClock clock;
    NowPlayingWalker walker(clock);
    RecordingFrame frame(clock);
    RecordingList list(clock);
    walker.start(&frame, 0, groovePlan(10, 40), tallList(10 * 48.0 - 216), 10, 40, 200, list);
    clock.advance(500ms);
    // Both values are read while the walk is running, and the two assertions make sure it was
    // stopped between its rows and not at an end.
    const double position = *frame.walkPosition();
    const double lift = frame.lift();
    ASSERT_GT(position, 10);
    ASSERT_LT(position, 40);

    walker.cancel();
    // One total over all three logs: if it is unchanged after another 500 ms, neither the frame
    // nor the list was written to after cancel().
    const size_t written = frame.positions.size() + frame.lifts.size() + list.offsets.size();
    clock.advance(500ms);
    EXPECT_EQ(frame.positions.size() + frame.lifts.size() + list.offsets.size(), written);
    EXPECT_EQ(frame.walkPosition(), position);
    EXPECT_EQ(frame.lift(), lift);

    // The plan is made for whole rows, 40 to 5, while the separate start argument carries the
    // fractional position. Position and lift have to be handed over because start() resets the
    // frame before it writes.
    walker.start(&frame, frame.lift(), groovePlan(40, 5), tallList(1000), position, 5, 200, list);
    EXPECT_EQ(frame.walkPosition(), position);
    EXPECT_EQ(frame.lift(), lift);
    // 20 ms is enough for one tick of 16 ms but not for two.
    clock.advance(20ms);
    // No jump: one tick later the frame is still within a row of where it stood.
    EXPECT_NEAR(*frame.walkPosition(), position, 1);
    clock.advance(3s);
    EXPECT_FALSE(frame.walkPosition());
}

TEST(NowPlayingWalkerTest, ListsThatCannotScrollLetTheFrameWalkWithoutTrail) {
    // The geometry holds row height, viewport, start offset and largest offset. For 6 rows the
    // last is 288 - 480 = -192, so there is nothing to scroll. Row 0 would centre at 24 - 240 =
    // -216 and stops at 0; row 199 would centre at 9336 and stops at 9120.
    static const struct {
        const char* label;
        int from;
        int to;
        int count;
        WalkGeometry geometry;
        double endOffset;
    } rows[] = {
        // Shorter than the viewport: the offset stays 0 and the frame never trails.
        {"short list", 1, 4, 6, {48, 480, 0, -192}, 0},
        // Near the top the centring offset clamps to 0; the frame still reaches its row.
        {"top", 9, 0, 200, {48, 480, 216, 9120}, 0},
        {"bottom", 190, 199, 200, {48, 480, 8904, 9120}, 9120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualClock clock;
        NowPlayingWalker walker(clock);
        RecordingFrame frame(clock);
        RecordingList list(clock);
        walker.start(&frame, 1, groovePlan(row.from, row.to), row.geometry, row.from, row.to,
                     row.count, list);
        clock.advance(3s);
        ASSERT_FALSE(list.offsets.empty());
        EXPECT_NEAR(list.offsets.back().value, row.endOffset, 1e-6);
        // The groove's dip may ask for a point past an end; the list keeps itself in bounds.
        if (row.geometry.maxOffset <= 0) {
            // Just the short list gets here. In the other two the list really scrolls, so the
            // frame may lag and need not match the plan exactly.
            const NowPlayingScroll::Plan plan = groovePlan(row.from, row.to);
            for (const auto& position : frame.positions) {
                if (position.value && position.at > 0) {
                    // Exactly on the plan's path: no trail was added.
                    const double t = position.at - 0;
                    // With a start lift of 1 the walk begins at clock time 0, so the recorded time
                    // is also the plan's time. Later positions belong to the settling and follow a
                    // different course. At progress 0.5, for example, the frame is expected at 1 +
                    // 0.5 * 3 = 2.5.
                    if (t <= NowPlayingScroll::duration(plan)) {
                        EXPECT_NEAR(*position.value,
                                    row.from +
                                        NowPlayingScroll::progress(t, plan) * (row.to - row.from),
                                    1e-9);
                    }
                }
            }
        }
    }
}

TEST(NowPlayingWalkerTest, WithoutGeometryTheListStepsRowByRowAndEndsWithoutSettling) {
    ManualClock clock;
    NowPlayingWalker walker(clock);
    RecordingList list(clock);
    const NowPlayingScroll::Plan plan = groovePlan(2, 9);
    // No frame and no geometry: the walker must accept both and fall back to centerRow().
    walker.start(nullptr, 0, plan, std::nullopt, 2, 9, 12, list);
    clock.advance(3s);
    EXPECT_FALSE(walker.isRunning());
    ASSERT_FALSE(list.rows.empty());
    EXPECT_EQ(list.rows.front(), 2);
    EXPECT_EQ(list.rows.back(), 9);
    // Starts at 1 because each row is compared with the one before it. The upper bound of 11 is
    // the last of the 12 rows, so an overshoot past row 9 may not leave the list.
    for (size_t i = 1; i < list.rows.size(); ++i) {
        EXPECT_GE(list.rows[i], list.rows[i - 1] - 1); // only the groove's dip goes back
        EXPECT_LE(list.rows[i], 11);
    }
    // One scroll per tick up to the plan's duration, no settle ticks after it.
    const auto ticks = static_cast<size_t>(std::ceil(NowPlayingScroll::duration(plan) / kTick));
    // Rounding up finds the first tick at or after the plan's end, and the extra one is the tick
    // at walk time zero. A plan of 1 s would give 62.5, so 63, and 64 scrolls.
    EXPECT_EQ(list.rows.size(), ticks + 1);
}

TEST(NowPlayingWalkerTest, AWalkCancelledBeforeItsFirstTickWritesNothingMore) {
    ManualClock clock;
    NowPlayingWalker walker(clock);
    RecordingFrame frame(clock);
    RecordingList list(clock);
    walker.start(&frame, 0.25, groovePlan(0, 5), tallList(0), 0, 5, 200, list);
    // start() writes the first lift and position at once, before a tick. These counts are taken
    // after it, so anything above them would come from a tick that outlived cancel().
    const size_t lifts = frame.lifts.size();
    const size_t positions = frame.positions.size();
    walker.cancel();
    clock.advance(2s);
    EXPECT_EQ(frame.lifts.size(), lifts);
    EXPECT_EQ(frame.positions.size(), positions);
    // Unlike the frame, the list is left alone by start() and first moves on a tick.
    EXPECT_TRUE(list.offsets.empty());
    EXPECT_EQ(frame.walkPosition(), std::optional<double>(0));
    EXPECT_EQ(frame.lift(), 0.25);

    // A target outside the rows walks nothing.
    walker.start(&frame, 0, groovePlan(0, 5), tallList(0), 0, 5, 5, list);
    // With 5 rows the last index is 4, so target 5 is refused even though the plan itself is
    // valid.
    EXPECT_FALSE(walker.isRunning());
}

} // namespace
} // namespace vorrata
