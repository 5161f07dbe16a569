/*
 * Folds the input and checks that the result is valid UTF-8 and unchanged by a second fold. It
 * then searches for the text among a single song titled with that same text, which must be found
 * whenever the index has entries for it.
 */
#include "base/UnicodeText.h"
#include "library/LibrarySearch.h"
#include "library/SearchFolding.h"
#include "library/Track.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folded = vorrata::SearchFolding::fold(text);
    if (!vorrata::isValidUtf8(folded) || vorrata::SearchFolding::fold(folded) != folded) {
        std::abort(); // folding yields valid text and is idempotent
    }
    (void)vorrata::Track::sortKey(text);
    (void)vorrata::graphemeCount(text);
    // A name is found by its own folded first word.
    const auto results = vorrata::LibrarySearch::searchItems(
        text, {vorrata::SearchItem{"1", vorrata::SearchItemType::Song, text, {}, {}, text}});
    const auto index = vorrata::LibrarySearch::entries(
        {vorrata::SearchItem{"1", vorrata::SearchItemType::Song, text, {}, {}, {}}});
    // Text that leaves no index entries has nothing to match, so its result count is not checked.
    if (!index.isEmpty() && results.size() != 1) {
        std::abort();
    }
    return 0;
}
