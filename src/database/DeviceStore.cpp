/*
 * Writes the registry of paired phones, with their sync choices and keys, and the server's own
 * identity. A phone enters through upsertDeviceAddress, which leaves it pending, through
 * registerDevice, which approves it, or through saveDevice, which stores a complete record as
 * given. Each change runs in one write transaction, so the rows of several tables change together
 * or not at all. A key is a step of its own: storeDeviceKey makes it, stores its digest and
 * returns the text.
 */
#include "database/DeviceStore.h"

#include "base/SecureRandom.h"
#include "database/LibraryDatabase.h"
#include "lib/sqlite/Row.h"

namespace vorrata {
namespace {

// Takes the base Transaction type, so that serverIdentity can call it in its read as well as in
// its write.
std::optional<ServerIdentity> storedIdentity(Transaction& tx) {
    auto statement = tx.prepare("SELECT id, created_at FROM server_identity LIMIT 1");
    if (!statement.step()) {
        return std::nullopt;
    }
    Row row = statement.row();
    return ServerIdentity{row.get<std::string>("id"), row.get<int64_t>("created_at")};
}

// Called inside the write that then inserts or updates, so no other writer can add or delete the
// phone between the check and the change.
bool deviceExists(WriteTransaction& tx, const std::string& id) {
    auto statement = tx.prepare("SELECT id FROM devices WHERE id = ?");
    statement.bindAll(id);
    return statement.step();
}

// A new phone converts lossless files at 320 kbit/s and syncs the whole library until it
// chooses otherwise.
void insertNewDevice(WriteTransaction& tx, const std::string& id, const std::string& name,
                     const std::optional<std::string>& lastIpAddress,
                     std::optional<int64_t> lastIpPort, int64_t registeredAt,
                     DeviceApproval approval) {
    tx.prepare("INSERT INTO devices (id, name, lastIpAddress, lastIpPort, convertLossless, "
               "convertBitrate, registeredAt, lastSyncAt, approval)\n"
               "VALUES (?, ?, ?, ?, 1, 320, ?, NULL, ?)")
        .bindAll(id, name, lastIpAddress, lastIpPort, registeredAt, deviceApprovalText(approval))
        .run();
    tx.prepare("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES (?, "
               "'FULL_LIBRARY', '')")
        .bindAll(id)
        .run();
}

} // namespace

// Returns true when the phone is new. For a known phone only the address and port change: name,
// approval and registeredAt keep their stored values, so a denied phone that appears at another
// address stays denied. An absent address or port overwrites the stored one with NULL.
bool DeviceStore::upsertDeviceAddress(const std::string& id, const std::string& name,
                                      const std::optional<std::string>& lastIpAddress,
                                      std::optional<int64_t> lastIpPort, int64_t registeredAt) {
    return mDb.write([&](WriteTransaction& tx) {
        if (deviceExists(tx, id)) {
            tx.prepare("UPDATE devices SET lastIpAddress = ?, lastIpPort = ? WHERE id = ?")
                .bindAll(lastIpAddress, lastIpPort, id)
                .run();
            return false;
        }
        insertNewDevice(tx, id, name, lastIpAddress, lastIpPort, registeredAt,
                        DeviceApproval::Pending);
        return true;
    });
}

// A row that is replaced loses all its former values, so the record must be complete: a lastSyncAt
// left absent, for example, is stored as NULL even if the old row had a time.
void DeviceStore::saveDevice(const DeviceRecord& device) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("INSERT OR REPLACE INTO devices (id, name, lastIpAddress, lastIpPort, "
                   "convertLossless, convertBitrate, registeredAt, lastSyncAt, approval)\n"
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll(device.id, device.name, device.lastIpAddress, device.lastIpPort,
                     device.convertLossless ? 1 : 0, device.convertBitrate, device.registeredAt,
                     device.lastSyncAt, deviceApprovalText(device.approval))
            .run();
    });
}

// An unknown id matches no row, which is not treated as an error.
void DeviceStore::setApproval(const std::string& deviceId, DeviceApproval approval) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE devices SET approval = ? WHERE id = ?")
            .bindAll(deviceApprovalText(approval), deviceId)
            .run();
    });
}

// The delete and the inserts share one transaction, so a reader sees either the old set or the new
// one, never a mixture. An empty list leaves the phone without sync rows. Rows are inserted under
// their own deviceId while the delete goes by the parameter, so the two must agree for the set to
// be replaced.
void DeviceStore::replaceSyncConfig(const std::string& deviceId,
                                    const std::vector<SyncConfigRow>& rows) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("DELETE FROM device_sync_config WHERE deviceId = ?").bindAll(deviceId).run();
        auto insert = tx.prepare(
            "INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES (?, ?, ?)");
        for (const auto& row : rows) {
            // The statement is prepared once and run per row, and it must be reset before SQLite
            // accepts the next bindings.
            insert.reset();
            insert.bindAll(row.deviceId, syncTargetTypeText(row.syncType), row.targetId).run();
        }
    });
}

