/*
 * Converts real audio through AudioTranscoder and judges the outcome from outside: ffprobe reads
 * the copies, the cache folder is listed, and encoderRuns tells a new conversion from a reused
 * copy. Sources come from the audio fixture or from ffmpeg, so both command-line tools must be
 * installed. Freshness and age hang on file times, which the tests set by hand instead of waiting.
 * The constructor already clears, renames and evicts files in the cache folder, so whether a test
 * plants its files before or after building the transcoder decides what it checks.
 */
#include "server/AudioTranscoder.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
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

// ffprobe's JSON gives the sample rate, bit rate and duration as strings and the channel count as
// a number, hence the mixed parsing. A missing one of these falls back to 0; a file with no audio
// stream throws at at(0).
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

// Call it after the last write to the file, since a later write would move the modification time
// back to the present.
void setTime(const path& file, int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void makeWithFfmpeg(const std::vector<std::string>& arguments) {
    // With -y ffmpeg overwrites without stopping to ask, and -v error keeps the output down to
    // what is worth showing when the run fails.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = test::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// A file that cannot be opened reads as an empty string, so a comparison with known content also
// proves that the file is there.
std::string bytes(const path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AudioTranscoderTest : public ::testing::Test {
protected:
    path sources = test::makeTemporaryFolder("sources");
    // The subfolder does not exist yet: a test that plants files before building a transcoder has
    // to create it first, the others leave that to the transcoder.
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
        // The stem serves as the key, so each source gets a copy of its own: mono becomes
        // mono.256kbps.m4a.
        std::string key = c.source.stem().string();
        path file = transcoder.convertAndWait(key, c.source.string(), 256);
        EXPECT_EQ(file, cache / (key + ".256kbps.m4a"));
        Probe in = probe(c.source);
        Probe out = probe(file);
        EXPECT_EQ(out.codec, "aac");
        EXPECT_EQ(out.brand, "M4A ");
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        // An AAC frame is 1024 samples, 23.2 ms at 44.1 kHz but 10.7 ms at 96 kHz, so the limit
        // tightens as the rate rises.
        EXPECT_LE(std::abs(out.seconds - in.seconds), 1024.0 / c.rate) << "within one frame";
        auto decoded =
            test::runProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.output, "") << "the copy decodes without a complaint";
        EXPECT_FALSE(std::filesystem::exists(cache / (key + ".256kbps.m4a.tmp")));
    }
    for (int64_t kbps : {128, 192}) {
        path file = transcoder.convertAndWait("noise" + std::to_string(kbps), noise.string(), kbps);
        // Ten percent either way: 128 may measure 115,200 to 140,800 bit/s, and 192 may measure
        // 172,800 to 211,200.
        EXPECT_NEAR(static_cast<double>(probe(file).bitRate), kbps * 1000.0, kbps * 100.0);
    }
}

TEST_F(AudioTranscoderTest, ACopyIsReusedWhileNotOlderThanItsSource) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    setTime(source, 1'700'000'000);
    AudioTranscoder transcoder(cache, 1);
    path file = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(transcoder.encoderRuns(), 1);

    // A copy just made carries the present time; moving it back to the source's own second puts it
    // exactly on the boundary.
    setTime(file, 1'700'000'000);
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 1) << "equal times: fresh";

    setTime(file, 1'699'999'999);
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), file);
    EXPECT_EQ(transcoder.encoderRuns(), 2) << "a second older: stale";
}

// Each rate has a copy of its own: phones at two rates each convert once, and neither's copy
// replaces the other's.
TEST_F(AudioTranscoderTest, EachRateKeepsACopyOfItsOwn) {
    path source = sources / "noise.flac";
    makeWithFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.6*random(0)-0.3|0.6*random(1)-0.3:s=44100:d=2",
                    source.string()});
    AudioTranscoder transcoder(cache, 1);
    const path high = transcoder.convertAndWait("k", source.string(), 192);
    const path low = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(high, cache / "k.192kbps.m4a");
    EXPECT_EQ(low, cache / "k.128kbps.m4a");
    EXPECT_EQ(transcoder.encoderRuns(), 2);
    const int64_t highRate = probe(high).bitRate;
    const int64_t lowRate = probe(low).bitRate;
    // The rates asked for lie 64,000 bit/s apart. Half of that is demanded, which leaves the
    // encoder room to miss its targets yet rules out one copy standing in for the other.
    EXPECT_GT(highRate, lowRate + 32'000);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 192), high);
        EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), low);
    }
    EXPECT_EQ(transcoder.encoderRuns(), 2) << "each served from its own copy";
    EXPECT_EQ(probe(high).bitRate, highRate);
    EXPECT_EQ(probe(low).bitRate, lowRate);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        names.insert(entry.path().filename().string());
    }
    // Comparing the exact set also shows that no temporary file and no rate mark is left beside
    // the copies.
    EXPECT_EQ(names, (std::set<std::string>{"k.128kbps.m4a", "k.192kbps.m4a"}));
    EXPECT_EQ(transcoder.cachedBytes(),
              std::filesystem::file_size(high) + std::filesystem::file_size(low));
}

