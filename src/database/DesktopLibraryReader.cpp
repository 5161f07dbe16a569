#include "database/DesktopLibraryReader.h"

#include "base/Log.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryRows.h"
#include "database/LibrarySchema.h"
#include "database/LibraryTallies.h"
#include "database/LoudnessSteps.h"
#include "database/PlaylistTags.h"
#include "database/SongColumns.h"
#include "database/WriteFailure.h"
#include "lib/sqlite/Row.h"
#include "lib/sqlite/SqliteError.h"
#include "library/CoverTitleStyle.h"

#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace vorrata {
namespace {

/** What a song list selects on this file. */
struct SongSelect {
    // The Track columns the file has, with `table` in front of each. A column the file lacks
    // reads as absent, or fails the read when required.
    std::string columns;
    bool hasLoudness = false;
};

SongSelect songSelect(const LibrarySchema::Additions& file, std::string_view table) {
    const auto& names = file.songColumns;
    SongSelect select;
    select.hasLoudness = file.songLoudness;
    auto add = [&](std::string_view column) {
        if (std::find(names.begin(), names.end(), column) == names.end()) {
            return;
        }
        if (!select.columns.empty()) {
            select.columns += ", ";
        }
        select.columns += std::string(table) + std::string(column);
    };
    // The songs columns a Track is made of.
    for (auto column : SongColumns::kListed) {
        add(column);
    }
    for (auto column : SongColumns::kTrackOnly) {
        add(column);
    }
    if (select.columns.empty()) {
        // Still a valid statement, so that the read fails on the missing columns instead.
        select.columns = std::string(table) + "rowid";
    }
    return select;
}

// Within one read the title index and the table hold the same songs unless the file is
// damaged; a damaged file fails the read like any other corruption SQLite finds.
SqliteError titleIndexMismatch() {
    return SqliteError(SQLITE_CORRUPT, "the songs table and its title index disagree");
}

std::string archivedFilter(const LibrarySchema::Additions& file, const char* filter) {
    return file.playlistArchivedAt ? filter : "";
}

// Tallies every song's album and artist id, for the album and artist lists.
SongTallies songTallies(ReadTransaction& tx) {
    SongTallies tallies;
    auto statement = tx.prepare("SELECT albumId, artistId FROM songs");
    while (statement.step()) {
        Row row = statement.row();
        tallies.addRow(row.optional<std::string>("albumId"), row.optional<std::string>("artistId"));
    }
    return tallies;
}

// Tallies the members of the playlists that `rows` lists, one playlist at a time, so a list
// of a few playlists costs only what they hold.
PlaylistTallies playlistTallies(ReadTransaction& tx, const std::vector<PlaylistRow>& rows) {
    PlaylistTallies tallies;
    auto members = tx.prepare("SELECT ps.position, s.albumArtPath FROM playlist_songs ps\n"
                              "LEFT JOIN songs s ON s.id = ps.songId\n"
                              "WHERE ps.playlistId = ?");
    for (const auto& playlist : rows) {
        members.reset();
        members.bindAll(playlist.id);
        while (members.step()) {
            Row row = members.row();
            tallies.add(playlist.id, row.get<int64_t>("position"),
                        row.optional<std::string>("albumArtPath"));
        }
    }
    return tallies;
}

// The songs of a list by id, the first of equal ids winning: open addressing over places in
// the list, so that a whole library costs one flat table instead of a node per song. Each slot
// keeps bits of its id's hash beside the place, so a probe that meets another id seldom reads
// that song, which lies anywhere in memory.
class SongsById {
public:
    explicit SongsById(const std::vector<Track>& songs) : mSongs(songs) {
        size_t size = 16;
        while (size < 2 * songs.size()) {
            size *= 2;
        }
        mMask = size - 1;
        mSlots.assign(size, Slot{});
        for (size_t place = 0; place < songs.size(); ++place) {
            const size_t hash = hashOf(songs[place].id);
            Slot& slot = mSlots[slotOf(songs[place].id, hash)];
            if (slot.place == kEmpty) {
                slot = Slot{static_cast<uint32_t>(place), tagOf(hash)};
            }
        }
    }

    [[nodiscard]] const Track* find(std::string_view id) const {
        const Slot& slot = mSlots[slotOf(id, hashOf(id))];
        return slot.place == kEmpty ? nullptr : &mSongs[slot.place];
    }

private:
    static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);

    struct Slot {
        uint32_t place = kEmpty;
        uint32_t tag = 0;
    };

    static size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }
    // The hash's high bits: the low ones already chose the slot.
    static uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(hash >> 32); }

    // The slot holding `id`, or the empty one where it would go.
    [[nodiscard]] size_t slotOf(std::string_view id, size_t hash) const {
        const uint32_t tag = tagOf(hash);
        size_t at = hash & mMask;
        while (mSlots[at].place != kEmpty &&
               (mSlots[at].tag != tag || mSongs[mSlots[at].place].id != id)) {
            at = (at + 1) & mMask;
        }
        return at;
    }

    const std::vector<Track>& mSongs;
    std::vector<Slot> mSlots;
    size_t mMask = 0;
};

