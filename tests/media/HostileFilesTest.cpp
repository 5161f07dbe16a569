// Files made to hurt: each one runs through the three ways a music file is met (the tag
// reader, the tag writer and the library scan), and none of them may crash, hang, or take
// anything but that file down.
#include "MediaTestSupport.h"
#include "lib/openssl/Digest.h"
#include "base/Log.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"
#include "media/LibraryScanner.h"
#include "media/TagWriteError.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <future>
#include <random>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

using test::be32;
using test::mp4Atom;
using test::nestedMp4Atoms;

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::AudioSpec;
using test::makeAudioFile;

// Far deeper than any stack holds when each level is one call.
constexpr size_t kDeep = 500000;

// Seeding the generator with a fixed number gives the same bytes on each run, so a failing junk
// file can be made again. The cast keeps the low eight bits of each draw.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Splits a size into four groups of seven bits, highest first, which keeps the top bit of each
// byte clear: 300 is 2 * 128 + 44 and becomes 00 00 02 2C. Bits above the 28th are lost, so sizes
// must stay below 256 MiB.
std::string synchsafe(size_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

// An ID3v2.2 frame has a three-letter id, a three-byte big-endian size and no flags. Dropping the
// top byte of the 32-bit size gives those three bytes, so a body must stay under 16 MiB.
std::string v22Frame(const std::string& id, const std::string& body) {
    return id + be32(body.size()).substr(1) + body;
}

// The audio of an MP3 made by ffmpeg, without the tag ffmpeg puts in front.
std::string mp3Audio(const fs::path& scratch) {
    const std::string bytes =
        test::readBytes(makeAudioFile(scratch, "plain", AudioSpec().format("mp3")));
    // With no tag in front there is nothing to cut.
    if (bytes.compare(0, 3, "ID3") != 0) {
        return bytes;
    }
    // Going through unsigned char matters where char is signed: a byte above 0x7F would otherwise
    // widen to a huge offset.
    auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(bytes[i])); };
    // The size in bytes 6 to 9 is synchsafe and leaves out the ten-byte header: 00 00 02 2C stands
    // for 300, so the audio starts at 310.
    return bytes.substr(10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)));
}

const std::string kLyrics = "words\nof a song";

// Tags asks for a read that returns a length above zero, Unreadable for an AudioMetadataError.
enum class Read { Tags, Unreadable };
// LeftAsItWas is a write that returns normally yet changes no byte; Refused is one that throws,
// and there too a regular file must keep its bytes.
enum class Write { Written, LeftAsItWas, Refused };
// Unreadable and NotListed both leave the good song alone in the result; they differ in whether
// the scan counts the file as unreadable.
enum class Scan { Song, Unreadable, NotListed };

// One hostile file with the outcome expected of each step. The file has to be made inside `music`,
// as that is the folder scanned.
struct Row {
    const char* name;
    // Makes the file in the music folder; `scratch` is for anything else.
    std::function<fs::path(const fs::path& music, const fs::path& scratch)> make;
    Read read;
    Write write;
    Scan scan;
    // Further checks once the file has been written.
    std::function<void(const fs::path& file)> afterWrite = {};
    // The frame the write drops for want of a form it could be written in.
    const char* droppedFrame = nullptr;
};

