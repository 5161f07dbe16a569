#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** What one sync row names; stored as text in device_sync_config.syncType. */
enum class SyncTargetType { FullLibrary, Playlist, Album, Artist, Song };

/** The stored text: "FULL_LIBRARY", "PLAYLIST", "ALBUM", "ARTIST" or "SONG". Never throws. */
[[nodiscard]] std::string_view syncTargetTypeText(SyncTargetType type) noexcept;

/** The case whose stored text is exactly `text` (case-sensitive); absent otherwise. */
[[nodiscard]] std::optional<SyncTargetType> parseSyncTargetType(std::string_view text) noexcept;

/** Whether a paired phone may use the server; stored as text in devices.approval. */
enum class DeviceApproval { Pending, Approved, Denied };

/** The stored text: "pending", "approved" or "denied". Never throws. */
[[nodiscard]] std::string_view deviceApprovalText(DeviceApproval approval) noexcept;

/** The case whose stored text is exactly `text` (case-sensitive); absent otherwise. */
[[nodiscard]] std::optional<DeviceApproval> parseDeviceApproval(std::string_view text) noexcept;

/** One row of the device registry: a paired phone. */
struct DeviceRecord {
    std::string id;
    std::string name;
    std::optional<std::string> lastIpAddress;
    std::optional<int64_t> lastIpPort;
    /** Lossless files go to this phone as AAC at convertBitrate. */
    bool convertLossless = false;
    /** AAC bit rate in kbit/s. */
    int64_t convertBitrate = 0;
    /** Milliseconds since 1970. */
    int64_t registeredAt = 0;
    /** Milliseconds since 1970; absent before the first sync. */
    std::optional<int64_t> lastSyncAt;
    DeviceApproval approval = DeviceApproval::Pending;

    bool operator==(const DeviceRecord&) const = default;
};

/** One device_sync_config row; targetId is "" for the whole library. */
struct SyncConfigRow {
    std::string deviceId;
    SyncTargetType syncType = SyncTargetType::FullLibrary;
    std::string targetId;

    bool operator==(const SyncConfigRow&) const = default;
};

/** Whether lossless files are converted to AAC for a phone, and at what bit rate (kbit/s). */
struct ConversionConfig {
    bool enabled = false;
    int64_t bitrate = 0;

    bool operator==(const ConversionConfig&) const = default;
};

} // namespace vorrata

template <> struct std::hash<vorrata::SyncConfigRow> {
    size_t operator()(const vorrata::SyncConfigRow& row) const noexcept {
        const std::hash<std::string_view> text;
        size_t seed = text(row.deviceId);
        seed = seed * 31 + text(vorrata::syncTargetTypeText(row.syncType));
        return seed * 31 + text(row.targetId);
    }
};
