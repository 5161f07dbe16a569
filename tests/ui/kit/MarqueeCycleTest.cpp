/*
 * Checks the timing of a scrolling title as plain values, without running an animation.
 * MarqueeCycle::wanted turns widths, text, speed and pause into a cycle, or into nullopt when the
 * title should stay still. marqueeNeedsRestart then compares the running cycle with the newly
 * wanted one to decide whether the loop starts over.
 */
#include "ui/kit/MarqueeCycle.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorrata {
namespace {

// One pass covers the text and the gap, 450 + 100 = 550 points, which takes 11 seconds at 50
// points per second. The 2 second pause makes the loop 13.
TEST(MarqueeCycle, AWideTitleRestsThenGlidesOneTextAndGapPerPass) {
    const auto cycle = MarqueeCycle::wanted(300, 450, "Title", 50, 2);
    ASSERT_TRUE(cycle);
    EXPECT_DOUBLE_EQ(cycle->gap(), 100);
    EXPECT_DOUBLE_EQ(cycle->distance(), 550);
    EXPECT_DOUBLE_EQ(cycle->passTime(), 11);
    EXPECT_DOUBLE_EQ(cycle->loopTime(), 13);
}

// A width of zero or less never scrolls, even where the text is wider, as with -5 in -10.
TEST(MarqueeCycle, ScrollsOnlyWhenMoreThanHalfAPointTooWide) {
    static constexpr struct {
        double textWidth;
        double width;
        bool scrolls;
    } rows[] = {
        {300, 300, false},
        {300.5, 300, false},
        {300.51, 300, true},
        {200, 300, false},
        {0, 300, false},
        {450, 0, false},
        {450, -10, false},
        {-5, -10, false},
        {std::numeric_limits<double>::quiet_NaN(), 300, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.textWidth << " in " << row.width);
        EXPECT_EQ(MarqueeCycle::scrolls(row.textWidth, row.width), row.scrolls);
        // The argument order differs: wanted takes the available width first, scrolls the text
        // width first.
        EXPECT_EQ(MarqueeCycle::wanted(row.width, row.textWidth, "t", 50, 2).has_value(),
                  row.scrolls);
    }
}

// The floor also lifts speeds between zero and one: 0.5 would otherwise need 1100 seconds for the
// 550 points. NaN gets the same floor.
TEST(MarqueeCycle, ASpeedOfZeroOrLessGlidesAtOnePointPerSecond) {
    for (double speed : {0.0, -20.0, 0.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(speed);
        const auto cycle = MarqueeCycle::wanted(300, 450, "t", speed, 2);
        ASSERT_TRUE(cycle);
        EXPECT_DOUBLE_EQ(cycle->passTime(), 550);
    }
}

// Equal inputs must keep the loop running, while a change to a single input restarts it. The last
// row yields nullopt, since 450 fits in 500, so going from scrolling to still counts as a change
// too.
TEST(MarqueeCycle, OnlyAChangedCycleRestartsTheLoop) {
    const auto running = MarqueeCycle::wanted(300, 450, "Title", 50, 2);
    EXPECT_FALSE(marqueeNeedsRestart(running, MarqueeCycle::wanted(300, 450, "Title", 50, 2)));
    EXPECT_FALSE(marqueeNeedsRestart(std::nullopt, std::nullopt));
    static const struct {
        const char* what;
        std::optional<MarqueeCycle> wanted;
    } changes[] = {
        {"width", MarqueeCycle::wanted(301, 450, "Title", 50, 2)},
        {"text width", MarqueeCycle::wanted(300, 451, "Title", 50, 2)},
        {"text", MarqueeCycle::wanted(300, 450, "Titles", 50, 2)},
        {"speed", MarqueeCycle::wanted(300, 450, "Title", 60, 2)},
        {"pause", MarqueeCycle::wanted(300, 450, "Title", 50, 3)},
        {"now fits", MarqueeCycle::wanted(500, 450, "Title", 50, 2)},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_TRUE(marqueeNeedsRestart(running, change.wanted));
    }
}

} // namespace
} // namespace vorrata
