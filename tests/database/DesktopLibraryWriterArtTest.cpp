/*
 * Exercises how the library writer stores album covers and artist pictures, checking the files in
 * the art folder and the database rows that name them against each other. The fixture gives a test
 * its own database and an art folder that does not exist yet; a test inserts rows in a write
 * transaction, calls the writer, then reads back both sides. Failures are forced by a trigger that
 * refuses updates, by a low file size limit, or by links planted in the folder, and the old
 * picture and rows must survive the first two. Trigger and limit have to come after the set-up
 * they would otherwise break.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Clock.h"
#include "database/ArtFiles.h"
#include "lib/sqlite/SqliteError.h"
#include "support/TestEnvironment.h"
#include "support/FileBytes.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

// An album id doubles as the base name of its cover file, so it has to consist of hexadecimal
// digits to be accepted.
const std::string kAlbum = "0123456789abcdef0123456789abcdef";
// The leading signature bytes matter, not the text after them: the writer gets no file name or
// type, and the tests expect .jpg for these bytes and .png for the ones below.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";
const std::string kPng = "\x89PNG\r\n\x1A\n png bytes";

// Lists whatever is in the folder, links and leftover files included, so comparing with an exact
// set also catches strays. The folder must exist, since the iterator throws otherwise.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Creates the file or replaces its content, but creates no directories, so callers make the parent
// folder first.
void touch(const fs::path& path, const std::string& bytes = "old") {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Holds this process's file size limit at `bytes`, writes past it failing with EFBIG instead
// of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The limit applies to the whole process, database files included, so an instance should live
    // only around the one call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &mSaved);
        // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the
        // process, and the whole test run with it.
        mSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = mSaved;
        // Only the soft limit drops. The hard limit stays as saved, which lets an unprivileged
        // process raise the soft one again in the destructor.
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    // Undoes the constructor in reverse: the limit goes back up while the signal is still ignored,
    // so the old handler is not in force under the low limit.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &mSaved);
        std::signal(SIGXFSZ, mSavedHandler);
    }
    // A copy would restore the saved state a second time, possibly while another instance still
    // relies on its own limit.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mSaved{};
    void (*mSavedHandler)(int) = nullptr;
};

class AlbumArtFiles : public ::testing::Test {
protected:
    // Runs a query with one parameter and returns the first column of its first row. A missing row
    // and an unset column both give nullopt, so a nullopt result alone does not prove that the row
    // exists.
    std::optional<std::string> text(const std::string& sql, const std::string& id) {
        return writer.read([&](ReadTransaction& tx) -> std::optional<std::string> {
            auto statement = tx.prepare(sql);
            statement.bindAll(id);
            if (!statement.step()) {
                return std::nullopt;
            }
            return statement.row().optional<std::string>(statement.columnName(0));
        });
    }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value, which a lambda returning
    // a number cannot do.
    int64_t tagFlag(const std::string& songId) {
        return writer.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare("SELECT pendingTagWrite FROM songs WHERE id = ?");
            statement.bindAll(songId);
            EXPECT_TRUE(statement.step());
            return statement.row().get<int64_t>(0);
        });
    }
    // Makes later updates of the table fail: RAISE(ABORT) undoes the statement and reports an
    // error. The trigger stays in the database, so call this after the updates the set-up needs,
    // and once per test, as its name is fixed. The table name is concatenated because SQL cannot
    // bind identifiers.
    void failUpdatesOf(const char* table) {
        writer.write([&](WriteTransaction& tx) {
            tx.exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + table +
                    " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        });
    }

    DesktopLibraryWriter writer{test::newLibraryPath()};
    // The two inner levels are not created here, so the writer has to create them. Tests that
    // plant files first call create_directories themselves.
    fs::path folder = test::makeTemporaryFolder("art") / "nested" / "art";
};

TEST_F(AlbumArtFiles, ReplacingACoverLeavesExactlyOneFileThatEveryRowNames) {
    writer.write([](WriteTransaction& tx) {
        test::insertAlbum(tx, kAlbum, "Album");
        test::insertSong(tx, {.id = "s1", .albumId = kAlbum});
        test::insertSong(tx, {.id = "s2", .albumId = kAlbum});
        // Belongs to another album and so must stay without a cover.
        test::insertSong(tx, {.id = "other", .albumId = "fedcba"});
    });
    writer.setAlbumArt(kAlbum, kJpeg, folder);
    writer.setAlbumArt(kAlbum, kPng, folder);

    EXPECT_EQ(fileNames(folder), std::set<std::string>{kAlbum + ".png"});
    // The rows hold the resolved path, so the expected one is resolved too; the temporary folder
    // may itself be reached through a link. fs::canonical needs an existing folder, hence its
    // place after the writes.
    const auto cover = (fs::canonical(folder) / (kAlbum + ".png")).string();
    EXPECT_EQ(test::readBytes(cover), kPng);
    EXPECT_EQ(text("SELECT artPath FROM albums WHERE id = ?", kAlbum), cover);
    for (const char* song : {"s1", "s2"}) {
        SCOPED_TRACE(song);
        EXPECT_EQ(text("SELECT albumArtPath FROM songs WHERE id = ?", song), cover);
    }
    EXPECT_EQ(text("SELECT albumArtPath FROM songs WHERE id = ?", "other"), std::nullopt);
}

TEST_F(AlbumArtFiles, UserCoversMarkOnlySongsWhoseFilesTakeTags) {
    const struct {
        const char* id;
        const char* path;
        int64_t flag;
    } rows[] = {
        {"flac", "/music/Song.FLAC", 1},
        {"m4a", "/music/a.m4a", 1},
        {"mp3", "/music/a.mp3", 1},
        {"wav", "/music/a.wav", 0},
        {"aac", "/music/a.aac", 0},
        {"managed", "/Users/x/Music/iTunes/iTunes Media/Music/a.mp3", 0},
        {"localized", "/Music/Media.localized/a.flac", 0},
    };
    // No album row is inserted, so the songs are found by their albumId alone.
    writer.write([&](WriteTransaction& tx) {
        for (const auto& row : rows) {
            test::insertSong(tx, {.id = row.id, .albumId = kAlbum, .filePath = row.path});
        }
        // A flag set earlier is cleared for a file that cannot take tags.
        tx.exec("UPDATE songs SET pendingTagWrite = 1");
    });
    writer.setAlbumArt(kAlbum, kJpeg, folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(tagFlag(row.id), row.flag);
    }
}

// The starting flags are the opposite of what setAlbumArt would leave: it would turn 0 into 1 for
// the mp3 and 1 into 0 for the wav. Unchanged values therefore show that setAlbumArtPath does not
// touch them.
TEST_F(AlbumArtFiles, EnrichmentCoversLeaveTagFlagsAlone) {
    writer.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "a", .albumId = kAlbum, .filePath = "/music/a.mp3"});
        test::insertSong(tx, {.id = "b", .albumId = kAlbum, .filePath = "/music/b.wav"});
        tx.exec("UPDATE songs SET pendingTagWrite = 1 WHERE id = 'b'");
    });
    writer.setAlbumArtPath(kAlbum, kPng, folder);
    EXPECT_EQ(tagFlag("a"), 0);
    EXPECT_EQ(tagFlag("b"), 1);
    EXPECT_EQ(text("SELECT albumArtPath FROM songs WHERE id = ?", "a"),
              (fs::canonical(folder) / (kAlbum + ".png")).string());
}

TEST_F(AlbumArtFiles, AlbumWithoutSongsStillGetsItsCover) {
    writer.write([](WriteTransaction& tx) { test::insertAlbum(tx, kAlbum, "Lonely"); });
    writer.setAlbumArt(kAlbum, kJpeg, folder);
    EXPECT_EQ(text("SELECT artPath FROM albums WHERE id = ?", kAlbum),
              (fs::canonical(folder) / (kAlbum + ".jpg")).string());
}

TEST_F(AlbumArtFiles, EmptyDataChangesNothing) {
    writer.write([](WriteTransaction& tx) { test::insertAlbum(tx, kAlbum, "Album"); });
    writer.setAlbumArt(kAlbum, "", folder);
    writer.setAlbumArtPath(kAlbum, "", folder);
    // Empty data is a quiet no-op, not an error, and it takes effect before the folder is created.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(text("SELECT artPath FROM albums WHERE id = ?", kAlbum), std::nullopt);
}

// Until the rows point at the new cover, the old one of another extension must stay: a failed
// transaction would otherwise leave every row naming a removed file.
TEST_F(AlbumArtFiles, FailedTransactionKeepsTheOldCoverAndTheRows) {
    writer.write([](WriteTransaction& tx) {
        test::insertAlbum(tx, kAlbum, "Album");
        test::insertSong(tx, {.id = "s1", .albumId = kAlbum});
    });
    writer.setAlbumArt(kAlbum, kJpeg, folder);
    const auto oldCover = (fs::canonical(folder) / (kAlbum + ".jpg")).string();
    // Installed only now, because the first cover has to reach the album row.
    failUpdatesOf("albums");

    EXPECT_THROW(writer.setAlbumArt(kAlbum, kPng, folder), SqliteError);
    EXPECT_EQ(test::readBytes(oldCover), kJpeg);
    EXPECT_EQ(text("SELECT artPath FROM albums WHERE id = ?", kAlbum), oldCover);
    // The trigger guards only albums, so an unchanged song row shows that the song is not left
    // pointing at the new cover when the album update fails.
    EXPECT_EQ(text("SELECT albumArtPath FROM songs WHERE id = ?", "s1"), oldCover);
}

TEST_F(AlbumArtFiles, IdsThatAreNotHexadecimalNeverNameAFile) {
    const auto outside = test::makeTemporaryFolder("outside");
    fs::create_directories(folder);
    // Each id breaks the rule in its own way. The last is an absolute path, which would replace
    // the folder entirely when joined to it with the path operator; "0123\n" is refused for its
    // line break alone.
    const std::vector<std::string> ids{"",      "../outside", "a/b",
                                       "..",    ".hidden",    "abc.def",
                                       "abc-1", "0123\n",     (outside / "x").string()};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_THROW(writer.setAlbumArt(id, kJpeg, folder), std::invalid_argument);
        EXPECT_THROW(writer.setAlbumArtPath(id, kJpeg, folder), std::invalid_argument);
        EXPECT_THROW((void)writer.setArtistImage(id, kJpeg, folder), std::invalid_argument);
    }
    // The folder was created above because listing a missing one throws.
    EXPECT_TRUE(fileNames(folder).empty());
    EXPECT_TRUE(fileNames(outside).empty());
}

TEST_F(AlbumArtFiles, CoverNameLinkedOutOfTheFolderIsRefused) {
    const auto outside = test::makeTemporaryFolder("outside") / "victim";
    touch(outside, "precious");
    fs::create_directories(folder);
    // The link bears the very name a JPEG cover of this album takes, so a write that followed it
    // would overwrite the outside file.
    fs::create_symlink(outside, folder / (kAlbum + ".jpg"));
    EXPECT_THROW(writer.setAlbumArt(kAlbum, kJpeg, folder), std::invalid_argument);
    EXPECT_EQ(test::readBytes(outside), "precious");
}

TEST_F(AlbumArtFiles, ArtistPictureReplacesOnlyTheArtistsOwnFiles) {
    const std::string artist = "a1";
    writer.write([&](WriteTransaction& tx) { test::insertArtist(tx, artist, "Someone"); });
    fs::create_directories(folder);
    // The first two belong to a1 and must go. The others stay: a10 is another id, .gif is not
    // among the picture extensions, and b-a1 merely ends in the id.
    for (const char* name : {"a1.jpg", "a1-100.png", "a10.jpg", "a1-x.gif", "b-a1.png"}) {
        touch(folder / name);
    }
    const auto path = writer.setArtistImage(artist, kPng, folder);

    const auto name = fs::path(path).filename().string();
    EXPECT_TRUE(name.starts_with("a1-") && name.ends_with(".png")) << name;
    EXPECT_EQ(fileNames(folder), (std::set<std::string>{name, "a10.jpg", "a1-x.gif", "b-a1.png"}));
    EXPECT_EQ(test::readBytes(path), kPng);
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", artist), path);
    EXPECT_EQ(text("SELECT artistImageUrl FROM artists WHERE id = ?", artist), "user_edit");

    // A second picture, even within the same millisecond, leaves one picture of the artist.
    const auto second = writer.setArtistImage(artist, kJpeg, folder);
    // The first picture was a PNG and this one is a JPEG, so the names differ by extension even
    // when their time is equal.
    EXPECT_EQ(fileNames(folder), (std::set<std::string>{fs::path(second).filename().string(),
                                                        "a10.jpg", "a1-x.gif", "b-a1.png"}));
    EXPECT_EQ(test::readBytes(second), kJpeg);
}

TEST_F(AlbumArtFiles, FailedArtistRowUpdateKeepsTheOldPictureAndRow) {
    writer.write([](WriteTransaction& tx) { test::insertArtist(tx, "a1", "Someone"); });
    const auto old = writer.setArtistImage("a1", kJpeg, folder);
    failUpdatesOf("artists");

    EXPECT_THROW((void)writer.setArtistImage("a1", kPng, folder), SqliteError);
    // The exact set also shows that the refused picture leaves no file of its own behind.
    EXPECT_EQ(fileNames(folder), std::set<std::string>{fs::path(old).filename().string()});
    EXPECT_EQ(test::readBytes(old), kJpeg);
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", "a1"), old);
}

// The new picture is complete on disk before anything else changes: a write that fails leaves
// the old picture and the row as they were. Root writes through file modes, so the file size
// limit makes the write fail.
TEST_F(AlbumArtFiles, FailedArtistFileWriteKeepsTheOldPictureAndRow) {
    writer.write([](WriteTransaction& tx) { test::insertArtist(tx, "a1", "Someone"); });
    const auto old = writer.setArtistImage("a1", kJpeg, folder);
    // The PNG signature stays in front so that the data still counts as a picture. With 18 + 65536
    // bytes it is far beyond the limit of 16 set below.
    const std::string large = kPng + std::string(64 * 1024, 'x');
    {
        // The inner scope lifts the limit before the checks, which read the folder and the
        // database.
        FileSizeLimit limit(16);
        EXPECT_THROW((void)writer.setArtistImage("a1", large, folder), std::system_error);
    }
    EXPECT_EQ(fileNames(folder), std::set<std::string>{fs::path(old).filename().string()});
    EXPECT_EQ(test::readBytes(old), kJpeg);
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", "a1"), old);
}

TEST_F(AlbumArtFiles, ArtistPictureNameLinkedOutOfTheFolderIsRefused) {
    writer.write([](WriteTransaction& tx) { test::insertArtist(tx, "a1", "Someone"); });
    const auto outside = test::makeTemporaryFolder("outside") / "victim";
    touch(outside, "precious");
    fs::create_directories(folder);
    // A picture's name carries the time in milliseconds: the name the write will take, on a
    // clock that stands still, is planted as a link.
    writer.setClock([]() noexcept { return int64_t{1'700'000'000'123}; });
    // Id, hyphen, the frozen time and the extension for JPEG data make up the name; with a running
    // clock it could not be predicted.
    fs::create_symlink(outside, folder / "a1-1700000000123.jpg");

    EXPECT_THROW((void)writer.setArtistImage("a1", kJpeg, folder), std::invalid_argument);
    EXPECT_EQ(test::readBytes(outside), "precious");
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", "a1"), std::nullopt);
}

// A file belongs to the artist when its name is the id, then optionally a hyphen and any text,
// even none as in "a1-.webp", then one of four lower-case extensions. "a1-png" fails for want of a
// dot, and "A1.jpg" because case counts in the id.
TEST(DesktopLibraryWriterArt, ArtistFileMatching) {
    const struct {
        const char* name;
        bool belongs;
    } rows[] = {
        {"a1.jpg", true},     {"a1.jpeg", true},   {"a1.png", true},     {"a1.webp", true},
        {"a1-100.png", true}, {"a1-.webp", true},  {"a1-x-y.jpg", true}, {"a10.jpg", false},
        {"a1-x.gif", false},  {"b-a1.png", false}, {"A1.jpg", false},    {"a1.JPG", false},
        {"a1", false},        {"a1.", false},      {".jpg", false},      {"a1-png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ArtFiles::isArtistImageFile(row.name, "a1"), row.belongs);
    }
}

TEST_F(AlbumArtFiles, EnrichmentArtistWrites) {
    writer.write([](WriteTransaction& tx) {
        test::insertArtist(tx, "a", "various artists");
        test::insertArtist(tx, "b", "VARIOUS ARTISTS");
        // One letter short of the full name, so it shows that the whole name is compared, though
        // without regard to case.
        test::insertArtist(tx, "c", "Various Artist");
        tx.exec("UPDATE artists SET artUri = '/p', artistImageUrl = 'http://x'");
    });
    writer.clearVariousArtistsImage();
    for (const char* id : {"a", "b"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", id), std::nullopt);
        EXPECT_EQ(text("SELECT artistImageUrl FROM artists WHERE id = ?", id), std::nullopt);
    }
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", "c"), "/p");

    writer.setArtistArt(std::nullopt, "/pictures/c.jpg", "c");
    EXPECT_EQ(text("SELECT artUri FROM artists WHERE id = ?", "c"), "/pictures/c.jpg");
    EXPECT_EQ(text("SELECT artistImageUrl FROM artists WHERE id = ?", "c"), "http://x");
    writer.setArtistArt("https://img/c", "/pictures/c2.jpg", "c");
    EXPECT_EQ(text("SELECT artistImageUrl FROM artists WHERE id = ?", "c"), "https://img/c");
    writer.setArtistImageUrl("none", "c");
    EXPECT_EQ(text("SELECT artistImageUrl FROM artists WHERE id = ?", "c"), "none");
}

TEST_F(AlbumArtFiles, FindsTheAlbumOfASongAndASongOfAnAlbum) {
    // A single song makes the answer of anySongOfAlbum certain; with several, the name promises no
    // particular one.
    writer.write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s", .albumId = "x"}); });
    EXPECT_EQ(writer.anySongOfAlbum("x"), "s");
    EXPECT_EQ(writer.anySongOfAlbum("y"), std::nullopt);
    EXPECT_EQ(writer.albumIdOfSong("s"), "x");
    EXPECT_EQ(writer.albumIdOfSong("t"), std::nullopt);
}

} // namespace
} // namespace vorrata
