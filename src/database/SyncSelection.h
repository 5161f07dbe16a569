#pragma once

#include "database/DeviceRecord.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * A phone's sync scope as the phone is told it, inside the catalog and the manifest:
 * {"wholeLibrary": bool, "targets": [{"kind": text, "id": text}, ...]}.
 */
struct SyncSelection {
    /** One chosen playlist, album, artist or song. */
    struct Target {
        /** The stored text of the target's SyncTargetType ("PLAYLIST", "ALBUM" ...). */
        std::string kind;
        std::string id;

        bool operator==(const Target&) const = default;
    };

    bool wholeLibrary = false;
    std::vector<Target> targets;

    bool operator==(const SyncSelection&) const = default;

    /**
     * The selection that `rows` describe: the whole library when any row says so, and every
     * other row as a target, sorted by kind and then id (byte order, which is code point
     * order for UTF-8). Duplicate rows stay duplicates. Never throws but bad_alloc.
     */
    [[nodiscard]] static SyncSelection fromRows(const std::vector<SyncConfigRow>& rows);

    /** The JSON text, keys in the order above. Never throws but bad_alloc. */
    [[nodiscard]] std::string toJson() const;

    /**
     * Reads the JSON text. All four keys are required with their kinds (boolean, array,
     * text, text); other keys are ignored. Absent for anything else. Never throws but
     * bad_alloc.
     */
    [[nodiscard]] static std::optional<SyncSelection> fromJson(std::string_view text);
};

} // namespace vorrata

template <> struct std::hash<vorrata::SyncSelection::Target> {
    size_t operator()(const vorrata::SyncSelection::Target& target) const noexcept {
        const std::hash<std::string> text;
        return text(target.kind) * 31 + text(target.id);
    }
};
