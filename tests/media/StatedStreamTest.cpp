// The headers-only reading of MP4 and WAV files must give exactly what opening them through
// FFmpeg gives (the length the player's reader delivers, its rate, the stated bit rate), and
// step aside for any file where it could differ; the tag reader must give every format's
// length, rate and bit rate as FFmpeg measures them, whichever way it reads them.
#include "lib/ffmpeg/AudioStreamReader.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "media/AVAudioMetadataReader.h"
#include "media/Mp4Stream.h"
#include "media/WavStream.h"

#include "MediaTestSupport.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Reads the whole file in binary, so the bytes can be searched and patched at exact offsets. A
// file that cannot be opened gives an empty string rather than an error.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the path it wrote, so a damaged variant can be made right inside a table row.
fs::path written(const fs::path& path, const std::string& bytes) {
    test::writeBytes(path, bytes);
    return path;
}

// `codec` holds the FFmpeg output options. The extension in `name` matters too, because `stated`
// picks its reader by it.
fs::path encode(const fs::path& folder, const std::string& name,
                const std::vector<std::string>& codec, double seconds = 2.3) {
    return test::makeQuietThenLoud(folder, name, seconds, codec);
}

// `bytes` with `replacement` put over what lies `offset` bytes after the first `marker`.
std::string patched(std::string bytes, const std::string& marker, ptrdiff_t offset,
                    const std::string& replacement) {
    // The offset counts from the marker's first byte and may be negative, to reach a field that
    // stands before its marker. A missing marker throws, since a row built on an unpatched file
    // would test nothing.
    const size_t at = bytes.find(marker);
    if (at == std::string::npos) {
        throw std::logic_error("no " + marker + " in the file");
    }
    // Takes out as many bytes as it puts in, so the file keeps its length and everything behind
    // the patch stays where the headers say it is. The sum is done in signed arithmetic because of
    // negative offsets.
    bytes.replace(static_cast<size_t>(static_cast<ptrdiff_t>(at) + offset), replacement.size(),
                  replacement);
    return bytes;
}

// Runs the headers-only reader on the file's bytes held in memory. Only ".wav" goes to the WAV
// reader, and any other extension goes to the MP4 reader. An empty result means the reader stepped
// aside.
std::optional<PlainStreamFacts> stated(const fs::path& path) {
    const std::string bytes = contents(path);
    const FileBytes read = [&](uint64_t at, size_t size) {
        // Behaves like a file at its end: a read that starts at or past the end gives nothing, and
        // one that crosses it gives only what is left. The test on `at` is needed because substr
        // throws for a start beyond the size.
        return at >= bytes.size() ? std::string() : bytes.substr(at, size);
    };
    return path.extension() == ".wav" ? readWavStream(bytes.size(), read)
                                      : readMp4Stream(bytes.size(), read);
}

struct Row {
    const char* name;
    fs::path path;
    bool stated; // read from the headers, not through FFmpeg
};

// Checks each row's answer against FFmpeg's. The ASSERT on `stated` leaves this function at the
// first row that disagrees, so later rows are then not looked at; the trace names the row.
void expectFfmpegsFacts(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto facts = stated(row.path);
        ASSERT_EQ(facts.has_value(), row.stated);
        // An empty answer has passed the assertion above, so stepping aside was expected here and
        // there is nothing to compare.
        if (!facts) {
            continue;
        }
        AudioStreamFacts opened;
        // The length is compared with both `measure` and an opened reader, because the stated
        // figure has to stand in for either. The stated bit rate comes only from the facts
        // `measure` fills in.
        const AudioStreamLength measured = AudioStreamReader::measure(row.path.string(), &opened);
        const auto reader = AudioStreamReader::open(row.path.string());
        EXPECT_EQ(facts->frames, reader->length());
        EXPECT_EQ(facts->frames, measured.frames);
        EXPECT_EQ(facts->sampleRate, reader->sampleRate());
        EXPECT_EQ(facts->bitRate, opened.bitRate);
        EXPECT_EQ(facts->sampleRate, opened.sampleRate);
    }
}

