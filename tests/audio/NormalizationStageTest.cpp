/*
 * Checks the gain and limiter stage that audio passes through in place. Tests set a gain with
 * apply, push generated stereo signals through in blocks and compare the result with the input.
 * With the limiter on, output is held below a ceiling and arrives late; with it off, samples are
 * only scaled, without delay. Where the limiter's delay matters, prepare comes first, since it
 * supplies the sample rate.
 */
#include "audio/NormalizationStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vorrata {
namespace {

constexpr double kRate = 48000;

// Returns interleaved stereo. The fixed seed repeats the same noise on every call, and an unknown
// kind yields silence.
std::vector<float> stereoSignal(const char* kind, int frames) {
    std::vector<float> s(static_cast<size_t>(frames) * 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        if (std::string_view(kind) == "full-scale sine") {
            l = r = static_cast<float>(std::sin(2 * M_PI * 1000 * i / kRate));
        } else if (std::string_view(kind) == "full-scale noise") {
            l = noise(random);
            r = noise(random);
        } else if (std::string_view(kind) == "clicks after silence") {
            // The right channel clicks one frame after the left and with opposite sign, first at
            // frames 4500 and 4501 and then every 9000 frames.
            l = (i % 9000 == 4500) ? 1.0f : 0.0f;
            r = (i % 9000 == 4501) ? -1.0f : 0.0f;
        } else if (std::string_view(kind) == "square bursts") {
            // Alternates 4800 quiet frames with 4800 loud ones, starting quiet. The loud part
            // flips sign every 24 frames, which is 1 kHz at 48 kHz.
            bool on = (i / 4800) % 2 == 1;
            l = r = on ? ((i / 24) % 2 ? 1.0f : -1.0f) : 0.01f;
        }
        s[2 * i] = l;
        s[2 * i + 1] = r;
    }
    return s;
}

void processInBlocks(NormalizationStage& stage, std::vector<float>& samples, int block) {
    const int frames = static_cast<int>(samples.size() / 2);
    for (int at = 0; at < frames; at += block) {
        // The last block may be shorter: 9600 frames in blocks of 500 end with 100.
        stage.process(samples.data() + at * 2, std::min(block, frames - at));
    }
}

// With the limiter on, the stage gets 1 dB more than asked and the trim of 0.891 (-1 dB) takes it
// back, so the net gain is unchanged. The range of -96 to 24 applies after that addition: 30
// becomes 31, then 24.
TEST(NormalizationStage, ApplySetsGainLimiterAndTrim) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        bool limiterOn;
        double gainDb;
        float stageDb;
        bool bypassed;
        float trim;
    } rows[] = {
        {false, 0, 0, true, 1.0f},
        {true, 4, 5, false, 0.8912509f},
        {true, 30, 24, false, 0.8912509f}, // clamped after the headroom, not 31
        {false, 30, 24, true, 1.0f},
        {false, -120, -96, true, 1.0f},
        {true, -200, -96, false, 0.8912509f},
        {false, nan, 0, true, 1.0f},
        {true, inf, 1, false, 0.8912509f}, // non-finite counts as 0 dB
        {false, -inf, 0, true, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.limiterOn << " " << row.gainDb);
        NormalizationStage stage;
        stage.apply(row.limiterOn, row.gainDb);
        EXPECT_EQ(stage.gainDb(), row.stageDb);
        EXPECT_EQ(stage.isLimiterBypassed(), row.bypassed);
        EXPECT_EQ(stage.trimVolume(), row.trim);
    }
}

