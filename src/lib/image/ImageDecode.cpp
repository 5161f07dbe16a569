#include "lib/image/ImageDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata::ImageDecode {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

const char* pluginName(Format format) {
    switch (format) {
    case Format::Jpeg:
        return "jpeg";
    case Format::Png:
        return "png";
    case Format::WebP:
        return "webp";
    case Format::Gif:
        return "gif";
    case Format::Bmp:
        return "bmp";
    }
    return "";
}

/** `size` with its longer side made `pixels`, aspect ratio kept, neither side below 1. */
QSize fitted(QSize size, int pixels) {
    const double scale = static_cast<double>(pixels) / std::max(size.width(), size.height());
    return {std::max(1, static_cast<int>(std::lround(size.width() * scale))),
            std::max(1, static_cast<int>(std::lround(size.height() * scale)))};
}

QImage decode(QIODevice& device, Format format, int pixels) {
    // The plugin is the one the signature names; nothing else is asked whether it can read.
    QImageReader reader(&device, pluginName(format));
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        return {};
    }
    const QSize declared = reader.size();
    if (declared.width() < 1 || declared.height() < 1 ||
        int64_t{declared.width()} * declared.height() * 4 > kAllocationLimit) {
        return {};
    }
    reader.setAutoTransform(true);
    // JPEG decodes straight to a fraction of its size; the other decoders decode it all anyway.
    if (format == Format::Jpeg && std::max(declared.width(), declared.height()) > pixels) {
        reader.setScaledSize(fitted(declared, pixels));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Also where a GIF's frame differs from the size its header declares.
    if (std::max(image.width(), image.height()) > pixels) {
        image = image.scaled(fitted(image.size(), pixels), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

uint8_t byteAt(std::string_view bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]);
}

uint32_t littleEndian(std::string_view bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | byteAt(bytes, at + static_cast<size_t>(i));
    }
    return value;
}

// The decoders fill in what is missing from a cut-off JPEG, GIF or BMP and answer with a
// partly grey picture; a picture counts only when its data is all there. The PNG and WebP
// decoders refuse a cut-off file themselves, but only after taking the room its chunks claim:
// a few hundred bytes that claim gigabytes cost gigabytes, so their claims are checked first.

uint32_t bigEndian32(std::string_view bytes, size_t at) {
    return uint32_t{byteAt(bytes, at)} << 24 | uint32_t{byteAt(bytes, at + 1)} << 16 |
           uint32_t{byteAt(bytes, at + 2)} << 8 | byteAt(bytes, at + 3);
}

/** Walks the chunks up to the end chunk: each one's data and CRC must be there. */
bool pngIsWhole(std::string_view bytes) {
    constexpr uint32_t kMaxChunk = 0x7FFFFFFF; // the format's own bound on a chunk's length
    size_t at = 8;                             // after the signature
    while (bytes.size() - at >= 12) {
        const uint32_t length = bigEndian32(bytes, at);
        if (length > kMaxChunk || length > bytes.size() - at - 12) {
            return false;
        }
        if (bytes.substr(at + 4, 4) == "IEND") {
            return true;
        }
        at += 12 + size_t{length};
    }
    return false;
}

/** The RIFF size and every chunk within it must fit in the bytes there are. */
bool webpIsWhole(std::string_view bytes) {
    if (bytes.size() < 12) {
        return false;
    }
    const uint64_t riffSize = littleEndian(bytes, 4, 4);
    if (riffSize < 4 || riffSize > bytes.size() - 8) {
        return false;
    }
    const uint64_t end = 8 + riffSize;
    uint64_t at = 12; // after "WEBP"
    if (at + 8 > end) {
        return false; // no chunk at all
    }
    while (at + 8 <= end) {
        const uint64_t size = littleEndian(bytes, static_cast<size_t>(at) + 4, 4);
        if (size > end - at - 8) {
            return false;
        }
        at += 8 + size + (size & 1); // odd chunks are padded to an even length
    }
    return true;
}

/** Walks the markers: the scan data must be followed, in the end, by the end-of-image. */
bool jpegIsWhole(std::string_view bytes) {
    size_t at = 2; // after the start-of-image marker
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) {
            return false;
        }
        const uint8_t marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD9) {
            return true;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 3 >= bytes.size()) {
            return false;
        }
        const size_t length = size_t{byteAt(bytes, at + 2)} << 8 | byteAt(bytes, at + 3);
        if (length < 2) {
            return false;
        }
        at += 2 + length;
        if (marker != 0xDA) {
            continue;
        }
        // Entropy-coded data: 0xFF appears only stuffed (FF 00) or as a restart marker.
        for (;;) {
            const size_t ff = bytes.find('\xFF', at);
            if (ff == std::string_view::npos || ff + 1 >= bytes.size()) {
                return false;
            }
            const uint8_t next = byteAt(bytes, ff + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at = ff + 2;
                continue;
            }
            at = ff;
            break;
        }
    }
    return false;
}

