#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** The sentence shown for an archive whose signature does not hold. */
inline constexpr const char* kBadSignatureText =
    "The update is improperly signed and could not be validated.";

/**
 * Holds an exclusive `flock` on `<prefix>/.lock` for its life, so only one process at a time
 * changes the prefix. Throws UpdateError when another holds it or the prefix cannot be made.
 */
class PrefixLock {
public:
    explicit PrefixLock(const std::filesystem::path& prefix);
    ~PrefixLock();
    PrefixLock(const PrefixLock&) = delete;
    PrefixLock& operator=(const PrefixLock&) = delete;

private:
    int mFd = -1;
};

/**
 * Checks and places a downloaded release: the Ed25519 signature (base64) by `publicKey` (32
 * raw bytes) over the whole archive first; then the archive is unpacked into a fresh staging
 * folder, which must hold `VERSION` reading `version` and an executable `bin/vorrata`, and
 * becomes `<prefix>/<version>`. Without `version` (a first install), the archive's own
 * dotted `VERSION` is taken. Returns the version placed. Throws UpdateError with the user's
 * sentence; a failure leaves the prefix as it was. Call under a PrefixLock.
 */
std::string stageRelease(const std::filesystem::path& prefix, const std::filesystem::path& archive,
                         std::string_view signatureBase64, std::string_view publicKey,
                         const std::optional<std::string>& version);

/**
 * Points `<prefix>/current` at `version` by renaming a new link over it, syncs the prefix,
 * then removes every other version folder except `keep` (the running one). Throws UpdateError
 * when the switch fails; a failed clean-up is ignored. Call under a PrefixLock.
 */
void switchCurrent(const std::filesystem::path& prefix, const std::string& version,
                   const std::string& keep);

} // namespace vorrata