// A folder of the one-copy-per-song layout: a copy whose rate a mark recorded becomes that
// rate's copy and is served without converting again; a copy nobody recorded a rate for goes,
// and so do the marks; what is no copy, no mark and no temporary file stays.
TEST_F(AudioTranscoderTest, TheOneCopyPerSongLayoutIsTakenOverAtStart) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    setTime(source, 1'700'000'000);
    std::filesystem::create_directories(cache);
    // i.1.192kbps is a mark without a copy, under a key that itself holds a dot. k.x128kbps only
    // resembles a mark, since x128 is no number, and has to be left alone.
    const std::pair<const char*, const char*> before[] = {
        {"k.m4a", "k's copy at 128"},
        {"k.128kbps", ""},
        {"j.m4a", "no rate recorded"},
        {"i.1.192kbps", ""},
        {"k.x128kbps", ""},
        {"notes.txt", "mine"},
        {"h.256kbps.m4a", "a copy of the new layout"},
    };
    for (const auto& [name, content] : before) {
        std::ofstream(cache / name) << content;
        // Later than the source's 1,700,000,000, so the copy taken over counts as fresh; with an
        // earlier time the request below would convert again and replace the text.
        setTime(cache / name, 1'800'000'000);
    }
    AudioTranscoder transcoder(cache, 1);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"k.128kbps.m4a", "k.x128kbps", "notes.txt", "h.256kbps.m4a"}));
    EXPECT_EQ(transcoder.convertAndWait("k", source.string(), 128), cache / "k.128kbps.m4a");
    // The text is no audio, so finding it unchanged under the new name proves the copy was carried
    // over and not encoded.
    EXPECT_EQ(bytes(cache / "k.128kbps.m4a"), "k's copy at 128");
    EXPECT_EQ(transcoder.encoderRuns(), 0);
    // 15 + 24 = 39 bytes: the 4 bytes of notes.txt stay in the folder but do not count towards the
    // cache.
    EXPECT_EQ(transcoder.cachedBytes(), std::string("k's copy at 128").size() +
                                            std::string("a copy of the new layout").size());
}

// The folder keeps to its budget: once a new copy passes it the oldest go first, the new one
// never; a folder found over its budget at start sheds its oldest copies by their times.
TEST_F(AudioTranscoderTest, TheCacheKeepsToItsBudgetOldestFirst) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(2));
    uint64_t one = 0;
    {
        // Measures one copy in a folder apart, so that the budgets below can be given in copies.
        // They hold because the same source at the same rate encodes to the same size each time.
        AudioTranscoder probeOnly(test::makeTemporaryFolder("sizing"), 1);
        one = std::filesystem::file_size(probeOnly.convertAndWait("x", source.string(), 128));
    }
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(cache)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    };
    {
        // Room for two and a half copies: a and b fit, c brings the total to three, and dropping a
        // leaves two.
        AudioTranscoder transcoder(cache, 1, one * 2 + one / 2);
        for (const char* key : {"a", "b", "c"}) {
            (void)transcoder.convertAndWait(key, source.string(), 128);
        }
        EXPECT_EQ(names(), (std::set<std::string>{"b.128kbps.m4a", "c.128kbps.m4a"}));
        EXPECT_EQ(transcoder.cachedBytes(), 2 * one);
        (void)transcoder.convertAndWait("b", source.string(), 128);
        EXPECT_EQ(transcoder.encoderRuns(), 3) << "b is still there";
        (void)transcoder.convertAndWait("a", source.string(), 128);
        // b was served a moment ago and still goes before c: reuse does not renew a copy's age,
        // the order is that of conversion.
        EXPECT_EQ(names(), (std::set<std::string>{"c.128kbps.m4a", "a.128kbps.m4a"}));
    }
    {
        // Starts on a folder of two copies, each twice this budget. d alone exceeds it as well,
        // but the copy just made is exempt from eviction.
        AudioTranscoder alone(cache, 1, one / 2);
        EXPECT_EQ(alone.convertAndWait("d", source.string(), 128), cache / "d.128kbps.m4a");
        EXPECT_EQ(names(), (std::set<std::string>{"d.128kbps.m4a"}))
            << "a copy larger than the whole budget is kept alone";
    }
    {
        // d comes first by name and was made first, yet gets the latest time. Only an order by
        // file time drops e when three copies meet a budget of two.
        setTime(cache / "d.128kbps.m4a", 1'700'000'300);
        for (const auto& [key, seconds] :
             {std::pair{"e", 1'700'000'100}, std::pair{"f", 1'700'000'200}}) {
            std::filesystem::copy_file(cache / "d.128kbps.m4a",
                                       cache / (std::string(key) + ".128kbps.m4a"));
            setTime(cache / (std::string(key) + ".128kbps.m4a"), seconds);
        }
        AudioTranscoder restarted(cache, 1, one * 2);
        EXPECT_EQ(names(), (std::set<std::string>{"f.128kbps.m4a", "d.128kbps.m4a"}));
        EXPECT_EQ(restarted.cachedBytes(), 2 * one);
    }
}

