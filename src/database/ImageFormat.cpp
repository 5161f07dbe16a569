/*
 * Picks a picture's file extension by its leading bytes, with "jpg" as the fallback.
 */
#include "database/ImageFormat.h"

namespace vorrata {

const char* imageFileExtension(std::string_view bytes) noexcept {
    if (bytes.size() < 2) {
        return "jpg";
    }
    // Unsigned, since 0x89 in a signed char is negative and would never match.
    auto first = static_cast<unsigned char>(bytes[0]);
    auto second = static_cast<unsigned char>(bytes[1]);
    if (first == 0x52) {
        return second == 0x49 ? "webp" : "jpg";
    }
    if (first == 0x89 && second == 0x50) {
        return "png";
    }
    return "jpg";
}

} // namespace vorrata
