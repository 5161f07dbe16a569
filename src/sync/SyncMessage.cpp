/*
 * Converts sync messages to and from JSON objects whose "type" key names the case. Writing takes
 * the name at the variant's index and lets Writer add the payload keys. Reading looks the name up
 * in the same table and calls the reader at the same index, so the order of kTypeNames ties the
 * variant, the names and the readers together. Errors of the edit readers leave the decoding
 * functions as SyncDecodeError.
 */
#include "sync/SyncMessage.h"

#include "library/LibraryEditJson.h"
#include "sync/SyncJsonRead.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <utility>

namespace vorrata {

using namespace syncjson;

namespace {

// In the order of SyncMessage::Value.
constexpr std::array<std::string_view, 20> kTypeNames{"DeviceConnect",
                                                      "Heartbeat",
                                                      "RecordPlay",
                                                      "FetchHistory",
                                                      "FetchRecency",
                                                      "HistorySync",
                                                      "RecencySync",
                                                      "SessionSync",
                                                      "SessionUpdate",
                                                      "RemoteCommand",
                                                      "RemoteCommandReceived",
                                                      "DeviceList",
                                                      "FetchWishlist",
                                                      "WishlistSync",
                                                      "WishlistRemove",
                                                      "PushEdits",
                                                      "EditsSince",
                                                      "EditsSync",
                                                      "Error",
                                                      "Unknown"};
// Catches a missing or extra name but not a wrong order: two names swapped above would still
// compile, and each case would then be written and read under the other's name.
static_assert(kTypeNames.size() == std::variant_size_v<SyncMessage::Value>);

// Cursors travel as decimal text, so 42 is written as "42" and a large 64-bit value stays exact
// even for a peer that holds JSON numbers as doubles.
std::string cursorText(int64_t value) {
    return std::to_string(value);
}

// The value must be a JSON string. Text that is no valid number is not an error, though:
// parseCursor turns it into 0.
int64_t readCursor(const JsonObjectReader& reader, const char* key) {
    return parseCursor(reader.string(key));
}

// Reads all elements or none: an exception from `read` on one element abandons the list and with
// it the whole message. An empty array gives an empty vector.
template <class Record, class Read>
std::vector<Record> readArray(const JsonObjectReader& reader, const char* key, Read read) {
    const auto& array = reader.value(key);
    if (!array.is_array()) {
        reader.fail(key, "an array");
    }
    std::vector<Record> records;
    records.reserve(array.size());
    for (const auto& element : array) {
        records.push_back(read(element));
    }
    return records;
}

// Starting from an explicit array matters for an empty vector, which is written as [] where a
// default-constructed JSON value would be null.
template <class Record> nlohmann::ordered_json writeArray(const std::vector<Record>& records) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        array.push_back(toJson(record));
    }
    return array;
}