std::vector<Row> rows() {
    // The picture exists only once `make` has run, long after this function returned. Both lambdas
    // of the ID3v2.2 row hold the pointer, so the later check compares with the very bytes put in
    // the tag.
    auto picture = std::make_shared<std::string>();
    return {
        {"MP4 tracks nested half a million deep inside moov",
         [](const fs::path& music, const fs::path&) {
             auto file = music / "deep-moov.m4a";
             test::writeBytes(
                 file, mp4Atom("ftyp", "M4A \0\0\0\0"s) +
                           mp4Atom("moov", nestedMp4Atoms("trak", kDeep, mp4Atom("free", ""))) +
                           mp4Atom("mdat", std::string(64, 'x')));
             return file;
         },
         Read::Unreadable, Write::Refused, Scan::Unreadable},
        {"MP4 atoms nested half a million deep after a real file's audio",
         [](const fs::path& music, const fs::path& scratch) {
             // Made in the scratch folder, so that the scan of the music folder meets only the
             // copy with the nested tail.
             auto real = makeAudioFile(scratch, "real", AudioSpec().format("m4a"));
             auto file = music / "deep-tail.m4a";
             test::writeBytes(file, test::readBytes(real) +
                                        nestedMp4Atoms("trak", kDeep, mp4Atom("free", "")));
             return file;
         },
         Read::Unreadable, Write::Refused, Scan::Unreadable},
        {"ID3v2.2 tag with a picture and lyrics",
         [picture](const fs::path& music, const fs::path& scratch) {
             *picture = test::makeImage(scratch, "mjpeg");
             // The s suffix keeps the zero bytes, at which a plain literal would end. The TSI
             // literal is split because "\04096" would be read as the octal escape \040 followed
             // by "96".
             const std::string tag = v22Frame("TT2", "\0Old Title"s) +
                                     v22Frame("TP1", "\0Old Artist"s) +
                                     v22Frame("PIC", "\0JPG\x03\0"s + *picture) +
                                     v22Frame("ULT", "\0eng\0"s + kLyrics) +
                                     v22Frame("TSI", "\0"
                                                     "4096"s);
             auto file = music / "v22.mp3";
             test::writeBytes(file,
                              "ID3\x02\0\0"s + synchsafe(tag.size()) + tag + mp3Audio(scratch));
             return file;
         },
         Read::Tags, Write::Written, Scan::Song,
         [picture](const fs::path& file) {
             // The write gave a title and nothing else, so lyrics and picture must have been
             // carried over from the old tag.
             AudioFileMetadata read = AVAudioMetadataReader().read(file);
             EXPECT_EQ(read.lyrics, kLyrics);
             ASSERT_TRUE(read.artwork);
             // Comparing digests keeps a failure message short, where the images themselves would
             // fill it with binary data.
             EXPECT_EQ(md5Hex(*read.artwork), md5Hex(*picture));
             // Mutagen is a separate implementation, so an error shared by this project's reader
             // and writer would still show here.
             auto oracle = test::mutagenTags(file);
             ASSERT_EQ(oracle["pictures"].size(), 1u);
             EXPECT_EQ(oracle["pictures"][0]["mime"], "image/jpeg");
             EXPECT_EQ(oracle["lyrics"], kLyrics);
             EXPECT_EQ(oracle["artist"], nullptr); // not given, so cleared
         },
         "TSI"},
        {"FIFO named y.mp3",
         [](const fs::path& music, const fs::path&) {
             auto file = music / "y.mp3";
             // Opening a FIFO for reading blocks until something opens it for writing, so a step
             // that opens this file without checking its kind would wait for good.
             if (::mkfifo(file.c_str(), 0644) != 0) {
                 throw std::system_error(errno, std::generic_category(), "mkfifo");
             }
             return file;
         },
         Read::Unreadable, Write::Refused, Scan::NotListed},
        // Junk is no song: no audio stream, or no frame the decoder can play.
        {"1 MiB of random bytes named .mp3",
         [](const fs::path& music, const fs::path&) {
             auto file = music / "junk.mp3";
             test::writeBytes(file, randomBytes(1 << 20, 1));
             return file;
         },
         Read::Unreadable, Write::Refused, Scan::Unreadable},
        {"random bytes named .aac",
         [](const fs::path& music, const fs::path&) {
             auto file = music / "junk.aac";
             test::writeBytes(file, randomBytes(256 << 10, 2));
             return file;
         },
         Read::Unreadable, Write::LeftAsItWas, Scan::Unreadable},
    };
}

