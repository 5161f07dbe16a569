/*
 * Checks how edits stored in song rows reach the audio files' own tags, using a real database,
 * real audio files and, underneath, the real tag writer. A test inserts a row with pendingTagWrite
 * set to 1, perhaps changes more columns, and calls writePendingTags. A run that succeeds writes
 * the file, stores its new size and time in the row and clears the flag. Results are read back
 * from the file, the row, the log and the returned report. Where timing matters, a wrapping writer
 * counts the calls and lets a test act just before a file is written.
 */
#include "media/TagWriteQueue.h"

#include "MediaTestSupport.h"
#include "base/FileTime.h"
#include "base/Log.h"
#include "database/DesktopLibraryWriter.h"
#include "database/SqlSteps.h"
#include "lib/openssl/Digest.h"
#include "lib/sqlite/SqliteError.h"
#include "media/AudioTagWriter.h"
#include "media/TagWriteError.h"
#include "support/AudioFixture.h"
#include "support/LockedFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <system_error>
#include <thread>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::AudioSpec;
using test::makeAudioFile;

// A real library file, with songs added the way a scan and an edit leave them.
class Library {
public:
    // The members are initialised in the order they are declared, so the folder exists before the
    // database path is built from it. The writer is made last because it opens that path.
    Library() : mFolder(test::makeTemporaryFolder()), mPath((mFolder / "library.db").string()) {
        mWriter = std::make_unique<DesktopLibraryWriter>(mPath);
    }

    const fs::path& folder() const { return mFolder; }
    const std::string& path() const { return mPath; }
    DesktopLibraryWriter& writer() { return *mWriter; }

    void exec(const std::string& sql) {
        mWriter->write([&](WriteTransaction& tx) { tx.exec(sql); });
    }

    // A scanned song whose row was then edited to `title` and flagged.
    void addFlaggedSong(const std::string& id, const fs::path& file, const std::string& title) {
        // The size and time are those of the file at this moment, so later changes to the file
        // leave the row behind. A file that does not exist gives no stamp, and the row is still
        // added with both columns null.
        const auto stamp = readFileStamp(file);
        mWriter->write([&](WriteTransaction& tx) {
            SqlSteps::run(tx,
                          "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId,"
                          " durationMs, filePath, fileSize, lastModified, pendingTagWrite)"
                          " VALUES (?, ?, 'Artist', 'Album', 'al', 'ar', 1000, ?, ?, ?, 1)",
                          id, title, file.string(),
                          stamp ? std::optional(stamp->sizeBytes) : std::nullopt,
                          stamp ? std::optional(stamp->modifiedMs) : std::nullopt);
        });
    }

    // The column name is pasted into the SQL, as a name cannot be bound, so it must be a literal
    // from a test; the id is bound. An empty optional stands for a null, such as the loudnessSize
    // of a song never measured.
    std::optional<int64_t> number(const std::string& id, const std::string& column) {
        return mWriter->read([&](ReadTransaction& tx) {
            return SqlSteps::first<int64_t>(tx, "SELECT " + column + " FROM songs WHERE id = ?",
                                            id);
        });
    }

    // An empty optional is not equal to 1, so a null counts as not flagged.
    bool flagged(const std::string& id) { return number(id, "pendingTagWrite") == 1; }

private:
    fs::path mFolder;
    std::string mPath;
    std::unique_ptr<DesktopLibraryWriter> mWriter;
};

// The real writer, with a hook that runs just before each write and a record of overlaps.
class ObservedTagWriter final : public AudioTagWriting {
public:
    // Gets the number of the call, counted from 1 over the writer's whole life and not per run. It
    // runs on the writing thread, before the file is touched.
    std::function<void(int call)> beforeWrite;
    // Keeps each write open longer, so that writes from several threads would overlap if nothing
    // held them apart.
    std::chrono::milliseconds pause{0};

    void write(const TagFields& fields, const fs::path& path) const override {
        const int call = ++mCalls;
        const int inFlight = ++mInFlight;
        int seen = mMostInFlight.load();
        // Raises the recorded maximum without a lock. A failed exchange reloads `seen`, so the
        // loop ends once this thread has stored its count or another has stored one at least as
        // high.
        while (inFlight > seen && !mMostInFlight.compare_exchange_weak(seen, inFlight)) {
        }
        // The hook runs with this write already counted as in flight, so a write started from
        // inside the hook would be recorded as two at once.
        if (beforeWrite) {
            beforeWrite(call);
        }
        std::this_thread::sleep_for(pause);
        try {
            AudioTagWriter().write(fields, path);
        } catch (...) {
            // The count has to fall on failure too, or later writes would look like overlaps. The
            // error goes on to the queue, which has to see it.
            --mInFlight;
            throw;
        }
        --mInFlight;
    }

