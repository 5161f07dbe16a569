/*
 * Checks the level meter of sixteen columns by six segments: how levels become lit segments, where
 * cells lie and how strong they are, which grid gets a player's levels, and whether the grid
 * follows real playback. The first two tests call the grid directly. The others attach it with
 * `setPlayer` to a player that runs on a manual clock and an offline output, so nothing moves
 * unless the test advances the clock or renders audio.
 */
#include "ui/nowplaying/MeterGrid.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "audio/SpectrumAnalyzer.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/ManualClock.h"
#include "support/PlayerSettle.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

using test::settle;

// Fills from the first column and leaves the others at 0, so an empty list means all dark. More
// than sixteen values would write past the array.
std::array<int, 16> litOf(std::initializer_list<int> columns) {
    std::array<int, 16> lit{};
    std::copy(columns.begin(), columns.end(), lit.begin());
    return lit;
}

TEST(MeterGrid, LightsRoundedSegmentsAndTouchesOnlyChangedColumns) {
    MeterGrid grid;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> levels{0.0833f, 0.0834f, 0.5f / 6,
                                    1.2f,    -0.3f,   nan,
                                    0.5f,    1.0f,    std::numeric_limits<float>::infinity(),
                                    0.34f};
    // Ten levels: the last six bands count as 0.
    EXPECT_EQ(grid.setLevels(levels), 6);
    EXPECT_EQ(grid.lit(), litOf({0, 1, 1, 6, 0, 0, 3, 6, 0, 2}));
    // Bit n stands for column n: columns 1, 2, 3, 6, 7 and 9 went from dark to lit.
    EXPECT_EQ(grid.dirtyColumns(), 0b1011001110u);

    // The same list again changes nothing and asks for no frame.
    MeterGrid fresh;
    fresh.setLevels(levels);
    const uint32_t dirty = fresh.dirtyColumns();
    EXPECT_EQ(fresh.setLevels(levels), 0);
    EXPECT_EQ(fresh.dirtyColumns(), dirty);

    // Fewer than sixteen, or none: the missing bands go dark.
    EXPECT_EQ(grid.setLevels(std::vector<float>{}), 6);
    EXPECT_EQ(grid.lit(), litOf({}));
}

TEST(MeterGrid, CellsFillTheBoundsWithThreePointGapsAndTheirRowAlphas) {
    // The width is chosen to come out even: 16 columns of 23 plus 15 gaps of 3 make 413. In
    // height, 40 less 5 gaps of 3 leaves 25 for six rows, about 4.1667 each.
    const QSizeF size(413, 40);
    const auto bottomLeft = MeterGrid::cellRect(size, 0, 0);
    ASSERT_TRUE(bottomLeft);
    EXPECT_DOUBLE_EQ(bottomLeft->width(), 23);
    EXPECT_NEAR(bottomLeft->height(), 4.1667, 1e-4);
    EXPECT_DOUBLE_EQ(bottomLeft->bottom(), 40); // row 0 is the bottom row
    const auto topRight = MeterGrid::cellRect(size, 15, 5);
    ASSERT_TRUE(topRight);
    EXPECT_NEAR(topRight->top(), 0, 1e-9); // flush with the top
    EXPECT_NEAR(topRight->right(), 413, 1e-9);
    EXPECT_DOUBLE_EQ(MeterGrid::cellRect(size, 1, 1)->left(), 26);
    EXPECT_NEAR(MeterGrid::cellRect(size, 0, 1)->bottom(), 40 - 4.1667 - 3, 1e-4);

    // A width of 45 is used up by the 15 gaps and a height of 15 by the 5 gaps, so no cell has any
    // size and no rectangle is returned.
    for (const QSizeF tooSmall : {QSizeF(45, 40), QSizeF(413, 15), QSizeF(0, 0)}) {
        EXPECT_FALSE(MeterGrid::cellRect(tooSmall, 0, 0));
    }

    EXPECT_DOUBLE_EQ(MeterGrid::cellAlpha(0), 0.4);
    EXPECT_DOUBLE_EQ(MeterGrid::cellAlpha(5), 0.9);
    EXPECT_DOUBLE_EQ(MeterGrid::glowOpacity(0, false), 0);
    EXPECT_DOUBLE_EQ(MeterGrid::glowOpacity(5, false), 0);
    // With the flag set, the glow is half the row's alpha: 0.4 gives 0.2 and 0.9 gives 0.45.
    EXPECT_DOUBLE_EQ(MeterGrid::glowOpacity(0, true), 0.2);
    EXPECT_DOUBLE_EQ(MeterGrid::glowOpacity(5, true), 0.45);
}

