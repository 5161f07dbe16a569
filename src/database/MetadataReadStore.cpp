/*
 * Supplies the stored tag fields that an edit of one song or one album starts from. Both methods
 * look the row up by id inside one read transaction and give back absent when no row matches. NULL
 * text reaches the caller as an empty string, while missing numbers stay absent.
 */
#include "database/MetadataReadStore.h"

#include "database/DesktopLibraryReader.h"
#include "lib/sqlite/Row.h"

#include <utility>

namespace vorrata {

std::optional<MetadataEdit> MetadataReadStore::songTags(const std::string& songId) {
    return mReader.read([&](ReadTransaction& tx) -> std::optional<MetadataEdit> {
        auto statement =
            tx.prepare("SELECT title, artistName, albumName, albumArtist, composer, genre,\n"
                       "       year, trackNumber, discNumber, lyrics\n"
                       "FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        auto text = [&](const char* column) {
            return row.optional<std::string>(column).value_or(std::string());
        };
        // Read once and handed out twice: the editable text folds NULL to an empty string, while
        // originalLyrics keeps the difference, because applySongEdit compares against it to tell
        // whether the lyrics were edited.
        auto lyrics = row.optional<std::string>("lyrics");
        return MetadataEdit{
            .title = text("title"),
            .artist = text("artistName"),
            .album = text("albumName"),
            .albumArtist = text("albumArtist"),
            .composer = text("composer"),
            .genre = text("genre"),
            .year = row.optional<int64_t>("year"),
            .trackNumber = row.optional<int64_t>("trackNumber"),
            .discNumber = row.optional<int64_t>("discNumber"),
            .lyrics = lyrics.value_or(std::string()),
            .originalLyrics = lyrics,
        };
    });
}

std::optional<AlbumMetadataEdit> MetadataReadStore::albumInfo(const std::string& albumId) {
    return mReader.read([&](ReadTransaction& tx) -> std::optional<AlbumMetadataEdit> {
        auto statement =
            tx.prepare("SELECT name, artistName, genre, year FROM albums WHERE id = ?");
        statement.bindAll(albumId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        AlbumMetadataEdit info{
            .albumName = row.optional<std::string>("name").value_or(std::string()),
            .albumArtist = row.optional<std::string>("artistName").value_or(std::string()),
            .genre = row.optional<std::string>("genre").value_or(std::string()),
            .year = row.optional<int64_t>("year"),
        };
        // A scan fills the songs' genres, not the album's: when every song carries the same
        // one, that is the album's genre, as the bulk edit shows a shared value.
        auto shared =
            tx.prepare("SELECT CASE WHEN COUNT(*) > 0 AND COUNT(NULLIF(genre, '')) = COUNT(*)\n"
                       "    AND MIN(genre) = MAX(genre) THEN MIN(genre) END AS genre\n"
                       "FROM songs WHERE albumId = ?");
        shared.bindAll(albumId);
        // An aggregate without GROUP BY yields one row even for an album with no songs, so the
        // CASE result decides, not the step. Songs with "Rock", "Rock" give "Rock"; "Rock", "Rock"
        // and an empty or NULL genre count 2 of 3 and give NULL, as do "Rock" and "Jazz". NULL
        // leaves the album's stored genre in place.
        if (shared.step()) {
            if (auto genre = shared.row().optional<std::string>("genre")) {
                info.genre = std::move(*genre);
            }
        }
        return info;
    });
}

} // namespace vorrata
