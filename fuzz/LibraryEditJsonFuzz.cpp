// The edit decoder: stored log bodies, relay payloads and phone uploads all pass through it.
#include "EditFuzzChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorrata;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        fuzz::checkEditRoundTrip(libraryEditFromJsonText(text));
    } catch (const LibraryEditJsonError&) {
    }
    return 0;
}