struct PlayerRig {
    test::ManualClock clock;
    // The player owns the output; this pointer is kept only to render from it. The order of the
    // members matters, since the player is built last from the two above it.
    OfflineOutput* output = new OfflineOutput;
    Player player{std::unique_ptr<AudioOutput>(output), clock};
};

TEST(MeterGrid, TheNewestGridReceivesTheLevelsWhicheverGoesFirst) {
    for (const bool olderGoesFirst : {true, false}) {
        SCOPED_TRACE(olderGoesFirst ? "older destroyed first" : "newer destroyed first");
        // Declared before the grids, so the player is still there when they are destroyed.
        PlayerRig rig;
        auto older = std::make_unique<MeterGrid>();
        older->setPlayer(&rig.player);
        auto newer = std::make_unique<MeterGrid>();
        newer->setPlayer(&rig.player);
        EXPECT_EQ(MeterGrid::newest(), newer.get());
        if (olderGoesFirst) {
            older.reset();
            EXPECT_EQ(MeterGrid::newest(), newer.get()); // the older one leaves it alone
        } else {
            newer.reset();
            // The role does not fall back to the older grid, although that one is still attached.
            EXPECT_EQ(MeterGrid::newest(), nullptr); // nobody takes the levels now
            older.reset();
        }
    }
}

TEST(MeterGrid, ShowsTheToneThePlayerPlaysAndEndsDarkAfterAPause) {
    const auto folder = test::makeTemporaryFolder("meter-grid");
    const auto tone = test::makeAudioFile(
        folder, "tone", test::AudioSpec().format("flac").seconds(6).tone(1000, 0.5));
    PlayerRig rig;
    MeterGrid grid;
    grid.setPlayer(&rig.player);
    int calls = 0;
    Track track{};
    track.id = "tone";
    track.title = "Tone";
    track.durationMs = 6000;
    track.filePath = tone.string();
    rig.player.play({track}, 0, false, std::nullopt);
    ASSERT_TRUE(settle(rig.player));
    // Connected after the player has settled, so only level changes from the passes below are
    // counted.
    QObject::connect(&rig.player, &Player::meterLevelsChanged, [&] { ++calls; });

    // Compares all sixteen columns with the player's current levels by the same rounding rule;
    // bands the player does not list count as 0.
    const auto matchesPlayer = [&] {
        const auto& levels = rig.player.meterLevels();
        for (size_t band = 0; band < 16; ++band) {
            const float level = band < levels.size() ? levels[band] : 0.0f;
            if (grid.lit()[band] != NowPlayingRules::litSegments(level)) {
                return false;
            }
        }
        return true;
    };
    for (int pass = 0; pass < 60; ++pass) {
        // Audio and clock move on together, about 2 of the tone's 6 seconds over the 60 passes.
        rig.output->render(1470); // 33 ms at 44.1 kHz
        rig.clock.advance(33ms);
        ASSERT_TRUE(matchesPlayer()) << "pass " << pass;
    }
    EXPECT_GT(calls, 0);

    const auto bins = SpectrumAnalyzer::makeBandBins(16, Player::kMeterFftSize / 2);
    // The tone's frequency divided by the width of one bin, cut to a whole number, gives the bin
    // it falls in.
    const int toneBin =
        static_cast<int>(1000.0 / (Player::kMeterSampleRate / Player::kMeterFftSize));
    const auto toneBand = std::find_if(bins.begin(), bins.end(), [&](const auto& range) {
        return range.first <= toneBin && toneBin <= range.second;
    });
    ASSERT_NE(toneBand, bins.end());
    const auto highest = std::max_element(grid.lit().begin(), grid.lit().end());
    EXPECT_GT(*highest, 0);
    // Compares heights and not positions, so a neighbouring band that is equally high does no
    // harm.
    EXPECT_EQ(grid.lit()[static_cast<size_t>(toneBand - bins.begin())], *highest);

    rig.player.pause();
    // Nothing is rendered any more; the clock alone, over 3.3 seconds, must bring the levels down
    // to dark.
    for (int pass = 0; pass < 100; ++pass) {
        rig.clock.advance(33ms);
        ASSERT_TRUE(matchesPlayer()) << "pause pass " << pass;
    }
    EXPECT_EQ(grid.lit(), litOf({}));
}

} // namespace
} // namespace vorrata
