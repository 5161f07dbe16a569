#include "lib/image/NormalizedImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace vorrata {
namespace {

// Enough for a 6,000 x 6,000 picture at four bytes a pixel; a decompression bomb that
// claims more is refused before its pixels are allocated.
constexpr int kAllocationLimitMiB = 160;

enum class Kind { Png, Jpeg, WebP };

std::optional<Kind> sniff(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "\x89PNG") {
        return Kind::Png;
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xD8") {
        return Kind::Jpeg;
    }
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
        return Kind::WebP;
    }
    return std::nullopt;
}

const char* formatName(Kind kind) {
    switch (kind) {
    case Kind::Png:
        return "png";
    case Kind::Jpeg:
        return "jpeg";
    case Kind::WebP:
        return "webp";
    }
    return "png";
}

} // namespace

std::optional<std::string> normalizedImageData(std::string_view bytes) {
    const auto kind = sniff(bytes);
    if (!kind) {
        return std::nullopt;
    }
    try {
        QByteArray input =
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer inputBuffer(&input);
        inputBuffer.open(QIODevice::ReadOnly);
        // The format is named, never guessed: a file that only claims to be one of the three
        // must not reach another decoder.
        QImageReader reader(&inputBuffer, formatName(*kind));
        reader.setDecideFormatFromContent(false);
        reader.setAllocationLimit(kAllocationLimitMiB);
        const QImage image = reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        if (*kind != Kind::WebP) {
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
        return std::nullopt;
    }
}

} // namespace vorrata
