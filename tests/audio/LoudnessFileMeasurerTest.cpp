/*
 * Measures the loudness of whole audio files and compares the results with known levels or with an
 * independent measurement. The usual path is to synthesize samples, write them as a float WAV,
 * encode that with the ffmpeg program, and measure the encoded file. The reference path decodes
 * the same encoded file again by other means, so codec losses affect both sides alike. Further
 * tests cover files without samples, files that cannot be read, and a stop requested before or
 * during a measurement.
 */
#include "audio/LoudnessFileMeasurer.h"

#include "audio/LoudnessSignals.h"
#include "support/ReferenceDecode.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::Pcm;

// Encodes `pcm` with ffmpeg into `<folder>/<stem>.<extension>`.
std::filesystem::path encode(const std::filesystem::path& folder, const std::string& stem,
                             const Pcm& pcm, const std::string& extension,
                             const std::vector<std::string>& codecArgs) {
    // The extra ".source" keeps the input apart from the output when the target is a WAV too:
    // music.source.wav becomes music.wav.
    auto wav = folder / (stem + ".source.wav");
    test::writeFloatWav(wav, pcm);
    auto file = folder / (stem + "." + extension);
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                  "error",  "-y",       "-i",           wav.string()};
    // The codec arguments must follow the input, because ffmpeg applies options to the next file
    // named on its command line.
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    args.push_back(file.string());
    auto result = test::runProcess(args);
    if (result.exitCode != 0) {
        throw std::runtime_error("ffmpeg failed: " + result.output);
    }
    return file;
}

// The oracle: the file decoded by the ffmpeg program and measured by libebur128, mono
// played on both channels as the measurer hears it.
LoudnessResult referenceMeasure(const std::filesystem::path& file, double rate, int channels) {
    // The rate is not read from the file: the caller must pass the one the file decodes at, or the
    // reference would filter with the wrong coefficients.
    Pcm decoded{rate, channels, test::referenceDecode(file, channels)};
    if (channels == 1) {
        Pcm stereo{rate, 2, {}};
        for (float sample : decoded.samples) {
            stereo.samples.insert(stereo.samples.end(), {sample, sample});
        }
        return test::referenceLoudness(stereo);
    }
    return test::referenceLoudness(decoded);
}

struct EncodedMusic {
    const char* name;
    const char* extension;
    std::vector<std::string> codec;
    double rate;
    int channels;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const EncodedMusic& music, std::ostream* out) {
    *out << music.name;
}

// One file per row, each a separate test so that they run in parallel.
class LoudnessFileMeasurerFormats : public testing::TestWithParam<EncodedMusic> {};

TEST_P(LoudnessFileMeasurerFormats, AgreesWithTheReferenceOnMusic) {
    const auto& row = GetParam();
    auto folder = test::makeTemporaryFolder("music");
    // Seeding from the row's name varies the music from row to row.
    Pcm pcm = test::musicLikePcm(20.0, row.rate, row.channels,
                                 static_cast<uint32_t>(std::hash<std::string>()(row.name)));
    auto file = encode(folder, "music", pcm, row.extension, row.codec);

    auto ours = LoudnessFileMeasurer::measure(file);
    // Opus always decodes at 48 kHz.
    auto reference = referenceMeasure(file, row.extension == std::string("opus") ? 48000 : row.rate,
                                      row.channels);
    // Both values must be present before they are dereferenced below; a missing one ends the test
    // here.
    ASSERT_TRUE(ours.integratedLufs && reference.integratedLufs);
    EXPECT_NEAR(*ours.integratedLufs, *reference.integratedLufs, 0.05);
    ASSERT_TRUE(ours.truePeakDb && reference.truePeakDb);
    EXPECT_NEAR(*ours.truePeakDb, *reference.truePeakDb, 0.2);
}

// The lambda at the end names each test after its row, so row names must be unique and hold only
// characters that GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, LoudnessFileMeasurerFormats,
    testing::Values(EncodedMusic{"Flac", "flac", {"-c:a", "flac"}, 44100, 2},
                    EncodedMusic{
                        "Flac96k", "flac", {"-c:a", "flac", "-sample_fmt", "s32"}, 96000, 2},
                    EncodedMusic{"Mp3", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100, 2},
                    EncodedMusic{"Mp3Mono", "mp3", {"-c:a", "libmp3lame", "-b:a", "96k"}, 48000, 1},
                    EncodedMusic{"Aac", "m4a", {"-c:a", "aac", "-b:a", "192k"}, 44100, 2},
                    EncodedMusic{"Aac48k", "m4a", {"-c:a", "aac", "-b:a", "128k"}, 48000, 2},
                    EncodedMusic{"Wav", "wav", {"-c:a", "pcm_s16le"}, 44100, 2},
                    EncodedMusic{"WavFloatMono", "wav", {"-c:a", "pcm_f32le"}, 22050, 1},
                    EncodedMusic{"Vorbis", "ogg", {"-c:a", "libvorbis", "-q:a", "5"}, 44100, 2},
                    EncodedMusic{"Opus", "opus", {"-c:a", "libopus", "-b:a", "128k"}, 48000, 2}),
    [](const testing::TestParamInfo<EncodedMusic>& info) { return info.param.name; });

