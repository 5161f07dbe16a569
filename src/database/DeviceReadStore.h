#pragma once

#include "database/DeviceKeyReader.h"
#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
#include "database/DeviceSyncReader.h"
#include "lib/sqlite/Transaction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class DesktopLibraryReader;

/** The song count and the server identity's id, as a ping tells them. */
struct LibrarySummary {
    int64_t songCount = 0;
    std::optional<std::string> serverId;
};

/**
 * Paired devices, device keys and the server identity, read on the reader's connection. A file
 * without the approval column reads every phone as approved; without the key tables every key
 * is unknown. Every call is one read and throws SqliteError and RowDecodeError unchanged.
 */
class DeviceReadStore : public DeviceKeyReader, public DeviceSyncReader {
public:
    /** Reads through `reader`, which must outlive the store. */
    explicit DeviceReadStore(DesktopLibraryReader& reader) : mReader(reader) {}

    /** Every paired phone, by name. A NULL in a required column fails the read. */
    [[nodiscard]] std::vector<DeviceRecord> devices();
    /** The phone's approval (pending for any text but the three); absent without a row. */
    [[nodiscard]] std::optional<DeviceApproval> approval(const std::string& deviceId);
    /**
     * What anyone on the network may ask: the number of songs and the server identity's id
     * (absent until a writer has made it), in one statement. Never creates anything.
     */
    [[nodiscard]] LibrarySummary summary();
    /** The server identity; absent until a writer has made it. Never creates anything. */
    [[nodiscard]] std::optional<ServerIdentity> serverIdentity();

    // DeviceSyncReader.
    [[nodiscard]] std::vector<SyncConfigRow> syncConfigRows(const std::string& deviceId) override;
    [[nodiscard]] SyncSelection syncSelection(const std::string& deviceId) override;
    [[nodiscard]] ConversionConfig conversion(const std::string& deviceId) override;

    // DeviceKeyReader.
    [[nodiscard]] std::optional<DeviceKeyInfo> keyInfo(std::string_view key) override;
    [[nodiscard]] std::optional<DeviceKeyInfo> deviceKeyInfo(const std::string& deviceId) override;
    [[nodiscard]] std::optional<KeyPermissions>
    devicePermissions(const std::string& deviceId) override;

    /**
     * A key's row as keyInfo decodes it, from the columns device_id, permissions and
     * created_at, for a read that takes the key's row with others. Throws RowDecodeError.
     */
    [[nodiscard]] static DeviceKeyInfo keyInfoFrom(const Row& row);

private:
    std::vector<DeviceRecord> deviceList(ReadTransaction& tx);
    std::optional<DeviceKeyInfo> keyInfoWhere(const char* sql, std::string_view value);

    DesktopLibraryReader& mReader;
};

} // namespace vorrata
