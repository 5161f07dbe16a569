#include "media/AVAudioMetadataReader.h"

#include "MediaTestSupport.h"
#include "lib/openssl/Digest.h"
#include "media/AudioTagWriter.h"
#include "media/TagText.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

namespace vorrata {
namespace {

using test::AudioSpec;
using test::makeAudioFile;

std::optional<std::string> text(const nlohmann::json& value) {
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

TEST(AVAudioMetadataReader, ReadsWhatAnIndependentReaderReads) {
    auto folder = test::makeTemporaryFolder();
    auto coverPath = folder / "cover.jpg";
    const std::string cover = test::makeImage(folder, "mjpeg");
    test::writeBytes(coverPath, cover);
    // A cover larger than the head of the file the tag reader reads at once: the tag runs on
    // past it.
    auto largeCoverPath = folder / "large.jpg";
    test::writeBytes(largeCoverPath, cover + std::string(300 * 1024, 'x'));
    nlohmann::json tags = {
        {"title", "Señal Ω"},
        {"artist", "Ærlig Kunstner"},
        {"album", "Álbum"},
        {"albumartist", "Various"},
        {"composer", "Comp Oser"},
        {"genre", "Synth-pop"},
        {"date", "2019-05-03"},
        {"track", "3/12"},
        {"disc", "2/2"},
        {"lyrics", "line 1\nline 2"},
        {"picture", coverPath.string()},
    };
    struct Row {
        const char* format;
        int id3Version;
        bool largeCover = false;
    } rows[] = {{"flac", 4},       {"mp3", 3},       {"mp3", 4},      {"m4a", 4},
                {"flac", 4, true}, {"mp3", 4, true}, {"m4a", 4, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.format << " " << row.id3Version
                                        << (row.largeCover ? " large cover" : ""));
        auto file = makeAudioFile(folder,
                                  std::string("song") + row.format +
                                      std::to_string(row.id3Version) + (row.largeCover ? "l" : ""),
                                  AudioSpec().format(row.format).seconds(1.5).sampleRate(48000));
        tags["picture"] = (row.largeCover ? largeCoverPath : coverPath).string();
        test::setMutagenTags(file, tags, row.id3Version);
        auto oracle = test::mutagenTags(file);

        AudioFileMetadata read = AVAudioMetadataReader().read(file);

        EXPECT_EQ(read.title, text(oracle["title"]));
        EXPECT_EQ(read.artist, text(oracle["artist"]));
        EXPECT_EQ(read.album, text(oracle["album"]));
        EXPECT_EQ(read.albumArtist, text(oracle["albumartist"]));
        EXPECT_EQ(read.composer, text(oracle["composer"]));
        EXPECT_EQ(read.genre, text(oracle["genre"]));
        EXPECT_EQ(read.lyrics, text(oracle["lyrics"]));
        EXPECT_EQ(read.trackNumber, leadingNumber(oracle["track"].get<std::string>()));
        EXPECT_EQ(read.discNumber, leadingNumber(oracle["disc"].get<std::string>()));
        EXPECT_EQ(read.year, 2019);
        ASSERT_TRUE(read.artwork.has_value());
        ASSERT_EQ(oracle["pictures"].size(), 1u);
        EXPECT_EQ(md5Hex(*read.artwork), oracle["pictures"][0]["md5"]);
        EXPECT_EQ(read.sampleRate, 48000);
        // The encoded length exactly: encoder delay and padding are not audio (an MP3's
        // container estimate counts both; its encoder tag says how much they are).
        EXPECT_EQ(read.durationMs, 1500);
        ASSERT_TRUE(read.bitrate.has_value());
        EXPECT_GT(*read.bitrate, 0);
    }
}

// A file opened for writing and closed looks changed to file watchers and sync tools, even
// when nothing was written.
TEST(AVAudioMetadataReader, ReadingNeverOpensAFileForWriting) {
    auto folder = test::makeTemporaryFolder();
    for (const char* format : {"mp3", "flac", "m4a", "wav", "aac"}) {
        SCOPED_TRACE(format);
        auto file =
            makeAudioFile(folder, std::string("song-") + format, AudioSpec().format(format));
        test::FileEvents events(file, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);

        (void)AVAudioMetadataReader().read(file);
        AudioTagWriter::verify(file, TagFields{});

        int readOnly = 0;
        for (const auto& event : events.events()) {
            EXPECT_EQ(event.mask & IN_CLOSE_WRITE, 0u);
            readOnly += (event.mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
        }
        EXPECT_GT(readOnly, 0);
    }
}

TEST(AVAudioMetadataReader, ReadsContainerTagsAndStreamFactsOfOtherFormats) {
    auto folder = test::makeTemporaryFolder();
    auto wav = makeAudioFile(folder, "info",
                             AudioSpec()
                                 .format("wav")
                                 .seconds(2)
                                 .sampleRate(22050)
                                 .channels(1)
                                 .tag("title", "Wave Title")
                                 .tag("artist", "Wave Artist"));
    auto read = AVAudioMetadataReader().read(wav);
    EXPECT_EQ(read.title, "Wave Title");
    EXPECT_EQ(read.artist, "Wave Artist");
    EXPECT_EQ(read.durationMs, 2000);
    EXPECT_EQ(read.sampleRate, 22050);
    EXPECT_EQ(read.bitrate, 22050 * 16); // PCM states its rate

    auto adts =
        makeAudioFile(folder, "raw", AudioSpec().format("aac").seconds(1).sampleRate(44100));
    read = AVAudioMetadataReader().read(adts);
    EXPECT_EQ(read.title, std::nullopt);
    EXPECT_EQ(read.sampleRate, 44100);
    EXPECT_NEAR(static_cast<double>(read.durationMs), 1000.0, 100.0);
}

TEST(AVAudioMetadataReader, UnreadableFilesFailWithTheReason) {
    auto folder = test::makeTemporaryFolder();
    auto flac = makeAudioFile(folder, "whole", AudioSpec().format("flac"));
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty.mp3", ""},
        {"cut.flac", test::readBytes(flac).substr(0, 30)},
        {"noise.m4a", std::string(4096, '\x5A')},
        {"text.wav", "this is not audio at all\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::writeBytes(folder / row.name, row.bytes);
        EXPECT_THROW((void)AVAudioMetadataReader().read(folder / row.name), AudioMetadataError);
    }
    EXPECT_THROW((void)AVAudioMetadataReader().read(folder / "missing.mp3"), AudioMetadataError);
}

} // namespace
} // namespace vorrata
