/*
 * Builds the exception's text before the base class is constructed, adding FFmpeg's wording for
 * the code to the caller's words.
 */
#include "lib/ffmpeg/FfmpegError.h"

#include "lib/ffmpeg/FfmpegCalls.h"

namespace vorrata {
namespace {

std::string describe(const std::string& what, int code) {
    // Code 0 must return before av_strerror: a failed library load is reported with code 0, and
    // calling into FFmpeg then would throw the same error again without end.
    if (code == 0) {
        return what;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

} // namespace

FfmpegError::FfmpegError(const std::string& what, int code)
    : std::runtime_error(describe(what, code)), mCode(code) {}

} // namespace vorrata
