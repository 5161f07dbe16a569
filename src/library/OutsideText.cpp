/*
 * Checks and repairs UTF-8 text from outside by looking at single bytes, without decoding
 * characters. Two paths run over a LibraryEdit: soundNames rewrites its names in place, while
 * unboundedField only reads and reports the first field past its bounds. To keep an edit whose
 * names are too long or hold control characters, soundNames has to run first, since unboundedField
 * refuses such names. Ids are checked but not repaired, so a bad id is still reported after
 * soundNames.
 */
#include "library/OutsideText.h"

#include <type_traits>

namespace vorrata {

bool hasControlCharacter(std::string_view text) noexcept {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            // The bytes 0x80 to 0x9F also end ordinary characters, so they count as a control only
            // right after 0xC2: C2 85 is one, C3 89 (É) is not.
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

size_t characterCount(std::string_view text) noexcept {
    size_t count = 0;
    for (char c : text) {
        // Continuation bytes have the form 10xxxxxx, which the mask turns into 0x80; é (C3 A9) is
        // counted once, at C3.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

void clipToCharacters(std::string& text, size_t characters) noexcept {
    if (text.size() <= characters) {
        return; // no more characters than bytes
    }
    size_t begun = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // The increment runs only at a byte that begins a character, so `begun` is the number of
        // characters before `at`. With `characters` 2 and "aéb" (61 C3 A9 62) the cut falls at
        // index 3, where `begun` is 2, and é stays whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && begun++ == characters) {
            text.resize(at);
            return;
        }
    }
}

// A UTF-8 character takes at most 4 bytes, so the byte test refuses no well-formed name that the
// count would accept. An empty name passes.
bool isBoundedName(std::string_view text) noexcept {
    // Bytes first: a name of many times the bound in bytes is refused without counting it.
    return text.size() <= 4 * kMaxNameCharacters && characterCount(text) <= kMaxNameCharacters &&
           !hasControlCharacter(text);
}

bool isBoundedId(std::string_view text) noexcept {
    // U+FFFD stands where text could not be read: no device makes an id of it, and an id cut
    // or mangled on its way would name another thing.
    return text.size() <= 4 * kMaxIdCharacters && characterCount(text) <= kMaxIdCharacters &&
           !hasControlCharacter(text) && text.find("\xEF\xBF\xBD") == std::string_view::npos;
}

void soundName(std::string& text) noexcept {
    if (hasControlCharacter(text)) {
        // In place: a C1 control's two bytes become one space, so the text only shrinks.
        size_t kept = 0;
        // `kept` never passes `i`, so a write only lands on a byte already read. The bytes 61 C2
        // 85 62 become "a b", with `kept` ending at 3.
        for (size_t i = 0; i < text.size(); ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte == 0x7F) {
                text[kept++] = ' ';
                continue;
            }
            if (byte == 0xC2 && i + 1 < text.size()) {
                auto next = static_cast<unsigned char>(text[i + 1]);
                if (next >= 0x80 && next <= 0x9F) {
                    text[kept++] = ' ';
                    // Skips the control's second byte, which would otherwise be kept with no byte
                    // that begins its character.
                    ++i;
                    continue;
                }
            }
            text[kept++] = text[i];
        }
        text.resize(kept);
    }
    // Runs even when no control character was found, since the name may still be too long.
    clipToCharacters(text, kMaxNameCharacters);
}

namespace {

using Edit = LibraryEdit;

// albumId, artistId and art stay as they came; unboundedTrack judges them.
void soundTrackNames(Edit::TrackInfo& track) noexcept {
    for (std::string* name : {&track.title, &track.artist, &track.album}) {
        soundName(*name);
    }
}

} // namespace

void soundNames(LibraryEdit& edit) noexcept {
    if (edit.track) {
        soundTrackNames(*edit.track);
    }
    std::visit(
        [](auto& c) {
            using T = std::decay_t<decltype(c)>;
            // Only these two kinds have `name` rewritten. The test must be `if constexpr`, so that
            // kinds without that member still compile.
            if constexpr (std::is_same_v<T, Edit::CreatePlaylist> ||
                          std::is_same_v<T, Edit::RenamePlaylist>) {
                soundName(c.name);
            }
            if constexpr (std::is_same_v<T, Edit::ReplaceAutoPlaylist>) {
                for (auto& [songId, info] : c.tracks) {
                    soundTrackNames(info);
                }
            }
        },
        edit.change.value);
}

namespace {

// Names the first field that fails, in the order of the checks, or returns nullopt when all pass.
std::optional<std::string> unboundedTrack(const Edit::TrackInfo& track) {
    for (const auto& [name, value] :
         {std::pair{"title", &track.title}, {"artist", &track.artist}, {"album", &track.album}}) {
        if (!isBoundedName(*value)) {
            return std::string("track.") + name;
        }
    }
    if (!isBoundedId(track.albumId)) {
        return "track.albumId";
    }
    if (!isBoundedId(track.artistId)) {
        return "track.artistId";
    }
    // No length limit applies to art here, only the ban on control characters; an absent art
    // passes.
    if (track.art && hasControlCharacter(*track.art)) {
        return "track.art";
    }
    return std::nullopt;
}

// `found` is set once: each check looks at it first, so the earliest failure is the one reported
// and later texts are not scanned.
std::optional<std::string> unboundedChange(const Edit::Change& change) {
    std::optional<std::string> found;
    auto id = [&found](const char* field, const std::string& value) {
        if (!found && !isBoundedId(value)) {
            found = field;
        }
    };
    auto name = [&found](const char* field, const std::string& value) {
        if (!found && !isBoundedName(value)) {
            found = field;
        }
    };
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // Fields are picked by member name, not by kind, so a new kind with a `songId` is
            // checked without a change here. Text under a new member name needs a branch of its
            // own.
            if constexpr (requires { c.songId; }) {
                id("songId", c.songId);
            }
            if constexpr (requires { c.playlistId; }) {
                id("playlistId", c.playlistId);
            }
            if constexpr (requires { c.name; }) {
                name("name", c.name);
            }
            if constexpr (requires { c.targetId; }) {
                id("targetId", c.targetId);
            }
            if constexpr (requires { c.device; }) {
                id("device", c.device);
            }
            if constexpr (requires { c.trackIds; }) {
                for (const std::string& track : c.trackIds) {
                    id("trackIds", track);
                }
            }
            if constexpr (std::is_same_v<T, Edit::ReplaceAutoPlaylist>) {
                for (const auto& [songId, info] : c.tracks) {
                    id("tracks", songId);
                    // A failure inside the details is reported as "track.title" and the like, the
                    // same names that the edit's own track gives.
                    if (!found) {
                        found = unboundedTrack(info);
                    }
                }
                for (const auto& [albumId, art] : c.arts) {
                    id("arts", albumId);
                    if (!found && hasControlCharacter(art)) {
                        found = "arts";
                    }
                }
            }
            if constexpr (std::is_same_v<T, Edit::Unknown>) {
                // soundNames does not rewrite this text, so a control character in it gets the
                // edit reported.
                name("type", c.type);
            }
        },
        change.value);
    return found;
}

} // namespace

std::optional<std::string> unboundedField(const LibraryEdit& edit) {
    if (!isBoundedId(edit.id)) {
        return "id";
    }
    if (!isBoundedId(edit.deviceId)) {
        return "deviceId";
    }
    if (edit.track) {
        if (auto field = unboundedTrack(*edit.track)) {
            return field;
        }
    }
    return unboundedChange(edit.change);
}

} // namespace vorrata
