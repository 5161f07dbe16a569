#pragma once

#include "base/Clock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/** An artist's row as the picture lookup weighs it; each field as stored (absent for NULL). */
struct ArtistPictureRow {
    std::optional<std::string> id;
    std::optional<std::string> name;
    /** The picture file the artist points at. */
    std::optional<std::string> artUri;
    /** Where the picture came from ("user_edit" for one the user chose). */
    std::optional<std::string> artistImageUrl;
};

/** An album's row as the cover lookup weighs it; each field as stored (absent for NULL). */
struct AlbumCoverRow {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> artistName;
    /** The cover file the album points at. */
    std::optional<std::string> artPath;
};

/**
 * Album art and artist pictures: image files in the art and artist-images folders, named from
 * the album or artist id, and the rows that point at them. A new file is complete on disk before
 * a row names it, and older files go only after the rows point at the new one. Ids become file
 * names only in their hexadecimal form, inside the folder given. The file steps run on the
 * caller's thread; only the database steps take the database's lock.
 */
class ArtStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit ArtStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * A cover the user chose: writes the file, points the album and its songs at it and marks
     * the songs whose files take tags for a tag write, then removes the album's cover files of
     * other extensions. Empty data does nothing. Throws std::invalid_argument for an id that is
     * not hexadecimal, std::system_error / filesystem_error when the file cannot be written
     * (nothing changed then), SqliteError (the new file stays; the rows keep their paths).
     */
    void setAlbumArt(const std::string& albumId, std::string_view imageData,
                     const std::filesystem::path& folder);

    /** A cover the background enrichment found: as setAlbumArt, without tag writes. */
    void setAlbumArtPath(const std::string& albumId, std::string_view imageData,
                         const std::filesystem::path& folder);

    /**
     * An artist picture the user chose, stored as "<id>-<ms>.<ext>" and marked "user_edit";
     * the artist's older pictures are removed after the row names the new one. Returns the new
     * file's path. Throws as setAlbumArt; a failure leaves the old picture and the row as they
     * were.
     */
    std::string setArtistImage(const std::string& artistId, std::string_view imageData,
                               const std::filesystem::path& folder);

    /** Points an artist at a picture the enrichment downloaded; the URL only when given. */
    void setArtistArt(const std::optional<std::string>& imageUrl, const std::string& picturePath,
                      const std::string& artistId);

    /** Stores where an artist's picture came from. */
    void setArtistImageUrl(const std::string& value, const std::string& artistId);

    /** Clears the picture of the artist named "Various Artists" (any letter case). */
    void clearVariousArtistsImage();

    /**
     * The ids of `kind` ("album" or "artist") whose picture lookup found none at `since` (whole
     * seconds) or later; empty while no lookup was remembered. Throws SqliteError.
     */
    [[nodiscard]] std::unordered_set<std::string> missedArtLookups(std::string_view kind,
                                                                   int64_t since);

    /** Every artist, in the table's order. Throws SqliteError. */
    [[nodiscard]] std::vector<ArtistPictureRow> artistPictureRows();

    /** Every album, in the table's order. Throws SqliteError. */
    [[nodiscard]] std::vector<AlbumCoverRow> albumCoverRows();

    /** Remembers that the lookup of `kind` found no picture for `id` at `at`. */
    void rememberArtLookupMiss(std::string_view kind, const std::string& id, int64_t at);

    /** One song of the album; absent when it has none. */
    [[nodiscard]] std::optional<std::string> anySongOfAlbum(const std::string& albumId);

    /** The song's album id; absent for an unknown song. */
    [[nodiscard]] std::optional<std::string> albumIdOfSong(const std::string& songId);

    /** What names the artist pictures' times (the wall clock unless a test sets another). */
    using Clock = int64_t (*)() noexcept;
    void setClock(Clock now) { mNow = now; }

private:
    LibraryDatabase& mDb;
    Clock mNow = &nowMillis;
};

} // namespace vorrata
