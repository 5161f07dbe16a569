/*
 * Feeds generated samples straight into the loudness meter and checks its filters, block counting,
 * gating and true peak. Expected values come from tabulated coefficients, from signals whose level
 * is known by arithmetic, or from a reference meter run on the same samples. Where two feeds must
 * mean the same to the meter, such as one buffer cut into random pieces, the results are compared
 * for exact equality. The remaining tests cover input that yields no value and formats the meter
 * refuses.
 */
#include "audio/LoudnessMeter.h"

#include "audio/LoudnessSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace vorrata {
namespace {

using test::Pcm;

TEST(LoudnessMeter, DesignsTheStandardsKWeightingAtEachRate) {
    // The standard tabulates the 48 kHz filters; 44.1 kHz comes from the same analogue
    // prototype, so a wrong constant shows up at one rate or the other.
    static constexpr struct {
        double rate;
        double shelfB0, shelfB1, shelfB2, shelfA1, shelfA2;
        double highPassA1, highPassA2;
    } rows[] = {
        {48000, 1.5351248596, -2.6916961894, 1.1983928109, -1.6906592932, 0.7324807742,
         -1.9900474548, 0.9900722504},
        {44100, 1.5308412301, std::nan(""), std::nan(""), std::nan(""), std::nan(""), -1.9891696736,
         std::nan("")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        auto shelf = LoudnessMeter::shelfFilter(row.rate);
        auto highPass = LoudnessMeter::highPassFilter(row.rate);
        auto expectNear = [](double actual, double expected) {
            // NaN in a row marks a coefficient with no expected value, which is skipped; compared
            // directly, NaN would fail any tolerance.
            if (!std::isnan(expected)) {
                EXPECT_NEAR(actual, expected, 1e-9);
            }
        };
        expectNear(shelf.b0, row.shelfB0);
        expectNear(shelf.b1, row.shelfB1);
        expectNear(shelf.b2, row.shelfB2);
        expectNear(shelf.a1, row.shelfA1);
        expectNear(shelf.a2, row.shelfA2);
        expectNear(highPass.a1, row.highPassA1);
        expectNear(highPass.a2, row.highPassA2);
        // The high-pass numerator is 1, -2, 1 at both rates, so it is checked exactly and not
        // within a tolerance.
        EXPECT_EQ(highPass.b0, 1);
        EXPECT_EQ(highPass.b1, -2);
        EXPECT_EQ(highPass.b2, 1);
    }
}

TEST(LoudnessMeter, MeasuresSineLevelsWithEveryChannelAtWeightOne) {
    static constexpr struct {
        const char* name;
        bool rightToo;
        double lufs;
    } rows[] = {
        {"left only", false, -3.01},
        {"both channels", true, 0.00},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pcm pcm = test::sinePcm(1.0, 48000, 2, 997, 1.0);
        if (!row.rightToo) {
            // Samples are interleaved left, right, so the odd indices are the right channel.
            for (size_t i = 1; i < pcm.samples.size(); i += 2) {
                pcm.samples[i] = 0;
            }
        }
        LoudnessMeter meter(48000, 2);
        meter.process(pcm.samples.data(), pcm.samples.size());
        // Blocks last 400 ms and start every 100 ms, so one second holds (1000 - 400) / 100 + 1 =
        // 7 whole blocks.
        EXPECT_EQ(meter.blockCount(), 7u);
        auto result = meter.result();
        ASSERT_TRUE(result.integratedLufs);
        // A full-scale sine has a mean square of 0.5, or -3.01 dB. Channel energies are summed,
        // not averaged, so the second channel brings the result to 0.
        EXPECT_NEAR(*result.integratedLufs, row.lufs, 0.01);
    }
}

TEST(LoudnessMeter, FindsTheTruePeakBetweenSamples) {
    // A quarter-rate sine at 45 degrees: every sample is +-0.7071 (-3.01 dBFS) while the
    // waveform between them reaches full scale.
    Pcm pcm = test::sinePcm(1.0, 48000, 2, 12000, 1.0, std::numbers::pi / 4);
    auto result = test::measurePcm(pcm);
    ASSERT_TRUE(result.truePeakDb);
    // A meter that looked only at the samples themselves would report -3.01 here.
    EXPECT_NEAR(*result.truePeakDb, 0.08, 0.01);
}

TEST(LoudnessMeter, LeavesValuesAbsentWhereTheAudioGivesNone) {
    const std::optional<double> absent;
    // Loudness needs one full block of 400 ms: 0.39 s is 18720 frames at 48 kHz, short of the
    // 19200 required. An amplitude of 0.0001 is -80 dBFS, so every block falls under the -70 gate
    // while the peak still counts. Digital silence has no peak either, since zero has no level in
    // decibels.
    static const struct {
        const char* name;
        Pcm pcm;
        bool hasLoudness;
        bool hasPeak;
    } rows[] = {
        {"nothing fed", Pcm{48000, 2, {}}, false, false},
        {"digital silence", test::sinePcm(5.0, 44100, 2, 1000, 0.0), false, false},
        {"under 400 ms", test::sinePcm(0.39, 48000, 2, 1000, 0.5), false, true},
        {"every block below -70 LUFS", test::sinePcm(3.0, 48000, 2, 1000, 0.0001), false, true},
        {"just 400 ms", test::sinePcm(0.4, 48000, 2, 1000, 0.5), true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = test::measurePcm(row.pcm);
        EXPECT_EQ(result.integratedLufs.has_value(), row.hasLoudness);
        EXPECT_EQ(result.truePeakDb.has_value(), row.hasPeak);
    }
}

TEST(LoudnessMeter, GivesTheSameResultWhateverTheBufferSizes) {
    const Pcm pcm = test::musicLikePcm(6.0, 44100, 2, 7);
    const auto whole = test::measurePcm(pcm);

    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> frames(1, 6000);
        LoudnessMeter meter(pcm.sampleRate, pcm.channels);
        size_t offset = 0;
        while (offset < pcm.samples.size()) {
            // Twice a frame count keeps each stereo buffer whole, because process() drops a
            // partial frame. Sizes of up to 6000 frames exceed the 4410-frame hop, so a single
            // buffer can cross a hop boundary.
            size_t count = std::min(frames(random) * 2, pcm.samples.size() - offset);
            meter.process(pcm.samples.data() + offset, count);
            offset += count;
        }
        EXPECT_EQ(meter.result(), whole);
    }
}

TEST(LoudnessMeter, DropsATrailingPartialFrame) {
    const float loud[] = {0.5f, -0.5f, 0.25f, 0.75f, 0.9f};

    LoudnessMeter lessThanAFrame(48000, 2);
    lessThanAFrame.process(loud, 1);
    EXPECT_EQ(lessThanAFrame.result(), LoudnessResult{});

    // The fifth sample neither counts nor becomes the start of the next frame.
    const Pcm rest = test::sinePcm(1.0, 48000, 2, 440, 0.3);
    LoudnessMeter withPartial(48000, 2);
    withPartial.process(loud, 5);
    withPartial.process(rest.samples.data(), rest.samples.size());
    LoudnessMeter wholeFrames(48000, 2);
    wholeFrames.process(loud, 4);
    wholeFrames.process(rest.samples.data(), rest.samples.size());
    EXPECT_EQ(withPartial.result(), wholeFrames.result());
    ASSERT_TRUE(withPartial.result().truePeakDb);
    // The dropped sample, 0.9, is about -0.92 dBFS and louder than everything else fed, so a peak
    // below that level shows it was left out.
    EXPECT_LT(*withPartial.result().truePeakDb, 20 * std::log10(0.9));
}

TEST(LoudnessMeter, MeasuresNonFiniteSamplesAsSilence) {
    Pcm withBad = test::musicLikePcm(2.0, 48000, 2, 11);
    Pcm withZeros = withBad;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // The odd step makes the bad samples alternate between left and right, and the index modulo 3
    // cycles through NaN, +infinity and -infinity. In a recursive filter, a NaN let through would
    // stay in the state and spoil all later output.
    for (size_t i = 0; i < withBad.samples.size(); i += 997) {
        withBad.samples[i] = bad[(i / 997) % 3];
        withZeros.samples[i] = 0;
    }
    EXPECT_EQ(test::measurePcm(withBad), test::measurePcm(withZeros));
}

TEST(LoudnessMeter, RoundsTheHopToTheNearestFrame) {
    static constexpr struct {
        double rate;
        // The hop is a tenth of the rate: 1102.5 rounds up to 1103, 1.5 to 2, and 1.49 down to 1.
        // A rate of 1 would round to 0 but gives 1, because a hop of no frames could never
        // advance.
        int64_t hop;
    } rows[] = {
        {44100, 4410}, {48000, 4800}, {11025, 1103}, {96000, 9600}, {15, 2}, {14.9, 1}, {1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(LoudnessMeter(row.rate, 1).hopFrames(), row.hop);
    }
}

TEST(LoudnessMeterDeathTest, StopsOnAnImpossibleFormat) {
    static constexpr struct {
        double rate;
        int channels;
    } rows[] = {{0, 2}, {-44100, 2}, {std::numeric_limits<double>::quiet_NaN(), 2}, {48000, 0}};
    // NaN makes every ordered comparison false, so a check for rate <= 0 alone would let it
    // through.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        // The empty pattern accepts any message; only the death of the process is checked.
        EXPECT_DEATH(LoudnessMeter(row.rate, row.channels), "");
    }
}

TEST(LoudnessMeter, AgreesWithTheReferenceMeterOnMusic) {
    static constexpr struct {
        double rate;
        int channels;
        uint32_t seed;
    } rows[] = {
        {44100, 2, 1}, {48000, 2, 2}, {96000, 2, 3}, {22050, 1, 4}, {32000, 2, 5}, {48000, 6, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << row.channels << " ch");
        Pcm pcm = test::musicLikePcm(10.0, row.rate, row.channels, row.seed);
        auto ours = test::measurePcm(pcm);
        auto reference = test::referenceLoudness(pcm);
        ASSERT_TRUE(ours.integratedLufs && reference.integratedLufs);
        EXPECT_NEAR(*ours.integratedLufs, *reference.integratedLufs, 0.05);
        ASSERT_TRUE(ours.truePeakDb && reference.truePeakDb);
        // The true peak is estimated between samples, so it gets a wider margin than the loudness.
        EXPECT_NEAR(*ours.truePeakDb, *reference.truePeakDb, 0.2);
    }
}

// Stereo 1 kHz sines after EBU Tech 3341: steady levels, and level sequences whose quiet
// parts the absolute or the relative gate must drop. The segments are a quarter of the
// original lengths; gating depends only on their proportions.
TEST(LoudnessMeter, MeasuresTheEbuMinimumRequirementSignals) {
    // sox synthesizes the sine at full scale, so the gain in decibels is also its peak level in
    // dBFS.
    auto tone = [](double seconds, double dbfs) {
        return test::soxPcm(
            48000, 2,
            {"synth", std::to_string(seconds), "sine", "1000", "gain", std::to_string(dbfs)});
    };
    // The relative gate lies 10 LU below the mean of the blocks that pass -70. In the third row 15
    // s at -23 and 5 s at -36 average about -24.2, so the gate is near -34.2 and drops the -36
    // parts. In the last row nothing is dropped: 5.025 s at -20 and 10 s at -26 average -23.0.
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> segments; // seconds, dBFS
        double lufs;
    } rows[] = {
        {"steady -23", {{5, -23}}, -23.0},
        {"steady -33", {{5, -33}}, -33.0},
        {"-36 / -23 / -36", {{2.5, -36}, {15, -23}, {2.5, -36}}, -23.0},
        {"-72 / -36 / -23 / -36 / -72",
         {{2.5, -72}, {2.5, -36}, {15, -23}, {2.5, -36}, {2.5, -72}},
         -23.0},
        {"-26 / -20 / -26", {{5, -26}, {5.025, -20}, {5, -26}}, -23.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Pcm> parts;
        for (auto [seconds, dbfs] : row.segments) {
            parts.push_back(tone(seconds, dbfs));
        }
        // The parts are joined and measured in one pass, because the relative gate depends on the
        // blocks of the whole sequence.
        auto result = test::measurePcm(test::concatenate(parts));
        ASSERT_TRUE(result.integratedLufs);
        EXPECT_NEAR(*result.integratedLufs, row.lufs, 0.1);
    }
}

} // namespace
} // namespace vorrata
