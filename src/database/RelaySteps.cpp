// The edit relay's steps: the cursor, the incoming page, and the outgoing page with its song
// details and thumbnails.

#include "database/RelaySteps.h"

#include "base/Log.h"
#include "database/EditLogSteps.h"
#include "database/FavoriteSteps.h"
#include "database/SqlPlaceholders.h"
#include "database/SyncStoreSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/AlbumThumbs.h"
#include "library/ArtThumbnail.h"
#include "library/LibraryEditJson.h"
#include "library/LibraryEditMerge.h"
#include "library/RelayEditCursor.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace vorrata::RelaySteps {
namespace {

// Counted in entries of list->arts, so an album that yields no thumbnail uses up no place. Songs
// past the cap still get their track details.
constexpr size_t kMaxListImages = 25;
// Far below SQLite's limit on bound values per statement.
constexpr size_t kIdsPerQuery = 500;

// The cursor as stored: an optional sign and decimal digits, nothing else; anything that is not
// such a number in 64 bits reads as 0.
int64_t parseCursor(const std::optional<std::string>& text) {
    if (!text) {
        return 0;
    }
    std::string_view digits = *text;
    const bool negative = !digits.empty() && digits.front() == '-';
    // std::from_chars takes a minus but no plus, so the sign comes off here and only a minus is
    // put back below. "+42" is parsed as "42" and "-7" as "-7".
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // A sign on its own leaves nothing to parse. A second sign or a space is caught here too, so
    // "+-5" reads as 0.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    int64_t value = 0;
    auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Digits alone can still be too large: 9223372036854775808 is one past the 64-bit maximum, so
    // from_chars reports an error and the cursor reads as 0.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) {
        return 0;
    }
    return value;
}

// A body that never decodes stays pending for good; one log line per id is enough.
void logUndecodableOnce(const std::string& editId) {
    static std::mutex mutex;
    static std::set<std::string> logged; // guarded by mutex
    {
        // The inner block ends the lock before the log call, so the mutex guards only the set and
        // writing the line holds up no other thread.
        std::lock_guard lock(mutex);
        if (!logged.insert(editId).second) {
            return;
        }
    }
    log("RelaySteps", "pending edit " + editId + " does not decode; relaying past it");
}

// Binds ids[first] up to ids[first + count - 1] to the parameters 1 to count. The statement must
// have been prepared with exactly `count` placeholders, and the range must lie within `ids`. For
// the third batch of 1,200 ids, first is 1000 and count is 200, so ids[1000] becomes parameter 1.
void bindIds(Statement& statement, const std::vector<std::string>& ids, size_t first,
             size_t count) {
    for (size_t i = 0; i < count; ++i) {
        statement.bind(static_cast<int>(i) + 1, ids[first + i]);
    }
}

// The kinds of change that skipsRelayedEdit holds to their own device. A new kind of sync setting
// has to be added here, or that rule does not cover it.
bool isSyncSettingChange(const LibraryEdit::Change& change) {
    return change.as<LibraryEdit::AddSyncTarget>() || change.as<LibraryEdit::SetSyncTarget>() ||
           change.as<LibraryEdit::SetWholeLibrary>() || change.as<LibraryEdit::SetConversion>();
}

// Edits a relayed page carries that this computer must not take.
bool skipsRelayedEdit(const RelayEdit& entry, const std::string& ownDeviceId) {
    const auto& edit = entry.edit;
    // The maker of the edit is compared with localDeviceId(), the sender of the entry with
    // ownDeviceId. The two ids are not interchangeable.
    const bool fromDesktop = edit.deviceId == EditLogSteps::localDeviceId();
    // An edit made on a desktop is taken back only from this desktop's own relay traffic.
    if (fromDesktop && entry.fromDeviceId != ownDeviceId) {
        return true;
    }
    // A device's sync settings come only from that device itself.
    return isSyncSettingChange(edit.change) && !fromDesktop &&
           entry.fromDeviceId != edit.deviceId && entry.fromDeviceId != ownDeviceId;
}

} // namespace

// A damaged value counts as 0 through parseCursor, so relaying starts over from there instead of
// failing.
int64_t storedCursor(Transaction& tx) {
    return parseCursor(SyncStoreSteps::syncStateValue(tx, std::string(kRelayCursorKey)));
}

// Once the number is set, pendingEdits no longer returns the row. An unknown id, or a row stamped
// before, matches nothing and is no error, so repeating the call does no harm.
void stampRelaySeq(WriteTransaction& tx, int64_t seq, const std::string& editId) {
    auto statement =
        tx.prepare("UPDATE library_edits SET relaySeq = ? WHERE id = ? AND relaySeq IS NULL");
    statement.bindAll(seq, editId);
    statement.run();
}

