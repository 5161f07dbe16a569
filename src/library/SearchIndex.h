#pragma once

#include "library/SearchItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The prepared form of a list of search items: each item's folded name and secondary text
 * cut into words at white space. Built once by LibrarySearch::entries and never changed;
 * a changed list needs a new index. Read-only use from any number of threads.
 *
 * The words of all entries live in one text buffer, so a query streams through memory
 * instead of chasing a string per word.
 */
class SearchIndex {
public:
    struct Entry {
        SearchItem item;
        int64_t nameCount = 0; // user-perceived characters of the name before folding
        std::string sortName;  // the folded name
        uint32_t firstWord = 0;
        uint32_t nameWordCount = 0; // never 0
        uint32_t secondaryWordCount = 0;
    };

    [[nodiscard]] bool isEmpty() const noexcept { return mEntries.empty(); }
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return mEntries; }

    /** The words of the folded name of `entry`, in order. */
    [[nodiscard]] std::vector<std::string_view> nameWords(const Entry& entry) const;
    /** The words of the folded secondary text of `entry`; empty without one. */
    [[nodiscard]] std::vector<std::string_view> secondaryWords(const Entry& entry) const;

    /** Roughly the heap bytes the index holds, items included. */
    [[nodiscard]] size_t memoryBytes() const noexcept;

private:
    friend class SearchIndexBuilder;
    friend class SearchMatcher;

    struct Word {
        uint32_t offset;
        uint32_t length;
    };

    [[nodiscard]] std::string_view word(uint32_t index) const noexcept {
        return {mText.data() + mWords[index].offset, mWords[index].length};
    }

    std::vector<Entry> mEntries;
    std::vector<Word> mWords;
    std::string mText;
};

} // namespace vorrata
