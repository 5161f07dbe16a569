#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorrata {

/** What the four header bytes of an MPEG Layer III frame say. */
struct Mp3Frame {
    size_t length = 0;           // bytes, header and padding included
    int64_t sampleRate = 0;      // hertz
    int64_t samples = 0;         // per channel: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    int64_t bitRate = 0;         // bits per second
    size_t sideInfo = 0;         // bytes of side information after the header
    unsigned versionAndRate = 0; // the version and rate index, which a stream's frames share
};

/**
 * The Layer III frame whose header starts at `at` in `bytes`; nothing when the four bytes there
 * are no such header (no sync, another layer, a reserved version or rate, free format or a
 * forbidden bit rate). Pure, any thread.
 */
[[nodiscard]] std::optional<Mp3Frame> mp3FrameAt(std::string_view bytes, size_t at);

} // namespace vorrata
