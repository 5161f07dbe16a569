/*
 * Turns the share service's JSON into records and back, and gives those records their display
 * text. Reply bytes go through parse and then a read function, which pulls members through a
 * Reader and tests its flag once at the end, so one bad member discards the whole record. The
 * write functions build the objects that go the other way. The artwork and base address helpers
 * edit plain text and check nothing else about the address. Nothing is kept between calls.
 */
#include "sharing/ShareRecords.h"

#include "base/BoundedJson.h"
#include "base/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace vorrata {

namespace {

using nlohmann::json;

/** Reads one member; a wrong type makes the whole value unreadable through `ok`. */
class Reader {
public:
    // Holds a reference, not a copy, so the JSON value must outlive the reader.
    explicit Reader(const json& object) : mObject(object) {}

    // Once false it stays false, so callers can read every member first and ask once before they
    // return the record.
    [[nodiscard]] bool ok() const noexcept { return mOk; }

    std::string text(const char* key) {
        const auto found = mObject.find(key);
        // Missing, null and wrongly typed members all fail here. The empty string returned then
        // looks the same as a real empty one, which is accepted, so only ok() tells them apart.
        if (found == mObject.end() || !found->is_string()) {
            mOk = false;
            return {};
        }
        return found->get<std::string>();
    }

    std::optional<std::string> optionalText(const char* key) {
        const auto found = mObject.find(key);
        // Null counts as absent and leaves ok() alone: "album": null reads as no album, while
        // "album": 5 spoils the record.
        if (found == mObject.end() || found->is_null()) {
            return std::nullopt;
        }
        if (!found->is_string()) {
            mOk = false;
            return std::nullopt;
        }
        return found->get<std::string>();
    }

    std::optional<int64_t> optionalInteger(const char* key) {
        const auto found = mObject.find(key);
        if (found == mObject.end() || found->is_null()) {
            return std::nullopt;
        }
        // True for signed and unsigned integers but not for floats, so 2020 is read while 2020.0
        // or "2020" makes the record unreadable.
        if (found->is_number_integer()) {
            return found->get<int64_t>();
        }
        mOk = false;
        return std::nullopt;
    }

private:
    const json& mObject;
    bool mOk = true;
};

// All three members are required, though an empty string passes for any of them.
std::optional<ShareInfoLink> readLink(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Reader read(value);
    ShareInfoLink link{read.text("service"), read.text("label"), read.text("url")};
    if (!read.ok()) {
        return std::nullopt;
    }
    return link;
}

// Keeps the order and any duplicates. An empty array gives an empty list, which callers can tell
// from none, the answer for an unreadable one.
template <class T, class Read>
std::optional<std::vector<T>> readList(const json& value, const Read& readOne) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
        auto item = readOne(element);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return items;
}

template <class T, class Read>
std::optional<std::vector<T>> readResults(const json& reply, const Read& readOne) {
    // Also stops the value that parse gives for bytes that are not JSON.
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto results = reply.find("results");
    if (results == reply.end()) {
        return std::nullopt;
    }
    // Other members of the reply are ignored. A null "results" is not an array, so it gives none
    // rather than an empty list.
    return readList<T>(*results, readOne);
}

