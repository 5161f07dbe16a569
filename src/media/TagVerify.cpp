#include "media/TagVerify.h"

#include "base/UnicodeText.h"
#include "media/AVAudioMetadataReader.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

#include <optional>
#include <string>

namespace vorrata {
namespace {

void checkField(const char* label, const std::optional<std::string>& written,
                const std::optional<std::string>& read) {
    if (!written) {
        return;
    }
    // The reader trims what it reads, so a written value is compared the way it can come back.
    std::string expected = trimTagText(*written);
    if (expected.empty()) {
        return;
    }
    // A precomposed letter equals the same letter followed by a combining mark.
    if (read && canonicallyEqual(expected, *read)) {
        return;
    }
    throw TagWriteError(TagWriteError::Case::VerificationFailed,
                        std::string(label) + " mismatch: wrote " + *written + ", read " +
                            (read ? *read : std::string("nil")));
}

} // namespace

void verifyWrittenTags(const std::filesystem::path& path, const TagFields& fields) {
    AudioFileMetadata metadata = AVAudioMetadataReader().read(path);
    if (metadata.durationMs <= 0) {
        throw TagWriteError(TagWriteError::Case::VerificationFailed, "zero duration after write");
    }
    checkField("title", fields.title, metadata.title);
    checkField("artist", fields.artist, metadata.artist);
    checkField("album", fields.album, metadata.album);
}

} // namespace vorrata
