#pragma once

#include "lib/ffmpeg/PlainStream.h"

#include <cstdint>
#include <optional>

namespace vorrata {

/**
 * The length, rate and stated bit rate of a WAV file of `fileSize` bytes read from its chunk
 * headers, where they settle what AudioStreamReader::measure would give: a RIFF/WAVE file
 * whose format chunk, before the data chunk, states integer PCM (plain, or extensible with
 * every bit valid) of 8, 16, 24 or 32 bits with a block size and byte rate that agree, and
 * whose data chunk states a size that ends inside the file. Nothing for anything else, which
 * is left to FFmpeg: another encoding (float, compressed), RF64, a data chunk of no stated
 * size or cut short, data that opens like a digital-interface bitstream (which FFmpeg decodes
 * as such). Throws what `read` throws. Any thread.
 */
[[nodiscard]] std::optional<PlainStreamFacts> readWavStream(uint64_t fileSize,
                                                            const FileBytes& read);

} // namespace vorrata
