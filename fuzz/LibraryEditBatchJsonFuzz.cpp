// The body of a phone's edit upload, and the receipt the phone reads back.
#include "EditFuzzChecks.h"

#include "base/BoundedJson.h"
#include "base/JsonValueCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorrata;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The count an upload gets as it arrives agrees with the tree the parser would build:
    // within a budget whenever the parser is, past it whenever the parser stops for it. (The
    // parser takes a NUL byte for the end of the text; the count reads on, and is stricter.)
    if (text.find('\0') == std::string_view::npos) {
        constexpr size_t kBudget = 64;
        JsonRefusal why = JsonRefusal::None;
        (void)parseJsonBounded(text, JsonBounds{kBudget, SIZE_MAX, kBudget}, &why);
        JsonValueCounter counter(kBudget, kBudget);
        counter.feed(text);
        fuzz::require(why != JsonRefusal::None || !counter.exceeded());
        fuzz::require(why != JsonRefusal::TooLarge || counter.exceeded());
    }
    try {
        const auto batch = libraryEditBatchFromJsonText(text);
        for (const auto& edit : batch.edits) {
            fuzz::checkEditRoundTrip(edit);
        }
        const auto written = toJsonText(batch);
        try {
            fuzz::require(libraryEditBatchFromJsonText(written) == batch);
        } catch (const LibraryEditJsonError&) {
            fuzz::require(
                !std::all_of(batch.edits.begin(), batch.edits.end(), fuzz::rereadsAsWritten));
        }
    } catch (const LibraryEditJsonError&) {
    }
    try {
        const auto receipt = libraryEditReceiptFromJsonText(text);
        fuzz::require(libraryEditReceiptFromJsonText(toJsonText(receipt)) == receipt);
    } catch (const LibraryEditJsonError&) {
    }
    return 0;
}
