/*
 * Exercises tag writing end to end on audio files generated in temporary folders. The results are
 * read back through mutagen, ffprobe, the flac tool and AVAudioMetadataReader, so the writer is
 * not judged by its own code alone. Helpers sort tag keys into managed and unmanaged ones and
 * build file variants; the tests then cover rewrites, dispatch by file name, failures, the check
 * of written values, symbolic links and artwork conversion. Baselines such as the decoded audio
 * hash or the raw bytes have to be captured before the write they are compared with.
 */
#include "media/AudioTagWriter.h"

#include "MediaTestSupport.h"
#include "lib/openssl/Digest.h"
#include "media/AVAudioMetadataReader.h"
#include "media/ArtworkImage.h"
#include "media/TagVerify.h"
#include "media/TagWriteError.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::AudioSpec;
using test::makeAudioFile;

// The mask drops the file type bits and keeps the permissions plus setuid, setgid and sticky. If
// stat fails, the zeroed struct makes this return 0, which cannot equal the 0640 that the rewrite
// test expects.
mode_t modeOf(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

// Keys of the tag entries that a write manages, per tag format as mutagen names them.
bool isManagedKey(const std::string& key) {
    // Built once, on the first call. The split literals matter: a hex escape takes in as many hex
    // digits as follow it, so "\xA9" directly before ART, alb or day would swallow their first
    // letter. Ending the literal there ends the escape.
    static const std::set<std::string> kManaged{"TIT2",
                                                "TPE1",
                                                "TALB",
                                                "TPE2",
                                                "TCOM",
                                                "TCON",
                                                "TDRC",
                                                "TRCK",
                                                "TPOS",
                                                "TYER",
                                                "TDAT",
                                                "TIME",
                                                "TRDA",
                                                "USLT",
                                                "APIC",
                                                "TITLE",
                                                "ARTIST",
                                                "ALBUM",
                                                "ALBUMARTIST",
                                                "COMPOSER",
                                                "GENRE",
                                                "DATE",
                                                "TRACKNUMBER",
                                                "DISCNUMBER",
                                                "LYRICS",
                                                "\xC2\xA9nam",
                                                "\xC2\xA9"
                                                "ART",
                                                "\xC2\xA9"
                                                "alb",
                                                "aART",
                                                "\xC2\xA9wrt",
                                                "\xC2\xA9gen",
                                                "\xC2\xA9"
                                                "day",
                                                "trkn",
                                                "disk",
                                                "\xC2\xA9lyr",
                                                "covr"};
    // The part before the first colon decides, because mutagen appends a description or language
    // to some ID3 keys. "USLT::eng" becomes "USLT" and is managed, while
    // "TXXX:REPLAYGAIN_TRACK_GAIN" becomes "TXXX" and is not. Without a colon, find returns npos
    // and the whole key is kept.
    std::string upper = key.substr(0, key.find(':'));
    for (char& c : upper) {
        // The inner cast is required: toupper is undefined for negative values, which bytes such
        // as 0xC2 give where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Both spellings are needed. A lower-case key such as "title" matches through its upper-case
    // form, while MP4 keys such as "trkn" or "aART" are listed in their own case and match as they
    // stand.
    return kManaged.count(key.substr(0, key.find(':'))) != 0 || kManaged.count(upper) != 0;
}

// The set lets a caller test that a key survived, but not how many values it had.
std::set<std::string> unmanagedKeys(const nlohmann::json& tags) {
    std::set<std::string> keys;
    for (const auto& key : tags["keys"]) {
        if (!isManagedKey(key.get<std::string>())) {
            keys.insert(key.get<std::string>());
        }
    }
    return keys;
}

struct Layout {
    const char* name;
    const char* format;
    bool cover;
    // In makeLayout only 4 has an effect, adding a composer through mutagen; 3 takes the same path
    // as 0.
    int id3Version; // 0: as ffmpeg writes it
    // Meant for m4a rows, since makeLayout writes the remuxed copy under an .m4a name.
    bool moovFirst;
};

fs::path makeLayout(const fs::path& folder, const Layout& layout) {
    // The old title and album are stale values for the rewrite to replace. The ReplayGain and
    // MusicBrainz tags lie outside the managed set, so they show whether a write leaves foreign
    // entries alone.
    auto file = makeAudioFile(folder, "song",
                              AudioSpec()
                                  .format(layout.format)
                                  .seconds(1.2)
                                  .cover(layout.cover)
                                  .tag("title", "Old Title")
                                  .tag("album", "Old Album")
                                  .tag("REPLAYGAIN_TRACK_GAIN", "-3.10 dB")
                                  .tag("MUSICBRAINZ_TRACKID", "abc-123"));
    if (layout.id3Version == 4) {
        test::setMutagenTags(file, {{"composer", "Old Composer"}}, 4);
    }
    if (layout.moovFirst) {
        // ffmpeg cannot write onto its own input, so the copy goes to a second file that is then
        // renamed over the first, and the returned path stays the same. With +faststart the moov
        // box precedes the media data, so a change in tag size shifts the audio and the absolute
        // chunk offsets in moov have to follow.
        auto remuxed = folder / "remuxed.m4a";
        auto result =
            test::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", file.string(), "-c",
                              "copy", "-movflags", "+faststart", remuxed.string()});
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and do
        // not compile in a function that returns a path.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        fs::rename(remuxed, file);
    }
    return file;
}

