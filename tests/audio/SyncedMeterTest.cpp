/*
 * Checks how a meter's levels move over time and how they turn into lit segments. Calls to advance
 * feed in optional band levels and elapsed seconds; the envelope changes on 0.1 s ticks, apart
 * from large rises, and is published in levels, from which litSegments counts.
 */
#include "audio/SyncedMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vorrata {
namespace {

using Levels = std::optional<std::vector<float>>;

TEST(SyncedMeter, AttacksAtOnceAndFallsOnTicks) {
    struct Step {
        // nullopt means no input and falls by a fifth per tick; a vector, even an empty one,
        // counts as input and falls by 15 %.
        Levels input;
        double dt;
        float expected; // band 0 after the step
    };
    struct Row {
        const char* name;
        float start; // envelope before the steps
        std::vector<Step> steps;
    } rows[] = {
        {"a rise of a segment shows at once", 0.0f, {{std::vector<float>{0.5f}, 0.0, 0.5f}}},
        {"a smaller rise waits for the tick",
         0.5f,
         {{std::vector<float>{0.6f}, 0.05, 0.5f}, {std::vector<float>{0.6f}, 0.05, 0.6f}}},
        {"smaller rise on a full tick", 0.5f, {{std::vector<float>{0.6f}, 0.1, 0.6f}}},
        {"falls by a fifth per tick without input",
         1.0f,
         {{std::nullopt, 0.1, 0.8f}, {std::nullopt, 0.1, 0.64f}}},
        {"falls by 15 % with silent input", 1.0f, {{std::vector<float>{0.0f}, 0.1, 0.85f}}},
        {"input floors the fall", 1.0f, {{std::vector<float>{0.9f}, 0.1, 0.9f}}},
        {"levels above 1 are clamped", 0.0f, {{std::vector<float>{1.7f}, 0.0, 1.0f}}},
        {"negative dt counts as 0", 1.0f, {{std::nullopt, -3.0, 1.0f}}},
        {"a band beyond the input takes 0", 1.0f, {{std::vector<float>{}, 0.1, 0.85f}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SyncedMeter meter(1);
        // Seeds the envelope, not the published levels, so the checks below also prove that
        // advance copies it across, even when no tick is due.
        meter.envelope.levels[0] = row.start;
        for (const auto& step : row.steps) {
            meter.advance(step.input, step.dt);
            EXPECT_NEAR(meter.levels[0], step.expected, 1e-6f);
        }
    }
}

TEST(SyncedMeter, CarriesTheTickFractionAndCapsAStall) {
    SyncedMeter meter(2);
    meter.envelope.levels = {1.0f, 1.0f};
    meter.advance(std::nullopt, 0.25);
    // 0.25 s holds two ticks, 0.8 * 0.8 = 0.64, and leaves 0.05 s over.
    EXPECT_NEAR(meter.levels[0], 0.64f, 1e-6f);
    EXPECT_NEAR(meter.sinceTick, 0.05, 1e-9);
    meter.advance(std::nullopt, 0.06); // with the carried 0.05 this completes a tick
    EXPECT_NEAR(meter.levels[0], 0.512f, 1e-6f);

    SyncedMeter stalled(1);
    stalled.envelope.levels = {1.0f};
    stalled.advance(std::nullopt, 5.0);
    // Five seconds would be 50 ticks, but the fall stops after ten, at about 0.107. The excess is
    // dropped, so sinceTick is exactly 0 and the next call doesn't catch up.
    EXPECT_NEAR(stalled.levels[0], std::pow(0.8f, 10), 1e-6f);
    EXPECT_EQ(stalled.sinceTick, 0.0);
}

// The level is multiplied by 6 and rounded: 0.08 gives 0.48 and no segment, 0.09 gives 0.54 and
// one. Results stay within 0 to 6, so 1.2 lights six and -0.3 none.
TEST(SyncedMeter, LitSegmentsRoundHalfAwayFromZero) {
    struct Row {
        float level;
        int lit;
    } rows[] = {{0.0f, 0}, {0.08f, 0}, {0.09f, 1}, {0.5f, 3}, {1.2f, 6}, {-0.3f, 0}, {1.0f, 6}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        SyncedMeter meter(1);
        meter.levels = {row.level};
        EXPECT_EQ(meter.litSegments(), std::vector<int>{row.lit});
    }
}

} // namespace
} // namespace vorrata
