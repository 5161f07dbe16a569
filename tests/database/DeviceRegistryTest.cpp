/*
 * Checks what is stored about registered phones: the texts for sync kinds and approvals, the
 * selection and summary made from sync rows, and the reads and writes of the device tables. The
 * first tests work on values alone; the later ones use a real library file. There a
 * DesktopLibraryWriter makes the change, through its own methods or as plain SQL, and a
 * DeviceReadStore over a separate DesktopLibraryReader reads it back. Order matters where the
 * layout changes: a reader keeps the layout it found when it opened, while opening a writer brings
 * an earlier file up to date.
 */
#include "database/DesktopLibraryReader.h"
#include "database/ManifestReadStore.h"
#include "database/DeviceReadStore.h"
#include "database/DesktopLibraryWriter.h"
#include "database/DeviceSyncSummary.h"
#include "database/LibrarySchema.h"
#include "database/SyncSelection.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorrata {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SyncConfigRow and outside the unnamed one below. A mismatch then prints as p/SONG/x instead of
// raw bytes.
void PrintTo(const SyncConfigRow& row, std::ostream* out) {
    *out << row.deviceId << "/" << syncTargetTypeText(row.syncType) << "/" << row.targetId;
}

namespace {

// Takes the type first, unlike the struct, so that the other two can be left out. The empty
// default target is what a whole-library row carries.
SyncConfigRow syncRow(SyncTargetType type, std::string target = "", std::string device = "p") {
    return SyncConfigRow{std::move(device), type, std::move(target)};
}

// A library file to put phones in.
struct RegistryFile {
    // Must stay above the writer: members are initialised in the order they are declared, and the
    // writer is built from this path.
    std::string path = test::newLibraryPath();
    DesktopLibraryWriter writer{path};

    void exec(const std::string& sql) {
        writer.write([&](WriteTransaction& tx) { tx.exec(sql); });
    }

    // Inserts the devices row alone. Columns not named here take their schema defaults, and no
    // sync row is made, whereas upsertDeviceAddress adds a whole-library one. The flag is an
    // integer, so a test can store a value other than 0 or 1.
    void addPhone(const std::string& id, const std::string& name, int64_t convertLossless = 1) {
        writer.write([&](WriteTransaction& tx) {
            tx.prepare("INSERT INTO devices (id, name, convertLossless, convertBitrate, "
                       "registeredAt) VALUES (?, ?, ?, 192, 1000)")
                .bindAll(id, name, convertLossless)
                .run();
        });
    }

