// Scan apply: one snapshot query of the stored songs, matching, set differences, move grouping
// and the change decision in memory, then one statement per moved, deleted, inserted or
// changed file. A row whose metadataSource says the user (or a sync) edited it keeps its
// descriptive columns while its file does not hold the edit; only the technical ones follow the
// file. Once the edit is written into the file, a later change of the file is read again.
#include "database/ScanSteps.h"

#include "base/FileTime.h"
#include "base/UnicodeText.h"
#include "database/CleanupSteps.h"
#include "database/LibraryIds.h"
#include "database/LibrarySchema.h"
#include "database/LyricsStore.h"
#include "database/RemovalSteps.h"
#include "database/TagQueueSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/ScanResult.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorrata::ScanSteps {
namespace {

// The descriptive columns of a stored song; NULL reads as empty.
struct StoredTags {
    std::string title;
    std::string artistName;
    std::string albumName;
    std::optional<std::string> lyrics;
    std::optional<std::string> albumArtist;
};

// A file the scan found: read (a song) or unchanged since the record was read.
struct Found {
    const ScannedSong* song = nullptr;
    const UnchangedFile* unchanged = nullptr;

    [[nodiscard]] int64_t lastModified() const {
        return song ? song->lastModified : unchanged->lastModified;
    }
    [[nodiscard]] int64_t fileSize() const { return song ? song->fileSize : unchanged->fileSize; }
    [[nodiscard]] bool any() const { return song != nullptr || unchanged != nullptr; }
    [[nodiscard]] std::string_view path() const {
        return song ? song->filePath : unchanged->filePath;
    }
};

// One stored song as scan apply sees it; NULL columns read as the defaults below. Its tags are
// only held where apply looks at them (an edited row, or a file whose stamp moved), so an
// unchanged library of any size is held as little more than its paths and ids.
struct Existing {
    std::string id;
    int64_t rowid = 0;
    bool edited = false;      // the row's own tags win over its file's (editWins)
    bool writtenEdit = false; // edited by the user or a sync, and the file holds the edit
    std::string artistId;
    int64_t lastModified = 0;
    int64_t fileSize = 0;
    int64_t durationMs = 0;
    std::unique_ptr<const StoredTags> tags;
    Found scanned; // the file the scan found at the row's path, if any
};

constexpr const char* kSnapshotSql =
    R"sql(SELECT rowid, id, filePath, metadataSource, pendingTagWrite, artistId, lastModified,
       fileSize, durationMs FROM songs)sql";

// The descriptive columns are read only for the rows that need them.
constexpr const char* kStoredTagsSql =
    R"sql(SELECT title, artistName, albumName, lyrics, albumArtist FROM songs WHERE rowid = ?)sql";

constexpr const char* kInsertSql =
    R"sql(INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, albumArtist,
    trackNumber, discNumber, durationMs, filePath, albumArtPath, dateAdded,
    lastModified, isFavorite, mimeType, bitrate, genre, composer, year,
    sampleRate, fileSize, lyrics, metadataSource, pendingTagWrite)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, 'file_tag', 0))sql";

constexpr const char* kTechnicalUpdateSql =
    R"sql(UPDATE songs SET durationMs = ?, bitrate = ?, sampleRate = ?,
    fileSize = ?, mimeType = ?, lastModified = ? WHERE filePath = ?)sql";

constexpr const char* kFullUpdateSql =
    R"sql(UPDATE songs SET title = ?, artistName = ?, albumName = ?, albumId = ?,
    artistId = ?, albumArtist = ?, trackNumber = ?, discNumber = ?,
    durationMs = ?, albumArtPath = ?, lastModified = ?, mimeType = ?,
    bitrate = ?, genre = ?, composer = ?, year = ?, sampleRate = ?,
    fileSize = ?, lyrics = ?, metadataSource = 'file_tag' WHERE filePath = ?)sql";

// An album or artist that is already as the scan formed it is not written again.
constexpr const char* kAlbumUpsertSql =
    R"sql(INSERT INTO albums (id, name, artistName, artPath, trackCount, year)
VALUES (?, ?, ?, ?, ?, ?)
ON CONFLICT(id) DO UPDATE SET name = excluded.name,
    artistName = excluded.artistName,
    artPath = COALESCE(excluded.artPath, albums.artPath),
    year = COALESCE(excluded.year, albums.year)
WHERE albums.name IS NOT excluded.name OR albums.artistName IS NOT excluded.artistName
   OR albums.artPath IS NOT COALESCE(excluded.artPath, albums.artPath)
   OR albums.year IS NOT COALESCE(excluded.year, albums.year))sql";

constexpr const char* kArtistUpsertSql =
    R"sql(INSERT INTO artists (id, name, albumCount, trackCount)
VALUES (?, ?, ?, ?)
ON CONFLICT(id) DO UPDATE SET name = excluded.name WHERE artists.name IS NOT excluded.name)sql";

// Driven from the albums that have art, through the songs' album index: a library whose songs
// mostly have no art is not read whole.
constexpr const char* kFillSongArtSql = R"sql(UPDATE songs
   SET albumArtPath = (SELECT artPath FROM albums WHERE albums.id = songs.albumId)
 WHERE albumId IN (SELECT id FROM albums WHERE artPath IS NOT NULL AND artPath <> '')
   AND (albumArtPath IS NULL OR albumArtPath = ''))sql";

bool isProtected(std::string_view metadataSource) {
    return metadataSource == "user_edit" || metadataSource == "sync";
}

// An edit wins over its file while the file does not hold it: until the tag write has carried
// it there, and for good where the file takes no tags (a WAV, the music app's own folder).
bool editWins(std::string_view metadataSource, bool pendingTagWrite, std::string_view path) {
    return isProtected(metadataSource) &&
           (pendingTagWrite || !TagQueueSteps::takesTagWrite(std::string(path)));
}

// Milliseconds to the nearest whole second, halves away from zero.
int64_t wholeSeconds(int64_t ms) {
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest >= 500) {
        ++seconds;
    } else if (rest <= -500) {
        --seconds;
    }
    return seconds;
}

bool sameLyrics(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return canonicallyEqual(trimWhiteSpace(a ? *a : std::string_view()),
                            trimWhiteSpace(b ? *b : std::string_view()));
}

bool sameTags(const StoredTags& stored, const ScannedSong& scanned) {
    return canonicallyEqual(stored.title, scanned.title) &&
           canonicallyEqual(stored.artistName, scanned.artistName) &&
           canonicallyEqual(stored.albumName, scanned.albumName) &&
           sameLyrics(stored.lyrics, scanned.lyrics);
}

