/*
 * Checks device keys and their permissions, the server's identity, the device records beside them,
 * and the migrations that alter stored keys. Most tests write through the DeviceStore of a KeyFile
 * and look through a separate DesktopLibraryReader on the same path, so a result has to reach the
 * file before it counts. The migration tests build a file of an earlier layout, open it with a
 * DatabaseOwner, change a key and open it again to show that the step isn't repeated.
 */
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceKeys.h"
#include "database/DeviceStore.h"
#include "database/LibrarySchema.h"

#include "base/Base64.h"
#include "base/Log.h"
#include "support/Process.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using KP = KeyPermission;

// The members depend on their order: path feeds owner, owner supplies database, and devices works
// on that reference. The struct is an aggregate, so KeyFile{path} opens a given file in place of a
// new one, which the migration test uses.
struct KeyFile {
    std::string path = test::newLibraryPath();
    DatabaseOwner owner{path};
    LibraryDatabase& database = owner.database();
    DeviceStore devices{database};

    // Gives the first column of each row as text, in the order the query returns them. It goes
    // past the stores, so tests can see what is really in the tables.
    std::vector<std::string> column(const std::string& sql) {
        return database.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare(sql);
            std::vector<std::string> values;
            while (statement.step()) {
                values.push_back(statement.row().get<std::string>(0));
            }
            return values;
        });
    }

    // Only registers the device. A key exists after a separate call to storeDeviceKey.
    void pair(const std::string& id) { devices.registerDevice(id, "Phone " + id, 1000); }
};

TEST(DeviceKeys, KeyIs32RandomBytesInUrlSafeBase64AndItsDigestMatchesSha256sum) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string key = DeviceKeys::makeKey();
        SCOPED_TRACE(i);
        // Base64 turns 32 bytes into 44 characters: ten groups of three bytes give 40, and the
        // last two bytes give three more and one '='. The key leaves out that padding, hence 43.
        ASSERT_EQ(key.size(), 43u);
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789-_"),
                  std::string::npos);
        // Decoding needs the standard alphabet and the padding back, so '-' and '_' become '+' and
        // '/' and one '=' is appended.
        std::string standard = key;
        std::replace(standard.begin(), standard.end(), '-', '+');
        std::replace(standard.begin(), standard.end(), '_', '/');
        auto bytes = base64Decode(standard + "=");
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 32u);
        EXPECT_TRUE(seen.insert(key).second);

        // The stored digest is over the key's text as the phone presents it.
        auto oracle = test::runProcess({"sha256sum"}, key);
        ASSERT_EQ(oracle.exitCode, 0);
        // sha256sum prints 64 hex digits followed by a file name column, so only the first 64
        // characters are compared.
        EXPECT_EQ(DeviceKeys::hashKey(key), oracle.output.substr(0, 64));
    }
}

