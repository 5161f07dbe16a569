/*
 * Checks that a music folder has one spelling, that nested folders are walked once, and that songs
 * keep their rows when their folder is renamed or named differently. The MusicFolders tests work
 * on path strings and small folder trees. The SongIdentity tests scan generated MP3 files into a
 * library, mark two songs, scan again under the changed path and compare snapshots from
 * keptByName. The snapshot is taken again after marking, so that it holds the marks as well as the
 * ids. The last test does the same through the command-line tool.
 */
#include "media/MusicFolders.h"

#include "database/DesktopLibraryWriter.h"
#include "database/LyricsStore.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "support/AudioFixture.h"
#include "support/LibraryFixtures.h"
#include "support/Process.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::AudioSpec;

TEST(MusicFolders, AFolderHasOneSpellingHoweverItIsNamed) {
    // The temporary folder may itself lie behind a link. Resolving it first lets the expected
    // strings be built from it by plain joining.
    const fs::path root = fs::canonical(test::makeTemporaryFolder("spelling"));
    fs::create_directories(root / "alias" / "big" / "sub");
    fs::create_directory_symlink(root / "alias" / "big", root / "alias" / "link");
    // The target is relative and resolves from the link's own folder, `alias`, not from the
    // working directory.
    fs::create_directory_symlink("big", root / "alias" / "relative-link");
    const std::string big = (root / "alias" / "big").string();
    const std::string r = root.string();
    const struct {
        std::string given;
        std::string spelled;
    } rows[] = {
        {big, big},
        {big + "/", big},
        {r + "/alias/link", big},
        {r + "/alias/relative-link/", big},
        {r + "/alias/../alias/big", big},
        {r + "/alias/./big//", big},
        {r + "/alias/link/sub/..", big},
        {r + "/alias/link/sub", big + "/sub"},
        // Not there (a disk not mounted): plain, as far as the part that is there resolves.
        {r + "/alias/link/gone/../away", big + "/away"},
        {"/no/such/../disk/", "/no/disk"},
        {"/", "/"},
        {"", ""},
    };
    // For the path with "gone", `link` resolves to `big`, then "gone/.." cancels out as text,
    // leaving big + "/away". A path with no existing part is only tidied: "/no/such/../disk/"
    // becomes "/no/disk".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(MusicFolders::canonical(row.given), row.spelled);
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. The check in between is an EXPECT, which lets the restoring line run even when it
    // fails.
    const std::string cwd = fs::current_path().string();
    ASSERT_EQ(::chdir((root / "alias").c_str()), 0);
    EXPECT_EQ(MusicFolders::canonical("link"), big);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// These paths need not exist; they are compared by whole components. "/m/Musical" begins with the
// text "/m/Music" but is not inside it, and a parent is not covered by its child.
TEST(MusicFolders, AFolderInsideOrEqualToAListedOneIsCoveredAndWalkedOnce) {
    const std::vector<std::string> listed{"/m/Music", "/m/Other"};
    EXPECT_EQ(MusicFolders::covering(listed, "/m/Music"), "/m/Music");
    EXPECT_EQ(MusicFolders::covering(listed, "/m/Music/Jazz"), "/m/Music");
    EXPECT_EQ(MusicFolders::covering(listed, "/m/Other/x/y"), "/m/Other");
    EXPECT_EQ(MusicFolders::covering(listed, "/m/Musical"), std::nullopt);
    EXPECT_EQ(MusicFolders::covering(listed, "/m"), std::nullopt);
    // The root already ends in a slash, so a test that adds one before comparing would look for
    // "//" and miss every folder.
    EXPECT_EQ(MusicFolders::covering({"/"}, "/m/Music"), "/");

    // Jazz falls away as inside Music even though it is listed earlier. "/m/Music/" and "/m/Music"
    // are one folder, kept once, and "/m/Other/../Music/Rock" becomes "/m/Music/Rock", also
    // inside. What remains keeps its listed order.
    EXPECT_EQ(MusicFolders::scanRoots({"/m/Music/Jazz", "/m/Other", "/m/Music/", "/m/Music",
                                       "/m/Musical", "/m/Other/../Music/Rock"}),
              (std::vector<std::string>{"/m/Other", "/m/Music", "/m/Musical"}));
    // Those left out as inside another are music folders of their own; a second spelling is not.
    EXPECT_EQ(MusicFolders::insideOthers({"/m/Music/Jazz", "/m/Other", "/m/Music/", "/m/Music",
                                          "/m/Musical", "/m/Other/../Music/Rock"}),
              (std::vector<std::string>{"/m/Music/Jazz", "/m/Music/Rock"}));
}

// The missing-file notice names the innermost music folder holding the song that is away: a
// disk listed inside a listed folder is named when it is away and its outer folder is not, and
// when both are; nothing is named while both are there.
TEST(MusicFolders, TheAwayFolderHoldingASongIsTheInnermostThatIsAway) {
    const fs::path root = fs::canonical(test::makeTemporaryFolder("holding"));
    const fs::path ext = root / "ext";
    const fs::path usb = ext / "USB";
    fs::create_directories(usb);
    std::ofstream((usb / "a.flac").string()) << "x";
    std::ofstream((ext / "b.flac").string()) << "x";
    // The outer folder is listed first, so an answer of `usb` cannot come from list order alone.
    const std::vector<std::string> listed{ext.string(), usb.string()};
    const std::string song = (usb / "a.flac").string();
    EXPECT_EQ(MusicFolders::awayFolderHolding(listed, song), std::nullopt);
    // Renaming plays the part of unmounting: the listed path is gone while `ext` is still there.
    fs::rename(usb, root / "aside");
    EXPECT_EQ(MusicFolders::awayFolderHolding(listed, song), usb.string());
    fs::rename(ext, root / "ext-aside");
    EXPECT_EQ(MusicFolders::awayFolderHolding(listed, song), usb.string());
    // This song lies outside `usb`, so `ext` is the only listed folder that holds it.
    EXPECT_EQ(MusicFolders::awayFolderHolding(listed, (ext / "b.flac").string()), ext.string());
}

// What the library holds of each song, by file name: its id and what the person gave it.
struct Kept {
    std::string id;
    // Only the last part of the parent path. It is the one field a rename or new spelling should
    // change, so tests overwrite it in the old snapshot before comparing.
    std::string folder;
    int64_t favorite = 0;
    // 0 stands for a null column, as it does for `lufs`.
    int64_t lastPlayed = 0;
    double lufs = 0;
    // Compares all fields, so a field added here joins every snapshot comparison, but it proves
    // something only if keptByName fills it.
    bool operator==(const Kept&) const = default;
};

// Keyed by file name alone, so rows that share a name overwrite one another. Songs in one library
// therefore need distinct stems.
std::map<std::string, Kept> keptByName(DesktopLibraryWriter& library) {
    return library.read([](ReadTransaction& tx) {
        std::map<std::string, Kept> kept;
        auto rows = tx.prepare("SELECT id, filePath, isFavorite, lastPlayed, loudnessLufs "
                               "FROM songs");
        while (rows.step()) {
            auto row = rows.row();
            const fs::path path = row.get<std::string>("filePath");
            kept[path.filename().string()] = {
                row.get<std::string>("id"), path.parent_path().filename().string(),
                row.get<int64_t>("isFavorite"), row.optional<int64_t>("lastPlayed").value_or(0),
                row.optional<double>("loudnessLufs").value_or(0)};
        }
        return kept;
    });
}

// Returns the first column as text, in the order the query gives. A caller that checks order must
// ask for it with ORDER BY.
std::vector<std::string> column(DesktopLibraryWriter& library, const std::string& sql) {
    return library.read([&](ReadTransaction& tx) {
        std::vector<std::string> values;
        auto rows = tx.prepare(sql);
        while (rows.step()) {
            values.push_back(rows.row().get<std::string>(0));
        }
        return values;
    });
}

// The person's marks on two songs: a favourite, a playlist of both, plays, found lyrics and a
// loudness measurement.
void markSongs(DesktopLibraryWriter& library, const std::string& first, const std::string& second) {
    // The playlist holds `second` at position 0 and `first` at 1, the reverse of the arguments, so
    // a lost position would show as a changed order. The ids are pasted between quotes and must
    // not contain one.
    library.write([&](WriteTransaction& tx) {
        test::measure(tx, first, -14.5, -1.0);
        tx.exec("UPDATE songs SET isFavorite = 1, lastPlayed = 1700000000123 WHERE id = '" + first +
                "'");
        tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'Walks', 0)");
        tx.exec("INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p', '" +
                second + "', 0), ('p', '" + first + "', 1)");
        tx.exec("INSERT INTO play_outbox (eventId, songId, playedAt, sourceDeviceId) VALUES "
                "('e1', '" +
                first + "', 1700000000123, 'mac')");
        tx.exec("INSERT INTO song_lyrics (songId, status, source, checkedAt, version) VALUES ('" +
                first + "', 'found', 'lrclib', 1, 'v1')");
    });
}

