// Sync relay frames: every frame either reads as a message that writes back to an equal one,
// or fails with the sync decode error and nothing else.
#include "EditFuzzChecks.h"

#include "sync/SyncDecodeError.h"
#include "sync/SyncMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorrata;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto message = decodeSyncMessage(text);
        // Edits that do not reread as written (unknown kinds keep only their name) are checked
        // by the edit targets; the rest of the message must survive the round trip.
        bool exact = true;
        if (const auto* push = message.as<SyncMessage::PushEdits>()) {
            for (const auto& edit : push->edits) {
                exact = exact && fuzz::rereadsAsWritten(edit);
            }
        }
        if (const auto* relayed = message.as<SyncMessage::EditsSync>()) {
            for (const auto& entry : relayed->edits) {
                exact = exact && fuzz::rereadsAsWritten(entry.edit);
            }
        }
        const auto again = decodeSyncMessage(encodeSyncMessage(message));
        fuzz::require(again.typeName() == message.typeName());
        if (exact) {
            fuzz::require(again == message);
        }
    } catch (const SyncDecodeError&) {
    }
    return 0;
}
