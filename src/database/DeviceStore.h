#pragma once

#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Paired devices, device keys and the server identity. Every operation is one write
 * transaction and throws SqliteError unchanged; writes aimed at an unknown device change
 * nothing and report no error.
 */
class DeviceStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit DeviceStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * Records where a phone was seen. A known phone keeps its name, times and approval; a new
     * one is registered pending, converting at 320 kbit/s and syncing the whole library.
     * Returns true when the phone was new.
     */
    bool upsertDeviceAddress(const std::string& id, const std::string& name,
                             const std::optional<std::string>& lastIpAddress,
                             std::optional<int64_t> lastIpPort, int64_t registeredAt);

    /** Writes the whole record, replacing any row with its id. */
    void saveDevice(const DeviceRecord& device);

    /** Sets a phone's approval. */
    void setApproval(const std::string& deviceId, DeviceApproval approval);

    /** Replaces a phone's sync rows by `rows`, each stored with its own device id. */
    void replaceSyncConfig(const std::string& deviceId, const std::vector<SyncConfigRow>& rows);

    /** Removes a phone with its key and sync rows; the library itself is untouched. */
    void deleteDevice(const std::string& deviceId);

    /** Sets a phone's lossless conversion and bit rate (kbit/s). */
    void setConversion(const std::string& deviceId, bool enabled, int64_t bitrate);

    /**
     * The server identity, made on first use with `now` as its time; fixed from then on.
     * Two writers asking at once get the same identity.
     */
    ServerIdentity serverIdentity(int64_t now);

    /**
     * Pairs a phone: a new one is registered approved, converting at 320 kbit/s and syncing
     * the whole library; a known one gets the new name and is approved, the rest kept.
     * Returns true when the phone was new.
     */
    bool registerDevice(const std::string& id, const std::string& name, int64_t registeredAt);

    /**
     * Makes a new key for the device and stores its digest with `permissions`, replacing the
     * device's earlier key. Returns the key: the only copy, for the phone. Also throws
     * std::system_error when the kernel refuses random bytes.
     */
    [[nodiscard]] std::string storeDeviceKey(const std::string& deviceId,
                                             const KeyPermissions& permissions, int64_t createdAt);

    /** Replaces the permissions of the device's key; a device without a key stays so. */
    void setDevicePermissions(const std::string& deviceId, const KeyPermissions& permissions);

    /** Stamps the phone's last sync; returns false for an unknown phone. */
    bool markDeviceSynced(const std::string& deviceId, int64_t syncedAt);

    /** Renames a phone; the name is stored as given. */
    void renameDevice(const std::string& deviceId, const std::string& name);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
