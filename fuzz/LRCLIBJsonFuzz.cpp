#include "lyrics_text/LyricsJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Service records (one and an array) and device payloads from the same bytes. Whatever decodes
// must survive a round through the payload encoding unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto record = vorrata::LyricsJson::decodeRecord(text)) {
        const auto payload = vorrata::lyricsPayload(*record);
        if (vorrata::LyricsJson::decodePayload(vorrata::LyricsJson::encode(payload)) != payload) {
            std::abort();
        }
    }
    if (const auto records = vorrata::LyricsJson::decodeRecords(text)) {
        for (const auto& record : *records) {
            (void)vorrata::lyricsPayload(record);
        }
    }
    if (const auto payload = vorrata::LyricsJson::decodePayload(text)) {
        if (vorrata::LyricsJson::decodePayload(vorrata::LyricsJson::encode(*payload)) != payload) {
            std::abort();
        }
    }
    return 0;
}
