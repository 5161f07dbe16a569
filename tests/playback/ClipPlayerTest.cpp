/*
 * Plays real encoded clips through a ClipPlayer whose output is rendered on demand, then compares
 * the samples with a separate decode of the same file. Rendering drives playback forward, while
 * the ended signal arrives through the Qt event loop, so the tests alternate between render() and
 * processing events. They pin down that ended comes once, not before the last frame has been
 * rendered, and not for a clip that another one replaced.
 */
#include "playback/ClipPlayer.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/OfflineOutput.h"
#include "support/AudioFixture.h"
#include "support/ReferenceDecode.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vorrata {
namespace {

using test::AudioSpec;

struct ClipCase {
    std::string name;
    AudioSpec audio;
    float volume;
};

// The clip as the engine plays it at unity gain: stereo, a mono clip on both sides.
std::vector<float> stereoOf(AudioFile& file) {
    auto samples = test::decodeAll(file);
    // Whatever is not stereo is taken as mono, and each sample is written twice to make an
    // interleaved pair: samples a, b become a, a, b, b.
    if (file.processingFormat().channels == 2) {
        return samples;
    }
    std::vector<float> stereo;
    stereo.reserve(samples.size() * 2);
    for (float s : samples) {
        stereo.push_back(s);
        stereo.push_back(s);
    }
    return stereo;
}

TEST(ClipPlayer, RendersTheClipAtItsVolumeAndEndsAfterItsLastFrame) {
    const auto folder = test::makeTemporaryFolder("clip-player");
    const std::vector<ClipCase> cases = {
        {"stereo flac at half volume",
         AudioSpec().format("flac").sampleRate(44100).seconds(1.3).tone(440, 0.8), 0.5F},
        {"mono aac at a quarter",
         AudioSpec().format("m4a").sampleRate(48000).channels(1).seconds(1.1).tone(660), 0.25F},
        {"full volume", AudioSpec().format("wav").sampleRate(22050).seconds(0.7).tone(220), 1.0F},
        {"muted", AudioSpec().format("flac").seconds(0.5).tone(330), 0.0F},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = test::makeAudioFile(folder, "clip" + std::to_string(index++), c.audio);
        auto file = AudioFile::open(path);
        const std::vector<float> clip = stereoOf(*file);
        const auto frames = static_cast<int64_t>(clip.size() / 2);
        // The clip must be longer than one quantum, or the early part rendered below would have no
        // frames.
        ASSERT_GT(frames, OfflineOutput::kQuantum);

        // The player takes ownership on the next line. The raw pointer is kept to drive rendering
        // and is valid only while the player lives.
        auto* output = new OfflineOutput;
        ClipPlayer player(std::unique_ptr<AudioOutput>(output), c.volume);
        QSignalSpy ended(&player, &ClipPlayer::ended);
        EXPECT_FALSE(player.durationSeconds());
        player.play(file);
        ASSERT_TRUE(output->isStarted());
        EXPECT_EQ(output->sampleRate(), static_cast<int>(c.audio.mSampleRate));
        ASSERT_TRUE(player.durationSeconds());
        EXPECT_DOUBLE_EQ(*player.durationSeconds(),
                         static_cast<double>(frames) / c.audio.mSampleRate);

        // Everything but the last chunk: the clip is not over yet.
        const int64_t early = frames - OfflineOutput::kQuantum;
        std::vector<float> heard = output->render(early);
        // Gives a premature ended the chance to be delivered; without these passes the zero count
        // below would prove nothing.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(ended.count(), 0);
        EXPECT_GT(player.currentSeconds(), 0.0);

        // Two quanta are asked for where one is left, so the second lies wholly past the end and
        // must be silence.
        auto rest = output->render(2 * OfflineOutput::kQuantum);
        heard.insert(heard.end(), rest.begin(), rest.end());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 30000));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_DOUBLE_EQ(player.currentSeconds(), *player.durationSeconds());

        // Keeps only the first differing frame, so a wrong clip gives one failure instead of one
        // for every sample. Dividing the index by two turns a sample into its frame.
        int64_t mismatch = -1;
        for (size_t i = 0; i < clip.size() && mismatch < 0; ++i) {
            if (std::abs(heard[i] - clip[i] * c.volume) > 1e-5F) {
                mismatch = static_cast<int64_t>(i / 2);
            }
        }
        EXPECT_EQ(mismatch, -1) << "of " << frames << " frames";
        for (size_t i = clip.size(); i < heard.size(); ++i) {
            ASSERT_EQ(heard[i], 0.0F) << "after the clip, frame " << i / 2;
        }
    }
}

TEST(ClipPlayer, ANewClipReplacesThePlayingOneWithoutEndingIt) {
    const auto folder = test::makeTemporaryFolder("clip-player-replace");
    auto first = AudioFile::open(
        test::makeAudioFile(folder, "first", AudioSpec().format("flac").seconds(1.0).tone(330)));
    auto second = AudioFile::open(
        test::makeAudioFile(folder, "second", AudioSpec().format("flac").seconds(0.5).tone(550)));
    auto* output = new OfflineOutput;
    ClipPlayer player(std::unique_ptr<AudioOutput>(output), 1.0F);
    QSignalSpy ended(&player, &ClipPlayer::ended);
    player.play(first);
    (void)output->render(first->length() / 2);
    player.play(second);
    const std::vector<float> want = stereoOf(*second);
    std::vector<float> heard = output->render(second->length() + OfflineOutput::kQuantum);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 30000));
    // Waits on after the first signal, so that a late second one, from the replaced clip, would be
    // counted.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ended.count(), 1);
    // What was rendered after the switch must begin at the second clip's first frame, with nothing
    // left over from the first.
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(heard[i], want[i], 1e-5F) << "frame " << i / 2;
    }
}

} // namespace
} // namespace vorrata
