/*
 * Turns library rows and a set of sync rows into the text of one JSON manifest. A build first
 * settles which songs are chosen and which playlists are listed, then writes the sections from
 * those results: an artist or album appears only when a chosen song belongs to it, so the
 * selection has to be complete before writing begins. Art, images and converted sizes come through
 * the lookups. The song list is written in two halves at once, the rest on the calling thread.
 * Loudness values that JSON cannot hold are left out and counted for the caller.
 */
#include "server/ManifestBuilder.h"

#include "library/Normalization.h"
#include "server/JsonWriter.h"

#include <algorithm>
#include <future>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vorrata {
namespace {

// Goes into the manifest as it is. Song loudness values are written as stored, not shifted towards
// this target.
constexpr double kNormalizationTargetLufs = -16.0;
// A song's JSON is about this long: reserved ahead, the text grows once.
constexpr size_t kSongBytes = 600;

// A song's keys, escaped once: a large library writes each of them tens of thousands of times.
struct SongKeys {
    JsonWriter::Key id{"id"};
    JsonWriter::Key title{"title"};
    JsonWriter::Key artistName{"artistName"};
    JsonWriter::Key albumName{"albumName"};
    JsonWriter::Key albumId{"albumId"};
    JsonWriter::Key artistId{"artistId"};
    JsonWriter::Key albumArtist{"albumArtist"};
    JsonWriter::Key trackNumber{"trackNumber"};
    JsonWriter::Key discNumber{"discNumber"};
    JsonWriter::Key durationMs{"durationMs"};
    JsonWriter::Key fileName{"fileName"};
    JsonWriter::Key fileSize{"fileSize"};
    JsonWriter::Key lastModified{"lastModified"};
    JsonWriter::Key mimeType{"mimeType"};
    JsonWriter::Key bitrate{"bitrate"};
    JsonWriter::Key genre{"genre"};
    JsonWriter::Key composer{"composer"};
    JsonWriter::Key year{"year"};
    JsonWriter::Key sampleRate{"sampleRate"};
    JsonWriter::Key isLossless{"isLossless"};
    JsonWriter::Key isFavorite{"isFavorite"};
    JsonWriter::Key favoritedAt{"favoritedAt"};
    JsonWriter::Key loudnessLufs{"loudnessLufs"};
    JsonWriter::Key truePeakDb{"truePeakDb"};
    JsonWriter::Key lyrics{"lyrics"};
};

// Both threads of writeSongs may get here at once; a function-local static is initialised once
// even then, and is only read afterwards.
const SongKeys& songKeys() {
    static const SongKeys keys;
    return keys;
}

// What selectSongs gathers for one album: a loudness sample from each of its songs, chosen or not,
// and `listed`, set as soon as one of them is chosen. An album can thus have samples and still
// stay out of the manifest.
struct AlbumSongs {
    std::vector<LoudnessSample> loudness;
    bool listed = false;
};

// What is known of an album's cover. `modified` is 0 without art and also when the lookup gives 0;
// the writers leave artModified out in both cases.
struct ArtFacts {
    bool hasArt = false;
    int64_t modified = 0;
};

// The state of a single build. run() may be called once per object: a second call would add to the
// chosen songs, the samples and the counter left by the first.
class Build {
public:
    // Inputs and lookups are held by reference, and the selection keeps pointers and string views
    // into the input rows. The rows must therefore neither change nor move until run() has
    // returned.
    Build(const ManifestInputs& in, const ManifestLookups& lookups) : in(in), lookups(lookups) {}

