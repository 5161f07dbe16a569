#pragma once

#include "library/LibraryEdit.h"
#include "library/RelayEdit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorrata {

/** What applying one page of relayed edits did. A plain value; any thread. */
struct RelayApplyResult {
    /** Ids of the relayed edits that changed the library, in sequence order. */
    std::vector<std::string> appliedIds;
    /** The relay cursor after the call. */
    int64_t cursor = 0;
    /** The page did not continue the cursor without a hole: ask the relay again. */
    bool gap = false;
    /** The page's write failed; nothing of it was applied. */
    bool writeFailed = false;

    bool operator==(const RelayApplyResult&) const = default;
};

/**
 * The edit log as the sync coordinator sees it: local edits still to be pushed to the account
 * relay, and the application of relayed pages after the stored cursor. The library's
 * EditLogStore implements it; every call blocks, so the coordinator makes them off the main
 * thread.
 */
class RelayEditStore {
public:
    virtual ~RelayEditStore() = default;

    /**
     * Up to `limit` local edits the relay has not carried yet, oldest first, each with the song
     * details and small album art a receiver needs. Throws on database errors.
     */
    [[nodiscard]] virtual std::vector<LibraryEdit> pendingRelayPage(int64_t limit) = 0;

    /** The sequence number of the last relayed edit taken; 0 when none. Throws on error. */
    [[nodiscard]] virtual int64_t relayCursor() = 0;

    /**
     * Applies the part of `page` that follows the cursor, by the merge rules, and stores the new
     * cursor. `ownDeviceId` is the id this computer uses towards the relay; `appliedAt` is the
     * current time in milliseconds. Never throws: a failed write is reported in the result.
     */
    [[nodiscard]] virtual RelayApplyResult applyRelayPage(const std::vector<RelayEdit>& page,
                                                          const std::string& ownDeviceId,
                                                          int64_t appliedAt) = 0;

protected:
    RelayEditStore() = default;
    RelayEditStore(const RelayEditStore&) = default;
    RelayEditStore& operator=(const RelayEditStore&) = default;
};

} // namespace vorrata
