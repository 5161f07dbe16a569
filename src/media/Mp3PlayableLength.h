#pragma once

#include "media/TagRewrite.h"

#include <cstdint>
#include <optional>

namespace vorrata {

/** The audio an MP3 decoder delivers once encoder delay and padding are trimmed. */
struct Mp3PlayableLength {
    int64_t samples = 0;
    int64_t sampleRate = 0;
};

/**
 * Reads the frame count and the encoder delay and padding from the info frame (Xing or Info
 * with an encoder tag) at the start of an MP3 stream, after any ID3v2 tag. Nothing when the
 * file has no such frame; the container's own estimate is the best length then.
 * Throws what `source` throws. Any thread.
 */
[[nodiscard]] std::optional<Mp3PlayableLength> readMp3PlayableLength(const ByteSource& source);

} // namespace vorrata