TEST(Mp4Stream, GivesWhatFfmpegGivesOrStepsAside) {
    const fs::path folder = test::makeTemporaryFolder("mp4stream");
    const std::vector<std::string> aac = {"-c:a", "aac", "-b:a", "128k"};
    const fs::path moovLast = encode(folder, "last.m4a", aac);
    const std::string last = contents(moovLast);
    // "+faststart" moves the movie header in front of the media, while `moovLast` keeps it behind.
    // Both layouts are needed below: half of `first` still has its header but lacks media, and
    // half of `last` has lost the header.
    const fs::path moovFirst =
        encode(folder, "first.m4a", {"-c:a", "aac", "-movflags", "+faststart"});
    const std::string first = contents(moovFirst);
    const fs::path tagged = folder / "tagged.m4a";
    fs::copy_file(moovLast, tagged);
    const fs::path cover = folder / "cover.jpg";
    // A real JPEG followed by 300 KiB of filler, so the tags become large while the picture still
    // starts as an image.
    test::writeBytes(cover, test::makeImage(folder, "mjpeg") + std::string(300 * 1024, 'x'));
    test::setMutagenTags(tagged, {{"title", "Tagged"}, {"picture", cover.string()}});
    const fs::path gapless = folder / "gapless.m4a";
    fs::copy_file(moovFirst, gapless);
    const auto tagging = test::runProcess(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom mutagen.mp4 import MP4, MP4FreeForm\nf = MP4(sys.argv[1])\n"
         "f['----:com.apple.iTunes:iTunSMPB'] = [MP4FreeForm(b' 00000000 00000840 000001CA "
         "0000000000018CB6 00000000 00000000')]\nf.save()\n",
         gapless.string()});
    // If the script failed, the copy would carry no gapless tag and its row would pass without
    // testing one.
    ASSERT_EQ(tagging.exitCode, 0) << tagging.output;
    // In the elementary stream descriptor: the average bit rate ends where the decoder-specific
    // descriptor begins (05 80 80 80, its length, then the configuration: 12 10 56 E5 00, whose
    // last bit but seven says whether band replication is present). In the edit list: the
    // count 8 bytes after its name, then the edit's length, start and rate.
    const std::string specific = "\x05\x80\x80\x80"s;

    // Made ahead of the table because its bytes are used twice: as a row of their own, and for the
    // 22.05 kHz row that zeroes the configuration from its third byte on (4 marker bytes + 1
    // length byte + 2).
    const fs::path mono = encode(folder, "mono.m4a", {"-c:a", "aac", "-ac", "1", "-ar", "22050"});
    // Offsets count from a box's name. After "elst", 12 is the edit's length (03E8 is 1000), 16
    // its start (all ones marks an empty edit) and 20 its rate (00020000 is 2.0 in 16.16 fixed
    // point). After "mdhd", 16 passes name, version and two times to reach the timescale, set to
    // 32000. Two bytes before "moov" lies the low half of the box's size. Band replication is
    // announced in the fifth configuration byte, at 4 + 1 + 4, where 80 sets the top bit.
    const std::vector<Row> rows = {
        {"movie header after the media", moovLast, true},
        {"movie header first", moovFirst, true},
        {"mono at 22.05 kHz", mono, true},
        {"48 kHz, 5 s",
         encode(folder, "48k.m4a", {"-c:a", "aac", "-ar", "48000", "-b:a", "96k"}, 5.0), true},
        {"no edit list",
         test::runFfmpeg(folder / "noedit.m4a",
                         {"-i", moovLast.string(), "-c", "copy", "-use_editlist", "0"}),
         true},
        {"tags and a large cover", tagged, true},
        {"a gapless tag", gapless, true},
        {"an edit shorter than the media",
         written(folder / "short-edit.m4a", patched(last, "elst", 12, "\x00\x00\x03\xE8"s)), true},
        {"ALAC", encode(folder, "alac.m4a", {"-c:a", "alac"}), false},
        {"two tracks",
         test::runFfmpeg(folder / "two.m4a", {"-i", moovLast.string(), "-i", moovFirst.string(),
                                              "-map", "0", "-map", "1", "-c", "copy"}),
         false},
        {"fragmented",
         encode(folder, "frag.m4a", {"-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}),
         false},
        {"cut inside the media data",
         written(folder / "cut.m4a", first.substr(0, first.size() / 2)), false},
        {"cut before the movie header",
         written(folder / "nomoov.m4a", last.substr(0, last.size() / 2)), false},
        {"an empty edit",
         written(folder / "empty-edit.m4a", patched(last, "elst", 16, "\xFF\xFF\xFF\xFF"s)), false},
        {"two edits",
         written(folder / "two-edits.m4a", patched(last, "elst", 8, "\x00\x00\x00\x02"s)), false},
        {"an edit played at double rate",
         written(folder / "fast-edit.m4a", patched(last, "elst", 20, "\x00\x02\x00\x00"s)), false},
        {"band replication announced",
         written(folder / "sbr.m4a", patched(last, specific, 4 + 1 + 4, "\x80"s)), false},
        {"22.05 kHz without saying there is no band replication",
         written(folder / "implicit.m4a", patched(contents(mono), specific, 4 + 1 + 2, "\0\0\0"s)),
         false},
        {"no average bit rate",
         written(folder / "norate.m4a", patched(last, specific, -4, "\x00\x00\x00\x00"s)), false},
        {"media timescale other than the rate",
         written(folder / "scale.m4a", patched(last, "mdhd", 16, "\x00\x00\x7D\x00"s)), false},
        {"movie box running past the end",
         written(folder / "long-moov.m4a", patched(last, "moov", -2, "\x7F\x7F"s)), false},
        {"a broken file", written(folder / "text.m4a", "not audio, only text"), false},
    };
    expectFfmpegsFacts(rows);
}

TEST(WavStream, GivesWhatFfmpegGivesOrStepsAside) {
    const fs::path folder = test::makeTemporaryFolder("wavstream");
    const fs::path plain = encode(folder, "plain.wav", {"-c:a", "pcm_s16le"});
    const std::string bytes = contents(plain);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) {
        // The size is stored low byte first, four bytes after the chunk's name, so the loop goes
        // from the highest byte down. Bytes 10 27 00 00 give 0x2710, which is 10000.
        size = (size << 8) | static_cast<unsigned char>(bytes[data + 4 + i]);
    }
    std::string odd = bytes;
    for (int i = 0; i < 4; ++i) {
        // Writes the size back one smaller, low byte first, and leaves the samples alone. With
        // frames of four bytes, 10000 would become 9999: 2499 whole frames and three bytes over.
        odd[data + 4 + i] = static_cast<char>(((size - 1) >> (8 * i)) & 0xFF);
    }
    // The chunk's size of 16 is INFO (4), INAM (4), its length (4) and "abc" with its zero (4).
    // The text is a literal of its own because a, b and c are hex digits and would be swallowed by
    // the \x00 before them. The s suffix keeps the embedded zeros.
    const std::string list = "LIST\x10\x00\x00\x00INFOINAM\x04\x00\x00\x00"s + "abc\0"s;

    // After "data", 4 is the size and 8 the first sample, so the burst starts 64 bytes, or 16
    // frames, into the sound. After "fmt ", 16 is the byte rate, set to 65536, which at four bytes
    // a frame would mean 16384 Hz. The appended LIST chunk leaves the RIFF size as it was, and the
    // file must still be read from its headers.
    const std::vector<Row> rows = {
        {"16-bit stereo", plain, true},
        {"8-bit mono at 22.05 kHz",
         encode(folder, "u8.wav", {"-c:a", "pcm_u8", "-ac", "1", "-ar", "22050"}), true},
        {"24-bit (extensible)", encode(folder, "s24.wav", {"-c:a", "pcm_s24le"}), true},
        {"32-bit", encode(folder, "s32.wav", {"-c:a", "pcm_s32le"}), true},
        {"six channels", encode(folder, "six.wav", {"-c:a", "pcm_s16le", "-ac", "6"}), true},
        {"a chunk after the data", written(folder / "list.wav", bytes + list), true},
        {"a data size that is no whole frame", written(folder / "odd.wav", odd), true},
        {"float", encode(folder, "float.wav", {"-c:a", "pcm_f32le"}), false},
        {"cut inside the data", written(folder / "cut.wav", bytes.substr(0, bytes.size() - 1000)),
         false},
        {"a data size of zero",
         written(folder / "zero.wav", patched(bytes, "data", 4, "\0\0\0\0"s)), false},
        {"a digital-interface burst",
         written(folder / "burst.wav", patched(bytes, "data", 8 + 64, "\x72\xF8\x1F\x4E"s)), false},
        {"a byte rate that disagrees",
         written(folder / "rate.wav", patched(bytes, "fmt ", 16, "\x00\x00\x01\x00"s)), false},
        {"a broken file", written(folder / "text.wav", "RIFF, then only text"), false},
    };
    expectFfmpegsFacts(rows);
}

