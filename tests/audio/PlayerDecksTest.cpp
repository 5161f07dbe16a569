/*
 * Checks that two decks, one active and one armed with the next file, play files back to back
 * without a gap or an overlap. Audio moves only when a test calls render on the offline output, so
 * positions can be checked to the frame. The usual path is connect, start the engine, schedule,
 * play, render, then arm the next file and promote it once it has started. Rendered output is
 * compared with a separate decode of the same files.
 */
#include "audio/PlayerDecks.h"

#include "support/ReferenceDecode.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/OfflineOutput.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vorrata {
namespace {

using test::AudioSpec;
using Arm = PlayerDecks::ArmResult;

// The engine and the decks on the offline output, rendering only when a test asks.
struct Rig {
    // Member order matters: the engine's initialiser takes ownership of this output, and the decks
    // come last so that they are destroyed before the engine they are attached to.
    OfflineOutput* output = new OfflineOutput;
    AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
    PlayerDecks decks;

    Rig() { decks.attach(engine); }

    // Reconnects only when the format differs, so a second file of the same format keeps the
    // existing chain. Gain is set before play, so the first rendered frame already has it.
    void startWith(const std::shared_ptr<AudioFile>& file, double gainDb = 0,
                   std::function<void()> completion = {}) {
        if (!decks.formatMatches(file->processingFormat())) {
            decks.connect(file->processingFormat());
        }
        engine.start();
        decks.setActiveGain(false, gainDb);
        decks.schedule(file, 0, std::move(completion));
        decks.activePlayer().play();
    }

    // Gives two floats per frame, also for mono files.
    std::vector<float> render(int64_t frames) { return output->render(frames); }
};

// Computed in float, as in the stage's own tests, because several comparisons below allow no
// rounding difference.
float gainFactor(double db) {
    return std::pow(10.0f, static_cast<float>(db) / 20.0f);
}

// Appends `samples` (mono or stereo) as stereo frames scaled the way the stage scales them.
void appendStereo(std::vector<float>& out, const std::vector<float>& samples, int channels,
                  double gainDb) {
    const float g = gainFactor(gainDb);
    for (size_t i = 0; i < samples.size(); ++i) {
        // At 0 dB the sample is copied without a multiplication. Mono samples are written twice,
        // while stereo input is already interleaved and goes through one by one.
        float v = gainDb == 0 ? samples[i] : samples[i] * g;
        out.push_back(v);
        if (channels == 1) {
            out.push_back(v);
        }
    }
}

// A frame of -1 means that nothing exceeded the tolerance. The worst difference is recorded even
// when it lies within the tolerance.
struct Mismatch {
    int64_t frame = -1;
    float worst = 0;
};

// Stops at the shorter of the two, so a difference in length does not show here.
Mismatch compare(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
    Mismatch m;
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        float d = std::abs(got[i] - want[i]);
        if (d > m.worst) {
            m.worst = d;
        }
        if (d > tolerance && m.frame < 0) {
            // Two samples make a frame, so sample 7 belongs to frame 3.
            m.frame = static_cast<int64_t>(i / 2);
        }
    }
    return m;
}