void makeSong(const fs::path& folder, const std::string& stem, const std::string& title,
              double seconds) {
    // Artist and album are the same for every song, which leaves title, file name and length to
    // tell them apart.
    test::makeAudioFile(folder, stem,
                        AudioSpec()
                            .format("mp3")
                            .seconds(seconds)
                            .tag("title", title)
                            .tag("artist", "Ann")
                            .tag("album", "Outside"));
}

// "Field Recordings" renamed "Field Recs" between two refreshes: its songs keep their rows.
TEST(SongIdentity, ARenamedFolderKeepsItsSongsRows) {
    const fs::path root = test::makeTemporaryFolder("renamed");
    const fs::path music = root / "Music";
    fs::create_directories(music / "Field Recordings");
    makeSong(music / "Field Recordings", "rain", "Rain", 1.0);
    makeSong(music / "Field Recordings", "wind", "Wind", 1.5);
    // Stays outside the renamed folder, as the song whose row must not change at all.
    makeSong(music, "kettle", "Kettle", 1.0);
    DesktopLibraryWriter library((root / "library.db").string());
    AVAudioMetadataReader reader;
    LibraryScanner scanner(reader, root / "art");
    ASSERT_EQ(scanner.scanInto(library, {music}).usableCount(), 3);
    // Read once to learn the ids that markSongs needs, then again below to include the marks.
    auto before = keptByName(library);
    markSongs(library, before.at("rain.mp3").id, before.at("wind.mp3").id);
    before = keptByName(library);

    fs::rename(music / "Field Recordings", music / "Field Recs");
    ASSERT_EQ(scanner.scanInto(library, {music}).usableCount(), 3);

    auto after = keptByName(library);
    // The folder name is the only difference allowed; the comparison of whole maps then covers ids
    // and marks, and shows that no file name came or went.
    before.at("rain.mp3").folder = before.at("wind.mp3").folder = "Field Recs";
    EXPECT_EQ(after, before);
    // Two snapshots that both lacked the marks would also be equal, so these values show that the
    // marks were really stored.
    EXPECT_EQ(after.at("rain.mp3").favorite, 1);
    EXPECT_EQ(after.at("rain.mp3").lufs, -14.5);
    EXPECT_EQ(column(library, "SELECT songId FROM playlist_songs WHERE playlistId = 'p' "
                              "ORDER BY position"),
              (std::vector<std::string>{after.at("wind.mp3").id, after.at("rain.mp3").id}));
    // The join drops an entry whose song id no longer exists, so a play left behind under an old
    // id would give an empty list.
    EXPECT_EQ(column(library, "SELECT songId FROM play_outbox JOIN songs ON songs.id = songId"),
              std::vector<std::string>{after.at("rain.mp3").id});
    EXPECT_EQ(column(library, "SELECT songId FROM song_lyrics"),
              std::vector<std::string>{after.at("rain.mp3").id});
}