template <class Decoded> std::vector<Decoded> rowsOf(Statement& statement) {
    std::vector<Decoded> rows;
    while (statement.step()) {
        rows.push_back(Decoded::decode(statement.row()));
    }
    return rows;
}

std::vector<PlaylistRow> playlistRows(Statement& statement) {
    return rowsOf<PlaylistRow>(statement);
}

} // namespace

namespace {

// A reader's first look at a file in WAL mode makes the log and its index beside it; a file a
// newer program wrote is refused before that, with nothing made beside it.
const std::string& refusingNewer(const std::string& path) {
    if (const auto layout = LibraryDatabase::layoutOnDisk(path);
        layout && *layout > LibrarySchema::kLayout) {
        throw LibrarySchema::NewerLayoutError(*layout);
    }
    return path;
}

} // namespace

DesktopLibraryReader::DesktopLibraryReader(Unowned /*unowned*/, const std::string& path)
    : DesktopLibraryReader(refusingNewer(path)) {}

DesktopLibraryReader::DesktopLibraryReader(const std::string& path)
    : mConnection(path, OpenMode::ReadOnly), mPath(path) {
    // The first read makes SQLite's WAL index, for which a full disk may have no room; the
    // library is then read as the file holds it, and only writes wait for room.
    // Said once for each stretch of a full disk, not for each of the many readers opened in it.
    static std::atomic<bool> told{false};
    try {
        mConnection.exec("SELECT 1 FROM sqlite_master LIMIT 1");
        told.store(false, std::memory_order_relaxed);
    } catch (const SqliteError& error) {
        if (!vorrata::readsAsItStands(error, path)) {
            throw;
        }
        mConnection = Connection(path, OpenMode::ReadOnlyImmutable);
        mAsItStands = true;
        if (!told.exchange(true, std::memory_order_relaxed)) {
            log("DesktopLibraryReader", "the disk is full: the library is read as its file "
                                        "stands until there is room (" +
                                            std::string(error.what()) + ")");
        }
    }
    mAdditions = read([](ReadTransaction& tx) {
        // What a newer program wrote may mean something else in tables this one knows.
        if (const int layout = LibrarySchema::layout(tx); layout > LibrarySchema::kLayout) {
            throw LibrarySchema::NewerLayoutError(layout);
        }
        return LibrarySchema::additions(tx);
    });
}

std::unique_ptr<DesktopLibraryReader::HeldRead> DesktopLibraryReader::holdRead() {
    std::unique_ptr<HeldRead> held(new HeldRead(*this));
    try {
        held->mTransaction.emplace(mConnection);
    } catch (const std::exception&) {
        // Each operation then begins its own read, and that one reports the failure.
        return nullptr;
    }
    mHeld = &*held->mTransaction;
    mHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return held;
}

DesktopLibraryReader::HeldRead::~HeldRead() {
    if (mTransaction) {
        mReader.mHolder.store(std::thread::id(), std::memory_order_relaxed);
        mReader.mHeld = nullptr;
    }
}

// Derived maps -------------------------------------------------------------------------------

std::string DesktopLibraryReader::currentLoudnessColumns(bool hasLoudness) {
    if (!hasLoudness) {
        return {};
    }
    const std::string current = LoudnessSteps::currentLoudnessSQL();
    return ", CASE WHEN " + current + " THEN loudnessLufs END AS currentLufs" + ", CASE WHEN " +
           current + " THEN truePeakDb END AS currentPeakDb";
}

AlbumLoudnessMap
DesktopLibraryReader::albumLoudnessMap(ReadTransaction& tx, bool hasLoudness,
                                       std::string_view condition,
                                       const std::optional<std::string>& argument) {
    if (!hasLoudness) {
        return {};
    }
    const std::string current = LoudnessSteps::currentLoudnessSQL();
    auto statement = tx.cached("SELECT albumId, durationMs,\n       CASE WHEN " + current +
                               " THEN loudnessLufs END AS lufs,\n       CASE WHEN " + current +
                               " THEN truePeakDb END AS peak,\n       " + current +
                               " AS measured\nFROM songs " + std::string(condition));
    if (argument) {
        statement.bindAll(*argument);
    }
    std::unordered_map<std::string, std::vector<LoudnessSample>> samples;
    while (statement.step()) {
        Row row = statement.row();
        samples[row.get<std::string>("albumId")].push_back(LoudnessSample{
            .lufs = row.optional<double>("lufs"),
            .peakDb = row.optional<double>("peak"),
            .durationMs = row.get<int64_t>("durationMs"),
            .measured = row.optional<int64_t>("measured") == 1,
        });
    }
    AlbumLoudnessMap albums;
    for (const auto& [albumId, songs] : samples) {
        if (auto loudness = Normalization::albumLoudness(songs)) {
            albums.emplace(albumId, *loudness);
        }
    }
    return albums;
}

// Builders -----------------------------------------------------------------------------------

