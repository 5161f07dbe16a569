/*
 * Checks the audio metadata reader against references that do not depend on it: tags read back by
 * mutagen, the stream settings the fixture was asked for, and files assembled byte by byte. The
 * helpers in the `tagger` namespace build ID3 and FLAC structures around audio taken from fixture
 * files, so that a test controls each frame, size and padding byte. Other tests watch how files
 * are opened and which inputs must throw. Each test works in its own temporary folder.
 */
#include "media/AVAudioMetadataReader.h"

#include "MediaTestSupport.h"
#include "lib/openssl/Digest.h"
#include "media/TagVerify.h"
#include "media/TagText.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

namespace vorrata {
namespace {

using test::AudioSpec;
using test::makeAudioFile;
using namespace std::string_literals;

// A JSON null stands for an absent tag; calling get on it for a string would throw instead.
std::optional<std::string> text(const nlohmann::json& value) {
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

TEST(AVAudioMetadataReader, ReadsWhatAnIndependentReaderReads) {
    auto folder = test::makeTemporaryFolder();
    auto coverPath = folder / "cover.jpg";
    const std::string cover = test::makeImage(folder, "mjpeg");
    test::writeBytes(coverPath, cover);
    // A cover larger than the head of the file the tag reader reads at once: the tag runs on
    // past it.
    auto largeCoverPath = folder / "large.jpg";
    // The extra bytes follow the whole image, and the MD5 check further down covers them as well,
    // so a cover cut short at any point is noticed.
    test::writeBytes(largeCoverPath, cover + std::string(300 * 1024, 'x'));
    nlohmann::json tags = {
        {"title", "Señal Ω"},
        {"artist", "Ærlig Kunstner"},
        {"album", "Álbum"},
        {"albumartist", "Various"},
        {"composer", "Comp Oser"},
        {"genre", "Synth-pop"},
        {"date", "2019-05-03"},
        {"track", "3/12"},
        {"disc", "2/2"},
        {"lyrics", "line 1\nline 2"},
        {"picture", coverPath.string()},
    };
    // The ID3 version is varied only for the MP3 rows. It also goes into the file name with the
    // format and the cover size, so no row overwrites another's file.
    struct Row {
        const char* format;
        int id3Version;
        bool largeCover = false;
    } rows[] = {{"flac", 4},       {"mp3", 3},       {"mp3", 4},      {"m4a", 4},
                {"flac", 4, true}, {"mp3", 4, true}, {"m4a", 4, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.format << " " << row.id3Version
                                        << (row.largeCover ? " large cover" : ""));
        auto file = makeAudioFile(folder,
                                  std::string("song") + row.format +
                                      std::to_string(row.id3Version) + (row.largeCover ? "l" : ""),
                                  AudioSpec().format(row.format).seconds(1.5).sampleRate(48000));
        // The tag set is shared by all rows, so the picture is set again each time; otherwise a
        // row could inherit the cover of the one before.
        tags["picture"] = (row.largeCover ? largeCoverPath : coverPath).string();
        test::setMutagenTags(file, tags, row.id3Version);
        // Expected values come from what mutagen reads back, not from `tags`, so any change made
        // while storing them affects both sides of the comparison alike.
        auto oracle = test::mutagenTags(file);

        AudioFileMetadata read = AVAudioMetadataReader().read(file);

        EXPECT_EQ(read.title, text(oracle["title"]));
        EXPECT_EQ(read.artist, text(oracle["artist"]));
        EXPECT_EQ(read.album, text(oracle["album"]));
        EXPECT_EQ(read.albumArtist, text(oracle["albumartist"]));
        EXPECT_EQ(read.composer, text(oracle["composer"]));
        EXPECT_EQ(read.genre, text(oracle["genre"]));
        EXPECT_EQ(read.lyrics, text(oracle["lyrics"]));
        // The stored text may carry a total, as in "3/12"; only the leading number, here 3, is the
        // track.
        EXPECT_EQ(read.trackNumber, leadingNumber(oracle["track"].get<std::string>()));
        EXPECT_EQ(read.discNumber, leadingNumber(oracle["disc"].get<std::string>()));
        EXPECT_EQ(read.year, 2019);
        ASSERT_TRUE(read.artwork.has_value());
        // Asserted rather than expected, because the next line indexes the first picture.
        ASSERT_EQ(oracle["pictures"].size(), 1u);
        EXPECT_EQ(md5Hex(*read.artwork), oracle["pictures"][0]["md5"]);
        EXPECT_EQ(read.sampleRate, 48000);
        // The encoded length exactly: encoder delay and padding are not audio (an MP3's
        // container estimate counts both; its encoder tag says how much they are).
        EXPECT_EQ(read.durationMs, 1500);
        ASSERT_TRUE(read.bitrate.has_value());
        EXPECT_GT(*read.bitrate, 0);
    }
}

// A file opened for writing and closed looks changed to file watchers and sync tools, even
// when nothing was written.
TEST(AVAudioMetadataReader, ReadingNeverOpensAFileForWriting) {
    auto folder = test::makeTemporaryFolder();
    for (const char* format : {"mp3", "flac", "m4a", "wav", "aac"}) {
        SCOPED_TRACE(format);
        auto file =
            makeAudioFile(folder, std::string("song-") + format, AudioSpec().format(format));
        // The watch starts after the fixture has written the file, so the fixture's own closing of
        // it is not counted.
        test::FileEvents events(file, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);

        (void)AVAudioMetadataReader().read(file);
        // Verifying tags after a write opens the file as well, so it is held to the same rule as
        // reading.
        verifyWrittenTags(file, TagFields{});

        int readOnly = 0;
        for (const auto& event : events.events()) {
            EXPECT_EQ(event.mask & IN_CLOSE_WRITE, 0u);
            readOnly += (event.mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
        }
        // Proves that the watch saw the file being opened at all; without this, a watch that
        // reported nothing would pass the check in the loop.
        EXPECT_GT(readOnly, 0);
    }
}

TEST(AVAudioMetadataReader, ReadsContainerTagsAndStreamFactsOfOtherFormats) {
    auto folder = test::makeTemporaryFolder();
    auto wav = makeAudioFile(folder, "info",
                             AudioSpec()
                                 .format("wav")
                                 .seconds(2)
                                 .sampleRate(22050)
                                 .channels(1)
                                 .tag("title", "Wave Title")
                                 .tag("artist", "Wave Artist"));
    auto read = AVAudioMetadataReader().read(wav);
    EXPECT_EQ(read.title, "Wave Title");
    EXPECT_EQ(read.artist, "Wave Artist");
    EXPECT_EQ(read.durationMs, 2000);
    EXPECT_EQ(read.sampleRate, 22050);
    // One channel of 16-bit samples at 22050 Hz makes 352800 bits per second.
    EXPECT_EQ(read.bitrate, 22050 * 16); // PCM states its rate

    auto adts =
        makeAudioFile(folder, "raw", AudioSpec().format("aac").seconds(1).sampleRate(44100));
    read = AVAudioMetadataReader().read(adts);
    EXPECT_EQ(read.title, std::nullopt);
    EXPECT_EQ(read.sampleRate, 44100);
    // A raw ADTS stream has no header stating its total length, so the duration can only be
    // checked to within 100 ms.
    EXPECT_NEAR(static_cast<double>(read.durationMs), 1000.0, 100.0);
}

// A tagger writes its own frames and comments (user texts, comments, identifiers, replay gain)
// around the ones read, pads the tag, and adds an ID3v1 tag: none of that changes what is read,
// and a tag the parser gives up on part-way is read no further than before.
namespace tagger {

// Stores seven bits in each byte, keeping the top bit clear so that a size cannot look like an
// MPEG sync pattern. 300 becomes 0, 0, 2, 44, since 2 * 128 + 44 = 300. Values must stay below
// 2^28; higher bits are dropped.
std::string synchsafe(size_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

// Lengths and counts inside a FLAC comment block are little-endian, unlike the big-endian length
// in the block's own header.
std::string le32(size_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
            static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
}

// A frame whose size is written as `version` writes it; v2.4 with `plainSize` as a v2.3 one.
std::string frame(int version, const std::string& id, const std::string& body,
                  bool plainSize = false) {
    // The size covers the body alone, not the ten bytes of id, size and flags. For a body of 300
    // bytes v2.3 ends the size in 01 2C and v2.4 in 02 2C; below 128 the two forms are the same.
    return id + (version == 3 || plainSize ? test::be32(body.size()) : synchsafe(body.size())) +
           std::string(2, '\0') + body;
}

// A text field: UTF-16 with its byte-order mark in v2.3, as a v2.3 tagger writes what Latin-1
// cannot hold; UTF-8 in v2.4. (Code points of the basic plane only.)
std::string text(int version, const std::string& value) {
    if (version == 4) {
        return "\x03"s + value;
    }
    std::string out = "\x01\xFF\xFE"s;
    // Decodes UTF-8 and writes each code point as two bytes, low byte first to match the FF FE
    // mark. "Ω" is CE A9: the lead gives 0x0E, the next byte makes it 0x3A9, and A9 03 is written.
    // The input must be valid UTF-8, as the continuation bytes are read without a length check.
    for (size_t at = 0; at < value.size();) {
        const auto lead = static_cast<unsigned char>(value[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        unsigned point = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
        for (size_t i = 1; i < length; ++i) {
            point = (point << 6) | (static_cast<unsigned char>(value[at + i]) & 0x3F);
        }
        out += static_cast<char>(point & 0xFF);
        out += static_cast<char>(point >> 8);
        at += length;
    }
    return out;
}

// The tag size is synchsafe in both versions, even though v2.3 frame sizes are not. It counts
// frames and padding but not the ten-byte header.
std::string id3(int version, const std::string& frames, size_t padding = 0) {
    return "ID3"s + static_cast<char>(version) + '\0' + '\0' + synchsafe(frames.size() + padding) +
           frames + std::string(padding, '\0');
}

// An ID3v1 tag is exactly 128 bytes and must be the last thing in the file. The title field holds
// 30 bytes; a longer title would run into the artist field.
std::string id3v1(const std::string& title) {
    std::string tag = "TAG" + title;
    tag.resize(128, '\0');
    return tag;
}

// The audio of a file the fixture made, without the tags and metadata its encoder wrote.
std::string bareMp3(const std::filesystem::path& file) {
    std::string bytes = test::readBytes(file);
    if (bytes.compare(0, 3, "ID3") == 0) {
        size_t size = 10;
        // Bytes 6 to 9 hold the synchsafe size, shifted by 21, 14, 7 and 0 bits. The sum starts at
        // 10 because the header is not included in it: bytes 0, 0, 2, 44 remove 310 bytes in all.
        for (int i = 6; i < 10; ++i) {
            size += static_cast<size_t>(bytes[i] & 0x7F) << (7 * (9 - i));
        }
        bytes.erase(0, size);
    }
    return bytes;
}

// The top bit of the first byte marks the last metadata block. The length has only 24 bits, so the
// first of the four big-endian bytes is cut off and the data must be shorter than 2^24 bytes.
std::string flacBlock(int type, const std::string& data, bool last = false) {
    return std::string(1, static_cast<char>(type | (last ? 0x80 : 0))) +
           test::be32(data.size()).substr(1) + data;
}

// The stream-info block and the frames of a FLAC file the fixture made.
std::pair<std::string, std::string> flacParts(const std::filesystem::path& file) {
    const std::string bytes = test::readBytes(file);
    // Skips the "fLaC" marker. The walk then goes from block to block until one has the last-block
    // bit set, and what follows that block is audio. It relies on a well-formed file, as no offset
    // is checked against the size.
    size_t at = 4;
    std::string streamInfo;
    for (;;) {
        const auto type = static_cast<unsigned char>(bytes[at]);
        const size_t length = (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                              (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                              static_cast<unsigned char>(bytes[at + 3]);
        if ((type & 0x7F) == 0) {
            // Taken without its four header bytes, because `flacBlock` writes new ones, with the
            // last-block bit set as the new file needs it.
            streamInfo = bytes.substr(at + 4, length);
        }
        at += 4 + length;
        if ((type & 0x80) != 0) {
            return {streamInfo, bytes.substr(at)};
        }
    }
}

// A `claimed` of 0 means the true count; any other value is written in its place. The vendor text
// is exactly 32 bytes long, so it and the 32 before it must change together.
std::string comments(const std::vector<std::string>& entries, size_t claimed = 0) {
    std::string data = le32(32) + "reference libFLAC 1.3.4 20220220" +
                       le32(claimed != 0 ? claimed : entries.size());
    for (const auto& entry : entries) {
        data += le32(entry.size()) + entry;
    }
    return data;
}

} // namespace tagger

TEST(AVAudioMetadataReader, ATaggersOwnFramesAndCommentsChangeNothingRead) {
    using namespace tagger;
    auto folder = test::makeTemporaryFolder();
    const std::string mp3 =
        bareMp3(makeAudioFile(folder, "source-mp3", AudioSpec().format("mp3").seconds(0.5)));
    const std::string longText(300, 'x'); // sizes past 127 differ between the versions
    // Writes the bytes, reads them back and compares the listed fields; composer, lyrics, artwork
    // and stream facts other than the duration are not compared here.
    auto check = [&](const std::string& name, const std::string& bytes,
                     const AudioFileMetadata& expected) {
        SCOPED_TRACE(name);
        test::writeBytes(folder / name, bytes);
        AudioFileMetadata read = AVAudioMetadataReader().read(folder / name);
        EXPECT_EQ(read.title, expected.title);
        EXPECT_EQ(read.artist, expected.artist);
        EXPECT_EQ(read.album, expected.album);
        EXPECT_EQ(read.albumArtist, expected.albumArtist);
        EXPECT_EQ(read.genre, expected.genre);
        EXPECT_EQ(read.trackNumber, expected.trackNumber);
        EXPECT_EQ(read.discNumber, expected.discNumber);
        EXPECT_EQ(read.year, expected.year);
        EXPECT_EQ(read.durationMs, expected.durationMs);
    };
    AudioFileMetadata expected;
    expected.title = "Señal Ω";
    expected.artist = "Ærlig Kunstner";
    expected.album = "Álbum";
    expected.albumArtist = "Various";
    expected.genre = "Jazz";
    expected.trackNumber = 3;
    expected.discNumber = 1;
    expected.year = 2019;

    for (int version : {3, 4}) {
        // ID3v2.4 replaced TYER with TDRC, so the year needs a different frame in each version.
        const std::string yearFrame = version == 3 ? "TYER" : "TDRC";
        auto own = [&](const std::string& tail) {
            // The body is an encoding byte, a description, a zero byte and the value. The `s`
            // suffix keeps the leading zero, at which an ordinary literal would end.
            return frame(version, "TXXX", "\x00MusicBrainz Album Id\x00"s + tail) +
                   frame(version, "COMM", "\x00eng\x00ok"s) +
                   frame(version, "UFID", "http://musicbrainz.org"s + '\0' + "0123456789");
        };
        // The order matters: the tests below split at TPE2, which leaves title, artist and album
        // in the first half and the other fields in the second.
        const std::string read = frame(version, "TIT2", text(version, *expected.title)) +
                                 frame(version, "TPE1", text(version, *expected.artist)) +
                                 frame(version, "TALB", text(version, *expected.album)) +
                                 frame(version, "TPE2", text(version, "Various")) +
                                 frame(version, "TRCK", text(version, "3/12")) +
                                 frame(version, "TPOS", text(version, "1/1")) +
                                 frame(version, "TCON", text(version, "Jazz")) +
                                 frame(version, yearFrame, text(version, "2019"));
        const std::string v = std::to_string(version);
        // The reference: only the read frames.
        test::writeBytes(folder / ("plain" + v + ".mp3"), id3(version, read) + mp3);
        // The duration is taken from the plain file, so the later files show that extra frames,
        // padding and an ID3v1 tag do not shift it.
        expected.durationMs =
            AVAudioMetadataReader().read(folder / ("plain" + v + ".mp3")).durationMs;
        check("plain" + v + ".mp3", id3(version, read) + mp3, expected);
        // Its own frames before, between and after the read ones, padding and an ID3v1 tag.
        const size_t half = read.find("TPE2");
        // The ID3v1 tag has a different title, so the check also shows that the ID3v2 one wins.
        check("tagger" + v + ".mp3",
              id3(version,
                  own(longText) + read.substr(0, half) + own("x") + read.substr(half) +
                      frame(version, "TSSE", text(version, "LAME 3.100")) + own(longText),
                  4096) +
                  mp3 + id3v1("Another Title"),
              expected);
        // A parser gives up at a frame it cannot name: what follows stays unread.
        AudioFileMetadata cut = expected;
        cut.albumArtist = cut.genre = std::nullopt;
        cut.trackNumber = cut.discNumber = cut.year = std::nullopt;
        // The bad id has lowercase and control characters, while frame ids use capitals and
        // digits. The frames after it are well formed, yet the reader is not expected to search
        // for them.
        check("broken" + v + ".mp3",
              id3(version,
                  own("x") + read.substr(0, half) + "ab\x01\x02" + std::string(12, 'z') +
                      read.substr(half),
                  512) +
                  mp3,
              cut);
    }
    // A v2.4 tag whose frame sizes were written as v2.3 ones, as some writers do.
    check("plain-size.mp3",
          id3(4,
              frame(4, "TXXX", text(4, "a") + '\0' + longText, true) +
                  frame(4, "TIT2", text(4, *expected.title)),
              1024) +
              mp3,
          [&] {
              // The long frame's body is 303 bytes, its size ending in 01 2F. Read as synchsafe
              // that would be 128 + 47 = 175, which lands inside the text and misses the title.
              // Finding the title therefore shows that the plain size was recognised.
              AudioFileMetadata only;
              only.title = expected.title;
              only.durationMs = expected.durationMs;
              return only;
          }());

    auto [streamInfo, frames] =
        flacParts(makeAudioFile(folder, "source-flac", AudioSpec().format("flac").seconds(0.5)));
    // Field names are written in mixed case because FLAC comments match them without regard to
    // case.
    const std::vector<std::string> read = {
        "TITLE=Señal Ω", "ARTIST=Ærlig Kunstner", "album=Álbum", "AlbumArtist=Various",
        "TRACKNUMBER=3", "DISCNUMBER=1",          "GENRE=Jazz",  "DATE=2019-05-03"};
    std::vector<std::string> withOwn;
    for (const auto& entry : read) {
        withOwn.push_back("MUSICBRAINZ_TRACKID=0123");
        withOwn.push_back(entry);
        withOwn.push_back("REPLAYGAIN_TRACK_GAIN=-6.54 dB");
    }
    // An entry without "=" has no field name; it must be passed over without spoiling the others.
    withOwn.push_back("no separator");
    expected.durationMs = 500;
    check("plain.flac",
          "fLaC" + flacBlock(0, streamInfo) + flacBlock(4, comments(read), true) + frames,
          expected);
    // The title in the second comment block must not replace the one from the first. A padding
    // block, type 1, closes the metadata.
    check("tagger.flac",
          "fLaC" + flacBlock(0, streamInfo) + flacBlock(4, comments(withOwn)) +
              flacBlock(4, comments({"TITLE=Second Block"})) +
              flacBlock(1, std::string(8192, '\0'), true) + frames,
          expected);
    // A block claiming more comments than it holds is not read at all.
    AudioFileMetadata none;
    // The block holds 25 entries and claims 100000. Even the valid ones at its start are left out,
    // while the duration still comes from the stream info.
    none.durationMs = 500;
    check("overclaimed.flac",
          "fLaC" + flacBlock(0, streamInfo) + flacBlock(4, comments(withOwn, 100000)) +
              flacBlock(1, std::string(64, '\0'), true) + frames,
          none);
}

TEST(AVAudioMetadataReader, UnreadableFilesFailWithTheReason) {
    auto folder = test::makeTemporaryFolder();
    auto flac = makeAudioFile(folder, "whole", AudioSpec().format("flac"));
    // The cut FLAC keeps the marker, one block header and 22 of the 34 stream-info bytes, so it
    // starts correctly but cannot be described.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty.mp3", ""},
        {"cut.flac", test::readBytes(flac).substr(0, 30)},
        {"noise.m4a", std::string(4096, '\x5A')},
        {"text.wav", "this is not audio at all\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::writeBytes(folder / row.name, row.bytes);
        EXPECT_THROW((void)AVAudioMetadataReader().read(folder / row.name), AudioMetadataError);
    }
    // A missing file raises the same error type as a damaged one, so callers need a single
    // handler.
    EXPECT_THROW((void)AVAudioMetadataReader().read(folder / "missing.mp3"), AudioMetadataError);
}

} // namespace
} // namespace vorrata
