#include "lib/image/DownloadedImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdint>

namespace vorrata {

namespace {

enum class Format { None, Jpeg, Png, Webp };

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

Format sniff(std::string_view bytes) {
    if (startsWith(bytes, std::string_view("\xFF\xD8\xFF", 3))) {
        return Format::Jpeg;
    }
    if (startsWith(bytes, std::string_view("\x89PNG\r\n\x1A\n", 8))) {
        return Format::Png;
    }
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
        return Format::Webp;
    }
    return Format::None;
}

// The decoders fill a cut-off stream with grey rather than fail, so a download that stopped
// early would otherwise be kept as a half-grey cover for good.
bool isComplete(Format format, std::string_view bytes) {
    switch (format) {
    case Format::Jpeg: {
        // The end marker cannot occur inside entropy-coded data (an FF there is followed by 00
        // or a restart marker), so finding it near the end means the scan data ended.
        const std::string_view tail =
            bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 1024));
        return tail.find(std::string_view("\xFF\xD9", 2)) != std::string_view::npos;
    }
    case Format::Png: {
        const std::string_view tail =
            bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 64));
        return tail.find("IEND") != std::string_view::npos;
    }
    case Format::Webp: {
        uint64_t length = 0;
        for (int i = 3; i >= 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[4 + static_cast<size_t>(i)]);
        }
        return length + 8 <= bytes.size();
    }
    case Format::None:
        break;
    }
    return false;
}

const char* formatName(Format format) {
    switch (format) {
    case Format::Jpeg:
        return "jpeg";
    case Format::Png:
        return "png";
    case Format::Webp:
        return "webp";
    case Format::None:
        break;
    }
    return "";
}

} // namespace

bool isStorableDownloadedImage(std::string_view bytes) noexcept {
    const Format format = sniff(bytes);
    if (format == Format::None || !isComplete(format, bytes)) {
        return false;
    }
    try {
        QByteArray data =
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        // The signature picked the decoder; no other plugin gets to guess at the bytes.
        QImageReader reader(&buffer, formatName(format));
        reader.setDecideFormatFromContent(false);
        // 8,192 px a side at 4 bytes a pixel; a header that lies about its size still cannot
        // make the decoder allocate more.
        reader.setAllocationLimit(256);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
            size.width() > kMaxDownloadedImageSide || size.height() > kMaxDownloadedImageSide) {
            return false;
        }
        const QImage image = reader.read();
        return !image.isNull() && image.width() <= kMaxDownloadedImageSide &&
               image.height() <= kMaxDownloadedImageSide;
    } catch (...) {
        // An allocation failure inside Qt refuses the image, as a malformed one is.
        return false;
    }
}

} // namespace vorrata
