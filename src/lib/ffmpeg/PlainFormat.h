#pragma once

#include "lib/ffmpeg/Mp3PlayableLength.h"

#include <string_view>

namespace vorrata {

/**
 * The demuxer ("flac" or "mp3") whose format the opening bytes of a file plainly have, after
 * any ID3v2 tag: a FLAC stream marker with a sound stream-info block, or three MPEG Layer III
 * frames one after another, the first right at the start. Those are what FFmpeg's own probe,
 * which tries every format it knows on the file, settles on too; naming the demuxer spares a
 * library scan that probe on nearly every file. Empty for anything less plain, which is left
 * to the probe. `read` gives the file's bytes as for readMp3PlayableLength. Throws what
 * `read` throws. Any thread.
 */
[[nodiscard]] std::string_view plainDemuxer(const FileBytes& read);

} // namespace vorrata