TEST(AudioTagWriter, RewritesEachLayoutSoOtherReadersAgreeAndTheAudioIsUntouched) {
    // The rows vary the container, whether a picture already exists, the ID3 version and the
    // position of moov, as these decide what a write has to replace or move.
    const Layout layouts[] = {
        {"flac with a cover", "flac", true, 0, false},
        {"flac without pictures", "flac", false, 0, false},
        {"mp3 with ID3v2.3", "mp3", true, 3, false},
        {"mp3 with ID3v2.4", "mp3", false, 4, false},
        {"m4a, moov after the media data", "m4a", true, 0, false},
        {"m4a, moov first", "m4a", false, 0, true},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto folder = test::makeTemporaryFolder();
        auto file = makeLayout(folder, layout);
        // A mode that a newly created file would not usually get, so a replacement that failed to
        // take over the old mode shows up at the modeOf check.
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        // Hashes the decoded samples rather than the file, whose bytes are bound to change with
        // the tags.
        const std::string audioBefore = test::decodedAudioMd5(file);
        const auto otherKeys = unmanagedKeys(test::mutagenTags(file));
        const std::string png = test::makeImage(folder, "png");

        // Accented letters test the text encoding, the trailing space tests that storing does not
        // trim, and the newline tests lyrics of several lines. The numbers are compared as strings
        // below, because that is how mutagenTags returns them.
        TagFields fields{.title = "Néw Títle",
                         .artist = "Ärtist",
                         .album = "Album with a trailing space ",
                         .albumArtist = "Various",
                         .composer = "Comp Oser",
                         .genre = "Synth-pop",
                         .year = 1999,
                         .trackNumber = 7,
                         .discNumber = 2,
                         .lyrics = "new\nlyrics",
                         .artwork = png};
        ASSERT_NO_THROW(AudioTagWriter().write(fields, file));

        EXPECT_EQ(test::decodedAudioMd5(file), audioBefore);
        auto tags = test::mutagenTags(file);
        EXPECT_EQ(tags["title"], "Néw Títle");
        EXPECT_EQ(tags["artist"], "Ärtist");
        EXPECT_EQ(tags["album"], "Album with a trailing space ");
        EXPECT_EQ(tags["albumartist"], "Various");
        EXPECT_EQ(tags["composer"], "Comp Oser");
        EXPECT_EQ(tags["genre"], "Synth-pop");
        EXPECT_EQ(tags["date"], "1999");
        EXPECT_EQ(tags["track"], "7");
        EXPECT_EQ(tags["disc"], "2");
        EXPECT_EQ(tags["lyrics"], "new\nlyrics");
        // One picture is expected even where the layout began with a cover, so new artwork
        // replaces the old instead of joining it. ASSERT also stops the test before the lines
        // below index an empty array.
        ASSERT_EQ(tags["pictures"].size(), 1u);
        EXPECT_EQ(tags["pictures"][0]["mime"], "image/png");
        EXPECT_EQ(tags["pictures"][0]["md5"], md5Hex(png));
        // A one-way check: keys that were there before must remain, while additional unmanaged
        // keys would pass.
        for (const auto& key : otherKeys) {
            EXPECT_TRUE(unmanagedKeys(tags).count(key)) << "lost " << key;
        }
        EXPECT_EQ(test::ffprobeTitle(file), "Néw Títle");
        // The std::string wrapper makes this compare text; == on two char pointers would compare
        // addresses.
        if (std::string(layout.format) == "flac") {
            // The flac tool decodes the entire stream, so it notices damage to blocks or frames
            // that a tag reader could skip over.
            auto check = test::runProcess({"flac", "--test", "--silent", file.string()});
            EXPECT_EQ(check.exitCode, 0) << check.output;
        }
        EXPECT_EQ(modeOf(file), 0640u);
        EXPECT_TRUE(test::temporaryLeftovers(folder).empty());

        // A second write without lyrics or artwork keeps both and clears what it leaves out.
        ASSERT_NO_THROW(AudioTagWriter().write(TagFields{.title = "Second"}, file));
        // The earlier snapshot describes the first write, so the tags have to be read again.
        tags = test::mutagenTags(file);
        EXPECT_EQ(tags["title"], "Second");
        EXPECT_TRUE(tags["album"].is_null());
        EXPECT_TRUE(tags["date"].is_null());
        EXPECT_EQ(tags["lyrics"], "new\nlyrics");
        EXPECT_EQ(tags["pictures"].size(), 1u);
        EXPECT_EQ(test::decodedAudioMd5(file), audioBefore);
        auto read = AVAudioMetadataReader().read(file);
        EXPECT_EQ(read.title, "Second");
        // ID3 can hold a year in more than one frame, such as TYER in v2.3 and TDRC in v2.4. One
        // left behind would make the reader report a year that the second write had cleared.
        EXPECT_EQ(read.year, std::nullopt) << "an old year frame must not survive";
    }
}

