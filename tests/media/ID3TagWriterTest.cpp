/*
 * Feeds hand-built ID3 tags to ID3TagWriter and compares the v2.4 tag it produces frame by frame,
 * all in memory. Small builders put a v2.2, v2.3 or v2.4 tag in front of fake audio, rewrite()
 * plans and renders the new file, and framesOf() takes it apart with code of its own. Order counts
 * in the comparisons: kept frames come first, in their old order, and the newly written ones
 * follow. Where the audio tail is checked too, it must come through byte for byte. Many literals
 * contain zero bytes and depend on the s suffix to keep them.
 */
#include "media/ID3TagWriter.h"

#include "media/TagWriteError.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::be32;

using namespace std::string_literals;

// Seven bits go into each byte, highest group first: 500 is 3 * 128 + 116 and becomes 00 00 03 74.
std::string synchsafe(size_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

// In v2.3 the frame size is a plain big-endian number. The flags only mark the frame: the body is
// stored as passed, even under a compression flag.
std::string v23Frame(const std::string& id, const std::string& body,
                     const std::string& flags = "\0\0"s) {
    return id + be32(body.size()) + flags + body;
}

// Differs from v23Frame only in its synchsafe size. Below 128 both give the same four bytes, so
// only longer bodies tell them apart.
std::string v24Frame(const std::string& id, const std::string& body,
                     const std::string& flags = "\0\0"s) {
    return id + synchsafe(body.size()) + flags + body;
}

// The size in the header covers the content alone, not the ten bytes of the header itself.
std::string tag(int version, int flags, const std::string& content) {
    return "ID3"s + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           synchsafe(content.size()) + content;
}

const std::string kAudio = "\xFF\xFB\x90\x64 mpeg audio frames, then TAG"s;

struct Frame {
    std::string id;
    std::string flags;
    std::string body;
    bool operator==(const Frame&) const = default;
};

// Prints the id and the body length instead of raw bytes, so two frames that differ only in
// content look alike in a failure message.
std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << frame.id << "[" << frame.body.size() << "]";
}

// An independent reader of the written v2.4 tag.
std::vector<Frame> framesOf(const std::string& file, std::string* audio = nullptr) {
    // Revision and flags must be zero as well: with no extended header the first frame starts
    // right at byte 10.
    EXPECT_EQ(file.substr(0, 6), "ID3\x04\0\0"s);
    // The bytes are widened without an unsigned cast, which is enough because synchsafe bytes stay
    // below 0x80.
    auto size = [&](size_t at) {
        return (static_cast<size_t>(file[at]) << 21) | (static_cast<size_t>(file[at + 1]) << 14) |
               (static_cast<size_t>(file[at + 2]) << 7) | static_cast<size_t>(file[at + 3]);
    };
    size_t end = 10 + size(6);
    std::vector<Frame> frames;
    // Nothing here skips padding: zero bytes after the last frame would show up as frames with a
    // zero id and fail the comparison. The written tag must therefore end with its last frame.
    for (size_t pos = 10; pos < end;) {
        size_t length = size(pos + 4);
        frames.push_back(
            {file.substr(pos, 4), file.substr(pos + 8, 2), file.substr(pos + 10, length)});
        pos += 10 + length;
    }
    if (audio) {
        *audio = file.substr(end);
    }
    return frames;
}

// Planning and rendering get the same source, as the new file is put together from parts of the
// old one.
std::string rewrite(const std::string& old, const TagFields& fields) {
    MemoryByteSource source(old);
    return ID3TagWriter::plan(source, fields).render(source);
}

// The form expected of a newly written text frame: no flags, encoding byte 3 for UTF-8, and no
// zero at the end.
Frame text(const std::string& id, const std::string& value) {
    return {id, "\0\0"s, "\x03" + value};
}