// Edits, log rows and cursor are written in the one transaction of the caller, so they are
// committed or rolled back together. A cursor saved apart from its edits could pass over edits
// that were never stored.
RelayApplyResult applyPage(WriteTransaction& tx, const std::vector<RelayEdit>& page,
                           const std::string& ownDeviceId, int64_t appliedAt) {
    const int64_t stored = storedCursor(tx);
    auto [apply, gap] = RelayEditCursor::advance(stored, page);
    RelayApplyResult result{.appliedIds = {}, .cursor = stored, .gap = gap, .writeFailed = false};
    // Nothing new means nothing is written, but the caller still learns of a gap and gets the
    // cursor as it was.
    if (apply.empty()) {
        return result;
    }
    // A page of favourites renumbers the Favorites playlist once, not once per edit.
    FavoriteSteps::FavoriteRun favorites;
    // The relay hands each device's edits on in the order it sent them: a time set ahead of
    // this computer's, or one that went back, never puts a device's later edit behind its own
    // earlier one, nor ahead of every later edit of its key.
    LibraryEditMerge::ArrivalOrder arrival(appliedAt);
    for (const auto& entry : apply) {
        if (skipsRelayedEdit(entry, ownDeviceId)) {
            continue;
        }
        // Read again for each entry, after the entries before it were written, so that two edits
        // of one page that touch the same thing are ruled on in turn.
        const auto context = EditLogSteps::mergeContext(entry.edit, tx);
        const LibraryEditMerge::Ruling ruling = arrival.decide(entry.edit, context);
        switch (ruling.decision) {
        case LibraryEditMerge::Decision::Apply:
            // From here on ruling.edit counts, the form the merge settled on, not entry.edit. The
            // log row is recorded along with entry.seq, since a row without a number would count
            // as pending and be sent out.
            EditLogSteps::applyChange(ruling.edit, tx, favorites);
            EditLogSteps::recordEdit(ruling.edit, tx, appliedAt, entry.seq);
            arrival.applied(ruling);
            result.appliedIds.push_back(ruling.edit.id);
            break;
        case LibraryEditMerge::Decision::Duplicate:
            // The edit is in the log already. Without the number, pendingEdits would go on
            // returning it.
            stampRelaySeq(tx, entry.seq, entry.edit.id);
            break;
        default:
            break;
        }
    }
    favorites.finish(tx);
    // Taken from the last entry whether it was applied, skipped or ruled out. With 40 stored and
    // entries 41 to 43, of which 43 is skipped, the cursor becomes 43 and the skipped edit is not
    // looked at again.
    result.cursor = apply.back().seq;
    if (result.cursor != stored) {
        auto save = tx.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)");
        save.bindAll(kRelayCursorKey, std::to_string(result.cursor));
        save.run();
    }
    return result;
}

// The limit counts decoded edits, not rows read, and is tested before each step, so a limit of 0
// reads no row. Among edits with the same appliedAt, rowid decides, which keeps the order stable
// from page to page.
std::vector<PendingEdit> pendingEdits(Transaction& tx, int64_t limit) {
    // Read on past bodies that do not decode, so a few broken rows at the head of the log
    // never stall relaying.
    auto statement = tx.prepare(
        "SELECT id, body FROM library_edits WHERE relaySeq IS NULL ORDER BY appliedAt, rowid");
    std::vector<PendingEdit> edits;
    while ((limit < 0 || static_cast<int64_t>(edits.size()) < limit) && statement.step()) {
        auto row = statement.row();
        const auto id = row.optional<std::string>("id").value_or("");
        auto body = row.optional<std::string>("body");
        // A row whose body is NULL is treated like one that does not decode: its id is logged and
        // the loop goes on.
        auto edit = body ? pendingEdit(*body, tx) : std::nullopt;
        if (edit) {
            edits.push_back(std::move(*edit));
        } else {
            logUndecodableOnce(id);
        }
    }
    return edits;
}

