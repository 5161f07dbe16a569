/*
 * Turns a playback context into its saved text and back, and compares and hashes contexts.
 * storedType gives only the kind, so the id has to be saved beside it for fromStored to rebuild an
 * album, artist or playlist. Equality and hash both leave the id out for Songs, and must keep
 * doing so together, or equal contexts could hash differently.
 */
#include "library/PlaybackContext.h"

#include "library/ValueHash.h"

namespace vorrata {

PlaybackContext PlaybackContext::fromStored(std::string_view storedType,
                                            const std::optional<std::string>& id) {
    if (!id) {
        return songs();
    }
    if (storedType == "ALBUM") {
        return album(*id);
    }
    if (storedType == "ARTIST") {
        return artist(*id);
    }
    if (storedType == "PLAYLIST") {
        return playlist(*id);
    }
    return songs();
}

std::string_view PlaybackContext::storedType() const noexcept {
    switch (mKind) {
    case Kind::Album:
        return "ALBUM";
    case Kind::Artist:
        return "ARTIST";
    case Kind::Playlist:
        return "PLAYLIST";
    case Kind::Songs:
        break;
    }
    return "SONG";
}

std::optional<std::string> PlaybackContext::playlistId() const {
    if (mKind == Kind::Playlist) {
        return mId;
    }
    return std::nullopt;
}

bool operator==(const PlaybackContext& a, const PlaybackContext& b) {
    return a.mKind == b.mKind &&
           (a.mKind == PlaybackContext::Kind::Songs || sameValue(a.mId, b.mId));
}

size_t PlaybackContext::hash() const {
    HashBuilder hash;
    hash.add(static_cast<int64_t>(mKind));
    if (mKind != Kind::Songs) {
        hash.add(mId);
    }
    return hash.value();
}

// The absent context and songs() share one text, so fromStored reads both back as songs().
std::string_view storedTypeOf(const std::optional<PlaybackContext>& context) noexcept {
    return context ? context->storedType() : std::string_view("SONG");
}

} // namespace vorrata