TEST(ID3TagWriter, KeepsUnreplacedFramesOfAV23TagAndDropsItsDateFrames) {
    // The GEOB frame carries v2.3's compression flag and must go, while the 64 zeros are padding
    // that ends the frames. Date literals are split after "\0" because "\01980" would begin with
    // the octal escape \01.
    std::string old =
        tag(3, 0,
            v23Frame("TIT2", "\0Old"s) +
                v23Frame("TYER", "\0"
                                 "1980"s) +
                v23Frame("TDAT", "\0"
                                 "0101"s) +
                v23Frame("COMM", "\0eng\0note"s) + v23Frame("PRIV", "owner\0data"s, "\xC0\x00"s) +
                v23Frame("GEOB", "squeezed"s, "\x00\x80"s) + std::string(64, '\0')) +
        kAudio;
    std::string audio;
    auto frames = framesOf(rewrite(old, TagFields{.title = "New", .year = 2001}), &audio);
    std::vector<Frame> expected{
        {"COMM", "\0\0"s, "\0eng\0note"s},
        // Tag- and file-alter preservation move from bits 7 and 6 to bits 6 and 5.
        {"PRIV", "\x60\x00"s, "owner\0data"s},
        text("TIT2", "New"),
        text("TDRC", "2001"),
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(audio, kAudio);
}

// Every dated-year frame of v2.3 goes with the year: a TIME or TRDA left behind would give
// readers an old date beside the new year.
TEST(ID3TagWriter, ReplacesEveryV23DateFrameAlongWithTheYear) {
    for (const char* id : {"TYER", "TDAT", "TIME", "TRDA"}) {
        // The run without a year shows that the date frames go even when no TDRC takes their
        // place.
        for (std::optional<int64_t> year :
             {std::optional<int64_t>(2001), std::optional<int64_t>()}) {
            SCOPED_TRACE(testing::Message() << id << (year ? " with a year" : " without a year"));
            std::string old = tag(3, 0,
                                  v23Frame(id, "\0"
                                               "1980"s) +
                                      v23Frame("TXXX", "\0k\0v"s)) +
                              kAudio;
            std::vector<Frame> expected{{"TXXX", "\0\0"s, "\0k\0v"s}};
            if (year) {
                expected.push_back(text("TDRC", "2001"));
            }
            EXPECT_EQ(framesOf(rewrite(old, TagFields{.year = year})), expected);
        }
    }
}

// Such bodies cannot be carried without undoing what the flag did to them.
TEST(ID3TagWriter, DropsV23FramesThatAreCompressedEncryptedOrGrouped) {
    // The flag sits in the second of the two flag bytes. The body is ordinary text, so the frame
    // is dropped for its flag alone.
    struct Row {
        const char* name;
        std::string formatFlags;
    } rows[] = {{"compressed", "\x80"s}, {"encrypted", "\x40"s}, {"grouped", "\x20"s}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The plain PRIV frame behind the flagged one shows that the walk steps over a dropped
        // frame and goes on.
        std::string old = tag(3, 0,
                              v23Frame("GEOB", "flagged body"s, "\0"s + row.formatFlags) +
                                  v23Frame("PRIV", "plain body"s)) +
                          kAudio;
        std::vector<Frame> expected{{"PRIV", "\0\0"s, "plain body"s}};
        EXPECT_EQ(framesOf(rewrite(old, TagFields{})), expected);
    }
}

// Six bytes of header: the id and the low three bytes of the size, so 300 is stored as 00 01 2C.
std::string v22Frame(const std::string& id, const std::string& body) {
    return id + be32(body.size()).substr(1) + body;
}

// Frames with a v2.4 counterpart change their id and keep their text. Pictures also swap the
// three-character format for a zero-terminated MIME type, and a format that is neither JPG nor
// PNG, here "B\0P", becomes application/octet-stream. In the second picture FF FE 00 00 is an
// empty UTF-16 description with its two-byte end, which must stay whole.
TEST(ID3TagWriter, CarriesAV22TagsFramesOverInTheirV24Forms) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg"s;
    const std::string png = "\x89PNG\r\n\x1A\n png"s;
    std::string old =
        tag(2, 0,
            v22Frame("TT2", "\0Old"s) +
                v22Frame("TYE", "\0"
                                "1980"s) +
                v22Frame("PIC", "\0JPG\x03"
                                "front\0"s +
                                    jpeg) +
                v22Frame("PIC", "\x01PNG\x04\xFF\xFE\0\0"s + png) +
                v22Frame("PIC", "\0B\0P\x05\0"s + png) + v22Frame("ULT", "\0eng\0words"s) +
                v22Frame("COM", "\0eng\0note"s) + v22Frame("TXX", "\0key\0value"s) +
                v22Frame("TCP", "\0"
                                "1"s) +
                v22Frame("TSI", "\0"
                                "12345"s) +
                v22Frame("CRM", "owner\0x"s) + v22Frame("TP3", "\0Conductor"s) +
                std::string(20, '\0')) +
        kAudio;
    std::string audio;
    auto frames = framesOf(rewrite(old, TagFields{.title = "New"}), &audio);
    std::vector<Frame> expected{
        {"APIC", "\0\0"s,
         "\0image/jpeg\0\x03"
         "front\0"s +
             jpeg},
        {"APIC", "\0\0"s, "\x01image/png\0\x04\xFF\xFE\0\0"s + png},
        {"APIC", "\0\0"s, "\0application/octet-stream\0\x05\0"s + png},
        {"USLT", "\0\0"s, "\0eng\0words"s},
        {"COMM", "\0\0"s, "\0eng\0note"s},
        {"TXXX", "\0\0"s, "\0key\0value"s},
        {"TCMP", "\0\0"s,
         "\0"
         "1"s},
        {"TPE3", "\0\0"s, "\0Conductor"s},
        text("TIT2", "New"),
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(audio, kAudio);

    // Asked directly, because rewrite() does not return the dropped ids. TT2 and TYE are missing
    // from the list since they count as replaced, not as lost.
    MemoryByteSource source(old);
    auto existing = ID3TagWriter::existingFrames(source, ID3TagWriter::replacedFrameIDs({}));
    EXPECT_EQ(existing.droppedFrames, (std::vector<std::string>{"TSI", "CRM"}));

    // Given lyrics and artwork replace the v2.2 frames like their v2.4 forms.
    auto replaced = framesOf(rewrite(old, TagFields{.lyrics = "new", .artwork = jpeg}));
    // COMM, TXXX, TCMP and TPE3 are kept, then one USLT and one APIC follow; the three old
    // pictures and the old lyrics are gone.
    ASSERT_EQ(replaced.size(), 6u);
    EXPECT_EQ(replaced[0].id, "COMM");
    EXPECT_EQ(replaced[4].id, "USLT");
    EXPECT_EQ(replaced[5].id, "APIC");
}

TEST(ID3TagWriter, ReadsAV22TagWhateverItsHeaderFlags) {
    // In the unsynchronised row the frame claims five bytes while six are stored, so the stuffed
    // zero has to go before the size is applied. In the last row TP4 claims 256 bytes but has two;
    // it is dropped and the TP3 before it stays.
    struct Row {
        const char* name;
        std::string old;
        std::vector<Frame> kept;
    } rows[] = {
        {"unsynchronised",
         tag(2, 0x80, "TP3\0\0\x05\0a\xFF\0\xE0z"s),
         {{"TPE3", "\0\0"s, "\0a\xFF\xE0z"s}}},
        {"compressed: nothing in it is usable", tag(2, 0x40, v22Frame("TP3", "\0x"s)), {}},
        {"frame reaching past the tag end",
         tag(2, 0, v22Frame("TP3", "\0x"s) + "TP4\0\x01\0"s + "\0y"s),
         {{"TPE3", "\0\0"s, "\0x"s}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string audio;
        // Where nothing is kept, the result is a bare header followed by the audio, so the old
        // tag's end must be found even if its frames are unusable.
        EXPECT_EQ(framesOf(rewrite(row.old + kAudio, TagFields{}), &audio), row.kept);
        EXPECT_EQ(audio, kAudio);
    }
}

TEST(ID3TagWriter, ReadsOldTagsWhateverTheirHeaderFlags) {
    // The TIT2 frame is there to disappear: no title is given, so the old one is cleared and only
    // TXXX remains.
    const std::string frames24 = v24Frame("TXXX", "\x03key\0value"s) + v24Frame("TIT2", "\x03Old"s);
    const std::string keptTxxx = v24Frame("TXXX", "\x03key\0value"s);
    // v2.3 unsynchronisation stuffs a zero after each 0xFF; the kept body must lose it.
    const std::string unsynchronised = "PRIV"s + be32(4) + "\0\0"s + "a\xFF\0\xE0z"s;
    // The extended headers count differently: the v2.4 size of 6 includes its own four bytes,
    // while the v2.3 size of 6 leaves them out and takes ten bytes in all. The v2.4 footer adds
    // ten bytes that the tag size does not cover, and the audio starts only after them.
    struct Row {
        const char* name;
        // A plain size of 256 is stored as 00 00 01 00, which reads as 128 when taken for
        // synchsafe and would end the frame in the middle of its body. The v2.2 row keeps nothing
        // because its one frame is a title, which is replaced.
        std::string old;
        std::vector<Frame> kept;
    } rows[] = {
        {"v2.4 extended header",
         tag(4, 0x40, synchsafe(6) + "\x01\x00"s + frames24),
         {{"TXXX", "\0\0"s, "\x03key\0value"s}}},
        {"v2.3 extended header",
         tag(3, 0x40, be32(6) + std::string(6, '\0') + v23Frame("TXXX", "\x01k\0v"s)),
         {{"TXXX", "\0\0"s, "\x01k\0v"s}}},
        {"v2.3 unsynchronised tag",
         tag(3, 0x80, unsynchronised),
         {{"PRIV", "\0\0"s, "a\xFF\xE0z"s}}},
        {"v2.4 footer",
         tag(4, 0x10, keptTxxx) + "3DI\x04\0\x10"s + synchsafe(keptTxxx.size()),
         {{"TXXX", "\0\0"s, "\x03key\0value"s}}},
        {"walk stops at an id that is not A-Z/0-9",
         tag(4, 0, keptTxxx + v24Frame("TI\x01T", "x") + v24Frame("TPE3", "\x03y")),
         {{"TXXX", "\0\0"s, "\x03key\0value"s}}},
        {"v2.4 frame with a plain size, as some writers store it",
         tag(4, 0, "APIC"s + be32(256) + "\0\0"s + std::string(256, 'p') + keptTxxx),
         {{"APIC", "\0\0"s, std::string(256, 'p')}, {"TXXX", "\0\0"s, "\x03key\0value"s}}},
        {"v2.4 frame size with a high bit set is not synch-safe",
         tag(4, 0, "PRIV"s + be32(0x80) + "\0\0"s + std::string(0x80, 'q')),
         {{"PRIV", "\0\0"s, std::string(0x80, 'q')}}},
        {"v2.2 tag dropped whole", tag(2, 0, "TT2\0\0\x04\0Old"s), {}},
        {"frame reaching past the tag end",
         tag(4, 0, keptTxxx + "TPE3"s + synchsafe(500) + "\0\0x"s),
         {{"TXXX", "\0\0"s, "\x03key\0value"s}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string audio;
        auto frames = framesOf(rewrite(row.old + kAudio, TagFields{}), &audio);
        EXPECT_EQ(frames, row.kept);
        EXPECT_EQ(audio, kAudio);
    }
}

TEST(ID3TagWriter, LyricsAndPicturesAreReplacedOnlyWhenGiven) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg"s;
    // The first USLT has no zero after its description and is still carried over untouched.
    // Literals are split after the encoding byte because a \x escape would swallow following hex
    // digits, such as the "de" of "deu" or the "C" of "Composer".
    std::string old = tag(4, 0,
                          v24Frame("USLT", "\x00"
                                           "deuold"s) +
                              v24Frame("USLT", "\x03"
                                               "eng\0other"s) +
                              v24Frame("APIC", "\0image/png\0\x03\0png"s) +
                              v24Frame("TCOM", "\x03"
                                               "Composer"s)) +
                      kAudio;
    auto kept = framesOf(rewrite(old, TagFields{.title = "T"}));
    // Asserted first, so that the indexing below stays within the vector.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].id, "USLT");
    EXPECT_EQ(kept[1].id, "USLT");
    EXPECT_EQ(kept[2].id, "APIC");
    EXPECT_EQ(kept[3], text("TIT2", "T")); // composer absent: the old TCOM is gone

    // One new frame takes the place of both old USLT frames, whatever their language. The artwork
    // is passed without naming a type, yet image/jpeg is expected for it.
    auto replaced = framesOf(rewrite(old, TagFields{.lyrics = "new words", .artwork = jpeg}));
    std::vector<Frame> expected{
        {"USLT", "\0\0"s,
         "\x03"
         "eng\0new words"s},
        {"APIC", "\0\0"s, "\x03image/jpeg\0\x03\0"s + jpeg},
    };
    EXPECT_EQ(replaced, expected);
}

TEST(ID3TagWriter, WritesSynchsafeSizesAndRefusesAShortFile) {
    // With the encoding byte the body is 200 bytes, large enough for the synchsafe form to differ
    // from a plain size, which would be 00 00 00 C8.
    std::string body(199, 'x');
    std::string file = rewrite(kAudio, TagFields{.title = body});
    // Offset 14 is the ten-byte tag header plus the four letters of the frame id.
    EXPECT_EQ(file.substr(14, 4), "\x00\x00\x01\x48"s) << "200 = 1 * 128 + 72";
    EXPECT_EQ(file.substr(file.size() - kAudio.size()), kAudio);

    // The whole tag is 24 bytes and its header promises 14 after itself. Cut at 15, the file holds
    // only five of them, and planning must already fail.
    std::string truncated = tag(3, 0, v23Frame("TIT2", "\0Old"s)).substr(0, 15);
    MemoryByteSource source(truncated);
    try {
        (void)ID3TagWriter::plan(source, TagFields{});
        ADD_FAILURE() << "no error";
    } catch (const TagWriteError& error) {
        EXPECT_EQ(error, TagWriteError(TagWriteError::Case::MalformedFile, "bad id3 size"));
    }
}

} // namespace
} // namespace vorrata
