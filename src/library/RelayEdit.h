#pragma once

#include "library/LibraryEdit.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * One entry of the account relay: an edit with the sequence number the relay gave it and the
 * device that sent it. A plain value; any thread.
 */
struct RelayEdit {
    int64_t seq = 0;
    /** Empty when the relay named no sender. */
    std::string fromDeviceId;
    LibraryEdit edit;

    bool operator==(const RelayEdit&) const = default;
};

/** {"seq", "fromDeviceId", "edit"}, every key always written. Any thread. */
[[nodiscard]] nlohmann::ordered_json toJson(const RelayEdit& entry);

/**
 * Reads one relay entry. The edit never makes the entry unreadable: when it is missing, null
 * or malformed the entry keeps its place in the sequence with a placeholder edit (id
 * "malformed:" + seq, the sender as device, at 0, an Unknown change "malformed") that the merge
 * drops. Throws LibraryEditJsonError when "seq" is not a 64-bit integer or "fromDeviceId" is
 * neither a string nor null. Any thread.
 */
[[nodiscard]] RelayEdit relayEditFromJson(const nlohmann::json& json);

/** parseEditJsonText, then relayEditFromJson. Throws LibraryEditJsonError. Any thread. */
[[nodiscard]] RelayEdit relayEditFromJsonText(std::string_view text);

} // namespace vorrata