    int calls() const { return mCalls; }
    int mostInFlight() const { return mMostInFlight; }

private:
    // Mutable because the interface's `write` is const, and atomic because several threads may
    // share one writer.
    mutable std::atomic<int> mCalls{0};
    mutable std::atomic<int> mInFlight{0};
    mutable std::atomic<int> mMostInFlight{0};
};

// Runs the same edit through three formats, since each stores its tags in its own way.
TEST(TagWriteQueue, AnEditInTheDatabaseBecomesTheFilesTags) {
    for (const char* format : {"mp3", "flac", "m4a"}) {
        SCOPED_TRACE(format);
        Library library;
        auto file = makeAudioFile(library.folder(), "song",
                                  AudioSpec().format(format).tag("title", "Scanned Title"));
        library.addFlaggedSong("s1", file, "Edited Title");
        // The flag set at insertion is left alone here, so the one run has to carry these columns
        // as well as the title.
        library.exec("UPDATE songs SET artistName = 'Edited Artist', albumName = 'Edited Album',"
                     " albumArtist = 'Band', composer = 'Writer', genre = 'Folk', year = 2001,"
                     " trackNumber = 4, discNumber = 2, lyrics = 'la la' WHERE id = 's1'");

        TagWriteQueue queue;
        ASSERT_NO_THROW(queue.writePendingTags(library.writer(), AudioTagWriter()));

        // The title is read with ffprobe and the rest with mutagen, so the result does not rest on
        // the program's own tag reader. Numbers come back as text: year 2001 as "2001".
        EXPECT_EQ(test::ffprobeTitle(file), "Edited Title");
        auto tags = test::mutagenTags(file);
        EXPECT_EQ(tags["artist"], "Edited Artist");
        EXPECT_EQ(tags["album"], "Edited Album");
        EXPECT_EQ(tags["albumartist"], "Band");
        EXPECT_EQ(tags["composer"], "Writer");
        EXPECT_EQ(tags["genre"], "Folk");
        EXPECT_EQ(tags["date"], "2001");
        EXPECT_EQ(tags["track"], "4");
        EXPECT_EQ(tags["disc"], "2");
        EXPECT_EQ(tags["lyrics"], "la la");
        EXPECT_FALSE(library.flagged("s1"));
        // Stamped as a scan stamps, so the next scan sees an unchanged file.
        auto stamp = readFileStamp(file);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(library.number("s1", "fileSize"), stamp->sizeBytes);
        EXPECT_EQ(library.number("s1", "lastModified"), stamp->modifiedMs);
        // No temporary copy may stay beside the song after a successful write.
        EXPECT_TRUE(test::temporaryLeftovers(library.folder()).empty());
    }
}

TEST(TagWriteQueue, ArtworkComesFromTheArtPathWhenItCanBeRead) {
    struct Case {
        const char* name;
        bool artExists;
    };
    for (const Case& c : {Case{"art file present", true}, Case{"art file gone", false}}) {
        SCOPED_TRACE(c.name);
        Library library;
        auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("mp3").cover());
        // Taken before the run, since the file may be rewritten with another picture.
        const auto oldPicture = test::mutagenTags(file)["pictures"][0]["md5"];
        const auto artPath = library.folder() / "cover.png";
        const std::string png = test::makeImage(library.folder(), "png");
        if (c.artExists) {
            test::writeBytes(artPath, png);
        }
        library.addFlaggedSong("s1", file, "With Art");
        // The path is stored in both cases; when the art is "gone" it simply leads to no file.
        library.exec("UPDATE songs SET albumArtPath = '" + artPath.string() + "'");

        TagWriteQueue().writePendingTags(library.writer(), AudioTagWriter());

        EXPECT_EQ(test::ffprobeTitle(file), "With Art");
        auto pictures = test::mutagenTags(file)["pictures"];
        ASSERT_EQ(pictures.size(), 1u);
        // With art present, the embedded picture must equal the image file byte for byte, so the
        // checksums match. Without it the old picture stays, and the title is still written.
        EXPECT_EQ(pictures[0]["md5"], c.artExists ? nlohmann::json(md5Hex(png)) : oldPicture);
        EXPECT_FALSE(library.flagged("s1"));
    }
}

