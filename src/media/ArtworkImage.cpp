/*
 * Sorts cover bytes by their leading signature alone: PNG and JPEG are copied without being
 * decoded, and the rest goes through the JPEG encoder, whose FfmpegError becomes the
 * malformed-file error.
 */
#include "media/ArtworkImage.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/ImageTranscode.h"
#include "media/TagWriteError.h"

namespace vorrata {

ArtworkImage ArtworkImage::prepare(std::string_view imageBytes) {
    if (imageBytes.substr(0, 4) == std::string_view("\x89PNG", 4)) {
        return ArtworkImage{std::string(imageBytes), true};
    }
    if (imageBytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) {
        return ArtworkImage{std::string(imageBytes), false};
    }
    try {
        return ArtworkImage{encodeImageAsJpeg(imageBytes), false};
    } catch (const FfmpegError&) {
        throwMalformed(kUnreadable);
    }
}

} // namespace vorrata