// The two files have different gains, -3 and -6 dB, so the change of level has to fall exactly on
// the border between them, along with the change of file.
TEST(PlayerDecks, ArmedAndPromotedFilesComeOutAsTheExactConcatenation) {
    auto folder = test::makeTemporaryFolder();
    struct Row {
        const char* name;
        AudioSpec first;
        AudioSpec second;
    } rows[] = {
        {"flac", AudioSpec().format("flac").seconds(1.2).tone(440),
         AudioSpec().format("flac").seconds(1.5).tone(660)},
        {"mp3", AudioSpec().format("mp3").seconds(1.2).tone(440),
         AudioSpec().format("mp3").seconds(1.5).tone(660)},
        {"aac in mp4", AudioSpec().format("m4a").seconds(1.2).tone(440),
         AudioSpec().format("m4a").seconds(1.5).tone(660)},
        {"mono flac at 48 kHz",
         AudioSpec().format("flac").seconds(1.2).channels(1).sampleRate(48000),
         AudioSpec().format("flac").seconds(1.3).channels(1).sampleRate(48000).tone(550)},
        // Longer than the decode-ahead ring: the decoder fills it, sleeps, and must be woken
        // to refill it again and again.
        {"flac longer than what is decoded ahead", AudioSpec().format("flac").seconds(7.5),
         AudioSpec().format("flac").seconds(1.5).tone(660)},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = AudioFile::open(test::makeAudioFile(folder, "a" + std::to_string(n), row.first));
        auto b =
            AudioFile::open(test::makeAudioFile(folder, "b" + std::to_string(n++), row.second));
        Rig rig;
        rig.startWith(a, -3.0);
        // Arming needs an engine that has rendered, and 1000 frames still leave more than the 0.5
        // s asked for below.
        auto out = rig.render(1000);
        ASSERT_EQ(rig.decks.arm(b, false, -6.0, 0.5), Arm::Armed);
        EXPECT_FALSE(rig.decks.armedHasStarted());
        // The 3000 extra frames show that silence follows the second file.
        const int64_t total = a->length() + b->length() + 3000;
        while (int64_t(out.size() / 2) < total) {
            auto more = rig.render(700);
            out.insert(out.end(), more.begin(), more.end());
            // Promoting stops the old deck, so it has to wait until the armed file has started;
            // any earlier would cut off the end of the first file. The 700-frame steps do not line
            // up with the file border, so the switch happens in the middle of a render.
            if (rig.decks.armedHasStarted()) {
                rig.decks.promote();
            }
        }
        EXPECT_EQ(rig.decks.activeIndex(), 1);
        EXPECT_EQ(rig.decks.activeEndFrame(), b->length());

        const int ch = a->processingFormat().channels;
        std::vector<float> want;
        appendStereo(want, test::decodeAll(*a), ch, -3.0);
        appendStereo(want, test::decodeAll(*b), ch, -6.0);
        // Whatever was rendered past both files must be exactly zero.
        want.resize(out.size(), 0.0f);
        auto m = compare(out, want, 0.0f);
        EXPECT_EQ(m.frame, -1) << "first differing frame " << m.frame << " of " << a->length()
                               << " + " << b->length() << ", worst " << m.worst;
    }
}

// The limiter sends the first file out late by its latency, so the second deck, which has no
// limiter, must start that much later. Starting at the file's nominal end would overlap the tail
// that is still inside the limiter.
TEST(PlayerDecks, AnActiveLimiterDelaysTheNextStartByItsLatency) {
    auto folder = test::makeTemporaryFolder();
    auto a =
        AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(1.1).tone(300, 0.25)));
    auto b = AudioFile::open(test::makeAudioFile(folder, "b", AudioSpec().seconds(1.2).tone(500)));
    Rig rig;
    rig.startWith(a);
    rig.decks.setActiveGain(true, 2.0); // quiet enough that the limiter never acts
    auto out = rig.render(512);
    ASSERT_EQ(rig.decks.arm(b, false, 0.0, 0.5), Arm::Armed);
    const double latency = rig.decks.activeStage().limiterLatency();
    const auto lag = static_cast<int64_t>(std::llround(latency * 44100));
    EXPECT_EQ(lag, 221); // 5 ms at 44.1 kHz, rounded to whole frames
    // With the 512 frames already taken, this covers the delay and both files completely.
    auto rest = rig.render(a->length() + b->length() + lag);
    out.insert(out.end(), rest.begin(), rest.end());

    // Silence while the limiter fills, then the first file (2 dB up), then the second file
    // exactly where the first one leaves the limiter.
    auto first = test::decodeAll(*a);
    auto second = test::decodeAll(*b);
    for (int64_t i = 0; i < lag * 2; ++i) {
        ASSERT_EQ(out[i], 0.0f) << i;
    }
    std::vector<float> wantFirst;
    appendStereo(wantFirst, first, 2, 2.0);
    // Offsets are in samples, two per frame, so the first file occupies frames from lag up to lag
    // + its length.
    std::vector<float> gotFirst(out.begin() + lag * 2, out.begin() + (lag + a->length()) * 2);
    // A small tolerance is needed because the limiter path multiplies by a raised gain and then by
    // a trim, which rounds differently from one factor.
    EXPECT_LE(compare(gotFirst, wantFirst, 1e-5f).worst, 1e-5f);
    std::vector<float> gotSecond(out.begin() + (lag + a->length()) * 2,
                                 out.begin() + (lag + a->length() + b->length()) * 2);
    // The second deck runs at 0 dB without a limiter, so its samples must match bit for bit.
    EXPECT_EQ(compare(gotSecond, second, 0.0f).frame, -1);
}