/** Skips a run of GIF data sub-blocks; npos when the run is cut off. */
size_t skipGifSubBlocks(std::string_view bytes, size_t at) {
    while (at < bytes.size()) {
        const size_t size = byteAt(bytes, at);
        if (size == 0) {
            return at + 1;
        }
        at += 1 + size;
    }
    return std::string_view::npos;
}

/** The first image's data must be there up to its terminating empty sub-block. */
bool gifIsWhole(std::string_view bytes) {
    if (bytes.size() < 13) {
        return false;
    }
    const uint8_t flags = byteAt(bytes, 10);
    size_t at = 13 + ((flags & 0x80) ? 3 * (size_t{2} << (flags & 0x07)) : 0);
    while (at < bytes.size()) {
        const uint8_t introducer = byteAt(bytes, at);
        if (introducer == 0x21) { // extension: label, then sub-blocks
            at = skipGifSubBlocks(bytes, at + 2);
        } else if (introducer == 0x2C) { // image descriptor, colour table, LZW size, data
            if (at + 10 > bytes.size()) {
                return false;
            }
            const uint8_t imageFlags = byteAt(bytes, at + 9);
            at += 10 + ((imageFlags & 0x80) ? 3 * (size_t{2} << (imageFlags & 0x07)) : 0);
            return skipGifSubBlocks(bytes, at + 1) <= bytes.size();
        } else {
            return false; // trailer or garbage before any image
        }
    }
    return false;
}

/** Uncompressed pixel rows must all be present; compressed rows are left to the decoder. */
bool bmpIsWhole(std::string_view bytes) {
    if (bytes.size() < 26) {
        return false;
    }
    const uint64_t offset = littleEndian(bytes, 10, 4);
    const uint32_t headerSize = littleEndian(bytes, 14, 4);
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        width = littleEndian(bytes, 18, 2);
        height = littleEndian(bytes, 20, 2);
        bitsPerPixel = littleEndian(bytes, 24, 2);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        width = static_cast<uint64_t>(
            std::abs(int64_t{static_cast<int32_t>(littleEndian(bytes, 18, 4))}));
        height = static_cast<uint64_t>(
            std::abs(int64_t{static_cast<int32_t>(littleEndian(bytes, 22, 4))}));
        bitsPerPixel = littleEndian(bytes, 28, 2);
        compression = littleEndian(bytes, 30, 4);
    } else {
        return false;
    }
    constexpr uint32_t kRgb = 0;
    constexpr uint32_t kBitFields = 3;
    if (compression != kRgb && compression != kBitFields) {
        return true;
    }
    const uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return offset + rowBytes * height <= bytes.size();
}

bool isWhole(Format format, std::string_view bytes) {
    switch (format) {
    case Format::Jpeg:
        return jpegIsWhole(bytes);
    case Format::Gif:
        return gifIsWhole(bytes);
    case Format::Bmp:
        return bmpIsWhole(bytes);
    case Format::Png:
        return pngIsWhole(bytes);
    case Format::WebP:
        return webpIsWhole(bytes);
    }
    return false;
}

/** Closes the descriptor when it goes. */
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const noexcept { return mFd; }

private:
    int mFd;
};

} // namespace

std::optional<Format> sniff(std::string_view head) noexcept {
    if (startsWith(head, "\xFF\xD8\xFF")) {
        return Format::Jpeg;
    }
    if (startsWith(head, std::string_view("\x89PNG\r\n\x1A\n", 8))) {
        return Format::Png;
    }
    if (head.size() >= 12 && startsWith(head, "RIFF") && head.substr(8, 4) == "WEBP") {
        return Format::WebP;
    }
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        return Format::Gif;
    }
    if (startsWith(head, "BM")) {
        return Format::Bmp;
    }
    return std::nullopt;
}

QImage fromBytes(std::string_view bytes, int pixels) noexcept {
    const auto format = sniff(bytes);
    if (!format || pixels < 1) {
        return {};
    }
    try {
        // Before the declared size check, which is cheap to pass: the walk only reads.
        if (!isWhole(*format, bytes)) {
            return {};
        }
        QByteArray data =
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        return decode(buffer, *format, pixels);
    } catch (...) {
        // An allocation failure inside Qt is "no picture", not a crash.
        return {};
    }
}

QImage fromFile(const std::string& path, int pixels) noexcept {
    if (path.empty() || path.front() != '/' || pixels < 1) {
        return {};
    }
    // Looked at before opening: opening a FIFO blocks until a writer comes, a device may
    // do anything on open.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_size > kAllocationLimit) {
        return {};
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != before.st_dev || opened.st_ino != before.st_ino ||
        opened.st_size > kAllocationLimit) {
        return {}; // replaced between the look and the open
    }
    try {
        std::string bytes(static_cast<size_t>(opened.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break; // shrunk meanwhile: what was read is judged as it stands
            }
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
        return fromBytes(bytes, pixels);
    } catch (...) {
        // A failed read or allocation is "no picture", as for fromBytes().
        return {};
    }
}

} // namespace vorrata::ImageDecode
