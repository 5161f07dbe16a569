#include "audio/PulseOutput.h"

#include "ReferenceDecode.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/PlayerDecks.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace vorrata {
namespace {

using test::AudioSpec;
using namespace std::chrono_literals;

std::vector<float> decodeAll(AudioFile& file) {
    std::vector<float> samples(static_cast<size_t>(file.length()) * 2);
    file.seek(0);
    file.read(samples.data(), file.length());
    return samples;
}

// Where `expected` begins inside `recording`: the offset near the first audible sample that
// matches the opening of `expected` best.
int64_t findStart(const std::vector<float>& recording, const std::vector<float>& expected) {
    int64_t onset = 0;
    while (onset * 2 < int64_t(recording.size()) && std::abs(recording[onset * 2]) < 0.02f) {
        ++onset;
    }
    int64_t best = -1;
    double bestError = 1e300;
    for (int64_t off = std::max<int64_t>(0, onset - 64); off <= onset + 8; ++off) {
        double error = 0;
        for (int64_t i = 0; i < 2048 && (off + i) * 2 + 1 < int64_t(recording.size()); ++i) {
            double d = recording[(off + i) * 2] - expected[i * 2];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = off;
        }
    }
    return best;
}

TEST(PulseOutput, TwoTracksReachTheSinkWithoutAGapAtTheHandOver) {
    VORRATA_REQUIRE_SERVICE("pulse");
    auto folder = test::makeTemporaryFolder();
    auto spec = AudioSpec().format("flac").sampleRate(48000).seconds(1.0);
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", spec.tone(440, 0.5)));
    auto b = AudioFile::open(test::makeAudioFile(folder, "b", spec.tone(660, 0.5)));
    const auto recording = folder / "monitor.f32";

    std::thread recorder([&] {
        test::runProcess({"sh", "-c",
                          "exec timeout -s INT 5 parec -d \"$VORRATA_NULL_SINK.monitor\" "
                          "--format=float32le --rate=48000 --channels=2 --latency-msec=10 "
                          "--raw > '" +
                              recording.string() + "'"});
    });
    std::this_thread::sleep_for(600ms);

    std::atomic<bool> finished{false};
    {
        // A roomy buffer: the machines running the tests are busy, and an underrun anywhere
        // would spoil the comparison; the hand-over does not depend on the buffer size.
        AudioEngine engine(std::make_unique<PulseOutput>(150));
        PlayerDecks decks;
        decks.attach(engine);
        decks.connect(a->processingFormat());
        engine.start();
        decks.schedule(a, 0);
        decks.activePlayer().play();
        bool armed = false;
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            if (!armed) {
                auto result = decks.arm(b, false, 0.0, 0.5, [&] { finished = true; });
                ASSERT_NE(result, PlayerDecks::ArmResult::Refused);
                armed = result == PlayerDecks::ArmResult::Armed;
            }
            if (decks.armedHasStarted()) {
                decks.promote();
            }
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(armed);
        EXPECT_GT(engine.outputLatency(), 0.0);
        std::this_thread::sleep_for(200ms);
    }
    recorder.join();
    ASSERT_TRUE(finished) << "the second file's completion never ran";

    auto heard = test::readRawFloats(recording);
    auto expected = decodeAll(*a);
    auto second = decodeAll(*b);
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_GT(heard.size(), expected.size()) << "the monitor recorded too little";
    const int64_t start = findStart(heard, expected);
    ASSERT_GE(start, 0);
    ASSERT_LE(size_t(start) * 2 + expected.size(), heard.size());
    // The null sink stores 16-bit samples, so allow its rounding; a dropped or repeated
    // frame, a gap or a click at the hand-over is far larger.
    float worst = 0;
    int64_t worstFrame = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        float d = std::abs(heard[start * 2 + i] - expected[i]);
        if (d > worst) {
            worst = d;
            worstFrame = static_cast<int64_t>(i / 2);
        }
    }
    if (worst >= 1e-3f) {
        for (int64_t f = worstFrame - 100; f < worstFrame + 100; f += 20) {
            std::fprintf(stderr, "%lld: heard %f want %f\n", (long long)f, heard[(start + f) * 2],
                         expected[f * 2]);
        }
    }
    EXPECT_LT(worst, 1e-3f) << "at frame " << worstFrame << " of " << a->length() << " + "
                            << b->length();
}

} // namespace
} // namespace vorrata
