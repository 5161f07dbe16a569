// vorrata-scan as a person runs it: asked for help it explains itself and touches nothing.
#include "support/AudioFixture.h"
#include "support/Process.h"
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

} // namespace
} // namespace vorrata