void putWhenGiven(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

void putWhenGiven(json& object, const char* key, const std::optional<int64_t>& value) {
    if (value) {
        object[key] = *value;
    }
}

/** Length of the well-formed UTF-8 sequence at `at`, or 0. */
size_t sequenceAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // These bounds apply to the second byte only; later bytes may be anything from 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms; they fall through to
    // 0, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
        // would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first: it keeps this line and the loop below from reading past the
    // end when a sequence is cut short.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

/** `text` with U+FFFD in place of each byte that starts no well-formed sequence. */
std::string withReplacements(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size() + 16);
    // Each pass moves on by at least one byte, so the loop ends. For 61 E2 82 62, the 61 is kept,
    // E2 fails because 62 is no continuation byte, 82 fails on its own, and 62 is kept: two
    // replacements between two letters.
    for (size_t at = 0; at < text.size();) {
        if (const size_t length = sequenceAt(text, at); length > 0) {
            repaired.append(text.substr(at, length));
            at += length;
        } else {
            repaired += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return repaired;
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

/** Length of "<digits>x<digits>bb." at `at`, or 0. */
size_t sizePartAt(std::string_view text, size_t at) {
    size_t i = at;
    // Advances the shared index over a run of digits and reports whether there was at least one.
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (!digits() || i >= text.size() || text[i] != 'x') {
        return 0;
    }
    ++i;
    // The index is at most the text's size here, so substr cannot throw; a shorter tail simply
    // compares unequal.
    if (!digits() || text.substr(i, 3) != "bb.") {
        return 0;
    }
    // For "100x100bb.jpg" at 0 the index stops at 7, giving 7 + 3 - 0 = 10, which leaves "jpg"
    // outside the match.
    return i + 3 - at;
}

} // namespace

std::string_view shareKindName(ShareKind kind) noexcept {
    return kind == ShareKind::Album ? "album" : "artist";
}

std::optional<ShareKind> shareKindFromName(std::string_view name) noexcept {
    if (name == "album") {
        return ShareKind::Album;
    }
    if (name == "artist") {
        return ShareKind::Artist;
    }
    return std::nullopt;
}

std::optional<ShareInfoLink> ShareInfo::preferredLink() const {
    if (!preferredService) {
        return std::nullopt;
    }
    for (const auto& link : links) {
        if (link.service == *preferredService) {
            return link;
        }
    }
    return std::nullopt;
}

const std::string& ShareChoice::title() const noexcept {
    // The spelled-out reference return type avoids returning a copy. The reference holds only
    // while this choice lives and its value is not replaced.
    return std::visit([](const auto& candidate) -> const std::string& { return candidate.title; },
                      value);
}

const std::optional<std::string>& ShareChoice::artworkUrl() const noexcept {
    return std::visit(
        [](const auto& candidate) -> const std::optional<std::string>& {
            return candidate.artworkUrl;
        },
        value);
}

const std::string& ShareChoice::appleUrl() const noexcept {
    return std::visit(
        [](const auto& candidate) -> const std::string& { return candidate.appleUrl; }, value);
}

bool ShareChoice::isArtist() const noexcept {
    const auto* catalog = std::get_if<CatalogCandidate>(&value);
    return catalog && catalog->kind == ShareKind::Artist;
}

std::string ShareChoice::subtitle() const {
    std::vector<std::string> parts;
    // Drops absent and empty parts alike, so no separator is left dangling: an album with year
    // 1999 and no artist reads just "1999".
    const auto add = [&parts](const std::optional<std::string>& part) {
        if (part && !part->empty()) {
            parts.push_back(*part);
        }
    };
    if (const auto* song = std::get_if<ShareCandidate>(&value)) {
        add(song->artist);
        add(song->album);
    } else {
        const auto& catalog = std::get<CatalogCandidate>(value);
        if (catalog.kind == ShareKind::Artist) {
            // Returned before any joining, so an artist item's own artist and year never show.
            return "Artist";
        }
        add(catalog.artist);
        if (catalog.year) {
            add(std::to_string(*catalog.year));
        }
    }
    std::string joined;
    for (const auto& part : parts) {
        // Works as a test for the first part because no empty part was added.
        if (!joined.empty()) {
            joined += " \u00b7 ";
        }
        joined += part;
    }
    return joined;
}

namespace ShareWire {

std::optional<ShareCandidate> readCandidate(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Reader read(value);
    ShareCandidate candidate;
    candidate.title = read.text("title");
    candidate.artist = read.text("artist");
    candidate.album = read.optionalText("album");
    candidate.artworkUrl = read.optionalText("artworkUrl");
    candidate.appleUrl = read.text("appleUrl");
    if (!read.ok()) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<CatalogCandidate> readCatalogCandidate(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Reader read(value);
    // Kept apart from the candidate, whose kind defaults to Album; otherwise an unknown kind would
    // pass as an album.
    const auto kind = shareKindFromName(read.text("kind"));
    CatalogCandidate candidate;
    candidate.title = read.text("title");
    candidate.artist = read.optionalText("artist");
    candidate.artworkUrl = read.optionalText("artworkUrl");
    candidate.appleUrl = read.text("appleUrl");
    candidate.year = read.optionalInteger("year");
    candidate.trackCount = read.optionalInteger("trackCount");
    if (!read.ok() || !kind) {
        return std::nullopt;
    }
    candidate.kind = *kind;
    return candidate;
}

std::optional<ShareInfo> readInfo(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Reader read(value);
    ShareInfo info;
    info.title = read.text("title");
    info.artist = read.text("artist");
    info.album = read.optionalText("album");
    info.artworkUrl = read.optionalText("artworkUrl");
    // Optional here, unlike in the search candidates, where a missing address makes the record
    // unreadable.
    info.appleUrl = read.optionalText("appleUrl");
    info.preferredService = read.optionalText("preferredService");
    info.preferredServiceLabel = read.optionalText("preferredServiceLabel");
    if (!read.ok()) {
        return std::nullopt;
    }
    const auto links = value.find("links");
    // Absent or null links leave the list empty and the record readable, but one bad link discards
    // the whole record.
    if (links != value.end() && !links->is_null()) {
        auto list = readList<ShareInfoLink>(*links, &readLink);
        if (!list) {
            return std::nullopt;
        }
        info.links = std::move(*list);
    }
    return info;
}

std::optional<std::vector<ShareCandidate>> readSearch(const json& reply) {
    return readResults<ShareCandidate>(reply, &readCandidate);
}

std::optional<std::vector<CatalogCandidate>> readCatalogSearch(const json& reply) {
    return readResults<CatalogCandidate>(reply, &readCatalogCandidate);
}

json write(const ShareCandidate& candidate) {
    json object = json::object();
    object["title"] = candidate.title;
    object["artist"] = candidate.artist;
    object["appleUrl"] = candidate.appleUrl;
    putWhenGiven(object, "album", candidate.album);
    putWhenGiven(object, "artworkUrl", candidate.artworkUrl);
    return object;
}

json write(const CatalogCandidate& candidate) {
    json object = json::object();
    // Uses the same words shareKindFromName accepts, so readCatalogCandidate can read the object
    // back.
    object["kind"] = std::string(shareKindName(candidate.kind));
    object["title"] = candidate.title;
    object["appleUrl"] = candidate.appleUrl;
    putWhenGiven(object, "artist", candidate.artist);
    putWhenGiven(object, "artworkUrl", candidate.artworkUrl);
    putWhenGiven(object, "year", candidate.year);
    putWhenGiven(object, "trackCount", candidate.trackCount);
    return object;
}

json parse(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return parseJsonBounded<json>(bytes);
    }
    // Repair rescues bad bytes inside JSON strings; elsewhere the replacement character is itself
    // a syntax error.
    const std::string repaired = withReplacements(bytes);
    return parseJsonBounded<json>(repaired);
}

std::string resizedArtwork(std::string_view url, int size) {
    // Trying positions from the left finds the first match with all its leading digits. With size
    // 600, "a/100x100bb.jpg" matches at 2 and becomes "a/600x600bb.jpg".
    for (size_t at = 0; at < url.size(); ++at) {
        if (const size_t length = sizePartAt(url, at); length > 0) {
            const std::string n = std::to_string(size);
            std::string resized(url.substr(0, at));
            resized += n + "x" + n + "bb.";
            resized += url.substr(at + length);
            return resized;
        }
    }
    return std::string(url);
}

std::string httpBaseURL(std::string_view base) {
    if (base.starts_with("wss://")) {
        return "https://" + std::string(base.substr(6));
    }
    if (base.starts_with("ws://")) {
        return "http://" + std::string(base.substr(5));
    }
    return std::string(base);
}

} // namespace ShareWire

} // namespace vorrata
