#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorrata {

/**
 * One change to the shared library, made on one device at one moment. Edits are how this
 * computer and the paired phones keep one library in step: the edit log applies and stores
 * them, the account relay carries them between devices, and phones upload them in batches.
 *
 * A plain value: copied freely between threads. The JSON form lives in LibraryEditJson.h, the
 * merge rules in LibraryEditMerge.h.
 */
struct LibraryEdit {
    /** What a sync-target change names; coded everywhere as its upper-case text. */
    enum class TargetKind { Song, Playlist, Artist, Album };

    /** The bit rates (kbit/s) a device may have lossless files converted to, in this order. */
    static constexpr std::array<int64_t, 4> kConversionBitrates{128, 192, 256, 320};

    /** Details of the song a change concerns, so a receiver that lacks the song can show it. */
    struct TrackInfo {
        std::string title;
        std::string artist;
        std::string album;
        std::string albumId;
        std::string artistId;
        int64_t durationMs = 0;
        /** Base64 album-art thumbnail. */
        std::optional<std::string> art;

        bool operator==(const TrackInfo&) const = default;
    };

    // No member initialiser here: the first alternative must count as default-constructible
    // while LibraryEdit is still incomplete; the variant value-initialises it anyway.
    struct Favorite {
        std::string songId;
        bool on;
        bool operator==(const Favorite&) const = default;
    };
    struct AddToPlaylist {
        std::string playlistId;
        std::string songId;
        bool operator==(const AddToPlaylist&) const = default;
    };
    struct RemoveFromPlaylist {
        std::string playlistId;
        std::string songId;
        bool operator==(const RemoveFromPlaylist&) const = default;
    };
    struct CreatePlaylist {
        std::string playlistId;
        std::string name;
        bool operator==(const CreatePlaylist&) const = default;
    };
    struct ArchivePlaylist {
        std::string playlistId;
        bool operator==(const ArchivePlaylist&) const = default;
    };
    struct RestorePlaylist {
        std::string playlistId;
        bool operator==(const RestorePlaylist&) const = default;
    };
    struct DeletePlaylistForever {
        std::string playlistId;
        bool operator==(const DeletePlaylistForever&) const = default;
    };
    struct RenamePlaylist {
        std::string playlistId;
        std::string name;
        bool operator==(const RenamePlaylist&) const = default;
    };
    struct ReorderPlaylist {
        std::string playlistId;
        /** The playlist's song ids in their new order. */
        std::vector<std::string> trackIds;
        bool operator==(const ReorderPlaylist&) const = default;
    };
    /** The edit's own device adds one item to its own sync selection. */
    struct AddSyncTarget {
        TargetKind kind = TargetKind::Song;
        std::string targetId;
        bool operator==(const AddSyncTarget&) const = default;
    };
    /** One item of `device`'s sync selection switched on or off. */
    struct SetSyncTarget {
        std::string device;
        TargetKind kind = TargetKind::Song;
        std::string targetId;
        bool on = false;
        bool operator==(const SetSyncTarget&) const = default;
    };
    struct SetWholeLibrary {
        std::string device;
        bool on = false;
        bool operator==(const SetWholeLibrary&) const = default;
    };
    struct SetConversion {
        std::string device;
        bool convertLossless = false;
        /** kbit/s */
        int64_t bitrate = 0;
        bool operator==(const SetConversion&) const = default;
    };
    /** The complete song list of an automatic playlist replaced. */
    struct ReplaceAutoPlaylist {
        std::string playlistId;
        std::vector<std::string> trackIds;
        /** Details of listed songs, by song id. */
        std::map<std::string, TrackInfo> tracks;
        /** Base64 album-art thumbnails, by album id. */
        std::map<std::string, std::string> arts;
        bool operator==(const ReplaceAutoPlaylist&) const = default;
    };
    /** A change kind this system does not know; only its name survives. */
    struct Unknown {
        std::string type;
        bool operator==(const Unknown&) const = default;
    };

