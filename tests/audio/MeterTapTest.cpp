/*
 * Checks that the tap turns rendered audio into a mono history and finds the stretch being heard
 * at the moment. Most tests hand buffers straight to the tap and read its ring back; the last one
 * attaches it to a real engine with decks and an offline output. Ramps whose sample values equal
 * their frame numbers make a lost, repeated or shifted sample visible.
 */
#include "audio/MeterTap.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/OfflineOutput.h"
#include "audio/PlayerDecks.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorrata {
namespace {

// Reads the samples that end at the write position. A failed read marks the test as failed but
// still returns, so callers see whatever was filled in.
std::vector<float> newest(const MeterTap& tap, int64_t count) {
    std::vector<float> out;
    EXPECT_TRUE(tap.ring().read(tap.ring().written(), count, out));
    return out;
}

// Buffers are given as channels, byte size and data, so 300 stereo frames need 300 * 8 bytes. A
// render is taken whole or not at all: 4 missing bytes in one buffer mean that nothing is written.
// Silence ignores the buffer's contents and size, which is why 512 frames pass with data for only
// 300.
TEST(MeterTap, MixesEveryRenderLayoutDownToMono) {
    std::vector<float> stereo;
    for (int i = 0; i < 300; ++i) {
        stereo.insert(stereo.end(), {1.0f, 0.0f});
    }
    std::vector<float> a(300, 0.3f), b(300, 0.3f), c(300, 0.3f);
    std::vector<float> mono(300, -0.25f);
    struct Row {
        const char* name;
        std::vector<AudioBuffer> buffers;
        int frames;
        bool silence;
        float expected; // every sample
        int64_t writtenAdded;
    } rows[] = {
        {"stereo interleaved L 1.0 R 0.0", {{2, 300 * 8, stereo.data()}}, 300, false, 0.5f, 300},
        {"three separate channels of 0.3",
         {{1, 1200, a.data()}, {1, 1200, b.data()}, {1, 1200, c.data()}},
         300,
         false,
         0.3f,
         300},
        {"one mono buffer", {{1, 1200, mono.data()}}, 300, false, -0.25f, 300},
        {"channel count 0 counts as mono", {{0, 1200, mono.data()}}, 300, false, -0.25f, 300},
        {"silent render", {{2, 300 * 8, stereo.data()}}, 512, true, 0.0f, 512},
        {"stereo buffer too short", {{2, 300 * 8 - 4, stereo.data()}}, 300, false, 0, 0},
        {"separate channel too short",
         {{1, 1200, a.data()}, {1, 1196, b.data()}},
         300,
         false,
         0,
         0},
        {"no data", {{2, 300 * 8, nullptr}}, 300, false, 0, 0},
        {"no frames", {{2, 300 * 8, stereo.data()}}, 0, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MeterTap tap;
        tap.process(row.buffers.data(), static_cast<int>(row.buffers.size()), row.frames,
                    row.silence);
        ASSERT_EQ(tap.ring().written(), row.writtenAdded);
        if (row.writtenAdded == 0) {
            // Every row has a fresh tap, so 512 here is the count it holds before its first
            // accepted render.
            EXPECT_EQ(tap.renderFrames(), 512) << "a skipped render keeps the last frame count";
            continue;
        }
        EXPECT_EQ(tap.renderFrames(), row.frames);
        for (float v : newest(tap, row.writtenAdded)) {
            ASSERT_NEAR(v, row.expected, 1e-6f);
        }
    }
}

// Both channels carry the frame number, and their mean is exactly that number, so equality can be
// tested without a tolerance across chunk borders.
TEST(MeterTap, LongRendersAreMixedInScratchSizedChunks) {
    std::vector<float> stereo(5000 * 2);
    for (int i = 0; i < 5000; ++i) {
        stereo[2 * i] = static_cast<float>(i);
        stereo[2 * i + 1] = static_cast<float>(i);
    }
    MeterTap tap;
    AudioBuffer buffer{2, 5000 * 8, stereo.data()};
    tap.process(&buffer, 1, 5000, false);
    EXPECT_EQ(tap.ring().written(), 5000);
    auto out = newest(tap, 5000);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(out[i], static_cast<float>(i)) << i;
    }
}

TEST(MeterTap, LatestSamplesAreCentredOnWhatLeavesTheDeviceNow) {
    std::vector<float> mono(10000);
    for (int i = 0; i < 10000; ++i) {
        mono[i] = static_cast<float>(i);
    }
    MeterTap tap;
    AudioBuffer first{1, 9488 * 4, mono.data()};
    // 9488 and 512 frames add up to 10000, with a last render of 512. The centre is 10000 - 768 -
    // 480 = 8752, and a block of 1024 starts 512 before it.
    tap.process(&first, 1, 9488, false);
    AudioBuffer last{1, 512 * 4, mono.data() + 9488};
    tap.process(&last, 1, 512, false);
    ASSERT_EQ(tap.ring().written(), 10000);
    // back 768, latency 480 frames: centre 8752, block 8240 ... 9263.
    auto block = tap.latestSamples(1024, 0.01, 48000);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->front(), 8240.0f);
    EXPECT_EQ(block->back(), 9263.0f);

    MeterTap early;
    AudioBuffer few{1, 600 * 4, mono.data()};
    // 88 + 512 gives 600 samples, fewer than the 1024 asked for, so there is no block to return.
    early.process(&few, 1, 88, false);
    early.process(&few, 1, 512, false);
    ASSERT_EQ(early.ring().written(), 600);
    EXPECT_FALSE(early.latestSamples(1024, 0.01, 48000).has_value());
    EXPECT_FALSE(MeterTap().latestSamples(1024, 0.0, 48000).has_value()) << "nothing rendered";
}

TEST(MeterTap, HoldsTheEnginesFinalMixAfterTheMasterVolume) {
    auto folder = test::makeTemporaryFolder();
    auto file = AudioFile::open(test::makeAudioFile(folder, "a", test::AudioSpec().seconds(0.2)));
    // The engine takes ownership; the raw pointer stays usable for rendering while the engine
    // lives.
    auto* output = new OfflineOutput;
    AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
    PlayerDecks decks;
    decks.attach(engine);
    MeterTap tap;
    tap.attach(engine);
    tap.attach(engine); // only the first registers
    EXPECT_TRUE(tap.isAttached());
    decks.connect(file->processingFormat());
    engine.setMasterVolume(0.5f);
    engine.start();
    decks.schedule(file, 0);
    decks.activePlayer().play();
    auto mix = output->render(1500);
    ASSERT_EQ(tap.ring().written(), 1500);
    // The output renders in chunks of 512, so 1500 frames end with a chunk of 476.
    EXPECT_EQ(tap.renderFrames(), 1500 - 2 * 512);
    std::vector<float> samples(3000);
    // The decks were given this same AudioFile, so the comparison first goes back to frame 0.
    file->seek(0);
    file->read(samples.data(), 1500);
    auto heard = newest(tap, 1500);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_NEAR(heard[i], (mix[2 * i] + mix[2 * i + 1]) / 2, 1e-7f) << i;
        // 0.25 is the master volume of 0.5 times the 0.5 of the mono mean. A tap placed before the
        // volume would give 0.5.
        ASSERT_NEAR(heard[i], 0.25f * (samples[2 * i] + samples[2 * i + 1]), 1e-6f) << i;
    }
}

} // namespace
} // namespace vorrata
