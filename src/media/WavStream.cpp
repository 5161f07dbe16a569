// FFmpeg's opening of a WAV file probes the whole opening stretch of its samples for other
// formats; the chunk headers alone say how long the audio is.
#include "media/WavStream.h"

#include "media/ByteOrder.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace vorrata {
namespace {

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kPcmFormatSize = 16;
constexpr size_t kExtensibleFormatSize = 40;
constexpr unsigned kFormatPcm = 1;
constexpr unsigned kFormatExtensible = 0xFFFE;
// The sub-format of extensible integer PCM.
constexpr std::string_view
    kPcmSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
// Chunks before the data chunk: more than any writer puts there, each one a read.
constexpr int kMostChunks = 64;
// FFmpeg looks this far into 16-bit samples for a digital-interface burst.
constexpr size_t kBurstSearch = 16 * 1024;

} // namespace

std::optional<PlainStreamFacts> readWavStream(uint64_t fileSize, const FileBytes& read) {
    const std::string riff = read(0, kRiffHeader);
    if (riff.size() < kRiffHeader || riff.compare(0, 4, "RIFF") != 0 ||
        riff.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    std::optional<PlainStreamFacts> facts;
    unsigned blockAlign = 0;
    unsigned bits = 0;
    uint64_t at = kRiffHeader;
    for (int chunks = 0; chunks < kMostChunks && at + kChunkHeader <= fileSize; ++chunks) {
        const std::string header = read(at, kChunkHeader);
        if (header.size() < kChunkHeader) {
            return std::nullopt;
        }
        const std::string_view id = std::string_view(header).substr(0, 4);
        const uint64_t size = bytes::le32(header, 4);
        const uint64_t body = at + kChunkHeader;
        if (id == "fmt ") {
            if (facts || size < kPcmFormatSize || body + size > fileSize) {
                return std::nullopt;
            }
            const std::string format =
                read(body, static_cast<size_t>(std::min<uint64_t>(size, kExtensibleFormatSize)));
            if (format.size() < kPcmFormatSize) {
                return std::nullopt;
            }
            const unsigned tag = bytes::le16(format, 0);
            // Extensible integer PCM (as more than two channels or 16 bits are written) holds
            // all its bits.
            const bool extensiblePcm = tag == kFormatExtensible &&
                                       format.size() == kExtensibleFormatSize &&
                                       bytes::le16(format, 18) == bytes::le16(format, 14) &&
                                       std::string_view(format).substr(24) == kPcmSubFormat;
            if (tag != kFormatPcm && !extensiblePcm) {
                return std::nullopt;
            }
            const unsigned channels = bytes::le16(format, 2);
            const uint32_t rate = bytes::le32(format, 4);
            const uint32_t byteRate = bytes::le32(format, 8);
            blockAlign = bytes::le16(format, 12);
            bits = bytes::le16(format, 14);
            if (channels == 0 || rate == 0 || rate > 0x7FFFFFFF ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
                blockAlign != channels * bits / 8 ||
                static_cast<uint64_t>(byteRate) != static_cast<uint64_t>(rate) * blockAlign) {
                return std::nullopt;
            }
            facts = PlainStreamFacts{0, static_cast<int>(rate), int64_t{8} * byteRate};
        } else if (id == "data") {
            // A size of zero or all ones is a stream's "to the end", which FFmpeg counts its
            // own way, as it does a chunk cut short.
            if (!facts || size == 0 || size == 0xFFFFFFFF || body + size > fileSize) {
                return std::nullopt;
            }
            if (bits == 16) {
                const std::string opening =
                    read(body, static_cast<size_t>(std::min<uint64_t>(size, kBurstSearch)));
                if (opening.find("\x72\xF8\x1F\x4E") != std::string::npos) {
                    return std::nullopt;
                }
            }
            facts->frames = static_cast<int64_t>(size / blockAlign);
            if (facts->frames <= 0) {
                return std::nullopt;
            }
            return facts;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace vorrata
