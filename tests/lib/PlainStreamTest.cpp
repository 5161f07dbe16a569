// The headers-only reading of FLAC and MP3 files must give exactly what opening them through
// FFmpeg gives (the length the player's reader delivers, its rate, the stated bit rate), and
// step aside for any file where it could differ.
#include "lib/ffmpeg/AudioStreamReader.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "lib/ffmpeg/PlainStream.h"

#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

fs::path encode(const fs::path& folder, const std::string& name,
                const std::vector<std::string>& codec) {
    return test::makeQuietThenLoud(folder, name, 3.0, codec);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path written(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A copy of `from` with `bytes` put in at `at`.
fs::path withBytes(const fs::path& from, const fs::path& to, size_t at, const std::string& bytes) {
    return written(to, contents(from).insert(at, bytes));
}

// Least significant byte first, as APE tags want it: 2000 is 0x7D0 and becomes D0 07 00 00.
std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Most significant byte first, filled from the last byte backwards: be(576, 2) gives 02 40. The
// size may be at most 4, as a 32-bit value cannot be shifted by 32 or more.
std::string be(uint32_t value, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// An APEv2 tag, header and footer, of items (key, value).
std::string apeTag(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body;
    for (const auto& [key, value] : items) {
        // An item is its value's size, its flags, the key, a zero byte and the value. The flags
        // are zero, which means text, for a picture too, so a reader can know that item only by
        // its key or its value.
        body += le32(static_cast<uint32_t>(value.size())) + le32(0) + key + '\0' + value;
    }
    auto frame = [&](uint32_t flags) {
        // The size counts the items and the footer but not the header. For Title = Tagged the body
        // is 4 + 4 + 5 + 1 + 6 = 20 bytes, the size says 52, and the whole tag takes 84.
        return "APETAGEX"s + le32(2000) + le32(static_cast<uint32_t>(body.size() + 32)) +
               le32(static_cast<uint32_t>(items.size())) + le32(flags) + std::string(8, '\0');
    };
    // Both ends carry bit 31, which says that the tag has a header; bit 29 marks the header
    // itself.
    return frame(0xA0000000) + body + frame(0x80000000);
}

// An ID3v1 tag naming the title, of no genre.
std::string id3v1(const std::string& title) {
    std::string tag = "TAG" + title;
    // The title may have up to 30 bytes before it runs into the next field. Padding to 127 leaves
    // the last of the 128 bytes for the genre, where 0xFF means none.
    tag.resize(127, '\0');
    return tag + "\xFF";
}

// `from`, which starts with its first frame, with a VBRI header of version 1 put into that
// frame, stating `bytes` and `frames`.
fs::path withVbri(const fs::path& from, const fs::path& to, uint32_t bytes, uint32_t frames) {
    std::string file = contents(from);
    const std::string vbri = "VBRI"s + be(1, 2) + be(576, 2) + be(75, 2) + be(bytes, 4) +
                             be(frames, 4) + be(0, 2) + be(1, 2) + be(2, 2) + be(1, 2);
    // Offset 36 is the 4-byte frame header plus 32 bytes. The 26 bytes overwrite as many of the
    // frame's own, so the file's size and the place of each later frame stay as they were.
    file.replace(36, vbri.size(), vbri);
    return written(to, file);
}

// Each row is a real file. readPlainStream must answer or decline as the row says, and an answer
// is compared with both ways AudioStreamReader gives a length: measuring the file and opening it.
TEST(PlainStream, GivesWhatFfmpegGivesOrStepsAside) {
    const fs::path folder = test::makeTemporaryFolder("plain");
    const std::vector<std::string> lame = {"-c:a", "libmp3lame", "-q:a", "4"};
    const std::vector<std::string> constant = {"-c:a", "libmp3lame",  "-b:a",
                                               "128k", "-write_xing", "0"};
    const fs::path vbr = encode(folder, "vbr.mp3", lame);
    const fs::path cbr = encode(folder, "cbr.mp3", constant);
    const fs::path flac = encode(folder, "lossless.flac", {"-c:a", "flac"});
    // The stream-info block's total samples: the low four bits of byte 21, then bytes 22-25.
    std::string uncounted = contents(flac);
    // Byte 21 is 4 bytes of "fLaC", 4 of block header and 13 into the block. Its upper four bits
    // belong to the sample size and must survive; a total of zero means that the count is unknown.
    uncounted[21] = static_cast<char>(uncounted[21] & 0xF0);
    uncounted.replace(22, 4, 4, '\0');
    const std::string vbrBytes = contents(vbr);
    const fs::path cover = test::runFfmpeg(
        folder / "cover.jpg", {"-f", "lavfi", "-i", "color=c=red:s=400x400", "-frames:v", "1"});
    // The same stream with ID3v2 of the version, the cover in it, and a title.
    auto id3Tagged = [&](const fs::path& from, const std::string& name,
                         const std::string& version) {
        // Copying the streams leaves the audio frames as they are. Without -write_xing 0 the muxer
        // would add an info frame, which these rows must not have.
        return test::runFfmpeg(folder / name,
                               {"-i", from.string(), "-i", cover.string(), "-map", "0", "-map", "1",
                                "-c", "copy", "-id3v2_version", version, "-write_xing", "0",
                                "-metadata", "title=Tagged", "-disposition:v", "attached_pic"});
    };
    // No ID3v2 tag: the first frame starts the file.
    const std::vector<std::string> bare = {"-id3v2_version", "0", "-write_xing", "0"};
    auto bareEncode = [&](const std::string& name, std::vector<std::string> codec) {
        // withVbri overwrites bytes at a fixed offset from the start of the file, so these encodes
        // must begin with a frame and not with a tag.
        codec.insert(codec.end(), bare.begin(), bare.end());
        return encode(folder, name, codec);
    };
    const fs::path bareCbr = bareEncode("barecbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
    const fs::path bareVbr = bareEncode("barevbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4"});
    const auto bareVbrSize = static_cast<uint32_t>(fs::file_size(bareVbr));

    // Two thirds of a LAME file are still read plainly although its info frame counts more frames,
    // while a second file joined on is left to FFmpeg. "APETAGEX tail" opens like a tag but has 13
    // bytes, fewer than the 32 of a footer. The first VBRI row states the file size divided by 300
    // as its frame count, not a count of the frames.
    struct Row {
        const char* name;
        fs::path path;
        bool plain; // read from the headers, not through FFmpeg
    } const rows[] = {
        {"LAME variable rate (Xing)", vbr, true},
        {"LAME constant rate (Info)",
         encode(folder, "info.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}), true},
        {"MPEG-2 mono with an info frame",
         encode(folder, "mono.mp3",
                {"-c:a", "libmp3lame", "-b:a", "32k", "-ac", "1", "-ar", "22050"}),
         true},
        {"LAME cut short of its frame count",
         written(folder / "cut.mp3", vbrBytes.substr(0, vbrBytes.size() * 2 / 3)), true},
        {"constant rate without an info frame", cbr, true},
        {"constant rate without an info frame, ID3v1 at the end",
         encode(folder, "v1.mp3",
                {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0", "-write_id3v1", "1",
                 "-metadata", "title=Tagged"}),
         true},
        {"constant rate without an info frame, ID3v2.3 with a cover",
         id3Tagged(cbr, "cbr23.mp3", "3"), true},
        {"constant rate without an info frame, ID3v2.4 with a cover",
         id3Tagged(cbr, "cbr24.mp3", "4"), true},
        {"LAME variable rate (Xing), ID3v2.3 and ID3v1",
         encode(folder, "vbr23.mp3",
                {"-c:a", "libmp3lame", "-q:a", "2", "-id3v2_version", "3", "-write_id3v1", "1",
                 "-metadata", "title=Tagged", "-metadata", "artist=Someone"}),
         true},
        {"LAME constant rate (Info), ID3v2.4 and ID3v1",
         encode(folder, "info24.mp3",
                {"-c:a", "libmp3lame", "-b:a", "160k", "-id3v2_version", "4", "-write_id3v1", "1",
                 "-metadata", "title=Tagged"}),
         true},
        {"constant rate, an APE tag of text at the end",
         written(folder / "ape.mp3",
                 contents(cbr) + apeTag({{"Title", "Tagged"}, {"Artist", "Someone"}})),
         true},
        {"constant rate, an APE tag of text and ID3v1 at the end",
         written(folder / "apev1.mp3",
                 contents(cbr) + apeTag({{"Title", "Tagged"}}) + id3v1("Tagged")),
         true},
        {"constant rate, an APE tag with a picture",
         written(folder / "apecover.mp3",
                 contents(cbr) + apeTag({{"Cover Art (Front)", "cover.jpg\0"s + contents(cover)}})),
         false},
        {"a VBRI header before frames of varying rate",
         withVbri(bareVbr, folder / "vbri.mp3", bareVbrSize, bareVbrSize / 300), true},
        {"a VBRI header before frames of one rate",
         withVbri(bareCbr, folder / "vbricbr.mp3", static_cast<uint32_t>(fs::file_size(bareCbr)),
                  130),
         true},
        {"a VBRI header that counts no frames",
         withVbri(bareVbr, folder / "vbrizero.mp3", bareVbrSize, 0), false},
        {"header-less variable rate",
         encode(folder, "plainvbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}),
         false},
        {"bytes between frames", withBytes(cbr, folder / "garbage.mp3", 5000, "garbage"), false},
        {"bytes after the last frame",
         written(folder / "tail.mp3", contents(cbr) + "APETAGEX tail"), false},
        {"two LAME files joined",
         written(folder / "joined.mp3", vbrBytes + contents(encode(folder, "second.mp3", lame))),
         false},
        {"FLAC", flac, true},
        {"FLAC that does not count its samples", written(folder / "uncounted.flac", uncounted),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto plain = readPlainStream(row.path.string());
        // A mismatch ends the whole test, not just this row. A file that is rightly declined has
        // nothing to compare.
        ASSERT_EQ(plain.has_value(), row.plain);
        if (!plain) {
            continue;
        }
        AudioStreamFacts facts;
        const AudioStreamLength measured = AudioStreamReader::measure(row.path.string(), &facts);
        const auto reader = AudioStreamReader::open(row.path.string());
        EXPECT_EQ(plain->frames, reader->length());
        EXPECT_EQ(plain->frames, measured.frames);
        EXPECT_EQ(plain->sampleRate, reader->sampleRate());
        EXPECT_EQ(plain->bitRate, facts.bitRate);
        EXPECT_EQ(plain->sampleRate, facts.sampleRate);
    }
}

// The same decision on bytes held in memory: each refused row spoils one thing in a well-formed
// start, and only the presence of an answer is checked.
TEST(PlainStream, LeavesHeadersItCannotVouchForToFfmpeg) {
    // MPEG-1 Layer III at 128 kbit/s and 44.1 kHz: 417 bytes a frame.
    const std::string frame = "\xFF\xFB\x90\x64"s + std::string(413, '\0');
    // The upper four bits of the third byte are the index of the bit rate; zero means free format,
    // for which the header alone gives no frame length.
    const std::string freeFormat = "\xFF\xFB\x00\x64"s + std::string(413, '\0');
    std::string vbri = frame;
    // Only the name is written, so the version after it reads as zero.
    vbri.replace(36, 4, "VBRI");
    // "fLaC", a stream-info block of 4096-sample blocks at 44.1 kHz, stereo, 16 bits, that
    // counts 44100 samples, then `rest`.
    auto flac = [](const std::string& rest) {
        // The block header's first byte is 0x00, so this block is not the last: the rest has to
        // bring at least one more, with 0x80 set in its first byte, to end the list.
        return "fLaC\x00\x00\x00\x22\x10\x00\x10\x00"s + std::string(6, '\0') +
               "\x0A\xC4\x42\xF0\x00\x00\xAC\x44"s + std::string(16, '\0') + rest;
    };
    const std::string audio = "\xFF\xF8"s + std::string(100, '\0');
    std::string emptyBlocks;
    // Each block is well formed by itself; 2000 of them, 8000 bytes, are refused for their number.
    for (int i = 0; i < 2000; ++i) {
        emptyBlocks += "\x01\x00\x00\x00"s; // padding of no length
    }
    // The literals before "abcd" are cut there because a to d are hex digits and would join the
    // \x04 escape. The block running past the end claims 0x1000 = 4096 bytes where 102 follow.
    struct Row {
        const char* name;
        std::string bytes;
        bool plain;
    } const rows[] = {
        {"frames back to back", frame + frame + frame + frame, true},
        {"free format", freeFormat + freeFormat + freeFormat, false},
        {"a VBRI header of no version FFmpeg reads", vbri + frame + frame, false},
        {"a frame cut at the end", frame + frame + frame + frame.substr(0, 200), false},
        {"FLAC",
         flac("\x81\x00\x00\x04"
              "abcd"s +
              audio),
         true},
        {"FLAC block running past the end", flac("\x81\x00\x10\x00"s + audio), false},
        {"FLAC with a second stream-info block",
         flac("\x80\x00\x00\x22"s + std::string(34, '\0') + audio), false},
        {"FLAC with more blocks than a writer makes",
         flac(emptyBlocks + "\x81\x00\x00\x00"s + audio), false},
        {"FLAC without a frame after its blocks",
         flac("\x81\x00\x00\x04"
              "abcd"s +
              "junk"),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = [&](uint64_t at, size_t size) {
            return at >= row.bytes.size() ? std::string() : row.bytes.substr(at, size);
        };
        EXPECT_EQ(readPlainStream(row.bytes.size(), read).has_value(), row.plain);
    }
}

} // namespace
} // namespace vorrata
