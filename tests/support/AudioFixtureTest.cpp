/*
 * Checks makeAudioFile by producing real files in a temporary folder and reading them back with
 * ffprobe. Both tests go through probe and search its text output for expected key=value pairs, so
 * they need ffmpeg and ffprobe to be runnable. One test covers format, shape and tags, the other
 * the embedded cover.
 */
#include "support/AudioFixture.h"

#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vorrata::test {
namespace {

// No stream is selected, so a cover's video stream is listed beside the audio one.
ProcessResult probe(const std::filesystem::path& file) {
    return runProcess(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_name,sample_rate,channels:format=duration:format_tags=title,artist", "-of",
         "default=noprint_wrappers=1", file.string()});
}

TEST(AudioFixture, MakesEachFormatWithTheAskedShapeAndTags) {
    auto folder = makeTemporaryFolder();
    // format is the file extension, codec the name ffprobe reports, which can differ: m4a holds
    // aac. Rates and channel counts vary so that a setting ignored in favour of the defaults shows
    // up.
    struct Row {
        const char* format;
        const char* codec;
        int rate;
        int channels;
    } rows[] = {{"flac", "flac", 44100, 2},
                {"mp3", "mp3", 48000, 1},
                {"m4a", "aac", 44100, 2},
                {"aac", "aac", 22050, 1},
                {"wav", "pcm_s16le", 96000, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        auto file = makeAudioFile(folder, std::string("t_") + row.format,
                                  AudioSpec()
                                      .format(row.format)
                                      .seconds(0.5)
                                      .sampleRate(row.rate)
                                      .channels(row.channels)
                                      .tag("title", "Señal Ω"));
        auto info = probe(file);
        // A failed probe ends the whole test here, since the searches below would have nothing
        // useful to read.
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find(std::string("codec_name=") + row.codec), std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("sample_rate=" + std::to_string(row.rate)), std::string::npos);
        EXPECT_NE(info.output.find("channels=" + std::to_string(row.channels)), std::string::npos);
        // The title is not looked for in aac, which is written as a bare ADTS stream.
        if (std::string(row.format) != "aac") {
            EXPECT_NE(info.output.find("Señal Ω"), std::string::npos) << info.output;
        }
    }
}

TEST(AudioFixture, EmbedsACoverWhenAsked) {
    auto folder = makeTemporaryFolder();
    for (const char* format : {"flac", "mp3", "m4a"}) {
        SCOPED_TRACE(format);
        auto file = makeAudioFile(folder, std::string("c_") + format,
                                  AudioSpec().format(format).seconds(0.3).cover());
        auto info = probe(file);
        // The cover is encoded as mjpeg, so that codec name appears only if the picture was
        // embedded.
        EXPECT_NE(info.output.find("codec_name=mjpeg"), std::string::npos) << info.output;
    }
}

} // namespace
} // namespace vorrata::test
