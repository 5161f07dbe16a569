/*
 * Makes and checks small JPEG thumbnails. base64FromFile reads a picture whole, has make() shrink
 * it at the standard size and quality, and encodes the result; decode checks text coming the other
 * way. Failures end as nullopt, so a caller cannot tell a missing file from an unreadable picture.
 */
#include "library/ArtThumbnail.h"

#include "base/Log.h"
#include "base/Base64.h"
#include "lib/image/JpegThumbnail.h"

#include <fstream>
#include <iterator>

namespace vorrata::ArtThumbnail {

std::optional<std::string> make(std::string_view imageBytes, int pixelSize, double quality) {
    return makeJpegThumbnail(imageBytes, pixelSize, quality);
}

namespace {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload turns a missing path into a plain false instead of an exception. A
    // directory is refused here too, before it is opened.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (file.bad()) {
            return std::nullopt;
        }
        return bytes;
    } catch (const std::exception&) {
        // libstdc++ reports a failing read(2) by throwing from the stream buffer; the picture
        // is then shown as missing.
        logCaught("ArtThumbnail", "reading " + path.string() + " failed");
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> base64FromFile(const std::filesystem::path& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    const auto jpeg = make(*bytes, kMaxPixelSize, kJpegQuality);
    if (!jpeg) {
        return std::nullopt;
    }
    return base64Encode(*jpeg);
}

std::optional<std::string> decode(std::string_view text) {
    // A Base64 text longer than this cannot decode to kMaxBytes or fewer.
    if (text.size() > (kMaxBytes + 2) / 3 * 4) {
        return std::nullopt;
    }
    auto bytes = base64Decode(text);
    // The size is checked again because text of exactly 87384 characters passes the test above,
    // yet without padding decodes to 65538 bytes.
    if (!bytes || bytes->empty() || bytes->size() > kMaxBytes) {
        return std::nullopt;
    }
    if (bytes->size() < 2 || static_cast<unsigned char>((*bytes)[0]) != 0xFF ||
        static_cast<unsigned char>((*bytes)[1]) != 0xD8) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vorrata::ArtThumbnail