// The payload of the case with variant index `Index`, read from the message object.
template <size_t Index> SyncMessage readCase(const JsonObjectReader& r) {
    using M = SyncMessage;
    using Case = std::variant_alternative_t<Index, M::Value>;
    // A case without a branch of its own falls to the last else and reads as Unknown with no
    // compile error, so a new case needs a branch here as well as a name. Braced initialisers run
    // from left to right, so the keys are read in the order listed and the first bad one is the
    // one reported.
    if constexpr (std::is_same_v<Case, M::DeviceConnect>) {
        return {
            M::DeviceConnect{r.string("deviceId"), r.string("deviceName"), r.string("platform")}};
    } else if constexpr (std::is_same_v<Case, M::Heartbeat>) {
        return {M::Heartbeat{r.string("deviceId")}};
    } else if constexpr (std::is_same_v<Case, M::RecordPlay>) {
        return {M::RecordPlay{playEventDtoFromJson(r.value("event"))}};
    } else if constexpr (std::is_same_v<Case, M::FetchHistory>) {
        return {M::FetchHistory{readCursor(r, "cursor")}};
    } else if constexpr (std::is_same_v<Case, M::FetchRecency>) {
        return {M::FetchRecency{readCursor(r, "since")}};
    } else if constexpr (std::is_same_v<Case, M::HistorySync>) {
        return {M::HistorySync{readArray<PlayEventRecord>(r, "events", playEventRecordFromJson)}};
    } else if constexpr (std::is_same_v<Case, M::RecencySync>) {
        return {M::RecencySync{readArray<RecencyEntry>(r, "items", recencyEntryFromJson)}};
    } else if constexpr (std::is_same_v<Case, M::SessionSync>) {
        return {M::SessionSync{r.string("sourceDeviceId"),
                               playbackSessionDtoFromJson(r.value("session"))}};
    } else if constexpr (std::is_same_v<Case, M::SessionUpdate>) {
        return {M::SessionUpdate{playbackSessionDtoFromJson(r.value("session"))}};
    } else if constexpr (std::is_same_v<Case, M::RemoteCommand>) {
        return {M::RemoteCommand{r.string("targetDeviceId"),
                                 playerCommandDtoFromJson(r.value("command"))}};
    } else if constexpr (std::is_same_v<Case, M::RemoteCommandReceived>) {
        return {M::RemoteCommandReceived{playerCommandDtoFromJson(r.value("command"))}};
    } else if constexpr (std::is_same_v<Case, M::DeviceList>) {
        return {M::DeviceList{readArray<DeviceInfo>(r, "devices", deviceInfoFromJson)}};
    } else if constexpr (std::is_same_v<Case, M::FetchWishlist>) {
        return {M::FetchWishlist{readCursor(r, "since")}};
    } else if constexpr (std::is_same_v<Case, M::WishlistSync>) {
        return {M::WishlistSync{readArray<WishlistEntry>(r, "items", wishlistEntryFromJson)}};
    } else if constexpr (std::is_same_v<Case, M::WishlistRemove>) {
        // A missing or null "serverSeq" reads as 0. It is a JSON number, unlike the cursors, which
        // are text.
        return {M::WishlistRemove{r.string("id"), defaultedInteger(r, "serverSeq")}};
    } else if constexpr (std::is_same_v<Case, M::PushEdits>) {
        return {M::PushEdits{readArray<LibraryEdit>(
            r, "edits", [](const nlohmann::json& e) { return libraryEditFromJson(e); })}};
    } else if constexpr (std::is_same_v<Case, M::EditsSince>) {
        return {M::EditsSince{readCursor(r, "after")}};
    } else if constexpr (std::is_same_v<Case, M::EditsSync>) {
        return {M::EditsSync{readArray<RelayEdit>(
            r, "edits", [](const nlohmann::json& e) { return relayEditFromJson(e); })}};
    } else if constexpr (std::is_same_v<Case, M::Error>) {
        return {M::Error{r.string("code"), r.string("message")}};
    } else {
        return {M::Unknown{}};
    }
}

using CaseReader = SyncMessage (*)(const JsonObjectReader&);

// Builds a table of function pointers in which entry i is readCase<i>. This turns an index known
// only at run time into the matching template instance.
template <size_t... I> constexpr auto caseReaders(std::index_sequence<I...>) {
    return std::array<CaseReader, sizeof...(I)>{&readCase<I>...};
}

constexpr auto kCaseReaders = caseReaders(std::make_index_sequence<kTypeNames.size()>{});

// Adds one case's payload to the object it refers to. The keys must match those readCase reads, or
// a message written here would not read back. A case without an overload does not compile, since
// std::visit has to accept every alternative.
struct Writer {
    nlohmann::ordered_json& json;

