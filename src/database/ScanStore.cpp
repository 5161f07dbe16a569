#include "database/ScanStore.h"

#include "database/CleanupSteps.h"
#include "database/FavoriteStore.h"
#include "database/LibrarySchema.h"
#include "database/LibraryDatabase.h"
#include "database/PlaylistStore.h"
#include "database/ScanSteps.h"
#include "database/SqlSteps.h"
#include "database/StagedSongs.h"
#include "lib/sqlite/Transaction.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace vorrata {
namespace {

bool liesUnder(std::string_view path, std::string_view folder) {
    return path.starts_with(folder) && path.size() > folder.size() &&
           (folder.ends_with('/') || path[folder.size()] == '/');
}

// The ids of the songs under `folder` and under none of `kept`. Paths compare as bytes, so the
// folder's songs are the range from "folder/" up to "folder0" ('0' follows '/').
std::vector<std::string> songIdsUnder(Transaction& tx, const std::string& folder,
                                      const std::vector<std::string>& kept) {
    std::string from = folder.ends_with('/') ? folder : folder + "/";
    std::string to = from;
    to.back() = static_cast<char>('/' + 1);
    auto statement =
        tx.prepare("SELECT id, filePath FROM songs WHERE filePath >= ? AND filePath < ?");
    statement.bindAll(from, to);
    std::vector<std::string> ids;
    while (statement.step()) {
        auto row = statement.row();
        const auto path = row.get<std::string_view>("filePath");
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const std::string& other) { return liesUnder(path, other); })) {
            ids.emplace_back(row.get<std::string_view>("id"));
        }
    }
    return ids;
}

} // namespace

void ScanStore::applyScan(const ScanResult& result) {
    // A scan that found nothing (an unplugged disk, an emptied folder list) must not empty the
    // library.
    if (result.empty()) {
        return;
    }
    // The system playlists are brought up to date even when no row changed, so a refresh
    // repairs them whatever left them behind.
    (void)mDb.write([&](WriteTransaction& tx) { return ScanSteps::applyScanRows(tx, result); });
    PlaylistStore(mDb).refreshRecentlyAdded();
    FavoriteStore(mDb).syncFavoritesPlaylist();
}

void ScanStore::applyScan(const ScanResult& result, StagedSongs& staged) {
    if (result.empty()) {
        return;
    }
    staged.throwIfFailed();
    if (staged.count() == 0) {
        applyScan(result);
        return;
    }
    // The scratch file is attached outside any transaction, and detached however the write
    // ends, so the connection never keeps it.
    std::optional<StagedSongs::Attachment> attached;
    mDb.withConnection([&](Connection& connection) { attached.emplace(connection, staged); });
    try {
        (void)mDb.write([&](WriteTransaction& tx) {
            return ScanSteps::applyScanRows(tx, result, StagedSongs::kSchema);
        });
    } catch (...) {
        mDb.withConnection([&](Connection&) { attached.reset(); });
        throw;
    }
    mDb.withConnection([&](Connection&) { attached.reset(); });
    PlaylistStore(mDb).refreshRecentlyAdded();
    FavoriteStore(mDb).syncFavoritesPlaylist();
}

int64_t ScanStore::songCount() {
    return mDb.read([](ReadTransaction& tx) {
        return SqlSteps::first<int64_t>(tx, "SELECT COUNT(*) FROM songs").value_or(0);
    });
}

int64_t ScanStore::songCountUnder(const std::string& folder,
                                  const std::vector<std::string>& kept) {
    return mDb.read([&](ReadTransaction& tx) {
        return static_cast<int64_t>(songIdsUnder(tx, folder, kept).size());
    });
}

int64_t ScanStore::removeSongsUnder(const std::string& folder,
                                    const std::vector<std::string>& kept) {
    const int64_t removed = mDb.write([&](WriteTransaction& tx) {
        const std::vector<std::string> ids = songIdsUnder(tx, folder, kept);
        auto lyrics = tx.prepare("DELETE FROM song_lyrics WHERE songId = ?");
        auto song = tx.prepare("DELETE FROM songs WHERE id = ?");
        for (const std::string& id : ids) {
            for (Statement* statement : {&lyrics, &song}) {
                statement->reset();
                statement->bindAll(id).run();
            }
        }
        if (!ids.empty()) {
            CleanupSteps::deleteOrphans(tx);
        }
        return static_cast<int64_t>(ids.size());
    });
    if (removed > 0) {
        PlaylistStore(mDb).refreshRecentlyAdded();
        FavoriteStore(mDb).syncFavoritesPlaylist();
    }
    return removed;
}

std::vector<FoundElsewhere> ScanStore::foundElsewhere(const std::string& folder) {
    return mDb.read([&](ReadTransaction& tx) {
        std::vector<FoundElsewhere> found;
        if (!LibrarySchema::hasTable(tx, "folder_moves")) {
            return found;
        }
        auto statement = tx.prepare(
            "SELECT foundIn, songCount FROM folder_moves WHERE folder = ? ORDER BY foundIn");
        statement.bindAll(folder);
        while (statement.step()) {
            auto row = statement.row();
            found.push_back({row.get<std::string>("foundIn"), row.get<int64_t>("songCount")});
        }
        return found;
    });
}

ScanRecord ScanStore::scanRecord() {
    ScanRecord record = mDb.read([](ReadTransaction& tx) { return ScanSteps::scanRecord(tx); });
    // The read went through every song page. A large library's pages outnumber the cache, so
    // those it holds now are not the ones apply reads first; handed back, they are not held
    // beside the record and the scan's lists.
    mDb.releaseMemory();
    return record;
}

} // namespace vorrata
