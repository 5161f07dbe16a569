#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** A feed or release that cannot be used; `what()` is the sentence the user reads. */
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** One release of the feed with its archive. */
struct FeedRelease {
    std::string version;
    std::string displayVersion;
    std::string description;
    std::string archiveUrl;
    uint64_t archiveLength = 0;
    std::string signature; // base64 of the Ed25519 signature over the whole archive
};

/** The largest feed read, in bytes. */
inline constexpr qsizetype kMaxFeedBytes = 1024 * 1024;

/**
 * The parts of a dotted version ("1.10.2"), each without leading zeros; none for any other
 * form ("1.x", "1..2", "", "-1", longer than 64 characters).
 */
[[nodiscard]] std::optional<std::vector<std::string>> dottedVersion(std::string_view text);

/** Compares two dotted versions numerically, missing parts counting as 0: <0, 0 or >0. */
[[nodiscard]] int compareVersions(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b);

/**
 * The newest release of `feed` above `runningVersion` for `platform`, whose channel is absent
 * or one of `channels`; none when there is none. Releases of another form are skipped. Throws
 * UpdateError when the feed itself is not a feed (not JSON, too large, no release list).
 */
[[nodiscard]] std::optional<FeedRelease> newestRelease(const QByteArray& feed,
                                                       std::string_view runningVersion,
                                                       std::string_view platform,
                                                       const std::set<std::string>& channels);

} // namespace vorrata
