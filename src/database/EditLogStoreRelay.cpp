/*
 * Moves edits between the log and the account relay, leaving the work on the rows to RelaySteps.
 * An incoming page goes through two writes in turn: first the sequence numbers are stamped, then
 * the page is applied as a whole. An outgoing page is read in one transaction and completed edit
 * by edit once that has ended, so no read stays open while art is prepared.
 */
#include "database/EditLogStore.h"

#include "base/Log.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "database/RelaySteps.h"

#include <exception>

namespace vorrata {

int64_t EditLogStore::relayCursor() {
    return mDb.read([](ReadTransaction& tx) { return RelaySteps::storedCursor(tx); });
}

void EditLogStore::markRelayed(int64_t seq, const std::string& editId) {
    mDb.write([&](WriteTransaction& tx) { RelaySteps::stampRelaySeq(tx, seq, editId); });
}

void EditLogStore::markPageRelayed(const std::vector<RelayEdit>& page) {
    if (page.empty()) {
        return;
    }
    mDb.write([&](WriteTransaction& tx) {
        for (const auto& entry : page) {
            RelaySteps::stampRelaySeq(tx, entry.seq, entry.edit.id);
        }
    });
}

RelayApplyResult EditLogStore::applyRelayPage(const std::vector<RelayEdit>& page,
                                              const std::string& ownDeviceId, int64_t appliedAt) {
    if (!page.empty()) {
        try {
            // This commits on its own, so if the write below rolls back, edits stamped here keep
            // their numbers and pendingRelayPage does not offer them again.
            markPageRelayed(page);
        } catch (const std::exception&) {
            // The duplicate path of the page below stamps the same rows.
            logCaught("EditLogStore", "pre-stamping a relay page failed");
        }
    }
    try {
        return mDb.write([&](WriteTransaction& tx) {
            return RelaySteps::applyPage(tx, page, ownDeviceId, appliedAt);
        });
    } catch (const std::exception& error) {
        int64_t cursor = 0;
        try {
            cursor = relayCursor();
        } catch (const std::exception&) {
            // The line below names the page's failure; the cursor it gives is then 0.
            cursor = 0;
        }
        log("EditLogStore", "relay page after " + std::to_string(cursor) +
                                " failed, nothing applied: " + error.what());
        // The failed write rolled back whole, so no id is reported and the cursor stays where it
        // stood before the page.
        return {.appliedIds = {}, .cursor = cursor, .gap = true, .writeFailed = true};
    }
}

std::vector<LibraryEdit> EditLogStore::pendingRelayPage(int64_t limit) {
    const auto pending =
        mDb.read([&](ReadTransaction& tx) { return RelaySteps::pendingEdits(tx, limit); });
    const auto artFolder = LibraryPaths::artDirectory();
    std::vector<LibraryEdit> page;
    page.reserve(pending.size());
    // Both carry over from edit to edit, which makes the art budget one for the page; an edit is
    // added whatever they say.
    size_t used = 0;
    bool exhausted = false;
    for (const auto& edit : pending) {
        page.push_back(RelaySteps::budgetedOutgoingEdit(edit, artFolder, used, exhausted));
    }
    return page;
}

} // namespace vorrata