// The artist a protected row belongs to, by the same rule the edits use: its own stored album
// artist, else its artist name. The file's tags have no say over an edited row.
std::string storedArtistId(const StoredTags& stored) {
    if (stored.albumArtist && !trimWhiteSpace(*stored.albumArtist).empty()) {
        return artistId(*stored.albumArtist);
    }
    return artistId(stored.artistName);
}

// Parent folder, a NUL and the size in decimal: a file renamed within its folder keeps it.
std::string moveKey(const std::string& path, int64_t fileSize) {
    size_t slash = path.rfind('/');
    std::string key = slash == std::string::npos ? std::string() : path.substr(0, slash);
    key += '\0';
    key += std::to_string(fileSize);
    return key;
}

// The recording a file holds, as far as a scan tells without reading its audio: its size, its
// length in whole seconds, and its title, artist and album in composed form.
std::string identityKey(int64_t fileSize, int64_t durationMs, std::string_view title,
                        std::string_view artist, std::string_view album) {
    std::string key = std::to_string(fileSize);
    key += '\0';
    key += std::to_string(wholeSeconds(durationMs));
    for (std::string_view text : {title, artist, album}) {
        key += '\0';
        key += toNfc(text);
    }
    return key;
}

std::string_view fileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `path` lies below `folder` (not the folder itself), compared as bytes.
bool liesBelow(std::string_view path, std::string_view folder) {
    return path.starts_with(folder) && path.size() > folder.size() &&
           (folder.ends_with('/') || path[folder.size()] == '/');
}

// The part of `path` below `folder` (liesBelow), without the slash between.
std::string_view partBelow(std::string_view path, std::string_view folder) {
    return path.substr(folder.size() + (folder.ends_with('/') ? 0 : 1));
}

// Where a file lies below the folder that holds it, as a scan tells it without reading its
// audio: its name, size and length in whole seconds. The rest of the path below the folder is
// compared on its own.
std::string placeKey(std::string_view path, int64_t fileSize, int64_t durationMs) {
    std::string key(fileName(path));
    key += '\0';
    key += std::to_string(fileSize);
    key += '\0';
    key += std::to_string(wholeSeconds(durationMs));
    return key;
}

// The first and the last path below `folder`, as bounds of a range: every path under
// "<folder>/" sorts from it up to "<folder>0" ('0' follows '/').
std::pair<std::string, std::string> rangeBelow(std::string_view folder) {
    std::string from(folder);
    if (!from.ends_with('/')) {
        from += '/';
    }
    std::string to = from;
    to.back() = static_cast<char>('/' + 1);
    return {std::move(from), std::move(to)};
}