    // Takes the kind as text and not as SyncTargetType, so that rows with a kind the program does
    // not know can be stored. The device need not have a row in devices.
    void addSyncRow(const std::string& device, const std::string& type, const std::string& id) {
        writer.write([&](WriteTransaction& tx) {
            tx.prepare("INSERT INTO device_sync_config (deviceId, syncType, targetId) "
                       "VALUES (?, ?, ?)")
                .bindAll(device, type, id)
                .run();
        });
    }
};

TEST(DeviceRegistry, StoredTextsRoundTripExactlyAndNothingElseParses) {
    for (auto type : {SyncTargetType::FullLibrary, SyncTargetType::Playlist, SyncTargetType::Album,
                      SyncTargetType::Artist, SyncTargetType::Song}) {
        SCOPED_TRACE(std::string(syncTargetTypeText(type)));
        EXPECT_EQ(parseSyncTargetType(syncTargetTypeText(type)), type);
    }
    for (auto approval :
         {DeviceApproval::Pending, DeviceApproval::Approved, DeviceApproval::Denied}) {
        SCOPED_TRACE(std::string(deviceApprovalText(approval)));
        EXPECT_EQ(parseDeviceApproval(deviceApprovalText(approval)), approval);
    }
    EXPECT_EQ(syncTargetTypeText(SyncTargetType::FullLibrary), "FULL_LIBRARY");
    EXPECT_EQ(deviceApprovalText(DeviceApproval::Approved), "approved");
    // Matching is exact, with no case folding and no trimming: " ALBUM" fails on its leading space
    // and "album" on its case.
    for (const char* text : {"album", "Album", " ALBUM", "GENRE", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseSyncTargetType(text), std::nullopt);
    }
    for (const char* text : {"Approved", "APPROVED", "approved ", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseDeviceApproval(text), std::nullopt);
    }
}

TEST(DeviceRegistry, SelectionAndSummaryFromSyncRows) {
    // A whole-library row turns into the flag and not into a target, so the three rows of the
    // first case give true and two targets. Targets sort by kind text, which puts ALBUM before
    // PLAYLIST, while the summary counts playlists, artists, albums and songs in that order and
    // leaves out kinds with no rows.
    static const struct {
        const char* name;
        std::vector<SyncConfigRow> rows;
        SyncSelection selection;
        const char* summary;
    } cases[] = {
        {"whole library wins over targets, which still sort",
         {syncRow(SyncTargetType::FullLibrary), syncRow(SyncTargetType::Album, "b"),
          syncRow(SyncTargetType::Album, "a")},
         {true, {{"ALBUM", "a"}, {"ALBUM", "b"}}},
         "Whole library"},
        {"targets sort by kind text, then id",
         {syncRow(SyncTargetType::Song, "x"), syncRow(SyncTargetType::Playlist, "p"),
          syncRow(SyncTargetType::Artist, "r"), syncRow(SyncTargetType::Album, "z"),
          syncRow(SyncTargetType::Song, "b")},
         {false,
          {{"ALBUM", "z"}, {"ARTIST", "r"}, {"PLAYLIST", "p"}, {"SONG", "b"}, {"SONG", "x"}}},
         "1 playlist, 1 artist, 1 album, 2 songs"},
        {"counts pick singular or plural",
         {syncRow(SyncTargetType::Playlist, "p1"), syncRow(SyncTargetType::Playlist, "p2"),
          syncRow(SyncTargetType::Album, "a")},
         {false, {{"ALBUM", "a"}, {"PLAYLIST", "p1"}, {"PLAYLIST", "p2"}}},
         "2 playlists, 1 album"},
        {"duplicates stay duplicates",
         {syncRow(SyncTargetType::Song, "s"), syncRow(SyncTargetType::Song, "s")},
         {false, {{"SONG", "s"}, {"SONG", "s"}}},
         "2 songs"},
        {"nothing", {}, {false, {}}, "Nothing selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncSelection::fromRows(c.rows), c.selection);
        EXPECT_EQ(DeviceSyncSummary::text(c.rows), c.summary);
    }
}

TEST(DeviceRegistry, ConversionText) {
    DeviceRecord device;
    device.convertBitrate = 256;
    // A record starts with conversion off, so the bitrate set above must not show until the flag
    // is turned on.
    EXPECT_EQ(DeviceSyncSummary::conversionText(device), "Original");
    device.convertLossless = true;
    EXPECT_EQ(DeviceSyncSummary::conversionText(device), "256 AAC");
}

TEST(DeviceRegistry, SelectionJsonIsExactAndReadsBack) {
    const SyncSelection selection{false, {{"ALBUM", "a\"1"}, {"SONG", "s"}}};
    const std::string json = selection.toJson();
    // Key order and the lack of spaces are part of the expectation. The literal is raw, so the
    // backslash before the quote is really in the text: the id a"1 must come out escaped.
    EXPECT_EQ(json, R"({"wholeLibrary":false,"targets":[{"kind":"ALBUM","id":"a\"1"},)"
                    R"({"kind":"SONG","id":"s"}]})");
    EXPECT_EQ(SyncSelection::fromJson(json), selection);
    EXPECT_EQ((SyncSelection{true, {}}.toJson()), R"({"wholeLibrary":true,"targets":[]})");
    // Reading is looser than writing: keys may come in another order, and unknown ones are passed
    // over both at the top and inside a target. Targets survive even when wholeLibrary is true.
    EXPECT_EQ(
        SyncSelection::fromJson(
            R"({"extra":1,"targets":[{"id":"p","kind":"PLAYLIST","x":0}],"wholeLibrary":true})"),
        (SyncSelection{true, {{"PLAYLIST", "p"}}}));
}