// Decodes the body and looks up what a receiver needs to show the change: one song for a favourite
// or a playlist addition, all songs for an automatic playlist. Other changes keep the kind a new
// PendingEdit starts with.
std::optional<PendingEdit> pendingEdit(const std::string& body, Transaction& tx) {
    PendingEdit pending;
    try {
        pending.edit = libraryEditFromJsonText(body);
    } catch (const LibraryEditJsonError&) {
        // The caller logs the edit's id once and relays past it.
        return std::nullopt;
    }
    const auto& change = pending.edit.change;
    auto detailsOf = [&](const std::string& songId) -> std::optional<SongDetails> {
        // A song without a complete row leaves the details absent, and the edit still goes out.
        auto details = songDetails(tx, {songId});
        auto found = details.find(songId);
        return found == details.end() ? std::nullopt : std::optional(found->second);
    };
    // Only setting a favourite carries song details. Clearing one matches no branch here.
    if (const auto* favorite = change.as<LibraryEdit::Favorite>(); favorite && favorite->on) {
        pending.kind = PendingEdit::Kind::Song;
        pending.song = detailsOf(favorite->songId);
    } else if (const auto* add = change.as<LibraryEdit::AddToPlaylist>()) {
        pending.kind = PendingEdit::Kind::Song;
        pending.song = detailsOf(add->songId);
    } else if (const auto* list = change.as<LibraryEdit::ReplaceAutoPlaylist>()) {
        pending.kind = PendingEdit::Kind::List;
        pending.songs = songDetails(tx, list->trackIds);
        pending.albumsAlreadyRelayed = albumsAlreadyRelayed(tx, pending.edit.key());
    }
    return pending;
}

// Asks in batches: 1,200 ids make queries of 500, 500 and 200, and an empty list makes none. The
// result is sorted by id, not in the order asked, and an id given twice appears once.
std::map<std::string, SongDetails> songDetails(Transaction& tx,
                                               const std::vector<std::string>& songIds) {
    std::map<std::string, SongDetails> details;
    for (size_t first = 0; first < songIds.size(); first += kIdsPerQuery) {
        const size_t count = std::min(kIdsPerQuery, songIds.size() - first);
        auto statement = tx.prepare("SELECT id, title, artistName, albumName, albumId, artistId, "
                                    "durationMs, albumArtPath\n  FROM songs WHERE id IN (" +
                                    sqlPlaceholders(count) + ")");
        bindIds(statement, songIds, first, count);
        while (statement.step()) {
            auto row = statement.row();
            auto id = row.optional<std::string>("id");
            auto title = row.optional<std::string>("title");
            auto artist = row.optional<std::string>("artistName");
            auto album = row.optional<std::string>("albumName");
            auto albumId = row.optional<std::string>("albumId");
            auto artistId = row.optional<std::string>("artistId");
            auto durationMs = row.optional<int64_t>("durationMs");
            // A row missing one of these would give a receiver a half-known song.
            if (!id || !title || !artist || !album || !albumId || !artistId || !durationMs) {
                continue;
            }
            // Only the path of the art is kept. outgoingEdit makes the thumbnail later, when it is
            // known whether the page still has room for art.
            details.insert_or_assign(
                *id, SongDetails{.info = {.title = *title,
                                          .artist = *artist,
                                          .album = *album,
                                          .albumId = *albumId,
                                          .artistId = *artistId,
                                          .durationMs = *durationMs,
                                          .art = std::nullopt},
                                 .artPath = row.optional<std::string>("albumArtPath")});
        }
    }
    return details;
}

// Finds the list edit with the highest relaySeq for the key and maps its songs to the albums they
// belong to now, so songs gone from the library since then name no album. A relaySeq of 0 or below
// takes a row out of the pending ones but does not count as relayed here.
std::set<std::string> albumsAlreadyRelayed(Transaction& tx, const std::string& key) {
    auto last = tx.prepare("SELECT body FROM library_edits WHERE key = ? AND relaySeq IS NOT NULL "
                           "AND relaySeq > 0\nORDER BY relaySeq DESC LIMIT 1");
    last.bindAll(key);
    if (!last.step()) {
        return {};
    }
    auto body = last.row().optional<std::string>("body");
    if (!body) {
        return {};
    }
    LibraryEdit edit;
    try {
        edit = libraryEditFromJsonText(*body);
    } catch (const LibraryEditJsonError&) {
        // Relayed as undecodable already (logged then); it names no album, as an empty list.
        return {};
    }
    const auto* list = edit.change.as<LibraryEdit::ReplaceAutoPlaylist>();
    if (!list || list->trackIds.empty()) {
        return {};
    }
    std::set<std::string> albums;
    const auto& ids = list->trackIds;
    for (size_t first = 0; first < ids.size(); first += kIdsPerQuery) {
        const size_t count = std::min(kIdsPerQuery, ids.size() - first);
        auto statement = tx.prepare("SELECT DISTINCT albumId FROM songs WHERE id IN (" +
                                    sqlPlaceholders(count) + ")");
        bindIds(statement, ids, first, count);
        while (statement.step()) {
            if (auto album = statement.row().optional<std::string>("albumId")) {
                // DISTINCT works within one batch only. The set joins albums whose songs fall into
                // different batches.
                albums.insert(*album);
            }
        }
    }
    return albums;
}

