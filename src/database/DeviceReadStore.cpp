/*
 * Answers what the database knows about paired phones, their sync choices, their keys and the
 * server's identity. The reader's additions() tell whether the file has the approval column and
 * the key tables, and the SQL or an early return is chosen by them, so that no statement names a
 * column or table that is missing. The two key lookups differ only in their SQL and share
 * keyInfoWhere, while the device list also serves the conversion lookup. Nothing is kept here
 * between calls except the reference to the reader.
 */
#include "database/DeviceReadStore.h"

#include "database/DesktopLibraryReader.h"

#include "lib/sqlite/Row.h"

#include <utility>

namespace vorrata {
namespace {

// Anything but the three stored texts, NULL included, is treated as not yet approved: an
// unreadable approval must never let a phone in.
DeviceApproval approvalOf(const std::optional<std::string>& text) {
    // "denied" gives Denied, for example, while "Denied" matches no stored text, because the
    // comparison is case-sensitive, and so becomes Pending.
    return text ? parseDeviceApproval(*text).value_or(DeviceApproval::Pending)
                : DeviceApproval::Pending;
}

// Columns read with get must hold a value, and those read with optional may be NULL. The approval
// is read as optional so that a NULL makes one phone pending instead of failing the whole list.
// Only a stored 1 switches conversion on; any other number counts as off.
DeviceRecord decodeDevice(const Row& row) {
    return DeviceRecord{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .lastIpAddress = row.optional<std::string>("lastIpAddress"),
        .lastIpPort = row.optional<int64_t>("lastIpPort"),
        .convertLossless = row.get<int64_t>("convertLossless") == 1,
        .convertBitrate = row.get<int64_t>("convertBitrate"),
        .registeredAt = row.get<int64_t>("registeredAt"),
        .lastSyncAt = row.optional<int64_t>("lastSyncAt"),
        .approval = approvalOf(row.optional<std::string>("approval")),
    };
}

// Reads the sync rows of one phone in the order SQLite gives them, as the query sets none. A phone
// without rows gives an empty list.
std::vector<SyncConfigRow> syncRows(ReadTransaction& tx, const std::string& deviceId) {
    auto statement = tx.prepare(
        "SELECT deviceId, syncType, targetId FROM device_sync_config WHERE deviceId = ?");
    statement.bindAll(deviceId);
    std::vector<SyncConfigRow> rows;
    while (statement.step()) {
        Row row = statement.row();
        auto type = parseSyncTargetType(row.get<std::string>("syncType"));
        // A row with an unknown syncType is passed over, so that the phone's other choices can
        // still be read.
        if (!type) {
            continue;
        }
        rows.push_back(SyncConfigRow{
            .deviceId = row.get<std::string>("deviceId"),
            .syncType = *type,
            .targetId = row.get<std::string>("targetId"),
        });
    }
    return rows;
}

// A key counts only while its device is registered. Whole texts, so that asking builds no
// string.
constexpr const char* kKeyByDigest = "SELECT k.device_id, k.permissions, k.created_at\n"
                                     "FROM device_keys k JOIN devices d ON d.id = k.device_id\n"
                                     "WHERE k.key_hash = ?";
// Selects the same three columns as kKeyByDigest, because keyInfoFrom decodes the rows of both by
// these names.
constexpr const char* kKeyOfDevice = "SELECT k.device_id, k.permissions, k.created_at\n"
                                     "FROM device_keys k JOIN devices d ON d.id = k.device_id\n"
                                     "WHERE k.device_id = ?";

} // namespace

// Works inside the caller's transaction, so that devices() and conversion() can each wrap it in
// their own read.
std::vector<DeviceRecord> DeviceReadStore::deviceList(ReadTransaction& tx) {
    // Without the approval column, the constant 'approved' is selected under the same name, and
    // decodeDevice needs no second form.
    auto statement = tx.prepare(
        std::string("SELECT id, name, lastIpAddress, lastIpPort, convertLossless, convertBitrate, "
                    "registeredAt, lastSyncAt,\n       ") +
        (mReader.additions().deviceApproval ? "approval" : "'approved' AS approval") +
        "\nFROM devices ORDER BY name");
    std::vector<DeviceRecord> devices;
    while (statement.step()) {
        devices.push_back(decodeDevice(statement.row()));
    }
    return devices;
}

std::vector<DeviceRecord> DeviceReadStore::devices() {
    return mReader.read([&](ReadTransaction& tx) { return deviceList(tx); });
}

std::optional<DeviceApproval> DeviceReadStore::approval(const std::string& deviceId) {
    // The return type is spelled out because the lambda returns both std::nullopt and a
    // DeviceApproval, from which no common type can be deduced.
    return mReader.read([&](ReadTransaction& tx) -> std::optional<DeviceApproval> {
        auto statement =
            tx.prepare(mReader.additions().deviceApproval
                           ? "SELECT approval FROM devices WHERE id = ?"
                           : "SELECT 'approved' AS approval FROM devices WHERE id = ?");
        statement.bindAll(deviceId);
        // No row means the phone is not registered, which the caller can tell apart from a
        // registered phone that is still pending.
        if (!statement.step()) {
            return std::nullopt;
        }
        return approvalOf(statement.row().optional<std::string>("approval"));
    });
}

std::vector<SyncConfigRow> DeviceReadStore::syncConfigRows(const std::string& deviceId) {
    return mReader.read([&](ReadTransaction& tx) { return syncRows(tx, deviceId); });
}

// Builds the selection from the rows that syncRows could read, so a row with an unknown type has
// no part in it.
SyncSelection DeviceReadStore::syncSelection(const std::string& deviceId) {
    return SyncSelection::fromRows(syncConfigRows(deviceId));
}

ConversionConfig DeviceReadStore::conversion(const std::string& deviceId) {
    return mReader.read([&](ReadTransaction& tx) {
        for (const auto& device : deviceList(tx)) {
            if (device.id == deviceId) {
                return ConversionConfig{device.convertLossless, device.convertBitrate};
            }
        }
        // A phone without a row gets conversion off with 256 as the bit rate. This differs from a
        // newly registered phone, whose row DeviceStore creates with conversion on at 320.
        return ConversionConfig{false, 256};
    });
}

LibrarySummary DeviceReadStore::summary() {
    // Both forms of the query give two columns in the same order, and the code reads them by
    // position. Where the file has no server_identity table, the constant NULL fills the second
    // column, so serverId comes out absent in the same way as for a table that is still empty.
    return mReader.readStatement([&](Transaction& tx) {
        LibrarySummary summary;
        // One statement, so the count and the id come from one snapshot without a BEGIN.
        auto statement = tx.cached(mReader.additions().serverKeys
                                       ? "SELECT (SELECT COUNT(*) FROM songs),\n"
                                         "       (SELECT id FROM server_identity LIMIT 1)"
                                       : "SELECT COUNT(*), NULL FROM songs");
        if (statement.step()) {
            Row row = statement.row();
            summary.songCount = row.get<int64_t>(0);
            summary.serverId = row.optional<std::string>(1);
        }
        return summary;
    });
}

std::optional<ServerIdentity> DeviceReadStore::serverIdentity() {
    return mReader.readStatement([&](Transaction& tx) -> std::optional<ServerIdentity> {
        // The check has to come before prepare, which fails when server_identity does not exist.
        if (!mReader.additions().serverKeys) {
            return std::nullopt;
        }
        auto statement = tx.prepare("SELECT id, created_at FROM server_identity LIMIT 1");
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        return ServerIdentity{row.get<std::string>("id"), row.get<int64_t>("created_at")};
    });
}

// Runs one of the two key queries above. The SQL must have a single parameter and return the
// columns that keyInfoFrom reads. A file without the key tables and a value that matches nothing
// both give an absent result, so callers cannot tell the two apart.
std::optional<DeviceKeyInfo> DeviceReadStore::keyInfoWhere(const char* sql,
                                                           std::string_view value) {
    return mReader.readStatement([&](Transaction& tx) -> std::optional<DeviceKeyInfo> {
        if (!mReader.additions().serverKeys) {
            return std::nullopt;
        }
        // Every keyed request of the server asks, so the statement is kept.
        auto statement = tx.cached(sql);
        statement.bindAll(value);
        if (!statement.step()) {
            return std::nullopt;
        }
        return keyInfoFrom(statement.row());
    });
}

DeviceKeyInfo DeviceReadStore::keyInfoFrom(const Row& row) {
    return DeviceKeyInfo{
        .deviceId = row.get<std::string>("device_id"),
        .permissions = parsePermissions(row.get<std::string_view>("permissions")),
        .createdAt = row.get<int64_t>("created_at"),
    };
}

std::optional<DeviceKeyInfo> DeviceReadStore::keyInfo(std::string_view key) {
    // The digest is the only form of the key that reaches the database; the lookup goes
    // through the unique key_hash index.
    const std::string digest = DeviceKeys::hashKey(key);
    return keyInfoWhere(kKeyByDigest, digest);
}

std::optional<DeviceKeyInfo> DeviceReadStore::deviceKeyInfo(const std::string& deviceId) {
    return keyInfoWhere(kKeyOfDevice, deviceId);
}

// Absent and empty mean different things here: an absent result is a phone without a key, while a
// present but empty set is a key that allows nothing.
std::optional<KeyPermissions> DeviceReadStore::devicePermissions(const std::string& deviceId) {
    if (auto info = deviceKeyInfo(deviceId)) {
        return std::move(info->permissions);
    }
    return std::nullopt;
}

} // namespace vorrata
