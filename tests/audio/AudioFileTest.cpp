#include "audio/AudioFile.h"

#include "support/ReferenceDecode.h"
#include "lib/ffmpeg/FfmpegError.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace vorrata {
namespace {

using test::AudioSpec;

std::vector<float> readAll(AudioFile& file) {
    const int ch = file.processingFormat().channels;
    std::vector<float> all;
    std::vector<float> chunk(1000 * ch);
    while (size_t n = file.read(chunk.data(), 1000)) {
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * ch);
    }
    return all;
}

float maxDifference(const float* a, const float* b, size_t count) {
    float worst = 0;
    for (size_t i = 0; i < count; ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

struct FormatCase {
    const char* name;
    AudioSpec audio;
    float tolerance; // against ffmpeg's own decode of the same file
};

std::vector<FormatCase> formatCases() {
    return {
        {"flac", AudioSpec().format("flac").seconds(1.3), 0.0f},
        {"wav", AudioSpec().format("wav").seconds(1.3).sampleRate(48000), 0.0f},
        {"mp3 (LAME)", AudioSpec().format("mp3").seconds(1.3), 1e-6f},
        {"aac in mp4", AudioSpec().format("m4a").seconds(1.3), 1e-6f},
        {"mono flac", AudioSpec().format("flac").seconds(0.7).channels(1).sampleRate(48000), 0.0f},
        {"mono mp3", AudioSpec().format("mp3").seconds(0.9).channels(1), 1e-6f},
    };
}

TEST(AudioFile, LengthIsTheSourceFrameCountAndDecodingDeliversExactlyIt) {
    auto folder = test::makeTemporaryFolder();
    int n = 0;
    for (const auto& row : formatCases()) {
        SCOPED_TRACE(row.name);
        auto path = test::makeAudioFile(folder, "f" + std::to_string(n++), row.audio);
        auto file = AudioFile::open(path);
        const auto expected =
            static_cast<int64_t>(std::llround(row.audio.mSeconds * row.audio.mSampleRate));
        EXPECT_EQ(file->processingFormat(),
                  (AudioFormat{double(row.audio.mSampleRate), row.audio.mChannels}));
        EXPECT_EQ(file->length(), expected);
        auto decoded = readAll(*file);
        const int ch = row.audio.mChannels;
        ASSERT_EQ(decoded.size(), size_t(expected) * ch);

        // The content is the same as ffmpeg's own decode with delay and padding trimmed
        // (ffmpeg leaves an MP4 file's trailing padding in, so compare the common part).
        auto reference = test::referenceDecode(path, ch);
        ASSERT_GE(reference.size(), decoded.size());
        EXPECT_LE(maxDifference(decoded.data(), reference.data(), decoded.size()), row.tolerance);
    }
}

TEST(AudioFile, SeekLandsOnTheRequestedFrame) {
    auto folder = test::makeTemporaryFolder();
    int n = 0;
    for (const auto& row : formatCases()) {
        SCOPED_TRACE(row.name);
        auto path = test::makeAudioFile(folder, "s" + std::to_string(n++), row.audio);
        auto file = AudioFile::open(path);
        const int ch = file->processingFormat().channels;
        auto reference = test::referenceDecode(path, ch);
        const int64_t length = file->length();
        // Lossy decoders rebuild their state from the packets before the target, and the
        // AAC decoder's noise substitution keeps a random state across seeks, so a seek
        // differs from a straight decode slightly; a frame off would differ by ~0.1.
        const float tolerance = row.tolerance == 0 ? 0.0f : 2e-3f;
        for (int64_t target : {int64_t(0), int64_t(1), int64_t(1105), int64_t(12345),
                               length / 2 + 7, length - 3000, length - 1}) {
            SCOPED_TRACE(target);
            file->seek(target);
            std::vector<float> block(2048 * ch);
            size_t got = file->read(block.data(), 2048);
            ASSERT_EQ(int64_t(got), std::min<int64_t>(2048, length - target));
            EXPECT_LE(maxDifference(block.data(), reference.data() + target * ch, got * ch),
                      tolerance);
        }
        file->seek(length + 50);
        std::vector<float> block(16 * ch);
        EXPECT_EQ(file->read(block.data(), 16), 0u);
    }
}

TEST(AudioFile, IndependentReadersShareTheMeasuredLayout) {
    auto folder = test::makeTemporaryFolder();
    auto path = test::makeAudioFile(folder, "a", AudioSpec().format("mp3").seconds(1.0));
    auto file = AudioFile::open(path);
    auto reader = file->openReader();
    std::vector<float> a(4410 * 2), b(4410 * 2);
    file->seek(20000);
    reader->seek(20000);
    ASSERT_EQ(file->read(a.data(), 4410), 4410u);
    ASSERT_EQ(reader->read(b.data(), 4410), 4410u);
    EXPECT_EQ(a, b);
}

// Without gapless information (raw ADTS AAC, an MP3 without its LAME header) the length
// comes from the packet scan: still exactly what decoding delivers, delay included.
TEST(AudioFile, ScannedLengthIsWhatDecodingDelivers) {
    auto folder = test::makeTemporaryFolder();
    auto adts = test::makeAudioFile(folder, "raw", AudioSpec().format("aac").seconds(1.1));
    auto plain = folder / "plain.mp3";
    auto made = test::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "sine=frequency=300:duration=1.1", "-c:a", "libmp3lame",
                                  "-write_xing", "0", plain.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const auto& path : {adts, plain}) {
        SCOPED_TRACE(path.filename().string());
        auto file = AudioFile::open(path);
        EXPECT_GE(file->length(), 48510);
        EXPECT_EQ(int64_t(readAll(*file).size()) / file->processingFormat().channels,
                  file->length());
    }
}

// A file cut short still delivers the length its header promises, the missing end as
// silence, so a deck's timing and the hand-over do not move.
TEST(AudioFile, TruncatedFilePadsToItsStatedLength) {
    auto folder = test::makeTemporaryFolder();
    auto path = test::makeAudioFile(folder, "cut", AudioSpec().format("flac").seconds(2.0));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
    auto file = AudioFile::open(path);
    ASSERT_EQ(file->length(), 88200);
    auto samples = readAll(*file);
    ASSERT_EQ(samples.size(), 88200u * 2);
    EXPECT_EQ(samples[samples.size() - 1], 0.0f);
    EXPECT_NE(samples[2000], 0.0f);
}

TEST(AudioFile, UnreadableFilesThrow) {
    auto folder = test::makeTemporaryFolder();
    std::ofstream(folder / "text.mp3") << "this is not audio at all";
    for (auto path : {folder / "missing.flac", folder / "text.mp3"}) {
        SCOPED_TRACE(path.string());
        EXPECT_THROW(AudioFile::open(path), FfmpegError);
    }
}

} // namespace
} // namespace vorrata
