/*
 * Builds small MP3 openings byte by byte and checks the sample count that readMp3PlayableLength
 * derives from their info frame. The expected length is the frame count times 1152, less the
 * encoder's delay and padding. Where the count, the encoder or the bytes cannot be relied on, the
 * result must be empty.
 */
#include "lib/ffmpeg/Mp3PlayableLength.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

using namespace std::string_literals;

std::string be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// An MPEG-1 Layer III joint-stereo frame at 44.1 kHz holding an info frame.
std::string infoFrame(const std::string& name, const std::string& encoder, uint32_t frames,
                      int delay, int padding, uint32_t flags = 0x0F) {
    // Four header bytes and 32 bytes of side information put the name at offset 36. The flag bits
    // then tell which of the four optional fields follow, in this order.
    std::string frame = "\xFF\xFB\x90\x64"s + std::string(32, '\0') + name + be32(flags);
    if (flags & 1)
        frame += be32(frames);
    if (flags & 2)
        frame += be32(123456);
    if (flags & 4)
        frame += std::string(100, '\x01');
    if (flags & 8)
        frame += be32(50);
    frame += encoder + std::string(12, '\0');
    // Delay and padding are 12 bits each, packed into three bytes: 576 (0x240) and 1000 (0x3E8)
    // become 24 03 E8.
    frame += static_cast<char>(delay >> 4);
    frame += static_cast<char>(((delay & 0x0F) << 4) | (padding >> 8));
    frame += static_cast<char>(padding & 0xFF);
    // Room for the frames the count announces.
    return frame + std::string(24 * static_cast<size_t>(frames), '\0');
}

TEST(Mp3PlayableLength, TrimsEncoderDelayAndPaddingFromTheFrameCount) {
    const std::string id3 = "ID3\x04\0\0\0\0\0\x05"s + "12345";
    // The first row expects 115200 - 576 - 1000 = 113624 samples. The oversized ID3 tag claims 127
    // * 128 + 127 = 16383 bytes, since its size bytes carry seven bits each.
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<int64_t> samples;
    } rows[] = {
        {"encoder tag", infoFrame("Info", "LAME3.100", 100, 576, 1000), 100 * 1152 - 576 - 1000},
        {"after an ID3v2 tag", id3 + infoFrame("Xing", "Lavc59.37", 10, 1105, 0), 10 * 1152 - 1105},
        {"no frame count", infoFrame("Info", "LAME3.100", 100, 576, 1000, 0x0E), std::nullopt},
        {"unknown encoder", infoFrame("Info", "XYZ", 100, 576, 1000), std::nullopt},
        {"no info frame", "\xFF\xFB\x90\x64"s + std::string(500, '\0'), std::nullopt},
        {"not MPEG audio", std::string(500, 'x'), std::nullopt},
        {"ID3 tag larger than the file", "ID3\x04\0\0\0\0\x7F\x7F"s, std::nullopt},
        {"cut inside the info frame", infoFrame("Info", "LAME3.100", 100, 576, 1000).substr(0, 60),
         std::nullopt},
        {"a count the file cannot hold",
         infoFrame("Info", "LAME3.100", 100, 576, 1000).substr(0, 1000), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Stands in for a file: a read past the end gives nothing, and one across the end gives
        // only what is left.
        auto length = readMp3PlayableLength(row.bytes.size(), [&](uint64_t at, size_t size) {
            return at >= row.bytes.size() ? std::string() : row.bytes.substr(at, size);
        });
        EXPECT_EQ(length ? std::optional<int64_t>(length->samples) : std::nullopt, row.samples);
        if (length) {
            EXPECT_EQ(length->sampleRate, 44100);
        }
    }
}

} // namespace
} // namespace vorrata
