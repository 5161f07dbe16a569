/*
 * Converts library edits, batches and receipts to JSON and back. Writing goes from toJson, which
 * puts the common keys first and lets writeChange add those of the edit's kind, to dumpText for
 * the final text. Reading runs the other way: parseEditJsonText yields a JSON value, a
 * JsonObjectReader takes the required keys from it, and readChange uses the "type" text to pick a
 * reader from a table built at compile time. No mutable state is shared. writeChange and readKind
 * describe the same keys from two sides, so a change to one needs the matching change in the
 * other.
 */
#include "library/LibraryEditJson.h"

#include "base/BoundedJson.h"
#include "base/JsonTextRepair.h"
#include "library/JsonObjectReader.h"

#include <nlohmann/json.hpp>

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorrata {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Edit = LibraryEdit;

// Compares exact types, so a const or reference form of a listed kind does not match; callers pass
// a decayed or plain type.
template <class T, class... Kinds> constexpr bool kIsOneOf = (std::is_same_v<T, Kinds> || ...);

std::string dumpText(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The kind's keys after the common ones, in writing order.
void writeChange(ordered_json& out, const Edit::Change& change) {
    // The branch is chosen at compile time for each alternative of the variant, so a new kind
    // without a branch here stops the build at the final static_assert.
    std::visit(
        [&out](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Edit::Favorite>) {
                out["songId"] = c.songId;
                out["on"] = c.on;
            } else if constexpr (kIsOneOf<T, Edit::AddToPlaylist, Edit::RemoveFromPlaylist>) {
                out["playlistId"] = c.playlistId;
                out["songId"] = c.songId;
            } else if constexpr (kIsOneOf<T, Edit::CreatePlaylist, Edit::RenamePlaylist>) {
                out["playlistId"] = c.playlistId;
                out["name"] = c.name;
            } else if constexpr (kIsOneOf<T, Edit::ArchivePlaylist, Edit::RestorePlaylist,
                                          Edit::DeletePlaylistForever>) {
                out["playlistId"] = c.playlistId;
            } else if constexpr (std::is_same_v<T, Edit::ReorderPlaylist>) {
                out["playlistId"] = c.playlistId;
                out["trackIds"] = c.trackIds;
            } else if constexpr (std::is_same_v<T, Edit::AddSyncTarget>) {
                out["targetType"] = targetKindText(c.kind);
                out["targetId"] = c.targetId;
            } else if constexpr (std::is_same_v<T, Edit::SetSyncTarget>) {
                // The device whose settings change, which may differ from the edit's author in
                // "deviceId": the desktop can set up a phone.
                out["device"] = c.device;
                out["targetType"] = targetKindText(c.kind);
                out["targetId"] = c.targetId;
                out["on"] = c.on;
            } else if constexpr (std::is_same_v<T, Edit::SetWholeLibrary>) {
                out["device"] = c.device;
                out["on"] = c.on;
            } else if constexpr (std::is_same_v<T, Edit::SetConversion>) {
                out["device"] = c.device;
                out["convertLossless"] = c.convertLossless;
                out["bitrate"] = c.bitrate;
            } else if constexpr (std::is_same_v<T, Edit::ReplaceAutoPlaylist>) {
                out["playlistId"] = c.playlistId;
                out["trackIds"] = c.trackIds;
                // Leaving out an empty map loses nothing, since readReplaceAutoPlaylist leaves the
                // map empty when the key is absent.
                if (!c.tracks.empty()) {
                    // The assignment returns the element stored in `out`, so the loop fills it in
                    // place. An ordered_json object keeps its members in a vector, and adding a
                    // key to `out` may move them: this reference must not be used once "arts" is
                    // added.
                    auto& tracks = out["tracks"] = ordered_json::object();
                    for (const auto& [songId, info] : c.tracks) {
                        tracks[songId] = toJson(info);
                    }
                }
                if (!c.arts.empty()) {
                    auto& arts = out["arts"] = ordered_json::object();
                    for (const auto& [albumId, art] : c.arts) {
                        arts[albumId] = art;
                    }
                }
            } else {
                // An Unknown adds no keys of its own. Reading kept only its type name, so whatever
                // else such an edit held is not written back.
                static_assert(std::is_same_v<T, Edit::Unknown>);
            }
        },
        change.value);
}

// A sync-target change names its kind first: an unknown kind turns the whole change into an
// Unknown carrying the change's name, before any other key is asked for.
std::optional<Edit::TargetKind> readTargetKind(const JsonObjectReader& fields) {
    return targetKindFromText(fields.string("targetType"));
}

Edit::ReplaceAutoPlaylist readReplaceAutoPlaylist(const JsonObjectReader& fields) {
    // Braces evaluate their members left to right, so "playlistId" is read, and reported if bad,
    // before "trackIds". The two maps start empty and stay so when their keys are absent.
    Edit::ReplaceAutoPlaylist change{
        fields.string("playlistId"), fields.strings("trackIds"), {}, {}};
    if (const auto* tracks = fields.optional("tracks")) {
        if (!tracks->is_object()) {
            fields.fail("tracks", "an object of track details");
        }
        for (const auto& [songId, info] : tracks->items()) {
            change.tracks.emplace(songId, trackInfoFromJson(info));
        }
    }
    if (const auto* arts = fields.optional("arts")) {
        // items() also accepts arrays, giving their indexes as keys: without this check ["x"]
        // would be read as art "x" for an album "0".
        if (!arts->is_object()) {
            fields.fail("arts", "an object of strings");
        }
        for (const auto& [albumId, art] : arts->items()) {
            // What follows relies on fail() not returning: get_ref on a value that is not a string
            // throws the library's own type_error, not the LibraryEditJsonError that callers are
            // promised.
            if (!art.is_string()) {
                fields.fail("arts", "an object of strings");
            }
            change.arts.emplace(albumId, art.get_ref<const std::string&>());
        }
    }
    return change;
}

// The kind's keys after the common ones, read in writing order; a missing or mistyped key
// fails the whole edit.
template <class T> Edit::Change readKind(const std::string& type, const JsonObjectReader& fields) {
    if constexpr (std::is_same_v<T, Edit::Favorite>) {
        return {T{fields.string("songId"), fields.boolean("on")}};
    } else if constexpr (kIsOneOf<T, Edit::AddToPlaylist, Edit::RemoveFromPlaylist>) {
        return {T{fields.string("playlistId"), fields.string("songId")}};
    } else if constexpr (kIsOneOf<T, Edit::CreatePlaylist, Edit::RenamePlaylist>) {
        return {T{fields.string("playlistId"), fields.string("name")}};
    } else if constexpr (kIsOneOf<T, Edit::ArchivePlaylist, Edit::RestorePlaylist,
                                  Edit::DeletePlaylistForever>) {
        return {T{fields.string("playlistId")}};
    } else if constexpr (std::is_same_v<T, Edit::ReorderPlaylist>) {
        return {T{fields.string("playlistId"), fields.strings("trackIds")}};
    } else if constexpr (std::is_same_v<T, Edit::AddSyncTarget>) {
        auto kind = readTargetKind(fields);
        if (!kind) {
            return {Edit::Unknown{type}};
        }
        return {T{*kind, fields.string("targetId")}};
    } else if constexpr (std::is_same_v<T, Edit::SetSyncTarget>) {
        auto kind = readTargetKind(fields);
        if (!kind) {
            return {Edit::Unknown{type}};
        }
        // The kind was read ahead of "device", although it is written after it, so an unknown
        // "targetType" gives Unknown even when "device" is missing.
        return {T{fields.string("device"), *kind, fields.string("targetId"), fields.boolean("on")}};
    } else if constexpr (std::is_same_v<T, Edit::SetWholeLibrary>) {
        return {T{fields.string("device"), fields.boolean("on")}};
    } else if constexpr (std::is_same_v<T, Edit::SetConversion>) {
        // Any integer is accepted as a bit rate here; LibraryEditMerge::decide later drops an edit
        // whose rate is not in kConversionBitrates.
        return {T{fields.string("device"), fields.boolean("convertLossless"),
                  fields.integer("bitrate")}};
    } else {
        // Reached by one kind only, so a new kind without a branch above fails to compile instead
        // of being read as an automatic playlist.
        static_assert(std::is_same_v<T, Edit::ReplaceAutoPlaylist>);
        return {readReplaceAutoPlaylist(fields)};
    }
}

using KindReader = Edit::Change (*)(const std::string&, const JsonObjectReader&);

// One reader for each named kind, in the order of LibraryEdit::Change::Value; Unknown, last,
// has none.
template <size_t... I> constexpr auto kindReaders(std::index_sequence<I...>) {
    // Each index of the pack instantiates readKind for the alternative at that position. All the
    // instances share one signature, which lets an index known only at run time select a reader
    // for a compile-time type.
    return std::array<KindReader, sizeof...(I)>{
        &readKind<std::variant_alternative_t<I, Edit::Change::Value>>...};
}

// With 15 alternatives, for instance, this is 14: indexes 0 to 13 have readers, and 14 is Unknown.
constexpr size_t kNamedKinds = std::variant_size_v<Edit::Change::Value> - 1;
// A kind added after Unknown would be left without a reader while Unknown took a place in the
// table, so Unknown must stay last.
static_assert(
    std::is_same_v<std::variant_alternative_t<kNamedKinds, Edit::Change::Value>, Edit::Unknown>);
constexpr auto kKindReaders = kindReaders(std::make_index_sequence<kNamedKinds>());

Edit::Change readChange(const std::string& type, const JsonObjectReader& fields) {
    // The table is subscripted without a range check, so indexOfName has to give positions in the
    // variant's own order, below kNamedKinds.
    if (const auto index = Edit::Change::indexOfName(type)) {
        return kKindReaders[*index](type, fields);
    }
    return {Edit::Unknown{type}};
}

} // namespace