TEST(DeviceRegistry, SelectionJsonRequiresEveryKeyWithItsKind) {
    // Covers a missing key, a value of the wrong type (1 is not taken for true), a target that is
    // not an object, a top level that is not an object, and text that is cut off or empty. One bad
    // target refuses the whole text; no partial selection comes back.
    static const char* const refused[] = {
        R"({"targets":[]})",
        R"({"wholeLibrary":true})",
        R"({"wholeLibrary":1,"targets":[]})",
        R"({"wholeLibrary":true,"targets":{}})",
        R"({"wholeLibrary":true,"targets":[{"kind":"SONG"}]})",
        R"({"wholeLibrary":true,"targets":[{"id":"s"}]})",
        R"({"wholeLibrary":true,"targets":[{"kind":"SONG","id":7}]})",
        R"({"wholeLibrary":true,"targets":["SONG"]})",
        R"([])",
        R"({"wholeLibrary":true,"targets":[])",
        "",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SyncSelection::fromJson(text), std::nullopt);
    }
}

TEST(DeviceRegistry, OldFileReadsApprovedUntilAWriteAddsTheColumn) {
    // A library file as it was before devices had an approval column, with phones in it.
    const std::string path = test::earlierLibrary(
        7,
        "INSERT INTO devices (id, name, convertLossless, convertBitrate, registeredAt) VALUES"
        " ('p2', 'Zed', 1, 192, 1000), ('p1', 'Anna', 2, 192, 1000)",
        true);
    // Opened before any writer touches the file, so this reader holds the earlier layout and has
    // to answer without the column.
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
    // Asks the schema itself on each call, so the same reader can show the column missing now and
    // present later.
    const auto hasApprovalColumn = [&] {
        return reader.read([](ReadTransaction& tx) {
            return LibrarySchema::columnNames(tx, "devices", "approval");
        });
    };
    ASSERT_FALSE(hasApprovalColumn());

    auto devices = DeviceReadStore(reader).devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "p1"); // by name
    EXPECT_EQ(devices[0].approval, DeviceApproval::Approved);
    EXPECT_FALSE(devices[0].convertLossless); // only 1 is true
    EXPECT_TRUE(devices[1].convertLossless);
    // The fallback to Approved is for phones that have a row. An id without one must still give no
    // value, or a stranger would pass as approved.
    EXPECT_EQ(DeviceReadStore(reader).approval("p2"), DeviceApproval::Approved);
    EXPECT_EQ(DeviceReadStore(reader).approval("unknown"), std::nullopt);
    EXPECT_FALSE(hasApprovalColumn()) << "a read must not change the schema";

    DesktopLibraryWriter writer(path);
    // Opening the writer is enough to add the column; nothing has been written through it yet.
    EXPECT_TRUE(hasApprovalColumn());
    writer.setApproval("p2", DeviceApproval::Denied);
    // A reader takes its file's layout when it opens: one opened on the migrated file reads
    // the column.
    DesktopLibraryReader migrated(DesktopLibraryReader::unowned, path);
    EXPECT_EQ(DeviceReadStore(migrated).approval("p1"), DeviceApproval::Approved);
    EXPECT_EQ(DeviceReadStore(migrated).approval("p2"), DeviceApproval::Denied);
    DesktopLibraryWriter again(path); // a second opening is harmless
    // p2 would read Approved again if the second opening gave existing phones their starting
    // approval once more.
    EXPECT_EQ(DeviceReadStore(migrated).approval("p2"), DeviceApproval::Denied);
}

