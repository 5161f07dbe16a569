#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/**
 * One song whose stored loudness is missing or stale, with the file stamp the database held
 * when the work list was read. The measurement is saved under exactly this stamp, so a file
 * that changes while it is measured is listed again after the next scan.
 */
struct LoudnessJobItem {
    std::string id;
    std::string filePath;
    std::optional<int64_t> fileSize;     // absent where the library has no size
    std::optional<int64_t> lastModified; // absent where the library has no time

    bool operator==(const LoudnessJobItem&) const = default;
};

/** Songs whose stored loudness is current, and the rest of the library. */
struct LoudnessCounts {
    int64_t measured = 0;
    int64_t pending = 0;

    bool operator==(const LoudnessCounts&) const = default;
};

} // namespace vorrata
