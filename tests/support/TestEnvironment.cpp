/*
 * Gives the test process a home of its own and hands out folders inside it. The path in gHome is
 * shared by all the functions here, so useTemporaryHome must run before the others are of use.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorrata::test {
namespace {

std::filesystem::path gHome;

void removeHome() {
    if (!gHome.empty() && !std::getenv("VORRATA_KEEP_TEST_HOME")) {
        // The error code keeps a failed removal from throwing while the process exits.
        std::error_code ec;
        std::filesystem::remove_all(gHome, ec);
    }
}

} // namespace

void useTemporaryHome() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp. mkdtemp rewrites the X's in place, so the pattern then
    // holds the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorrata-test-home.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    gHome = pattern;
    ::setenv("HOME", gHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (gHome / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (gHome / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (gHome / ".cache").c_str(), 1);
    std::atexit(removeHome);
}

const std::filesystem::path& temporaryHome() {
    return gHome;
}

std::filesystem::path makeTemporaryFolder(const char* prefix) {
    std::string pattern = (gHome / (std::string(prefix) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

} // namespace vorrata::test
