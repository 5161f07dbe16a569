#pragma once

#include <stdexcept>
#include <string>

namespace vorrata {

/** An FFmpeg call failed; carries FFmpeg's error code (0 when the fault is ours) and text. */
class FfmpegError : public std::runtime_error {
public:
    FfmpegError(const std::string& what, int code = 0);

    /** FFmpeg's negative AVERROR code, or 0. */
    [[nodiscard]] int code() const noexcept { return mCode; }

private:
    int mCode;
};

} // namespace vorrata
