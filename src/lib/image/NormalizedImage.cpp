#include "lib/image/NormalizedImage.h"

#include "lib/image/ImageDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <limits>

namespace vorrata {

std::optional<std::string> normalizedImageData(std::string_view bytes) {
    const auto format = ImageDecode::sniff(bytes);
    if (!format || (*format != ImageDecode::Format::Jpeg && *format != ImageDecode::Format::Png &&
                    *format != ImageDecode::Format::WebP)) {
        return std::nullopt;
    }
    try {
        // Decoded through the one gate, at full size, only to prove the bytes are a whole
        // picture within the allocation limit.
        const QImage image = ImageDecode::fromBytes(bytes, std::numeric_limits<int>::max());
        if (image.isNull()) {
            return std::nullopt;
        }
        if (*format != ImageDecode::Format::WebP) {
            return std::string(bytes);
        }
        QByteArray output;
        QBuffer outputBuffer(&output);
        outputBuffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&outputBuffer, "png");
        if (!writer.write(image) || output.isEmpty()) {
            return std::nullopt;
        }
        return std::string(output.constData(), static_cast<size_t>(output.size()));
    } catch (...) {
        // An allocation failure inside Qt is "no image", not a crash; the caller says so.
        return std::nullopt;
    }
}

} // namespace vorrata
