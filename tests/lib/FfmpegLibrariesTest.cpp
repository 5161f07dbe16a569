// FFmpeg's libraries are opened on first use: a machine without them must see a clear error
// from the first call, never a crash or a half-loaded set of functions.
#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FfmpegLibraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using Function = FfmpegLibraries::Function;

TEST(FfmpegLibraries, ResolvesEveryFunctionInItsOwnLibrary) {
    const std::vector<std::string> sonames = {"libc.so.6", "libm.so.6"};
    const std::vector<Function> functions = {{0, "strlen"}, {1, "cos"}, {0, "memcpy"}};
    const FfmpegLibraries libraries(sonames, functions);
    ASSERT_TRUE(libraries.loaded()) << libraries.error();
    EXPECT_NE(libraries.address(0), nullptr);
    EXPECT_NE(libraries.address(1), nullptr);
    EXPECT_NE(libraries.address(2), nullptr);
}

// Anything missing leaves no address at all, and every call after says what was missing.
TEST(FfmpegLibraries, AMissingLibraryOrFunctionFailsEveryCallWithItsName) {
    struct Case {
        std::vector<std::string> sonames;
        std::vector<Function> functions;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"libc.so.6", "libvorrata-absent.so.59"}, {{0, "strlen"}}, "libvorrata-absent.so.59"},
        {{"libc.so.6"}, {{0, "strlen"}, {0, "vorrata_absent_function"}}, "vorrata_absent_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const FfmpegLibraries libraries(c.sonames, c.functions);
        EXPECT_FALSE(libraries.loaded());
        EXPECT_NE(libraries.error().find(c.named), std::string::npos) << libraries.error();
        for (size_t i = 0; i < c.functions.size(); ++i) {
            try {
                (void)libraries.address(i);
                ADD_FAILURE() << "address " << i << " given after a failed load";
            } catch (const FfmpegError& error) {
                EXPECT_EQ(error.code(), 0);
                EXPECT_EQ(error.what(), libraries.error());
            }
        }
    }
}

TEST(FfmpegLibraries, TheProgramsLibrariesHoldEveryFunctionItCalls) {
    const FfmpegLibraries& libraries = ffmpegLibraries();
    EXPECT_TRUE(libraries.loaded()) << libraries.error();
    EXPECT_EQ(&libraries, &ffmpegLibraries());
}

} // namespace
} // namespace vorrata
