/*
 * Checks the arithmetic of an animated scroll to a newly playing row. A plan is made first from
 * the old row, the new row and an overshoot style; progress, velocity and lift are then functions
 * of the time and that plan alone, so the tests can sample them at chosen moments in no particular
 * order. Further tests cover turning progress into scroll offsets, finding the row at the
 * viewport's middle, and the trail's decay. Expected numbers are worked out by hand, and the
 * general properties are checked over a shared set of sample plans.
 */
#include "ui/kit/NowPlayingScroll.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace vorrata {
namespace {

namespace NPS = NowPlayingScroll;
using Style = NPS::OvershootStyle;

// For jumps that must yield a plan. A missing one fails the test but falls back to a default Plan,
// so the caller goes on without reading an empty optional.
NPS::Plan planFor(std::optional<int> from, int to, Style style) {
    const auto plan = NPS::plan(from, to, true, style);
    EXPECT_TRUE(plan);
    return plan.value_or(NPS::Plan{});
}

// Either condition alone is enough: animation switched off with both rows known, or no row to go
// to.
TEST(NowPlayingScroll, NoPlanWithoutAnimationOrANewRow) {
    EXPECT_EQ(NPS::plan(1, 5, false, Style::Groove), std::nullopt);
    EXPECT_EQ(NPS::plan(1, std::nullopt, true, Style::Relative), std::nullopt);
}

TEST(NowPlayingScroll, PlansForTheirDistances) {
    static const struct {
        const char* what;
        std::optional<int> from;
        int to;
        Style style;
        NPS::Plan plan;
    } rows[] = {
        {"no previous row, relative", std::nullopt, 4, Style::Relative, {1.5, 0.3, 0.18, 0}},
        {"one row, relative", 3, 4, Style::Relative, {1.6, 0.3, 0.18, 0}},
        {"ten rows, relative", 14, 4, Style::Relative, {2.5, 0.03, 0.18, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const NPS::Plan plan = planFor(row.from, row.to, row.style);
        EXPECT_DOUBLE_EQ(plan.curveDuration, row.plan.curveDuration);
        EXPECT_DOUBLE_EQ(plan.overshoot, row.plan.overshoot);
        EXPECT_DOUBLE_EQ(plan.snapDuration, row.plan.snapDuration);
        EXPECT_DOUBLE_EQ(plan.grooveDistance, row.plan.grooveDistance);
    }

    // The total is the time to the peak plus the snap back: 0.3175 + 0.18 = 0.4975.
    const NPS::Plan oneRow = planFor(3, 4, Style::Relative);
    EXPECT_NEAR(NPS::peakTime(oneRow), 0.3175, 1e-4);
    EXPECT_NEAR(NPS::duration(oneRow), 0.4975, 1e-4);
    EXPECT_NEAR(NPS::backStrength(0.3), 3.394, 1e-3);

    // Groove spends the whole duration of the matching Relative plan, 0.4975, on its curve and
    // then adds 0.23 for the dip, giving 0.7275.
    const NPS::Plan groove = planFor(3, 4, Style::Groove);
    EXPECT_NEAR(groove.curveDuration, 0.4975, 1e-4);
    EXPECT_EQ(groove.grooveDistance, 1);
    EXPECT_EQ(groove.overshoot, 0);
    EXPECT_NEAR(NPS::duration(groove), 0.7275, 1e-4);
    // With no previous row the distance counts as 1. The dip is divided by this distance, so it
    // must not be 0 in a Groove plan.
    EXPECT_EQ(planFor(std::nullopt, 9, Style::Groove).grooveDistance, 1);

    const NPS::Plan none = planFor(3, 4, Style::None);
    EXPECT_EQ(none, (NPS::Plan{groove.curveDuration, 0, 0, 0}));

    // The curve grows by 0.1 per row from 1.5, which would make 6.5 for 50 rows; it is held at 6.
    EXPECT_DOUBLE_EQ(planFor(0, 50, Style::Relative).curveDuration, 6.0);
    const NPS::Plan far = planFor(0, 1000, Style::Relative);
    // Overshoot is a fraction of the whole distance: 0.002 of 1000 rows is two rows, where the
    // ten-row jump above passes its target by 0.03 * 10 = 0.3 rows.
    EXPECT_DOUBLE_EQ(far.overshoot, 0.002);
    EXPECT_NEAR(far.snapDuration, 0.4648, 1e-4);
    // The extremes of an int: the distance is taken in doubles.
    EXPECT_DOUBLE_EQ(planFor(INT_MIN, INT_MAX, Style::Relative).overshoot,
                     2.0 / (2.0 * INT_MAX + 1));
}

// Every style over a short and a long jump, for the property checks.
std::vector<NPS::Plan> samplePlans() {
    std::vector<NPS::Plan> plans;
    for (Style style : {Style::Relative, Style::None, Style::Groove}) {
        // Distance 0 is a jump to the row already current, which still gets a plan.
        for (int distance : {0, 1, 10, 200, 1000}) {
            plans.push_back(planFor(0, distance, style));
        }
    }
    return plans;
}

// The comparisons are exact, not near: once the duration is reached the scroll must rest on its
// target with no rounding left over, and with neither speed nor lift.
TEST(NowPlayingScroll, ProgressStartsAtZeroAndIsExactlyOneFromTheEnd) {
    for (const NPS::Plan& plan : samplePlans()) {
        SCOPED_TRACE(testing::Message() << plan.curveDuration << " " << plan.grooveDistance);
        const double end = NPS::duration(plan);
        EXPECT_EQ(NPS::progress(0, plan), 0);
        EXPECT_EQ(NPS::progress(-1, plan), 0);
        // NaN compares false with every number, so a check such as t <= 0 alone would not catch
        // it.
        EXPECT_EQ(NPS::progress(std::numeric_limits<double>::quiet_NaN(), plan), 0);
        EXPECT_EQ(NPS::progress(end, plan), 1);
        EXPECT_EQ(NPS::progress(end + 5, plan), 1);
        EXPECT_EQ(NPS::velocity(end, plan), 0);
        EXPECT_EQ(NPS::lift(end, plan), 0);
    }
}

TEST(NowPlayingScroll, RelativePlansPeakAtOnePlusTheOvershoot) {
    for (int distance : {1, 10, 1000}) {
        const NPS::Plan plan = planFor(0, distance, Style::Relative);
        EXPECT_NEAR(NPS::progress(NPS::peakTime(plan), plan), 1 + plan.overshoot, 1e-9);
    }
}

TEST(NowPlayingScroll, ContinuousAtThePhaseJoins) {
    // The two samples lie 2e-9 apart, so a smooth curve would need a slope of 500 to differ by the
    // 1e-6 allowed; a real jump at a join shows up.
    constexpr double kEpsilon = 1e-9;
    for (const NPS::Plan& plan : samplePlans()) {
        SCOPED_TRACE(testing::Message() << plan.curveDuration << " " << plan.grooveDistance);
        std::vector<double> joins{NPS::peakTime(plan), NPS::duration(plan)};
        // Only Groove plans have this third join, where the dip turns from going out to coming
        // back.
        if (plan.grooveDistance > 0) {
            joins.push_back(plan.curveDuration + NPS::grooveDipDuration);
        }
        for (double join : joins) {
            EXPECT_NEAR(NPS::progress(join - kEpsilon, plan), NPS::progress(join + kEpsilon, plan),
                        1e-6);
        }
    }
}

TEST(NowPlayingScroll, VelocityIsTheDerivativeOfProgress) {
    constexpr double h = 1e-6;
    for (const NPS::Plan& plan : samplePlans()) {
        SCOPED_TRACE(testing::Message() << plan.curveDuration << " " << plan.grooveDistance);
        const double end = NPS::duration(plan);
        // Both ends are left out: progress is constant on their outer side, so a central
        // difference there would average two different slopes.
        for (int i = 1; i < 200; ++i) {
            const double t = end * i / 200.0;
            const double numeric =
                (NPS::progress(t + h, plan) - NPS::progress(t - h, plan)) / (2 * h);
            // The tolerance is relative for slopes above 1 and absolute below, so that slopes near
            // 0 don't demand impossible precision.
            EXPECT_NEAR(NPS::velocity(t, plan), numeric, 1e-3 * std::max(1.0, std::fabs(numeric)))
                << "at t = " << t;
        }
    }
}

TEST(NowPlayingScroll, GrooveDipsATenthOfARowAndSettles) {
    const NPS::Plan plan = planFor(0, 4, Style::Groove);
    const double c = plan.curveDuration;
    EXPECT_NEAR(NPS::progress(c, plan), 1, 1e-12);
    // The dip is a tenth of a row whatever the distance, so over 4 rows progress reaches 1 +
    // 0.025. It is deepest 0.08 after the curve ends and gone at 0.23.
    EXPECT_NEAR(NPS::progress(c + 0.08, plan), 1 + 0.1 / 4, 1e-12);
    EXPECT_NEAR(NPS::grooveOvershootRows(c + 0.08, plan), 0.1, 1e-12);
    EXPECT_NEAR(NPS::progress(c + 0.23, plan), 1, 1e-12);
    EXPECT_EQ(NPS::grooveOvershootRows(c + 0.08, planFor(0, 4, Style::Relative)), 0);
}

TEST(NowPlayingScroll, LiftRaisedInTravelAndSetDownAtTheEnd) {
    const NPS::Plan relative = planFor(0, 10, Style::Relative);
    const double end = NPS::duration(relative);
    EXPECT_EQ(NPS::lift(0.01, relative), 1);
    EXPECT_EQ(NPS::lift(end - 0.09, relative), 1);
    // Set-down takes the last 0.09. Halfway through it the lift is 0.75, not 0.5, so it falls
    // slowly at first and faster towards the end.
    EXPECT_NEAR(NPS::lift(end - 0.045, relative), 0.75, 1e-9);
    EXPECT_EQ(NPS::lift(end, relative), 0);

    const NPS::Plan groove = planFor(0, 1, Style::Groove);
    const double c = groove.curveDuration;
    EXPECT_EQ(NPS::lift(c - 0.1, groove), 1);
    // Groove sets the row down as the curve ends, before the dip, and not at the end of the whole
    // plan.
    EXPECT_NEAR(NPS::lift(c - 0.045, groove), 0.75, 1e-9);
    double highest = 0;
    // The dip lifts the row again, up to 0.2. Steps of 0.001 may miss the exact top, hence the
    // looser bound below it and the tight one above.
    for (double t = c; t < NPS::duration(groove); t += 0.001) {
        highest = std::max(highest, NPS::lift(t, groove));
    }
    EXPECT_NEAR(highest, 0.2, 1e-3);
    EXPECT_LE(highest, 0.2 + 1e-12);
}

TEST(NowPlayingScroll, LiftIn) {
    // Lifting takes 0.12 from rest and proportionally less from a row partly raised: 0.12 * (1 -
    // 0.5) = 0.06. From a lift of 1 upwards no time is needed.
    EXPECT_DOUBLE_EQ(NPS::liftInDuration(0), 0.12);
    EXPECT_DOUBLE_EQ(NPS::liftInDuration(0.5), 0.06);
    EXPECT_EQ(NPS::liftInDuration(1.5), 0);
    EXPECT_EQ(NPS::liftIn(0, 0), 0);
    EXPECT_EQ(NPS::liftIn(0.12, 0), 1);
    EXPECT_EQ(NPS::liftIn(0.06, 0.5), 1);
    EXPECT_DOUBLE_EQ(NPS::liftIn(0.06, 0), 0.75);
    // The duration is 0 here, so the result must be 1 without dividing by it.
    EXPECT_EQ(NPS::liftIn(0, 1), 1);
    EXPECT_EQ(NPS::liftIn(0, 3), 1);
}

TEST(NowPlayingScroll, WalkStepTargetsTheCentringOffsetWithinTheList) {
    // Row 20 of 40-point rows in a 400-point viewport centres at 620.
    const NPS::WalkStep half = NPS::walkStep(20, 0.5, 2, 4, 100, 40, 400, 5000);
    // Halfway from offset 100 to 620 is 100 + 0.5 * 520 = 360, the speed is 2 * 520 = 1040, and
    // the frame goes from row 4 to 4 + 0.5 * 16 = 12.
    EXPECT_DOUBLE_EQ(half.scrollOffset, 360);
    EXPECT_DOUBLE_EQ(half.scrollSpeed, 1040);
    EXPECT_DOUBLE_EQ(half.framePosition, 12);
    // Near the top the desired offset is negative: the target is 0.
    EXPECT_DOUBLE_EQ(NPS::walkStep(1, 1, 0, 0, 100, 40, 400, 5000).scrollOffset, 0);
    // A list that does not scroll.
    EXPECT_DOUBLE_EQ(NPS::walkStep(20, 1, 0, 0, 0, 40, 400, -10).scrollOffset, 0);
    // Past the end the scroll has no speed.
    const NPS::WalkStep past = NPS::walkStep(20, 1.1, 2, 4, 0, 40, 400, 640);
    // 1.1 * 620 = 682 passes the limit of 640: the target is held within the list, but the
    // overshoot beyond it is not.
    EXPECT_DOUBLE_EQ(past.scrollOffset, 682);
    EXPECT_EQ(past.scrollSpeed, 0);
    EXPECT_DOUBLE_EQ(NPS::centeredOffset(20.5, 40, 400, 5000), 640);
    EXPECT_DOUBLE_EQ(NPS::centeredOffset(20.5, 40, 400, 100), 100);
}

TEST(NowPlayingScroll, AnchorShowsTheRowAtTheMiddle) {
    static const struct {
        const char* what;
        int count;
        double offset, rowHeight, viewport;
        // anchorY is the row's top divided by the free height, viewport minus row. At offset 110
        // row 7 starts 280 - 110 = 170 down, and 170 / 360 equals 0.5 - 40 / 360 * 0.25.
        NPS::Anchor anchor;
    } rows[] = {
        {"centring row 7", 100, 7 * 40 + 20 - 200, 40, 400, {7, 0.5}},
        {"a quarter past row 7", 100, 7 * 40 + 30 - 200, 40, 400, {7, 0.5 - 40.0 / 360 * 0.25}},
        {"before the first row", 100, -500, 40, 400, {0, 0.5 - 40.0 / 360 * -8}},
        {"past the last row", 10, 5000, 40, 400, {9, 0.5 - 40.0 / 360 * (5000 / 40.0 + 4.5 - 9)}},
        {"viewport no taller than a row", 100, 300, 40, 40, {7, 0.5}},
        // Outside the callers' domain, but defined.
        {"row height 0", 100, 300, 0, 400, {0, 0.5}},
        {"offset not a number", 100, std::numeric_limits<double>::quiet_NaN(), 40, 400, {0, 0.5}},
        {"huge offset", 100, 1e300, 40, 400, {99, 0.5 - 40.0 / 360 * (1e300 / 40 - 99)}},
        {"no rows", 0, 300, 40, 400, {0, 0.5 - 40.0 / 360 * 12}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const NPS::Anchor anchor = NPS::anchor(row.count, row.offset, row.rowHeight, row.viewport);
        // The row is held within the list while anchorY carries the remaining distance. An offset
        // like 1e300 must be limited before it becomes an int, as that conversion is undefined out
        // of range.
        EXPECT_EQ(anchor.row, row.anchor.row);
        EXPECT_DOUBLE_EQ(anchor.anchorY, row.anchor.anchorY);
    }
}

TEST(NowPlayingScroll, TrailDecayAndSettling) {
    EXPECT_EQ(NPS::trailOffset(0), 0);
    // The trail points against the motion and levels off at 14 either way.
    EXPECT_DOUBLE_EQ(NPS::trailOffset(1e9), -14);
    EXPECT_DOUBLE_EQ(NPS::trailOffset(-1e9), 14);
    EXPECT_NEAR(NPS::trailOffset(10), -0.6, 1e-3);
    // The value falls by a factor of e in 0.06, and no elapsed time leaves it as it was.
    EXPECT_DOUBLE_EQ(NPS::decay(10, 0, 0.06), 10 * std::exp(-1.0));
    EXPECT_EQ(NPS::decay(10, 0, 0), 10);
    EXPECT_TRUE(NPS::isSettled(-0.24));
    // The limit of 0.25 applies to the magnitude and is itself not settled.
    EXPECT_FALSE(NPS::isSettled(0.25));
}

} // namespace
} // namespace vorrata
