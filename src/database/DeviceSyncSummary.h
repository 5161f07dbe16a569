#pragma once

#include "database/DeviceRecord.h"

#include <string>
#include <vector>

namespace vorrata {

/** The one-line texts the device settings screen shows for a phone. */
namespace DeviceSyncSummary {

/**
 * "Whole library", "Nothing selected", or the counts per kind in the order playlists,
 * artists, albums, songs ("2 playlists, 1 album, 14 songs"). Never throws but bad_alloc.
 */
[[nodiscard]] std::string text(const std::vector<SyncConfigRow>& rows);

/** "Original" without conversion, else the bit rate and " AAC" ("256 AAC"). */
[[nodiscard]] std::string conversionText(const DeviceRecord& device);

} // namespace DeviceSyncSummary
} // namespace vorrata
