#include "server/AudioTranscoder.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>
#include <future>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorrata {
namespace {

using std::filesystem::path;

struct Probe {
    std::string codec;
    std::string brand;
    int rate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    double seconds = 0;
};

Probe probe(const path& file) {
    auto result =
        test::runProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=codec_name,sample_rate,channels,bit_rate:format="
                          "duration,bit_rate:format_tags=major_brand",
                          "-of", "json", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    auto doc = nlohmann::json::parse(result.output);
    const auto& stream = doc["streams"].at(0);
    Probe p;
    p.codec = stream.value("codec_name", "");
    p.rate = std::stoi(stream.value("sample_rate", "0"));
    p.channels = stream.value("channels", 0);
    p.bitRate = std::stoll(stream.value("bit_rate", "0"));
    p.seconds = std::stod(doc["format"].value("duration", "0"));
    p.brand = doc["format"]["tags"].value("major_brand", "");
    return p;
}

void setTime(const path& file, int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void makeWithFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = test::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::string bytes(const path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AudioTranscoderTest : public ::testing::Test {
protected:
    path sources = test::makeTemporaryFolder("sources");
    path cache = test::makeTemporaryFolder("cache") / "converted";
};

TEST_F(AudioTranscoderTest, ConvertsToAacInAnM4aAtTheSourceRateAndChannels) {
    // A pure tone needs fewer bits than any rate asks for, so the rate is checked on two
    // channels of independent noise. FFmpeg's encoder tops out near 222 kbit/s at 44.1 kHz
    // stereo (its own command line too), so the rates checked are 128 and 192.
    path noise = sources / "noise.flac";
    makeWithFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.6*random(0)-0.3|0.6*random(1)-0.3:s=44100:d=3",
                    noise.string()});
    path hires = sources / "hires.flac";
    makeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=96000:duration=3", "-ac",
                    "2", "-sample_fmt", "s32", "-c:a", "flac", hires.string()});
    struct Case {
        path source;
        int rate;
        int channels;
    } cases[] = {
        {test::makeAudioFile(sources, "stereo", test::AudioSpec().seconds(3)), 44'100, 2},
        {test::makeAudioFile(sources, "mono",
                             test::AudioSpec().seconds(3).sampleRate(48'000).channels(1)),
         48'000, 1},
        {hires, 96'000, 2},
        {noise, 44'100, 2},
    };
    AudioTranscoder transcoder(cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.filename().string());
        std::string key = c.source.stem().string();
        path file = transcoder.convertAndWait(key, c.source.string(), 256);
        EXPECT_EQ(file, cache / (key + ".m4a"));
        Probe in = probe(c.source);
        Probe out = probe(file);
        EXPECT_EQ(out.codec, "aac");
        EXPECT_EQ(out.brand, "M4A ");
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_LE(std::abs(out.seconds - in.seconds), 1024.0 / c.rate) << "within one frame";
        auto decoded =
            test::runProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.output, "") << "the copy decodes without a complaint";
        EXPECT_FALSE(std::filesystem::exists(cache / (key + ".m4a.tmp")));
    }
    for (int64_t kbps : {128, 192}) {
        path file = transcoder.convertAndWait("noise" + std::to_string(kbps), noise.string(), kbps);
        EXPECT_NEAR(static_cast<double>(probe(file).bitRate), kbps * 1000.0, kbps * 100.0);
    }
}

TEST_F(AudioTranscoderTest, ACopyIsReusedWhileNotOlderThanItsSource) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    setTime(source, 1'700'000'000);
    AudioTranscoder transcoder(cache, 1);
    path file = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(transcoder.encoderRuns(), 1);

    setTime(file, 1'700'000'000);
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 1) << "equal times: fresh";

    setTime(file, 1'699'999'999);
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 2) << "a second older: stale";
}

// A copy is served only at the rate it was made at; another rate makes it again in its place,
// and the one copy of the song then answers for that rate alone.
TEST_F(AudioTranscoderTest, ACopyIsServedOnlyAtTheRateItWasMadeAt) {
    path source = sources / "noise.flac";
    makeWithFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.6*random(0)-0.3|0.6*random(1)-0.3:s=44100:d=2",
                    source.string()});
    AudioTranscoder transcoder(cache, 1);
    path file = transcoder.convertAndWait("k", source.string(), 192);
    const int64_t high = probe(file).bitRate;

    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 2) << "another rate: made again";
    const int64_t low = probe(file).bitRate;
    EXPECT_LT(low, high - 32'000);
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 2) << "the same rate: served from the cache";

    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 192), file);
    EXPECT_EQ(transcoder.encoderRuns(), 3) << "the one copy now holds 128";
    EXPECT_GT(probe(file).bitRate, low + 32'000);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"k.m4a", AudioTranscoder::rateMarkName("k", 192)}));
}

