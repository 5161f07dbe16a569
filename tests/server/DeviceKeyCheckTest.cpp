/*
 * Checks how an Authorization value becomes a key and how that key is judged. One test feeds the
 * parser a table of header shapes without a database; the others register devices, store keys
 * through the writing side and check them through a separate reader on the same file. A check ends
 * as granted, refused or unavailable, and the tests keep a wrong key apart from a lookup that
 * could not be made.
 */
#include "server/DeviceKeyCheck.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceStore.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(DeviceKeyCheck, BearerTokenTakesOnlyTheSchemeSpaceKeyShape) {
    // The scheme's case does not matter, but a space must follow it directly: a tab there gives no
    // key, while a tab after the space is trimmed. A space inside the key stays, so "a b" is one
    // key.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"Bearer abc", "abc"},
        {"bearer abc", "abc"},
        {"BEARER abc", "abc"},
        {"   Bearer    abc   ", "abc"},
        {"Bearer \tabc\t", "abc"},
        {"Bearer \xC2\xA0"
         "abc\xE2\x80\x83",
         "abc"},                   // no-break space, em space
        {"Bearer abc\n", "abc\n"}, // line breaks are not trimmed
        {"Bearer a b", "a b"},
        {"Bearer", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Bearer  \t ", std::nullopt},
        {"Bearer\tabc", std::nullopt},
        {"Basic abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [value, key] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(DeviceKeyCheck::bearerToken(value), key);
    }
}

class DeviceKeyCheckOnLibrary : public ::testing::Test {
protected:
    test::ScopedHome home;
    DatabaseOwner owner{LibraryPaths::databaseFile()};
    LibraryDatabase& database = owner.database();
    DeviceStore devices{database};
    DesktopLibraryReader connection{DesktopLibraryReader::unowned,
                                    LibraryPaths::databaseFile().string()};
    DeviceReadStore reader{connection};
};

TEST_F(DeviceKeyCheckOnLibrary, GrantsOnlyARegisteredDevicesKeyHoldingSync) {
    devices.registerDevice("a", "A", 1);
    devices.registerDevice("b", "B", 1);
    std::string keyA = devices.storeDeviceKey("a", kAllKeyPermissions, 1);
    // This key is known but lacks Sync, so it is refused even for its own device b.
    std::string keyB = devices.storeDeviceKey("b", {KeyPermission::Edits, KeyPermission::Choose}, 1);
    const KeyPermissions sync{KeyPermission::Sync};
    using O = KeyCheck::Outcome;
    // An absent or empty device id names no device and leaves the key to decide; any other must
    // equal the key's device exactly, case included. Two joined values are read as one long key,
    // which matches nothing.
    struct Row {
        std::optional<std::string> authorization;
        std::optional<std::string> deviceId;
        O outcome;
    } rows[] = {
        {"Bearer " + keyA, std::nullopt, O::Granted},
        {"Bearer " + keyA, "a", O::Granted},
        {"Bearer " + keyA, "", O::Granted},
        {"Bearer " + keyA, "b", O::Refused},
        {"Bearer " + keyA, "A", O::Refused},
        {"Bearer " + keyB, "b", O::Refused},
        {"Bearer " + keyA + ", Bearer " + keyA, "a", O::Refused},
        {std::nullopt, std::nullopt, O::Refused},
        {"Bearer unknown", std::nullopt, O::Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.authorization.value_or("(none)") + " for " + row.deviceId.value_or("-"));
        EXPECT_EQ(DeviceKeyCheck::check(row.authorization, row.deviceId, sync, reader).outcome,
                  row.outcome);
    }
    // A grant reports everything the key holds, not just the Sync that was asked for.
    KeyCheck granted = DeviceKeyCheck::check("Bearer " + keyA, std::nullopt, sync, reader);
    EXPECT_EQ(granted.deviceId, "a");
    EXPECT_EQ(granted.permissions, kAllKeyPermissions);

    database.write([](WriteTransaction& tx) { tx.exec("DELETE FROM devices WHERE id = 'a'"); });
    EXPECT_EQ(DeviceKeyCheck::check("Bearer " + keyA, std::nullopt, sync, reader).outcome,
              O::Refused);
}

TEST_F(DeviceKeyCheckOnLibrary, AFailedLookupIsUnavailableAndLoggedOnce) {
    devices.registerDevice("a", "A", 1);
    std::string key = devices.storeDeviceKey("a", kAllKeyPermissions, 1);
    // The same check succeeds first, so the later outcome can only come from the renamed table.
    ASSERT_EQ(DeviceKeyCheck::check("Bearer " + key, "a", {KeyPermission::Sync}, reader).outcome,
              KeyCheck::Outcome::Granted);
    database.write([](WriteTransaction& tx) { tx.exec("ALTER TABLE device_keys RENAME TO gone"); });
    LogCapture capture;
    EXPECT_EQ(DeviceKeyCheck::check("Bearer " + key, "a", {KeyPermission::Sync}, reader).outcome,
              KeyCheck::Outcome::Unavailable);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("[DeviceKeyCheck] key check failed; answering 503: ", 0),
              0u);
    // The log line must not carry the key itself.
    EXPECT_EQ(capture.lines()[0].find(key), std::string::npos);
}

} // namespace
} // namespace vorrata