// Refused means that this file cannot follow gaplessly, because of its format, too little time
// left, or a deck that is already armed. NotYet means only that the engine has no render time to
// plan from, so a later attempt can succeed.
TEST(PlayerDecks, ArmRefusesOrWaitsWithoutTouchingTheIdleDeck) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(2.0)));
    auto b = AudioFile::open(test::makeAudioFile(folder, "b", AudioSpec().seconds(1.0)));
    auto at48k = AudioFile::open(test::makeAudioFile(folder, "c", AudioSpec().sampleRate(48000)));
    auto mono = AudioFile::open(test::makeAudioFile(folder, "d", AudioSpec().channels(1)));
    {
        SCOPED_TRACE("nothing connected with a format");
        Rig rig;
        rig.decks.connect(std::nullopt);
        EXPECT_EQ(rig.decks.arm(b, false, 0, 1.0), Arm::Refused);
    }
    {
        SCOPED_TRACE("engine has not rendered yet");
        Rig rig;
        rig.startWith(a);
        EXPECT_EQ(rig.decks.arm(b, false, 0, 1.0), Arm::NotYet);
        EXPECT_FALSE(rig.decks.player(1).isPlaying());
    }
    Rig rig;
    rig.startWith(a);
    rig.render(512);
    EXPECT_EQ(rig.decks.arm(at48k, false, 0, 1.0), Arm::Refused) << "other rate";
    EXPECT_EQ(rig.decks.arm(mono, false, 0, 1.0), Arm::Refused) << "mono on a stereo chain";
    // The arm measures from the start of the last rendered chunk: here at least 3898 frames
    // past the point where 1.0 s remains.
    rig.render(a->length() - 44100 - 512 + 4410);
    EXPECT_EQ(rig.decks.arm(b, false, 0, 1.0), Arm::Refused) << "0.9 s left";
    Rig exact;
    exact.startWith(a);
    // Ends exactly 1.0 s before the end of the file, so that the next render begins a new chunk at
    // that frame. Arming measures from there, although 512 more frames have been rendered by then.
    exact.render(a->length() - 44100);
    // The last chunk started 512 frames before the end of what was rendered.
    exact.render(512);
    ASSERT_EQ(exact.engine.lastRenderTime(), a->length() - 44100);
    EXPECT_EQ(exact.decks.arm(b, false, 0, 1.0), Arm::Armed) << "exactly 1.0 s left";
    // Asks for only 0.1 s, so the time left cannot be the reason for the refusal.
    EXPECT_EQ(exact.decks.arm(b, false, 0, 0.1), Arm::Refused) << "already armed";
    EXPECT_EQ(exact.decks.armedEndFrame(), b->length());
}

// The end frame counts from the clamped start to the end of the file: starting at 1000 leaves
// length - 1000. A negative start plays from 0, and one at or past the end leaves nothing to play.
TEST(PlayerDecks, ScheduleClampsTheStartFrame) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(0.5)));
    const int64_t length = a->length();
    struct Row {
        int64_t start;
        int64_t endFrame;
    } rows[] = {{-5, length}, {0, length}, {1000, length - 1000}, {length, 0}, {length + 9, 0}};
    Rig rig;
    rig.decks.connect(a->processingFormat());
    rig.engine.start();
    auto whole = test::decodeAll(*a);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        // Each row schedules on the deck that the previous row left playing, so the new schedule
        // has to replace the old one completely.
        rig.decks.schedule(a, row.start);
        EXPECT_EQ(rig.decks.activeEndFrame(), row.endFrame);
        rig.decks.activePlayer().play();
        auto out = rig.render(600);
        const int64_t from = std::clamp<int64_t>(row.start, 0, length);
        const int64_t frames = std::min<int64_t>(600, length - from);
        // For a start at or past the end this range is empty, and the resize turns it into pure
        // silence.
        std::vector<float> want(whole.begin() + from * 2, whole.begin() + (from + frames) * 2);
        want.resize(1200, 0.0f);
        EXPECT_EQ(out, want);
    }
}

TEST(PlayerDecks, CompletionRunsOnlyAfterTheLastFrameWasRendered) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(0.3)));
    Rig rig;
    std::atomic<int> completions{0};
    rig.startWith(a, 0, [&] { completions++; });
    rig.render(a->length() - 1);
    // Gives a completion that came too early time to show itself before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(completions.load(), 0);
    rig.render(1);
    // The completion arrives some time after the render, so this polls. The 20 s limit only keeps
    // a failing run from hanging.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         completions.load() == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(completions.load(), 1);

    // A stopped deck's completion never runs.
    rig.decks.schedule(a, 0, [&] { completions += 10; });
    rig.decks.activePlayer().play();
    rig.render(1000);
    rig.decks.stopAll();
    rig.render(a->length());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The counts tell the cases apart: the stopped completion would make it 11, a repeat of the
    // first would make it 2.
    EXPECT_EQ(completions.load(), 1);
}

// An offline output that claims the device needs 0.1 s to play what it was given.
class LatentOutput : public OfflineOutput {
public:
    [[nodiscard]] double latencySeconds() const noexcept override { return 0.1; }
};