    std::string run() {
        // The order matters: listPlaylists reads `wholeLibrary`, which selectSongs sets, and every
        // writer below relies on the results of both.
        selectSongs();
        listPlaylists();

        // An estimate, so that the buffer rarely has to grow: 10,000 songs reserve 10,000 * 600 +
        // 4096 = 6,004,096 bytes. It counts all songs of the library, even when few are chosen.
        JsonWriter json(in.songs.size() * kSongBytes + 4096);
        json.beginObject();
        json.member("hostName", in.hostName);
        json.member("timestamp", in.timestamp);
        if (in.conversion.enabled) {
            json.member("convertLossless", true);
            // A bitrate of 0 leaves only convertLossless in the header.
            if (in.conversion.bitrate != 0) {
                json.member("convertBitrate", in.conversion.bitrate);
            }
        }
        writeSongs(json);
        writeArtists(json);
        writeAlbums(json);
        writePlaylists(json);
        writePlaylistOnlySongs(json);
        // relaySeq, syncSelection and canChooseSync belong to off-device manifests alone; their
        // inputs are ignored otherwise. Each is also left out when its own value is absent.
        if (in.offDevice) {
            if (in.relaySeq) {
                json.member("relaySeq", *in.relaySeq);
            }
            if (in.syncSelection) {
                json.key("syncSelection");
                ManifestBuilder::writeSelection(json, *in.syncSelection);
            }
            if (in.canChooseSync) {
                json.member("canChooseSync", *in.canChooseSync);
            }
        }
        json.key("normalizationTargetLufs");
        json.number(kNormalizationTargetLufs);
        json.endObject();
        return std::move(json).take();
    }

    // Counted over the whole run, so it is final only once run() has returned. The second half of
    // the songs counts apart and is added after its thread has ended.
    int dropped = 0;

private:
    // Fills `chosen`, `albums` and `artistIds` in two steps: the sync rows become a set of song
    // ids, then one pass over all songs picks those in the set. The set merges overlaps, so a song
    // named by both its album and a playlist is chosen once. A single FullLibrary row overrides
    // all other rows, and the set then stays empty.
    void selectSongs() {
        bool whole = std::any_of(in.syncRows.begin(), in.syncRows.end(), [](const auto& row) {
            return row.syncType == SyncTargetType::FullLibrary;
        });
        wholeLibrary = whole;
        if (!whole) {
            for (const SyncConfigRow& row : in.syncRows) {
                switch (row.syncType) {
                case SyncTargetType::Playlist:
                    for (const ManifestPlaylistRow& playlist : in.playlists) {
                        if (playlist.id == row.targetId) {
                            // A playlist may name ids that no song row has. They match nothing in
                            // the pass below and so do no harm beyond a larger reserve.
                            selected.insert(playlist.trackIds.begin(), playlist.trackIds.end());
                            // Leaves the search through the playlists, not the loop over the sync
                            // rows; further rows still add their songs.
                            break;
                        }
                    }
                    break;
                case SyncTargetType::Album:
                    for (const ManifestSongRow& song : in.songs) {
                        if (song.albumId == row.targetId)
                            selected.insert(song.id);
                    }
                    break;
                case SyncTargetType::Artist:
                    for (const ManifestSongRow& song : in.songs) {
                        if (song.artistId == row.targetId)
                            selected.insert(song.id);
                    }
                    break;
                case SyncTargetType::Song:
                    selected.insert(row.targetId);
                    break;
                // Not reached, since such a row makes `whole` true and skips this loop; it is
                // listed so that the switch names every kind handled here.
                case SyncTargetType::FullLibrary:
                    break;
                }
            }
        }
        chosen.reserve(whole ? in.songs.size() : selected.size());
        albums.reserve(in.albums.size());
        const std::string* lastAlbum = nullptr;
        AlbumSongs* album = nullptr;
        const std::string* lastArtist = nullptr;
        for (const ManifestSongRow& song : in.songs) {
            // Songs of one album mostly come together; a repeat needs no hash.
            if (!lastAlbum || *lastAlbum != song.albumId) {
                // The pointer stays valid while more albums are added, because unordered_map does
                // not move its elements when it rehashes. For songs of albums A, A, B, A the map
                // is asked three times: at the first, third and fourth song.
                album = &albums[song.albumId];
                lastAlbum = &song.albumId;
            }
            // Every song of the library counts towards its album's loudness, synced or not.
            album->loudness.push_back(LoudnessSample{song.loudnessLufs, song.truePeakDb,
                                                     song.durationMs, song.loudnessMeasured});
            // `whole` has to be asked as well, because the set of ids is empty when the whole
            // library is chosen.
            if (whole || selected.count(song.id)) {
                chosen.push_back(&song);
                album->listed = true;
                // Only chosen songs reach this, so an artist whose songs are all left out never
                // enters the set. The comparison just saves hashing the same id again.
                if (!lastArtist || *lastArtist != song.artistId) {
                    artistIds.insert(song.artistId);
                    lastArtist = &song.artistId;
                }
            }
        }
    }