TEST(AudioTagWriter, DispatchesByExtension) {
    auto folder = test::makeTemporaryFolder();
    // Generated under its ordinary name and then renamed, so the upper-case extension is the one
    // unusual thing about the file.
    auto mp3 = makeAudioFile(folder, "upper", AudioSpec().format("mp3"));
    auto upper = folder / "Song.MP3";
    fs::rename(mp3, upper);
    AudioTagWriter().write(TagFields{.title = "Shouted"}, upper);
    EXPECT_EQ(AVAudioMetadataReader().read(upper).title, "Shouted");

    // These two formats are accepted but left alone: write returns without an error and without
    // changing the file.
    for (const char* format : {"wav", "aac"}) {
        SCOPED_TRACE(format);
        auto file = makeAudioFile(folder, "untouched", AudioSpec().format(format));
        // The second entry is the modification time. Its odd nanosecond part serves as a marker,
        // which needs a file system that stores timestamps that finely.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        const std::string before = test::readBytes(file);
        AudioTagWriter().write(TagFields{.title = "ignored"}, file);
        EXPECT_EQ(test::readBytes(file), before);
        struct stat info {};
        ::stat(file.c_str(), &info);
        // Equal bytes would not reveal a file rewritten with the same content; a lost nanosecond
        // marker does.
        EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    }

    // The extension column is the text expected in the error: no dot, the case used in the name,
    // and empty when the name has no extension or ends in a dot.
    struct Row {
        const char* name;
        const char* extension;
    } unsupported[] = {
        {"Song.ogg", "ogg"}, {"Song.OGG", "OGG"}, {"Song", ""}, {"Song.mp4", "mp4"}, {"Song.", ""}};
    for (const auto& row : unsupported) {
        SCOPED_TRACE(row.name);
        try {
            // None of these files exists, so the expected error also shows that the name is judged
            // before the file is opened.
            AudioTagWriter().write(TagFields{}, folder / row.name);
            ADD_FAILURE() << "no error";
        } catch (const TagWriteError& error) {
            EXPECT_EQ(error, TagWriteError(TagWriteError::Case::UnsupportedFormat, row.extension));
        }
    }
    EXPECT_STREQ(TagWriteError(TagWriteError::Case::UnsupportedFormat, "ogg").what(),
                 "unsupportedFormat(\"ogg\")");
    EXPECT_TRUE(test::temporaryLeftovers(folder).empty());

    // The last extension decides, whatever its case, so "e.mp3.part" below is refused. These are
    // bare names with no file behind them.
    for (const char* name : {"a.mp3", "b.M4A", "c.Flac"}) {
        EXPECT_TRUE(AudioTagWriter::supports(name)) << name;
    }
    // wav and aac count as unsupported here although write passes over them silently, so a false
    // result does not mean that write would throw.
    for (const char* name : {"a.wav", "b.aac", "c.mp4", "d", "e.mp3.part"}) {
        EXPECT_FALSE(AudioTagWriter::supports(name)) << name;
    }
    // The match is case-sensitive and covers a whole folder name: "iTunes Media" and
    // "Media.localized" count, "itunes media" and "iTunes Media.bak" do not.
    EXPECT_TRUE(ManagedMusicLibrary::contains("/home/u/Music/iTunes/iTunes Media/Music/a/b.m4a"));
    EXPECT_TRUE(ManagedMusicLibrary::contains("/Volumes/x/Media.localized/a.mp3"));
    EXPECT_FALSE(ManagedMusicLibrary::contains("/home/u/Music/itunes media/a.mp3"));
    EXPECT_FALSE(ManagedMusicLibrary::contains("/home/u/Music/iTunes Media.bak/a.mp3"));
}

