/*
 * Checks how the FLAC writer rebuilds metadata, using small files assembled in memory from
 * hand-made blocks. The builders encode blocks and comment lists, rewrite runs plan and render
 * over them, and blocksOf and commentsOf decode the result independently for comparison. The tests
 * cover block order and the last-block flag, which comments are kept or replaced, new artwork, and
 * the input that plan refuses. The audio part is placeholder text, so nothing here can be decoded
 * as sound.
 */
#include "media/FLACTagWriter.h"

#include "media/TagWriteError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::string_literals;

// Big-endian, as in FLAC block headers: 4096 becomes 00 10 00. The casts keep the low eight bits,
// so a value above 0xFFFFFF would lose its top part.
std::string be24(size_t value) {
    return {static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// Vorbis comments store their lengths little-endian, unlike the FLAC headers around them: 7
// becomes 07 00 00 00.
std::string le32(size_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// The top bit of the first byte marks the last metadata block and the other seven hold the type,
// so a final comment block of type 4 starts with 0x84.
std::string block(int type, const std::string& body, bool last = false) {
    return std::string(1, static_cast<char>(type | (last ? 0x80 : 0))) + be24(body.size()) + body;
}

// Layout is vendor length, vendor, count, then a length and text per comment. FLAC leaves out the
// framing bit that ends this structure in Ogg Vorbis.
std::string comments(const std::vector<std::string>& list, const std::string& vendor = "old") {
    std::string body = le32(vendor.size()) + vendor + le32(list.size());
    for (const auto& comment : list) {
        body += le32(comment.size()) + comment;
    }
    return body;
}

// 34 bytes is the fixed size of a STREAMINFO body. The constant includes the 4-byte header, which
// is why the tests use substr(4) to get the body.
const std::string kStreamInfo = block(0, std::string(34, '\x11'));
const std::string kAudio = "\xFF\xF8 frames of audio"s;

struct Block {
    int type;
    bool last;
    std::string body;
};

// An independent walk over the written metadata, so the test does not trust the writer's.
std::vector<Block> blocksOf(const std::string& file, std::string* audio = nullptr) {
    std::vector<Block> blocks;
    // Skips the "fLaC" marker without checking it.
    size_t pos = 4;
    while (pos + 4 <= file.size()) {
        auto header = static_cast<unsigned char>(file[pos]);
        size_t length = (static_cast<unsigned char>(file[pos + 1]) << 16) |
                        (static_cast<unsigned char>(file[pos + 2]) << 8) |
                        static_cast<unsigned char>(file[pos + 3]);
        blocks.push_back({header & 0x7F, (header & 0x80) != 0, file.substr(pos + 4, length)});
        pos += 4 + length;
        // What follows the flagged block is audio, and reading on would take its bytes for another
        // header.
        if (header & 0x80) {
            break;
        }
    }
    // If a block length ran past the end, pos would exceed the size and substr would throw, so a
    // broken result cannot pass unnoticed here.
    if (audio) {
        *audio = file.substr(pos);
    }
    return blocks;
}

std::vector<std::string> commentsOf(const std::string& body) {
    std::vector<std::string> list;
    // Reads the low two bytes of the lengths and the low byte of the count, so test data must stay
    // below 65536 bytes per text and 256 comments.
    size_t vendor =
        static_cast<unsigned char>(body[0]) | (static_cast<unsigned char>(body[1]) << 8);
    size_t pos = 4 + vendor;
    size_t count = static_cast<unsigned char>(body[pos]);
    pos += 4;
    for (size_t i = 0; i < count; ++i) {
        size_t length = static_cast<unsigned char>(body[pos]) |
                        (static_cast<unsigned char>(body[pos + 1]) << 8);
        list.push_back(body.substr(pos + 4, length));
        pos += 4 + length;
    }
    return list;
}

std::string rewrite(const std::string& old, const TagFields& fields) {
    // The same source goes to plan and then to render, so it has to stay alive until the result is
    // built.
    MemoryByteSource source(old);
    return FLACTagWriter::plan(source, fields).render(source);
}

TEST(FLACTagWriter, KeepsOtherBlocksInOrderDropsPaddingAndMovesTheLastFlag) {
    const std::string seektable = block(3, std::string(18, '\x22'));
    const std::string application = block(2, "APPLdata");
    const std::string cuesheet = block(5, std::string(40, '\x33'));
    const std::string picture1 = block(6, "old picture one");
    const std::string picture2 = block(6, "old picture two");
    // The old block types run 0, 3, 4, 2, 6, 5, 6, 1. Taking out comments, pictures and padding
    // leaves 0, 3, 2, 5; the new comment block and the two old pictures follow, which gives the
    // seven blocks expected below.
    std::string old = "fLaC" + kStreamInfo + seektable + block(4, comments({"TITLE=Old"})) +
                      application + picture1 + cuesheet + picture2 +
                      block(1, std::string(4096, '\0'), true) + kAudio;

    std::string audio;
    auto blocks = blocksOf(rewrite(old, TagFields{.title = "New"}), &audio);

    ASSERT_EQ(blocks.size(), 7u);
    std::vector<int> types;
    for (const auto& b : blocks) {
        types.push_back(b.type);
        // Comparing addresses identifies the final element, so the flag must be set there and
        // nowhere else. The loop has to bind by reference for this to work.
        EXPECT_EQ(b.last, &b == &blocks.back());
    }
    EXPECT_EQ(types, (std::vector<int>{0, 3, 2, 5, 4, 6, 6}));
    EXPECT_EQ(blocks[0].body, kStreamInfo.substr(4));
    EXPECT_EQ(blocks[1].body, seektable.substr(4));
    EXPECT_EQ(blocks[3].body, cuesheet.substr(4));
    EXPECT_EQ(blocks[5].body, "old picture one");
    EXPECT_EQ(blocks[6].body, "old picture two");
    EXPECT_EQ(audio, kAudio);

    // Without pictures the new comment block carries the last-block flag.
    blocks = blocksOf(rewrite("fLaC" + kStreamInfo + block(1, "pad", true) + kAudio, TagFields{}));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].type, 4);
    EXPECT_TRUE(blocks[1].last);
}

TEST(FLACTagWriter, KeepsUnmanagedCommentsAndCarriesOldLyricsOver) {
    std::string old =
        "fLaC" + kStreamInfo +
        block(4,
              comments({"REPLAYGAIN_TRACK_GAIN=-3.10 dB", "title=Old", "lyrics=A",
                        "MUSICBRAINZ_ALBUMID=1234", "LYRICS=B", "Date=1970", "noequals"}),
              true) +
        kAudio;
    // Kept comments come first in their old order, then the new fields. Keys match in any case, so
    // "title=Old" and "Date=1970" go, while "noequals" has no key and stays. Empty lyrics count as
    // absent, so the last row keeps LYRICS=A.
    struct Row {
        const char* name;
        TagFields fields;
        std::vector<std::string> expected;
    } rows[] = {
        {"no new lyrics: first old LYRICS kept under the upper-case key",
         TagFields{.title = "New", .year = 1999, .trackNumber = 7},
         {"REPLAYGAIN_TRACK_GAIN=-3.10 dB", "MUSICBRAINZ_ALBUMID=1234", "noequals", "TITLE=New",
          "DATE=1999", "TRACKNUMBER=7", "LYRICS=A"}},
        {"new lyrics replace every old one",
         TagFields{.artist = "Art", .discNumber = -2, .lyrics = "fresh"},
         {"REPLAYGAIN_TRACK_GAIN=-3.10 dB", "MUSICBRAINZ_ALBUMID=1234", "noequals", "ARTIST=Art",
          "DISCNUMBER=-2", "LYRICS=fresh"}},
        {"empty texts write nothing",
         TagFields{.title = "", .lyrics = ""},
         {"REPLAYGAIN_TRACK_GAIN=-3.10 dB", "MUSICBRAINZ_ALBUMID=1234", "noequals", "LYRICS=A"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto blocks = blocksOf(rewrite(old, row.fields));
        ASSERT_EQ(blocks.size(), 2u);
        // The vendor text starts after its 4-byte length; "old" must have been replaced.
        EXPECT_EQ(blocks[1].body.substr(4, 7), "Vorrata");
        EXPECT_EQ(commentsOf(blocks[1].body), row.expected);
    }

    std::string damaged = comments({"LYRICS=\xFF\xFEtext", "GENRE=x"});
    damaged.resize(damaged.size() - 3); // the second comment runs past the end
    // FF and FE are not valid UTF-8, so each turns into U+FFFD, encoded as EF BF BD. The lyrics
    // before the cut remain readable.
    EXPECT_EQ(FLACTagWriter::existingLyrics(damaged), "\xEF\xBF\xBD\xEF\xBF\xBDtext");
    EXPECT_TRUE(FLACTagWriter::unmanagedComments(damaged).empty());
}

// A field whose old comment reads as the value written keeps its comments as they stand; a
// changed track number keeps its total.
TEST(FLACTagWriter, KeepsTheStoredFormOfFieldsThatReadAsTheirNewValues) {
    const std::string old =
        "fLaC" + kStreamInfo +
        block(4,
              comments({"TITLE= Song ", "tracknumber=3/10", "DISCNUMBER=1/2", "DATE=2001-05-12",
                        "ARTIST=", "ARTIST=A", "ARTIST=B", "GENRE=Rock"}),
              true) +
        kAudio;
    // " Song " trims to the same title, 1/2 reads as disc 1 and 2001-05-12 as year 2001, so those
    // stay. The artist matches by its first non-empty value, A, which keeps all three ARTIST
    // entries. Genre changes, and track 3/10 becomes 4/10.
    const TagFields fields{.title = "Song",
                           .artist = "A",
                           .genre = "Jazz",
                           .year = 2001,
                           .trackNumber = 4,
                           .discNumber = 1};
    auto blocks = blocksOf(rewrite(old, fields));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(commentsOf(blocks[1].body),
              (std::vector<std::string>{"TITLE= Song ", "DISCNUMBER=1/2", "DATE=2001-05-12",
                                        "ARTIST=", "ARTIST=A", "ARTIST=B", "GENRE=Jazz",
                                        "TRACKNUMBER=4/10"}));
}

TEST(FLACTagWriter, NewArtworkReplacesEveryOldPicture) {
    const std::string png = "\x89PNG\r\n\x1A\n rest of a png"s;
    std::string old = "fLaC" + kStreamInfo + block(6, "one") + block(6, "two", true) + kAudio;
    auto blocks = blocksOf(rewrite(old, TagFields{.artwork = png}));
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[2].type, 6);
    // Picture type 3, MIME length 9 and the MIME text come first. The 20 zero bytes are five empty
    // 32-bit fields: description length, width, height, depth and colour count. The data length is
    // written as one byte after three zeros, which holds for this 22-byte image but not from 256
    // on.
    std::string expected = "\0\0\0\x03"s + "\0\0\0\x09"s + "image/png" + std::string(20, '\0') +
                           "\0\0\0"s + static_cast<char>(png.size()) + png;
    EXPECT_EQ(blocks[2].body, expected);
}

TEST(FLACTagWriter, RefusesFilesItCannotVouchFor) {
    // One byte too many is tested twice: a block claims 11 bytes where 10 follow, and 0x1000000
    // characters of lyrics exceed the 24-bit maximum of 0xFFFFFF. Three bytes after the marker
    // cannot hold a 4-byte header, so no STREAMINFO is found.
    struct Row {
        const char* name;
        std::string bytes;
        TagFields fields;
        const char* text;
    } rows[] = {
        {"marker only", "fLaC", {}, "not flac"},
        {"ID3 tag in front", "ID3\x04" + std::string(20, '\0') + "fLaC", {}, "not flac"},
        {"block one byte past the end",
         "fLaC" + kStreamInfo + "\x84" + be24(11) + "0123456789",
         {},
         "bad block len"},
        {"no STREAMINFO",
         "fLaC" + block(4, comments({}), true) + kAudio,
         {},
         "streaminfo not first"},
        {"STREAMINFO second",
         "fLaC" + block(1, "pad") + kStreamInfo + kAudio,
         {},
         "streaminfo not first"},
        {"two STREAMINFO", "fLaC" + kStreamInfo + kStreamInfo + kAudio, {}, "streaminfo not first"},
        {"too short for a block", "fLaC\0\0\0"s, {}, "streaminfo not first"},
        {"lyrics beyond the 24-bit length",
         "fLaC" + block(0, std::string(34, '\x11'), true) + kAudio,
         TagFields{.lyrics = std::string(0x1000000, 'l')}, "block too large"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryByteSource source(row.bytes);
        try {
            (void)FLACTagWriter::plan(source, row.fields);
            // The error has to come from plan itself, before render produces any output.
            ADD_FAILURE() << "no error";
        } catch (const TagWriteError& error) {
            EXPECT_EQ(error, TagWriteError(TagWriteError::Case::MalformedFile, row.text));
        }
    }
}

} // namespace
} // namespace vorrata