TEST(LoudnessFileMeasurer, MeasuresTheReferenceToneOfAFile) {
    auto folder = test::makeTemporaryFolder("tone");
    auto file = folder / "tone.flac";
    auto made = test::runProcess({"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", file.string(),
                                  "synth", "10", "sine", "1000", "gain", "-23"});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    auto result = LoudnessFileMeasurer::measure(file);
    ASSERT_TRUE(result.integratedLufs);
    // A sine near 1 kHz on one full-scale channel reads -3.01 LUFS, and two such channels add up
    // to 0. The reading of this stereo tone therefore equals its peak level, -23.
    EXPECT_NEAR(*result.integratedLufs, -23.0, 0.1);
}

TEST(LoudnessFileMeasurer, MeasuresMonoAsHeardOnBothChannels) {
    auto folder = test::makeTemporaryFolder("mono");
    Pcm mono = test::sinePcm(3.0, 44100, 1, 1000, 0.25);
    Pcm stereo = test::sinePcm(3.0, 44100, 2, 1000, 0.25);
    auto monoFile = encode(folder, "mono", mono, "flac", {"-c:a", "flac"});
    auto stereoFile = encode(folder, "stereo", stereo, "flac", {"-c:a", "flac"});

    // A mono channel counted just once would read about 3 dB lower, since 10 * log10(2) = 3.01.
    // FLAC is lossless, so the results are compared for equality and not within a tolerance.
    EXPECT_EQ(LoudnessFileMeasurer::measure(monoFile), LoudnessFileMeasurer::measure(stereoFile));
}

TEST(LoudnessFileMeasurer, MeasuresAtTheFilesOwnRate) {
    // Float WAV decodes to exactly the samples written, so any resampling would show.
    auto folder = test::makeTemporaryFolder("rate");
    for (double rate : {96000.0, 11025.0}) {
        SCOPED_TRACE(rate);
        Pcm pcm = test::musicLikePcm(3.0, rate, 2, 5);
        auto file = folder / ("music" + std::to_string(static_cast<int>(rate)) + ".wav");
        test::writeFloatWav(file, pcm);
        EXPECT_EQ(LoudnessFileMeasurer::measure(file), test::measurePcm(pcm));
    }
}

TEST(LoudnessFileMeasurer, GivesNoValuesForATrackWithoutSamples) {
    auto file = test::makeTemporaryFolder("empty") / "empty.wav";
    test::writeFloatWav(file, Pcm{44100, 2, {}});
    // A file that opens but holds no samples is a valid measurement with both values absent, not
    // an error like the zero-byte file in the next test.
    EXPECT_EQ(LoudnessFileMeasurer::measure(file), LoudnessResult{});
}

TEST(LoudnessFileMeasurer, RefusesFilesWithoutDecodableAudio) {
    auto folder = test::makeTemporaryFolder("bad");
    // A valid container with a video stream and no audio; the other cases are text, a zero-byte
    // file and a path that does not exist.
    auto video = folder / "video.mp4";
    auto made = test::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "color=c=black:s=32x32:d=1", "-c:v", "mpeg4", video.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto text = folder / "notes.mp3";
    std::ofstream(text) << "These are not the samples you are looking for.\n";
    auto empty = folder / "empty.flac";
    // Creates a zero-byte file. The braces matter: with parentheses the statement would declare a
    // variable named empty instead.
    std::ofstream{empty};

    for (const auto& file : {video, text, empty, folder / "missing.flac"}) {
        SCOPED_TRACE(file.filename());
        // Written out by hand because EXPECT_THROW checks the type of an error but not the case it
        // carries.
        try {
            (void)LoudnessFileMeasurer::measure(file);
            ADD_FAILURE() << "measured";
        } catch (const LoudnessMeasureError& error) {
            EXPECT_EQ(error.errorCase(), LoudnessMeasureError::Case::Unreadable);
        }
    }
}

TEST(LoudnessFileMeasurer, StopsWithinABufferWhenCancelled) {
    auto folder = test::makeTemporaryFolder("long");
    auto file = folder / "long.flac";
    // Half an hour: far longer than any wait below, so only the stop can end it early.
    auto made = test::runProcess({"sox", "-n", "-r", "8000", "-c", "1", file.string(), "synth",
                                  "1800", "sine", "440", "gain", "-20"});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    // A token that is already stopped must be noticed without any request arriving during the
    // measurement.
    std::stop_source alreadyStopped;
    alreadyStopped.request_stop();
    EXPECT_THROW((void)LoudnessFileMeasurer::measure(file, alreadyStopped.get_token()),
                 LoudnessMeasureCancelled);

    std::stop_source stop;
    // Declared after `stop` and `file`, so on any exit this future is destroyed first, and its
    // destructor waits for the task that refers to both.
    auto measuring = std::async(
        std::launch::async, [&] { return LoudnessFileMeasurer::measure(file, stop.get_token()); });
    // Gives the measurement time to get under way. The file holds 1800 * 8000 = 14.4 million
    // samples; had they all been measured by now, get() would return a result and the last check
    // would fail.
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
    ASSERT_EQ(measuring.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(measuring.get(), LoudnessMeasureCancelled);
}

} // namespace
} // namespace vorrata
