#include "lib/image/ImageDecode.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kPixels = 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QImage image = vorrata::ImageDecode::fromBytes(bytes, kPixels);
    if (!image.isNull()) {
        // Whatever the bytes, a picture comes out fitted, premultiplied and from an allowed
        // format.
        if (!vorrata::ImageDecode::sniff(bytes) ||
            std::max(image.width(), image.height()) > kPixels ||
            image.format() != QImage::Format_ARGB32_Premultiplied) {
            std::abort();
        }
    }
    return 0;
}