// A stored text that does not parse counts as Pending, so a misspelt "approved" does not let a
// phone in.
TEST(DeviceRegistry, UnknownApprovalTextsReadAsPending) {
    RegistryFile file;
    file.addPhone("p", "Phone");
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    for (const char* stored : {"Approved", "APPROVED", "approved ", "yes", "pending"}) {
        SCOPED_TRACE(stored);
        // No WHERE clause is needed because the file holds a single phone. The reader opened above
        // stays open and must see each new text.
        file.writer.write([&](WriteTransaction& tx) {
            tx.prepare("UPDATE devices SET approval = ?").bindAll(stored).run();
        });
        EXPECT_EQ(DeviceReadStore(reader).approval("p"), DeviceApproval::Pending);
        EXPECT_EQ(DeviceReadStore(reader).devices().at(0).approval, DeviceApproval::Pending);
    }
}

TEST(DeviceRegistry, UpsertRegistersOnceThenOnlyMovesTheAddress) {
    RegistryFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    // True means the phone was new. The second call for the same id further down returns false.
    EXPECT_TRUE(file.writer.upsertDeviceAddress("p", "Phone", "10.0.0.2", 4000, 1234));
    // A new phone starts with lossless conversion on at 320 and with approval Pending; 1234 is the
    // time passed in. It also gets a whole-library sync row.
    DeviceRecord expected{
        "p", "Phone", "10.0.0.2", 4000, true, 320, 1234, std::nullopt, DeviceApproval::Pending};
    EXPECT_EQ(DeviceReadStore(reader).devices(), std::vector{expected});
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p"),
              std::vector{syncRow(SyncTargetType::FullLibrary)});
    EXPECT_EQ(DeviceReadStore(reader).conversion("p"), (ConversionConfig{true, 320}));

    file.writer.setApproval("p", DeviceApproval::Approved);
    EXPECT_FALSE(file.writer.upsertDeviceAddress("p", "Renamed", std::nullopt, std::nullopt, 9));
    expected.lastIpAddress.reset();
    expected.lastIpPort.reset();
    expected.approval = DeviceApproval::Approved;
    EXPECT_EQ(DeviceReadStore(reader).devices(), std::vector{expected});
    // A second whole-library row here would mean that the registration steps had run again.
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p").size(), 1u);
}

TEST(DeviceRegistry, SaveDeviceWritesEveryFieldAndConversionDefaultsForStrangers) {
    RegistryFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    // The port is set without an address, so the two must be stored independently. Denied must
    // also come back as given, not reset to the Pending of a new registration.
    const DeviceRecord device{"p", "Phone", std::nullopt,          51000, false, 128,
                              5,   77,      DeviceApproval::Denied};
    file.writer.saveDevice(device);
    EXPECT_EQ(DeviceReadStore(reader).devices(), std::vector{device});
    EXPECT_EQ(DeviceReadStore(reader).conversion("p"), (ConversionConfig{false, 128}));
    file.writer.setConversion("p", true, 192);
    EXPECT_EQ(DeviceReadStore(reader).conversion("p"), (ConversionConfig{true, 192}));
    // A phone with no row gets conversion off at 256, which differs from the true and 320 that
    // registration stores.
    EXPECT_EQ(DeviceReadStore(reader).conversion("nobody"), (ConversionConfig{false, 256}));

    // Writes aimed at a phone that is not there change nothing and succeed.
    file.writer.setConversion("nobody", true, 1);
    file.writer.setApproval("nobody", DeviceApproval::Approved);
    file.writer.deleteDevice("nobody");
    // Still one device, so none of the three calls created a row for "nobody".
    EXPECT_EQ(DeviceReadStore(reader).devices().size(), 1u);
}

