// The edit log. One write transaction (within a batch, one savepoint) per edit holds the whole
// road: the merge context read from the log and the library, the decision,
// the change and the log row, so an edit's effect and its record commit together or not at all. The
// log row is what makes the merge repeatable: a second arrival of an edit is a duplicate, and the
// newest row of a conflict key is what a later edit must beat.

#include "database/EditLogStore.h"

#include "base/Log.h"
#include "database/EditLogSteps.h"
#include "database/FavoriteSteps.h"
#include "database/LibraryDatabase.h"

#include <exception>

namespace vorrata {

using Decision = LibraryEditMerge::Decision;

std::map<std::string, Decision> EditLogStore::applyEdits(const std::vector<LibraryEdit>& edits,
                                                         int64_t appliedAt) {
    return applyEditBatch(edits, appliedAt).decisions;
}

EditLogStore::BatchResult EditLogStore::applyEditBatch(const std::vector<LibraryEdit>& edits,
                                                       int64_t appliedAt) {
    return applyInOrder(edits, appliedAt, nullptr);
}

std::map<std::string, Decision>
EditLogStore::applyDeviceEdits(const std::vector<LibraryEdit>& edits, int64_t receivedAt) {
    LibraryEditMerge::ArrivalOrder arrival(receivedAt);
    return applyInOrder(edits, receivedAt, &arrival).decisions;
}

EditLogStore::BatchResult EditLogStore::applyInOrder(const std::vector<LibraryEdit>& edits,
                                                     int64_t appliedAt,
                                                     LibraryEditMerge::ArrivalOrder* arrival) {
    BatchResult outcome;
    auto& result = outcome.decisions;
    if (edits.empty()) {
        return outcome;
    }
    // One write for the whole batch, each edit behind a savepoint of its own: a phone's
    // thousand edits pay for one commit and one Favorites renumbering, and a failing edit
    // still takes back only itself, leaving the ones before it to commit.
    try {
        mDb.write([&](WriteTransaction& tx) {
            FavoriteSteps::FavoriteRun favorites;
            for (const auto& edit : edits) {
                const auto before = favorites;
                tx.exec("SAVEPOINT edit");
                try {
                    const Decision decision = EditLogSteps::decideAndApply(
                        edit, tx, appliedAt, std::nullopt, favorites, arrival);
                    tx.exec("RELEASE edit");
                    result[edit.id] = decision;
                } catch (const std::exception& error) {
                    tx.exec("ROLLBACK TO edit");
                    tx.exec("RELEASE edit");
                    favorites = before;
                    outcome.failure = std::current_exception();
                    log("EditLogStore",
                        "applying edit " + edit.id +
                            " failed, leaving it and the rest for another try: " + error.what());
                    break;
                }
            }
            favorites.finish(tx);
        });
    } catch (const std::exception& error) {
        // The Favorites upkeep at the batch's end or its commit failed: nothing of it is stored.
        log("EditLogStore", "applying " + std::to_string(edits.size()) +
                                " edits failed, leaving them for another try: " + error.what());
        result.clear();
        outcome.failure = std::current_exception();
    }
    return outcome;
}

Decision EditLogStore::applyEdit(const LibraryEdit& edit, int64_t appliedAt,
                                 std::optional<int64_t> relaySeq) {
    return mDb.write([&](WriteTransaction& tx) {
        return EditLogSteps::decideAndApply(edit, tx, appliedAt, relaySeq);
    });
}

} // namespace vorrata
