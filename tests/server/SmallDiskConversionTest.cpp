// Conversions for phones on a disk that fills up. These cases run only under the small disk of
// tests/support/small-disk, which puts the test's home (the library, its music and the
// conversion cache) on a 6 MB file system of its own; the disk is filled with a plain file, as
// any other program would fill it, and freed by removing that file.

#include "database/LibraryPaths.h"
#include "server/AudioTranscoder.h"
#include "server/ServerFixture.h"
#include "support/AudioFixture.h"
#include "support/LibraryFixtures.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace vorrata {
namespace {

using std::filesystem::path;

std::string bytes(const path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> namesIn(const path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/** A server with a transcoder over a library of two FLAC songs; device "a" converts at 128. */
class SmallDiskConversions : public test::ServerFixture {
protected:
    void SetUp() override {
        if (!test::SmallDisk::available()) {
            GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
        }
        ServerFixture::SetUp();
        const path music = LibraryPaths::artDirectory().parent_path() / "music";
        std::filesystem::create_directories(music);
        longer = test::makeAudioFile(music, "longer", test::AudioSpec().seconds(20));
        shorter = test::makeAudioFile(music, "shorter", test::AudioSpec().seconds(8));
        writer->write([&](WriteTransaction& tx) {
            for (const auto& [id, file] : {std::pair{"longer", longer}, {"shorter", shorter}}) {
                test::SongFixture row;
                row.id = id;
                row.filePath = file.string();
                row.mimeType = "audio/flac";
                test::insertSong(tx, row);
            }
        });
        cache = LibraryPaths::convertedDirectory();
        transcoder = std::make_unique<AudioTranscoder>(cache, 1);
        server = std::make_unique<LibraryServer>(
            *reader, *writer, *writer, keys, &events, LibraryPaths::artDirectory(),
            LibraryPaths::artistImagesDirectory(), transcoder.get(), options);
        server->startAndWait(0);
        key = pair("a");
        writer->write([](WriteTransaction& tx) {
            tx.exec("UPDATE devices SET convertLossless = 1, convertBitrate = 128 WHERE id = 'a'");
        });
    }

    void TearDown() override {
        test::SmallDisk::free(filler());
        server.reset();
        transcoder.reset();
        // The homes stay until the process ends, and the disk is the next case's too: its
        // music and copies go now, so every case starts with the room the first had.
        std::error_code ignored;
        std::filesystem::remove_all(longer.parent_path(), ignored);
        std::filesystem::remove_all(cache, ignored);
    }

    void fillDisk() { ASSERT_TRUE(test::SmallDisk::fill(filler())); }
    path filler() const { return home.path() / "filler"; }

    std::optional<test::TestResponse> music(const std::string& songId) {
        return send("GET", "/music/" + songId, "", {bearer(key)});
    }

    path longer;
    path shorter;
    path cache;
    std::unique_ptr<AudioTranscoder> transcoder;
    std::string key;
};

// With the disk full the cache gives up its oldest copy to make the one asked for, and the
// phone gets what the manifest named: the converted copy, as audio/mp4.
TEST_F(SmallDiskConversions, AFullDiskGivesUpTheOldestCopyForTheNewOne) {
    auto first = music("longer");
    ASSERT_EQ(first->status, 200);
    ASSERT_EQ(first->fields["content-type"], "audio/mp4");
    fillDisk();
    auto answer = music("shorter");
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->fields["content-type"], "audio/mp4");
    EXPECT_EQ(answer->body.substr(4, 8), "ftypM4A ");
    EXPECT_EQ(answer->body, bytes(cache / "shorter.128kbps.m4a"));
    EXPECT_EQ(namesIn(cache), std::set<std::string>{"shorter.128kbps.m4a"})
        << "the older copy went, no temporary file stayed";
    EXPECT_EQ(transcoder->encoderRuns(), 3) << "one try on the full disk, one after";
    EXPECT_EQ(transcoder->cachedBytes(), answer->body.size());
}

// A copy that would not fit even with every other copy given up gives none up: the phone
// asking is told to come back at once, and another phone's copy stays to be served as it is.
TEST_F(SmallDiskConversions, ACopyThatCannotFitKeepsTheOtherPhonesCopies) {
    auto kept = music("shorter");
    ASSERT_EQ(kept->status, 200);
    const std::string other = pair("b");
    writer->write([](WriteTransaction& tx) {
        tx.exec("UPDATE devices SET convertLossless = 1, convertBitrate = 320 WHERE id = 'b'");
    });
    fillDisk();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int64_t runs = transcoder->encoderRuns();
        // 20 s at 320 kbit/s is some 800 KB; the 8 s at 128 that could go is some 130 KB.
        auto refused = send("GET", "/music/longer", "", {bearer(other)});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_EQ(refused->fields["retry-after"], "60");
        EXPECT_EQ(transcoder->encoderRuns(), runs + 1) << "one try, none after";
        EXPECT_EQ(namesIn(cache), std::set<std::string>{"shorter.128kbps.m4a"});
        auto again = music("shorter");
        ASSERT_EQ(again->status, 200);
        EXPECT_EQ(again->fields["content-type"], "audio/mp4");
        EXPECT_EQ(again->body, kept->body);
        EXPECT_EQ(transcoder->encoderRuns(), runs + 1) << "the kept copy is served as it is";
    }
    EXPECT_EQ(transcoder->cachedBytes(), kept->body.size());
}

// With nothing left to give up the phone is told to come back, never handed the FLAC under the
// converted copy's name; once there is room again it gets the copy.
TEST_F(SmallDiskConversions, NoRoomAtAllAnswers503WithRetryAfterUntilThereIsRoom) {
    fillDisk();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto answer = music("shorter");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 503);
        EXPECT_EQ(answer->fields["retry-after"], "60");
        EXPECT_EQ(answer->fields["content-length"], "0");
        EXPECT_EQ(answer->body, "");
        EXPECT_TRUE(namesIn(cache).empty()) << "no temporary file stays";
    }
    try {
        (void)transcoder->convertAndWait("shorter", shorter.string(), 128);
        ADD_FAILURE() << "converted on a full disk";
    } catch (const ConversionNoRoom& error) {
        EXPECT_NE(std::string(error.what()).find("shorter"), std::string::npos) << error.what();
    }
    test::SmallDisk::free(filler());
    auto answer = music("shorter");
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->fields["content-type"], "audio/mp4");
    EXPECT_EQ(answer->body, bytes(cache / "shorter.128kbps.m4a"));
}

} // namespace
} // namespace vorrata
