#pragma once

#include "database/DeviceRecord.h"
#include "database/SyncSelection.h"

#include <string>
#include <vector>

namespace vorrata {

/**
 * What a paired phone chose: the songs it syncs and how lossless songs reach it. The library's
 * DeviceReadStore implements it; every call blocks and throws SqliteError and RowDecodeError
 * unchanged.
 */
class DeviceSyncReader {
public:
    virtual ~DeviceSyncReader() = default;

    /** The phone's sync rows in stored order; rows of an unknown kind are skipped. */
    [[nodiscard]] virtual std::vector<SyncConfigRow>
    syncConfigRows(const std::string& deviceId) = 0;
    /** The phone's sync rows as the selection the phone is told. */
    [[nodiscard]] virtual SyncSelection syncSelection(const std::string& deviceId) = 0;
    /** The phone's conversion settings; off at 256 kbit/s for an unknown phone. */
    [[nodiscard]] virtual ConversionConfig conversion(const std::string& deviceId) = 0;

protected:
    DeviceSyncReader() = default;
    DeviceSyncReader(const DeviceSyncReader&) = default;
    DeviceSyncReader& operator=(const DeviceSyncReader&) = default;
};

} // namespace vorrata
