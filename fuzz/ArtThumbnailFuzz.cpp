/*
 * Decodes arbitrary text as an art thumbnail and aborts if an accepted result is empty, exceeds
 * the size limit or does not encode back to the same text.
 */
#include "base/Base64.h"
#include "library/ArtThumbnail.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = vorrata::ArtThumbnail::decode(text);
    if (bytes) {
        // Strict decoding means exactly one text per byte string.
        if (bytes->empty() || bytes->size() > vorrata::ArtThumbnail::kMaxBytes ||
            vorrata::base64Encode(*bytes) != text) {
            std::abort();
        }
    }
    return 0;
}