TEST_F(AudioTranscoderTest, AStaleTemporaryFileIsRemovedBeforeConverting) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    // Built before the link is planted: the constructor clears temporary files and would remove
    // the link before the conversion could meet it.
    AudioTranscoder transcoder(cache, 1);
    // Written through instead of replaced, the stale name would overwrite what it points to.
    path victim = sources / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, cache / "k.128kbps.m4a.tmp");
    path file = transcoder.convertAndWait("k", source.string(), 128);
    EXPECT_EQ(bytes(victim), "keep me");
    EXPECT_EQ(probe(file).codec, "aac");
    // symlink_status looks at the link itself, where a plain exists would follow it and answer for
    // the target.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(cache / "k.128kbps.m4a.tmp")));
}

// A run killed while converting leaves its temporary files; the next start clears them and
// nothing else.
TEST_F(AudioTranscoderTest, TemporaryFilesOfAnEarlierRunGoAtStart) {
    std::filesystem::create_directories(cache);
    // notes.tmpl contains .tmp without ending in it, so clearing by a search for the text instead
    // of the suffix would delete it too.
    for (const char* name : {"a.128kbps.m4a.tmp", "b.m4a.tmp", "c.128kbps.m4a", "notes.tmpl"}) {
        std::ofstream(cache / name) << name;
    }
    path victim = sources / "victim.txt";
    std::ofstream(victim) << "keep me";
    // Clearing has to remove the link and leave its target alone.
    std::filesystem::create_symlink(victim, cache / "d.m4a.tmp");
    AudioTranscoder transcoder(cache, 1);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"c.128kbps.m4a", "notes.tmpl"}));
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
        // XOR with a non-zero value changes every byte it touches, while the file's start and
        // length stay as they were, so the damage lies in the audio data and not in how the file
        // opens.
        for (size_t i = whole.size() / 3; i < whole.size() / 3 + 4096 && i < whole.size(); ++i)
            whole[i] = static_cast<char>(whole[i] ^ 0x5A);
        std::ofstream(corrupt, std::ios::binary) << whole;
    }
    path video = sources / "video.mkv";
    makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:duration=1:rate=5", "-c:v", "mpeg4",
                    video.string()});
    path tenChannels = sources / "ten.wav";
    // The bars separate channels: one tone and nine silent ones.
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
    // One transcoder and one key serve all rows, so a failure must not stick to the key: the next
    // request has to try again and report its own error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "k";
        std::ofstream(cache / "k.256kbps.m4a") << "older copy";
        // With a time not before the source's, the copy would be served as fresh and the failure
        // never provoked.
        setTime(cache / "k.256kbps.m4a", 1'000'000'000); // older than any source
        try {
            (void)transcoder.convertAndWait(key, c.source.string(), 256);
            ADD_FAILURE() << "converted";
        } catch (const TranscodeError& error) {
            // Checked before the dereference below; in a row without a kind, a TranscodeError is
            // itself the failure.
            ASSERT_TRUE(c.kind);
            EXPECT_EQ(error.kind(), *c.kind) << error.what();
        } catch (const FfmpegError& error) {
            EXPECT_FALSE(c.kind) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(cache / "k.256kbps.m4a.tmp"));
        // The old text survives because a conversion replaces the copy only once it has succeeded.
        EXPECT_EQ(bytes(cache / "k.256kbps.m4a"), "older copy");
    }
}