std::vector<Track> DesktopLibraryReader::songList(ReadTransaction& tx,
                                                  const LibrarySchema::Additions& file,
                                                  std::string_view table, std::string_view from,
                                                  std::string_view loudnessCondition,
                                                  const std::string& argument) {
    const SongSelect select = songSelect(file, table);
    // The album map comes first so that each row becomes its Track at once.
    auto albums = albumLoudnessMap(tx, select.hasLoudness, loudnessCondition, argument);
    auto statement = tx.cached("SELECT " + select.columns +
                               currentLoudnessColumns(select.hasLoudness) + std::string(from));
    statement.bindAll(argument);
    std::vector<Track> tracks;
    std::optional<TrackColumns> columns; // after the first step, which may recompile
    while (statement.step()) {
        if (!columns) {
            columns.emplace(statement);
        }
        Track& track = tracks.emplace_back(trackFromSongRow(statement.row(), *columns));
        if (auto album = albums.find(track.albumId); album != albums.end()) {
            track.albumLoudnessLufs = album->second.lufs;
            track.albumPeakDb = album->second.peakDb;
        }
    }
    return tracks;
}

namespace {

// What the songs of one album add up to while the song list is read.
struct AlbumSongs {
    std::vector<LoudnessSample> samples;
    std::vector<size_t> places;
    std::vector<std::pair<std::string, int64_t>> artists; // artist id, songs

    void addArtistSongs(std::string_view artistId, int64_t songs) {
        auto artist = std::find_if(artists.begin(), artists.end(),
                                   [&](const auto& entry) { return entry.first == artistId; });
        if (artist == artists.end()) {
            artists.emplace_back(artistId, songs);
        } else {
            artist->second += songs;
        }
    }
};

// The albums met in a song list, by id, in the order first met: open addressing over places
// in one vector, so the look-up every song makes hashes its album id once and follows no node
// of a hash map. The albums keep their own ids and each slot bits of its id's hash, so a
// look-up reads only this table, which stays small beside the songs, never a song met before.
class AlbumsById {
public:
    // The album of this id, added empty when not met yet.
    AlbumSongs& operator[](std::string_view id) {
        if (mSlots.empty()) {
            mSlots.assign(kFirstSize, Slot{});
        }
        const size_t hash = std::hash<std::string_view>{}(id);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        size_t at = hash & (mSlots.size() - 1);
        while (mSlots[at].place != kEmpty) {
            if (mSlots[at].tag == tag) {
                auto& [albumId, album] = mAlbums[mSlots[at].place];
                if (albumId == id) {
                    return album;
                }
            }
            at = (at + 1) & (mSlots.size() - 1);
        }
        if (2 * (mAlbums.size() + 1) > mSlots.size()) {
            grow();
            return (*this)[id];
        }
        mSlots[at] = Slot{static_cast<uint32_t>(mAlbums.size()), tag};
        return mAlbums.emplace_back(id, AlbumSongs{}).second;
    }

    [[nodiscard]] auto begin() { return mAlbums.begin(); }
    [[nodiscard]] auto end() { return mAlbums.end(); }
    [[nodiscard]] auto begin() const { return mAlbums.begin(); }
    [[nodiscard]] auto end() const { return mAlbums.end(); }

private:
    static constexpr uint32_t kEmpty = static_cast<uint32_t>(-1);
    static constexpr size_t kFirstSize = 256;

    struct Slot {
        uint32_t place = kEmpty;
        uint32_t tag = 0;
    };

    void grow() {
        std::vector<Slot> slots(2 * mSlots.size());
        for (size_t place = 0; place < mAlbums.size(); ++place) {
            const size_t hash = std::hash<std::string_view>{}(mAlbums[place].first);
            size_t at = hash & (slots.size() - 1);
            while (slots[at].place != kEmpty) {
                at = (at + 1) & (slots.size() - 1);
            }
            slots[at] = Slot{static_cast<uint32_t>(place), static_cast<uint32_t>(hash >> 32)};
        }
        mSlots = std::move(slots);
    }