// A failed stat counts as not regular. The test asks this before it reads a file's bytes itself,
// since reading the FIFO would block the test.
bool isRegular(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs `step`, failing the test instead of hanging when it blocks: a FIFO's reader is then
// let go by opening the FIFO for writing and closing it again.
void withinTime(const char* what, const fs::path& file, const std::function<void()>& step) {
    // A trace does not cross threads, so the step's failures name their row and step here.
    const std::string trace = std::string(what) + " of " + file.filename().string();
    // The async policy forces a thread of its own; a deferred task would never report a timeout
    // and would run inside get(). Capturing by reference works because get() waits for the step
    // before this function returns.
    auto done = std::async(std::launch::async, [&] {
        SCOPED_TRACE(trace);
        step();
    });
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << what << " hangs on " << file;
        // Repeated until the step ends, since it may open the file more than once and block again.
        while (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
            // On Linux a FIFO opened for both reading and writing needs no peer, so this cannot
            // block in turn. It counts as a writer and so releases the waiting reader, which sees
            // the end of the file after the close.
            int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Rethrows on the test's thread whatever the step threw, so an unexpected exception fails the
    // test.
    done.get();
}

// Each row gets a fresh folder and goes through read, scan and write in that order. The write
// comes last because it may change the file, and the first two need it as it was made.
TEST(HostileFiles, NoneCrashesHangsOrPassesForASongWhereItIsNone) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const fs::path folder = test::makeTemporaryFolder("hostile");
        const fs::path music = folder / "music";
        fs::create_directories(music);
        // A good song beside the hostile file must come through every scan.
        makeAudioFile(music, "good", AudioSpec().format("flac").tag("title", "Good"));
        const fs::path file = row.make(music, folder);
        const std::string before = isRegular(file) ? test::readBytes(file) : std::string();

        withinTime("read", file, [&] {
            if (row.read == Read::Tags) {
                AudioFileMetadata read = AVAudioMetadataReader().read(file);
                EXPECT_GT(read.durationMs, 0);
            } else {
                EXPECT_THROW((void)AVAudioMetadataReader().read(file), AudioMetadataError);
            }
        });

        withinTime("scan", file, [&] {
            ScanResult result =
                LibraryScanner(AVAudioMetadataReader(), folder / "art").scan({music});
            // Two songs are the good one and the hostile one; one song is the good one alone.
            ASSERT_EQ(result.songs.size(), row.scan == Scan::Song ? 2u : 1u);
            EXPECT_TRUE(std::any_of(result.songs.begin(), result.songs.end(),
                                    [](const ScannedSong& song) { return song.title == "Good"; }));
            EXPECT_EQ(result.unreadableCount, row.scan == Scan::Unreadable ? 1 : 0);
        });

        LogCapture capture;
        withinTime("write", file, [&] {
            // Only the title is given. That clears an old artist but keeps old lyrics and artwork,
            // which the ID3v2.2 row checks afterwards.
            const TagFields fields{.title = "Hostile"};
            bool written = false;
            try {
                // These three exception types count as a refusal. Any other leaves the step and
                // surfaces when withinTime collects the result.
                AudioTagWriter().write(fields, file);
                written = true;
            } catch (const TagWriteError& error) {
                EXPECT_EQ(row.write, Write::Refused) << error.what();
            } catch (const AudioMetadataError& error) {
                EXPECT_EQ(row.write, Write::Refused) << error.what();
            } catch (const std::system_error& error) {
                EXPECT_EQ(row.write, Write::Refused) << error.what();
            }
            // A file left as it was still expects `written` to be true, because the call returned
            // without an error.
            EXPECT_EQ(written, row.write != Write::Refused);
            if (row.write == Write::Written) {
                EXPECT_EQ(AVAudioMetadataReader().read(file).title, "Hostile");
            } else if (isRegular(file)) {
                // EXPECT_EQ would print both files on a mismatch, and some of them are megabytes
                // long.
                EXPECT_TRUE(test::readBytes(file) == before) << "the file changed";
            }
            // Holds after a refusal too: a write that gives up must remove its temporary copy.
            EXPECT_TRUE(test::temporaryLeftovers(music).empty());
        });
        std::vector<std::string> dropped;
        for (const std::string& line : capture.lines()) {
            if (line.starts_with("[ID3TagWriter]")) {
                dropped.push_back(line);
            }
        }
        std::vector<std::string> expectedDrops;
        if (row.droppedFrame) {
            expectedDrops.push_back("[ID3TagWriter] dropped ID3v2.2 frame "s + row.droppedFrame +
                                    " of " + file.string() + ": it has no ID3v2.4 form");
        }
        // Comparing whole lists also catches a drop that was logged twice, or one in a row that
        // expects none.
        EXPECT_EQ(dropped, expectedDrops);
        if (row.afterWrite && row.write == Write::Written) {
            row.afterWrite(file);
        }
    }
}

} // namespace
} // namespace vorrata
