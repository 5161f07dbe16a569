/*
 * Checks how the loudness and peak of an album follow from its songs. Loudness values are turned
 * into energies, averaged with the durations as weights and turned back, while the peak is simply
 * the highest one present. A table covers the usual mean and the cases where there is no answer.
 */
#include "library/Normalization.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorrata {
namespace {

LoudnessSample sample(std::optional<double> lufs, std::optional<double> peak, int64_t ms,
                      bool measured = true) {
    return {lufs, peak, ms, measured};
}

TEST(Normalization, AlbumLoudnessIsTheWeightedMeanOfEnergies) {
    // -10 and -20 become energies 0.1 and 0.01, whose even mean 0.055 gives about -12.6, not -15.
    // Durations that are all zero fall back to equal weights. A song of no weight still counts for
    // the peak, and without any peak the result is 0.
    static const struct {
        const char* name;
        std::vector<LoudnessSample> samples;
        std::optional<AlbumLoudness> expected;
    } rows[] = {
        {"equal lengths",
         {sample(-10, -1, 60000), sample(-20, -3, 60000)},
         AlbumLoudness{10 * std::log10(0.055), -1}},
        {"longer song weighs more",
         {sample(-10, -1, 30000), sample(-20, -3, 90000)},
         AlbumLoudness{10 * std::log10((0.1 * 30000 + 0.01 * 90000) / 120000), -1}},
        {"all durations zero",
         {sample(-10, -6, 0), sample(-20, -2, 0)},
         AlbumLoudness{10 * std::log10(0.055), -2}},
        {"zero-length song weighs nothing",
         {sample(-10, -1, 0), sample(-20, -3, 1000)},
         AlbumLoudness{-20, -1}},
        {"negative duration weighs nothing",
         {sample(-10, -1, -5), sample(-20, -3, 1000)},
         AlbumLoudness{-20, -1}},
        {"one unmeasured", {sample(-10, -1, 1000), sample(-20, -3, 1000, false)}, std::nullopt},
        {"none with loudness",
         {sample(std::nullopt, -1, 1000), sample(std::nullopt, -2, 10)},
         std::nullopt},
        {"no samples", {}, std::nullopt},
        {"no peaks", {sample(-14, std::nullopt, 1000)}, AlbumLoudness{-14, 0}},
        {"peak of a song without loudness counts",
         {sample(-14, -5, 1000), sample(std::nullopt, -0.5, 1000)},
         AlbumLoudness{-14, -0.5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = Normalization::albumLoudness(row.samples);
        // Stops here on a mismatch, so the expected value can be read below whenever there is a
        // result.
        ASSERT_EQ(result.has_value(), row.expected.has_value());
        if (result) {
            EXPECT_NEAR(result->lufs, row.expected->lufs, 1e-9);
            EXPECT_DOUBLE_EQ(result->peakDb, row.expected->peakDb);
        }
    }
    EXPECT_NEAR(Normalization::albumLoudness({sample(-10, 0, 60000), sample(-20, 0, 60000)})->lufs,
                -12.596, 1e-3);
    EXPECT_EQ(Normalization::kLoudnessVersion, 1);
}

} // namespace
} // namespace vorrata