TEST(DeviceRegistry, SyncRowsSkipUnknownKindsAndReplaceWhole) {
    RegistryFile file;
    file.addPhone("p", "Phone");
    file.addSyncRow("p", "SONG", "x");
    // Neither "GENRE" nor the lower-case "album" parses as a kind. Reading passes over such rows
    // and still returns the good one.
    file.addSyncRow("p", "GENRE", "rock");
    file.addSyncRow("p", "album", "lower");
    file.addSyncRow("other", "SONG", "y");
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p"),
              std::vector{syncRow(SyncTargetType::Song, "x")});
    EXPECT_EQ(DeviceReadStore(reader).syncSelection("p"), (SyncSelection{false, {{"SONG", "x"}}}));
    // An unknown phone gives an empty selection, the same answer as a phone with nothing chosen.
    EXPECT_EQ(DeviceReadStore(reader).syncSelection("nobody"), (SyncSelection{false, {}}));

    const std::vector rows{syncRow(SyncTargetType::Playlist, "a"),
                           syncRow(SyncTargetType::Artist, "b")};
    file.writer.replaceSyncConfig("p", rows);
    // Stored order is whatever the table gives back.
    EXPECT_THAT(DeviceReadStore(reader).syncConfigRows("p"),
                testing::UnorderedElementsAreArray(rows));
    // An empty list clears the phone's rows; it does not mean "no change". The row of "other" has
    // to survive both replacements.
    file.writer.replaceSyncConfig("p", {});
    EXPECT_TRUE(DeviceReadStore(reader).syncConfigRows("p").empty());
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("other").size(), 1u);
}

TEST(DeviceRegistry, FailedReplaceLeavesTheOldRows) {
    RegistryFile file;
    file.addSyncRow("p", "SONG", "keep");
    // The fresh schema keys sync rows by device, kind and target: a repeated row fails.
    const std::vector rows{syncRow(SyncTargetType::Song, "a"), syncRow(SyncTargetType::Song, "a")};
    // The first "a" is acceptable and the second breaks the key, so the call fails partway.
    // Afterwards "keep" must stand alone, with neither its removal nor the first "a" left behind.
    EXPECT_THROW(file.writer.replaceSyncConfig("p", rows), SqliteError);
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p"),
              std::vector{syncRow(SyncTargetType::Song, "keep")});
}

TEST(DeviceRegistry, DeleteRemovesKeySyncRowsAndDeviceOnly) {
    RegistryFile file;
    file.addPhone("gone", "Gone");
    file.addPhone("kept", "Kept");
    file.addSyncRow("gone", "FULL_LIBRARY", "");
    file.addSyncRow("kept", "FULL_LIBRARY", "");
    // A song in the library lets the test show that deleting a phone leaves the music alone.
    test::SongFixture song;
    song.id = "s1";
    file.writer.write([&](WriteTransaction& tx) { test::insertSong(tx, song); });

    // On a file that never had the key tables, deleting creates them empty.
    file.writer.deleteDevice("gone");
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    ASSERT_EQ(DeviceReadStore(reader).devices().size(), 1u);
    EXPECT_EQ(DeviceReadStore(reader).devices()[0].id, "kept");
    EXPECT_TRUE(DeviceReadStore(reader).syncConfigRows("gone").empty());
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("kept").size(), 1u);
    EXPECT_EQ(ManifestReadStore(reader).manifestSongs().size(), 1u);
    // Having the key tables is not the same as having an identity: with no row in them the store
    // answers with no value.
    EXPECT_EQ(DeviceReadStore(reader).serverIdentity(), std::nullopt);

    // The returned text is what keyInfo looks a key up by, so it is kept to ask for the key again
    // after the phone is gone.
    const std::string key = file.writer.storeDeviceKey("kept", kAllKeyPermissions, 1);
    file.writer.deleteDevice("kept");
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(key), std::nullopt);
    // Counts the rows directly, since keyInfo finding nothing would not rule out a row left behind
    // under the phone.
    EXPECT_EQ(file.writer.read([](ReadTransaction& tx) {
        auto count = tx.prepare("SELECT COUNT(*) FROM device_keys");
        count.step();
        return count.row().get<int64_t>(0);
    }),
              0);
}

} // namespace
} // namespace vorrata
