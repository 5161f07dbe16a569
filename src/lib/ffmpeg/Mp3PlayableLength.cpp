/*
 * Works out how many samples an MP3 plays from its info frame alone, without walking the audio.
 * The path overload wraps a file in a reader and hands it to the reader overload, which skips an
 * ID3v2 tag, looks for the first frame header and passes the bytes from there to readMp3InfoFrame.
 * Each step gives up with nothing rather than guess.
 */
#include "lib/ffmpeg/Mp3PlayableLength.h"

#include "lib/ffmpeg/Mp3Frame.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace vorrata {
namespace {

constexpr uint64_t kSyncSearch = 64 * 1024;
// No Layer III frame is shorter than its header and side information, so a count of frames
// that would need less than this per frame is not the file's.
constexpr uint64_t kSmallestFrame = 21;

uint32_t be32(std::string_view bytes, size_t at) {
    auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

} // namespace

std::optional<Mp3PlayableLength> readMp3InfoFrame(std::string_view window, uint64_t streamSize) {
    const auto header = mp3FrameAt(window, 0);
    if (!header) {
        return std::nullopt;
    }
    // The tag's name follows the side information, so its place depends on version and channels: 4
    // + 32 = 36 for MPEG-1 stereo, 4 + 17 = 21 for mono.
    size_t tag = 4 + header->sideInfo;
    if (tag + 8 > window.size()) {
        return std::nullopt;
    }
    std::string_view name(window.data() + tag, 4);
    if (name != "Xing" && name != "Info") {
        return std::nullopt;
    }
    const uint32_t flags = be32(window, tag + 4);
    size_t at = tag + 8;
    if ((flags & 0x01) == 0 || at + 4 > window.size()) {
        return std::nullopt;
    }
    const uint32_t frames = be32(window, at);
    // Past the frame count come optional fields, present only when their flag is set: byte count,
    // seek table, quality. With all three the encoder tag starts 108 bytes further on.
    at += 4;
    at += (flags & 0x02) ? 4 : 0;
    at += (flags & 0x04) ? 100 : 0;
    at += (flags & 0x08) ? 4 : 0;
    // The encoder tag: 9 bytes of name, then 12 bytes of other fields, then 12 bits of
    // delay and 12 bits of padding. Decoders honour it for these encoders only.
    if (at + 24 > window.size()) {
        return std::nullopt;
    }
    std::string_view encoder(window.data() + at, 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc") {
        return std::nullopt;
    }
    const auto d = [&](size_t i) {
        return static_cast<int64_t>(static_cast<unsigned char>(window[at + 21 + i]));
    };
    // Two 12-bit numbers share three bytes: 0x24 0x04 0x50 gives a delay of 0x240 = 576 and a
    // padding of 0x450 = 1104. With 1000 MPEG-1 frames that leaves 1152000 - 1680 = 1150320
    // samples.
    const int64_t delay = (d(0) << 4) | (d(1) >> 4);
    const int64_t padding = ((d(1) & 0x0F) << 8) | d(2);
    const int64_t samples = static_cast<int64_t>(frames) * header->samples - delay - padding;
    if (samples <= 0 || frames > streamSize / kSmallestFrame) {
        return std::nullopt;
    }
    return Mp3PlayableLength{samples, header->sampleRate};
}

std::optional<Mp3PlayableLength> readMp3PlayableLength(uint64_t size, const FileBytes& read) {
    uint64_t start = 0;
    if (size >= 10) {
        std::string id3 = read(0, 10);
        if (id3.size() < 10) {
            return std::nullopt;
        }
        if (id3.compare(0, 3, "ID3") == 0) {
            auto s = [&](size_t i) { return static_cast<uint64_t>(id3[i] & 0x7F); };
            // The tag size holds seven bits per byte, so 0, 0, 2, 1 means 257 and the audio starts
            // at 267, or at 277 when the flag announces a footer.
            start = 10 + ((s(6) << 21) | (s(7) << 14) | (s(8) << 7) | s(9)) +
                    ((id3[5] & 0x10) != 0 ? 10 : 0);
        }
    }
    // Also covers an empty file, and keeps `size - start` below from wrapping.
    if (start >= size) {
        return std::nullopt;
    }
    const std::string window =
        read(start, static_cast<size_t>(std::min(size - start, kSyncSearch)));
    for (size_t pos = 0; pos + 4 <= window.size(); ++pos) {
        if (mp3FrameAt(window, pos)) {
            // The first frame decides: an info frame sits there or nowhere.
            return readMp3InfoFrame(std::string_view(window).substr(pos), size - start);
        }
    }
    return std::nullopt;
}

std::optional<Mp3PlayableLength> readMp3PlayableLength(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.seekg(0, std::ios::end)) {
        return std::nullopt;
    }
    const auto end = file.tellg();
    if (end < 0) {
        return std::nullopt;
    }
    auto read = [&](uint64_t offset, size_t count) {
        std::string bytes(count, '\0');
        // A read that ran into the end leaves the stream failed, and every later read would return
        // nothing without this reset.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(bytes.data(), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
        return bytes;
    };
    return readMp3PlayableLength(static_cast<uint64_t>(end), read);
}

} // namespace vorrata