// Art that is no image (a HEIC, a damaged file) must not hold back the texts of any song of
// its album, nor leave them flagged to be retried on every run.
TEST(TagWriteQueue, UnreadableArtStillWritesTheTextsAndKeepsTheFilesPictures) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(17);
    std::string noImage(4096, '\0');
    for (char& byte : noImage) {
        byte = static_cast<char>(random());
    }
    for (const char* format : {"mp3", "flac", "m4a"}) {
        SCOPED_TRACE(format);
        Library library;
        auto file = makeAudioFile(library.folder(), "song", AudioSpec().format(format).cover());
        const auto oldPictures = test::mutagenTags(file)["pictures"];
        // Makes sure there is a picture to lose; otherwise the comparison after the write would
        // prove nothing.
        ASSERT_EQ(oldPictures.size(), 1u);
        const auto artPath = library.folder() / "cover.jpg";
        test::writeBytes(artPath, noImage);
        library.addFlaggedSong("s1", file, "New Title");
        library.exec("UPDATE songs SET artistName = 'New Artist', albumArtPath = '" +
                     artPath.string() + "'");

        LogCapture capture;
        TagWriteQueue queue;
        queue.writePendingTags(library.writer(), AudioTagWriter());
        // The second run must find nothing to do. That is why the log is expected to hold exactly
        // one line and not two.
        queue.writePendingTags(library.writer(), AudioTagWriter());

        EXPECT_EQ(test::ffprobeTitle(file), "New Title");
        auto tags = test::mutagenTags(file);
        EXPECT_EQ(tags["artist"], "New Artist");
        EXPECT_EQ(tags["pictures"], oldPictures);
        EXPECT_FALSE(library.flagged("s1"));
        EXPECT_EQ(library.number("s1", "fileSize"), readFileStamp(file)->sizeBytes);
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"[TagWriteQueue] artwork left unchanged for " +
                                           file.string() + ": unreadable artwork"});
        EXPECT_TRUE(test::temporaryLeftovers(library.folder()).empty());
    }
}

TEST(TagWriteQueue, CurrentLoudnessFollowsTheRewrittenFileAndStaleLoudnessStaysStale) {
    struct Case {
        const char* name;
        bool measured;
        // 0 stores the loudness with the file's real size, which makes it current. -1 stores a
        // size one byte short, as if the file had changed since it was measured.
        int64_t sizeOffset; // stamp size relative to the stored file size
        bool currentAfter;
    };
    for (const Case& c :
         {Case{"current measurement", true, 0, true}, Case{"stale measurement", true, -1, false},
          Case{"never measured", false, 0, false}}) {
        SCOPED_TRACE(c.name);
        Library library;
        auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("flac"));
        library.addFlaggedSong("s1", file, "Loud");
        const auto before = readFileStamp(file);
        ASSERT_TRUE(before);
        if (c.measured) {
            library.writer().saveLoudness("s1", -14.0, -1.0, before->sizeBytes + c.sizeOffset,
                                          before->modifiedMs);
        }
        TagWriteQueue().writePendingTags(library.writer(), AudioTagWriter());

        const auto after = readFileStamp(file);
        ASSERT_TRUE(after);
        // If the size stayed the same, the test could not tell a loudness stamp that was moved
        // along from one left alone.
        ASSERT_NE(after->sizeBytes, before->sizeBytes); // the title made the file grow
        EXPECT_EQ(library.number("s1", "fileSize"), after->sizeBytes);
        EXPECT_EQ(library.writer().loudnessCounts().measured, c.currentAfter ? 1 : 0);
        // A stale measurement must keep its old stamp. Were it moved to the new size and time,
        // loudness measured on other content would pass as current.
        if (c.measured && !c.currentAfter) {
            EXPECT_EQ(library.number("s1", "loudnessSize"), before->sizeBytes + c.sizeOffset);
            EXPECT_EQ(library.number("s1", "loudnessMtime"), before->modifiedMs);
        }
        if (!c.measured) {
            EXPECT_EQ(library.number("s1", "loudnessSize"), std::nullopt);
        }
    }
}