// Which vanished row each new file of one recording continues, as places in the two lists. One
// of each is that one; among more (copies of a song, each moved), a file name met once on each
// side pairs its two, and one left on each side after that pairs too. Any other is no move: a
// guess would hand one copy's favourite and playlists to another.
std::vector<std::pair<size_t, size_t>> pairRecordings(const std::vector<std::string_view>& gone,
                                                      const std::vector<std::string_view>& found) {
    if (gone.size() == 1 && found.size() == 1) {
        return {{0, 0}};
    }
    std::unordered_map<std::string_view, int> goneNames;
    std::unordered_map<std::string_view, int> foundNames;
    for (std::string_view path : gone) {
        ++goneNames[fileName(path)];
    }
    for (std::string_view path : found) {
        ++foundNames[fileName(path)];
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<bool> goneTaken(gone.size(), false);
    std::vector<bool> foundTaken(found.size(), false);
    for (size_t i = 0; i < gone.size(); ++i) {
        const std::string_view name = fileName(gone[i]);
        if (goneNames[name] != 1 || foundNames[name] != 1) {
            continue;
        }
        for (size_t j = 0; j < found.size(); ++j) {
            if (fileName(found[j]) == name) {
                pairs.emplace_back(i, j);
                goneTaken[i] = true;
                foundTaken[j] = true;
                break;
            }
        }
    }
    const auto left = [](const std::vector<bool>& taken) {
        return std::count(taken.begin(), taken.end(), false);
    };
    if (left(goneTaken) == 1 && left(foundTaken) == 1) {
        const auto i = std::find(goneTaken.begin(), goneTaken.end(), false) - goneTaken.begin();
        const auto j = std::find(foundTaken.begin(), foundTaken.end(), false) - foundTaken.begin();
        pairs.emplace_back(static_cast<size_t>(i), static_cast<size_t>(j));
    }
    return pairs;
}

// A prepared statement run many times with new values.
template <class... Ts> void rerun(Statement& statement, const Ts&... values) {
    statement.reset();
    statement.bindAll(values...);
    statement.run();
}

// The files the scan found, by path: an open-addressed table of places in the scan's lists
// costs a library of 100,000 files 1 MB, where a map with a node per file took seven times that
// at the moment a first scan's memory peaks. Overlapping music folders deliver a path twice:
// the first file added wins.
class ScannedByPath {
public:
    explicit ScannedByPath(const ScanResult& result) : mResult(result) {
        const size_t expected = result.songs.size() + result.unchanged.size();
        size_t slots = 16;
        while (slots < expected * 2) {
            slots *= 2;
        }
        mSlots.assign(slots, 0);
    }

    /** Adds the song or unchanged file at `place` of the scan's lists (songs first). False
     * when a file at its path was added before. */
    bool add(size_t place) {
        uint32_t& slot = mSlots[slotOf(at(place).path())];
        if (slot != 0) {
            return false;
        }
        slot = static_cast<uint32_t>(place + 1);
        return true;
    }

    /** The file at `path`; neither song nor unchanged file when the scan found none. */
    [[nodiscard]] Found find(std::string_view path) const {
        const uint32_t slot = mSlots[slotOf(path)];
        return slot == 0 ? Found{} : at(slot - 1);
    }

private:
    [[nodiscard]] Found at(size_t place) const {
        const size_t songs = mResult.songs.size();
        return place < songs ? Found{&mResult.songs[place], nullptr}
                             : Found{nullptr, &mResult.unchanged[place - songs]};
    }

    // The slot that holds the path, else the empty one where it would go. At most half the
    // slots are taken, so the search always ends.
    [[nodiscard]] size_t slotOf(std::string_view path) const {
        const size_t mask = mSlots.size() - 1;
        size_t slot = std::hash<std::string_view>{}(path)&mask;
        while (mSlots[slot] != 0 && at(mSlots[slot] - 1).path() != path) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    const ScanResult& mResult;
    std::vector<uint32_t> mSlots; // 0 for none, else a place in the scan's lists plus one
};

// The stored songs apply works on: the rows at the paths of read files and the rows whose file
// the scan did not find. A row whose file is unchanged needs at most its artist id put right,
// which is settled as its row is read, so an unchanged library is not held at all.
struct Snapshot {
    std::unordered_map<std::string, Existing> rows;                        // by path
    std::vector<std::pair<std::string, std::string>> unchangedArtistFixes; // path, artist id
    // Staged songs whose path has a row after all (an edited row's file is read, and staged, on
    // every scan): taken out of the staged table, they are matched like any read song.
    std::deque<ScannedSong> unstaged;
};

// The staged songs of a scan (StagedSongs), attached to the connection under a schema name.
class Staged {
public:
    Staged(WriteTransaction& tx, const char* schema) : mTx(tx), mSchema(schema) {}

    /** Takes the song at `path` out of the staged table; absent when none is staged there. */
    std::optional<ScannedSong> take(std::string_view path) {
        if (!mFind) {
            mFind = mTx.prepare("SELECT * FROM " + mSchema + ".songs WHERE filePath = ?");
        }
        mFind->reset();
        mFind->bindAll(path);
        if (!mFind->step()) {
            return std::nullopt;
        }
        auto row = mFind->row();
        ScannedSong s;
        s.id = row.get<std::string>("id");
        s.title = row.get<std::string>("title");
        s.artistName = row.get<std::string>("artistName");
        s.albumName = row.get<std::string>("albumName");
        s.albumId = row.get<std::string>("albumId");
        s.artistId = row.get<std::string>("artistId");
        s.albumArtist = row.optional<std::string>("albumArtist");
        s.trackNumber = row.optional<int64_t>("trackNumber");
        s.discNumber = row.optional<int64_t>("discNumber");
        s.durationMs = row.get<int64_t>("durationMs");
        s.filePath = row.get<std::string>("filePath");
        s.albumArtPath = row.optional<std::string>("albumArtPath");
        s.dateAdded = row.optional<int64_t>("dateAdded").value_or(0);
        s.lastModified = row.optional<int64_t>("lastModified").value_or(0);
        s.mimeType = row.optional<std::string>("mimeType");
        s.bitrate = row.optional<int64_t>("bitrate");
        s.genre = row.optional<std::string>("genre");
        s.composer = row.optional<std::string>("composer");
        s.year = row.optional<int64_t>("year");
        s.sampleRate = row.optional<int64_t>("sampleRate");
        s.fileSize = row.optional<int64_t>("fileSize").value_or(0);
        s.lyrics = row.optional<std::string>("lyrics");
        mFind->reset();
        drop(path);
        return s;
    }

    /** Leaves the song at `path`, if any, out of the copy. */
    void drop(std::string_view path) {
        if (!mDrop) {
            mDrop = mTx.prepare("DELETE FROM " + mSchema + ".songs WHERE filePath = ?");
        }
        rerun(*mDrop, path);
    }

    /** The staged paths directly inside `folder`, with their sizes. */
    std::vector<std::pair<std::string, int64_t>> inFolder(std::string_view folder) {
        if (!mFolder) {
            mFolder = mTx.prepare("SELECT filePath, fileSize FROM " + mSchema +
                                  ".songs WHERE filePath > ? AND filePath < ?");
        }
        // Every path under "<folder>/" sorts between it and "<folder>0" ('0' follows '/').
        mFolder->reset();
        mFolder->bindAll(std::string(folder) + "/", std::string(folder) + "0");
        std::vector<std::pair<std::string, int64_t>> found;
        while (mFolder->step()) {
            auto row = mFolder->row();
            auto path = row.get<std::string>("filePath");
            if (path.find('/', folder.size() + 1) == std::string::npos) {
                found.emplace_back(std::move(path), row.optional<int64_t>("fileSize").value_or(0));
            }
        }
        return found;
    }

    /** Whether any song is staged still. */
    bool holdsAny() {
        auto any = mTx.prepare("SELECT 1 FROM " + mSchema + ".songs LIMIT 1");
        return any.step();
    }

    /** Calls `visit` with every staged song's path and what identityKey takes of it. */
    template <class Visit> void forEachRecording(Visit&& visit) {
        auto all = mTx.prepare("SELECT filePath, fileSize, durationMs, title, artistName, "
                               "albumName FROM " +
                               mSchema + ".songs");
        while (all.step()) {
            auto row = all.row();
            visit(row.get<std::string_view>("filePath"),
                  row.optional<int64_t>("fileSize").value_or(0), row.get<int64_t>("durationMs"),
                  row.get<std::string_view>("title"), row.get<std::string_view>("artistName"),
                  row.get<std::string_view>("albumName"));
        }
    }

    /**
     * Copies what is left into the library's songs. Laid out alike, the tables are copied
     * page by page where the library has no songs yet; otherwise row by row, as inserts.
     */
    void copyIntoLibrary() {
        if (songsSchema(mTx, "main") == songsSchema(mTx, mSchema)) {
            mTx.exec("INSERT INTO main.songs SELECT * FROM " + mSchema + ".songs");
            return;
        }
        const char* columns =
            "id, title, artistName, albumName, albumId, artistId, albumArtist, trackNumber, "
            "discNumber, durationMs, filePath, albumArtPath, dateAdded, lastModified, isFavorite, "
            "mimeType, bitrate, genre, composer, year, sampleRate, fileSize, lyrics, "
            "metadataSource, pendingTagWrite";
        mTx.exec(std::string("INSERT INTO main.songs (") + columns + ") SELECT " + columns +
                 " FROM " + mSchema + ".songs ORDER BY rowid");
    }

private:
    WriteTransaction& mTx;
    std::string mSchema;
    std::optional<Statement> mFind;
    std::optional<Statement> mDrop;
    std::optional<Statement> mFolder;
};

std::unique_ptr<const StoredTags> readStoredTags(WriteTransaction& tx,
                                                 std::optional<Statement>& tagsOf, int64_t rowid) {
    if (!tagsOf) {
        tagsOf = tx.prepare(kStoredTagsSql);
    }
    tagsOf->reset();
    tagsOf->bindAll(rowid);
    auto tags = std::make_unique<StoredTags>();
    if (tagsOf->step()) {
        auto tagRow = tagsOf->row();
        tags->title = tagRow.optional<std::string>("title").value_or("");
        tags->artistName = tagRow.optional<std::string>("artistName").value_or("");
        tags->albumName = tagRow.optional<std::string>("albumName").value_or("");
        tags->lyrics = tagRow.optional<std::string>("lyrics");
        tags->albumArtist = tagRow.optional<std::string>("albumArtist");
    }
    return tags;
}

Snapshot readSnapshot(WriteTransaction& tx, const ScannedByPath& scanned, Staged* staged) {
    Snapshot snapshot;
    auto statement = tx.prepare(kSnapshotSql);
    std::optional<Statement> tagsOf;
    while (statement.step()) {
        auto row = statement.row();
        // Views into the row: a string is made only for what is kept.
        auto id = row.optional<std::string_view>("id");
        auto path = row.optional<std::string_view>("filePath");
        if (!id || !path) {
            continue; // the schema forbids these; such a row could not be matched anyway
        }
        const std::string_view source =
            row.optional<std::string_view>("metadataSource").value_or("file_tag");
        const bool edited =
            editWins(source, row.optional<int64_t>("pendingTagWrite").value_or(0) != 0, *path);
        const std::string_view storedArtist =
            row.optional<std::string_view>("artistId").value_or("");
        const int64_t lastModified = row.optional<int64_t>("lastModified").value_or(0);
        const int64_t fileSize = row.optional<int64_t>("fileSize").value_or(0);
        Found found = scanned.find(*path);
        if (!found.any() && staged != nullptr) {
            // A second row at one path is matched with the song the first took.
            auto earlier = snapshot.rows.find(std::string(*path));
            if (earlier != snapshot.rows.end()) {
                found = earlier->second.scanned;
            } else if (auto song = staged->take(*path)) {
                snapshot.unstaged.push_back(std::move(*song));
                found.song = &snapshot.unstaged.back();
            }
        }
        const bool stampMoved =
            found.any() && (found.lastModified() != lastModified || found.fileSize() != fileSize);

        if (found.unchanged != nullptr) {
            // Unchanged files need no row update, only their artist id put right. One whose row
            // was rewritten since the record was read is left to the next scan, which reads it.
            if (stampMoved) {
                continue;
            }
            // An edit the file holds is the row's own too: its artist is the row's either way.
            std::string target =
                isProtected(source)
                    ? storedArtistId(*readStoredTags(tx, tagsOf, row.get<int64_t>("rowid")))
                    : found.unchanged->artistId;
            if (target != storedArtist) {
                snapshot.unchangedArtistFixes.emplace_back(std::string(*path), std::move(target));
            }
            continue;
        }

        Existing stored;
        stored.id = std::string(*id);
        stored.rowid = row.get<int64_t>("rowid");
        stored.edited = edited;
        stored.writtenEdit = !edited && isProtected(source);
        stored.artistId = std::string(storedArtist);
        stored.lastModified = lastModified;
        stored.fileSize = fileSize;
        stored.durationMs = row.optional<int64_t>("durationMs").value_or(0);
        stored.scanned = found;
        if (edited || stampMoved) {
            stored.tags = readStoredTags(tx, tagsOf, row.get<int64_t>("rowid"));
        }
        snapshot.rows.insert_or_assign(std::string(*path), std::move(stored));
    }
    return snapshot;
}

} // namespace

void runInsert(Statement& insert, const ScannedSong& s) {
    rerun(insert, s.id, s.title, s.artistName, s.albumName, s.albumId, s.artistId, s.albumArtist,
          s.trackNumber, s.discNumber, s.durationMs, s.filePath, s.albumArtPath, s.dateAdded,
          s.lastModified, s.mimeType, s.bitrate, s.genre, s.composer, s.year, s.sampleRate,
          s.fileSize, s.lyrics);
}

Statement prepareInsert(Transaction& tx) {
    return tx.prepare(kInsertSql);
}

std::vector<std::string> songsSchema(Transaction& tx, const std::string& schema) {
    auto statement = tx.prepare("SELECT sql FROM " + schema +
                                ".sqlite_master WHERE tbl_name = 'songs' AND sql IS NOT NULL "
                                "ORDER BY type = 'table' DESC, name");
    std::vector<std::string> sql;
    while (statement.step()) {
        sql.push_back(statement.row().get<std::string>("sql"));
    }
    return sql;
}

ScanRecord scanRecord(Transaction& tx) {
    ScanRecord record;
    // Most files share their album's placement: each distinct one is held once.
    std::unordered_map<std::string, uint32_t> placementIndex;
    // A file whose row's edit wins over it is read at every scan, as is one waiting for a write.
    auto statement = tx.prepare(R"sql(SELECT filePath, fileSize, lastModified, albumName,
   albumArtist, artistName, year, albumArtPath, metadataSource
  FROM songs
 WHERE pendingTagWrite = 0
   AND lastModified IS NOT NULL AND fileSize IS NOT NULL)sql");
    std::string key;
    uint32_t lastIndex = 0;
    while (statement.step()) {
        auto row = statement.row();
        if (editWins(row.optional<std::string_view>("metadataSource").value_or("file_tag"), false,
                     row.get<std::string_view>("filePath"))) {
            continue;
        }
        // Views into the row: most rows share the placement of the row before and need no copy.
        const std::string_view albumName = row.get<std::string_view>("albumName");
        const auto albumArtist = row.optional<std::string_view>("albumArtist");
        const std::string_view artistKey =
            albumArtist ? *albumArtist : row.get<std::string_view>("artistName");
        const std::optional<int64_t> year = row.optional<int64_t>("year");
        const auto artPath = row.optional<std::string_view>("albumArtPath");
        auto isPlacedAt = [&](const RecordedPlacement& place) {
            return place.albumName == albumName && place.artistKey == artistKey &&
                   place.year == year && place.artPath.has_value() == artPath.has_value() &&
                   (!artPath || *place.artPath == *artPath);
        };
        // Rows come in the order they were stored, an album's files together: most rows have the
        // placement of the row before.
        uint32_t index = lastIndex;
        if (index >= record.placements.size() || !isPlacedAt(record.placements[index])) {
            key.clear();
            key += albumName;
            key += '\0';
            key += artistKey;
            key += '\0';
            key += year ? std::to_string(*year) : std::string("-");
            key += '\0';
            if (artPath) {
                key += '+';
                key += *artPath;
            } else {
                key += '-';
            }
            auto [found, added] =
                placementIndex.try_emplace(key, static_cast<uint32_t>(record.placements.size()));
            if (added) {
                record.placements.push_back(
                    {std::string(albumName), std::string(artistKey), year,
                     artPath ? std::optional<std::string>(*artPath) : std::nullopt});
            }
            index = found->second;
        }
        lastIndex = index;
        record.files.insert_or_assign(
            row.get<std::string_view>("filePath"),
            RecordedFile{row.get<int64_t>("fileSize"), row.get<int64_t>("lastModified"), index});
    }
    // A file not written since it came from a program of an earlier layout remembers none.
    if (LibrarySchema::hasTable(tx, "mount_points")) {
        auto mounts = tx.prepare("SELECT folder FROM mount_points ORDER BY folder");
        while (mounts.step()) {
            record.mountPoints.push_back(mounts.row().get<std::string>("folder"));
        }
    }
    return record;
}

void insertScannedSong(WriteTransaction& tx, const ScannedSong& song) {
    auto statement = tx.prepare(kInsertSql);
    runInsert(statement, song);
}

namespace {

// One scan apply, its steps in the order they run. The songs read are matched by path with the
// stored rows; moves are looked for among the rows whose file vanished and the new files; then
// the rows are deleted, inserted and updated, and the albums and artists follow.
class ScanApply {
public:
    ScanApply(WriteTransaction& tx, const ScanResult& result, const char* stagedSchema)
        : mTx(tx), mResult(result), mSongs(result.songs),
          mStaged(stagedSchema != nullptr ? std::optional<Staged>(std::in_place, tx, stagedSchema)
                                          : std::nullopt),
          mScanned(result), mFates(firstOfEachPath(result, mScanned)),
          mChangesBefore(tx.totalChanges()), mSnapshot(readSnapshot(tx, mScanned, staged())) {}

    /** Which stored rows vanished and which read songs are new; a path the user removed from
     * the library is never inserted again. A row under a music folder found empty has not
     * vanished: its folder is away, and the row waits for it as it is. */
    void sortPaths() {
        const std::unordered_set<std::string> removed = RemovalSteps::removedFilePaths(mTx);
        for (const auto& [path, stored] : existing()) {
            if (!stored.scanned.any()) {
                (awayFolderOf(path) ? mAway : mVanished).push_back(&path);
            }
        }
        for (size_t index = 0; index < mSongs.size(); ++index) {
            if (mFates[index] != Fate::New) {
                continue;
            }
            if (existing().count(mSongs[index].filePath) != 0) {
                mFates[index] = Fate::Stored;
            } else if (removed.count(mSongs[index].filePath) != 0) {
                mFates[index] = Fate::Removed;
            }
        }
        if (mStaged) {
            for (const std::string& path : removed) {
                mStaged->drop(path);
            }
        }
    }

    /** Moves within a folder: one vanished and one new file with the same folder and size. */
    void moveWithinFolders() {
        std::unordered_map<std::string, std::vector<const std::string*>> goneByKey;
        for (const std::string* path : mVanished) {
            goneByKey[moveKey(*path, existing().at(*path).fileSize)].push_back(path);
        }
        // Only new files that could pair with a vanished one are grouped: a first scan's are not.
        std::unordered_map<std::string, std::vector<std::string_view>> newByKey;
        if (!goneByKey.empty()) {
            for (size_t index = 0; index < mSongs.size(); ++index) {
                if (mFates[index] != Fate::New) {
                    continue;
                }
                std::string key = moveKey(mSongs[index].filePath, mSongs[index].fileSize);
                if (goneByKey.count(key) != 0) {
                    newByKey[std::move(key)].push_back(mSongs[index].filePath);
                }
            }
            if (mStaged) {
                std::unordered_set<std::string> folders;
                for (const auto& [key, gone] : goneByKey) {
                    folders.insert(key.substr(0, key.find('\0')));
                }
                for (const std::string& folder : folders) {
                    for (auto& [path, size] : mStaged->inFolder(folder)) {
                        std::string key = moveKey(path, size);
                        if (goneByKey.count(key) != 0) {
                            newByKey[std::move(key)].push_back(
                                mStagedMoves.emplace_back(std::move(path)));
                        }
                    }
                }
            }
        }
        auto move = mTx.prepare("UPDATE songs SET filePath = ? WHERE filePath = ?");
        for (const auto& [key, gone] : goneByKey) {
            auto found = newByKey.find(key);
            if (gone.size() != 1 || found == newByKey.end() || found->second.size() != 1) {
                continue;
            }
            const std::string_view to = found->second.front();
            rerun(move, to, *gone.front());
            mMovedFrom.insert(*gone.front());
            mMovedTo.insert(to);
            if (mStaged) {
                mStaged->drop(to);
            }
        }
    }

    /**
     * Moves beyond the folder (a folder renamed, a music folder now spelled another way): a
     * vanished row and a new file that hold the same recording. The row keeps its id, and with
     * it its favourite, playlist places, plays, loudness and lyrics.
     */
    void moveRecordings() {
        std::unordered_map<std::string, std::vector<std::string_view>> goneByRecording =
            vanishedByRecording();
        std::unordered_map<std::string, std::vector<std::string_view>> newByRecording;
        if (!goneByRecording.empty()) {
            for (size_t index = 0; index < mSongs.size(); ++index) {
                const ScannedSong& s = mSongs[index];
                if (mFates[index] != Fate::New || mMovedTo.count(s.filePath) != 0) {
                    continue;
                }
                std::string key =
                    identityKey(s.fileSize, s.durationMs, s.title, s.artistName, s.albumName);
                if (goneByRecording.count(key) != 0) {
                    newByRecording[std::move(key)].push_back(s.filePath);
                }
            }
            if (mStaged) {
                mStaged->forEachRecording([&](std::string_view path, int64_t size,
                                              int64_t durationMs, std::string_view title,
                                              std::string_view artist, std::string_view album) {
                    std::string key = identityKey(size, durationMs, title, artist, album);
                    if (goneByRecording.count(key) != 0) {
                        newByRecording[std::move(key)].push_back(mStagedMoves.emplace_back(path));
                    }
                });
            }
        }
        auto move = mTx.prepare("UPDATE songs SET filePath = ? WHERE filePath = ?");
        for (const auto& [key, gone] : goneByRecording) {
            auto found = newByRecording.find(key);
            if (found == newByRecording.end()) {
                continue;
            }
            for (const auto& [from, to] : pairRecordings(gone, found->second)) {
                rerun(move, found->second[to], gone[from]);
                mMovedFrom.insert(gone[from]);
                mMovedTo.insert(found->second[to]);
                if (mStaged) {
                    mStaged->drop(found->second[to]);
                }
            }
        }
    }

    /**
     * The songs of a folder that is away, found under a folder new to the library (its disk
     * back under another path, that path listed or inside a music folder): a new file at the
     * same path below the new folder with the same size and length, or else one that holds the
     * same recording (by moveRecordings' rule), continues the away song's row, which keeps its
     * id and with it its favourite, playlist places, plays, loudness and lyrics. A folder is new
     * when the library held no song under it before this scan. Only one-to-one pairs move.
     */
    void moveFromAwayFolders() {
        if (mAway.empty() || !anyNewLeft()) {
            return;
        }
        struct AwaySong {
            const std::string* path;
            const std::string* folder; // the innermost away folder that holds it
            std::string_view below;    // its path below that folder
            std::string recording;
            bool moved = false;
        };
        std::vector<AwaySong> away;
        std::unordered_map<std::string, std::vector<size_t>> byPlace;
        std::unordered_set<std::string_view> recordings;
        std::optional<Statement> tagsOf;
        away.reserve(mAway.size());
        for (const std::string* path : mAway) {
            const Existing& stored = existing().at(*path);
            const std::string* folder = awayFolderOf(*path);
            std::unique_ptr<const StoredTags> read;
            const StoredTags* tags = stored.tags.get();
            if (tags == nullptr) {
                read = readStoredTags(mTx, tagsOf, stored.rowid);
                tags = read.get();
            }
            away.push_back({path, folder, partBelow(*path, *folder),
                            identityKey(stored.fileSize, stored.durationMs, tags->title,
                                        tags->artistName, tags->albumName)});
            byPlace[placeKey(*path, stored.fileSize, stored.durationMs)].push_back(away.size() - 1);
        }
        for (const AwaySong& song : away) {
            recordings.insert(song.recording);
        }

        struct NewFile {
            std::string path;
            std::string recording; // empty unless an away song holds it too
            std::vector<size_t> places; // the away songs at its path below some folder
            bool moved = false;
        };
        std::vector<NewFile> found;
        const auto consider = [&](std::string_view path, int64_t size, int64_t durationMs,
                                  std::string_view title, std::string_view artist,
                                  std::string_view album) {
            if (mMovedTo.count(path) != 0) {
                return;
            }
            NewFile file;
            if (auto same = byPlace.find(placeKey(path, size, durationMs)); same != byPlace.end()) {
                for (size_t index : same->second) {
                    const std::string_view below = away[index].below;
                    if (path.size() > below.size() + 1 && path.ends_with(below) &&
                        path[path.size() - below.size() - 1] == '/') {
                        file.places.push_back(index);
                    }
                }
            }
            std::string recording = identityKey(size, durationMs, title, artist, album);
            if (recordings.count(recording) != 0) {
                file.recording = std::move(recording);
            } else if (file.places.empty()) {
                return;
            }
            file.path = std::string(path);
            found.push_back(std::move(file));
        };
        for (size_t index = 0; index < mSongs.size(); ++index) {
            const ScannedSong& s = mSongs[index];
            if (mFates[index] == Fate::New) {
                consider(s.filePath, s.fileSize, s.durationMs, s.title, s.artistName, s.albumName);
            }
        }
        if (mStaged) {
            mStaged->forEachRecording(consider);
        }
        if (found.empty()) {
            return;
        }

        auto move = mTx.prepare("UPDATE songs SET filePath = ? WHERE filePath = ?");
        const auto moveTo = [&](AwaySong& song, NewFile& file, std::string_view folder) {
            rerun(move, file.path, *song.path);
            const std::string& to = mStagedMoves.emplace_back(file.path);
            mMovedFrom.insert(*song.path);
            mMovedTo.insert(to);
            if (mStaged) {
                mStaged->drop(to);
            }
            ++mFoundElsewhere[{*song.folder, std::string(folder)}];
            song.moved = file.moved = true;
        };

        // The same path below the new folder: the folder is where the path below differs.
        struct Place {
            size_t song;
            size_t file;
            std::string_view folder;
        };
        std::vector<Place> places;
        std::vector<int> songPlaces(away.size(), 0);
        std::vector<int> filePlaces(found.size(), 0);
        for (size_t f = 0; f < found.size(); ++f) {
            const std::string_view path = found[f].path;
            for (size_t a : found[f].places) {
                const std::string_view folder =
                    path.substr(0, path.size() - away[a].below.size() - 1);
                if (isNewFolder(folder)) {
                    places.push_back({a, f, folder});
                    ++songPlaces[a];
                    ++filePlaces[f];
                }
            }
        }
        for (const Place& place : places) {
            if (songPlaces[place.song] == 1 && filePlaces[place.file] == 1) {
                moveTo(away[place.song], found[place.file], place.folder);
            }
        }

        // The same recording, under a new folder.
        std::unordered_map<std::string_view, std::vector<size_t>> goneByRecording;
        std::unordered_map<std::string_view, std::vector<size_t>> foundByRecording;
        for (size_t a = 0; a < away.size(); ++a) {
            if (!away[a].moved) {
                goneByRecording[away[a].recording].push_back(a);
            }
        }
        for (size_t f = 0; f < found.size(); ++f) {
            const std::string_view path = found[f].path;
            if (!found[f].moved && !found[f].recording.empty() &&
                goneByRecording.count(found[f].recording) != 0 &&
                isNewFolder(path.substr(0, path.rfind('/')))) {
                foundByRecording[found[f].recording].push_back(f);
            }
        }
        for (const auto& [recording, gone] : goneByRecording) {
            auto same = foundByRecording.find(recording);
            if (same == foundByRecording.end()) {
                continue;
            }
            std::vector<std::string_view> gonePaths;
            std::vector<std::string_view> foundPaths;
            for (size_t a : gone) {
                gonePaths.push_back(*away[a].path);
            }
            for (size_t f : same->second) {
                foundPaths.push_back(found[f].path);
            }
            for (const auto& [from, to] : pairRecordings(gonePaths, foundPaths)) {
                NewFile& file = found[same->second[to]];
                moveTo(away[gone[from]], file, outermostNewFolder(file.path));
            }
        }
    }

    /** The rows whose file vanished and did not move; their playlist entries go with the
     * orphans at the end. */
    void deleteVanished() {
        std::optional<Statement> deleteLyrics;
        std::optional<Statement> deleteSong;
        for (const std::string* path : mVanished) {
            if (mMovedFrom.count(*path)) {
                continue;
            }
            if (!deleteSong) {
                deleteLyrics = mTx.prepare("DELETE FROM song_lyrics WHERE songId IN "
                                           "(SELECT id FROM songs WHERE filePath = ?)");
                deleteSong = mTx.prepare("DELETE FROM songs WHERE filePath = ?");
            }
            rerun(*deleteLyrics, *path);
            rerun(*deleteSong, *path);
        }
    }

    /** The new files, in scan order; the staged songs left are all new. */
    void insertNew() {
        if (mStaged) {
            mStaged->copyIntoLibrary();
        }
        auto insert = mTx.prepare(kInsertSql);
        for (size_t index = 0; index < mSongs.size(); ++index) {
            if (mFates[index] == Fate::New && mMovedTo.count(mSongs[index].filePath) == 0) {
                runInsert(insert, mSongs[index]);
            }
        }
    }

    /**
     * The files found at their stored path: a changed one's row follows its tags (or, edited,
     * only its technical columns), lyrics that a lookup found for a changed file are looked up
     * again, and every artist id that no longer holds is put right.
     */
    void updateStored() {
        StoredUpdate update{mTx.prepare(kTechnicalUpdateSql), mTx.prepare(kFullUpdateSql), {}, {}};
        for (size_t index = 0; index < mSongs.size(); ++index) {
            if (mFates[index] == Fate::Stored) {
                updateStoredRow(mSongs[index], update);
            }
        }
        for (const ScannedSong& song : mSnapshot.unstaged) {
            updateStoredRow(song, update);
        }
        for (auto& [path, target] : mSnapshot.unchangedArtistFixes) {
            update.artistFixes.emplace_back(&path, std::move(target));
        }
        LyricsStore::deleteNonUserRows(mTx, update.changedIds);
        auto setArtist = mTx.prepare("UPDATE songs SET artistId = ? WHERE filePath = ?");
        for (const auto& [path, target] : update.artistFixes) {
            rerun(setArtist, target, *path);
        }
    }

    /** The scan's albums and artists, and the songs' art. */
    void storeAlbumsAndArtists() {
        auto album = mTx.prepare(kAlbumUpsertSql);
        for (const ScannedAlbum& a : mResult.albums) {
            rerun(album, a.id, a.name, a.artistName, a.artPath, a.trackCount, a.year);
        }
        auto artist = mTx.prepare(kArtistUpsertSql);
        for (const ScannedArtist& a : mResult.artists) {
            rerun(artist, a.id, a.name, a.albumCount, a.trackCount);
        }
        mTx.exec(kFillSongArtSql);
    }

    /**
     * Albums and artists that lost their last song, and every count. Every change of the song
     * set ends with this pass, so where this scan changed no row there is nothing for it. False
     * when no row changed.
     */
    bool removeOrphans() {
        if (mTx.totalChanges() == mChangesBefore) {
            return false;
        }
        CleanupSteps::deleteOrphans(mTx);
        return true;
    }

    /**
     * What the next scans need of the folders: where this one met a disk, with the mount
     * points before it that are away and still hold songs (whose disk is waited for), and where
     * the songs of each folder that is away were found, for as long as it is away.
     */
    void rememberFolders() {
        const std::vector<std::string>& away = mResult.emptyFolders;
        const auto isAway = [&away](const std::string& folder) {
            return std::find(away.begin(), away.end(), folder) != away.end();
        };
        std::set<std::string> before;
        auto read = mTx.prepare("SELECT folder FROM mount_points");
        while (read.step()) {
            before.insert(read.row().get<std::string>("folder"));
        }
        std::set<std::string> mounts(mResult.mountPoints.begin(), mResult.mountPoints.end());
        for (const std::string& folder : before) {
            if (isAway(folder) && holdsSongs(folder)) {
                mounts.insert(folder);
            }
        }
        if (mounts != before) {
            mTx.exec("DELETE FROM mount_points");
            auto insert = mTx.prepare("INSERT INTO mount_points (folder) VALUES (?)");
            for (const std::string& folder : mounts) {
                rerun(insert, folder);
            }
        }

        std::vector<std::string> back;
        auto moved = mTx.prepare("SELECT DISTINCT folder FROM folder_moves");
        while (moved.step()) {
            if (std::string folder = moved.row().get<std::string>("folder"); !isAway(folder)) {
                back.push_back(std::move(folder));
            }
        }
        auto forget = mTx.prepare("DELETE FROM folder_moves WHERE folder = ?");
        for (const std::string& folder : back) {
            rerun(forget, folder);
        }
        auto found = mTx.prepare(
            "INSERT INTO folder_moves (folder, foundIn, songCount) VALUES (?, ?, ?) "
            "ON CONFLICT (folder, foundIn) DO UPDATE SET songCount = songCount + "
            "excluded.songCount");
        for (const auto& [folders, count] : mFoundElsewhere) {
            rerun(found, folders.first, folders.second, count);
        }
    }

private:
    // What each read song is to apply, a byte per song; the lists of pointers this replaces
    // were a large part of a first scan's peak.
    enum class Fate : uint8_t { Repeat, Stored, New, Removed };

    struct StoredUpdate {
        Statement technical;
        Statement full;
        std::vector<std::string> changedIds;
        std::vector<std::pair<const std::string*, std::string>> artistFixes;
    };

    // Overlapping music folders deliver a path twice: the first song wins. A file met once read
    // and once unchanged is the same file either way.
    static std::vector<Fate> firstOfEachPath(const ScanResult& result, ScannedByPath& scanned) {
        std::vector<Fate> fates(result.songs.size(), Fate::Repeat);
        for (size_t place = 0; place < result.songs.size() + result.unchanged.size(); ++place) {
            if (scanned.add(place) && place < result.songs.size()) {
                fates[place] = Fate::New;
            }
        }
        return fates;
    }

    // The innermost folder that is away and holds `path`; null when none does.
    [[nodiscard]] const std::string* awayFolderOf(std::string_view path) const {
        const std::string* innermost = nullptr;
        for (const std::string& folder : mResult.emptyFolders) {
            if (liesBelow(path, folder) && (!innermost || folder.size() > innermost->size())) {
                innermost = &folder;
            }
        }
        return innermost;
    }

    [[nodiscard]] const std::unordered_map<std::string, Existing>& existing() const {
        return mSnapshot.rows;
    }
    [[nodiscard]] Staged* staged() { return mStaged ? &*mStaged : nullptr; }

    // Whether a new file is left that did not move.
    [[nodiscard]] bool anyNewLeft() {
        bool anyNew = mStaged && mStaged->holdsAny();
        for (size_t index = 0; index < mSongs.size() && !anyNew; ++index) {
            anyNew = mFates[index] == Fate::New && mMovedTo.count(mSongs[index].filePath) == 0;
        }
        return anyNew;
    }

    // Whether the library held no song under `folder` before this scan; a row this scan moved
    // there came from elsewhere.
    bool isNewFolder(std::string_view folder) {
        auto [known, first] = mNewFolders.try_emplace(std::string(folder), true);
        if (!first) {
            return known->second;
        }
        if (!mHeldBelow) {
            mHeldBelow = mTx.prepare("SELECT filePath FROM songs WHERE filePath >= ? AND filePath < ?");
        }
        const auto [from, to] = rangeBelow(folder);
        mHeldBelow->reset();
        mHeldBelow->bindAll(from, to);
        while (mHeldBelow->step()) {
            if (mMovedTo.count(mHeldBelow->row().get<std::string_view>("filePath")) == 0) {
                known->second = false;
                break;
            }
        }
        return known->second;
    }

    // The outermost new folder on the way to `path` from the music folder that holds it.
    std::string outermostNewFolder(std::string_view path) {
        const std::string_view parent = path.substr(0, path.rfind('/'));
        std::string_view root;
        for (std::string_view walked : mResult.walkedFolders) {
            while (walked.size() > 1 && walked.back() == '/') {
                walked.remove_suffix(1);
            }
            if (liesBelow(path, walked) && walked.size() > root.size()) {
                root = walked;
            }
        }
        std::string_view folder = root;
        while (!folder.empty() && folder.size() < parent.size()) {
            if (isNewFolder(folder)) {
                return std::string(folder);
            }
            const size_t next = parent.find('/', folder.size() + (folder == "/" ? 0 : 1));
            folder = parent.substr(0, next == std::string_view::npos ? parent.size() : next);
        }
        return std::string(parent);
    }

    // Whether the library holds a song under `folder` now.
    bool holdsSongs(const std::string& folder) {
        const auto [from, to] = rangeBelow(folder);
        auto any = mTx.prepare("SELECT 1 FROM songs WHERE filePath >= ? AND filePath < ? LIMIT 1");
        any.bindAll(from, to);
        return any.step();
    }

    // The vanished rows that did not move within their folder, by recording; none when no new
    // file is left that could hold one of them.
    std::unordered_map<std::string, std::vector<std::string_view>> vanishedByRecording() {
        std::unordered_map<std::string, std::vector<std::string_view>> goneByRecording;
        if (!anyNewLeft()) {
            return goneByRecording;
        }
        std::optional<Statement> tagsOf;
        for (const std::string* path : mVanished) {
            if (mMovedFrom.count(*path) != 0) {
                continue;
            }
            const Existing& stored = existing().at(*path);
            std::unique_ptr<const StoredTags> read;
            const StoredTags* tags = stored.tags.get();
            if (tags == nullptr) {
                read = readStoredTags(mTx, tagsOf, stored.rowid);
                tags = read.get();
            }
            goneByRecording[identityKey(stored.fileSize, stored.durationMs, tags->title,
                                        tags->artistName, tags->albumName)]
                .push_back(*path);
        }
        return goneByRecording;
    }

    void updateStoredRow(const ScannedSong& s, StoredUpdate& update) {
        auto found = existing().find(s.filePath);
        if (found == existing().end()) {
            return;
        }
        const std::string& path = found->first;
        const Existing& stored = found->second;
        const bool isEdited = stored.edited;
        bool fullyUpdated = false;
        if (stored.lastModified != s.lastModified || stored.fileSize != s.fileSize) {
            if (stored.writtenEdit && readFileStamp(s.filePath) != FileStamp{s.fileSize,
                                                                             s.lastModified}) {
                // The file changed after the scan read it: an edit made meanwhile was written
                // into it, and what was read is the file from before. The next scan reads it.
                return;
            }
            const bool sameLength = wholeSeconds(stored.durationMs) == wholeSeconds(s.durationMs);
            if (!sameLength || (!isEdited && !sameTags(*stored.tags, s))) {
                update.changedIds.push_back(stored.id);
            }
            if (isEdited) {
                rerun(update.technical, s.durationMs, s.bitrate, s.sampleRate, s.fileSize,
                      s.mimeType, s.lastModified, path);
            } else {
                rerun(update.full, s.title, s.artistName, s.albumName, s.albumId, s.artistId,
                      s.albumArtist, s.trackNumber, s.discNumber, s.durationMs, s.albumArtPath,
                      s.lastModified, s.mimeType, s.bitrate, s.genre, s.composer, s.year,
                      s.sampleRate, s.fileSize, s.lyrics, path);
                fullyUpdated = true;
            }
        }
        if (!fullyUpdated) {
            std::string target = isEdited ? storedArtistId(*stored.tags) : s.artistId;
            if (target != stored.artistId) {
                update.artistFixes.emplace_back(&path, std::move(target));
            }
        }
    }

    WriteTransaction& mTx;
    const ScanResult& mResult;
    const std::vector<ScannedSong>& mSongs;
    std::optional<Staged> mStaged;
    ScannedByPath mScanned;
    std::vector<Fate> mFates;
    int64_t mChangesBefore;
    // Its rows point into its own staged songs, so it is built in place and never moved.
    Snapshot mSnapshot;
    std::vector<const std::string*> mVanished; // into the snapshot's rows
    std::vector<const std::string*> mAway;     // rows not found, under a folder that is away
    std::unordered_set<std::string_view> mMovedFrom;
    std::unordered_set<std::string_view> mMovedTo;
    std::deque<std::string> mStagedMoves; // where mMovedTo's views of staged paths point
    std::unordered_map<std::string, bool> mNewFolders; // isNewFolder's answers
    std::optional<Statement> mHeldBelow;
    // Songs of an away folder found elsewhere: by the away folder and where they were found.
    std::map<std::pair<std::string, std::string>, int64_t> mFoundElsewhere;
};

} // namespace

bool applyScanRows(WriteTransaction& tx, const ScanResult& result) {
    return applyScanRows(tx, result, nullptr);
}

bool applyScanRows(WriteTransaction& tx, const ScanResult& result, const char* stagedSchema) {
    ScanApply apply(tx, result, stagedSchema);
    apply.sortPaths();
    apply.moveWithinFolders();
    apply.moveRecordings();
    apply.moveFromAwayFolders();
    apply.deleteVanished();
    apply.insertNew();
    apply.updateStored();
    apply.storeAlbumsAndArtists();
    const bool changed = apply.removeOrphans();
    apply.rememberFolders();
    return changed;
}

} // namespace vorrata::ScanSteps
