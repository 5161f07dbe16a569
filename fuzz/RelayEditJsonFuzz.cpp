// Relay entries, alone or as a page, and the cursor run taken from a page.
#include "EditFuzzChecks.h"

#include "library/RelayEdit.h"
#include "library/RelayEditCursor.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace vorrata;

// Decodes one entry, exercises its edit and checks that the written form reads back. A
// LibraryEditJsonError is not caught here, so it ends the whole input in the entry point.
RelayEdit checkEntry(const nlohmann::json& value) {
    auto entry = relayEditFromJson(value);
    fuzz::exercise(entry.edit);
    const auto again = relayEditFromJsonText(toJson(entry).dump());
    fuzz::require(again.seq == entry.seq && again.fromDeviceId == entry.fromDeviceId);
    if (fuzz::rereadsAsWritten(entry.edit)) {
        fuzz::require(again == entry);
    } else {
        // An edit whose written form no longer reads comes back under a substitute id made from
        // its sequence number, so seq 7 gives "malformed:7".
        fuzz::require(again.edit.id == "malformed:" + std::to_string(entry.seq));
    }
    return entry;
}

// Entries chosen for applying must follow the cursor without a gap or repeat: from cursor 4, the
// run 5, 6 passes, while 6 alone or 5, 5 aborts.
void checkRun(int64_t cursor, const std::vector<RelayEdit>& page) {
    const auto result = RelayEditCursor::advance(cursor, page);
    int64_t expected = cursor;
    for (const auto& entry : result.apply) {
        // The maximum is ruled out first because expected + 1 would otherwise overflow a signed
        // integer.
        fuzz::require(expected < std::numeric_limits<int64_t>::max() && entry.seq == expected + 1);
        expected = entry.seq;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto value = parseEditJsonText(text);
        if (!value.is_array()) {
            checkEntry(value);
            return 0;
        }
        std::vector<RelayEdit> page;
        for (const auto& element : value) {
            page.push_back(checkEntry(element));
        }
        for (int64_t cursor : {int64_t{0}, std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min()}) {
            checkRun(cursor, page);
        }
        // A cursor just before and at each of the first entries covers runs, holes and repeats.
        for (size_t i = 0; i < page.size() && i < 8; ++i) {
            const auto& entry = page[i];
            checkRun(entry.seq, page);
            // The comparison subtracts 1, or 0 when seq is already the minimum, so the cursor
            // cannot underflow.
            checkRun(entry.seq - (entry.seq > std::numeric_limits<int64_t>::min()), page);
        }
    } catch (const LibraryEditJsonError&) {
    }
    return 0;
}
