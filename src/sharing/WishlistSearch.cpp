/*
 * Builds comparison keys for songs, uses them to sort a song into library, wishlist or addable,
 * and decodes search replies and source names. Both key functions end in songKeyFrom, so a set
 * filled through either one matches the lookups made in state. Nothing is kept between calls; the
 * caller supplies the key sets.
 */
#include "sharing/WishlistSearch.h"

#include "base/BoundedJson.h"
#include "base/UnicodeText.h"
#include "sharing/WishlistLinks.h"

#include <nlohmann/json.hpp>

namespace vorrata::WishlistSearch {

namespace {

// `ok` is only ever cleared, so a caller can pass one flag through several reads and test it once
// at the end. An absent or null value gives none and leaves `ok` alone.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key, bool& ok) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The pointer leads into the string inside `object`, so it holds only while the parsed document
// lives unchanged. An empty string counts as present.
const std::string* requiredString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

} // namespace

std::string songKey(std::string_view title, std::string_view artist,
                    const std::optional<std::string>& album) {
    return songKeyFrom(WishlistLinks::titleArtistKey(title, artist), album);
}

std::string songKeyFrom(std::string titleArtistKey, const std::optional<std::string>& album) {
    std::string albumPart = album ? WishlistLinks::normalizedAlbum(*album) : std::string();
    // The test runs on the normalized text, so " Unknown  Album " becomes an empty part: "t|a"
    // gives "t|a|", the same as with no album, while "Blue  Train" gives "t|a|blue train".
    if (albumPart == "unknown album") {
        albumPart.clear();
    }
    titleArtistKey += '|';
    titleArtistKey += albumPart;
    return titleArtistKey;
}

State state(std::string_view title, std::string_view artist,
            const std::optional<std::string>& album, const KeySet& library,
            const KeySet& wishlist) {
    // Only this song's own two keys are looked up. For a song with album X, a set holding just the
    // key for album Y matches neither, so the song is still Add. Without an album both keys are
    // equal.
    const std::string withAlbum = songKey(title, artist, album);
    const std::string withoutAlbum = songKey(title, artist, std::nullopt);
    if (library.contains(withAlbum) || library.contains(withoutAlbum)) {
        return State::InLibrary;
    }
    if (wishlist.contains(withAlbum) || wishlist.contains(withoutAlbum)) {
        return State::OnWishlist;
    }
    return State::Add;
}

std::optional<std::vector<SongSearchResult>> decodeResults(std::string_view body) {
    const auto reply = parseJsonBounded(body);
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) {
        return std::nullopt;
    }
    std::vector<SongSearchResult> found;
    found.reserve(results->size());
    for (const auto& element : *results) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        const std::string* title = requiredString(element, "title");
        const std::string* artist = requiredString(element, "artist");
        const std::string* appleUrl = requiredString(element, "appleUrl");
        if (!title || !artist || !appleUrl) {
            return std::nullopt;
        }
        bool ok = true;
        // The values meet their fields by position. Three of them are optional strings, so
        // reordering those fields in SongSearchResult could swap them without a compile error.
        SongSearchResult result{*title,
                                *artist,
                                optionalString(element, "album", ok),
                                optionalString(element, "artworkUrl", ok),
                                *appleUrl,
                                optionalString(element, "previewUrl", ok)};
        if (!ok) {
            return std::nullopt;
        }
        found.push_back(std::move(result));
    }
    return found;
}

std::string sourceLabel(std::string_view source) {
    if (source == ownSource) {
        return "Vorrata";
    }
    // Word by word: the first scalar of a word upper case, the rest lower case.
    std::string label;
    label.reserve(source.size());
    bool wordStart = true;
    size_t at = 0;
    while (at < source.size()) {
        size_t next = at + 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so the scan gathers one whole scalar:
        // for "é" (C3 A9) `next` ends two bytes after `at`. Changing case byte by byte would not
        // work for such letters.
        while (next < source.size() && (static_cast<unsigned char>(source[next]) & 0xC0) == 0x80) {
            ++next;
        }
        const std::string_view scalar = source.substr(at, next - at);
        const bool blank = scalar == " " || scalar == "\t" || scalar == "\n" || scalar == "\r" ||
                           trimWhiteSpace(scalar).empty();
        if (blank) {
            label += scalar;
            wordStart = true;
        } else if (wordStart) {
            // The first scalar that is not blank uses up the word start even when it is no letter:
            // "apple MUSIC" becomes "Apple Music", but "(live" keeps its small l.
            label += toUpperCase(scalar);
            wordStart = false;
        } else {
            label += toLowerCase(scalar);
        }
        at = next;
    }
    return label;
}

} // namespace vorrata::WishlistSearch