TEST(NormalizationStage, BoostedFullScaleSignalsNeverExceedMinusOneDbfs) {
    for (const char* kind :
         {"full-scale sine", "full-scale noise", "clicks after silence", "square bursts"}) {
        for (int block : {64, 512, 1024}) {
            SCOPED_TRACE(testing::Message() << kind << ", blocks of " << block);
            NormalizationStage stage;
            stage.prepare({kRate, 2});
            stage.apply(true, 12.0);
            auto samples = stereoSignal(kind, 96000);
            processInBlocks(stage, samples, block);
            float peak = 0;
            for (float v : samples) {
                peak = std::max(peak, std::abs(v));
            }
            EXPECT_LE(20 * std::log10(peak), -1.0 + 1e-6);
            // Together with the check above, this keeps the peak between 0.8 and about 0.891, so a
            // limiter that simply turned everything down would fail.
            EXPECT_GT(peak, 0.8f) << "the limiter should not squash far below its ceiling";
        }
    }
}

TEST(NormalizationStage, QuietSignalPassesTheLimiterUnchangedButDelayed) {
    NormalizationStage stage;
    stage.prepare({kRate, 2});
    stage.apply(true, 12.0);
    const double latency = stage.limiterLatency();
    ASSERT_DOUBLE_EQ(latency, 240 / kRate);
    const int lag = 240;
    auto input = stereoSignal("full-scale sine", 9600);
    for (float& v : input) {
        // 0.1 times the boost of 3.98 peaks near 0.4, against a ceiling of 0.891.
        v *= 0.1f; // -20 dBFS, +12 dB keeps it far below the ceiling
    }
    auto output = input;
    processInBlocks(stage, output, 500);
    const float gain = std::pow(10.0f, 12.0f / 20.0f);
    // Output is compared 240 frames late. The last 240 input frames are still inside the limiter
    // when the signal ends, so they are left out.
    for (int i = 0; i + lag < 9600; ++i) {
        ASSERT_NEAR(output[2 * (i + lag)], input[2 * i] * gain, 1e-5f) << i;
    }
}

TEST(NormalizationStage, BypassedStageIsBitExactWithNoLatency) {
    for (double gainDb : {0.0, -6.0}) {
        SCOPED_TRACE(gainDb);
        NormalizationStage stage;
        stage.prepare({kRate, 2});
        stage.apply(false, gainDb);
        EXPECT_EQ(stage.limiterLatency(), 0.0);
        auto input = stereoSignal("full-scale noise", 5000);
        auto output = input;
        processInBlocks(stage, output, 333);
        // Equality is exact, so this must round as the stage does: in float, with the same
        // formula. At 0 dB the input is compared unscaled.
        const float g = std::pow(10.0f, static_cast<float>(gainDb) / 20.0f);
        for (size_t i = 0; i < input.size(); ++i) {
            ASSERT_EQ(output[i], gainDb == 0 ? input[i] : input[i] * g) << i;
        }
    }
}

TEST(NormalizationStage, StageNeverConnectedStillRendersSafely) {
    NormalizationStage stage;
    stage.apply(true, 0.0);
    std::vector<float> samples{0.5f, -0.5f, 0.25f, 0.0f};
    stage.process(samples.data(), 2);
    // No prepare call has been made, so the first frame comes out at once instead of after a
    // delay. The extra 1 dB and the trim nearly cancel, leaving a factor of about 1.
    const float g = std::pow(10.0f, 1.0f / 20.0f) * NormalizationStage::kLimiterTrim;
    EXPECT_NEAR(samples[0], 0.5f * g, 1e-6f);
    EXPECT_NEAR(samples[1], -0.5f * g, 1e-6f);
}

TEST(NormalizationStage, ResetDropsWhatTheLimiterHeldBack) {
    NormalizationStage stage;
    stage.prepare({kRate, 2});
    stage.apply(true, 6.0);
    auto loud = stereoSignal("full-scale sine", 4800);
    processInBlocks(stage, loud, 512);
    // Without the reset, the sine still held in the delay would come out at the start of the
    // silence. 1024 silent frames are well beyond the 240 it can hold.
    stage.resetLimiter();
    std::vector<float> silence(2048, 0.0f);
    processInBlocks(stage, silence, 512);
    EXPECT_EQ(silence, std::vector<float>(2048, 0.0f));
}

} // namespace
} // namespace vorrata
