/*
 * Verifies a signed release archive, unpacks it under an installation prefix and makes it the
 * current version, in two separate phases. stageRelease turns the archive into a version folder
 * without touching the `current` link; switchCurrent later moves that link and clears old
 * versions. Both build their result under a random dot-name inside the prefix and rename it into
 * place, so a half-made result does not appear under its final name. Neither takes the lock
 * itself: the caller holds a PrefixLock around each call.
 */
#include "update/Installer.h"

#include "base/Base64.h"
#include "base/SecureRandom.h"
#include "lib/archive/Unpack.h"
#include "lib/openssl/Ed25519.h"
#include "update/UpdateFeed.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace vorrata {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDiskText = "The update could not be written to disk.";

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives 16 hex digits from 8 random bytes; the byte 0xA3, for example, becomes "a3". The loop
// reads unsigned chars because a negative char would index before the start of kDigits.
std::string randomSuffix() {
    std::string bytes(8, '\0');
    secureRandomBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    std::string hex;
    for (unsigned char c : bytes) {
        static const char* kDigits = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

std::string trimmed(std::string text) {
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && isSpace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    return text.substr(start);
}

// The checked version of the release unpacked at `staged`.
std::string checkRelease(const fs::path& staged, const std::optional<std::string>& version) {
    struct stat info {};
    const fs::path versionFile = staged / "VERSION";
    // lstat does not follow links, so a VERSION that is a symlink is refused rather than read from
    // elsewhere. The size limit bounds what is read into memory below.
    if (::lstat(versionFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 256) {
        throw UpdateError("The update archive does not say which version it holds.");
    }
    std::ifstream in(versionFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string found = trimmed(text.str());
    // A requested version must match character for character, so 1.2.0 does not accept a file
    // reading 1.2. Without one, the text must be a dotted version, because stageRelease uses it as
    // a folder name.
    if (version ? found != *version : !dottedVersion(found)) {
        throw UpdateError("The update archive is not the version it claims to be.");
    }
    const fs::path program = staged / "bin" / "vorrata";
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IXUSR) == 0) {
        throw UpdateError("The update archive holds no program to run.");
    }
    return found;
}

} // namespace

PrefixLock::PrefixLock(const fs::path& prefix) {
    std::error_code error;
    fs::create_directories(prefix, error);
    mFd = ::open((prefix / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mFd < 0) {
        throw UpdateError(kDiskText);
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The descriptor is closed by hand
    // because the destructor does not run for an object whose constructor throws.
    if (::flock(mFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(mFd);
        throw UpdateError("Another update of this installation is running.");
    }
}

PrefixLock::~PrefixLock() {
    ::close(mFd); // also releases the lock
}

std::string stageRelease(const fs::path& prefix, const fs::path& archive,
                         std::string_view signatureBase64, std::string_view publicKey,
                         const std::optional<std::string>& version) {
    if (version && !dottedVersion(*version)) {
        throw UpdateError("The update feed names a version that cannot be installed.");
    }
    const auto signature = base64Decode(signatureBase64);
    // This comes before unpacking, so an archive with a bad signature is not unpacked at all.
    if (!signature || !verifyEd25519File(archive, publicKey, *signature)) {
        throw UpdateError(kBadSignatureText);
    }
    const fs::path staging = prefix / (".staging-" + randomSuffix());
    try {
        unpackArchive(archive, staging);
    } catch (const UnpackError& error) {
        throw UpdateError(error.what());
    }
    std::error_code ignored;
    try {
        const std::string placed = checkRelease(staging, version);
        const fs::path target = prefix / placed;
        // A version folder left by an earlier, unfinished install is replaced.
        fs::remove_all(target, ignored);
        // Staging lies inside the prefix so that this is a plain rename within one folder. A
        // rename cannot replace a folder that still has content, hence the removal before it.
        if (::rename(staging.c_str(), target.c_str()) != 0) {
            throw UpdateError(kDiskText);
        }
        syncFolder(prefix);
        return placed;
    } catch (...) {
        fs::remove_all(staging, ignored);
        throw;
    }
}

void switchCurrent(const fs::path& prefix, const std::string& version, const std::string& keep) {
    if (!dottedVersion(version) || !fs::is_directory(prefix / version)) {
        throw UpdateError(kDiskText);
    }
    const fs::path fresh = prefix / (".current-" + randomSuffix());
    // The link holds the bare version name, which resolves relative to the prefix. symlink fails
    // on an existing name, so the link is made under a fresh one and then renamed over `current`,
    // leaving no moment without a link.
    if (::symlink(version.c_str(), fresh.c_str()) != 0) {
        throw UpdateError(kDiskText);
    }
    if (::rename(fresh.c_str(), (prefix / "current").c_str()) != 0) {
        ::unlink(fresh.c_str());
        throw UpdateError(kDiskText);
    }
    // The switch is synced before old versions are deleted, so that a crash is less likely to
    // leave `current` naming a deleted folder.
    syncFolder(prefix);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(prefix, error)) {
        const std::string name = entry.path().filename().string();
        // Names such as `.lock`, `.partial` and `current` are not dotted versions and so survive.
        // is_directory follows links, so the symlink test is needed to leave a link with a
        // version-like name alone.
        if (name != version && name != keep && dottedVersion(name) && entry.is_directory(error) &&
            !entry.is_symlink(error)) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace vorrata
