/*
 * Recognises FLAC and MP3 from a file's opening bytes with at most two reads: one for a possible
 * ID3v2 header, one for the bytes after that tag. Both format checks work on that second window.
 * An empty answer means undecided, not unreadable.
 */
#include "lib/ffmpeg/PlainFormat.h"

#include "lib/ffmpeg/Mp3Frame.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {
namespace {

constexpr size_t kId3HeaderSize = 10;
// Three Layer III frames of the largest kind (320 kbit/s at 32 kHz, padded) and a header.
constexpr size_t kFramesWindow = 3 * 1441 + 4;
// A lone header can turn up by chance in other data; three that lead exactly to one another hardly
// do. Only the third header has to lie in the window, not its whole frame.
constexpr int kFramesInARow = 3;

unsigned byteAt(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

bool isFlacStreamStart(const std::string& bytes) {
    // The marker, then a stream-info block of its fixed size with sizes a stream can have.
    if (bytes.size() < 4 + 4 + 34 || bytes.compare(0, 4, "fLaC") != 0) {
        return false;
    }
    const unsigned type = byteAt(bytes, 4) & 0x7F;
    const unsigned size = (byteAt(bytes, 5) << 16) | (byteAt(bytes, 6) << 8) | byteAt(bytes, 7);
    const unsigned minBlock = (byteAt(bytes, 8) << 8) | byteAt(bytes, 9);
    const unsigned maxBlock = (byteAt(bytes, 10) << 8) | byteAt(bytes, 11);
    // The rate is the top 20 bits of three bytes: 0x0A 0xC4 0x42 shifted right by four is 0xAC44 =
    // 44100.
    const unsigned sampleRate =
        ((byteAt(bytes, 18) << 16) | (byteAt(bytes, 19) << 8) | byteAt(bytes, 20)) >> 4;
    return type == 0 && size == 34 && minBlock >= 16 && maxBlock >= minBlock && sampleRate > 0 &&
           sampleRate <= 655350;
}

bool isLayer3Start(const std::string& bytes) {
    size_t at = 0;
    std::optional<unsigned> versionAndRate;
    for (int frame = 0; frame < kFramesInARow; ++frame) {
        auto found = mp3FrameAt(bytes, at);
        // Version and sample rate must stay the same from frame to frame, while the bit rate may
        // change, so variable-rate files pass.
        if (!found || found->length < 4 ||
            (versionAndRate && *versionAndRate != found->versionAndRate)) {
            return false;
        }
        versionAndRate = found->versionAndRate;
        at += found->length;
    }
    return true;
}

} // namespace

std::string_view plainDemuxer(const FileBytes& read) {
    const std::string head = read(0, kId3HeaderSize);
    uint64_t start = 0;
    if (head.size() == kId3HeaderSize && head.compare(0, 3, "ID3") == 0) {
        for (size_t i = 6; i < kId3HeaderSize; ++i) {
            // Stricter than readMp3PlayableLength, which masks the high bit away: here a size byte
            // that has it set leaves the file undecided.
            if ((byteAt(head, i) & 0x80) != 0) {
                return {}; // no tag size a writer makes
            }
        }
        auto s = [&](size_t i) { return static_cast<uint64_t>(byteAt(head, i)); };
        start = kId3HeaderSize + ((s(6) << 21) | (s(7) << 14) | (s(8) << 7) | s(9)) +
                ((byteAt(head, 5) & 0x10) != 0 ? kId3HeaderSize : 0);
    }
    const std::string bytes = read(start, kFramesWindow);
    if (isFlacStreamStart(bytes)) {
        return "flac";
    }
    if (isLayer3Start(bytes)) {
        return "mp3";
    }
    return {};
}

} // namespace vorrata