TEST(PlayerDecks, CompletionWaitsForTheOutputLatency) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(0.3)));
    // Rig creates its own plain output, so the engine and decks are put together by hand here.
    auto* output = new LatentOutput;
    AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
    PlayerDecks decks;
    decks.attach(engine);
    decks.connect(a->processingFormat());
    engine.start();
    std::atomic<int> completions{0};
    decks.schedule(a, 0, [&] { completions++; });
    decks.activePlayer().play();
    // 0.1 s is 4410 frames at 44.1 kHz, and this stops 512 frames before the file's last frame
    // would be heard. The render below covers exactly those.
    output->render(a->length() + 4410 - 512); // the end is not heard yet
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(completions.load(), 0);
    output->render(512);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         completions.load() == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(completions.load(), 1);
}

TEST(PlayerDecks, ReconnectingAtANewRateRestartsTheOutputAtThatRate) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(0.3)));
    auto b = AudioFile::open(
        test::makeAudioFile(folder, "b", AudioSpec().seconds(0.3).sampleRate(48000)));
    Rig rig;
    rig.startWith(a);
    rig.render(1000);
    EXPECT_EQ(rig.output->sampleRate(), 44100);
    EXPECT_FALSE(rig.decks.formatMatches(b->processingFormat()));
    // The format no longer matches, so startWith connects again before it starts the engine, and
    // the output takes the new rate.
    rig.startWith(b);
    EXPECT_EQ(rig.output->sampleRate(), 48000);
    auto out = rig.render(2000);
    auto whole = test::decodeAll(*b);
    whole.resize(4000);
    // The new file begins at its first frame, with nothing of the old one in front of it.
    EXPECT_EQ(out, whole);
}

TEST(PlayerDecks, PromoteAndDisarmOnlyActWhenArmed) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(2.0)));
    auto b = AudioFile::open(test::makeAudioFile(folder, "b", AudioSpec().seconds(1.0)));
    Rig rig;
    rig.startWith(a);
    rig.render(512);
    // Nothing is armed yet, so both calls must leave the active deck playing as it was.
    rig.decks.promote();
    rig.decks.disarm();
    EXPECT_EQ(rig.decks.activeIndex(), 0);
    EXPECT_EQ(rig.decks.activeEndFrame(), a->length());
    EXPECT_TRUE(rig.decks.activePlayer().isPlaying());

    ASSERT_EQ(rig.decks.arm(b, false, 0, 1.0), Arm::Armed);
    // Stops the idle deck and frees it, which is what lets the same file be armed again below.
    rig.decks.disarm();
    EXPECT_FALSE(rig.decks.isArmed());
    EXPECT_FALSE(rig.decks.player(1).isPlaying());
    EXPECT_EQ(rig.decks.activeIndex(), 0);

    ASSERT_EQ(rig.decks.arm(b, false, 0, 1.0), Arm::Armed);
    // Nothing has been rendered since arming, so the armed file has not started. Promotion still
    // takes effect at once and stops the old deck.
    rig.decks.promote();
    EXPECT_EQ(rig.decks.activeIndex(), 1);
    EXPECT_EQ(rig.decks.activeEndFrame(), b->length());
    EXPECT_FALSE(rig.decks.player(0).isPlaying());
}

TEST(PlayerDecks, PausedDeckKeepsItsPlaceAndResumes) {
    auto folder = test::makeTemporaryFolder();
    auto a = AudioFile::open(test::makeAudioFile(folder, "a", AudioSpec().seconds(0.5)));
    Rig rig;
    rig.startWith(a);
    auto out = rig.render(1000);
    rig.decks.activePlayer().pause();
    auto paused = rig.render(800);
    EXPECT_EQ(paused, std::vector<float>(1600, 0.0f));
    // A paused player has no position of its own to convert to.
    EXPECT_FALSE(rig.decks.activePlayer().playerTimeForNodeTime(0).has_value());
    rig.decks.activePlayer().play();
    auto more = rig.render(1000);
    out.insert(out.end(), more.begin(), more.end());
    auto whole = test::decodeAll(*a);
    whole.resize(out.size());
    // The two stretches join without a lost or repeated frame, so the 800 paused frames consumed
    // nothing from the file.
    EXPECT_EQ(out, whole);
    // The engine's clock ran on through the pause and stands at 1000 + 800 + 512 = 2312, while the
    // player's time leaves the 800 out and gives 1512.
    EXPECT_EQ(rig.decks.activePlayer().playerTimeForNodeTime(*rig.engine.lastRenderTime()),
              1000 + 512); // the last chunk started 512 frames into the second stretch
}

} // namespace
} // namespace vorrata
