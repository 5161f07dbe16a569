#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** The audio an MP3 decoder delivers once encoder delay and padding are trimmed. */
struct Mp3PlayableLength {
    int64_t samples = 0;
    int64_t sampleRate = 0;
};

/** Up to `size` bytes of a file from `offset` (fewer at its end). May throw. */
using FileBytes = std::function<std::string(uint64_t offset, size_t size)>;

/**
 * Reads the frame count and the encoder delay and padding from the info frame (Xing or Info
 * with an encoder tag) at the start of an MP3 stream of `fileSize` bytes, after any ID3v2 tag.
 * Nothing when there is no such frame, or when its count cannot fit in the file.
 * Throws what `read` throws. Any thread.
 */
[[nodiscard]] std::optional<Mp3PlayableLength> readMp3PlayableLength(uint64_t fileSize,
                                                                     const FileBytes& read);

/**
 * The same for a stream of `streamSize` bytes whose first frame starts `window`, which holds at
 * least that frame. Pure, any thread.
 */
[[nodiscard]] std::optional<Mp3PlayableLength> readMp3InfoFrame(std::string_view window,
                                                                uint64_t streamSize);

/**
 * The same for the file at `path`; nothing also when it cannot be read. Never throws but
 * bad_alloc. Any thread.
 */
[[nodiscard]] std::optional<Mp3PlayableLength> readMp3PlayableLength(const std::string& path);

} // namespace vorrata