    // Off the device, one sync row of any kind lists every playlist; the members that were not
    // chosen are then described by writePlaylistOnlySongs. Otherwise a playlist needs a row of its
    // own, unless the whole library is chosen. With no sync rows nothing is listed in either case.
    void listPlaylists() {
        bool all = wholeLibrary || (in.offDevice && !in.syncRows.empty());
        for (const ManifestPlaylistRow& playlist : in.playlists) {
            bool listed = all;
            if (!all) {
                for (const SyncConfigRow& row : in.syncRows) {
                    if (row.syncType == SyncTargetType::Playlist && row.targetId == playlist.id) {
                        listed = true;
                        break;
                    }
                }
            }
            if (listed) {
                listedPlaylists.push_back(&playlist);
            }
        }
    }

    // A double that is not finite has no JSON form; the key is left out and counted.
    template <class Name>
    static void loudness(JsonWriter& json, const Name& name, const std::optional<double>& value,
                         int& dropped) {
        // An absent value is normal and is not counted as dropped.
        if (!value) {
            return;
        }
        if (!JsonWriter::isFinite(*value)) {
            ++dropped;
            return;
        }
        json.key(name);
        json.number(*value);
    }

    template <class Name>
    static void optionalText(JsonWriter& json, const Name& name,
                             const std::optional<std::string>& value) {
        if (value) {
            json.member(name, *value);
        }
    }
    template <class Name>
    static void optionalNumber(JsonWriter& json, const Name& name,
                               const std::optional<int64_t>& value) {
        if (value) {
            json.member(name, *value);
        }
    }

    // Asks the lookups once per album and remembers the answer, also when there is no art, so the
    // albums and the playlist-only songs report the same facts. The memory has no lock: call this
    // only from the calling thread, never from writeSongRange, whose const keeps it out.
    ArtFacts albumArt(const std::string& albumId) {
        auto found = artMemory.find(albumId);
        if (found != artMemory.end()) {
            return found->second;
        }
        ArtFacts facts;
        if (std::optional<std::filesystem::path> file = lookups.albumArt(albumId)) {
            facts.hasArt = true;
            facts.modified = lookups.mtimeMillis(*file);
        }
        artMemory.emplace(albumId, facts);
        return facts;
    }

    // As ManifestBuilder::fileName; a converted name is made in `buffer`, kept from song to song.
    static std::string_view fileName(std::string_view filePath, bool converted,
                                     std::string& buffer) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        std::string_view name = filePath.substr(filePath.rfind('/') + 1);
        if (!converted) {
            return name;
        }
        size_t dot = name.rfind('.');
        // A dot in first place starts a hidden name, not an extension: ".flac" becomes
        // ".flac.m4a", not ".m4a".
        if (dot != std::string_view::npos && dot > 0) {
            name = name.substr(0, dot);
        }
        // `name` still points into the path here, not into `buffer`, so the assignment does not
        // overwrite its own source. The returned view lasts only until the next converted name is
        // made.
        buffer.assign(name);
        buffer += ".m4a";
        return buffer;
    }

    void writeSongs(JsonWriter& json) {
        json.key("songs");
        json.beginArray();
        // The songs are most of the document: the second half is written on a thread of its
        // own meanwhile and pasted after the first, the same bytes as written in one go.
        const size_t half = (chosen.size() + 1) / 2;
        // The first half takes the odd song: five chosen songs split into 3 and 2, and a single
        // song gives 1 and 0, for which no thread is started. A non-empty second half thus always
        // follows a non-empty first.
        std::span<const ManifestSongRow* const> first(chosen.data(), half);
        std::span<const ManifestSongRow* const> second(chosen.data() + half, chosen.size() - half);
        struct Part {
            JsonWriter json;
            int dropped = 0;
        };
        std::future<Part> later;
        if (!second.empty()) {
            // The thread shares `this` but gets a writer and a counter of its own, so the two
            // halves write to nothing in common. Should the first half throw, the destructor of a
            // future from std::async waits for the thread, which therefore cannot outlive
            // `chosen`.
            later = std::async(std::launch::async, [this, second] {
                Part part{JsonWriter(second.size() * kSongBytes + 2)};
                // The array is opened only so that the writer puts commas between the songs; its
                // two brackets are the extra 2 bytes reserved and are cut off again before
                // pasting.
                part.json.beginArray();
                writeSongRange(part.json, second, part.dropped);
                part.json.endArray();
                return part;
            });
        }
        writeSongRange(json, first, dropped);
        if (later.valid()) {
            // Waits for the second half and rethrows anything it threw. `part` must live until its
            // text has been pasted, as `elements` only views it.
            Part part = later.get();
            std::string_view elements = part.json.text();
            json.elements(elements.substr(1, elements.size() - 2));
            dropped += part.dropped;
        }
        json.endArray();
    }

