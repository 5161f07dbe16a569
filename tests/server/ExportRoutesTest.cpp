/*
 * Runs the export routes over a real library, real files and a real transcoder, mostly through a
 * live server. The fixture fills the library, starts the server and pairs device a; a test then
 * changes rows, files or settings and compares the answers with the files on disk, the encoder's
 * run count and the captured log. Two tests drive the manifest builds directly, without a network
 * request, to hold a build or to make a read fail. A change written between two requests has to
 * show in the second.
 */
#include "base/Log.h"
#include "database/ManifestReader.h"
#include "database/LibraryPaths.h"
#include "server/AudioTranscoder.h"
#include "server/ExportRoutes.h"
#include "server/HttpResponse.h"
#include "server/RouteDependencies.h"
#include "server/ServerFixture.h"
#include "support/AudioFixture.h"
#include "support/LibraryFixtures.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace vorrata {
namespace {

using json = nlohmann::json;
using std::filesystem::path;

// Reads the whole file unaltered; one that cannot be opened gives an empty string.
std::string bytes(const path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// The second time entry is the modification time, set 250 ms past the given second so that a test
// can see milliseconds survive: 1,600,000,000 is reported as 1,600,000,000,250.
void write(const path& file, const std::string& content, time_t seconds) {
    write(file, content);
    const timespec times[2] = {{seconds, 0}, {seconds, 250'000'000}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

/** A server over a small real library, with a transcoder, and device "a" paired. */
class ExportRoutes : public test::ServerFixture {
protected:
    // The base goes first because it supplies the reader and writer used below. The rows and files
    // are ready before the server starts, and device a is paired last, which gives the key that
    // get sends.
    void SetUp() override {
        ServerFixture::SetUp();
        music = LibraryPaths::artDirectory().parent_path() / "music";
        std::filesystem::create_directories(music);
        flac = test::makeAudioFile(music, "song", test::AudioSpec().seconds(2));
        mp3 = test::makeAudioFile(music, "other", test::AudioSpec().format("mp3").seconds(1));
        // Begins like a FLAC file but holds no audio, so the encoder has to fail on it.
        write(music / "broken.flac", "fLaC but nothing after it");
        writer->write([&](WriteTransaction& tx) {
            auto song = [&](const char* id, const path& file, std::optional<std::string> mime) {
                test::SongFixture row;
                row.id = id;
                row.filePath = file.string();
                row.mimeType = std::move(mime);
                // No size is stored, so a manifest has to take it from the file, or from an
                // estimate or a copy when converting.
                row.fileSize = std::nullopt;
                test::insertSong(tx, row);
            };
            song("flac", flac, "audio/flac");
            song("mp3", mp3, "audio/mpeg");
            // untyped shares the mp3 file but has no type; gone names a file that was never made;
            // the id .. cannot serve as a file name.
            song("untyped", mp3, std::nullopt);
            song("gone", music / "gone.mp3", "audio/mpeg");
            song("broken", music / "broken.flac", "audio/flac");
            song("..", flac, "audio/flac");
            tx.exec("INSERT INTO artists (id, name, artUri) VALUES ('ar1', 'Ann', '/nowhere.png'),"
                    " ('ar2', 'Bo', NULL)");
            tx.exec("INSERT INTO albums (id, name, artistName) VALUES ('al1', 'First', 'Ann')");
        });
        transcoder = std::make_unique<AudioTranscoder>(LibraryPaths::convertedDirectory(), 1);
        // The server gets a bare pointer to the transcoder, which the fixture goes on owning.
        server = std::make_unique<LibraryServer>(
            *reader, *writer, *writer, keys, &events, LibraryPaths::artDirectory(),
            LibraryPaths::artistImagesDirectory(), transcoder.get(), options);
        server->startAndWait(0);
        key = pair("a");
    }

    // The server goes before the transcoder it points to. A test that has already reset both
    // leaves nothing to do here.
    void TearDown() override {
        server.reset();
        transcoder.reset();
    }

    // Writes the choice straight into the device's row, so the device must be paired first: for an
    // unknown id the update touches no row and nothing reports it.
    void setConversion(bool on, int64_t bitrate = 128, const std::string& device = "a") {
        writer->write([&](WriteTransaction& tx) {
            tx.prepare("UPDATE devices SET convertLossless = ?, convertBitrate = ? WHERE id = ?")
                .bindAll(on ? 1 : 0, bitrate, device)
                .step();
        });
    }

    /** What the routes work with when they read through `reads`, at a fixed time. */
    RouteDependencies dependencies(RouteReads& reads) {
        return {reads,
                *writer,
                *writer,
                server->desk(),
                LibraryPaths::artDirectory(),
                LibraryPaths::artistImagesDirectory(),
                [] { return int64_t{1'700'000'000'000}; }};
    }

    // Asks as device a, adding its key after the caller's own fields; tests with other phones call
    // send with their own key.
    std::optional<test::TestResponse>
    get(const std::string& target, std::vector<std::pair<std::string, std::string>> fields = {}) {
        fields.push_back(bearer(key));
        return send("GET", target, "", fields);
    }

    path music;
    path flac;
    path mp3;
    std::unique_ptr<AudioTranscoder> transcoder;
    std::string key;
};

TEST_F(ExportRoutes, MusicIsConvertedForDevicesThatAskAndServedAsStoredOtherwise) {
    // Nothing but the device's row changes between here and the second half of the test, where the
    // same request gives the stored FLAC.
    setConversion(true);
    auto converted = get("/music/flac");
    ASSERT_EQ(converted->status, 200);
    EXPECT_EQ(converted->fields["content-type"], "audio/mp4");
    EXPECT_EQ(converted->body, bytes(LibraryPaths::convertedDirectory() / "flac.128kbps.m4a"));
    // An MP4 file opens with a four-byte box size, so its type and brand are the eight bytes from
    // offset 4.
    EXPECT_EQ(converted->body.substr(4, 8), "ftypM4A ");
    EXPECT_EQ(get("/music/flac?deviceId=a")->body, converted->body) << "cached";
    EXPECT_EQ(transcoder->encoderRuns(), 1);

    setConversion(false);
    // A row without a type is sent as application/octet-stream, not guessed from the .mp3 name. A
    // song with no file, an unknown id and an empty id are alike 404, with an empty body and a
    // content length of 0.
    struct Case {
        const char* target;
        int status;
        const char* type;
        std::string body;
    } cases[] = {
        {"/music/flac", 200, "audio/flac", bytes(flac)},
        {"/music/mp3", 200, "audio/mpeg", bytes(mp3)},
        {"/music/untyped", 200, "application/octet-stream", bytes(mp3)},
        {"/music/gone", 404, "", ""},
        {"/music/nobody", 404, "", ""},
        {"/music/", 404, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto answer = get(c.target);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->fields["content-type"], c.type);
        EXPECT_EQ(answer->body, c.body);
        EXPECT_EQ(answer->fields["content-length"], std::to_string(c.body.size()));
    }
    auto ranged = get("/music/mp3", {{"Range", "bytes=0-99"}});
    EXPECT_EQ(ranged->status, 200) << "ranges are ignored";
    EXPECT_EQ(ranged->body.size(), bytes(mp3).size());
}

// A phone moved to another bit rate gets a copy made at that rate, not the one made for its
// old rate; until then the manifest gives the new rate's estimate rather than the old size.
TEST_F(ExportRoutes, ADeviceMovedToAnotherRateGetsACopyMadeAtIt) {
    // Fetches a fresh manifest at each call, because the size it gives changes once a copy has
    // been made.
    const auto flacSong = [&] {
        json doc = json::parse(get("/manifest/a")->body);
        for (const json& song : doc["songs"]) {
            if (song["id"] == "flac") {
                return song;
            }
        }
        ADD_FAILURE() << "no song flac in the manifest";
        return json();
    };
    // The rate is part of the file name, so copies at two rates can lie side by side and neither
    // overwrites the other.
    const path copy192 = LibraryPaths::convertedDirectory() / "flac.192kbps.m4a";
    const path copy = LibraryPaths::convertedDirectory() / "flac.128kbps.m4a";
    setConversion(true, 192);
    const std::string first = get("/music/flac")->body;
    EXPECT_EQ(first, bytes(copy192));
    EXPECT_EQ(flacSong()["fileSize"], static_cast<int64_t>(first.size()));

    setConversion(true, 128);
    json song = flacSong();
    EXPECT_EQ(song["bitrate"], 128);
    // Kilobits per second times milliseconds is bits, and an eighth of that is bytes: 128 *
    // 200,000 / 8 = 3,200,000. The 192 copy is on disk but must not lend its size.
    EXPECT_EQ(song["fileSize"], 128 * song["durationMs"].get<int64_t>() / 8);
    const std::string second = get("/music/flac")->body;
    // The second run shows that the 192 copy was not sent for the 128 request.
    EXPECT_EQ(transcoder->encoderRuns(), 2);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, bytes(copy));
    EXPECT_EQ(second.substr(4, 8), "ftypM4A ");
    EXPECT_EQ(flacSong()["fileSize"], static_cast<int64_t>(second.size()));
    EXPECT_EQ(get("/music/flac")->body, second);
    EXPECT_EQ(transcoder->encoderRuns(), 2) << "served from the cache at its own rate";
    EXPECT_EQ(bytes(copy192), first) << "the first rate's copy stays beside it";
}

/** The bit rate ffprobe reads from an M4A's audio stream, in bits per second. */
int64_t probedBitRate(const std::string& body) {
    const path file = test::makeTemporaryFolder("probe") / "copy.m4a";
    write(file, body);
    auto result =
        test::runProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=codec_name,bit_rate", "-of", "json", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const json stream = json::parse(result.output)["streams"].at(0);
    EXPECT_EQ(stream["codec_name"], "aac");
    // ffprobe writes the rate as a string, hence the conversion; a stream without one counts as 0,
    // which the callers' bounds then reject.
    return std::stoll(stream.value("bit_rate", "0"));
}

// Two phones at two rates fetch one song by turns: each rate converts once, each phone gets the
// copy made at its own rate every time, and each manifest gives its own copy's size.
TEST_F(ExportRoutes, TwoPhonesAtTwoRatesEachConvertOnceAndSeeTheirOwnSize) {
    // Noise, so that the encoder spends every bit each rate allows.
    const path noise = music / "noise.flac";
    // Two random sources make two different channels, scaled from 0..1 to -0.3..0.3, for four
    // seconds at 44.1 kHz.
    auto made = test::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "aevalsrc=0.6*random(0)-0.3|0.6*random(1)-0.3:s=44100:d=4",
                                  noise.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    writer->write([&](WriteTransaction& tx) {
        test::SongFixture row;
        row.id = "noise";
        row.filePath = noise.string();
        row.mimeType = "audio/flac";
        // Has to agree with the four seconds generated above, since the estimate is worked out
        // from this value.
        row.durationMs = 4'000;
        row.fileSize = std::nullopt;
        test::insertSong(tx, row);
    });
    struct Phone {
        std::string id;
        int64_t kbps;
        std::string key;
        std::string body;
    };
    std::vector<Phone> phones = {{"a", 128, key, {}}, {"b", 320, pair("b"), {}}};
    // Asks with the phone's own key and also checks that the manifest states the phone's rate. The
    // -1 for a missing song matches no expected size.
    const auto manifestSize = [&](const Phone& phone) -> int64_t {
        auto answer = send("GET", "/manifest/" + phone.id, "", {bearer(phone.key)});
        EXPECT_EQ(answer->status, 200);
        json doc = json::parse(answer->body);
        EXPECT_EQ(doc["convertBitrate"], phone.kbps);
        for (const json& song : doc["songs"]) {
            if (song["id"] == "noise") {
                EXPECT_EQ(song["mimeType"], "audio/mp4");
                return song["fileSize"].get<int64_t>();
            }
        }
        ADD_FAILURE() << "no song noise in " << phone.id << "'s manifest";
        return -1;
    };
    // Both estimates are checked before any music is fetched: 128 * 4,000 / 8 = 64,000 bytes for a
    // and 320 * 4,000 / 8 = 160,000 for b.
    for (const Phone& phone : phones) {
        setConversion(true, phone.kbps, phone.id);
        EXPECT_EQ(manifestSize(phone), phone.kbps * 4'000 / 8) << "the estimate before a copy";
    }
    // The phones alternate, so a cache that kept one copy per song would convert again at every
    // turn: six runs in three rounds rather than two.
    for (int round = 0; round < 3; ++round) {
        for (Phone& phone : phones) {
            SCOPED_TRACE(phone.id + " in round " + std::to_string(round));
            auto answer = send("GET", "/music/noise", "", {bearer(phone.key)});
            ASSERT_EQ(answer->status, 200);
            EXPECT_EQ(answer->fields["content-type"], "audio/mp4");
            if (round == 0) {
                phone.body = answer->body;
            }
            EXPECT_EQ(answer->body, phone.body) << "the same copy every time";
            EXPECT_EQ(manifestSize(phone), static_cast<int64_t>(phone.body.size()));
        }
    }
    EXPECT_EQ(transcoder->encoderRuns(), 2) << "one conversion per rate";
    const int64_t low = probedBitRate(phones[0].body);
    const int64_t high = probedBitRate(phones[1].body);
    // A tenth either way: 115,200 to 140,800 bits per second.
    EXPECT_NEAR(static_cast<double>(low), 128'000.0, 12'800.0);
    // The encoder tops out near 222 kbit/s at 44.1 kHz stereo (its own command line too), so
    // 320 is seen as the most it gives: well above 128's copy.
    EXPECT_GT(high, 200'000);
    EXPECT_GT(phones[1].body.size(), phones[0].body.size() * 3 / 2);
}

// Apple Lossless in an M4A is lossless as FLAC is: listed and estimated as a converted copy,
// sent as one at the phone's rate, each rate's copy kept; AAC in the same container, whatever
// its name, is sent as stored.
TEST_F(ExportRoutes, AppleLosslessIsConvertedAsFlacIsAndAacIsNot) {
    const path alac = test::makeAudioFile(music, "lossless",
                                          test::AudioSpec().format("m4a").codec("alac").seconds(2));
    const path aac = test::makeAudioFile(music, "lossy", test::AudioSpec().format("m4a").seconds(2));
    ASSERT_EQ(alac.extension(), ".m4a");
    // The copy has no extension, so its name gives no hint that this is an M4A.
    std::filesystem::copy_file(alac, music / "unnamed");
    writer->write([&](WriteTransaction& tx) {
        // alacUntyped has the extension but no type, and alacAsM4a a type but no extension; both
        // must be recognised as well as the plain case.
        auto song = [&](const char* id, const path& file, std::optional<std::string> mime) {
            test::SongFixture row;
            row.id = id;
            row.filePath = file.string();
            row.mimeType = std::move(mime);
            row.durationMs = 2'000;
            row.fileSize = std::nullopt;
            test::insertSong(tx, row);
        };
        song("alac", alac, "audio/mp4");
        song("alacUntyped", alac, std::nullopt);
        song("alacAsM4a", music / "unnamed", "audio/x-m4a");
        song("aac", aac, "audio/mp4");
    });
    const auto manifestSong = [&](const std::string& id) {
        json doc = json::parse(get("/manifest/a")->body);
        for (const json& song : doc["songs"]) {
            if (song["id"] == id) {
                return song;
            }
        }
        ADD_FAILURE() << "no song " << id << " in the manifest";
        return json();
    };
    const std::vector<std::string> lossless = {"alac", "alacUntyped", "alacAsM4a"};
    // The first round at a rate meets an estimate and makes the copy; the second meets the copy.
    // Moving to 192 starts with an estimate again, although the 128 copies exist.
    for (const int64_t rate : {128, 192}) {
        setConversion(true, rate);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(rate) + " in round " + std::to_string(round));
            for (const std::string& id : lossless) {
                SCOPED_TRACE(id);
                // Taken before the music is asked for, because that request makes the copy and so
                // changes the size reported.
                const json before = manifestSong(id);
                EXPECT_TRUE(before.value("isLossless", false));
                EXPECT_EQ(before.value("mimeType", ""), "audio/mp4");
                EXPECT_EQ(before.value("bitrate", int64_t{0}), rate);
                auto answer = get("/music/" + id);
                ASSERT_EQ(answer->status, 200);
                EXPECT_EQ(answer->fields["content-type"], "audio/mp4");
                EXPECT_NE(answer->body, bytes(alac));
                EXPECT_EQ(answer->body,
                          bytes(LibraryPaths::convertedDirectory() /
                                AudioTranscoder::cacheFileName(id, rate)));
                if (round == 0) {
                    // For two seconds of audio this is 32,000 bytes at 128 and 48,000 at 192.
                    EXPECT_EQ(before.value("fileSize", int64_t{0}), rate * 2'000 / 8)
                        << "the estimate";
                    EXPECT_NEAR(static_cast<double>(probedBitRate(answer->body)),
                                static_cast<double>(rate * 1000), rate * 1000 * 0.5);
                }
                EXPECT_EQ(manifestSong(id).value("fileSize", int64_t{0}),
                          static_cast<int64_t>(answer->body.size()));
            }
            // The lossy song goes through the same rounds to show that conversion being on leaves
            // it alone at either rate.
            const json lossy = manifestSong("aac");
            EXPECT_FALSE(lossy.contains("isLossless"));
            EXPECT_EQ(lossy["fileName"], "lossy.m4a");
            auto answer = get("/music/aac");
            ASSERT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, bytes(aac));
        }
    }
    // Three lossless songs at two rates make six; the second rounds and the AAC song add none.
    EXPECT_EQ(transcoder->encoderRuns(), 6) << "each song once at each rate";
    // The lossless mark goes with conversion, so the manifest drops it although the file has not
    // changed.
    setConversion(false);
    EXPECT_FALSE(manifestSong("alac").contains("isLossless"));
    EXPECT_EQ(get("/music/alac")->body, bytes(alac)) << "as stored for a phone that keeps it";
}

TEST_F(ExportRoutes, AFailedConversionServesTheOriginalAndSaysWhy) {
    setConversion(true);
    LogCapture capture;
    // A failure falls back to status 200 with the stored type and bytes, so the phone sees no
    // error; the reason goes to the log alone.
    auto broken = get("/music/broken");
    EXPECT_EQ(broken->status, 200);
    EXPECT_EQ(broken->fields["content-type"], "audio/flac");
    EXPECT_EQ(broken->body, "fLaC but nothing after it");
    // A song id that cannot name a cache file is never converted.
    auto dots = get("/music/..");
    EXPECT_EQ(dots->fields["content-type"], "audio/flac");
    EXPECT_EQ(dots->body, bytes(flac));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[ExportRoutes] convert failed for broken; serving original: ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("[ExportRoutes] convert failed for ..; serving original: ", 0), 0u)
        << lines[1];
    // The temporary file the encoder writes into must not outlive the failure.
    EXPECT_FALSE(
        std::filesystem::exists(LibraryPaths::convertedDirectory() / "broken.128kbps.m4a.tmp"));
}

TEST_F(ExportRoutes, ImagesAreServedByExtensionAndMissingOnesAre404) {
    path art = LibraryPaths::artDirectory();
    path artists = LibraryPaths::artistImagesDirectory();
    write(art / "al1.png", "png art");
    // Two files share one id; the .jpg is chosen over the .png.
    write(artists / "ar1.png", "ar1 png");
    write(artists / "ar1.jpg", "ar1 jpg");
    path covers = LibraryPaths::coverCropsDirectory();
    // For a stored cover path the upper-case ending still gives image/heic.
    write(covers / "p1.HEIC", "heic cover");
    writer->write([&](WriteTransaction& tx) {
        // p1 has a cover without a background, p2 a background whose cover file is missing, which
        // shows that the two routes read their own column and do not fall back on each other.
        tx.prepare("INSERT INTO playlists (id, name, artPath, coverBgPath) VALUES "
                   "('p1', 'Mix', ?, NULL), ('p2', 'Gone', ?, ?)")
            .bindAll((covers / "p1.HEIC").string(), (covers / "none.png").string(),
                     (covers / "p1.HEIC").string())
            .step();
    });
    struct Case {
        const char* target;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/album-art/al1", 200, "image/png", "png art"},
        {"/album-art/al2", 404, "", ""},
        {"/artist-image/ar1", 200, "image/jpeg", "ar1 jpg"}, // its stored path is gone
        {"/artist-image/ar2", 404, "", ""},
        {"/artist-image/ar9", 404, "", ""},
        {"/playlist-image/p1", 200, "image/heic", "heic cover"},
        {"/playlist-cover-bg/p1", 404, "", ""},
        {"/playlist-image/p2", 404, "", ""},
        {"/playlist-cover-bg/p2", 200, "image/heic", "heic cover"},
        {"/playlist-image/p9", 404, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto answer = get(c.target);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->fields["content-type"], c.type);
        EXPECT_EQ(answer->body, c.body);
    }
}

// A link placed among the pictures, or a stored path that leads out of them, never hands out
// another file of the machine.
TEST_F(ExportRoutes, ImagesAreServedOnlyFromThePictureFolders) {
    path art = LibraryPaths::artDirectory();
    path artists = LibraryPaths::artistImagesDirectory();
    path covers = LibraryPaths::coverCropsDirectory();
    path outside = test::makeTemporaryFolder("outside");
    write(outside / "secret.png", "secret");
    write(art / "al3.png", "real art");
    write(covers / "real.png", "real cover");
    std::filesystem::create_directories(artists);
    // The link has a name that fits the album and an ending that is served; only where it leads
    // rules it out.
    std::filesystem::create_symlink("/etc/passwd", art / "al1.jpg");
    std::filesystem::create_symlink(outside / "secret.png", artists / "ar2.png");
    std::filesystem::create_symlink("/etc/passwd", covers / "passwd.png");
    // Here the file itself is an ordinary one and the link is a folder above it, so looking at the
    // last part of the path would not be enough.
    std::filesystem::create_directory_symlink(outside, covers / "linked");
    ::mkfifo((art / "al4.png").c_str(), 0600);
    writer->write([&](WriteTransaction& tx) {
        // p1's cover goes through the linked folder and its background lies plainly outside; p2's
        // cover is itself a link, while its background is a real file in the folder and must still
        // be served.
        tx.prepare("INSERT INTO playlists (id, name, artPath, coverBgPath) VALUES "
                   "('p1', 'a', ?, ?), ('p2', 'b', ?, ?)")
            .bindAll((covers / "linked" / "secret.png").string(), (outside / "secret.png").string(),
                     (covers / "passwd.png").string(), (covers / "real.png").string())
            .step();
    });
    // al4 is a named pipe: opening one to read normally waits until something writes, so the route
    // has to answer 404 without such a wait.
    const std::pair<const char*, int> cases[] = {
        {"/album-art/al1", 404},     {"/album-art/al3", 200},        {"/album-art/al4", 404},
        {"/artist-image/ar2", 404},  {"/playlist-image/p1", 404},    {"/playlist-cover-bg/p1", 404},
        {"/playlist-image/p2", 404}, {"/playlist-cover-bg/p2", 200},
    };
    for (const auto& [target, status] : cases) {
        SCOPED_TRACE(target);
        auto answer = get(target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        // Looks for text from either target, so a leak would show whatever the status.
        EXPECT_EQ(answer->body.find("root:"), std::string::npos);
        EXPECT_EQ(answer->body.find("secret"), std::string::npos);
    }
}

TEST_F(ExportRoutes, LyricsSayNoneForAnythingButFoundOrInstrumental) {
    writer->write([](WriteTransaction& tx) {
        tx.exec("CREATE TABLE IF NOT EXISTS song_lyrics (songId TEXT PRIMARY KEY, status TEXT NOT "
                "NULL, synced TEXT, plain TEXT, source TEXT NOT NULL, lrclibId INTEGER, checkedAt "
                "INTEGER NOT NULL, version TEXT NOT NULL)");
        // The mp3 and untyped rows carry text on purpose: x, y and z must not reach the phone, as
        // the status decides whether text is sent. The version is sent in each case.
        tx.exec("INSERT INTO song_lyrics VALUES ('flac', 'found', '[00:01.00]la', 'la', 'lrclib', "
                "1, 5, 'v1'), ('mp3', 'notFound', 'x', 'y', 'lrclib', NULL, 5, 'v2'), "
                "('untyped', 'instrumental', NULL, 'z', 'lrclib', NULL, 5, 'v3')");
    });
    const std::pair<const char*, const char*> rows[] = {
        {"/lyrics/flac",
         R"({"status":"found","synced":"[00:01.00]la","plain":"la","version":"v1"})"},
        {"/lyrics/mp3?deviceId=a", R"({"status":"none","version":"v2"})"},
        {"/lyrics/untyped", R"({"status":"instrumental","version":"v3"})"},
    };
    for (const auto& [target, body] : rows) {
        auto answer = get(target);
        EXPECT_EQ(answer->status, 200) << target;
        EXPECT_EQ(answer->fields["content-type"], "application/json");
        EXPECT_EQ(answer->body, body);
    }
    // A song without a lyrics row is 404, unlike a row whose status is notFound, which is answered
    // with none.
    EXPECT_EQ(get("/lyrics/gone")->status, 404);
}

// The route reads its key and its row as one: neither may be remembered into the next request
// on the same connection.
TEST_F(ExportRoutes, LyricsSeeAKeyOrRowChangeOnTheNextRequest) {
    writer->write([](WriteTransaction& tx) {
        tx.exec("CREATE TABLE IF NOT EXISTS song_lyrics (songId TEXT PRIMARY KEY, status TEXT NOT "
                "NULL, synced TEXT, plain TEXT, source TEXT NOT NULL, lrclibId INTEGER, checkedAt "
                "INTEGER NOT NULL, version TEXT NOT NULL)");
        // synced is NULL here and is left out of the answer, not sent as null.
        tx.exec("INSERT INTO song_lyrics VALUES ('flac', 'found', NULL, 'la', 'lrclib', 1, 5, "
                "'v1')");
    });
    // change gets the id of the case's own device and runs between the two requests; status and
    // body describe the second.
    struct Case {
        const char* name;
        std::function<void(const std::string& deviceId)> change;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"device removed", [&](const std::string& id) { writer->deleteDevice(id); }, 403, ""},
        {"sync taken away",
         [&](const std::string& id) {
             writer->setDevicePermissions(id, KeyPermissions{KeyPermission::Edits});
         },
         403, ""},
        {"key replaced",
         [&](const std::string& id) { (void)writer->storeDeviceKey(id, kAllKeyPermissions, 2); },
         403, ""},
        {"lyrics rewritten",
         [&](const std::string&) {
             writer->write([](WriteTransaction& tx) {
                 tx.exec("UPDATE song_lyrics SET plain = 'lo', version = 'v2'");
             });
         },
         200, R"({"status":"found","plain":"lo","version":"v2"})"},
    };
    int device = 0;
    for (const Case& c : cases) {
        // A new device for each case, since three of them spoil their device or its key.
        const std::string id = "d" + std::to_string(device++);
        const std::string deviceKey = pair(id);
        test::TlsTestClient connection(port());
        auto before = connection.request("GET", "/lyrics/flac", "", {bearer(deviceKey)});
        ASSERT_TRUE(before) << c.name;
        EXPECT_EQ(before->status, 200) << c.name;
        c.change(id);
        auto after = connection.request("GET", "/lyrics/flac", "", {bearer(deviceKey)});
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(after->status, c.status) << c.name;
        EXPECT_EQ(after->body, c.body) << c.name;
        // Puts the row back as it was, so the order of the cases does not matter.
        writer->write([](WriteTransaction& tx) {
            tx.exec("UPDATE song_lyrics SET plain = 'la', version = 'v1'");
        });
    }
}

TEST_F(ExportRoutes, TheManifestHasNoNullsKeepsItsKeyOrderAndTakesOffDeviceOnlyAsOne) {
    setConversion(true, 256);
    write(LibraryPaths::artDirectory() / "album.jpg", "art");
    auto answer = get("/manifest/a?offDevice=1");
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->fields["content-type"], "application/json");
    path saved = music / "manifest.json";
    write(saved, answer->body);
    // Counts nulls at any depth. jq is optional, and without it this check is passed over.
    if (test::hasProgram("jq")) {
        auto nulls = test::runProcess({"jq", "[..|nulls]|length", saved.string()});
        EXPECT_EQ(nulls.output, "0\n");
    }
    // The json type used here sorts object keys, so parsing with it would lose the order; Python's
    // pair hook notes the keys of an object as they come, and the script prints those of the
    // document and of its first song.
    auto order = test::runProcess(
        {"python3", "-c",
         "import json,sys\n"
         "d=json.load(open(sys.argv[1]),object_pairs_hook=lambda p:[k for k,_ in p] and "
         "dict(p,__keys__=[k for k,_ in p]))\n"
         "print(','.join(d['__keys__']))\n"
         "print(','.join(d['songs'][0]['__keys__']))\n",
         saved.string()});
    EXPECT_EQ(order.output,
              "hostName,timestamp,convertLossless,convertBitrate,songs,artists,albums,playlists,"
              "relaySeq,syncSelection,canChooseSync,normalizationTargetLufs\n"
              "id,title,artistName,albumName,albumId,artistId,durationMs,fileName,fileSize,"
              "lastModified,mimeType,bitrate,isLossless\n");
    json doc = json::parse(answer->body);
    EXPECT_EQ(doc["songs"].size(), 6u);
    EXPECT_EQ(doc["albums"].size(), 0u) << "the songs' album has no row";
    // 256 * 200,000 / 8 = 6,400,000 bytes, the estimate for a song not yet converted.
    EXPECT_EQ(doc["songs"][0]["fileSize"], 256 * 200'000 / 8);
    EXPECT_EQ(doc["songs"][1]["fileSize"], static_cast<int64_t>(bytes(mp3).size()))
        << "sizes missing in the library come from the file";
    EXPECT_EQ(doc["songs"][3]["fileSize"], 0) << "and are 0 when the file is gone";
    EXPECT_EQ(doc["canChooseSync"], true);

    // The switch is the exact text 1; no value, true, 0 and 1x all give the plain document.
    for (const char* query : {"", "?offDevice=true", "?offDevice=0", "?offDevice=1x"}) {
        json plain = json::parse(get(std::string("/manifest/a") + query)->body);
        EXPECT_FALSE(plain.contains("relaySeq")) << query;
        EXPECT_FALSE(plain.contains("canChooseSync")) << query;
    }
}

// The manifest finds art and images once per build, ahead of writing: album art (the newest
// file of the id) and artist images with their times, also for a playlist-only song whose
// album has no row, and none where there is nothing.
TEST_F(ExportRoutes, TheManifestTakesArtAndImagesWithTheirTimesFromTheFolders) {
    writer->write([&](WriteTransaction& tx) {
        auto song = [&](const char* id, const char* albumId, const char* artistId) {
            test::SongFixture row;
            row.id = id;
            row.albumId = albumId;
            row.artistId = artistId;
            row.filePath = mp3.string();
            test::insertSong(tx, row);
        };
        // framed has both pictures, bare has neither, and loose belongs to an album id without a
        // row.
        song("framed", "al1", "ar2");
        song("bare", "al3", "ar1");
        song("loose", "noRow", "ar1");
        tx.exec("INSERT INTO albums (id, name, artistName) VALUES ('al3', 'Third', 'Ann')");
        tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'P', 0)");
        tx.exec(
            "INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p', 'loose', 0)");
        // Narrows the device to two songs, so that loose can get into the manifest only by way of
        // the playlist.
        tx.exec("DELETE FROM device_sync_config WHERE deviceId = 'a'");
        tx.exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES"
                " ('a', 'SONG', 'framed'), ('a', 'SONG', 'bare')");
    });
    const path art = LibraryPaths::artDirectory();
    // al1-back counts as al1's by the part before the hyphen, and its later time is the one
    // reported.
    write(art / "al1.jpg", "art", 1'600'000'000);
    write(art / "al1-back.png", "art", 1'700'000'000);
    write(art / "noRow.jpg", "art", 1'650'000'000);
    write(LibraryPaths::artistImagesDirectory() / "ar2.png", "image", 1'500'000'000);

    json doc = json::parse(get("/manifest/a?offDevice=1")->body);
    std::map<std::string, json> albums, artists;
    for (const json& album : doc["albums"])
        albums[album["id"]] = album;
    for (const json& artist : doc["artists"])
        artists[artist["id"]] = artist;
    // Looking up a missing id in the map would add an empty entry, so the size is checked before
    // the lookups.
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums["al1"]["hasArt"], true);
    EXPECT_EQ(albums["al1"]["artModified"], 1'700'000'000'250) << "the newest file wins";
    EXPECT_FALSE(albums["al3"].contains("hasArt"));
    EXPECT_FALSE(albums["al3"].contains("artModified"));
    ASSERT_EQ(artists.size(), 2u);
    EXPECT_EQ(artists["ar2"]["hasImage"], true);
    EXPECT_EQ(artists["ar2"]["imageModified"], 1'500'000'000'250);
    EXPECT_EQ(artists["ar1"]["hasImage"], false) << "its stored artUri names nothing";
    EXPECT_FALSE(artists["ar1"].contains("imageModified"));
    ASSERT_EQ(doc["playlistOnlySongs"].size(), 1u);
    // With no album entry to hold them, the art fields sit on the song itself.
    const json& loose = doc["playlistOnlySongs"][0];
    EXPECT_EQ(loose["id"], "loose");
    EXPECT_EQ(loose["hasArt"], true);
    EXPECT_EQ(loose["artModified"], 1'650'000'000'250);
}

// Asks `done` again until it holds; the test's own deadline ends a wait that never would.
template <class Condition> bool becomes(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tried before the clock, so one that already holds returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Requests for one manifest that come while it is being built share that build and wait for it
// without a thread, from one phone or from several with the same choices; once the library
// changes, a request builds a document of its own.
TEST_F(ExportRoutes, ManifestsAskedForAtOnceShareOneBuildPerLibraryRevision) {
    // b is paired with the same choices as a, which lets one document serve both.
    pair("b");
    RouteReads reads(*reader);
    const RouteDependencies deps = dependencies(reads);
    ManifestFlights flights(deps);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    // Counts the build and then holds it before it reads anything, so the test decides when it
    // goes on.
    flights.beforeBuild = [&] {
        ++started;
        released.wait();
    };
    // The answers may arrive on different threads, so appending to bodies needs the lock.
    std::mutex mutex;
    std::vector<std::string> bodies;
    auto ask = [&](const char* device) {
        flights.answer(device, false, [&](HttpResponse response) {
            std::lock_guard lock(mutex);
            // A failed answer is stored as text too, so it is counted and then fails the search
            // for the title.
            bodies.push_back(response.status == 200 && response.sharedBody ? *response.sharedBody
                                                                           : "failed");
        });
    };
    constexpr int kAtOnce = 8;
    std::vector<std::thread> threads;
    // Even numbers ask for b and odd ones for a, four each, so sharing across phones is tested
    // too.
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back(ask, i % 2 ? "a" : "b");
    }
    // Seven joined means that all but the one that builds have arrived; changing the library
    // sooner could leave some of them to see the new revision.
    ASSERT_TRUE(becomes([&] { return flights.joined() == kAtOnce - 1; }));
    EXPECT_EQ(started, 1);

    // The first build is still held, so the next request finds a build running, but for an older
    // revision, and has to start its own.
    writer->write(
        [](WriteTransaction& tx) { tx.exec("UPDATE songs SET title = 'new' WHERE id = 'mp3'"); });
    threads.emplace_back(ask, "a");
    ASSERT_TRUE(becomes([&] { return started == 2; }));
    release.set_value();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(flights.builds(), 2);
    // Nine requests get nine answers from two builds: eight from the first and one from the
    // second.
    ASSERT_EQ(bodies.size(), size_t{kAtOnce + 1});
    EXPECT_EQ(flights.joined(), kAtOnce - 1);
    for (const std::string& body : bodies) {
        // A held build reads once it is let go, after the change: no answer is older than it.
        EXPECT_NE(body.find(R"("title":"new")"), std::string::npos);
        EXPECT_EQ(json::parse(body)["songs"].size(), 6u);
    }
}

/** The manifest rows of a real store, whose songs' read fails while `failing` holds. */
class FailingSongsRead : public ManifestReader {
public:
    // Only borrows the inner reader, which has to outlive this object.
    explicit FailingSongsRead(ManifestReader& inner) : mInner(inner) {}

    std::vector<ManifestSongRow> manifestSongs() override {
        if (failing) {
            throw std::runtime_error("disk I/O error");
        }
        return mInner.manifestSongs();
    }
    std::vector<ManifestArtistRow> manifestArtists() override { return mInner.manifestArtists(); }
    std::vector<ManifestAlbumRow> manifestAlbums() override { return mInner.manifestAlbums(); }
    std::vector<ManifestPlaylistRow> manifestPlaylists() override {
        return mInner.manifestPlaylists();
    }
    std::optional<ManifestSongRow> manifestSong(const std::string& id) override {
        return mInner.manifestSong(id);
    }
    std::optional<ManifestArtistRow> manifestArtist(const std::string& id) override {
        return mInner.manifestArtist(id);
    }
    std::optional<ManifestPlaylistRow> manifestPlaylist(const std::string& id) override {
        return mInner.manifestPlaylist(id);
    }
    // Passed on as well, so that the failing request and the one after it are seen to ask for the
    // same revision.
    std::optional<int64_t> revision() override { return mInner.revision(); }

    std::atomic<bool> failing{true};

private:
    ManifestReader& mInner;
};

// The songs' read fails while the reads beside it succeed: the phone is answered 500 with one
// line saying why, and the failed build is not shared with the request after it, which builds
// anew over the same library revision.
TEST_F(ExportRoutes, AFailedSongsReadAnswers500AndTheNextRequestBuildsAnew) {
    RouteReads reads(*reader);
    FailingSongsRead songs(reads.manifestStore);
    // Swapped in before the flights are made; the wrapper goes on reading from the store that
    // reads already holds.
    reads.manifest = &songs;
    const RouteDependencies deps = dependencies(reads);
    ManifestFlights flights(deps);
    auto ask = [&] {
        std::optional<HttpResponse> answer;
        // The answer lands in a local, which works because with no other build running the
        // callback comes before answer returns.
        flights.answer("a", false, [&](HttpResponse response) { answer = std::move(response); });
        return answer;
    };
    LogCapture capture;
    const auto failed = ask();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "[ExportRoutes] request failed; answering 500: disk I/O error");

    songs.failing = false;
    const auto mended = ask();
    ASSERT_TRUE(mended);
    ASSERT_EQ(mended->status, 200);
    ASSERT_TRUE(mended->sharedBody);
    EXPECT_EQ(json::parse(*mended->sharedBody)["songs"].size(), 6u);
    // The failed build counts as a build, and the second request did not join it though the
    // revision is unchanged.
    EXPECT_EQ(flights.builds(), 2);
    EXPECT_EQ(flights.joined(), 0);
}

TEST_F(ExportRoutes, TheCatalogListsTheWholeLibrary) {
    // The settings are those pairing left, as this test changes none: the whole library,
    // conversion on and 320.
    auto answer = get("/catalog/a");
    ASSERT_EQ(answer->status, 200);
    json doc = json::parse(answer->body);
    EXPECT_EQ(doc["songs"].size(), 6u);
    EXPECT_EQ(doc["artists"][0]["name"], "Ann");
    EXPECT_EQ(doc["selection"], json::parse(R"({"wholeLibrary":true,"targets":[]})"));
    EXPECT_EQ(doc["convertLossless"], true);
    EXPECT_EQ(doc["bitrate"], 320);
    EXPECT_EQ(doc["bitrates"], json::parse("[128,192,256,320]"));
    EXPECT_EQ(get("/catalog/b")->status, 403) << "another device's catalog";
}

TEST_F(ExportRoutes, AServerStoppedDuringAConversionDropsTheLateAnswer) {
    // A minute of audio keeps the encoder busy long enough for the server to go while it works.
    path longer = test::makeAudioFile(music, "long", test::AudioSpec().seconds(60));
    writer->write([&](WriteTransaction& tx) {
        test::SongFixture row;
        row.id = "long";
        row.filePath = longer.string();
        row.mimeType = "audio/flac";
        test::insertSong(tx, row);
    });
    setConversion(true);
    test::TlsTestClient client(port());
    // Sent raw because the test must not wait for the response.
    client.sendRaw("GET /music/long HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + key +
                   "\r\n\r\n");
    // The temporary name exists while a conversion runs, so its appearance is the sign that one
    // has begun; the loop waits up to 6,000 times 10 ms, a minute.
    path temporary = LibraryPaths::convertedDirectory() / "long.128kbps.m4a.tmp";
    for (int i = 0; i < 6000 && !std::filesystem::exists(temporary); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(temporary)) << "the conversion started";
    // The server goes first; the conversion finishes after it and its answer must go nowhere.
    server.reset();
    // Letting the transcoder go has to wait for the running job, as the finished copy is expected
    // right after.
    transcoder.reset();
    EXPECT_TRUE(std::filesystem::exists(LibraryPaths::convertedDirectory() / "long.128kbps.m4a"));
    EXPECT_FALSE(client.readResponse());
}

// A store that fails a read, as a damaged or half-migrated file does: each route answers as it
// always has, and the log says which read failed and why.
TEST_F(ExportRoutes, AFailedReadIsLoggedAndAnsweredAsTheRouteAnswersIt) {
    // mends undoes breaks, so the next case starts from a whole store. A renamed table makes its
    // query fail; the lyrics row has the text soon where checkedAt takes a number.
    const struct {
        const char* target;
        const char* breaks; // the SQL that makes the read fail
        const char* mends;
        int status;
        const char* line; // the start of the one line logged
    } cases[] = {
        {"/manifest/a", "ALTER TABLE songs RENAME TO moved", "ALTER TABLE moved RENAME TO songs",
         500, "[ExportRoutes] request failed; answering 500: "},
        {"/music/flac", "ALTER TABLE songs RENAME TO moved", "ALTER TABLE moved RENAME TO songs",
         404, "[ExportRoutes] reading song flac failed; answering 404: "},
        {"/artist-image/ar1", "ALTER TABLE artists RENAME TO moved",
         "ALTER TABLE moved RENAME TO artists", 404,
         "[ExportRoutes] reading artist ar1 failed; answering 404: "},
        {"/playlist-image/p1", "ALTER TABLE playlists RENAME TO moved",
         "ALTER TABLE moved RENAME TO playlists", 404,
         "[ExportRoutes] reading playlist p1 failed; answering 404: "},
        // A row that does not decode fails the lyrics read, never the key check before it.
        {"/lyrics/flac",
         "INSERT INTO song_lyrics VALUES ('flac', 'found', NULL, 'la', 'lrclib', NULL, 'soon',"
         " 'v1')",
         "DELETE FROM song_lyrics", 404, "[ExportRoutes] reading the lyrics of flac failed; "},
        // The relay cursor is the one read the document goes without.
        {"/manifest/a?offDevice=1",
         "ALTER TABLE sync_state RENAME TO moved; CREATE TABLE sync_state (key TEXT)",
         "DROP TABLE sync_state; ALTER TABLE moved RENAME TO sync_state", 200,
         "[ExportRoutes] manifest for a goes without relaySeq: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        writer->write([&](WriteTransaction& tx) { tx.exec(c.breaks); });
        // Starts after the store is broken and anew for each case, so the line counted belongs to
        // this request.
        LogCapture capture;
        auto answer = get(c.target);
        // Mended before the checks, so a failed expectation does not leave the next case a broken
        // store.
        writer->write([&](WriteTransaction& tx) { tx.exec(c.mends); });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        if (c.status == 200) {
            const json doc = json::parse(answer->body);
            EXPECT_FALSE(doc.contains("relaySeq"));
            EXPECT_EQ(doc["songs"].size(), 6u) << "the rest of the document holds";
        } else {
            EXPECT_EQ(answer->body, "");
        }
    }
    EXPECT_EQ(get("/manifest/a?offDevice=1")->status, 200) << "the store is whole again";
}

TEST_F(ExportRoutes, AFailedKeyReadAnswers503BeforeAnyParameterIsRead) {
    EXPECT_EQ(get("/album-art/al1")->status, 404) << "the key tables are known to exist";
    writer->write([](WriteTransaction& tx) { tx.exec("ALTER TABLE device_keys RENAME TO moved"); });
    LogCapture capture;
    // Some of these have nothing to serve, like al1, which was 404 a moment ago; 503 for them too
    // shows that the key is looked up first.
    for (const char* target :
         {"/manifest/a", "/catalog/a", "/music/flac", "/album-art/al1", "/lyrics/flac",
          "/artist-image/ar1", "/playlist-image/p1", "/playlist-cover-bg/p1"}) {
        auto answer = get(target);
        EXPECT_EQ(answer->status, 503) << target;
        EXPECT_EQ(answer->body, "");
    }
    // Pairing leaves conversion on, so /music/flac would have started the encoder had it got past
    // the key check.
    EXPECT_EQ(transcoder->encoderRuns(), 0);
}

} // namespace
} // namespace vorrata
