#pragma once

#include "lib/ffmpeg/Mp3PlayableLength.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** What AudioStreamReader::measure would give for a plainly laid out file. */
struct PlainStreamFacts {
    int64_t frames = 0;  // the exact length, as the reader delivers it
    int sampleRate = 0;  // of the decoded audio
    int64_t bitRate = 0; // as the container states it; 0 when it states none
};

/**
 * The length, rate and stated bit rate of a FLAC or MP3 file of `fileSize` bytes read from its
 * own headers, where they settle what FFmpeg would arrive at after opening the file:
 * - FLAC: "fLaC" at the start, a sound stream-info block that counts its samples, and metadata
 *   blocks that end inside the file before the first frame's sync;
 * - MP3 after at most one ID3v2 tag, starting with three Layer III frames that share version and
 *   rate, and either an info frame the engine takes the count from (LAME, Lavf or Lavc, with
 *   its frame count, and for Xing its byte count, which FFmpeg turns into the bit rate), or a
 *   VBRI header with its byte and frame counts (the bit rate) before frames of any bit rate, or
 *   no header and frames of one bit rate; in both of the last the frames are walked, back to
 *   back up to the end, an ID3v1 tag or an APE tag of text alone.
 * Nothing for anything else, which is left to FFmpeg: header-less variable bit rates, a free
 * format, bytes between frames, a frame cut short, an APE tag that may hold binary items (its
 * bytes could pass for a frame), a FLAC stream that does not state its length. Throws what
 * `read` throws. Any thread.
 */
[[nodiscard]] std::optional<PlainStreamFacts> readPlainStream(uint64_t fileSize,
                                                              const FileBytes& read);

/** The same for the file at `path`; nothing also when it cannot be read. Never throws but
 * bad_alloc. Any thread. */
[[nodiscard]] std::optional<PlainStreamFacts> readPlainStream(const std::string& path);

} // namespace vorrata