ordered_json toJson(const LibraryEdit::TrackInfo& info) {
    ordered_json out = ordered_json::object();
    out["title"] = info.title;
    out["artist"] = info.artist;
    out["album"] = info.album;
    out["albumId"] = info.albumId;
    out["artistId"] = info.artistId;
    out["durationMs"] = info.durationMs;
    if (info.art) {
        out["art"] = *info.art;
    }
    return out;
}

// The form is flat: the kind's keys land in the same object as the common ones. A kind must
// therefore not use "id", "deviceId", "at", "track" or "type" as a key, or writeChange would
// overwrite the value set here.
ordered_json toJson(const LibraryEdit& edit) {
    ordered_json out = ordered_json::object();
    out["id"] = edit.id;
    out["deviceId"] = edit.deviceId;
    out["at"] = edit.at;
    if (edit.track) {
        out["track"] = toJson(*edit.track);
    }
    out["type"] = edit.change.name();
    writeChange(out, edit.change);
    return out;
}

ordered_json toJson(const LibraryEditBatch& batch) {
    // Starting from an array rather than a null value makes an empty batch come out as
    // {"edits":[]}, which the batch reader accepts.
    ordered_json edits = ordered_json::array();
    for (const auto& edit : batch.edits) {
        edits.push_back(toJson(edit));
    }
    // The library takes a braced list of string and value pairs as an object, so the outer braces
    // make an object with one member, not an array.
    return ordered_json{{"edits", std::move(edits)}};
}

