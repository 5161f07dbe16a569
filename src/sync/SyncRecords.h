#pragma once

#include "database/PlayOutboxRecord.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

// The values carried inside sync messages. Plain values; equality compares every field.
// Writers build ordered_json with the keys in the documented order, optional fields only when
// present, defaulted fields always. Readers are strict about types (a value of the wrong JSON
// type fails, also for defaulted and optional keys), read integers as exact signed 64-bit values
// and ignore keys they do not know. Every reader throws SyncDecodeError and nothing else for
// malformed input. All functions are pure and may be called from any thread.

/** One device of the signed-in account. */
struct DeviceInfo {
    std::string deviceId;
    std::string deviceName;
    std::string platform;

    bool operator==(const DeviceInfo&) const = default;
};

/**
 * One play made on this computer, as sent to the relay: the outbox row itself, so a play goes
 * from the table to the wire without a copy field by field.
 */
using PlayEventDto = PlayOutboxRecord;

/** One play as the account service stores it, with its sequence number. */
struct PlayEventRecord {
    std::string eventId;
    std::string songId;
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    int64_t playedAt = 0;
    std::string sourceDeviceId;
    int64_t serverSeq = 0;
    std::optional<std::string> contextType{};
    std::optional<std::string> contextId{};
    std::optional<std::string> albumId{};
    std::optional<std::string> artistId{};

    bool operator==(const PlayEventRecord&) const = default;
};

/** When a song, album, artist or playlist was last played on any device. */
struct RecencyEntry {
    std::string entityType;
    std::string entityId;
    int64_t lastPlayed = 0;
    /** The service's change stamp; drives the recency cursor. */
    int64_t updatedAt = 0;

    bool operator==(const RecencyEntry&) const = default;
};

/** One song on the account's wishlist. */
struct WishlistEntry {
    std::string id;
    std::string source;
    std::string title;
    std::string artist;
    std::optional<std::string> album{};
    std::optional<std::string> artUrl{};
    int64_t addedAt = 0;
    int64_t serverSeq = 0;

    bool operator==(const WishlistEntry&) const = default;
};

/** The playback session of one device. `repeatMode` travels as "repeat". */
struct PlaybackSessionDto {
    std::string sessionId;
    std::optional<std::vector<std::string>> queue{};
    int64_t index = 0;
    std::string contextType = "NONE";
    std::optional<std::string> contextId{};
    std::optional<std::string> contextName{};
    bool shuffle = false;
    /** "OFF", "ALL" or "ONE". */
    std::string repeatMode = "OFF";
    int64_t positionMs = 0;
    bool isPlaying = false;
    /** Milliseconds since 1970. */
    int64_t timestamp = 0;
    std::optional<std::string> sourceDeviceId{};

    bool operator==(const PlaybackSessionDto&) const = default;
};

/** A command for another device's player. Only SeekTo carries a position. */
struct PlayerCommandDto {
    enum class Type { SeekTo, Play, Pause, SkipNext, SkipPrevious };

    Type type = Type::Play;
    /** Milliseconds; meaningful for SeekTo only. */
    int64_t positionMs = 0;

    [[nodiscard]] static PlayerCommandDto seekTo(int64_t positionMs) noexcept {
        return {Type::SeekTo, positionMs};
    }
    [[nodiscard]] static PlayerCommandDto pause() noexcept { return {Type::Pause, 0}; }

    /** Same type and, for SeekTo, the same position. */
    [[nodiscard]] bool operator==(const PlayerCommandDto& other) const noexcept {
        return type == other.type && (type != Type::SeekTo || positionMs == other.positionMs);
    }
};

[[nodiscard]] nlohmann::ordered_json toJson(const DeviceInfo& value);
[[nodiscard]] nlohmann::ordered_json toJson(const PlayEventDto& value);
[[nodiscard]] nlohmann::ordered_json toJson(const PlayEventRecord& value);
[[nodiscard]] nlohmann::ordered_json toJson(const RecencyEntry& value);
[[nodiscard]] nlohmann::ordered_json toJson(const WishlistEntry& value);
[[nodiscard]] nlohmann::ordered_json toJson(const PlaybackSessionDto& value);
[[nodiscard]] nlohmann::ordered_json toJson(const PlayerCommandDto& value);

/** Throw SyncDecodeError when `json` is not the record's object form. */
[[nodiscard]] DeviceInfo deviceInfoFromJson(const nlohmann::json& json);
[[nodiscard]] PlayEventDto playEventDtoFromJson(const nlohmann::json& json);
[[nodiscard]] PlayEventRecord playEventRecordFromJson(const nlohmann::json& json);
[[nodiscard]] RecencyEntry recencyEntryFromJson(const nlohmann::json& json);
[[nodiscard]] WishlistEntry wishlistEntryFromJson(const nlohmann::json& json);
[[nodiscard]] PlaybackSessionDto playbackSessionDtoFromJson(const nlohmann::json& json);
/** Any "type" but the five exact command names fails with "Unknown PlayerCommand type". */
[[nodiscard]] PlayerCommandDto playerCommandDtoFromJson(const nlohmann::json& json);

} // namespace vorrata