// Works on a copy, so `pending` stays as it was and can be turned into an outgoing edit again.
LibraryEdit outgoingEdit(const PendingEdit& pending, const std::filesystem::path& artFolder,
                         bool withArt) {
    LibraryEdit out = pending.edit;
    switch (pending.kind) {
    case PendingEdit::Kind::Plain:
        return out;
    case PendingEdit::Kind::Song: {
        // Details the edit carries itself win over those read from the library.
        std::optional<LibraryEdit::TrackInfo> info = out.track;
        if (!info && pending.song) {
            info = pending.song->info;
        }
        if (!info) {
            return out;
        }
        // Art that decodes is kept even when `withArt` is false, so that flag only stops new
        // thumbnails. Art that does not decode is dropped in either case.
        if (!(info->art && ArtThumbnail::decode(*info->art))) {
            info->art.reset();
            if (withArt) {
                // The library's album id comes first, then the one in the edit. Without a library
                // row there is no art path to pass on either.
                const std::string albumId = pending.song ? pending.song->info.albumId
                                                         : (out.track ? out.track->albumId : "");
                const auto artPath = pending.song ? pending.song->artPath : std::nullopt;
                info->art = AlbumThumbs::thumbnail(albumId, artPath, artFolder);
            }
        }
        out.track = std::move(info);
        return out;
    }
    case PendingEdit::Kind::List: {
        auto* list = std::get_if<LibraryEdit::ReplaceAutoPlaylist>(&out.change.value);
        if (!list) {
            return out;
        }
        // What the stored body held is thrown away and built anew from the library, so a song
        // without details is left out of `tracks` but stays in `trackIds`.
        out.track.reset();
        list->tracks.clear();
        list->arts.clear();
        std::set<std::string> seen;
        for (const auto& songId : list->trackIds) {
            auto found = pending.songs.find(songId);
            if (found == pending.songs.end()) {
                continue;
            }
            const auto& details = found->second;
            auto info = details.info;
            // A list carries its thumbnails once per album in `arts`, not with each song.
            info.art.reset();
            list->tracks.insert_or_assign(songId, std::move(info));
            if (!withArt || list->arts.size() >= kMaxListImages) {
                continue;
            }
            const auto& albumId = details.info.albumId;
            // The album is marked as seen before anything else is tested, so twelve songs of one
            // album lead to at most one thumbnail call, even when that call yields nothing.
            if (seen.insert(albumId).second && !pending.albumsAlreadyRelayed.contains(albumId)) {
                if (auto art = AlbumThumbs::thumbnail(albumId, details.artPath, artFolder)) {
                    list->arts.insert_or_assign(albumId, std::move(*art));
                }
            }
        }
        return out;
    }
    }
    return out;
}

size_t artSize(const LibraryEdit& edit) noexcept {
    size_t size = edit.track && edit.track->art ? edit.track->art->size() : 0;
    if (const auto* list = edit.change.as<LibraryEdit::ReplaceAutoPlaylist>()) {
        for (const auto& [albumId, art] : list->arts) {
            size += art.size();
        }
        for (const auto& [songId, info] : list->tracks) {
            size += info.art ? info.art->size() : 0;
        }
    }
    return size;
}

// The caller passes the same `used` and `exhausted` through all edits of a page, in order. An edit
// that lands exactly on the budget still fits. With 2,000,000 bytes used, one of 100,000 would
// reach 2,100,000, over the 2,097,152 allowed: it loses its art, `used` stays at 2,000,000, and
// later edits lose theirs even if they are small.
LibraryEdit budgetedOutgoingEdit(const PendingEdit& pending, const std::filesystem::path& artFolder,
                                 size_t& used, bool& exhausted) {
    LibraryEdit out = outgoingEdit(pending, artFolder, !exhausted);
    if (!exhausted) {
        const size_t size = artSize(out);
        if (used + size <= kRelayArtBudget) {
            used += size;
            return out;
        }
        exhausted = true;
    }
    // Needed even when no thumbnails were asked for, because outgoingEdit keeps art that a song
    // edit already carried.
    return out.relayCopy();
}

} // namespace vorrata::RelaySteps
