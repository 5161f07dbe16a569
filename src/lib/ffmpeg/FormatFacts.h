#pragma once

// Inside the FFmpeg wrapper only: the facts of a container already opened.
#include "lib/ffmpeg/FormatProbe.h"

struct AVFormatContext;

namespace vorrata {

/** The facts of `format`, whose stream information has been read. Never throws but bad_alloc. */
[[nodiscard]] AudioStreamFacts formatFacts(const AVFormatContext& format);

} // namespace vorrata