ordered_json toJson(const LibraryEditReceipt& receipt) {
    ordered_json out = ordered_json::object();
    out["done"] = receipt.done;
    return out;
}

std::string toJsonText(const LibraryEdit& edit) {
    return dumpText(toJson(edit));
}

std::string toJsonText(const LibraryEditBatch& batch) {
    return dumpText(toJson(batch));
}

std::string toJsonText(const LibraryEditReceipt& receipt) {
    return dumpText(toJson(receipt));
}

// Serves both the edit's own "track" and each entry of an automatic playlist's "tracks", so a key
// required here is required in both.
LibraryEdit::TrackInfo trackInfoFromJson(const json& value) {
    JsonObjectReader fields(value, "track");
    LibraryEdit::TrackInfo info;
    info.title = fields.string("title");
    info.artist = fields.string("artist");
    info.album = fields.string("album");
    info.albumId = fields.string("albumId");
    info.artistId = fields.string("artistId");
    info.durationMs = fields.integer("durationMs");
    if (const auto* art = fields.optional("art")) {
        if (!art->is_string()) {
            fields.fail("art", "a string");
        }
        info.art = art->get_ref<const std::string&>();
    }
    return info;
}

LibraryEdit libraryEditFromJson(const json& value) {
    JsonObjectReader fields(value, "edit");
    LibraryEdit edit;
    edit.id = fields.string("id");
    edit.deviceId = fields.string("deviceId");
    // The common keys are read before the type is looked at, so an edit of an unknown kind still
    // needs a valid id, device id and time.
    edit.at = fields.integer("at");
    // A malformed track spoils the edit whatever its kind, an unknown one included.
    if (const auto* track = fields.optional("track")) {
        edit.track = trackInfoFromJson(*track);
    }
    edit.change = readChange(fields.string("type"), fields);
    return edit;
}

