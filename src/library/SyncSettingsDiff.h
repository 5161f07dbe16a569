#pragma once

#include "library/LibraryEdit.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

/**
 * Turns the difference between a phone's saved sync picks and the picks now on the device
 * settings screen into sync-setting changes, which are then applied like every other library
 * edit. Pure; any thread.
 */
namespace SyncSettingsDiff {

/** One chosen item; the same id under two kinds is two targets. */
struct Target {
    LibraryEdit::TargetKind kind = LibraryEdit::TargetKind::Song;
    std::string id;

    bool operator==(const Target&) const = default;
    /**
     * By the kind's wire name ("ALBUM" < "ARTIST" < "PLAYLIST" < "SONG"), then by id in code
     * point order. Never throws.
     */
    [[nodiscard]] bool operator<(const Target& other) const noexcept;
};

struct TargetHash {
    /** Combines the kind's wire name, then the id. */
    [[nodiscard]] size_t operator()(const Target& target) const noexcept;
};

/** A phone's sync scope as the settings screen holds it. */
struct Picks {
    bool wholeLibrary = false;
    std::unordered_set<Target, TargetHash> targets;

    bool operator==(const Picks&) const = default;
};

/**
 * The changes that take device `deviceId` from `old` to `now`: a setWholeLibrary first when
 * that flag changed, then one setSyncTarget per target removed (off) or added (on), all in
 * Target order. Targets do not depend on the whole-library flag. Never fails.
 */
[[nodiscard]] std::vector<LibraryEdit::Change> edits(std::string_view deviceId, const Picks& old,
                                                     const Picks& now);

} // namespace SyncSettingsDiff

} // namespace vorrata