TEST(AudioTagWriter, FailedWritesLeaveTheFileAsItWas) {
    auto folder = test::makeTemporaryFolder();
    struct Row {
        const char* name;
        std::string bytes;
        std::string error; // printed form of the TagWriteError, or "reader" for a read failure
    } rows[] = {
        {"noise.mp3", std::string(5000, '\x41'), "reader"},
        {"empty.flac", "fLaC", "malformedFile(\"not flac\")"},
        {"zero.m4a", "", "reader"},
    };
    {
        // An MP4 without a single sample: it parses, but holds nothing to play, so the reader
        // refuses it like any other file that is not a song.
        auto result = test::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                        "-i", "sine=d=1", "-t", "0", "-c:a", "aac",
                                        (folder / "zero.m4a").string()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // These bytes exist only once ffmpeg has run, so the third row is completed here, before
        // the loop uses it.
        rows[2].bytes = test::readBytes(folder / "zero.m4a");
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto file = folder / row.name;
        test::writeBytes(file, row.bytes);
        try {
            AudioTagWriter().write(TagFields{.title = "never lands"}, file);
            ADD_FAILURE() << "no error";
        } catch (const TagWriteError& error) {
            // The two handlers guard each other: a "reader" row that meets a TagWriteError fails
            // here on the printed text, and a row expecting a TagWriteError fails in the handler
            // below.
            EXPECT_EQ(error.what(), row.error);
        } catch (const AudioMetadataError& error) {
            EXPECT_EQ(row.error, "reader");
            // The write's hidden copy is what was read back; the text names the file.
            const std::string said = error.what();
            EXPECT_NE(said.find(file.string()), std::string::npos) << said;
            EXPECT_EQ(said.find(".vr-"), std::string::npos) << said;
        }
        EXPECT_EQ(test::readBytes(file), row.bytes);
        // The hidden copy has to be removed on the failure path too, not just after a successful
        // write.
        EXPECT_TRUE(test::temporaryLeftovers(folder).empty());
    }
    // The extension is supported, so dispatch succeeds and the failure comes from the file system,
    // as a std::system_error instead of a TagWriteError.
    EXPECT_THROW(AudioTagWriter().write(TagFields{}, folder / "missing.mp3"), std::system_error);
}

TEST(AudioTagWriter, VerifyComparesValuesTheWayTheReaderReadsThem) {
    auto folder = test::makeTemporaryFolder();
    auto file = makeAudioFile(
        folder, "plain", AudioSpec().format("mp3").tag("title", "Title").tag("album", "Album"));
    // Here the accent is a plain e followed by U+0301 (CC 81), while the row below uses the single
    // character U+00E9 (C3 A9). The bytes differ but the text is equivalent, so a bytewise
    // comparison would report a false mismatch.
    auto decomposed =
        makeAudioFile(folder, "nfd", AudioSpec().format("flac").tag("title", "Ame\xCC\x81lie"));
    // Rows check fields against files that stay unchanged throughout the loop. In the blank row "
    // " trims to nothing and is therefore not compared, so it passes although the file holds
    // "Title".
    struct Row {
        const char* name;
        fs::path file;
        TagFields fields;
        const char* mismatch; // nullptr: the check passes
    } rows[] = {
        {"same title", file, {.title = "Title"}, nullptr},
        {"trailing spaces are trimmed on both sides", file, {.title = "Title  "}, nullptr},
        {"a blank value cannot come back", file, {.title = "   "}, nullptr},
        {"absent and empty values are not compared",
         file,
         {.title = "", .artist = std::nullopt},
         nullptr},
        {"precomposed equals decomposed", decomposed, {.title = "Am\xC3\xA9lie"}, nullptr},
        {"different title", file, {.title = "Other"}, "title mismatch: wrote Other, read Title"},
        {"artist missing", file, {.artist = "Someone"}, "artist mismatch: wrote Someone, read nil"},
        {"title reported before album",
         file,
         {.title = "X", .album = "Y"},
         "title mismatch: wrote X, read Title"},
        {"case matters", file, {.album = "ALBUM"}, "album mismatch: wrote ALBUM, read Album"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.mismatch == nullptr) {
            EXPECT_NO_THROW(verifyWrittenTags(row.file, row.fields));
            continue;
        }
        try {
            verifyWrittenTags(row.file, row.fields);
            ADD_FAILURE() << "no error";
        } catch (const TagWriteError& error) {
            // One message is expected even when several fields differ: with title X and album Y
            // both wrong, the title is named. An absent value is printed as nil.
            EXPECT_EQ(error, TagWriteError(TagWriteError::Case::VerificationFailed, row.mismatch));
        }
    }

    // A title with a trailing space is written as given and passes its own check.
    ASSERT_NO_THROW(AudioTagWriter().write(TagFields{.title = "Spaced "}, file));
    // Done after the table, whose rows rely on the old title. mutagen shows the stored text with
    // its space, whereas the check inside the write compares trimmed values.
    EXPECT_EQ(test::mutagenTags(file)["title"], "Spaced ");
}

