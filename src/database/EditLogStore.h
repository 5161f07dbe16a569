#pragma once

#include "database/RelayEditStore.h"
#include "library/LibraryEdit.h"
#include "library/LibraryEditMerge.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * The edit log: every change to the shared library (favourites, playlists, the phones' sync
 * choices) arrives as a LibraryEdit from this computer, a phone or the account relay, is judged
 * against the log, carried out and recorded in library_edits, one write transaction per edit.
 *
 * The edit relay through the account server. Outgoing: pages of logged edits that have no relay
 * sequence number yet (relaySeq NULL), completed with song details and small album thumbnails
 * within an art budget per page. Incoming: pages of relayed edits applied after the cursor kept
 * in sync_state; this computer's own edits coming back only get their sequence number. An edit
 * is stamped only when the relay hands it back, never for having been pushed.
 */
class EditLogStore : public RelayEditStore {
public:
    /** What applyEditBatch stored, and what stopped it short of the batch's end. */
    struct BatchResult {
        /** The decision per stored edit: the batch's first edits, in order. */
        std::map<std::string, LibraryEditMerge::Decision> decisions;
        /** Why the rest is not stored; null when every edit was. */
        std::exception_ptr failure;
    };

    /** Works on `database`, which must outlive the store. */
    explicit EditLogStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * Judges, applies and records each edit in order, all in one write transaction with a
     * savepoint per edit, and returns the decision per edit id. Stops at the first edit that
     * fails (logged; nothing of it remains) and leaves it and the rest out of the result; when
     * the write itself fails (its commit, or the Favorites upkeep at its end) nothing is stored
     * and the result is empty. Never throws but bad_alloc.
     */
    std::map<std::string, LibraryEditMerge::Decision>
    applyEdits(const std::vector<LibraryEdit>& edits, int64_t appliedAt);

    /** applyEdits, also handing back the failure that stopped the batch. */
    BatchResult applyEditBatch(const std::vector<LibraryEdit>& edits, int64_t appliedAt);

    /**
     * applyEdits for the edits of one upload from a phone, in the order it made them, received
     * at `receivedAt`: they are judged as LibraryEditMerge::ArrivalOrder says, so a phone's
     * later edit wins over its earlier one whatever its clock says. Never throws but bad_alloc.
     */
    std::map<std::string, LibraryEditMerge::Decision>
    applyDeviceEdits(const std::vector<LibraryEdit>& edits, int64_t receivedAt);

    /**
     * One edit in one write transaction; `relaySeq` is the relay's sequence number for edits
     * that come from the relay. Throws SqliteError; a failure leaves nothing of the edit.
     */
    LibraryEditMerge::Decision applyEdit(const LibraryEdit& edit, int64_t appliedAt,
                                         std::optional<int64_t> relaySeq);

    /**
     * Up to `limit` pending edits in outgoing form, in log order. Bodies that do not decode are
     * passed over (logged once each, left pending), so they never hold the page up; thumbnails
     * are made after the reads. Throws SqliteError.
     */
    [[nodiscard]] std::vector<LibraryEdit> pendingRelayPage(int64_t limit) override;

    /** The stored cursor; 0 when missing or not a decimal 64-bit number. Throws SqliteError. */
    [[nodiscard]] int64_t relayCursor() override;

    /** See RelayEditStore::applyRelayPage. Never throws but bad_alloc. */
    [[nodiscard]] RelayApplyResult applyRelayPage(const std::vector<RelayEdit>& page,
                                                  const std::string& ownDeviceId,
                                                  int64_t appliedAt) override;

    /** Gives the pending edit `editId` the relay's number `seq`. Throws SqliteError. */
    void markRelayed(int64_t seq, const std::string& editId);

    /** markRelayed for every entry of the page in one write; none for an empty page. */
    void markPageRelayed(const std::vector<RelayEdit>& page);

private:
    BatchResult applyInOrder(const std::vector<LibraryEdit>& edits, int64_t appliedAt,
                             LibraryEditMerge::ArrivalOrder* arrival);

    LibraryDatabase& mDb;
};

} // namespace vorrata
