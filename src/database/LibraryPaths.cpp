#include "database/LibraryPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vorrata {
namespace {

// HOME first, as every desktop program does, so a session (or a test) can move it; the
// password database only when HOME is unset.
std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    throw std::runtime_error("the home folder of the running user is unknown");
}

std::filesystem::path inDataFolder(const char* name) {
    return LibraryPaths::dataDirectory() / name;
}

} // namespace

namespace LibraryPaths {

std::filesystem::path dataDirectory() {
    return homeDirectory() / ".vorrata";
}

std::filesystem::path artDirectory() {
    return inDataFolder("art");
}

std::filesystem::path databaseFile() {
    return inDataFolder("vorrata.db");
}

std::filesystem::path artistImagesDirectory() {
    return inDataFolder("artist-images");
}

std::filesystem::path convertedDirectory() {
    return inDataFolder("converted");
}

std::filesystem::path coverCropsDirectory() {
    return inDataFolder("cover-crops");
}

} // namespace LibraryPaths
} // namespace vorrata
