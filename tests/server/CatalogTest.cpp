/*
 * Builds the catalog document from a real database and real image folders and checks its JSON: key
 * order, sorting, art and image flags, and one device's settings. The fixture has a writing side
 * (the owner, its database and the device store) and a reading side, a separate reader on the same
 * file that the two read stores work over. A test writes its rows and files first and then builds,
 * since a build shows the state of that moment.
 */
#include "server/Catalog.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceStore.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/ManifestReadStore.h"
#include "support/LibraryFixtures.h"
#include "support/ScopedHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace vorrata {
namespace {

using json = nlohmann::ordered_json;
using std::filesystem::path;

void touch(const path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

class CatalogTest : public ::testing::Test {
protected:
    void exec(const std::string& sql) {
        database.write([&](WriteTransaction& tx) { tx.exec(sql); });
    }
    // Parses into ordered JSON, which keeps keys as they were written, so a dump of the result
    // pins the key order too.
    json build(const std::string& deviceId = "d", bool canChoose = true) {
        return json::parse(buildCatalog(manifest, choices, art, artists, deviceId, canChoose));
    }
    static std::vector<std::string> field(const json& list, const char* key) {
        std::vector<std::string> out;
        for (const auto& item : list)
            out.push_back(item[key].get<std::string>());
        return out;
    }

    // Members are made in this order and destroyed in reverse: the home stands before the library
    // paths are asked for, and the reader is made before the two stores that take it.
    test::ScopedHome home;
    DatabaseOwner owner{LibraryPaths::databaseFile()};
    LibraryDatabase& database = owner.database();
    DeviceStore devices{database};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned,
                                LibraryPaths::databaseFile().string()};
    ManifestReadStore manifest{reader};
    DeviceReadStore choices{reader};
    path art = test::makeTemporaryFolder("art");
    path artists = test::makeTemporaryFolder("artist-images");
};

TEST_F(CatalogTest, AnEmptyLibraryStillCarriesEveryKey) {
    // No device called nobody is registered, so the settings shown are the fallbacks: no
    // selection, no conversion and 256.
    EXPECT_EQ(build("nobody", false).dump(),
              R"({"artists":[],"albums":[],"playlists":[],"songs":[],)"
              R"("selection":{"wholeLibrary":false,"targets":[]},"convertLossless":false,)"
              R"("bitrate":256,"bitrates":[128,192,256,320],"canChooseSync":false})");
}

TEST_F(CatalogTest, ListsSortByLowerCasedCanonicalTextAndKeepTiesInReaderOrder) {
    // É sorts after z because names are compared in composed form: left as E plus an accent, Élan
    // would come before Zoë. Both spellings meet in one form, so élan stands before émile by its
    // second letter.
    exec("INSERT INTO artists (id, name) VALUES ('a1', 'abc'), ('a2', 'abba'), ('a3', 'ABBA'),"
         " ('a4', 'Abba'), ('a5', ''), ('a6', '\u00c9mile'), ('a7', 'Zo\u00eb'),"
         " ('a8', 'E\u0301lan')");
    // x and y tie once lower-cased, and x stays first although its artist B follows A: the artist
    // name does not break a tie.
    exec("INSERT INTO albums (id, name, artistName) VALUES ('x', 'Same', 'B'), ('y', 'same', 'A'),"
         " ('z', 'Other', 'C')");
    exec("INSERT INTO playlists (id, name, isAuto) VALUES ('p1', 'b', 0), ('p2', 'A', 1)");
    // The exception is caught inside the callback, so the write itself ends normally when the
    // column is already there.
    database.write([](WriteTransaction& tx) {
        try {
            tx.exec("ALTER TABLE playlists ADD COLUMN archivedAt INTEGER");
        } catch (const std::exception&) {
            // The library already archives playlists.
        }
    });
    exec("INSERT INTO playlists (id, name, isAuto, archivedAt) VALUES ('p3', 'a archived', 0, 5)");
    // s9 has no song row, yet p1 counts 2 tracks: the count is of the playlist's entries.
    exec("INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p1', 's1', 0),"
         " ('p1', 's9', 1), ('p2', 's1', 0)");
    database.write([](WriteTransaction& tx) {
        auto song = [&](const char* id, const char* artist, const char* album, const char* title) {
            test::SongFixture row;
            row.id = id;
            row.artistName = artist;
            row.albumName = album;
            row.title = title;
            test::insertSong(tx, row);
        };
        // The sort keys are artist, then album, then title: s3 has no artist, s5 has a, and among
        // the b songs album w precedes x, where title 1 precedes 2.
        song("s1", "b", "x", "2");
        song("s2", "B", "x", "1");
        song("s3", "", "z", "z");
        song("s4", "b", "W", "9");
        song("s5", "a", "x", "1");
    });
    json doc = build();
    // Equal keys keep the table's order: abba before ABBA before Abba, as inserted.
    EXPECT_EQ(field(doc["artists"], "id"),
              (std::vector<std::string>{"a5", "a2", "a3", "a4", "a1", "a7", "a8", "a6"}));
    EXPECT_EQ(field(doc["albums"], "id"), (std::vector<std::string>{"z", "x", "y"}));
    EXPECT_EQ(field(doc["playlists"], "id"), (std::vector<std::string>{"p2", "p1"}));
    EXPECT_EQ(doc["playlists"][1]["trackCount"], 2);
    EXPECT_EQ(doc["playlists"][0]["isAuto"], true);
    EXPECT_EQ(field(doc["songs"], "id"), (std::vector<std::string>{"s3", "s5", "s4", "s2", "s1"}));
}

TEST_F(CatalogTest, ArtAndImagesComeFromOneListingOfEachFolder) {
    // A file serves its own id and the ids left when its name is cut at a hyphen: X-Y-Z.jpg gives
    // art to X-Y-Z, X-Y and X. The hidden .h.jpg gives none to h, and a decomposed file name
    // matches the composed id.
    exec("INSERT INTO albums (id, name, artistName) VALUES ('X', '1', ''), ('X-Y', '2', ''),"
         " ('X-Y-Z', '3', ''), ('Q', '4', ''), ('h', '5', ''), ('n\u00e9', '6', '')");
    touch(art / "X-Y-Z.jpg");
    touch(art / ".h.jpg");
    touch(art / "ne\u0301.png");
    path own = test::makeTemporaryFolder("own") / "own.png";
    touch(own);
    // r1 has a file at its stored path; r2's is gone, so r2.webp from the folder is used instead.
    // The .JPG and .gif files do not count in this listing.
    exec("INSERT INTO artists (id, name, artUri) VALUES ('r1', '1', '" + own.string() +
         "'), ('r2', '2', '/gone.png'), ('r3', '3', NULL), ('r4', '4', NULL), ('r5', '5', NULL)");
    touch(artists / "r2.webp");
    touch(artists / "r3.JPG");
    touch(artists / "r4.gif");
    json doc = build();
    std::map<std::string, bool> hasArt;
    for (const auto& album : doc["albums"])
        hasArt[album["id"]] = album["hasArt"];
    EXPECT_EQ(hasArt, (std::map<std::string, bool>{{"X", true},
                                                   {"X-Y", true},
                                                   {"X-Y-Z", true},
                                                   {"Q", false},
                                                   {"h", false},
                                                   {"n\u00e9", true}}));
    std::map<std::string, bool> hasImage;
    for (const auto& artist : doc["artists"])
        hasImage[artist["id"]] = artist["hasImage"];
    EXPECT_EQ(hasImage,
              (std::map<std::string, bool>{
                  {"r1", true}, {"r2", true}, {"r3", false}, {"r4", false}, {"r5", false}}));

    std::filesystem::remove_all(art);
    std::filesystem::remove_all(artists);
    doc = build();
    EXPECT_EQ(doc["albums"][0]["hasArt"], false) << "a missing folder gives no art";
    EXPECT_EQ(doc["artists"][0]["hasImage"], true) << "an own path still counts";
}

TEST_F(CatalogTest, TheDevicesSettingsAndSelectionAreCopiedAsStored) {
    devices.registerDevice("d", "Phone", 1);
    // 160 is not among the offered rates, yet it is reported as stored.
    exec("UPDATE devices SET convertLossless = 1, convertBitrate = 160 WHERE id = 'd'");
    exec("DELETE FROM device_sync_config");
    // The targets come out a before b, against the insertion order, and the row of e stays out.
    exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES ('d', 'SONG', 'b'),"
         " ('d', 'ALBUM', 'a'), ('e', 'SONG', 'x')");
    json doc = build("d", false);
    EXPECT_EQ(doc["convertLossless"], true);
    EXPECT_EQ(doc["bitrate"], 160);
    EXPECT_EQ(doc["bitrates"], json::parse("[128,192,256,320]"));
    EXPECT_EQ(
        doc["selection"].dump(),
        R"({"wholeLibrary":false,"targets":[{"kind":"ALBUM","id":"a"},{"kind":"SONG","id":"b"}]})");
    EXPECT_EQ(doc["canChooseSync"], false);
    exec("DROP TABLE songs");
    EXPECT_ANY_THROW((void)buildCatalog(manifest, choices, art, artists, "d", true));
}

} // namespace
} // namespace vorrata