// A copy an earlier version left, whose rate nobody recorded, is made again at the asked rate
// in its place; a mark of another key that merely starts like this one's stays.
TEST_F(AudioTranscoderTest, ACopyWithoutARecordedRateIsMadeAgain) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    setTime(source, 1'700'000'000);
    std::filesystem::create_directories(cache);
    std::ofstream(cache / "k.m4a") << "an earlier version's copy";
    setTime(cache / "k.m4a", 1'800'000'000);
    for (const char* other : {"k.1.128kbps", "k.x128kbps", "k.m4a.128kbps"}) {
        std::ofstream(cache / other) << "";
    }
    AudioTranscoder transcoder(cache, 1);
    path file = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(file, cache / "k.m4a");
    EXPECT_EQ(transcoder.encoderRuns(), 1);
    EXPECT_EQ(probe(file).codec, "aac");
    for (const char* other : {"k.1.128kbps", "k.x128kbps", "k.m4a.128kbps"}) {
        EXPECT_TRUE(std::filesystem::exists(cache / other)) << other;
    }
    EXPECT_TRUE(std::filesystem::exists(cache / AudioTranscoder::rateMarkName("k", 128)));
}

TEST_F(AudioTranscoderTest, AStaleTemporaryFileIsRemovedBeforeConverting) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    AudioTranscoder transcoder(cache, 1);
    // Written through instead of replaced, the stale name would overwrite what it points to.
    path victim = sources / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, cache / "k.m4a.tmp");
    path file = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(bytes(victim), "keep me");
    EXPECT_EQ(probe(file).codec, "aac");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cache / "k.m4a.tmp")));
}

// A run killed while converting leaves its temporary files; the next start clears them and
// nothing else.
TEST_F(AudioTranscoderTest, TemporaryFilesOfAnEarlierRunGoAtStart) {
    std::filesystem::create_directories(cache);
    for (const char* name : {"a.m4a.tmp", "b.m4a.tmp", "c.m4a", "notes.tmpl"}) {
        std::ofstream(cache / name) << name;
    }
    path victim = sources / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, cache / "d.m4a.tmp");
    AudioTranscoder transcoder(cache, 1);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"c.m4a", "notes.tmpl"}));
    EXPECT_EQ(bytes(victim), "keep me");
}

TEST_F(AudioTranscoderTest, FailuresLeaveNoTemporaryFileAndKeepAnOlderCopy) {
    path good = test::makeAudioFile(sources, "good", test::AudioSpec().seconds(4));
    path truncated = sources / "truncated.flac";
    {
        std::string whole = bytes(good);
        std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    path corrupt = sources / "corrupt.flac";
    {
        std::string whole = bytes(good);
        for (size_t i = whole.size() / 3; i < whole.size() / 3 + 4096 && i < whole.size(); ++i)
            whole[i] = static_cast<char>(whole[i] ^ 0x5A);
        std::ofstream(corrupt, std::ios::binary) << whole;
    }
    path video = sources / "video.mkv";
    makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:duration=1:rate=5", "-c:v", "mpeg4",
                    video.string()});
    path tenChannels = sources / "ten.wav";
    makeWithFfmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(440*2*PI*t)|0|0|0|0|0|0|0|0|0:d=1",
                    tenChannels.string()});

    using Kind = TranscodeError::Kind;
    struct Case {
        const char* name;
        path source;
        std::optional<Kind> kind; // absent: an FfmpegError
    } cases[] = {
        {"cut in half", truncated, Kind::WriteFailed},
        {"damaged frames", corrupt, Kind::WriteFailed},
        {"no audio stream", video, Kind::NoAudioTrack},
        {"more channels than the encoder takes", tenChannels, Kind::PipelineSetupFailed},
        {"not there", sources / "none.flac", std::nullopt},
    };
    AudioTranscoder transcoder(cache, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "k";
        std::ofstream(cache / "k.m4a") << "older copy";
        setTime(cache / "k.m4a", 1'000'000'000); // older than any source
        try {
            (void)transcoder.convertAndWait(key, c.source.string(), 256);
            ADD_FAILURE() << "converted";
        } catch (const TranscodeError& error) {
            ASSERT_TRUE(c.kind);
            EXPECT_EQ(error.kind(), *c.kind) << error.what();
        } catch (const FfmpegError& error) {
            EXPECT_FALSE(c.kind) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(cache / "k.m4a.tmp"));
        EXPECT_EQ(bytes(cache / "k.m4a"), "older copy");
    }
}

