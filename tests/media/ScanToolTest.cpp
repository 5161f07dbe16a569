// vorrata-scan as a person runs it: asked for help it explains itself and touches nothing.
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/SqliteText.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorrata {
namespace {

std::filesystem::path libraryFolder() {
    return test::temporaryHome() / ".vorrata";
}

TEST(ScanTool, HelpAndUnknownOptionsPrintTheUsageAndScanNothing) {
    static const struct {
        const char* argument;
        int exitCode;
    } cases[] = {{"--help", 0}, {"-h", 0}, {"--verbose", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const test::ProcessResult run = test::runProcess({VORRATA_SCAN_TOOL, c.argument});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find("usage: vorrata-scan"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("songs:"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(libraryFolder())) << "a library was made";
    }
}

TEST(ScanTool, FoldersAfterTheDoubleDashAreScanned) {
    const std::filesystem::path music = test::temporaryHome() / "Music";
    std::filesystem::create_directories(music);
    test::makeAudioFile(music, "one");
    const test::ProcessResult run = test::runProcess({VORRATA_SCAN_TOOL, "--", music.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("songs: 1\n"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(libraryFolder()));
}

// The music folder under a second mount, added as a second music folder, and mounted again
// inside itself; a link to one of its songs beside the others. Each song is one row, under
// the path it has in the folder as first added. Mounts are made in a mount namespace of the
// tool's own, so nothing is left mounted whatever happens.
TEST(ScanTool, ASecondMountOrALinkOfASongAddsNoSongTwice) {
    namespace fs = std::filesystem;
    const fs::path home = test::temporaryHome();
    const fs::path music = home / "Music";
    fs::create_directories(music / "Album");
    for (const char* title : {"One", "Two", "Three"}) {
        test::makeAudioFile(music / "Album", title,
                            test::AudioSpec().format("flac").seconds(0.3).tag("title", title));
    }
    fs::create_directories(music / "Picks");
    fs::create_symlink("../Album/One.flac", music / "Picks" / "favourite.flac");
    fs::create_directories(music / "Mirror");
    fs::create_directories(home / "mnt" / "music");
    const auto inNamespace = [&](const std::string& script) {
        return test::runProcess({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 script, "sh", music.string(), (home / "mnt" / "music").string(),
                                 VORRATA_SCAN_TOOL});
    };
    const test::ProcessResult probe =
        inNamespace(R"(mount --bind "$1" "$2" && test -f "$2/Album/One.flac")");
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no bind mount can be made here: " << probe.output;
    }

    const std::string scan = R"(mount --bind "$1" "$2" && mount --bind "$1/Album" "$1/Mirror" &&
        "$3" -- "$1" && "$3" -- "$2" && "$3" -- "$2/Album")";
    const test::ProcessResult run = inNamespace(scan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("is already in the library's music folders (as " + music.string()),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("songs: 4"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("songs: 6"), std::string::npos) << run.output;
    const auto query = [](const std::string& sql) {
        return test::sqlRows((libraryFolder() / "vorrata.db").string(), sql);
    };
    const std::string album = (music / "Album").string();
    EXPECT_EQ(query("select filePath from songs order by filePath"),
              album + "/One.flac\n" + album + "/Three.flac\n" + album + "/Two.flac\n");
    EXPECT_EQ(query("select value from settings where key = 'music_directories'").find("mnt"),
              std::string::npos);
}

} // namespace
} // namespace vorrata
