#pragma once

#include "database/PendingEdit.h"
#include "database/RelayEditStore.h"
#include "library/LibraryEdit.h"
#include "library/RelayEdit.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * The edit relay's steps. Outgoing: pages of logged edits that have no relay sequence number
 * yet (relaySeq NULL), completed with song details and small album thumbnails within an art
 * budget per page. Incoming: pages of relayed edits applied after the cursor kept in
 * sync_state; this computer's own edits coming back only get their sequence number. The
 * database steps run inside the caller's transaction and throw SqliteError unchanged.
 */
namespace RelaySteps {

/** The sync_state key of the relay cursor. */
inline constexpr std::string_view kRelayCursorKey = "relay_edit_cursor";
/** Bytes of Base64 art text one outgoing page may carry: 2 MiB. */
inline constexpr size_t kRelayArtBudget = 0x200000;

/** The stored cursor; 0 when missing or not a decimal 64-bit number. */
[[nodiscard]] int64_t storedCursor(Transaction& tx);

/** Gives the pending edit `editId` the relay's number `seq`; a numbered edit keeps its own. */
void stampRelaySeq(WriteTransaction& tx, int64_t seq, const std::string& editId);

/**
 * Applies the entries of the page that follow the stored cursor, and moves the cursor past the
 * last of them. See RelayEditStore::applyRelayPage.
 */
[[nodiscard]] RelayApplyResult applyPage(WriteTransaction& tx, const std::vector<RelayEdit>& page,
                                         const std::string& ownDeviceId, int64_t appliedAt);

/** Up to `limit` decodable pending edits (a negative limit: all), inside the caller's read. */
[[nodiscard]] std::vector<PendingEdit> pendingEdits(Transaction& tx, int64_t limit);
/** The pending form of one stored body; absent when the body does not decode. */
[[nodiscard]] std::optional<PendingEdit> pendingEdit(const std::string& body, Transaction& tx);
/** Details of the songs that have rows (complete ones), by id. */
[[nodiscard]] std::map<std::string, SongDetails>
songDetails(Transaction& tx, const std::vector<std::string>& songIds);
/** The albums whose art went out with the last relayed list edit of conflict key `key`. */
[[nodiscard]] std::set<std::string> albumsAlreadyRelayed(Transaction& tx, const std::string& key);
/** The outgoing form of a pending edit; thumbnails from `artFolder` only when `withArt`. */
[[nodiscard]] LibraryEdit outgoingEdit(const PendingEdit& pending,
                                       const std::filesystem::path& artFolder, bool withArt);
/**
 * outgoingEdit within the page's art budget: `used` bytes so far; once an edit would pass the
 * budget, it and every later edit of the page (`exhausted`) go without art.
 */
[[nodiscard]] LibraryEdit budgetedOutgoingEdit(const PendingEdit& pending,
                                               const std::filesystem::path& artFolder, size_t& used,
                                               bool& exhausted);
/** Bytes of Base64 art text an edit carries. Never throws. */
[[nodiscard]] size_t artSize(const LibraryEdit& edit) noexcept;

} // namespace RelaySteps
} // namespace vorrata