// A folder spelled through a link and with "..": the scan walks it once, and rows stored under
// another spelling (by an earlier version, which kept links as named) move to the one spelling.
TEST(SongIdentity, AFolderSpelledAnotherWayDuplicatesNothing) {
    // Resolved because the scan roots are compared below with the full path of `big`.
    const fs::path root = fs::canonical(test::makeTemporaryFolder("spelled"));
    const fs::path big = root / "alias" / "big";
    fs::create_directories(big);
    fs::create_directory_symlink(big, root / "alias" / "link");
    makeSong(big, "one", "One", 1.0);
    makeSong(big, "two", "Two", 1.5);
    DesktopLibraryWriter library((root / "library.db").string());
    AVAudioMetadataReader reader;
    LibraryScanner scanner(reader, root / "art");
    const std::string link = (root / "alias" / "link").string();
    // The link goes straight to the scanner without passing scanRoots, which is what puts rows
    // under the link's spelling. The check on "link" below confirms that starting point.
    ASSERT_EQ(scanner.scanInto(library, {link}).usableCount(), 2);
    auto before = keptByName(library);
    ASSERT_EQ(before.at("one.mp3").folder, "link");
    markSongs(library, before.at("one.mp3").id, before.at("two.mp3").id);
    before = keptByName(library);

    const std::vector<std::string> listed{link, (root / "alias" / ".." / "alias" / "big").string(),
                                          big.string() + "/"};
    const std::vector<std::string> roots = MusicFolders::scanRoots(listed);
    ASSERT_EQ(roots, std::vector<std::string>{big.string()});
    // The first pass moves the rows from "link" to "big". The second finds them already there and
    // must leave them alone.
    for (int refresh = 0; refresh < 2; ++refresh) {
        SCOPED_TRACE(refresh);
        ASSERT_EQ(scanner.scanInto(library, {roots.begin(), roots.end()}).usableCount(), 2);
        auto after = keptByName(library);
        before.at("one.mp3").folder = before.at("two.mp3").folder = "big";
        EXPECT_EQ(after, before);
        EXPECT_EQ(
            column(library, "SELECT songId FROM playlist_songs WHERE playlistId = 'p'").size(), 2u);
    }
}