    void operator()(const SyncMessage::DeviceConnect& m) const {
        json["deviceId"] = m.deviceId;
        json["deviceName"] = m.deviceName;
        json["platform"] = m.platform;
    }
    void operator()(const SyncMessage::Heartbeat& m) const { json["deviceId"] = m.deviceId; }
    void operator()(const SyncMessage::RecordPlay& m) const { json["event"] = toJson(m.event); }
    void operator()(const SyncMessage::FetchHistory& m) const {
        json["cursor"] = cursorText(m.cursor);
    }
    void operator()(const SyncMessage::FetchRecency& m) const {
        json["since"] = cursorText(m.since);
    }
    void operator()(const SyncMessage::HistorySync& m) const {
        json["events"] = writeArray(m.events);
    }
    void operator()(const SyncMessage::RecencySync& m) const {
        json["items"] = writeArray(m.items);
    }
    void operator()(const SyncMessage::SessionSync& m) const {
        json["sourceDeviceId"] = m.sourceDeviceId;
        json["session"] = toJson(m.session);
    }
    void operator()(const SyncMessage::SessionUpdate& m) const {
        json["session"] = toJson(m.session);
    }
    void operator()(const SyncMessage::RemoteCommand& m) const {
        json["targetDeviceId"] = m.targetDeviceId;
        json["command"] = toJson(m.command);
    }
    void operator()(const SyncMessage::RemoteCommandReceived& m) const {
        json["command"] = toJson(m.command);
    }
    void operator()(const SyncMessage::DeviceList& m) const {
        json["devices"] = writeArray(m.devices);
    }
    void operator()(const SyncMessage::FetchWishlist& m) const {
        json["since"] = cursorText(m.since);
    }
    void operator()(const SyncMessage::WishlistSync& m) const {
        json["items"] = writeArray(m.items);
    }
    void operator()(const SyncMessage::WishlistRemove& m) const {
        json["id"] = m.id;
        json["serverSeq"] = m.serverSeq;
    }
    void operator()(const SyncMessage::PushEdits& m) const { json["edits"] = writeArray(m.edits); }
    void operator()(const SyncMessage::EditsSince& m) const { json["after"] = cursorText(m.after); }
    void operator()(const SyncMessage::EditsSync& m) const { json["edits"] = writeArray(m.edits); }
    void operator()(const SyncMessage::Error& m) const {
        json["code"] = m.code;
        json["message"] = m.message;
    }
    // Unknown keeps nothing of the message it was read from, so writing it again gives only
    // {"type":"Unknown"}.
    void operator()(const SyncMessage::Unknown&) const {}
};

} // namespace

// The view points at a string literal and stays valid after the message is gone.
std::string_view SyncMessage::typeName() const noexcept {
    return kTypeNames[value.index()];
}

int64_t parseCursor(std::string_view text) noexcept {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Reached by empty text and by a lone sign alike. Past this point the text has at least one
    // character, which the front() call below relies on.
    if (digits.empty()) {
        return 0;
    }
    // Rejects blanks, decimal points and a second sign: "12 " and "--5" both give 0.
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    // from_chars takes a minus sign but no plus; the digits alone are checked above.
    const std::string_view number = text.front() == '-' ? text : digits;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // With only digits left after the sign, the failure that remains is a number beyond 64 bits:
    // "9223372036854775808" gives 0, not the nearest limit.
    if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    return value;
}

nlohmann::ordered_json toJson(const SyncMessage& message) {
    nlohmann::ordered_json json;
    // Set before the payload because ordered_json keeps insertion order, which makes "type" the
    // first key of the text.
    json["type"] = message.typeName();
    std::visit(Writer{json}, message.value);
    return json;
}

// The text has no line breaks or indentation. A string that is not valid UTF-8 makes dump() throw
// the JSON library's own type_error.
std::string encodeSyncMessage(const SyncMessage& message) {
    return toJson(message).dump();
}

SyncMessage syncMessageFromJson(const nlohmann::json& json) {
    return translated([&] {
        const JsonObjectReader reader(json, "SyncMessage");
        const auto& type = reader.string("type");
        // "Unknown" is the last name and reads as Unknown like any other type.
        for (size_t i = 0; i + 1 < kTypeNames.size(); ++i) {
            // The match is exact, including letter case. For "HistorySync" the loop stops at i = 5
            // and calls readCase<5>, which reads "events".
            if (type == kTypeNames[i]) {
                return kCaseReaders[i](reader);
            }
        }
        // An unfamiliar type is no error, so a message kind this program does not know still
        // decodes, without its payload.
        return SyncMessage{SyncMessage::Unknown{}};
    });
}

SyncMessage decodeSyncMessage(std::string_view bytes) {
    // The outer translation is for the text parser's errors. A SyncDecodeError from the inner call
    // is not a LibraryEditJsonError and passes through unchanged.
    return translated([&] { return syncMessageFromJson(parseEditJsonText(bytes)); });
}

} // namespace vorrata