TEST(TagWriteQueue, AFailedSongStaysFlaggedIsLoggedEachRunAndDoesNotStopTheOthers) {
    Library library;
    auto broken = library.folder() / "broken.mp3";
    test::writeBytes(broken, "not audio at all");
    // Never created, so its row has no stamp and the write finds no file.
    auto gone = library.folder() / "gone.flac";
    auto wav = makeAudioFile(library.folder(), "plain", AudioSpec().format("wav"));
    auto good = makeAudioFile(library.folder(), "good", AudioSpec().format("mp3"));
    library.addFlaggedSong("broken", broken, "B");
    library.addFlaggedSong("gone", gone, "G");
    library.addFlaggedSong("wav", wav, "W");
    library.addFlaggedSong("good", good, "Good");
    // The wav row's stamp is out of date: an accepted write refreshes it from the file.
    library.exec("UPDATE songs SET fileSize = 1, lastModified = 1 WHERE id = 'wav'");
    const std::string wavBytes = test::readBytes(wav);

    LogCapture capture;
    TagWriteQueue queue;
    queue.writePendingTags(library.writer(), AudioTagWriter());
    queue.writePendingTags(library.writer(), AudioTagWriter());

    // Two runs give two log lines for each failing song, because the flag stays set and the second
    // run tries again.
    for (const auto& [id, path] : {std::pair{"broken", broken}, std::pair{"gone", gone}}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(library.flagged(id));
        const std::string prefix = "[TagWriteQueue] write failed for " + path.string() + ": ";
        auto lines = capture.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(prefix); }),
                  2);
    }
    EXPECT_EQ(test::readBytes(broken), "not audio at all");
    EXPECT_FALSE(library.flagged("good"));
    EXPECT_EQ(test::ffprobeTitle(good), "Good");
    EXPECT_FALSE(library.flagged("wav"));
    // The WAV counts as done although its bytes do not change: its flag is cleared and the false
    // stamp of 1 is replaced by the file's own. The broken MP3 also keeps its bytes, but stays
    // flagged.
    EXPECT_EQ(test::readBytes(wav), wavBytes);
    EXPECT_EQ(library.number("wav", "fileSize"), readFileStamp(wav)->sizeBytes);
    EXPECT_EQ(library.number("wav", "lastModified"), readFileStamp(wav)->modifiedMs);
}

