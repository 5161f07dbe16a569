#pragma once

#include "library/LibraryEdit.h"
#include "library/RelayEdit.h"
#include "sync/SyncRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorrata {

/**
 * One message of the sync WebSocket: a JSON object tagged by "type". Cursors ("cursor", "since",
 * "after") are 64-bit integers here and decimal strings on the wire; "serverSeq" is a JSON
 * number. A type this program does not know reads as Unknown, which is never sent. A plain
 * value; any thread.
 */
struct SyncMessage {
    struct DeviceConnect {
        std::string deviceId;
        std::string deviceName;
        std::string platform;
        bool operator==(const DeviceConnect&) const = default;
    };
    struct Heartbeat {
        std::string deviceId;
        bool operator==(const Heartbeat&) const = default;
    };
    struct RecordPlay {
        PlayEventDto event;
        bool operator==(const RecordPlay&) const = default;
    };
    struct FetchHistory {
        int64_t cursor = 0;
        bool operator==(const FetchHistory&) const = default;
    };
    struct FetchRecency {
        int64_t since = 0;
        bool operator==(const FetchRecency&) const = default;
    };
    struct HistorySync {
        std::vector<PlayEventRecord> events;
        bool operator==(const HistorySync&) const = default;
    };
    struct RecencySync {
        std::vector<RecencyEntry> items;
        bool operator==(const RecencySync&) const = default;
    };
    struct SessionSync {
        std::string sourceDeviceId;
        PlaybackSessionDto session;
        bool operator==(const SessionSync&) const = default;
    };
    struct SessionUpdate {
        PlaybackSessionDto session;
        bool operator==(const SessionUpdate&) const = default;
    };
    struct RemoteCommand {
        std::string targetDeviceId;
        PlayerCommandDto command;
        bool operator==(const RemoteCommand&) const = default;
    };
    struct RemoteCommandReceived {
        PlayerCommandDto command;
        bool operator==(const RemoteCommandReceived&) const = default;
    };
    struct DeviceList {
        std::vector<DeviceInfo> devices;
        bool operator==(const DeviceList&) const = default;
    };
    struct FetchWishlist {
        int64_t since = 0;
        bool operator==(const FetchWishlist&) const = default;
    };
    struct WishlistSync {
        std::vector<WishlistEntry> items;
        bool operator==(const WishlistSync&) const = default;
    };
    struct WishlistRemove {
        std::string id;
        int64_t serverSeq = 0;
        bool operator==(const WishlistRemove&) const = default;
    };
    struct PushEdits {
        std::vector<LibraryEdit> edits;
        bool operator==(const PushEdits&) const = default;
    };
    struct EditsSince {
        int64_t after = 0;
        bool operator==(const EditsSince&) const = default;
    };
    struct EditsSync {
        std::vector<RelayEdit> edits;
        bool operator==(const EditsSync&) const = default;
    };
    struct Error {
        std::string code;
        std::string message;
        bool operator==(const Error&) const = default;
    };
    /** Any other "type"; all unknown messages are equal. */
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    using Value = std::variant<DeviceConnect, Heartbeat, RecordPlay, FetchHistory, FetchRecency,
                               HistorySync, RecencySync, SessionSync, SessionUpdate, RemoteCommand,
                               RemoteCommandReceived, DeviceList, FetchWishlist, WishlistSync,
                               WishlistRemove, PushEdits, EditsSince, EditsSync, Error, Unknown>;

    Value value;

    /** The "type" string of the case; "Unknown" for Unknown. Never throws. */
    [[nodiscard]] std::string_view typeName() const noexcept;

    /** The payload when the message is of case `Case`, else nullptr. */
    template <class Case> [[nodiscard]] const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    bool operator==(const SyncMessage&) const = default;
};

/**
 * The value of a cursor text: one optional "+" or "-", then one or more ASCII digits and nothing
 * else, within the signed 64-bit range; anything else gives 0. Never throws. Any thread.
 */
[[nodiscard]] int64_t parseCursor(std::string_view text) noexcept;

/** The message's JSON object, "type" first, then the case's keys in order. Any thread. */
[[nodiscard]] nlohmann::ordered_json toJson(const SyncMessage& message);

/**
 * The message's compact JSON text. Throws nlohmann's type_error when a string holds invalid
 * UTF-8 (nothing read from the wire or the database does). Any thread.
 */
[[nodiscard]] std::string encodeSyncMessage(const SyncMessage& message);

/** Reads a message object. Throws SyncDecodeError. Any thread. */
[[nodiscard]] SyncMessage syncMessageFromJson(const nlohmann::json& json);

/** Parses one frame's bytes as JSON, then reads the message. Throws SyncDecodeError. */
[[nodiscard]] SyncMessage decodeSyncMessage(std::string_view bytes);

} // namespace vorrata