TEST(AudioTagWriter, WritesThroughASymbolicLink) {
    // Separate folders for target and link, so a temporary file left beside either one is noticed.
    auto real = test::makeTemporaryFolder();
    auto links = test::makeTemporaryFolder();
    auto file = makeAudioFile(real, "target", AudioSpec().format("flac"));
    auto link = links / "link.flac";
    fs::create_symlink(file, link);

    AudioTagWriter().write(TagFields{.title = "Through"}, link);

    // Renaming a finished copy onto the link's own path would turn the link into a regular file
    // and leave the target with its old tags.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), file);
    EXPECT_EQ(test::mutagenTags(file)["title"], "Through");
    EXPECT_TRUE(test::temporaryLeftovers(real).empty());
    EXPECT_TRUE(test::temporaryLeftovers(links).empty());
}

TEST(ArtworkImage, OtherImageTypesBecomeJpeg) {
    auto folder = test::makeTemporaryFolder();
    const std::string png = test::makeImage(folder, "png");
    const std::string jpeg = test::makeImage(folder, "mjpeg");
    // PNG and JPEG input must come back byte for byte, since encoding it again would cost time
    // and, for JPEG, quality.
    EXPECT_EQ(ArtworkImage::prepare(png).bytes, png);
    EXPECT_TRUE(ArtworkImage::prepare(png).isPng);
    EXPECT_EQ(ArtworkImage::prepare(jpeg).bytes, jpeg);
    EXPECT_FALSE(ArtworkImage::prepare(jpeg).isPng);

    for (const char* codec : {"bmp", "webp", "gif"}) {
        SCOPED_TRACE(codec);
        auto image = ArtworkImage::prepare(test::makeImage(folder, codec));
        EXPECT_FALSE(image.isPng);
        auto decoded = folder / (std::string("converted-") + codec + ".jpg");
        test::writeBytes(decoded, image.bytes);
        auto probe = test::runProcess({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=codec_name,width,height", "-of",
                                       "default=noprint_wrappers=1", decoded.string()});
        // Comparing the whole output fixes the codec and the size, and also that there is a single
        // stream, because a second one would add lines.
        EXPECT_EQ(probe.output, "codec_name=mjpeg\nwidth=48\nheight=32\n");
    }
    try {
        (void)ArtworkImage::prepare("definitely not an image");
        ADD_FAILURE() << "no error";
    } catch (const TagWriteError& error) {
        EXPECT_EQ(error.text(), "unreadable artwork");
    }

    // Embedded through a real write, the converted picture is labelled as what it is.
    auto file = makeAudioFile(folder, "bmpcover", AudioSpec().format("m4a"));
    AudioTagWriter().write(TagFields{.title = "Cover", .artwork = test::makeImage(folder, "bmp")},
                           file);
    auto tags = test::mutagenTags(file);
    ASSERT_EQ(tags["pictures"].size(), 1u);
    // 13 is the MP4 data type for JPEG, so the label has to follow the converted bytes and not the
    // BMP that was passed in.
    EXPECT_EQ(tags["pictures"][0]["type"], 13);
    // The head is hex text, so six digits cover the three bytes FF D8 FF that open a JPEG.
    EXPECT_EQ(tags["pictures"][0]["head"].get<std::string>().substr(0, 6), "ffd8ff");
}

} // namespace
} // namespace vorrata