TEST(TagWriteQueue, FilesThatRefuseTheirTagsAreReportedWithWhyUntilARunWritesThem) {
    Library library;
    auto locked = makeAudioFile(library.folder(), "locked", AudioSpec().format("mp3"));
    auto gone = library.folder() / "gone.flac";
    auto fine = makeAudioFile(library.folder(), "fine", AudioSpec().format("m4a"));
    auto broken = library.folder() / "broken.mp3";
    test::writeBytes(broken, "not audio at all");
    library.addFlaggedSong("locked", locked, "Locked Edit");
    library.addFlaggedSong("gone", gone, "Gone Edit");
    library.addFlaggedSong("fine", fine, "Fine Edit");
    library.addFlaggedSong("broken", broken, "Broken Edit");
    const std::string lockedBytes = test::readBytes(locked);
    // Locked only after the rows are stored and the bytes read, so that the run itself is what
    // meets the refusal.
    test::LockedFile lock(locked);
    VORRATA_REQUIRE_LOCK(lock);

    // Turns a report into a map from song to problem, so that comparisons do not depend on the
    // order of the failures. It also checks that no song is named twice.
    const auto problems = [](const TagWriteReport& report) {
        std::map<std::string, TagWriteProblem> found;
        for (const TagWriteFailure& failure : report.failures) {
            EXPECT_FALSE(found.contains(failure.songId)) << "named twice: " << failure.songId;
            found[failure.songId] = failure.problem;
        }
        return found;
    };
    TagWriteQueue queue;
    const TagWriteReport first = queue.writePendingTags(library.writer(), AudioTagWriter());
    EXPECT_FALSE(first.handedOver);
    EXPECT_EQ(problems(first), (std::map<std::string, TagWriteProblem>{
                                   {"locked", TagWriteProblem::ReadOnly},
                                   {"gone", TagWriteProblem::Missing},
                                   {"broken", TagWriteProblem::Other}}));
    for (const TagWriteFailure& failure : first.failures) {
        // The path reported must be the song's own, never that of a temporary copy.
        EXPECT_EQ(failure.filePath, (library.folder() / (failure.songId == "gone" ? "gone.flac"
                                     : failure.songId == "locked"              ? "locked.mp3"
                                                                               : "broken.mp3"))
                                        .string());
        EXPECT_FALSE(failure.detail.empty());
    }
    EXPECT_EQ(test::readBytes(locked), lockedBytes) << "the locked file is untouched";
    EXPECT_TRUE(library.flagged("locked"));
    EXPECT_FALSE(library.flagged("fine"));
    EXPECT_EQ(test::ffprobeTitle(fine), "Fine Edit");
    // No copy of the rewrite is left beside the file that refused it.
    for (const auto& entry : fs::directory_iterator(library.folder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vr-")) << entry.path();
    }

    // Still locked: the next run tries again and says the same.
    EXPECT_EQ(problems(queue.writePendingTags(library.writer(), AudioTagWriter())),
              problems(first));

    // The same queue is used again: the unlocked song is written because it was still flagged, and
    // drops out of the report, while the other two remain.
    lock.unlock();
    const TagWriteReport after = queue.writePendingTags(library.writer(), AudioTagWriter());
    EXPECT_EQ(problems(after), (std::map<std::string, TagWriteProblem>{
                                   {"gone", TagWriteProblem::Missing},
                                   {"broken", TagWriteProblem::Other}}));
    EXPECT_FALSE(library.flagged("locked"));
    EXPECT_EQ(test::ffprobeTitle(locked), "Locked Edit");
}

// Checks the step from an error code to a problem by itself, including codes that are hard to
// bring about with real files, such as a full disk.
TEST(TagWriteQueue, ProblemsNameWhatThePersonCanActOn) {
    const struct {
        int error;
        TagWriteProblem problem;
    } rows[] = {
        {EROFS, TagWriteProblem::ReadOnly},   {EPERM, TagWriteProblem::ReadOnly},
        {EACCES, TagWriteProblem::ReadOnly},  {ENOENT, TagWriteProblem::Missing},
        {ENOTDIR, TagWriteProblem::Missing},  {ENOSPC, TagWriteProblem::DiskFull},
        {EDQUOT, TagWriteProblem::DiskFull},  {EBUSY, TagWriteProblem::Other},
        {EIO, TagWriteProblem::Other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // Each code is tried as a plain system_error in the generic category and as a
        // filesystem_error in the system category, since a write can fail with either. The problem
        // must not depend on which.
        EXPECT_EQ(tagWriteProblem(std::system_error(row.error, std::generic_category(), "x")),
                  row.problem);
        EXPECT_EQ(tagWriteProblem(std::filesystem::filesystem_error(
                      "x", std::error_code(row.error, std::system_category()))),
                  row.problem);
    }
    // Errors that carry no system error code fall back to Other.
    EXPECT_EQ(tagWriteProblem(TagWriteError(TagWriteError::Case::MalformedFile, "not flac")),
              TagWriteProblem::Other);
    EXPECT_EQ(tagWriteProblem(std::runtime_error("anything")), TagWriteProblem::Other);
}

TEST(TagWriteQueue, NothingFlaggedWritesAndLogsNothing) {
    Library library;
    auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("mp3"));
    library.addFlaggedSong("s1", file, "Title");
    // The row stays, with its edited title, so only the flag keeps the song from being written.
    library.exec("UPDATE songs SET pendingTagWrite = 0");
    const std::string bytes = test::readBytes(file);
    LogCapture capture;
    ObservedTagWriter tagWriter;

    TagWriteQueue().writePendingTags(library.writer(), tagWriter);

    EXPECT_EQ(tagWriter.calls(), 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(test::readBytes(file), bytes);
}

// Every tag column and the art path: an edit of any of them while the file is being written
// must keep the song flagged, or the edit would never reach the file.
TEST(TagWriteQueue, AnEditDuringTheWriteKeepsTheSongFlaggedForTheNextRun) {
    // Both texts are pasted into an UPDATE, so string values bring their own SQL quotes and
    // numbers have none.
    struct Case {
        const char* column;
        const char* value;
    };
    const Case cases[] = {{"title", "'Edited Meanwhile'"},
                          {"artistName", "'Other'"},
                          {"albumName", "'Other'"},
                          {"albumArtist", "'Other'"},
                          {"composer", "'Other'"},
                          {"genre", "'Other'"},
                          {"year", "1999"},
                          {"trackNumber", "9"},
                          {"discNumber", "3"},
                          {"lyrics", "'new words'"},
                          {"albumArtPath", "'/nowhere/cover.jpg'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Library library;
        auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("mp3"));
        library.addFlaggedSong("s1", file, "First Edit");
        ObservedTagWriter tagWriter;
        tagWriter.beforeWrite = [&](int call) {
            // Only the first write is disturbed, so the second run sees a row that holds still and
            // can clear the flag.
            if (call == 1) {
                // The edit arrives through its own connection, as the edit runner's does.
                DesktopLibraryWriter other(library.path());
                other.write([&](WriteTransaction& tx) {
                    tx.exec(std::string("UPDATE songs SET ") + c.column + " = " + c.value);
                });
            }
        };
        TagWriteQueue queue;

        queue.writePendingTags(library.writer(), tagWriter);
        // The file gets the values as they were read before the edit came in. Clearing the flag
        // now would lose the edit, so it must stay.
        EXPECT_EQ(test::ffprobeTitle(file), "First Edit");
        EXPECT_TRUE(library.flagged("s1"));
        // The file did change, so its stamp is stored even though the flag stays.
        EXPECT_EQ(library.number("s1", "fileSize"), readFileStamp(file)->sizeBytes);

        queue.writePendingTags(library.writer(), tagWriter);
        // One write per run: the first run leaves the changed song for the next one and does not
        // write it again itself.
        EXPECT_EQ(tagWriter.calls(), 2);
        EXPECT_FALSE(library.flagged("s1"));
        // Only a changed title shows in what ffprobe reads here; for the other columns the
        // evidence is the flag and the second write.
        if (std::string(c.column) == "title") {
            EXPECT_EQ(test::ffprobeTitle(file), "Edited Meanwhile");
        }
    }
}

TEST(TagWriteQueue, ARunAskedForDuringARunIsHandedToIt) {
    Library library;
    auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("mp3"));
    library.addFlaggedSong("s1", file, "First Edit");
    TagWriteQueue queue;
    ObservedTagWriter tagWriter;
    bool nestedReturned = false;
    tagWriter.beforeWrite = [&](int call) {
        if (call == 1) {
            // An edit stored while the file is written, and the run its runner asks for.
            DesktopLibraryWriter other(library.path());
            other.write(
                [](WriteTransaction& tx) { tx.exec("UPDATE songs SET title = 'Second Edit'"); });
            // Called from inside the run's own write, on the same thread. It has to return without
            // waiting, because the outer run cannot go on until this hook ends.
            queue.writePendingTags(other, tagWriter);
            nestedReturned = true;
        }
    };

    queue.writePendingTags(library.writer(), tagWriter);

    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(tagWriter.mostInFlight(), 1);
    // Both writes belong to the one outer call: its first pass writes "First Edit", and the
    // request handed to it brings a second pass that writes "Second Edit".
    EXPECT_EQ(tagWriter.calls(), 2);
    EXPECT_EQ(test::ffprobeTitle(file), "Second Edit");
    EXPECT_FALSE(library.flagged("s1"));
}

// A run the program makes on its own leaves the songs whose file is not there (a disk away)
// for later, untried and unlogged, and reports them; a request the person makes meanwhile is
// handed to that run, whose next pass then tries every song and says what it met.
TEST(TagWriteQueue, ARunOnItsOwnLeavesFilesThatAreAwayForLater) {
    Library library;
    const fs::path disk = library.folder() / "USB";
    fs::create_directories(disk);
    auto here = makeAudioFile(library.folder(), "here", AudioSpec().format("mp3"));
    auto away = makeAudioFile(disk, "away", AudioSpec().format("flac"));
    library.addFlaggedSong("here", here, "Here Edit");
    library.addFlaggedSong("away", away, "Away Edit");
    // Moving the folder away stands in for unplugging the disk. The rows keep the old path, which
    // now leads nowhere.
    fs::rename(disk, library.folder() / "USB-unplugged");
    TagWriteQueue queue;
    ObservedTagWriter tagWriter;
    LogCapture log;

    const TagWriteReport first =
        queue.writePendingTags(library.writer(), tagWriter, TagWriteRequest::OnItsOwn);
    EXPECT_FALSE(first.asked);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(first.leftForLater, std::vector<std::string>{"away"});
    // Only "here" reached the writer; "away" was set aside before any attempt.
    EXPECT_EQ(tagWriter.calls(), 1);
    EXPECT_FALSE(log.contains("away.flac"));
    EXPECT_FALSE(library.flagged("here"));
    EXPECT_TRUE(library.flagged("away"));

    // Saved again while the run is going on: the run goes again for the person and tries it.
    library.exec("UPDATE songs SET pendingTagWrite = 1 WHERE id = 'here'");
    tagWriter.beforeWrite = [&](int call) {
        if (call == 2) {
            // The handed-over call reports only that it was taken on. What came of it is in the
            // report of the run that was going on, which therefore says `asked`.
            const TagWriteReport handed =
                queue.writePendingTags(library.writer(), tagWriter, TagWriteRequest::Asked);
            EXPECT_TRUE(handed.handedOver);
        }
    };
    const TagWriteReport second =
        queue.writePendingTags(library.writer(), tagWriter, TagWriteRequest::OnItsOwn);
    EXPECT_TRUE(second.asked);
    // The pass for the person tried "away", so it is now a failure with a reason and no longer a
    // song left for later.
    EXPECT_TRUE(second.leftForLater.empty());
    ASSERT_EQ(second.failures.size(), 1u);
    EXPECT_EQ(second.failures[0].songId, "away");
    EXPECT_EQ(second.failures[0].problem, TagWriteProblem::Missing);

    // Back: the next run on its own writes it.
    tagWriter.beforeWrite = nullptr;
    fs::rename(library.folder() / "USB-unplugged", disk);
    const TagWriteReport back =
        queue.writePendingTags(library.writer(), tagWriter, TagWriteRequest::OnItsOwn);
    EXPECT_TRUE(back.failures.empty());
    EXPECT_TRUE(back.leftForLater.empty());
    EXPECT_FALSE(library.flagged("away"));
    EXPECT_EQ(test::ffprobeTitle(away), "Away Edit");
}

TEST(TagWriteQueue, RunsFromSeveralThreadsNeverWriteAtTheSameTime) {
    Library library;
    for (int i = 0; i < 3; ++i) {
        const std::string id = "s" + std::to_string(i);
        auto file = makeAudioFile(library.folder(), id, AudioSpec().format("mp3"));
        library.addFlaggedSong(id, file, "Title " + id);
    }
    TagWriteQueue queue;
    ObservedTagWriter tagWriter;
    // Long enough that three unguarded threads would very likely be caught writing together.
    tagWriter.pause = std::chrono::milliseconds(30);

    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            // Each thread opens its own connection to the same file, while the queue and the tag
            // writer are shared.
            DesktopLibraryWriter own(library.path());
            queue.writePendingTags(own, tagWriter);
        });
    }
    // A call may return early because its request was handed to another thread's run. Only when
    // all the threads have ended is the work known to be done.
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(tagWriter.mostInFlight(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(library.flagged("s" + std::to_string(i)));
    }
}

TEST(TagWriteQueue, AnUnreadableListFailsTheRunAndLeavesTheQueueFree) {
    Library library;
    auto file = makeAudioFile(library.folder(), "song", AudioSpec().format("mp3"));
    library.addFlaggedSong("s1", file, "Later");
    // Renaming the column makes the query for flagged songs fail, so the run ends in an error
    // before it reaches a file.
    library.exec("ALTER TABLE songs RENAME COLUMN pendingTagWrite TO pendingLater");
    TagWriteQueue queue;

    EXPECT_THROW(queue.writePendingTags(library.writer(), AudioTagWriter()), SqliteError);

    library.exec("ALTER TABLE songs RENAME COLUMN pendingLater TO pendingTagWrite");
    // Uses the same queue again. Had the failed run left it marked as busy, this request would be
    // handed to a run that no longer exists, and the file would keep its old title.
    queue.writePendingTags(library.writer(), AudioTagWriter());
    EXPECT_EQ(test::ffprobeTitle(file), "Later");
    EXPECT_FALSE(library.flagged("s1"));
}

} // namespace
} // namespace vorrata