    std::vector<std::pair<std::string, AlbumSongs>> mAlbums;
    std::vector<Slot> mSlots;
};

int64_t dataVersionIn(ReadTransaction& tx) {
    auto statement = tx.cached("PRAGMA data_version");
    if (!statement.step()) {
        throw SqliteError(SQLITE_ERROR, "no data version");
    }
    return statement.row().get<int64_t>(0);
}

// The songs by rowid, each with its place in the title-ordered list.
using SongPlaces = std::vector<std::pair<int64_t, size_t>>;

// Sorts `places` by rowid. The rowids of a library's songs mostly lie close together, so
// each place is put straight at its rowid's offset in a table as long as their range; a
// table that would be much larger than the songs, or a rowid met twice, takes a sort instead.
void sortByRowid(SongPlaces& places) {
    if (places.size() < 2) {
        return;
    }
    const auto [lowest, highest] =
        std::minmax_element(places.begin(), places.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
    const int64_t first = lowest->first;
    const auto range = static_cast<uint64_t>(highest->first) - static_cast<uint64_t>(first);
    if (range >= 4 * static_cast<uint64_t>(places.size())) {
        std::sort(places.begin(), places.end());
        return;
    }
    constexpr uint32_t kNone = static_cast<uint32_t>(-1);
    std::vector<uint32_t> byOffset(range + 1, kNone);
    for (const auto& [rowid, place] : places) {
        uint32_t& slot = byOffset[static_cast<uint64_t>(rowid) - static_cast<uint64_t>(first)];
        if (slot != kNone) {
            std::sort(places.begin(), places.end());
            return;
        }
        slot = static_cast<uint32_t>(place);
    }
    size_t next = 0;
    for (uint64_t offset = 0; offset <= range; ++offset) {
        if (byOffset[offset] != kNone) {
            places[next++] = {static_cast<int64_t>(static_cast<uint64_t>(first) + offset),
                              byOffset[offset]};
        }
    }
}

// The processors this process may run on.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::max(1U, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Below this many songs a stretch of its own costs a thread more than it saves.
constexpr size_t kSongsWorthSplitting = 1024;

// The helpers a reload reads its songs with, a lent one among them; with this many, the reload's
// own thread reads no songs but the other lists meanwhile.
constexpr size_t kReloadHelpers = 3;
constexpr size_t kHelpersToReadAlone = 3;
// A reload opens helpers of its own only on a machine with cores to spare beside the one that
// draws the window, and for a file large enough to hold songs worth a stretch each.
constexpr unsigned kProcessorsForOwnHelpers = 4;
constexpr off_t kFileWorthOwnHelpers = off_t{1} << 20;

// Reads the songs of `places` (consecutive in rowid order) into their places in `tracks`, and
// into `albums` what each album's songs add up to. `first` and `last` bound the rowids read:
// a row of the table in that stretch that the title index lacks fails the read.
void readSongStretch(ReadTransaction& tx, const SongSelect& select,
                     std::span<const SongPlaces::value_type> places, int64_t first, int64_t last,
                     std::vector<Track>& tracks, AlbumsById& albums, bool tallied) {
    // Whether the stored loudness is current is worked out once per row, not once per value.
    const std::string current = LoudnessSteps::currentLoudnessSQL();
    auto rows = tx.cached(
        "SELECT rowid AS songRowid, " + select.columns +
        (select.hasLoudness ? ", loudnessLufs, truePeakDb, " + current + " AS measured" : "") +
        " FROM songs WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
    rows.bindAll(first, last);
    std::optional<TrackColumns> columns; // after the first step, which may recompile
    size_t next = 0;
    while (rows.step()) {
        Row row = rows.row();
        if (!columns) {
            columns.emplace(rows);
        }
        if (next == places.size() || row.get<int64_t>(0) != places[next].first) {
            throw titleIndexMismatch();
        }
        const size_t place = places[next++].second;
        Track& track = tracks[place];
        readTrackFromSongRow(row, *columns, track);
        if (!select.hasLoudness && !tallied) {
            continue;
        }
        AlbumSongs& album = albums[track.albumId];
        if (select.hasLoudness) {
            album.samples.push_back(LoudnessSample{
                .lufs = track.loudnessLufs,
                .peakDb = track.truePeakDb,
                .durationMs = track.durationMs,
                .measured = row.optional<int64_t>(columns->measured) == 1,
            });
            album.places.push_back(place);
        }
        if (tallied) {
            album.addArtistSongs(track.artistId, 1);
        }
    }
    if (next != places.size()) {
        throw titleIndexMismatch();
    }
}

// Adds what the later stretch `later` found to `albums`, as if one read had met its songs
// after those of `albums`: the samples and artists keep the order of the rows.
void absorb(AlbumsById& albums, AlbumsById& later) {
    for (auto& [albumId, found] : later) {
        AlbumSongs& album = albums[albumId];
        album.samples.insert(album.samples.end(), found.samples.begin(), found.samples.end());
        album.places.insert(album.places.end(), found.places.begin(), found.places.end());
        for (const auto& [artistId, songs] : found.artists) {
            album.addArtistSongs(artistId, songs);
        }
    }
}

// Reads a stretch of songs through `helper`, on the calling thread. False when the helper
// cannot: its read would see another snapshot, or it failed.
bool readThroughHelper(const ReloadHelper& helper, const SongSelect& select,
                       std::span<const SongPlaces::value_type> places, int64_t first, int64_t last,
                       std::vector<Track>& tracks, AlbumsById& albums, bool tallied) {
    try {
        return helper.reader->read([&](ReadTransaction& tx) {
            if (dataVersionIn(tx) != helper.versionBefore) {
                return false;
            }
            const SongSelect own = songSelect(helper.reader->additions(), "");
            if (own.columns != select.columns || own.hasLoudness != select.hasLoudness) {
                return false;
            }
            readSongStretch(tx, own, places, first, last, tracks, albums, tallied);
            return true;
        });
    } catch (const std::exception&) {
        // The reload's own reader reads the stretch again and meets whatever failed here.
        return false;
    }
}

// DesktopLibraryReader::allSongs, tallying each song into `tallies` when given, with stretches
// of the songs read through `helpers`, one each, beside this read. `beside`, when given, is
// run on this thread, while the helpers read, when they are enough to read every stretch
// between them; otherwise once this thread has read its own.
std::vector<Track> songsInTitleOrder(ReadTransaction& tx, const LibrarySchema::Additions& file,
                                     std::vector<Track> storage, SongTallies* tallies,
                                     std::span<const ReloadHelper> helpers = {},
                                     const std::function<void()>& beside = {}) {
    const SongSelect select = songSelect(file, "");

    // The order comes from the title index alone; the rows are then read in storage order,
    // which spares every song a look-up in a random place of the file. All reads see the same
    // snapshot, so they meet the same rows, and equal titles keep the index's order.
    SongPlaces places;
    {
        auto order = tx.cached("SELECT rowid FROM songs ORDER BY title COLLATE NOCASE");
        while (order.step()) {
            places.emplace_back(order.row().get<int64_t>(0), places.size());
        }
    }
    sortByRowid(places);

    // Every place is written below, each field of it, so what the storage held never shows.
    std::vector<Track> tracks = std::move(storage);
    tracks.resize(places.size());

    // Every song is read here anyway, so the album loudness and the tallies come from the same
    // rows instead of further passes over the whole table, with one look-up of the album per
    // song.
    const bool tallied = tallies != nullptr;
    const auto all = std::span<const SongPlaces::value_type>(places);
    // Reading a row and making its Track is most of a reload, and the rows are independent:
    // each helper reads a stretch of them on a thread of its own while this one reads the
    // first, or, with enough helpers, does the rest of its work. A stretch a helper could not
    // read is read here after the others.
    size_t helping = 0;
    if (std::thread::hardware_concurrency() > 1) {
        for (const ReloadHelper& helper : helpers) {
            if (helper.reader != nullptr && places.size() >= (helping + 2) * kSongsWorthSplitting) {
                ++helping;
            }
        }
    }
    const bool readsHere = !beside || helping < kHelpersToReadAlone;
    const size_t stretches = helping + (readsHere ? 1 : 0);
    std::vector<std::span<const SongPlaces::value_type>> stretch(stretches);
    std::vector<std::pair<int64_t, int64_t>> bounds(stretches); // the rowids each reads
    for (size_t k = 0; k < stretches; ++k) {
        const size_t begin = k * places.size() / stretches;
        const size_t end = (k + 1) * places.size() / stretches;
        stretch[k] = all.subspan(begin, end - begin);
        bounds[k].first = k == 0 ? std::numeric_limits<int64_t>::min() : places[begin].first;
        if (k > 0) {
            bounds[k - 1].second = places[begin].first - 1;
        }
    }
    bounds.back().second = std::numeric_limits<int64_t>::max();
    std::vector<AlbumsById> found(stretches);
    std::vector<char> helped(stretches, 0);
    {
        std::vector<std::jthread> others;
        size_t k = readsHere ? 1 : 0;
        for (const ReloadHelper& helper : helpers) {
            if (k == stretches) {
                break;
            }
            if (helper.reader == nullptr) {
                continue;
            }
            others.emplace_back([&, k, helper] {
                helped[k] = readThroughHelper(helper, select, stretch[k], bounds[k].first,
                                              bounds[k].second, tracks, found[k], tallied);
            });
            ++k;
        }
        if (readsHere) {
            readSongStretch(tx, select, stretch[0], bounds[0].first, bounds[0].second, tracks,
                            found[0], tallied);
            helped[0] = 1;
        } else {
            beside();
        }
    }
    for (size_t k = 0; k < stretches; ++k) {
        if (helped[k] == 0) {
            found[k] = AlbumsById();
            readSongStretch(tx, select, stretch[k], bounds[k].first, bounds[k].second, tracks,
                            found[k], tallied);
        }
    }
    if (readsHere && beside) {
        beside();
    }
    AlbumsById albums = std::move(found[0]);
    for (size_t k = 1; k < stretches; ++k) {
        absorb(albums, found[k]);
    }

    if (tallies != nullptr) {
        for (const auto& [albumId, album] : albums) {
            for (const auto& [artistId, songs] : album.artists) {
                tallies->add(albumId, artistId, songs);
            }
        }
    }
    for (const auto& [albumId, album] : albums) {
        if (auto loudness = Normalization::albumLoudness(album.samples)) {
            for (size_t place : album.places) {
                tracks[place].albumLoudnessLufs = loudness->lufs;
                tracks[place].albumPeakDb = loudness->peakDb;
            }
        }
    }
    return tracks;
}

} // namespace

std::vector<Track> DesktopLibraryReader::allSongs(ReadTransaction& tx,
                                                  const LibrarySchema::Additions& file,
                                                  std::vector<Track> storage) {
    return songsInTitleOrder(tx, file, std::move(storage), nullptr);
}

std::vector<Album> DesktopLibraryReader::albumList(Statement& statement,
                                                   const SongTallies& tallies) {
    return albumList(rowsOf<AlbumRow>(statement), tallies);
}

std::vector<Album> DesktopLibraryReader::albumList(std::vector<AlbumRow> rows,
                                                   const SongTallies& tallies) {
    std::vector<Album> albums;
    albums.reserve(rows.size());
    for (AlbumRow& row : rows) {
        std::string artistId = tallies.albumArtistId(row.id);
        const int64_t trackCount = tallies.albumSongCount(row.id);
        albums.push_back(Album{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .artistName = std::move(row.artistName),
            .artistId = std::move(artistId),
            .year = row.year,
            .trackCount = trackCount,
            .artPath = std::move(row.artPath),
        });
    }
    return albums;
}

std::vector<Artist> DesktopLibraryReader::artistList(Statement& statement,
                                                     const SongTallies& tallies) {
    return artistList(rowsOf<ArtistRow>(statement), tallies);
}

std::vector<Artist> DesktopLibraryReader::artistList(std::vector<ArtistRow> rows,
                                                     const SongTallies& tallies) {
    std::vector<Artist> artists;
    artists.reserve(rows.size());
    for (ArtistRow& row : rows) {
        const int64_t albumCount = tallies.artistAlbumCount(row.id);
        const int64_t trackCount = tallies.artistSongCount(row.id);
        artists.push_back(Artist{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .albumCount = albumCount,
            .trackCount = trackCount,
            .imagePath = std::move(row.artUri),
        });
    }
    return artists;
}

std::vector<Playlist> DesktopLibraryReader::playlistList(std::vector<PlaylistRow> rows,
                                                         const PlaylistTallies& tallies) {
    std::vector<Playlist> playlists;
    playlists.reserve(rows.size());
    for (auto& row : rows) {
        auto trackArtPaths = tallies.artPaths(row.id, row.isAuto.value_or(false));
        const int64_t trackCount = tallies.songCount(row.id);
        playlists.push_back(Playlist{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .trackCount = trackCount,
            .coverPath = std::move(row.artPath),
            .coverBgPath = std::move(row.coverBgPath),
            .coverFont = std::move(row.coverFont),
            .coverFontColor = std::move(row.coverFontColor),
            .coverShadow = row.coverShadow.value_or(true),
            .titleStyle = CoverTitleStyle::decode(row.coverTitleStyle),
            .description = std::move(row.description),
            .tags = PlaylistTags::decode(row.tags),
            .trackArtPaths = std::move(trackArtPaths),
            .archivedAt = row.archivedAt,
        });
    }
    return playlists;
}

// Lists --------------------------------------------------------------------------------------

namespace {

std::string activePlaylistsSql(const LibrarySchema::Additions& file) {
    return "SELECT * FROM playlists " + archivedFilter(file, "WHERE archivedAt IS NULL") +
           "\nORDER BY isAuto DESC, name COLLATE NOCASE";
}

constexpr const char* kArchivedPlaylistsSql =
    "SELECT * FROM playlists WHERE archivedAt IS NOT NULL ORDER BY archivedAt DESC";

std::string recentPlaylistsSql(const LibrarySchema::Additions& file) {
    return "SELECT * FROM playlists WHERE lastPlayed > 0 " +
           archivedFilter(file, "AND archivedAt IS NULL") + "\nORDER BY lastPlayed DESC LIMIT ?";
}

constexpr const char* kAlbumsSql = "SELECT * FROM albums ORDER BY name COLLATE NOCASE";
constexpr const char* kRecentAlbumsSql = "SELECT * FROM albums WHERE lastPlayed > 0\n"
                                         "ORDER BY lastPlayed DESC LIMIT ?";
constexpr const char* kArtistsSql = "SELECT * FROM artists ORDER BY name COLLATE NOCASE";
constexpr const char* kRecentArtistsSql = "SELECT * FROM artists WHERE lastPlayed > 0\n"
                                          "ORDER BY lastPlayed DESC LIMIT ?";

} // namespace

std::vector<Playlist> DesktopLibraryReader::playlistListOf(ReadTransaction& tx,
                                                           Statement& statement) {
    auto rows = playlistRows(statement);
    auto tallies = playlistTallies(tx, rows);
    return playlistList(std::move(rows), tallies);
}

std::vector<Playlist> DesktopLibraryReader::playlists() {
    return read([this](ReadTransaction& tx) {
        auto statement = tx.prepare(activePlaylistsSql(mAdditions));
        return playlistListOf(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::albums() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare(kAlbumsSql);
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Artist> DesktopLibraryReader::artists() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare(kArtistsSql);
        return artistList(statement, songTallies(tx));
    });
}

std::vector<Track> DesktopLibraryReader::songs() {
    return read([this](ReadTransaction& tx) { return allSongs(tx, mAdditions); });
}

std::vector<Playlist> DesktopLibraryReader::archivedPlaylists() {
    return read([this](ReadTransaction& tx) -> std::vector<Playlist> {
        if (!mAdditions.playlistArchivedAt) {
            return {};
        }
        auto statement = tx.prepare(kArchivedPlaylistsSql);
        return playlistListOf(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::recentAlbums(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(kRecentAlbumsSql);
        statement.bindAll(limit);
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Artist> DesktopLibraryReader::recentArtists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(kRecentArtistsSql);
        statement.bindAll(limit);
        return artistList(statement, songTallies(tx));
    });
}

std::vector<Playlist> DesktopLibraryReader::recentPlaylists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(recentPlaylistsSql(mAdditions));
        statement.bindAll(limit);
        return playlistListOf(tx, statement);
    });
}

std::vector<std::unique_ptr<DesktopLibraryReader>>
DesktopLibraryReader::openHelpers(size_t wanted, std::vector<ReloadHelper>& helpers) {
    std::vector<std::unique_ptr<DesktopLibraryReader>> opened;
    // Inside a read this thread holds, a helper's version would be taken after the read began;
    // a file read as it stands is not one a helper could open alike.
    const unsigned processors = usableProcessors();
    if (wanted == 0 || mAsItStands ||
        mHolder.load(std::memory_order_relaxed) == std::this_thread::get_id() ||
        processors < kProcessorsForOwnHelpers) {
        return opened;
    }
    // Two processors stay for the rest of the program (the window and its drawing).
    wanted = std::min<size_t>(wanted, processors - 2);
    struct stat file {};
    if (::stat(mPath.c_str(), &file) != 0 || file.st_size < kFileWorthOwnHelpers) {
        return opened;
    }
    // Opened side by side, each on a thread of its own, so that a connection's memory lies
    // apart from this thread's heap, where a reload frees and takes again its large blocks.
    opened.resize(wanted);
    std::vector<int64_t> versions(wanted, 0);
    {
        std::vector<std::jthread> openers;
        for (size_t i = 0; i < wanted; ++i) {
            openers.emplace_back([&, i] {
                try {
                    std::unique_ptr<DesktopLibraryReader> reader(new DesktopLibraryReader(mPath));
                    // A mapping made afresh for one read pays a page fault for each page it
                    // touches and counts as the process's memory beside this reader's: its
                    // pages are copied, through a small cache, as it reads one stretch once.
                    reader->unmapFile();
                    reader->mConnection.exec("PRAGMA cache_size = -64");
                    versions[i] = reader->dataVersion();
                    opened[i] = std::move(reader);
                } catch (const std::exception&) {
                    // Only a help: the reload reads those songs itself.
                }
            });
        }
    }
    for (size_t i = 0; i < wanted; ++i) {
        if (opened[i]) {
            helpers.push_back(ReloadHelper{opened[i].get(), versions[i]});
        }
    }
    std::erase(opened, nullptr);
    return opened;
}

LibraryLists DesktopLibraryReader::reload(int64_t recentLimit, std::vector<Track> songStorage,
                                          std::optional<ReloadHelper> helper) {
    std::vector<ReloadHelper> helpers;
    if (helper && helper->reader != nullptr && helper->reader != this) {
        helpers.push_back(*helper); // this reader itself would wait for this very read
    }
    // The song list is the reload's one large block: taken first, before the small blocks of
    // the helpers and the other lists, it finds the room a previous list left, which blocks
    // taken meanwhile (at moments the helpers' threads decide) could otherwise split.
    if (songStorage.capacity() == 0) {
        try {
            const int64_t count = readStatement([](Transaction& tx) {
                auto statement = tx.prepare("SELECT count(*) FROM songs");
                return statement.step() ? statement.row().get<int64_t>(0) : int64_t{0};
            });
            songStorage.reserve(static_cast<size_t>(std::max<int64_t>(0, count)));
        } catch (const std::exception&) {
            // The read below meets whatever failed here, and says so.
        }
    }
    // Versions taken before the read below begins, as a lent helper's is.
    auto own = openHelpers(kReloadHelpers - std::min(kReloadHelpers, helpers.size()), helpers);
    return read([&](ReadTransaction& tx) {
        LibraryLists lists;
        // The rows of the other lists, read while helpers read the songs where there are enough
        // of them; the counts, album artists and cover art all follow from the songs as they
        // are read and the playlist members, so no list pays for its own pass over the songs.
        std::vector<PlaylistRow> activeRows;
        std::vector<PlaylistRow> archivedRows;
        std::vector<AlbumRow> albumRows;
        std::vector<AlbumRow> recentAlbumRows;
        std::vector<ArtistRow> artistRows;
        std::vector<ArtistRow> recentArtistRows;
        const auto readRows = [&] {
            auto active = tx.prepare(activePlaylistsSql(mAdditions));
            activeRows = playlistRows(active);
            auto albums = tx.prepare(kAlbumsSql);
            albumRows = rowsOf<AlbumRow>(albums);
            auto artists = tx.prepare(kArtistsSql);
            artistRows = rowsOf<ArtistRow>(artists);
            if (mAdditions.playlistArchivedAt) {
                auto archived = tx.prepare(kArchivedPlaylistsSql);
                archivedRows = playlistRows(archived);
            }
            auto recentAlbums = tx.prepare(kRecentAlbumsSql);
            recentAlbums.bindAll(recentLimit);
            recentAlbumRows = rowsOf<AlbumRow>(recentAlbums);
            auto recentArtists = tx.prepare(kRecentArtistsSql);
            recentArtists.bindAll(recentLimit);
            recentArtistRows = rowsOf<ArtistRow>(recentArtists);
        };
        SongTallies songs;
        lists.songs =
            songsInTitleOrder(tx, mAdditions, std::move(songStorage), &songs, helpers, readRows);
        // Their part is done: their memory goes before the other lists are made.
        helpers.clear();
        own.clear();
        const SongsById songsById(lists.songs);
        PlaylistTallies members;
        {
            auto statement = tx.cached("SELECT playlistId, songId, position FROM playlist_songs");
            const std::optional<std::string> noArt;
            while (statement.step()) {
                Row row = statement.row();
                auto playlistId = row.optional<std::string_view>("playlistId");
                if (!playlistId) {
                    continue;
                }
                auto songId = row.optional<std::string_view>("songId");
                const Track* song = songId ? songsById.find(*songId) : nullptr;
                members.add(*playlistId, row.get<int64_t>("position"),
                            song ? song->albumArtPath : noArt);
            }
        }

        lists.playlists = playlistList(std::move(activeRows), members);
        lists.albums = albumList(std::move(albumRows), songs);
        lists.artists = artistList(std::move(artistRows), songs);
        lists.archivedPlaylists = playlistList(std::move(archivedRows), members);
        lists.recentAlbums = albumList(std::move(recentAlbumRows), songs);
        lists.recentArtists = artistList(std::move(recentArtistRows), songs);
        auto recentPlaylists = tx.prepare(recentPlaylistsSql(mAdditions));
        recentPlaylists.bindAll(std::max<int64_t>(1, static_cast<int64_t>(lists.playlists.size())));
        lists.recentPlaylists = playlistList(playlistRows(recentPlaylists), members);
        return lists;
    });
}

int64_t DesktopLibraryReader::dataVersion() {
    return read([](ReadTransaction& tx) { return dataVersionIn(tx); });
}

std::vector<Track> DesktopLibraryReader::albumSongs(const std::string& albumId) {
    return read([&](ReadTransaction& tx) {
        std::vector<Track> songs = songList(tx, mAdditions, "",
                                            " FROM songs WHERE albumId = ? ORDER BY rowid",
                                            "WHERE albumId = ?", albumId);
        // The album's order is the one every view of an album reads, not a statement's.
        std::stable_sort(songs.begin(), songs.end(), Track::inAlbumOrder);
        return songs;
    });
}

std::vector<Album> DesktopLibraryReader::artistAlbums(const std::string& artistId) {
    return read([&](ReadTransaction& tx) {
        auto statement =
            tx.prepare("SELECT * FROM albums\n"
                       "WHERE id IN (SELECT DISTINCT albumId FROM songs WHERE artistId = ?)\n"
                       "ORDER BY COALESCE(year, 0) DESC, name COLLATE NOCASE");
        statement.bindAll(artistId);
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Track> DesktopLibraryReader::playlistSongs(const std::string& playlistId) {
    return read([&](ReadTransaction& tx) {
        return songList(tx, mAdditions, "s.",
                        " FROM songs s\n"
                        "JOIN playlist_songs ps ON ps.songId = s.id\n"
                        "WHERE ps.playlistId = ? ORDER BY ps.position",
                        "WHERE albumId IN (SELECT s2.albumId FROM songs s2\n"
                        "                  JOIN playlist_songs ps2 ON ps2.songId = s2.id"
                        " WHERE ps2.playlistId = ?)",
                        playlistId);
    });
}

// Details ------------------------------------------------------------------------------------

void DesktopLibraryReader::unmapFile() {
    std::lock_guard lock(mMutex);
    mConnection.exec("PRAGMA mmap_size = 0");
}

void DesktopLibraryReader::mapFile() {
    std::lock_guard lock(mMutex);
    mConnection.exec(Connection::kReaderMapping);
}

std::optional<std::string> DesktopLibraryReader::setting(const std::string& key) {
    return read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT value FROM settings WHERE key = ?");
        statement.bindAll(key);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("value");
    });
}

std::optional<TrackLoudness> DesktopLibraryReader::albumLoudness(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<TrackLoudness> {
        if (!mAdditions.songLoudness) {
            return std::nullopt;
        }
        const std::string current = LoudnessSteps::currentLoudnessSQL();
        auto statement = tx.cached("SELECT albumId,\n       CASE WHEN " + current +
                                   " THEN loudnessLufs END AS lufs,\n       CASE WHEN " + current +
                                   " THEN truePeakDb END AS peak\n"
                                   "FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        auto albumId = row.get<std::string>("albumId");
        TrackLoudness loudness{
            .loudnessLufs = row.optional<double>("lufs"),
            .truePeakDb = row.optional<double>("peak"),
            .albumLoudnessLufs = std::nullopt,
            .albumPeakDb = std::nullopt,
        };
        statement.reset();
        auto albums = albumLoudnessMap(tx, true, "WHERE albumId = ?", albumId);
        if (auto album = albums.find(albumId); album != albums.end()) {
            loudness.albumLoudnessLufs = album->second.lufs;
            loudness.albumPeakDb = album->second.peakDb;
        }
        return loudness;
    });
}

std::vector<WishlistItem> DesktopLibraryReader::wishlist() {
    return read([this](ReadTransaction& tx) {
        std::vector<WishlistItem> items;
        if (!mAdditions.wishlist) {
            return items;
        }
        auto statement =
            tx.prepare("SELECT id, source, title, artist, album, artUrl, addedAt, serverSeq\n"
                       "FROM wishlist ORDER BY addedAt DESC");
        while (statement.step()) {
            Row row = statement.row();
            items.push_back(WishlistItem{
                .id = row.get<std::string>("id"),
                .source = row.get<std::string>("source"),
                .title = row.get<std::string>("title"),
                .artist = row.get<std::string>("artist"),
                .album = row.optional<std::string>("album"),
                .artUrl = row.optional<std::string>("artUrl"),
                .addedAt = row.get<int64_t>("addedAt"),
                .serverSeq = row.get<int64_t>("serverSeq"),
            });
        }
        return items;
    });
}

} // namespace vorrata
