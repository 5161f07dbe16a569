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
 * A query is a pass over the entries in rank order (fewer characters first, then folded
 * name, then item order), which is how the hits of one word position rank; a pass can stop
 * once the first word position has enough hits. The data it reads is packed apart from the
 * items, in rank order: per entry summaries of its words' first bytes and a small record,
 * per word its place in one shared text buffer plus its first four bytes, which settle most
 * prefix tests on their own, and the words and their text follow the entries' order, so a
 * pass reads forward through memory. The entries holding a word that begins with given
 * first two or three bytes are listed (by a hash of those bytes): a pass visits only the
 * entries of the shortest list a query word names, instead of every entry, and once the
 * hits met fill the results up to some word position, only entries that could still rank
 * above them are matched word by word.
 * The items stay in the vector they were handed over in.
 */
class SearchIndex {
public:
    /** True when no item can be found. */
    [[nodiscard]] bool isEmpty() const noexcept { return mEntries.empty(); }
    /** Number of entries (items with at least one name word), in item order. */
    [[nodiscard]] size_t size() const noexcept { return mEntries.size(); }

    /** The item of entry `i` (0 ≤ i < size()). */
    [[nodiscard]] const SearchItem& item(size_t i) const {
        return mItems[mEntries[mFacts[i].rank].item];
    }
    /** The words of the folded name of entry `i`, in order; never empty. */
    [[nodiscard]] std::vector<std::string_view> nameWords(size_t i) const;
    /** The words of the folded secondary text of entry `i`; empty without one. */
    [[nodiscard]] std::vector<std::string_view> secondaryWords(size_t i) const;
    /** User-perceived characters of the name of entry `i` before folding. */
    [[nodiscard]] int64_t nameCount(size_t i) const { return mFacts[i].nameCount; }
    /** The folded name of entry `i`. */
    [[nodiscard]] std::string_view sortName(size_t i) const {
        return {mText.data() + mFacts[i].sortNameOffset, mFacts[i].sortNameLength};
    }

    /** Roughly the heap bytes the index holds, items included. */
    [[nodiscard]] size_t memoryBytes() const noexcept;

private:
    friend class SearchIndexBuilder;
    friend class SearchMatcher;

    // Where an entry's item and words are, in rank order.
    struct Entry {
        uint32_t item; // index in mItems
        uint32_t firstWord;
        uint32_t nameWordCount;
        uint32_t secondaryWordCount;
    };
    // The rest of an entry, in item order.
    struct Facts {
        uint32_t rank; // index in mEntries
        uint32_t nameCount;
        uint32_t sortNameOffset;
        uint32_t sortNameLength;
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
    [[nodiscard]] bool hasLongPrefix(uint32_t slot) const noexcept {
        return (mLongPrefixes[slot >> 6] >> (slot & 63) & 1) != 0;
    }

    std::vector<SearchItem> mItems; // as handed over, wordless ones included
    std::vector<Entry> mEntries;    // in rank order
    // Per entry, in rank order, one bit per first byte of its words: a query word whose bit
    // is missing begins no word. A pass that no list narrows reads this array alone to turn
    // most entries away.
    std::vector<uint64_t> mFirstByteBits;
    // Per entry, in rank order, the same for the first two, three and four bytes of its
    // words (two bits each), beside the first bytes again: a pass along a list reads one
    // record per entry it visits.
    struct Summary {
        uint64_t byteBits;
        uint64_t pairBits;
        uint64_t tripleBits;
        uint64_t quadBits;
    };
    std::vector<Summary> mSummaries;
    // One bit per hash of every word's prefixes of five to eight bytes: a query word whose
    // bit is clear begins no word.
    std::vector<uint64_t> mLongPrefixes;
    // The entries (ranks, ascending) holding a word that begins with given bytes: list k is
    // mListed[mListStarts[k] .. mListStarts[k + 1]), in which an entry stands once per such
    // word. The first lists are those of hashes of the first two bytes; the others of hashes
    // of the first three.
    std::vector<uint32_t> mListStarts;
    std::vector<uint32_t> mListed;
    std::vector<Facts> mFacts; // in item order
    std::vector<Word> mWords;  // in rank order of their entries
    std::string mText;         // folded names and secondary texts, in rank order
};

} // namespace vorrata