TEST_F(AudioTranscoderTest, ConcurrentRequestsForOneKeyShareOneConversion) {
    path blocker = test::makeAudioFile(sources, "blocker", test::AudioSpec().seconds(20));
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(2));
    AudioTranscoder transcoder(cache, 1);
    // The one pool thread is busy, so every request for "k" arrives while it waits its turn.
    std::promise<void> blocked;
    transcoder.convert("blocker", blocker.string(), 128,
                       [&](std::optional<path>, std::exception_ptr) { blocked.set_value(); });
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> answers; // asked rate, the file's rate then
    std::promise<void> allAnswered;
    const std::vector<int64_t> asked = {128, 192, 128};
    for (int64_t kbps : asked) {
        transcoder.convert(
            "k", source.string(), kbps, [&, kbps](std::optional<path> file, std::exception_ptr) {
                ASSERT_TRUE(file);
                EXPECT_EQ(*file, cache / "k.m4a");
                std::lock_guard lock(mutex);
                // Read while the waiter holds the pool thread: no other
                // conversion of the key can replace the file meanwhile.
                const bool marked =
                    std::filesystem::exists(cache / AudioTranscoder::rateMarkName("k", kbps));
                answers.emplace_back(kbps, marked ? kbps : 0);
                if (answers.size() == asked.size()) {
                    allAnswered.set_value();
                }
            });
    }
    allAnswered.get_future().get();
    blocked.get_future().get();
    EXPECT_EQ(answers,
              (std::vector<std::pair<int64_t, int64_t>>{{128, 128}, {128, 128}, {192, 192}}))
        << "the two at 128 share one conversion, 192 is made after it";
    EXPECT_EQ(transcoder.encoderRuns(), 3) << "one for the blocker, one per rate of k";
}

TEST_F(AudioTranscoderTest, KeysThatCannotNameAFileAreNeverConverted) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    AudioTranscoder transcoder(cache, 1);
    for (const std::string& key :
         {std::string(), std::string("."), std::string(".."), std::string("../up"),
          std::string("a/b"), std::string("a\0b", 3), std::string(248, 'x')}) {
        SCOPED_TRACE(key.size());
        EXPECT_THROW((void)transcoder.convertAndWait(key, source.string(), 128),
                     std::invalid_argument);
    }
    EXPECT_EQ(transcoder.encoderRuns(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    EXPECT_TRUE(AudioTranscoder::isUsableKey(std::string(247, 'x')));
}

TEST(AudioTranscoder, LosslessMeansAFlacMimeTypeOrAFlacExtension) {
    const std::tuple<std::optional<std::string>, const char*, bool> rows[] = {
        {"AUDIO/FLAC", "/m/a.mp3", true},   {"audio/x-flac", "/m/a.wav", true},
        {"audio/mpeg", "/m/a.FLAC", true},  {std::nullopt, "/m/a.fLaC", true},
        {"audio/flac ", "/m/a.wav", false}, {std::nullopt, "/m/flac", false},
        {std::nullopt, "/m.flac/a", false}, {"audio/mpeg", "/m/a.mp3", false},
    };
    for (const auto& [mime, file, expected] : rows) {
        SCOPED_TRACE(file);
        EXPECT_EQ(AudioTranscoder::needsConversion(mime, file), expected);
    }
}

} // namespace
} // namespace vorrata