// FFmpeg holds a cover picture as a stream of its own; the files FFmpeg opens measure the same
// with one as without.
TEST(AudioStreamReader, ACoverChangesNothingMeasured) {
    const fs::path folder = test::makeTemporaryFolder("covered");
    const fs::path cover = folder / "cover.jpg";
    test::writeBytes(cover, test::makeImage(folder, "mjpeg"));
    const fs::path flac = encode(folder, "counted.flac", {"-c:a", "flac"});
    // The stream-info block's total samples: the low four bits of byte 21, then bytes 22-25.
    std::string uncounted = contents(flac);
    // Only the low four bits are cleared, since the high four belong to the sample size. A total
    // of zero means "unknown" in FLAC, so the length cannot come from this header.
    uncounted[21] = static_cast<char>(uncounted[21] & 0xF0);
    uncounted.replace(22, 4, 4, '\0');
    // The MP3 is written without its info frame and the FLAC has lost its total, so neither states
    // its number of samples in a header.
    const fs::path sources[] = {
        encode(folder, "plainvbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}),
        encode(folder, "alac.m4a", {"-c:a", "alac"}),
        written(folder / "uncounted.flac", uncounted),
    };
    for (const auto& bare : sources) {
        SCOPED_TRACE(bare.filename().string());
        const fs::path covered = folder / ("covered-" + bare.filename().string());
        // The cover goes into a copy, so the two files differ by their tags alone and can be
        // measured side by side.
        fs::copy_file(bare, covered);
        test::setMutagenTags(covered, {{"picture", cover.string()}}, 3);
        AudioStreamFacts bareFacts;
        AudioStreamFacts coveredFacts;
        const AudioStreamLength bareLength = AudioStreamReader::measure(bare.string(), &bareFacts);
        const AudioStreamLength coveredLength =
            AudioStreamReader::measure(covered.string(), &coveredFacts);
        EXPECT_EQ(coveredLength.frames, bareLength.frames);
        EXPECT_EQ(coveredLength.sampleRate, bareLength.sampleRate);
        EXPECT_EQ(coveredFacts.bitRate, bareFacts.bitRate);
        EXPECT_EQ(coveredFacts.sampleRate, bareFacts.sampleRate);
        const auto reader = AudioStreamReader::open(covered.string());
        EXPECT_EQ(reader->length(), bareLength.frames);
        // Room for 4096 frames of two interleaved channels. Getting samples out shows that the
        // reader decodes the sound and not the picture stream.
        std::vector<float> samples(4096 * 2);
        EXPECT_GT(reader->read(samples.data(), 4096), 0u);
    }
}

// Whichever way the reader takes a file's stream facts, they are the ones FFmpeg measures.
TEST(AVAudioMetadataReader, LengthRateAndStatedBitRateAreWhatFfmpegMeasures) {
    const fs::path folder = test::makeTemporaryFolder("measured");
    const fs::path cover = folder / "cover.jpg";
    test::writeBytes(cover, test::makeImage(folder, "mjpeg") + std::string(600 * 1024, 'x'));
    const fs::path flac = encode(folder, "picture.flac", {"-c:a", "flac"});
    test::setMutagenTags(flac, {{"title", "Pictured"}, {"picture", cover.string()}});
    const fs::path coveredMp3 = encode(folder, "covered.mp3", {"-c:a", "libmp3lame", "-q:a", "2"});
    test::setMutagenTags(coveredMp3, {{"title", "Covered"}, {"picture", cover.string()}}, 3);
    const fs::path m4a = encode(folder, "last.m4a", {"-c:a", "aac"});
    test::setMutagenTags(m4a, {{"title", "Late movie header"}, {"picture", cover.string()}});
    struct Case {
        const char* name;
        fs::path path;
    } const cases[] = {
        {"MP3 of variable rate without an info frame",
         encode(folder, "plainvbr.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"})},
        {"MP3 with ID3v1", encode(folder, "v1.mp3",
                                  {"-c:a", "libmp3lame", "-b:a", "64k", "-write_id3v1", "1",
                                   "-metadata", "title=Tagged"})},
        {"MP3 with an info frame and a cover", coveredMp3},
        {"FLAC with a large picture block", flac},
        {"M4A with the movie header at the end, tagged", m4a},
        {"M4A with the movie header first",
         encode(folder, "first.m4a", {"-c:a", "aac", "-movflags", "+faststart"})},
        {"WAV", encode(folder, "plain.wav", {"-c:a", "pcm_s16le", "-ar", "48000"})},
        {"ADTS AAC", encode(folder, "plain.aac", {"-c:a", "aac"})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AudioStreamFacts facts;
        const AudioStreamLength measured = AudioStreamReader::measure(row.path.string(), &facts);
        const AudioFileMetadata read = AVAudioMetadataReader().read(row.path);
        // The milliseconds are rounded to the nearest, by adding half the rate before dividing. At
        // 44100 Hz, 66 frames (1.497 ms) give 1 and 67 frames (1.519 ms) give 2; cutting off would
        // give 1 for both.
        EXPECT_EQ(read.durationMs,
                  (measured.frames * 1000 + measured.sampleRate / 2) / measured.sampleRate);
        EXPECT_EQ(read.sampleRate, facts.sampleRate);
        // A bit rate of zero from FFmpeg is no figure to hold the reader to, so it is not
        // compared.
        if (facts.bitRate > 0) {
            EXPECT_EQ(read.bitrate, facts.bitRate);
        }
    }
    const std::string song = contents(m4a);
    // A shortened, an empty and a mislabelled file must each raise the reader's own error type,
    // not come back as metadata without a length.
    for (const auto& broken :
         {written(folder / "cut.m4a", song.substr(0, song.size() / 3)),
          written(folder / "empty.wav", ""), written(folder / "text.flac", "only text")}) {
        SCOPED_TRACE(broken.filename().string());
        EXPECT_THROW((void)AVAudioMetadataReader().read(broken), AudioMetadataError);
    }
}

} // namespace
} // namespace vorrata
