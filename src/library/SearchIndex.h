#pragma once

#include "library/SearchItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The prepared form of a list of search items: for each item that has a name word, its
 * folded name and secondary text cut into words at white space, and the number of
 * characters of its name. Built once by LibrarySearch::entries and never changed; a
 * changed list needs a new index. Read-only use from any number of threads.
 *
 * A query is a linear pass over every entry, so the data it reads is packed apart from
 * the items: per entry a small record with a summary of its words' first bytes, per word
 * its place in one shared text buffer plus its first four bytes, which settle most
 * prefix tests on their own. The items stay in the vector they were handed over in.
 */
class SearchIndex {
public:
    /** True when no item can be found. */
    [[nodiscard]] bool isEmpty() const noexcept { return mEntries.empty(); }
    /** Number of entries (items with at least one name word), in item order. */
    [[nodiscard]] size_t size() const noexcept { return mEntries.size(); }

    /** The item of entry `i` (0 ≤ i < size()). */
    [[nodiscard]] const SearchItem& item(size_t i) const { return mItems[mEntries[i].item]; }
    /** The words of the folded name of entry `i`, in order; never empty. */
    [[nodiscard]] std::vector<std::string_view> nameWords(size_t i) const;
    /** The words of the folded secondary text of entry `i`; empty without one. */
    [[nodiscard]] std::vector<std::string_view> secondaryWords(size_t i) const;
    /** User-perceived characters of the name of entry `i` before folding. */
    [[nodiscard]] int64_t nameCount(size_t i) const { return mEntries[i].nameCount; }
    /** The folded name of entry `i`. */
    [[nodiscard]] std::string_view sortName(size_t i) const {
        return {mText.data() + mEntries[i].sortNameOffset, mEntries[i].sortNameLength};
    }

    /** Roughly the heap bytes the index holds, items included. */
    [[nodiscard]] size_t memoryBytes() const noexcept;

private:
    friend class SearchIndexBuilder;
    friend class SearchMatcher;

    struct Entry {
        // One bit per first byte, per first two and per first three bytes of the entry's
        // words: a query word whose bit is missing begins no word, and most entries end
        // there without a look at their words.
        uint64_t firstByteBits;
        uint64_t firstPairBits;
        uint64_t firstTripleBits;
        uint64_t sortPrefix; // the first eight bytes of the folded name, big-endian
        uint32_t item;       // index in mItems
        uint32_t nameCount;
        uint32_t sortNameOffset;
        uint32_t sortNameLength;
        uint32_t firstWord;
        uint32_t nameWordCount;
        uint32_t secondaryWordCount;
    };
    struct Word {
        uint32_t offset;
        uint32_t length;
        uint32_t head; // the first (up to) four bytes, little-endian, zero-padded
    };

    [[nodiscard]] std::string_view word(uint32_t index) const noexcept {
        return {mText.data() + mWords[index].offset, mWords[index].length};
    }
    [[nodiscard]] std::vector<std::string_view> words(uint32_t first, uint32_t count) const;

    std::vector<SearchItem> mItems; // as handed over, wordless ones included
    std::vector<Entry> mEntries;
    std::vector<Word> mWords;
    std::string mText; // folded names and secondary texts, one after the other
};

} // namespace vorrata
