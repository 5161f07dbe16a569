#include "lib/ffmpeg/FfmpegCalls.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <array>
#include <string>

namespace vorrata {

const FfmpegLibraries& ffmpegLibraries() {
    using ffmpeg_calls::Library;
    // The major versions of the headers the program was built with: another major version
    // may lay out the structures this folder reads differently.
    static const std::array<std::string, 5> sonames = {
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    };
    static const FfmpegLibraries::Function functions[] = {
#define VORRATA_FFMPEG_ENTRY(library, function) {static_cast<size_t>(Library::library), #function},
        VORRATA_FFMPEG_FUNCTIONS(VORRATA_FFMPEG_ENTRY)
#undef VORRATA_FFMPEG_ENTRY
    };
    static const FfmpegLibraries libraries(sonames, functions);
    return libraries;
}

} // namespace vorrata