    // The songs as elements of the open array, counting left-out loudness values in `dropped`.
    // Reads nothing but the inputs and lookups, so two ranges may be written at once.
    void writeSongRange(JsonWriter& json, std::span<const ManifestSongRow* const> songs,
                        int& dropped) const {
        const SongKeys& k = songKeys();
        std::string nameBuffer;
        for (const ManifestSongRow* song : songs) {
            // The lookups are called from both halves at once here and for the converted size, so
            // an implementation must allow concurrent calls.
            bool converted = in.conversion.enabled && lookups.isLossless(*song);
            json.beginObject();
            json.member(k.id, song->id);
            json.member(k.title, song->title);
            json.member(k.artistName, song->artistName);
            json.member(k.albumName, song->albumName);
            json.member(k.albumId, song->albumId);
            json.member(k.artistId, song->artistId);
            optionalText(json, k.albumArtist, song->albumArtist);
            optionalNumber(json, k.trackNumber, song->trackNumber);
            optionalNumber(json, k.discNumber, song->discNumber);
            json.member(k.durationMs, song->durationMs);
            json.member(k.fileName, fileName(song->filePath, converted, nameBuffer));
            if (converted) {
                std::optional<int64_t> cached = lookups.convertedSize(song->id);
                // Until a converted file's size is known, it is estimated from bitrate and length.
                // With kbit/s, multiplying by milliseconds gives bits, and dividing by 8 gives
                // bytes: 256 * 180,000 / 8 = 5,760,000.
                json.member(k.fileSize,
                            cached ? *cached : in.conversion.bitrate * song->durationMs / 8);
            } else {
                json.member(k.fileSize, song->fileSize.value_or(0));
            }
            json.member(k.lastModified, song->lastModified);
            if (converted) {
                // Type and bitrate describe the converted file, matching the .m4a name above, and
                // not the stored one.
                json.member(k.mimeType, "audio/mp4");
                json.member(k.bitrate, in.conversion.bitrate);
            } else {
                optionalText(json, k.mimeType, song->mimeType);
                optionalNumber(json, k.bitrate, song->bitrate);
            }
            optionalText(json, k.genre, song->genre);
            optionalText(json, k.composer, song->composer);
            optionalNumber(json, k.year, song->year);
            optionalNumber(json, k.sampleRate, song->sampleRate);
            // Tells that the source is lossless although the entry describes a converted file.
            // Without conversion the key is absent, for lossless songs too.
            if (converted) {
                json.member(k.isLossless, true);
            }
            if (song->isFavorite) {
                json.member(k.isFavorite, true);
                optionalNumber(json, k.favoritedAt, song->favoritedAt);
            }
            loudness(json, k.loudnessLufs, song->loudnessLufs, dropped);
            loudness(json, k.truePeakDb, song->truePeakDb, dropped);
            optionalText(json, k.lyrics, song->lyricsState);
            json.endObject();
        }
    }

    void writeArtists(JsonWriter& json) {
        json.key("artists");
        json.beginArray();
        for (const ManifestArtistRow& artist : in.artists) {
            // The artists keep the order of the input rows; the set serves only as a filter.
            if (!artistIds.count(artist.id)) {
                continue;
            }
            std::optional<std::filesystem::path> image = lookups.artistImage(artist);
            int64_t modified = image ? lookups.mtimeMillis(*image) : 0;
            json.beginObject();
            json.member("id", artist.id);
            json.member("name", artist.name);
            // Both counts come from the artist's row and are not reduced to the chosen songs.
            json.member("albumCount", artist.albumCount);
            json.member("trackCount", artist.trackCount);
            json.member("hasImage", image.has_value());
            // 0 stands for no image or no known time; hasImage is written either way, so a missing
            // image is still stated.
            if (modified != 0) {
                json.member("imageModified", modified);
            }
            json.endObject();
        }
        json.endArray();
    }

