#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * What a queue was started from: an album, an artist or a playlist (each with its id), or
 * a plain list of songs. A value type; any thread.
 */
class PlaybackContext {
public:
    enum class Kind { Album, Artist, Playlist, Songs };

    [[nodiscard]] static PlaybackContext album(std::string id) {
        return {Kind::Album, std::move(id)};
    }
    [[nodiscard]] static PlaybackContext artist(std::string id) {
        return {Kind::Artist, std::move(id)};
    }
    [[nodiscard]] static PlaybackContext playlist(std::string id) {
        return {Kind::Playlist, std::move(id)};
    }
    [[nodiscard]] static PlaybackContext songs() { return {Kind::Songs, {}}; }

    /**
     * The context saved as `storedType` ("ALBUM", "ARTIST", "PLAYLIST", exact case) with
     * `id`. Without an id, and for any other text ("SONG" included), the result is
     * songs(); an empty id counts as present. Never absent.
     */
    [[nodiscard]] static PlaybackContext fromStored(std::string_view storedType,
                                                    const std::optional<std::string>& id);

    [[nodiscard]] Kind kind() const noexcept { return mKind; }

    /** The album, artist or playlist id; empty for songs(). */
    [[nodiscard]] const std::string& id() const noexcept { return mId; }

    /** "ALBUM", "ARTIST", "PLAYLIST" or "SONG". */
    [[nodiscard]] std::string_view storedType() const noexcept;

    /** The id when this is a playlist context, else nullopt. */
    [[nodiscard]] std::optional<std::string> playlistId() const;

    /** Same case and, for the cases with an id, canonically equal ids. */
    friend bool operator==(const PlaybackContext& a, const PlaybackContext& b);

    /** Feeds the case number (album 0 … songs 3), then the id for the cases with one. */
    [[nodiscard]] size_t hash() const;

private:
    PlaybackContext(Kind kind, std::string id) : mKind(kind), mId(std::move(id)) {}

    Kind mKind;
    std::string mId;
};

/** The saved-state text of an optional context: no context at all saves as "SONG". */
[[nodiscard]] std::string_view storedTypeOf(const std::optional<PlaybackContext>& context) noexcept;

} // namespace vorrata

template <> struct std::hash<vorrata::PlaybackContext> {
    size_t operator()(const vorrata::PlaybackContext& context) const { return context.hash(); }
};
