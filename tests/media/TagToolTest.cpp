// vorrata-tag write as a person runs it on files the writer cannot finish: what it prints names
// the file they gave, never the hidden copy the write goes through, and the file keeps its bytes.
#include "MediaTestSupport.h"
#include "support/AudioFixture.h"
#include "support/FileBytes.h"
#include "support/LockedFile.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

// Runs `vorrata-tag write FILE title=New` in `folder` on the relative path, as typed.
test::ProcessResult writeTitle(const fs::path& folder, const std::string& file) {
    return test::runProcess({"sh", "-c", "cd \"$1\" && exec \"$2\" write \"$3\" title=New", "sh",
                             folder.string(), VORRATA_TAG_TOOL, file});
}

void expectNamesTheFile(const test::ProcessResult& run, const std::string& file,
                        const std::string& said) {
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(said + file), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(".vr-"), std::string::npos) << run.output;
}

TEST(TagTool, AnMP4WithNoAudioStreamIsToldByTheFilesName) {
    const fs::path folder = test::makeTemporaryFolder();
    fs::create_directories(folder / "tw");
    const auto made = test::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                        "-i", "testsrc=size=32x32:duration=1:rate=5", "-c:v",
                                        "mpeg4", "-f", "mp4", (folder / "tw/film.m4a").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string bytes = test::readBytes(folder / "tw/film.m4a");

    for (int run = 0; run < 2; ++run) {
        expectNamesTheFile(writeTitle(folder, "tw/film.m4a"), "tw/film.m4a",
                           "no decodable audio stream in ");
        EXPECT_TRUE(test::readBytes(folder / "tw/film.m4a") == bytes);
        EXPECT_TRUE(test::temporaryLeftovers(folder / "tw").empty());
    }
}

// A folder that takes no new file (locked, as a read-only disk is) stops the copy from being
// made: the text says beside which file.
TEST(TagTool, AFolderThatTakesNoCopyIsToldByTheFilesName) {
    const fs::path folder = test::makeTemporaryFolder();
    fs::create_directories(folder / "tw");
    const fs::path song = test::makeAudioFile(folder / "tw", "song");
    const std::string bytes = test::readBytes(song);
    test::LockedFile lock(folder / "tw");
    VORRATA_REQUIRE_LOCK(lock);

    const std::string file = "tw/" + song.filename().string();
    expectNamesTheFile(writeTitle(folder, file), file, "create temporary file beside ");
    EXPECT_TRUE(test::readBytes(song) == bytes);
}

} // namespace
} // namespace vorrata