LibraryEditBatch libraryEditBatchFromJson(const json& value) {
    JsonObjectReader fields(value, "batch");
    const auto& edits = fields.value("edits");
    if (!edits.is_array()) {
        fields.fail("edits", "an array of edits");
    }
    LibraryEditBatch batch;
    batch.edits.reserve(edits.size());
    for (size_t i = 0; i < edits.size(); ++i) {
        try {
            // The index counts from 0: a failure in the third edit is reported as "batch edit 2: "
            // followed by the edit's own message. The edits already read are discarded with the
            // batch.
            batch.edits.push_back(libraryEditFromJson(edits[i]));
        } catch (const LibraryEditJsonError& error) {
            throw LibraryEditJsonError("batch edit " + std::to_string(i) + ": " + error.what());
        }
    }
    return batch;
}

LibraryEditReceipt libraryEditReceiptFromJson(const json& value) {
    JsonObjectReader fields(value, "receipt");
    return LibraryEditReceipt{fields.strings("done")};
}

json parseEditJsonText(std::string_view text) {
    JsonRefusal why = JsonRefusal::None;
    json value = parseJsonBounded<json>(text, JsonBounds{}, &why);
    // Only text refused as not JSON gets a second try; text over the bounds is refused at once.
    // The repaired text is parsed under the same default bounds and reports through the same
    // `why`, so the checks below judge the last attempt. When there is no repaired text, `why`
    // stays NotJson and the text is refused.
    if (why == JsonRefusal::NotJson) {
        // A name cut inside a character, or bytes never decoded, is read with U+FFFD rather
        // than costing the whole text.
        if (const std::optional<std::string> repaired = repairedJsonText(text)) {
            value = parseJsonBounded<json>(*repaired, JsonBounds{}, &why);
        }
    }
    if (why == JsonRefusal::TooLarge) {
        throw LibraryEditJsonError("JSON text nested too deep or holding too many values");
    }
    if (why != JsonRefusal::None) {
        throw LibraryEditJsonError("not JSON text");
    }
    return value;
}

LibraryEdit libraryEditFromJsonText(std::string_view text) {
    // The parsed value is a temporary that lives until the reader has returned, which covers the
    // references the reader takes into it.
    return libraryEditFromJson(parseEditJsonText(text));
}

LibraryEditBatch libraryEditBatchFromJsonText(std::string_view text) {
    return libraryEditBatchFromJson(parseEditJsonText(text));
}

LibraryEditReceipt libraryEditReceiptFromJsonText(std::string_view text) {
    return libraryEditReceiptFromJson(parseEditJsonText(text));
}

} // namespace vorrata