TEST(DeviceKeys, DigestTakesTheKeyExactlyAsPresented) {
    const std::string key = DeviceKeys::makeKey();
    const std::string digest = DeviceKeys::hashKey(key);
    // Digests are compared as text, so their letter case is part of the format: an upper-case
    // digest wouldn't equal a stored one.
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Whitespace at either end isn't trimmed and a missing first character isn't forgiven: each
    // variant has a digest of its own.
    for (const std::string& other : {key + " ", " " + key, key + "\n", key.substr(1)}) {
        EXPECT_NE(DeviceKeys::hashKey(other), digest);
    }
    // Known vector: SHA-256 of "abc".
    EXPECT_EQ(DeviceKeys::hashKey("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DeviceKeys, PermissionTextsRoundTripInTheirWrittenForm) {
    // Parsing skips empty parts and unknown names, folds duplicates and matches names exactly,
    // including case and spaces. Writing uses the fixed order sync, edits, choose. So
    // "edits,,sync," becomes the set of Sync and Edits and is written as "sync,edits", while "
    // sync" matches nothing.
    static const struct {
        const char* stored;
        KeyPermissions permissions;
        const char* written;
    } rows[] = {
        {"sync,edits,choose", {KP::Sync, KP::Edits, KP::Choose}, "sync,edits,choose"},
        {"choose,sync,edits", {KP::Sync, KP::Edits, KP::Choose}, "sync,edits,choose"},
        {"edits,,sync,", {KP::Sync, KP::Edits}, "sync,edits"},
        {",choose", {KP::Choose}, "choose"},
        {"choose,choose", {KP::Choose}, "choose"},
        {" sync", {}, ""},
        {"SYNC", {}, ""},
        {"sync,admin,edits", {KP::Sync, KP::Edits}, "sync,edits"},
        {"", {}, ""},
        {",,", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(parsePermissions(row.stored), row.permissions);
        EXPECT_EQ(permissionsText(row.permissions), row.written);
        // Stored text may change its form on the way through, but the set it stands for must
        // survive being written and parsed again.
        EXPECT_EQ(parsePermissions(permissionsText(row.permissions)), row.permissions);
    }
}

TEST(DeviceKeys, AccessIsKeyedWithPermissionsOrNotPaired) {
    // The optional carries the distinction: nullopt means not paired, while an empty set is still
    // a keyed device that merely has no permissions. Folding the two together would make a paired
    // phone with everything taken away look unpaired.
    EXPECT_EQ(DeviceAccess(std::nullopt), DeviceAccess::notPaired());
    EXPECT_FALSE(DeviceAccess::notPaired().isKeyed());
    EXPECT_EQ(DeviceAccess(KeyPermissions{}), DeviceAccess::keyed({}));
    EXPECT_NE(DeviceAccess::keyed({}), DeviceAccess::notPaired());
    EXPECT_NE(DeviceAccess::keyed({KP::Sync}), DeviceAccess::keyed({KP::Sync, KP::Edits}));
}

TEST(DeviceKeys, ServerIdentityIsMadeOnceAndNeverByAReader) {
    // A reader of a file from before the server's keys, which nothing migrated, finds no
    // identity and makes no table.
    DesktopLibraryReader older(DesktopLibraryReader::unowned, test::earlierLibrary(8));
    EXPECT_EQ(DeviceReadStore(older).serverIdentity(), std::nullopt);
    EXPECT_FALSE(
        older.read([](ReadTransaction& tx) { return LibrarySchema::hasServerKeyTables(tx); }));

    KeyFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    EXPECT_EQ(DeviceReadStore(reader).serverIdentity(), std::nullopt);
    // The table must exist here or the query would throw, so an empty result shows that the read
    // above left it without a row.
    EXPECT_TRUE(file.column("SELECT id FROM server_identity").empty());

    // The time passed in is used only when the row is made, and it fills both created_at and
    // keyless_until.
    const ServerIdentity first = file.devices.serverIdentity(5000);
    EXPECT_EQ(first.createdAt, 5000);
    // 32 hex digits and 4 hyphens, the length of a UUID in text form.
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(file.column("SELECT created_at || ',' || keyless_until FROM server_identity"),
              std::vector<std::string>{"5000,5000"});
    // The equality covers createdAt as well, so the later time 9000 must not have replaced 5000.
    EXPECT_EQ(file.devices.serverIdentity(9000), first);
    EXPECT_EQ(DeviceReadStore(reader).serverIdentity(), first);
    // A store of its own on the same path gets the same identity, so it comes from the file and
    // not from memory kept by the first store.
    EXPECT_EQ(test::OwnStore<DeviceStore>(file.path).store.serverIdentity(1), first);
}

TEST(DeviceKeys, SummarySeesTheIdentityAndEverySongAsSoonAsTheyAreWritten) {
    KeyFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    // The file path is built from the id, so each added song differs in both.
    auto addSong = [&](const std::string& id) {
        file.database.write([&](WriteTransaction& tx) {
            auto insert = tx.prepare("INSERT INTO songs (id, title, artistName, albumName, "
                                     "albumId, artistId, durationMs, filePath) "
                                     "VALUES (?, 'T', 'Ar', 'Al', 'al', 'ar', 1, ?)");
            insert.bindAll(id, "/music/" + id + ".mp3");
            insert.run();
        });
    };
    // Asked before the key tables exist, so a probe that kept "not there" would hide the id.
    LibrarySummary summary = DeviceReadStore(reader).summary();
    EXPECT_EQ(summary.songCount, 0);
    EXPECT_EQ(summary.serverId, std::nullopt);

    addSong("s1");
    summary = DeviceReadStore(reader).summary();
    EXPECT_EQ(summary.songCount, 1);
    // A song written by another connection shows up at once, while the missing identity stays
    // nullopt until a writer makes it.
    EXPECT_EQ(summary.serverId, std::nullopt);

    const ServerIdentity identity = file.devices.serverIdentity(5000);
    addSong("s2");
    summary = DeviceReadStore(reader).summary();
    EXPECT_EQ(summary.songCount, 2);
    EXPECT_EQ(summary.serverId, identity.id);

    // Inside a held read the summary is that read's snapshot.
    auto held = reader.holdRead();
    ASSERT_TRUE(held);
    EXPECT_EQ(DeviceReadStore(reader).summary().songCount, 2);
    // The write goes through although a read is held, because in WAL mode readers don't block a
    // writer.
    addSong("s3");
    // A new DeviceReadStore makes no difference: the held read belongs to the reader underneath,
    // so s3 stays hidden.
    EXPECT_EQ(DeviceReadStore(reader).summary().songCount, 2);
    // Ending the held read lets the next summary start from the current state, which counts s3.
    held.reset();
    EXPECT_EQ(DeviceReadStore(reader).summary().songCount, 3);
}

TEST(DeviceKeys, TwoWritersMakingTheIdentityTogetherAgree) {
    KeyFile file;
    std::vector<std::future<ServerIdentity>> made;
    for (int i = 0; i < 4; ++i) {
        // Each task opens its own store and passes a different time, 100 to 103. Equal results
        // therefore mean that all took one stored row, since identities made separately would
        // differ in createdAt too.
        made.push_back(std::async(std::launch::async, [&, i] {
            return test::OwnStore<DeviceStore>(file.path).store.serverIdentity(100 + i);
        }));
    }
    // Which task made the row is left open; the others are only required to agree with this one.
    const ServerIdentity first = made[0].get();
    for (size_t i = 1; i < made.size(); ++i) {
        EXPECT_EQ(made[i].get(), first);
    }
    EXPECT_EQ(file.column("SELECT id FROM server_identity").size(), 1u);
}

TEST(DeviceKeys, RegisterDeviceApprovesAndKeepsWhatThePhoneChose) {
    KeyFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    // The result tells a new device (true) from one already known (false), as the second
    // registration below shows.
    EXPECT_TRUE(file.devices.registerDevice("p", "Phone", 1234));
    // A new device starts approved, converting at 320, with no address and no sync time. It also
    // gets one FullLibrary row in its sync configuration.
    EXPECT_EQ(DeviceReadStore(reader).devices(),
              (std::vector{DeviceRecord{"p", "Phone", std::nullopt, std::nullopt, true, 320, 1234,
                                        std::nullopt, DeviceApproval::Approved}}));
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p"),
              (std::vector{SyncConfigRow{"p", SyncTargetType::FullLibrary, ""}}));

    // Each value set here differs from the one a new registration gives, so anything registering
    // again resets would be noticed.
    file.devices.setConversion("p", false, 128);
    file.devices.setApproval("p", DeviceApproval::Denied);
    file.devices.upsertDeviceAddress("p", "ignored", "10.0.0.9", 7, 0);
    EXPECT_TRUE(file.devices.markDeviceSynced("p", 4242));
    file.devices.replaceSyncConfig("p", {SyncConfigRow{"p", SyncTargetType::Album, "a"}});

    // Registering again replaces the name and turns Denied back into Approved. The address,
    // conversion, sync time and first registration time 1234 stay, and so does the Album row,
    // which isn't swapped for FullLibrary.
    EXPECT_FALSE(file.devices.registerDevice("p", "New name", 9999));
    EXPECT_EQ(DeviceReadStore(reader).devices(),
              (std::vector{DeviceRecord{"p", "New name", "10.0.0.9", 7, false, 128, 1234, 4242,
                                        DeviceApproval::Approved}}));
    EXPECT_EQ(DeviceReadStore(reader).syncConfigRows("p"),
              (std::vector{SyncConfigRow{"p", SyncTargetType::Album, "a"}}));

    file.devices.renameDevice("p", "  spaced\n");
    // Names are stored as given, with leading spaces and the line break kept.
    EXPECT_EQ(DeviceReadStore(reader).devices().at(0).name, "  spaced\n");
    // False means that no device row matched, so a caller can tell an unknown id from a recorded
    // sync.
    EXPECT_FALSE(file.devices.markDeviceSynced("nobody", 1));
}

TEST(DeviceKeys, OnlyTheLatestKeyOfARegisteredDeviceOpensTheDoor) {
    KeyFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    const std::string early = DeviceKeys::makeKey();
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(early), std::nullopt) << "no key tables yet";

    file.pair("p");
    // The return value is the key's text. The database keeps just the digest, so the text can't be
    // read back later.
    const std::string first = file.devices.storeDeviceKey("p", kAllKeyPermissions, 10);
    const DeviceKeyInfo firstInfo{"p", kAllKeyPermissions, 10};
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(first), firstInfo);
    EXPECT_EQ(DeviceReadStore(reader).deviceKeyInfo("p"), firstInfo);
    EXPECT_EQ(DeviceReadStore(reader).devicePermissions("p"), kAllKeyPermissions);
    // Only the digest is stored.
    EXPECT_EQ(file.column("SELECT key_hash FROM device_keys"),
              std::vector{DeviceKeys::hashKey(first)});
    // A recent write may still be in the write-ahead log and not in the main file, so both are
    // searched for the key's text.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream stream(file.path + suffix, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(first), std::string::npos) << "key text found in " << suffix;
    }

    // A device has one key row, so storing a second key overwrites the digest of the first. The
    // old key stops matching, and permissions and time come from the new call.
    const std::string second = file.devices.storeDeviceKey("p", {KP::Sync}, 20);
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(first), std::nullopt);
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(second), (DeviceKeyInfo{"p", {KP::Sync}, 20}));
    EXPECT_EQ(file.column("SELECT device_id FROM device_keys").size(), 1u);

    // A key whose device row is gone no longer counts, even with its key row in place.
    file.database.write([](WriteTransaction& tx) { tx.exec("DELETE FROM devices"); });
    EXPECT_EQ(DeviceReadStore(reader).keyInfo(second), std::nullopt);
    EXPECT_EQ(DeviceReadStore(reader).deviceKeyInfo("p"), std::nullopt);
    EXPECT_EQ(DeviceReadStore(reader).devicePermissions("p"), std::nullopt);
    // The key row is still there, so the empty answers above come from the missing device row and
    // not from a deleted key.
    EXPECT_EQ(file.column("SELECT device_id FROM device_keys").size(), 1u);

    for (const std::string& wrong :
         {std::string(), second + " ", second.substr(0, 42), DeviceKeys::hashKey(second)}) {
        EXPECT_EQ(DeviceReadStore(reader).keyInfo(wrong), std::nullopt);
    }
}