    void writeAlbums(JsonWriter& json) {
        json.key("albums");
        json.beginArray();
        for (const ManifestAlbumRow& album : in.albums) {
            auto songs = albums.find(album.id);
            // The first test catches albums without any song, the second those whose songs were
            // all left out.
            if (songs == albums.end() || !songs->second.listed) {
                continue;
            }
            json.beginObject();
            json.member("id", album.id);
            json.member("name", album.name);
            json.member("artistName", album.artistName);
            json.member("trackCount", album.trackCount);
            optionalText(json, "genre", album.genre);
            optionalNumber(json, "year", album.year);
            ArtFacts art = albumArt(album.id);
            if (art.hasArt) {
                json.member("hasArt", true);
            }
            if (art.modified != 0) {
                json.member("artModified", art.modified);
            }
            // The samples cover the full album, so its loudness does not change with the
            // selection.
            std::optional<AlbumLoudness> loudness =
                Normalization::albumLoudness(songs->second.loudness);
            if (loudness) {
                // The two values go out together or not at all. A pair with one bad value counts
                // as one drop, even if both are bad.
                if (JsonWriter::isFinite(loudness->lufs) &&
                    JsonWriter::isFinite(loudness->peakDb)) {
                    json.key("albumLoudnessLufs");
                    json.number(loudness->lufs);
                    json.key("albumPeakDb");
                    json.number(loudness->peakDb);
                } else {
                    ++dropped;
                }
            }
            json.endObject();
        }
        json.endArray();
    }

    void writePlaylist(JsonWriter& json, const ManifestPlaylistRow& playlist) {
        json.beginObject();
        json.member("id", playlist.id);
        json.member("name", playlist.name);
        json.key("trackIds");
        json.beginArray();
        // Every member id is written in the playlist's order, including ids whose songs are not in
        // this manifest.
        for (const std::string& id : playlist.trackIds) {
            json.string(id);
        }
        json.endArray();
        json.member("isAuto", playlist.isAuto);
        json.member("hasArt", lookups.exists(playlist.artPath));
        if (lookups.exists(playlist.coverBgPath)) {
            json.member("hasCoverBg", true);
        }
        optionalText(json, "coverFont", playlist.coverFont);
        optionalText(json, "coverFontColor", playlist.coverFontColor);
        // Only false is written, so a missing key means that the shadow is on. hasCoverBg works
        // the other way round: missing means false.
        if (!playlist.coverShadow) {
            json.member("coverShadow", false);
        }
        optionalText(json, "coverTitleStyle", playlist.coverTitleStyle);
        optionalNumber(json, "archivedAt", playlist.archivedAt);
        json.endObject();
    }

    void writePlaylists(JsonWriter& json) {
        json.key("playlists");
        json.beginArray();
        bool anyArchived = false;
        // The listed playlists are walked twice because the writer can fill only one array at a
        // time: the active ones go out now, the archived ones under a key of their own, which
        // exists only if there are any.
        for (const ManifestPlaylistRow* playlist : listedPlaylists) {
            if (playlist->archivedAt) {
                anyArchived = true;
            } else {
                writePlaylist(json, *playlist);
            }
        }
        json.endArray();
        if (!anyArchived) {
            return;
        }
        json.key("archivedPlaylists");
        json.beginArray();
        for (const ManifestPlaylistRow* playlist : listedPlaylists) {
            if (playlist->archivedAt) {
                writePlaylist(json, *playlist);
            }
        }
        json.endArray();
    }