    /** What changed: one of fifteen kinds, each with its carried values. */
    struct Change {
        using Value = std::variant<Favorite, AddToPlaylist, RemoveFromPlaylist, CreatePlaylist,
                                   ArchivePlaylist, RestorePlaylist, DeletePlaylistForever,
                                   RenamePlaylist, ReorderPlaylist, AddSyncTarget, SetSyncTarget,
                                   SetWholeLibrary, SetConversion, ReplaceAutoPlaylist, Unknown>;
        Value value;

        /**
         * The playlist the change names: present for the eight playlist kinds and
         * replaceAutoPlaylist, absent for the others. Never throws. Any thread.
         */
        [[nodiscard]] std::optional<std::string> playlistId() const;
        /**
         * The song the change names: present for favorite, addToPlaylist and
         * removeFromPlaylist, absent otherwise. Never throws. Any thread.
         */
        [[nodiscard]] std::optional<std::string> songId() const;
        /**
         * The kind's wire name ("favorite", "addToPlaylist", ...); for an unknown kind the
         * name it was received with. Any thread.
         */
        [[nodiscard]] std::string_view name() const noexcept;
        /**
         * The place in Value of the kind whose wire name is `name`; none for a name this
         * version does not know (Unknown). Any thread.
         */
        [[nodiscard]] static std::optional<size_t> indexOfName(std::string_view name) noexcept;

        /** The carried values when the change is of kind `Kind`, else nullptr. Any thread. */
        template <class Kind> [[nodiscard]] const Kind* as() const noexcept {
            return std::get_if<Kind>(&value);
        }

        bool operator==(const Change&) const = default;
    };

    std::string id;
    /** "mac" for edits made on this computer, else the phone's own device id. */
    std::string deviceId;
    /** Milliseconds since 1970 on the author's clock; the merge orders edits by it. */
    int64_t at = 0;
    Change change;
    /** Details of the song a favorite or addToPlaylist concerns, when the sender adds them. */
    std::optional<TrackInfo> track;

    /**
     * The same edit with every piece of artwork taken out: the track's art, and for a
     * replaceAutoPlaylist the art of every listed track and all of `arts`. The relay sends
     * this form when an edit would pass a page's artwork budget. Any thread.
     */
    [[nodiscard]] LibraryEdit relayCopy() const;

    /**
     * The conflict key: edits with equal keys change the same thing and only the newest
     * counts (e.g. "fav:" + song id; "unknown:" + edit id, so unknown edits stand alone).
     * Any thread.
     */
    [[nodiscard]] std::string key() const;

    bool operator==(const LibraryEdit&) const = default;
};

/** The body of an edit upload from a phone. */
struct LibraryEditBatch {
    std::vector<LibraryEdit> edits;
    bool operator==(const LibraryEditBatch&) const = default;
};

/** The answer to an upload: the ids of the edits the receiver has handled. */
struct LibraryEditReceipt {
    std::vector<std::string> done;
    bool operator==(const LibraryEditReceipt&) const = default;
};

/**
 * The songs of playlist `playlistId` once `edits` are applied to `members` in their order, as
 * the library applies them: an add appends a song the playlist does not hold, a removal takes
 * it out, a reorder puts the songs it names first, in its order, the others after them as
 * they were; for the Favorites playlist a favourite comes first and an unfavourite goes.
 * Edits of other playlists, and of other kinds, change nothing. Any thread.
 */
[[nodiscard]] std::vector<std::string> playlistMembersAfter(std::vector<std::string> members,
                                                            std::string_view playlistId,
                                                            const std::vector<LibraryEdit>& edits);

/** "SONG", "PLAYLIST", "ARTIST" or "ALBUM". Any thread. */
[[nodiscard]] std::string_view targetKindText(LibraryEdit::TargetKind kind) noexcept;

/**
 * The kind whose text is exactly `text` (letter case included); absent for any other text.
 * Any thread.
 */
[[nodiscard]] std::optional<LibraryEdit::TargetKind>
targetKindFromText(std::string_view text) noexcept;

} // namespace vorrata