TEST_F(AudioTranscoderTest, ConcurrentRequestsForOneKeyShareOneConversion) {
    // Twenty seconds of audio are meant to outlast the queueing of the three requests; a short
    // blocker could finish between them.
    path blocker = test::makeAudioFile(sources, "blocker", test::AudioSpec().seconds(20));
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(2));
    AudioTranscoder transcoder(cache, 1);
    // The one pool thread is busy, so every request for "k" arrives while it waits its turn.
    std::promise<void> blocked;
    transcoder.convert("blocker", blocker.string(), 128,
                       [&](std::optional<path>, std::exception_ptr) { blocked.set_value(); });
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> answers; // asked rate, the rates made by then
    std::promise<void> allAnswered;
    const std::vector<int64_t> asked = {128, 192, 128};
    for (int64_t kbps : asked) {
        transcoder.convert(
            "k", source.string(), kbps, [&, kbps](std::optional<path> file, std::exception_ptr) {
                ASSERT_TRUE(file);
                EXPECT_EQ(*file, cache / AudioTranscoder::cacheFileName("k", kbps));
                std::lock_guard lock(mutex);
                // Read while the waiter holds the pool thread: no other conversion of the
                // key can have made the other rate's copy meanwhile.
                int64_t made = 0;
                // The sum tells which copies exist: 128 or 192 for one of them, 320 for both.
                for (int64_t rate : {128, 192}) {
                    if (std::filesystem::exists(cache / AudioTranscoder::cacheFileName("k", rate)))
                        made += rate;
                }
                answers.emplace_back(kbps, made);
                // A promise can be set only once; under the lock the size reaches three in exactly
                // one callback.
                if (answers.size() == asked.size()) {
                    allAnswered.set_value();
                }
            });
    }
    // Both waits come before the test returns because the callbacks hold references to its locals.
    // They also let answers be read below without the lock.
    allAnswered.get_future().get();
    blocked.get_future().get();
    // The second request at 128 was asked last but is answered along with the first, ahead of 192,
    // when only the 128 copy exists. By the time 192 is answered both exist: 128 + 192 = 320.
    EXPECT_EQ(answers,
              (std::vector<std::pair<int64_t, int64_t>>{{128, 128}, {128, 128}, {192, 320}}))
        << "the two at 128 share one conversion, 192 is made after it";
    EXPECT_EQ(transcoder.encoderRuns(), 3) << "one for the blocker, one per rate of k";
}

TEST_F(AudioTranscoderTest, KeysThatCannotNameAFileAreNeverConverted) {
    path source = test::makeAudioFile(sources, "song", test::AudioSpec().seconds(1));
    AudioTranscoder transcoder(cache, 1);
    // The explicit length 3 keeps the NUL inside the key; a plain literal would end at "a", which
    // is usable. The last key is one character longer than the longest allowed.
    for (const std::string& key :
         {std::string(), std::string("."), std::string(".."), std::string("../up"),
          std::string("a/b"), std::string("a\0b", 3), std::string(223, 'x')}) {
        // Traced by length, since a key here may be empty or hold a NUL.
        SCOPED_TRACE(key.size());
        EXPECT_THROW((void)transcoder.convertAndWait(key, source.string(), 128),
                     std::invalid_argument);
    }
    EXPECT_EQ(transcoder.encoderRuns(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    // Its temporary file's name at the longest rate takes 255 bytes.
    EXPECT_TRUE(AudioTranscoder::isUsableKey(std::string(222, 'x')));
    // The smallest int64_t prints as 20 characters, the longest a rate can be: 222 + 1 for the dot
    // + 20 + 8 for kbps.m4a is 251, and .tmp brings it to 255, the usual limit for a file name on
    // Linux.
    EXPECT_EQ(
        AudioTranscoder::cacheFileName(std::string(222, 'x'), std::numeric_limits<int64_t>::min())
                .size() +
            4,
        255u);
}

TEST(AudioTranscoder, LosslessMeansAFlacMimeTypeOrAFlacExtension) {
    // Either sign is enough whatever the other says, and both ignore case. The MIME type is not
    // trimmed, so a trailing space loses the match, and only an extension of the file's own name
    // counts, not a dot in its folder.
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