    // Describes songs that a listed playlist names but the selection left out, so that they can be
    // shown without being synced. Archived playlists count as well. With a and b selected and
    // playlists [a, c] and [c, x], where x is no song, only c is written, and once.
    void writePlaylistOnlySongs(JsonWriter& json) {
        // With the whole library chosen, every member that is a song was written already.
        if (!in.offDevice || wholeLibrary) {
            return;
        }
        std::unordered_map<std::string_view, const ManifestSongRow*> byId;
        byId.reserve(in.songs.size());
        for (const ManifestSongRow& song : in.songs) {
            byId.emplace(song.id, &song); // the first row of an id wins
        }
        std::unordered_set<std::string_view> seen;
        bool open = false;
        for (const ManifestPlaylistRow* playlist : listedPlaylists) {
            for (const std::string& id : playlist->trackIds) {
                // The order of the tests matters little for the result, but insert both asks and
                // records: an id seen before, even an unknown one, is skipped without a second
                // search.
                if (selected.count(id) || !seen.insert(id).second) {
                    continue;
                }
                auto found = byId.find(id);
                if (found == byId.end()) {
                    continue;
                }
                // Opened at the first song found, so the key is absent rather than an empty array
                // when there is nothing to tell.
                if (!open) {
                    json.key("playlistOnlySongs");
                    json.beginArray();
                    open = true;
                }
                const ManifestSongRow& song = *found->second;
                json.beginObject();
                json.member("id", song.id);
                json.member("title", song.title);
                json.member("artistName", song.artistName);
                json.member("albumName", song.albumName);
                json.member("albumId", song.albumId);
                json.member("artistId", song.artistId);
                optionalNumber(json, "trackNumber", song.trackNumber);
                optionalNumber(json, "discNumber", song.discNumber);
                json.member("durationMs", song.durationMs);
                // These songs' albums may be missing from the albums section, so the art facts are
                // repeated on each song.
                ArtFacts art = albumArt(song.albumId);
                if (art.hasArt) {
                    json.member("hasArt", true);
                }
                if (art.modified != 0) {
                    json.member("artModified", art.modified);
                }
                if (song.isFavorite) {
                    optionalNumber(json, "favoritedAt", song.favoritedAt);
                }
                loudness(json, "loudnessLufs", song.loudnessLufs, dropped);
                loudness(json, "truePeakDb", song.truePeakDb, dropped);
                optionalText(json, "lyrics", song.lyricsState);
                json.endObject();
            }
        }
        if (open) {
            json.endArray();
        }
    }

    const ManifestInputs& in;
    const ManifestLookups& lookups;
    bool wholeLibrary = false;
    // Ids of the chosen songs, unless the whole library is: views into `in`, which outlives
    // the build.
    std::unordered_set<std::string_view> selected;
    // In the order of the input rows. Not changed after selectSongs, since both halves of
    // writeSongs read it at the same time.
    std::vector<const ManifestSongRow*> chosen;
    // The songs of every album, by id: an album is listed when one of them is chosen.
    std::unordered_map<std::string_view, AlbumSongs> albums;
    std::unordered_set<std::string_view> artistIds;
    // Active and archived playlists together, in input order; writePlaylists separates them.
    std::vector<const ManifestPlaylistRow*> listedPlaylists;
    std::unordered_map<std::string, ArtFacts> artMemory;
};

} // namespace

namespace ManifestBuilder {

std::string build(const ManifestInputs& inputs, const ManifestLookups& lookups,
                  int* droppedLoudness) {
    Build build(inputs, lookups);
    std::string document = build.run();
    // The count is optional: a caller that does not need it passes nullptr. If the build throws,
    // the caller's variable is left as it was.
    if (droppedLoudness) {
        *droppedLoudness = build.dropped;
    }
    return document;
}

// Gives the last part of the path, with its extension replaced by .m4a for a converted song:
// "rock/a.b.flac" becomes "a.b.m4a", as only the last dot counts. The view-based version in Build
// must keep giving the same names.
std::string fileName(const std::string& filePath, bool converted) {
    std::string name = filePath.substr(filePath.rfind('/') + 1);
    if (!converted) {
        return name;
    }
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name + ".m4a";
}

// Writes the selection as one object value, so the caller must have written the key already.
// Without targets the array is still there, empty.
void writeSelection(JsonWriter& json, const SyncSelection& selection) {
    json.beginObject();
    json.member("wholeLibrary", selection.wholeLibrary);
    json.key("targets");
    json.beginArray();
    for (const SyncSelection::Target& target : selection.targets) {
        json.beginObject();
        json.member("kind", target.kind);
        json.member("id", target.id);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

} // namespace ManifestBuilder
} // namespace vorrata
