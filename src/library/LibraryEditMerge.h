#pragma once

#include "library/LibraryEdit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorrata {

/**
 * Judges one incoming edit against what the edit log already holds. Edits arrive from the app,
 * from paired phones and from the account relay, in any order and more than once; of the edits
 * with one conflict key (LibraryEdit::key) only the newest counts. Pure; any thread.
 */
namespace LibraryEditMerge {

/** The device id of every edit made on this computer. */
inline constexpr std::string_view kDesktopDeviceId = "mac";

enum class Decision {
    /** Carry the change out and record the edit. */
    Apply,
    /** An edit with this id is already recorded. */
    Duplicate,
    /** A newer edit of the same key is recorded. */
    Superseded,
    /** Not acceptable: unknown kind, missing song or playlist, or not allowed for its device. */
    Dropped,
};

/** The time and id of a recorded edit. */
struct Stamp {
    int64_t at = 0;
    std::string id;
    bool operator==(const Stamp&) const = default;
};

/**
 * What the edit log knows about one incoming edit. Fields that do not concern the edit's kind
 * are ignored; the defaults are the values the log starts from before reading.
 */
struct Context {
    /** An edit with the incoming edit's id is already recorded. */
    bool alreadyApplied = false;
    /** The newest recorded edit with the same conflict key. */
    std::optional<Stamp> latest = std::nullopt;
    bool playlistExists = true;
    /** The log holds a deletePlaylistForever of the playlist the change names. */
    bool playlistDeletedForever = false;
    bool songExists = true;
    /** The song, playlist, artist or album a sync-target change names exists. */
    bool targetExists = true;
    /** The device whose sync settings the change concerns is registered. */
    bool deviceKnown = true;
    /** That device may choose its own sync selection. */
    bool deviceMayChoose = true;

    bool operator==(const Context&) const = default;
};

/**
 * True when `edit` is newer than `stamp`: a greater `at`, or an equal `at` and a greater id
 * by UTF-8 byte order (the order of SQLite's default text comparison). Never throws.
 */
[[nodiscard]] bool isNewer(const LibraryEdit& edit, const Stamp& stamp) noexcept;

/**
 * Duplicate when the id is already recorded; else Dropped when the kind's conditions fail
 * (automatic playlists, deleted playlists, missing songs or targets, the device rule, the
 * conversion bit rates; Unknown always); else Apply when no recorded edit of the key is newer,
 * Superseded otherwise. Never throws.
 */
[[nodiscard]] Decision decide(const LibraryEdit& edit, const Context& context) noexcept;

/**
 * How far past its arrival an edit from a phone or the relay may be stamped and keep its time:
 * the clocks of two machines are a few seconds apart.
 */
inline constexpr int64_t kClockSkewMs = 5'000;

/** An edit with the decision taken on it. */
struct Ruling {
    LibraryEdit edit;
    Decision decision = Decision::Dropped;
    bool operator==(const Ruling&) const = default;
};

/**
 * `decide` for an edit that does not come from the relay, with the re-stamp of desktop edits:
 * an edit made on this computer that loses only on its author's clock is re-stamped one
 * millisecond after the newest recorded edit of its key and decided again, so the ruling's
 * edit is the copy to apply and record. When that time cannot be formed (the recorded edit is
 * at the largest 64-bit time) the edit stays Superseded. Never throws but for memory.
 */
[[nodiscard]] Ruling decideWithRestamp(const LibraryEdit& edit, const Context& context);

/**
 * The rulings on the edits of one upload from a phone, or of one page from the relay, judged
 * in the order they came. A device sends its edits in the order it made them, so what it did
 * later counts as later whatever its clock says:
 * - an edit stamped more than kClockSkewMs past its arrival is taken as made when it arrived,
 *   so a clock set ahead does not make it win over every later edit, and as made after every
 *   edit of its key recorded before it (stamped one millisecond after the newest when that is
 *   not earlier than the arrival), so two such edits of one batch keep their order;
 * - an edit that would lose only to an edit of its own device applied earlier in the batch is
 *   stamped one millisecond after that one.
 * Edits of other devices, and those recorded before the batch, are judged by their stamps
 * alone. A time that cannot be formed (past the largest 64-bit one) leaves the edit
 * Superseded. Any thread, one at a time.
 */
class ArrivalOrder {
public:
    /** For a batch that arrived at `receivedAt` (ms since 1970). */
    explicit ArrivalOrder(int64_t receivedAt) noexcept : mReceivedAt(receivedAt) {}

    /**
     * The ruling on `edit`, the batch's next, with `context` read for it: the copy to apply and
     * record, with the time it is judged by. Never throws but for memory.
     */
    [[nodiscard]] Ruling decide(const LibraryEdit& edit, const Context& context) const;

    /** Notes that the ruling's edit was applied, so the batch's later edits follow it. */
    void applied(const Ruling& ruling);

private:
    int64_t mReceivedAt;
    /** The devices of the batch, and of each edit applied so far (by id) its device's index. */
    std::vector<std::string> mDevices;
    std::unordered_map<std::string, size_t> mApplied;
};

} // namespace LibraryEditMerge

} // namespace vorrata
