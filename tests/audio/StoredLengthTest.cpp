// The length the library stores for a song is the length playback has: the tag reader and the
// scan give AudioFile's exact frame count over its rate, to the millisecond, for every kind of
// file, including those whose container only estimates it.
#include "audio/AudioFile.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"

#include "support/ReferenceDecode.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::AudioSpec;

fs::path makeVariableRate(const fs::path& folder, const std::string& name,
                          const std::vector<std::string>& codec) {
    return test::makeQuietThenLoud(folder, name, 6.0, codec);
}

int64_t playbackMilliseconds(const fs::path& path) {
    auto file = AudioFile::open(path);
    const double rate = file->processingFormat().sampleRate;
    return std::llround(static_cast<double>(file->length()) * 1000.0 / rate);
}

TEST(StoredLength, TheTagReaderAndTheScanStoreThePlaybackLength) {
    auto folder = test::makeTemporaryFolder("length");
    struct Row {
        const char* name;
        fs::path path;
        double seconds;
        bool ffmpegTrimsAlike; // ffmpeg's own decode delivers exactly our frames
    } rows[] = {
        {"variable-rate ADTS",
         makeVariableRate(folder, "vbr.aac", {"-c:a", "aac", "-q:a", "2", "-f", "adts"}), 6.0,
         false},
        {"variable-rate MP3 without an info frame",
         makeVariableRate(folder, "plain.mp3",
                          {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}),
         6.0, false},
        {"variable-rate MP3 with its LAME info frame",
         makeVariableRate(folder, "lame.mp3", {"-c:a", "libmp3lame", "-q:a", "4"}), 6.0, true},
        {"constant-rate MP3 without an info frame",
         makeVariableRate(folder, "cbr.mp3",
                          {"-c:a", "libmp3lame", "-b:a", "96k", "-write_xing", "0"}),
         6.0, true},
        {"FLAC", test::makeAudioFile(folder, "lossless", AudioSpec().format("flac").seconds(2.3)),
         2.3, true},
        {"AAC in MP4", test::makeAudioFile(folder, "mp4", AudioSpec().format("m4a").seconds(2.3)),
         2.3, false},
    };

    AVAudioMetadataReader reader;
    ScanResult scanned = LibraryScanner(reader, folder / "art").scan({folder});
    ASSERT_EQ(scanned.songs.size(), std::size(rows));
    EXPECT_EQ(scanned.unreadableCount, 0);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t expected = playbackMilliseconds(row.path);
        // Whatever the container claims, the length is the audio's (a decoder's start-up delay
        // is all a file without gapless information may add).
        EXPECT_NEAR(static_cast<double>(expected), row.seconds * 1000, 60);
        EXPECT_EQ(reader.read(row.path).durationMs, expected);
        int found = 0;
        for (const auto& song : scanned.songs) {
            if (song.filePath == row.path.string()) {
                EXPECT_EQ(song.durationMs, expected);
                ++found;
            }
        }
        EXPECT_EQ(found, 1);
        if (row.ffmpegTrimsAlike) {
            auto file = AudioFile::open(row.path);
            const int channels = file->processingFormat().channels;
            EXPECT_EQ(static_cast<int64_t>(test::referenceDecode(row.path, channels).size()),
                      file->length() * channels);
        }
    }
}

} // namespace
} // namespace vorrata
