#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One wished song. serverSeq is 0 when the account service gave none. */
struct WishlistItem {
    std::string id;
    std::string source;
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::optional<std::string> artUrl;
    int64_t addedAt = 0;
    int64_t serverSeq = 0;

    bool operator==(const WishlistItem&) const = default;
};

} // namespace vorrata
