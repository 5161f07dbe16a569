#include "audio/PulseOutput.h"

#include "support/ReferenceDecode.h"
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
#include <thread>

namespace vorrata {
namespace {

using test::AudioSpec;
using namespace std::chrono_literals;

TEST(PulseOutput, TwoTracksReachTheSinkWithoutAGapAtTheHandOver) {
    VORRATA_REQUIRE_SERVICE("pulse");
    auto folder = test::makeTemporaryFolder();
    auto audio = AudioSpec().format("flac").sampleRate(48000).seconds(1.0);
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", audio.tone(440, 0.5)));
    auto b = AudioFile::open(test::makeAudioFile(folder, "b", audio.tone(660, 0.5)));
    const auto recording = folder / "monitor.f32";

    const test::OwnSink sink;
    ASSERT_TRUE(sink.loaded()) << sink.error();
    std::thread recorder([&] {
        test::runProcess({"sh", "-c",
                          "exec timeout -s INT 9 parec -d '" + sink.monitor() +
                              "' --format=float32le --rate=48000 --channels=2 "
                              "--latency-msec=250 --raw > '" +
                              recording.string() + "'"});
    });
    // Audio before parec is attached to the monitor would be missed.
    EXPECT_TRUE(test::waitForPulseRecording()) << "parec did not attach";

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
        // Two seconds of audio; the rest is room for a loaded machine (a sanitised build with every
        // core busy can hold the stream's start for a good half second).
        const auto deadline = std::chrono::steady_clock::now() + 7s;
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
    auto expected = test::decodeAll(*a);
    auto second = test::decodeAll(*b);
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_GT(heard.size(), expected.size()) << "the monitor recorded too little";

    // Judge a tenth of a second on each side of the hand-over. A busy test machine may let
    // the server run dry somewhere else (it then plays silence and shifts what follows), so
    // the window is aligned on the hand-over itself, where the tone changes: the one place
    // in the recording a pure tone cannot be confused with.
    const int64_t handOver = a->length();
    const int64_t window = 4800;
    const int64_t from = handOver - window;
    const int64_t probe = handOver - 512;
    const int64_t frames = static_cast<int64_t>(heard.size() / 2);
    int64_t offset = INT64_MIN;
    double best = 1e300;
    for (int64_t off = -from; off + handOver + window <= frames; ++off) {
        double error = 0;
        for (int64_t i = 0; i < 1024 && error < best; ++i) {
            const double d = heard[(off + probe + i) * 2] - expected[(probe + i) * 2];
            error += d * d;
        }
        if (error < best) {
            best = error;
            offset = off;
        }
    }
    ASSERT_NE(offset, INT64_MIN);
    // The null sink stores 16-bit samples, so allow its rounding; a dropped or repeated
    // frame, a gap or a click at the hand-over is far larger.
    float worst = 0;
    int64_t worstFrame = 0;
    for (int64_t f = from; f < handOver + window; ++f) {
        for (int c = 0; c < 2; ++c) {
            const float d = std::abs(heard[(offset + f) * 2 + c] - expected[f * 2 + c]);
            if (d > worst) {
                worst = d;
                worstFrame = f;
            }
        }
    }
    EXPECT_LT(worst, 1e-3f) << "at frame " << worstFrame << " (the hand-over is at " << handOver
                            << "): heard " << heard[(offset + worstFrame) * 2] << ", decoded "
                            << expected[worstFrame * 2];
}

} // namespace
} // namespace vorrata
