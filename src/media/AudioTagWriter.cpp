// Writing tags never patches the user's file in place. A format writer parses only the old
// file's tag region and plans the new file as built bytes plus ranges of the old one; the
// plan is streamed into a hidden ".vr-" file beside the target, which is re-read with the tag
// reader and compared with what was written, and only then renamed over the target. Any
// failure before the rename leaves the old bytes untouched and removes the temporary file.
#include "media/AudioTagWriter.h"

#include "library/TagWriteTargets.h"

#include "media/FLACTagWriter.h"
#include "media/ID3TagWriter.h"
#include "media/MP4TagWriter.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

#include <array>

namespace vorrata {
namespace {

std::string extensionOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

} // namespace

void AudioTagWriter::write(const TagFields& fields, const std::filesystem::path& path) const {
    const std::string extension = extensionOf(path);
    const std::string lower = asciiLower(extension);
    if (lower == "mp3") {
        ID3TagWriter().write(fields, path);
    } else if (lower == "m4a") {
        MP4TagWriter().write(fields, path);
    } else if (lower == "flac") {
        FLACTagWriter().write(fields, path);
    } else if (leavesUntouched(path)) {
        return;
    } else {
        throw TagWriteError(TagWriteError::Case::UnsupportedFormat, extension);
    }
}

bool AudioTagWriter::supports(const std::filesystem::path& path) {
    return TagWriteTargets::hasWritableFormat(path);
}

bool AudioTagWriter::leavesUntouched(const std::filesystem::path& path) {
    const std::string lower = asciiLower(extensionOf(path));
    return lower == "wav" || lower == "aac";
}

} // namespace vorrata