void DeviceStore::deleteDevice(const std::string& deviceId) {
    mDb.write([&](WriteTransaction& tx) {
        // The rows that refer to the phone go first and its devices row last, so that at no step
        // does a key or sync row point to a deleted phone.
        for (const char* sql : {"DELETE FROM device_keys WHERE device_id = ?",
                                "DELETE FROM device_sync_config WHERE deviceId = ?",
                                "DELETE FROM devices WHERE id = ?"}) {
            tx.prepare(sql).bindAll(deviceId).run();
        }
    });
}

// The bit rate is stored as given even when conversion is switched off. The flag becomes 1 or 0,
// and DeviceReadStore reads 1 as on.
void DeviceStore::setConversion(const std::string& deviceId, bool enabled, int64_t bitrate) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE devices SET convertLossless = ?, convertBitrate = ? WHERE id = ?")
            .bindAll(enabled ? 1 : 0, bitrate, deviceId)
            .run();
    });
}

// The time passed in counts only when the identity is made. If the first call passes 1000 and a
// later one 2000, both return createdAt 1000 and the same id.
ServerIdentity DeviceStore::serverIdentity(int64_t now) {
    // The cheap read serves every call but the first without taking the write lock.
    auto existing = mDb.read([](ReadTransaction& tx) { return storedIdentity(tx); });
    if (existing) {
        return *existing;
    }
    return mDb.write([&](WriteTransaction& tx) {
        // Another writer may have made the row between the read and the write lock.
        if (auto stored = storedIdentity(tx)) {
            return *stored;
        }
        ServerIdentity identity{randomUuid(UuidCase::Lower), now};
        tx.prepare("INSERT INTO server_identity (id, created_at, keyless_until) VALUES (?, ?, ?)")
            .bindAll(identity.id, now, now)
            .run();
        return identity;
    });
}

// Returns true when the phone is new. A known phone takes the new name and becomes approved, even
// if it was denied before, but keeps its address, conversion settings, sync rows and registeredAt.
// A new one starts without an address, which upsertDeviceAddress can fill in later.
bool DeviceStore::registerDevice(const std::string& id, const std::string& name,
                                 int64_t registeredAt) {
    return mDb.write([&](WriteTransaction& tx) {
        if (deviceExists(tx, id)) {
            tx.prepare("UPDATE devices SET name = ?, approval = ? WHERE id = ?")
                .bindAll(name, deviceApprovalText(DeviceApproval::Approved), id)
                .run();
            return false;
        }
        insertNewDevice(tx, id, name, std::nullopt, std::nullopt, registeredAt,
                        DeviceApproval::Approved);
        return true;
    });
}

std::string DeviceStore::storeDeviceKey(const std::string& deviceId,
                                        const KeyPermissions& permissions, int64_t createdAt) {
    // Key and digest are ready before the write begins, so if making either of them throws, the
    // database is unchanged.
    std::string key = DeviceKeys::makeKey();
    const std::string digest = DeviceKeys::hashKey(key);
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("INSERT OR REPLACE INTO device_keys (device_id, key_hash, permissions, "
                   "created_at) VALUES (?, ?, ?, ?)")
            .bindAll(deviceId, digest, permissionsText(permissions), createdAt)
            .run();
    });
    // This is the only time the key itself is handed out. The table holds just the digest, from
    // which the key cannot be recovered, so a phone that loses its key needs a new one.
    return key;
}

// Leaves key_hash alone, so the phone goes on using the key it has. A phone without a key has no
// row to update and does not gain one.
void DeviceStore::setDevicePermissions(const std::string& deviceId,
                                       const KeyPermissions& permissions) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE device_keys SET permissions = ? WHERE device_id = ?")
            .bindAll(permissionsText(permissions), deviceId)
            .run();
    });
}

bool DeviceStore::markDeviceSynced(const std::string& deviceId, int64_t syncedAt) {
    return mDb.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE devices SET lastSyncAt = ? WHERE id = ?")
            .bindAll(syncedAt, deviceId)
            .run();
        // SQLite counts the rows the UPDATE matched, even where the value stays the same. The
        // result is therefore false only for an unknown phone, and marking twice with the same
        // time still gives true.
        return tx.changes() > 0;
    });
}

// The new name lasts until registerDevice runs again for this phone, which overwrites it;
// upsertDeviceAddress leaves it alone.
void DeviceStore::renameDevice(const std::string& deviceId, const std::string& name) {
    mDb.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE devices SET name = ? WHERE id = ?").bindAll(name, deviceId).run();
    });
}

} // namespace vorrata