// The same folder given to vorrata-scan through a link, then with "..": the second run says so
// and changes nothing; the songs keep their ids, favourite and playlist places.
TEST(SongIdentity, TheScanToolTakesAFolderOnceUnderAnySpelling) {
    // The tool runs as a process of its own. It and the writers built without a path below work on
    // the same library, under this home, so the object has to live for the whole test.
    test::ScopedHome home;
    const fs::path big = fs::canonical(home.path()) / "alias" / "big";
    fs::create_directories(big);
    fs::create_directory_symlink(big, home.path() / "alias" / "link");
    makeSong(big, "one", "One", 1.0);
    makeSong(big, "two", "Two", 1.5);
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a lambda that
    // returns a string.
    auto scan = [](const fs::path& folder) {
        auto run = test::runProcess({VORRATA_SCAN_TOOL, folder.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    EXPECT_NE(scan(home.path() / "alias" / "link").find("songs: 2"), std::string::npos);
    std::map<std::string, Kept> before;
    {
        // The inner block closes this writer before the tool opens the library again.
        DesktopLibraryWriter library;
        before = keptByName(library);
        markSongs(library, before.at("one.mp3").id, before.at("two.mp3").id);
        before = keptByName(library);
    }
    // Joining paths does not tidy them, so the tool really receives the "..".
    const fs::path dotted = home.path() / "alias" / ".." / "alias" / "big";
    const std::string said = scan(dotted);
    // The message names the resolved folder, not the spelling that was given.
    EXPECT_NE(said.find(big.string() + " is already in the library's music folders"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("songs: 2"), std::string::npos) << said;
    DesktopLibraryWriter library;
    // The folder was first added through the link, yet it is stored resolved and only once.
    EXPECT_EQ(library.musicDirectories(), std::vector<std::string>{big.string()});
    // No folder name is adjusted here, unlike in the tests above: the tool's first run already
    // stored the songs under "big".
    EXPECT_EQ(keptByName(library), before);
    EXPECT_EQ(column(library, "SELECT songId FROM playlist_songs WHERE playlistId = 'p'").size(),
              2u);
}

} // namespace
} // namespace vorrata
