/*
 * Checks that plainDemuxer names "flac" or "mp3" only for a start it can be sure of, and gives an
 * empty name for anything else. Helpers build the bytes of a FLAC start and of MPEG frames, a
 * table pairs each input with the expected name, and one loop hands the inputs over through a read
 * callback, so no file is touched.
 */
#include "lib/ffmpeg/PlainFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

using namespace std::string_literals;

// "fLaC" and a stream-info block: block sizes, then the sample rate in its 20 bits.
std::string flacStart(int minBlock, int maxBlock, int sampleRate) {
    // The byte 0x80 after "fLaC" marks the last block, of type 0. The literal's s suffix keeps the
    // zero bytes, at which a plain C string would end.
    std::string bytes = "fLaC\x80\x00\x00\x22"s;
    bytes += static_cast<char>(minBlock >> 8);
    bytes += static_cast<char>(minBlock);
    bytes += static_cast<char>(maxBlock >> 8);
    bytes += static_cast<char>(maxBlock);
    bytes += std::string(6, '\0'); // frame sizes
    // 44100 is 0xAC44, so the three bytes come out as 0A C4 42.
    bytes += static_cast<char>(sampleRate >> 12);
    bytes += static_cast<char>(sampleRate >> 4);
    bytes += static_cast<char>(((sampleRate & 0x0F) << 4) | 0x02); // two channels
    // Thirteen of the block's 34 bytes are written by now; the rest is filler.
    bytes += std::string(34 - 13, '\x10');
    return bytes + std::string(200, '\0');
}

// MPEG-1 Layer III, 128 kbit/s: 417 bytes at 44.1 kHz ("\x90"), 384 at 48 kHz ("\x94").
std::string frame(const std::string& header = "\xFF\xFB\x90\x64"s) {
    const size_t length = header[2] == '\x94' ? 384 : 417;
    return header + std::string(length - 4, '\0');
}

TEST(PlainFormat, NamesTheDemuxerOnlyWhereTheStartIsUnmistakable) {
    const std::string id3 = "ID3\x04\0\0\0\0\0\x05"s + "12345";
    // The size field counts only the two bytes of content, so the frames start at 10 + 2 + 10 =
    // 22.
    const std::string id3WithFooter =
        "ID3\x04\0\x10\0\0\0\x02"s + "ab" + "3DI\x04\0\x10\0\0\0\x02"s;
    struct Row {
        const char* name;
        std::string bytes;
        std::string_view demuxer;
    } const rows[] = {
        {"FLAC", flacStart(4096, 4096, 44100), "flac"},
        {"FLAC after an ID3v2 tag", id3 + flacStart(1152, 4608, 96000), "flac"},
        {"FLAC without a stream-info block", "fLaC\x84\x00\x00\x22"s + std::string(240, '\0'), ""},
        {"FLAC with too small a block", flacStart(15, 4096, 44100), ""},
        {"FLAC without a sample rate", flacStart(4096, 4096, 0), ""},
        {"FLAC cut inside its stream info", flacStart(4096, 4096, 44100).substr(0, 30), ""},
        {"three MP3 frames", frame() + frame() + frame(), "mp3"},
        {"MP3 after an ID3v2 tag with a footer", id3WithFooter + frame() + frame() + frame(),
         "mp3"},
        {"two MP3 frames", frame() + frame(), ""},
        {"MP3 frames that change their rate", frame() + frame("\xFF\xFB\x94\x64"s) + frame(), ""},
        {"MP3 after other bytes", "junk" + frame() + frame() + frame(), ""},
        {"Layer II frames", frame("\xFF\xFD\x90\x64"s) + frame("\xFF\xFD\x90\x64"s) + frame(), ""},
        {"ADTS", "\xFF\xF1\x50\x80"s + std::string(2000, '\0'), ""},
        {"ID3v2 tag of a size no writer makes", "ID3\x04\0\0\0\0\x80\x05"s + frame() + frame(), ""},
        {"ID3v2 tag and nothing after it", id3, ""},
        {"MP4",
         "\0\0\0\x20"
         "ftypM4A "s +
             std::string(100, '\0'),
         ""},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // substr throws for a start past the end, hence the test; near the end it gives fewer
        // bytes than asked.
        auto read = [&](uint64_t at, size_t size) {
            return at >= row.bytes.size() ? std::string() : row.bytes.substr(at, size);
        };
        EXPECT_EQ(plainDemuxer(read), row.demuxer);
    }
}

} // namespace
} // namespace vorrata
