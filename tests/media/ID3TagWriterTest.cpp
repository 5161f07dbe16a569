#include "media/ID3TagWriter.h"

#include "media/TagWriteError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::string_literals;

std::string synchsafe(size_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

std::string be32(size_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string v23Frame(const std::string& id, const std::string& body,
                     const std::string& flags = "\0\0"s) {
    return id + be32(body.size()) + flags + body;
}

std::string v24Frame(const std::string& id, const std::string& body,
                     const std::string& flags = "\0\0"s) {
    return id + synchsafe(body.size()) + flags + body;
}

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

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << frame.id << "[" << frame.body.size() << "]";
}

// An independent reader of the written v2.4 tag.
std::vector<Frame> framesOf(const std::string& file, std::string* audio = nullptr) {
    EXPECT_EQ(file.substr(0, 6), "ID3\x04\0\0"s);
    auto size = [&](size_t at) {
        return (static_cast<size_t>(file[at]) << 21) | (static_cast<size_t>(file[at + 1]) << 14) |
               (static_cast<size_t>(file[at + 2]) << 7) | static_cast<size_t>(file[at + 3]);
    };
    size_t end = 10 + size(6);
    std::vector<Frame> frames;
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

std::string rewrite(const std::string& old, const TagFields& fields) {
    MemoryByteSource source(old);
    return ID3TagWriter::plan(source, fields).render(source);
}

Frame text(const std::string& id, const std::string& value) {
    return {id, "\0\0"s, "\x03" + value};
}

TEST(ID3TagWriter, KeepsUnreplacedFramesOfAV23TagAndDropsItsDateFrames) {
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

TEST(ID3TagWriter, ReadsOldTagsWhateverTheirHeaderFlags) {
    const std::string frames24 = v24Frame("TXXX", "\x03key\0value"s) + v24Frame("TIT2", "\x03Old"s);
    const std::string keptTxxx = v24Frame("TXXX", "\x03key\0value"s);
    // v2.3 unsynchronisation stuffs a zero after each 0xFF; the kept body must lose it.
    const std::string unsynchronised = "PRIV"s + be32(4) + "\0\0"s + "a\xFF\0\xE0z"s;
    struct Row {
        const char* name;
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
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].id, "USLT");
    EXPECT_EQ(kept[1].id, "USLT");
    EXPECT_EQ(kept[2].id, "APIC");
    EXPECT_EQ(kept[3], text("TIT2", "T")); // composer absent: the old TCOM is gone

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
    std::string body(199, 'x');
    std::string file = rewrite(kAudio, TagFields{.title = body});
    EXPECT_EQ(file.substr(14, 4), "\x00\x00\x01\x48"s) << "200 = 1 * 128 + 72";
    EXPECT_EQ(file.substr(file.size() - kAudio.size()), kAudio);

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