// The layout before the one that drops the keys stored before phones paired by one code.
constexpr int kLayoutBeforeKeyDrop = 17;

// Keys stored before phones paired by one code go once, when their file is migrated, unless a
// program of the layouts before had already dropped them at its server's start (its sync_state
// row says so); keys stored since stay at every later opening.
TEST(DeviceKeys, KeysFromBeforeOneCodePairingAreDroppedOnceUnlessTheyAlreadyWere) {
    // The four rows cross both flags, because the outcome must depend on alreadyDropped alone and
    // be the same for numbered and unnumbered files.
    const struct {
        const char* what;
        bool numbered;
        bool alreadyDropped;
    } rows[] = {
        {"numbered, not yet dropped", true, false},
        {"numbered, already dropped", true, true},
        {"unnumbered, not yet dropped", false, false},
        {"unnumbered, already dropped", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both keys have a device row, so a key that disappears was dropped by the migration and
        // not for want of its device.
        std::string sql = "INSERT INTO devices (id, name, registeredAt) VALUES ('a', 'A', 1), "
                          "('b', 'B', 1);"
                          "INSERT INTO device_keys VALUES ('a', 'ha', 'sync', 1), "
                          "('b', 'hb', 'edits', 1);";
        if (row.alreadyDropped) {
            sql += "INSERT INTO sync_state VALUES ('one_qr_keys_reset', '1');";
        }
        const std::string path = test::earlierLibrary(kLayoutBeforeKeyDrop, sql, row.numbered);
        std::string kept;
        {
            LogCapture log;
            KeyFile file{path};
            // With the marker row in place both keys survive; without it the table must come out
            // empty.
            const std::vector<std::string> keys =
                row.alreadyDropped ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{};
            EXPECT_EQ(file.column("SELECT device_id FROM device_keys"), keys);
            // The marker reads '1' in both cases: either it was there before or the migration
            // wrote it while dropping the keys. It is what keeps later openings from dropping keys
            // again.
            EXPECT_EQ(file.column("SELECT value FROM sync_state WHERE key = 'one_qr_keys_reset'"),
                      std::vector<std::string>{"1"});
            EXPECT_EQ(log.contains("Dropped every device key"), !row.alreadyDropped);
            // Stored after the migration, so this is the key the next opening has to leave alone.
            // Storing it works in both cases, whether or not device a still had a key.
            kept = file.devices.storeDeviceKey("a", kAllKeyPermissions, 2);
        }
        // A fresh capture for the second opening, so the message from the first one can't be
        // mistaken for a repeat.
        LogCapture log;
        DatabaseOwner again(path);
        (void)again.database();
        DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
        // A key counts only while its device row exists, so this also shows that the device itself
        // outlived the drop.
        EXPECT_EQ(DeviceReadStore(reader).keyInfo(kept),
                  (DeviceKeyInfo{"a", kAllKeyPermissions, 2}));
        EXPECT_FALSE(log.contains("Dropped every device key"));
    }
}

// The layout before the one that gives every stored key the choose permission.
constexpr int kLayoutBeforeChoose = 16;

// Keys stored before devices could choose what they are sent gain that permission when their
// file is migrated, unless the program of the layout before had already given it (its
// sync_state row says so), since a permission taken away after that must stay away.
TEST(DeviceKeys, KeysOfThePreviousLayoutGainChooseOnceUnlessTheyHadAlreadyGainedIt) {
    // Where choose is still to be given, the text is parsed and written anew: 'edits,bogus,sync'
    // loses bogus and becomes "sync,edits,choose", and an empty text becomes "choose". Where it
    // was already given, the text stays exactly as stored, bogus included.
    const struct {
        const char* what;
        bool numbered;
        bool alreadyGiven;
        std::vector<std::string> permissions; // of a, b and c
    } rows[] = {
        {"numbered, not yet given",
         true,
         false,
         {"sync,edits,choose", "sync,edits,choose", "choose"}},
        {"numbered, already given", true, true, {"sync,edits", "edits,bogus,sync", ""}},
        {"unnumbered, not yet given",
         false,
         false,
         {"sync,edits,choose", "sync,edits,choose", "choose"}},
        {"unnumbered, already given", false, true, {"sync,edits", "edits,bogus,sync", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Keys stored since phones pair by one code, which the migration keeps.
        std::string sql = "INSERT INTO device_keys VALUES ('a', 'ha', 'sync,edits', 1), "
                          "('b', 'hb', 'edits,bogus,sync', 1), ('c', 'hc', '', 1);"
                          "INSERT INTO sync_state VALUES ('one_qr_keys_reset', '1');";
        if (row.alreadyGiven) {
            sql += "INSERT INTO sync_state VALUES ('choose_permission_backfilled', '1');";
        }
        const std::string path = test::earlierLibrary(kLayoutBeforeChoose, sql, row.numbered);
        // Reads the stored text itself, since parsing would hide an unknown name that was left in
        // place. Ordering by device_id lines the values up with the a, b and c of each row.
        const auto permissions = [&](LibraryDatabase& database) {
            return database.read([](ReadTransaction& tx) {
                auto statement =
                    tx.prepare("SELECT permissions FROM device_keys ORDER BY device_id");
                std::vector<std::string> values;
                while (statement.step()) {
                    values.push_back(statement.row().get<std::string>(0));
                }
                return values;
            });
        };
        {
            DatabaseOwner owner(path);
            EXPECT_EQ(permissions(owner.database()), row.permissions);
            // Taken away after the migration, a permission stays away at the next opening.
            DeviceStore(owner.database()).setDevicePermissions("a", {KP::Sync});
        }
        DatabaseOwner again(path);
        // Only the value of a, at index 0, was changed between the openings. In the first row the
        // expectation becomes "sync", "sync,edits,choose", "choose"; a repeated migration would
        // give a choose back.
        auto expected = row.permissions;
        expected[0] = "sync";
        EXPECT_EQ(permissions(again.database()), expected);
    }
}

TEST(DeviceKeys, SettingThePermissionsOfAnUnknownDeviceStoresNothing) {
    KeyFile file;
    file.pair("a");
    (void)file.devices.storeDeviceKey("a", {KP::Sync}, 1);
    // Permissions live in the key row, so for an id without one there is nothing to change, and
    // the call must not create a row that has no key behind it.
    file.devices.setDevicePermissions("nobody", {KP::Sync});
    EXPECT_EQ(file.column("SELECT device_id FROM device_keys"), std::vector<std::string>{"a"});
}

} // namespace
} // namespace vorrata
