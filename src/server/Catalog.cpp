/*
 * Builds the JSON catalog of a library for one device. The folder listings and database reads come
 * first, so a read that throws leaves before any JSON is written. Each of the four lists is then
 * put in order through a separate vector of sort keys, and rows are written by index, which leaves
 * the row vectors unmoved. The device's selection and conversion settings close the document.
 */
#include "server/Catalog.h"

#include "base/UnicodeText.h"
#include "database/DeviceSyncReader.h"
#include "database/ManifestReader.h"
#include "server/ArtResolver.h"
#include "server/JsonWriter.h"
#include "server/ManifestBuilder.h"
#include "server/ServedFiles.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace vorrata {
namespace {

constexpr std::array<int64_t, 4> kBitrates = {128, 192, 256, 320};

// Lower-cased and composed once per item; byte order of UTF-8 is code point order.
std::string sortKey(std::string_view text) {
    // Lower-casing comes before composing, so both spellings of an accented letter end in one key:
    // "E" plus U+0301 becomes "e" plus U+0301 and then U+00E9, which is also what a precomposed
    // U+00C9 gives.
    return toNfc(toLowerCase(text));
}

/** The indices 0..keys.size() in ascending key order, ties in their first order. */
template <typename Key> std::vector<size_t> sortedOrder(const std::vector<Key>& keys) {
    // Sorts positions instead of rows, so the result can index the vector the keys were made from.
    // Keys {"b", "a", "b"} give 1, 0, 2: the two equal keys keep their order. The keys must match
    // the rows one to one.
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

std::string nfc(std::string_view text) {
    // ASCII text is already in NFC, so it is copied without the conversion.
    return isAscii(text) ? std::string(text) : toNfc(text);
}

} // namespace

std::string buildCatalog(ManifestReader& manifest, DeviceSyncReader& choices,
                         const std::filesystem::path& artDir,
                         const std::filesystem::path& artistImageDir, const std::string& deviceId,
                         bool canChooseSync) {
    const std::unordered_set<std::string> artIds = ArtResolver(artDir).albumIdsWithArt();
    // Names compared canonically: both sides in NFC.
    std::set<std::string> imageNames;
    for (const std::string& name : ServedFiles::fileNames(artistImageDir)) {
        imageNames.insert(nfc(name));
    }
    std::vector<ManifestSongRow> songs = manifest.manifestSongs();
    std::vector<ManifestPlaylistRow> playlists = manifest.manifestPlaylists();
    // Archived playlists go before the keys are built, since the sorted indices must refer to the
    // shortened vector.
    std::erase_if(playlists, [](const ManifestPlaylistRow& row) { return row.archivedAt; });
    ConversionConfig conversion = choices.conversion(deviceId);
    std::vector<ManifestArtistRow> artists = manifest.manifestArtists();
    std::vector<ManifestAlbumRow> albums = manifest.manifestAlbums();
    SyncSelection selection = choices.syncSelection(deviceId);

    JsonWriter json(songs.size() * 220 + albums.size() * 120 + 4096);
    json.beginObject();

    json.key("artists");
    json.beginArray();
    {
        std::vector<std::string> keys;
        keys.reserve(artists.size());
        for (const auto& artist : artists)
            keys.push_back(sortKey(artist.name));
        for (size_t i : sortedOrder(keys)) {
            // A copy takes the normalised id because imageNames holds NFC names: an id stored
            // decomposed still finds a file listed composed. The document sends the id from
            // artists[i] as stored, not this form.
            ManifestArtistRow canonical = artists[i];
            canonical.id = nfc(canonical.id);
            bool hasImage =
                ServedFiles::resolveArtFile(canonical, artistImageDir, &imageNames).has_value();
            json.beginObject();
            json.member("id", artists[i].id);
            json.member("name", artists[i].name);
            json.member("hasImage", hasImage);
            json.endObject();
        }
    }
    json.endArray();

    json.key("albums");
    json.beginArray();
    {
        std::vector<std::string> keys;
        keys.reserve(albums.size());
        for (const auto& album : albums)
            keys.push_back(sortKey(album.name));
        for (size_t i : sortedOrder(keys)) {
            json.beginObject();
            json.member("id", albums[i].id);
            json.member("name", albums[i].name);
            json.member("artistName", albums[i].artistName);
            // Looked up in the set of ids gathered at the top, which serves the whole album list.
            json.member("hasArt", ArtResolver::hasArt(artIds, albums[i].id));
            json.endObject();
        }
    }
    json.endArray();

    json.key("playlists");
    json.beginArray();
    {
        std::vector<std::string> keys;
        keys.reserve(playlists.size());
        for (const auto& playlist : playlists)
            keys.push_back(sortKey(playlist.name));
        for (size_t i : sortedOrder(keys)) {
            json.beginObject();
            json.member("id", playlists[i].id);
            json.member("name", playlists[i].name);
            json.member("isAuto", playlists[i].isAuto);
            json.member("trackCount", static_cast<int64_t>(playlists[i].trackIds.size()));
            json.endObject();
        }
    }
    json.endArray();

    json.key("songs");
    json.beginArray();
    {
        // Arrays compare field by field, so album counts only between equal artists, and title
        // only between equal albums. Joined text would mix the fields: "ab" with "c" would equal
        // "a" with "bc".
        std::vector<std::array<std::string, 3>> keys;
        keys.reserve(songs.size());
        for (const auto& song : songs) {
            keys.push_back(
                {sortKey(song.artistName), sortKey(song.albumName), sortKey(song.title)});
        }
        for (size_t i : sortedOrder(keys)) {
            const ManifestSongRow& song = songs[i];
            json.beginObject();
            json.member("id", song.id);
            json.member("title", song.title);
            json.member("artistName", song.artistName);
            json.member("albumName", song.albumName);
            json.member("albumId", song.albumId);
            json.member("artistId", song.artistId);
            json.member("durationMs", song.durationMs);
            json.endObject();
        }
    }
    json.endArray();

    json.key("selection");
    // Writes the value that belongs to the key just before it, so nothing may come between the two
    // calls.
    ManifestBuilder::writeSelection(json, selection);
    json.member("convertLossless", conversion.enabled);
    json.member("bitrate", conversion.bitrate);
    json.key("bitrates");
    json.beginArray();
    // The same choices go to every device, in the order of the array and independent of the
    // device's own bitrate above.
    for (int64_t bitrate : kBitrates) {
        json.number(bitrate);
    }
    json.endArray();
    json.member("canChooseSync", canChooseSync);
    json.endObject();
    return std::move(json).take();
}

} // namespace vorrata
