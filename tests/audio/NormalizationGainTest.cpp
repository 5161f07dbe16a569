/*
 * Checks the arithmetic that decides how much a track is turned up or down, and when album
 * loudness replaces track loudness. The gain tests feed measured values in and compare gain and
 * limiter flag; the queue tests cover the rule that two neighbouring slots are consecutive on an
 * album, and then the choice that builds on it. Everything is called as a pure function, so rows
 * are independent of each other.
 */
#include "audio/NormalizationGain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vorrata {
namespace {

using std::nullopt;

// The rows imply a target of -16. Loudness -20 gives +4, and a peak of -3 then reaches +1, above
// -1, so the limiter goes on. Loudness -30 would give +14 and is capped at 12. At the target a
// peak of 0 is already above -1, yet the limiter stays off because nothing is boosted.
TEST(NormalizationGain, GainIsTargetMinusLoudnessCappedWithLimiterOnlyWhenNeeded) {
    struct Row {
        const char* name;
        std::optional<double> lufs;
        std::optional<double> peak;
        double gain;
        bool limiter;
    } rows[] = {
        {"boost, peak stays below -1", -20, -6, 4, false},
        {"boost lifts the peak above -1", -20, -3, 4, true},
        {"boost capped at +12", -30, -20, 12, false},
        {"cut never needs the limiter", -9, 0, -7, false},
        {"missing peak counts as 0 dB", -20, nullopt, 4, true},
        {"peak exactly at -1 is fine", -17, -2, 1, false},
        {"no loudness: unity", nullopt, -3, 0, false},
        {"no boost at the target", -16, 0, 0, false},
        {"large cuts have no lower bound", 40, 0, -56, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto g = Normalization::gain(row.lufs, row.peak, Normalization::kTargetLufs);
        EXPECT_DOUBLE_EQ(g.gainDb, row.gain);
        EXPECT_EQ(g.limiterOn, row.limiter);
    }
}

TEST(NormalizationGain, TrackFormPrefersTheAlbumOnlyWhenAskedAndKnown) {
    TrackLoudness both{-20.0, -6.0, -10.0, -0.5};
    // The fallback has to take the track's peak along with its loudness: -6 + 4 = -2 needs no
    // limiter, while the album peak of -0.5 would reach 3.5 and switch it on.
    TrackLoudness trackOnly{-20.0, -6.0, nullopt, -0.5};
    TrackLoudness nothing{};
    struct Row {
        const char* name;
        TrackLoudness loudness;
        bool useAlbum;
        NormalizationGain expected;
    } rows[] = {
        {"album", both, true, {-6.0, false}},
        {"track when album not asked", both, false, {4.0, false}},
        {"missing album falls back to the track", trackOnly, true, {4.0, false}},
        {"nothing measured", nothing, true, NormalizationGain::unity()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Normalization::gain(row.loudness, row.useAlbum, -16.0), row.expected);
    }
}

QueueSlot slot(const char* album, std::optional<int64_t> disc, std::optional<int64_t> track) {
    return QueueSlot{album, disc, track};
}

TEST(NormalizationGain, AlbumOrderSuccessor) {
    struct Row {
        const char* name;
        QueueSlot x, y;
        // Whether x comes directly after y; the order of the arguments matters. The rows with
        // INT64_MAX guard the increment, because a wrapped sum would equal INT64_MIN and look like
        // a successor.
        bool follows;
    } rows[] = {
        {"next track", slot("a", 1, 4), slot("a", 1, 3), true},
        {"missing disc counts as 1", slot("a", nullopt, 4), slot("a", 1, 3), true},
        {"first track of the next disc", slot("a", 2, 1), slot("a", 1, 12), true},
        {"skipped a track", slot("a", 1, 5), slot("a", 1, 3), false},
        {"other album", slot("b", 1, 4), slot("a", 1, 3), false},
        {"no track number", slot("a", 1, nullopt), slot("a", 1, 3), false},
        {"predecessor without track number", slot("a", 1, 1), slot("a", 1, nullopt), false},
        {"track 2 of the next disc", slot("a", 2, 2), slot("a", 1, 1), false},
        {"largest track number has no successor", slot("a", 1, INT64_MIN), slot("a", 1, INT64_MAX),
         false},
        {"largest disc has no successor", slot("a", INT64_MIN, 1), slot("a", INT64_MAX, 9), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Normalization::follows(row.x, row.y), row.follows);
    }
}

TEST(NormalizationGain, AlbumGainOnlyForNeighboursInAlbumOrderWithoutShuffle) {
    std::vector<QueueSlot> album{slot("a", 1, 1), slot("a", 1, 2), slot("a", 1, 3)};
    for (int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Normalization::usesAlbumGain(album, i, false));
        EXPECT_FALSE(Normalization::usesAlbumGain(album, i, true));
    }
    // Slots 0 and 2 are from the same album but not adjacent, so slot 0 gets no album gain. Slots
    // 2 and 3 support each other.
    std::vector<QueueSlot> mixed{slot("a", 1, 1), slot("b", 1, 7), slot("a", 1, 3),
                                 slot("a", 1, 4)};
    EXPECT_FALSE(Normalization::usesAlbumGain(mixed, 0, false)) << "a lone album track";
    EXPECT_FALSE(Normalization::usesAlbumGain(mixed, 1, false));
    EXPECT_TRUE(Normalization::usesAlbumGain(mixed, 2, false)) << "before its successor";
    EXPECT_TRUE(Normalization::usesAlbumGain(mixed, 3, false)) << "after its predecessor";
    // Indices just outside the queue are accepted and answer false.
    EXPECT_FALSE(Normalization::usesAlbumGain(mixed, -1, false));
    EXPECT_FALSE(Normalization::usesAlbumGain(mixed, 4, false));
}

} // namespace
} // namespace vorrata
