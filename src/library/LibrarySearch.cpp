#include "library/LibrarySearch.h"

#include "base/UnicodeText.h"
#include "library/SearchFolding.h"

#include <unicode/utf8.h>

#include <endian.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vorrata {

namespace {

constexpr int64_t kSecondaryOnly = std::numeric_limits<int64_t>::max();

bool isAsciiWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

/** Calls `visit(word)` for each white-space separated word of folded (valid UTF-8) text. */
template <typename Visit> void forEachWord(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t wordStart = -1;
    int32_t i = 0;
    while (i < length) {
        const int32_t at = i;
        bool space;
        if (bytes[i] < 0x80) {
            space = isAsciiWhiteSpace(bytes[i]);
            ++i;
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            space = c >= 0 && isWhiteSpace(static_cast<char32_t>(c));
        }
        if (space) {
            if (wordStart >= 0) {
                visit(text.substr(static_cast<size_t>(wordStart),
                                  static_cast<size_t>(at - wordStart)));
                wordStart = -1;
            }
        } else if (wordStart < 0) {
            wordStart = at;
        }
    }
    if (wordStart >= 0) {
        visit(text.substr(static_cast<size_t>(wordStart)));
    }
}

/** Whether folded (valid UTF-8) text holds a word, as forEachWord would find one. */
bool hasWord(std::string_view text) {
    bool found = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length && !found;) {
        if (bytes[i] < 0x80) {
            found = !isAsciiWhiteSpace(bytes[i]);
            ++i;
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            found = !(c >= 0 && isWhiteSpace(static_cast<char32_t>(c)));
        }
    }
    return found;
}

uint32_t headOf(std::string_view word) {
    if (word.size() >= 4) {
        uint32_t head;
        std::memcpy(&head, word.data(), 4);
        return le32toh(head);
    }
    uint32_t head = 0;
    for (size_t i = 0; i < word.size() && i < 4; ++i) {
        head |= static_cast<uint32_t>(static_cast<unsigned char>(word[i])) << (8 * i);
    }
    return head;
}

uint64_t sortPrefixOf(std::string_view name) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return prefix;
}

// Each takes a word's head (headOf), long enough for the prefix it summarises.
uint64_t firstByteBit(uint32_t head) {
    return uint64_t{1} << (head & 63);
}

// Two bits per prefix, taken from two parts of one product: an entry's ten or so words set
// about a third of the 64 bits, and a prefix none of them begins then passes for one of them
// about once in ten entries rather than once in three with one bit.
uint64_t twoBitsOf(uint64_t hash) {
    return uint64_t{1} << (hash >> 58) | uint64_t{1} << ((hash >> 52) & 63);
}

uint64_t firstPairBit(uint32_t head) {
    return twoBitsOf((head & 0xFFFFu) * 0x9E3779B97F4A7C15ULL);
}

uint64_t firstTripleBit(uint32_t head) {
    return twoBitsOf((head & 0xFFFFFFu) * 0xD6E8FEB86659FD93ULL);
}

uint64_t firstQuadBit(uint32_t head) {
    return twoBitsOf(uint64_t{head} * 0x9FB21C651E98DF25ULL);
}

// The longer prefixes the whole index holds, for a query word no word of the index begins:
// such a word has no hit, and the pass over every entry that its first bytes would still let
// through is spared.
constexpr size_t kShortestLongPrefix = 5;
constexpr size_t kLongestLongPrefix = 8;
constexpr unsigned kLongPrefixBitsLog2 = 21;

constexpr uint64_t kLongPrefixSeed = 0xCBF29CE484222325ULL;

uint64_t longPrefixStep(uint64_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL;
}

uint32_t longPrefixSlotOf(uint64_t hash) {
    return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> (64 - kLongPrefixBitsLog2));
}

uint32_t longPrefixSlot(std::string_view word) {
    uint64_t hash = kLongPrefixSeed;
    for (size_t i = 0; i < word.size() && i < kLongestLongPrefix; ++i) {
        hash = longPrefixStep(hash, word[i]);
    }
    return longPrefixSlotOf(hash);
}

// The lists of entries by the first bytes of their words: one for each of kPairLists hashes
// of the first two bytes, and one for each of kTripleLists hashes of the first three. A hash
// shared by two prefixes merges their lists, which only lets a pass visit a few entries more.
constexpr unsigned kPairListBitsLog2 = 15;
constexpr uint32_t kPairLists = 1u << kPairListBitsLog2;
constexpr unsigned kTripleListBitsLog2 = 16;
constexpr uint32_t kTripleLists = 1u << kTripleListBitsLog2;

// `head` holds a word's first (up to) four bytes, as Word::head does.
uint32_t pairListOf(uint32_t head) {
    return static_cast<uint32_t>(((head & 0xFFFFu) * 0xD6E8FEB86659FD93ULL) >>
                                 (64 - kPairListBitsLog2));
}

uint32_t tripleListOf(uint32_t head) {
    return kPairLists + static_cast<uint32_t>(((head & 0xFFFFFFu) * 0x9E3779B97F4A7C15ULL) >>
                                              (64 - kTripleListBitsLog2));
}

// Entries ahead of the one a pass along a list reads whose summaries, records and words are
// asked of memory before they are needed: a list's entries lie far apart.
constexpr size_t kAhead = 16;
constexpr size_t kWordsAhead = 8;

/** One folded query word, prepared for the packed prefix test. */
struct QueryWord {
    explicit QueryWord(std::string_view text)
        : text(text), head(headOf(text)),
          mask(text.size() >= 4 ? 0xFFFFFFFFu : (1u << (8 * text.size())) - 1),
          byteBit(firstByteBit(head)), pairBit(text.size() >= 2 ? firstPairBit(head) : 0),
          tripleBit(text.size() >= 3 ? firstTripleBit(head) : 0),
          quadBit(text.size() >= 4 ? firstQuadBit(head) : 0) {}

    std::string text;
    uint32_t head;
    uint32_t mask;
    uint64_t byteBit;
    uint64_t pairBit;   // 0 for a one-byte word
    uint64_t tripleBit; // 0 for a word of fewer than three bytes
    uint64_t quadBit;   // 0 for a word of fewer than four bytes
};

/**
 * Which hits a pass can still use, given those it has met: a later entry ranks behind every
 * hit met at its word position, so once the hits met at positions up to some p fill the
 * results, a later entry counts only at a position below p; and once the hits met fill them
 * at all, a later hit only of the secondary text does not count.
 */
struct Reach {
    int64_t namePositions = std::numeric_limits<int64_t>::max(); // positions below this count
    bool secondaryOnly = true;                                   // whether such hits count

    [[nodiscard]] bool exhausted() const { return namePositions == 0; }
};

} // namespace

class SearchMatcher {
public:
    /**
     * Calls `visit(matchedWordIndex, entry)` for every entry that all query words match, in
     * rank order, leaving out those `reach` (which `visit` updates) says cannot count, until
     * it is exhausted.
     */
    template <typename Visit>
    static void forEachHit(const SearchIndex& index, const std::vector<QueryWord>& queryWords,
                           const Reach& reach, Visit&& visit) {
        // Each word's byte bit is a single bit, so "every word's bits are there" is one test
        // per summary.
        SearchIndex::Summary needed{0, 0, 0, 0};
        for (const auto& query : queryWords) {
            needed.byteBits |= query.byteBit;
            needed.pairBits |= query.pairBit;
            needed.tripleBits |= query.tripleBit;
            needed.quadBits |= query.quadBit;
        }
        // Every hit holds a word that begins with each query word's first bytes, so it is
        // on the list of each query word of two bytes or more: the shortest one is walked.
        const uint32_t* listed = nullptr;
        size_t listLength = 0;
        for (const auto& query : queryWords) {
            if (query.text.size() < 2) {
                continue;
            }
            const uint32_t list =
                query.text.size() >= 3 ? tripleListOf(query.head) : pairListOf(query.head);
            const size_t length = index.mListStarts[list + 1] - index.mListStarts[list];
            if (listed == nullptr || length < listLength) {
                listed = index.mListed.data() + index.mListStarts[list];
                listLength = length;
            }
        }
        // The entries to look at lie far apart: each is asked of memory a few entries before
        // its summary is read, and its words a few before they are.
        std::array<uint32_t, kAhead> ring{};
        size_t taken = 0;
        size_t given = 0;
        const auto look = [&](uint32_t i) {
            const SearchIndex::Summary& summary = index.mSummaries[i];
            if ((summary.byteBits & needed.byteBits) != needed.byteBits ||
                (summary.pairBits & needed.pairBits) != needed.pairBits ||
                (summary.tripleBits & needed.tripleBits) != needed.tripleBits ||
                (summary.quadBits & needed.quadBits) != needed.quadBits) {
                return true;
            }
            const SearchIndex::Entry& entry = index.mEntries[i];
            const int64_t position = match(index, entry, queryWords, reach);
            if (position >= 0) {
                visit(position, entry);
            }
            return !reach.exhausted();
        };
        const auto give = [&](uint32_t i) {
            __builtin_prefetch(&index.mSummaries[i]);
            __builtin_prefetch(&index.mEntries[i]);
            if (given >= kWordsAhead) {
                const uint32_t soon = ring[(given - kWordsAhead) % kAhead];
                __builtin_prefetch(&index.mWords[index.mEntries[soon].firstWord]);
            }
            ring[given++ % kAhead] = i;
            return given - taken < kAhead || look(ring[taken++ % kAhead]);
        };
        if (listed == nullptr) {
            // Words of one byte each: the first-byte summaries turn most entries away.
            for (size_t i = 0; i < index.mFirstByteBits.size(); ++i) {
                if ((index.mFirstByteBits[i] & needed.byteBits) == needed.byteBits &&
                    !give(static_cast<uint32_t>(i))) {
                    return;
                }
            }
        } else {
            for (size_t k = 0; k < listLength; ++k) {
                if ((k == 0 || listed[k] != listed[k - 1]) && !give(listed[k])) {
                    return;
                }
            }
        }
        while (taken < given) {
            if (!look(ring[taken++ % kAhead])) {
                return;
            }
        }
    }

    /**
     * The best `wanted` hits, ranked by word position, then by the index's rank order, in
     * which the pass meets them: one list per position in meeting order is already sorted,
     * and once the hits met at positions up to p number `wanted`, no later entry at p or
     * beyond can rank (at position 0, none at all).
     */
    static std::vector<SearchResult> best(const SearchIndex& index,
                                          const std::vector<QueryWord>& queryWords, size_t wanted) {
        for (const auto& query : queryWords) {
            if (query.text.size() >= kShortestLongPrefix &&
                !index.hasLongPrefix(longPrefixSlot(query.text))) {
                return {};
            }
        }
        std::vector<std::vector<const SearchIndex::Entry*>> byPosition;
        std::vector<const SearchIndex::Entry*> secondaryOnly;
        Reach reach;
        forEachHit(index, queryWords, reach,
                   [&](int64_t position, const SearchIndex::Entry& entry) {
                       if (position == kSecondaryOnly) {
                           secondaryOnly.push_back(&entry);
                       } else {
                           const auto at = static_cast<size_t>(position);
                           if (at >= byPosition.size()) {
                               byPosition.resize(at + 1);
                           }
                           byPosition[at].push_back(&entry);
                       }
                       size_t met = 0;
                       for (size_t at = 0; at < byPosition.size(); ++at) {
                           met += byPosition[at].size();
                           if (met >= wanted) {
                               reach.namePositions = static_cast<int64_t>(at);
                               reach.secondaryOnly = false;
                               return;
                           }
                       }
                       reach.secondaryOnly = met + secondaryOnly.size() < wanted;
                   });

        std::vector<std::pair<const SearchItem*, int64_t>> chosen;
        chosen.reserve(wanted);
        const auto take = [&](const std::vector<const SearchIndex::Entry*>& hits,
                              int64_t position) {
            for (size_t i = 0; i < hits.size() && chosen.size() < wanted; ++i) {
                chosen.emplace_back(&index.mItems[hits[i]->item], position);
            }
        };
        for (size_t position = 0; position < byPosition.size(); ++position) {
            take(byPosition[position], static_cast<int64_t>(position));
        }
        take(secondaryOnly, kSecondaryOnly);
        // The hits' items lie anywhere in memory, and their texts elsewhere again: all of them
        // are asked for at once, the items first, before any is copied.
        for (const auto& [item, position] : chosen) {
            for (size_t line = 0; line < sizeof(SearchItem); line += 64) {
                __builtin_prefetch(reinterpret_cast<const char*>(item) + line);
            }
        }
        for (const auto& [item, position] : chosen) {
            __builtin_prefetch(item->id.data());
            __builtin_prefetch(item->name.data());
            for (const auto* text : {&item->subtitle, &item->artPath, &item->secondary}) {
                if (*text) {
                    __builtin_prefetch((*text)->data());
                }
            }
        }
        std::vector<SearchResult> results;
        results.reserve(chosen.size());
        for (const auto& [item, position] : chosen) {
            results.push_back({*item, position});
        }
        return results;
    }

    /**
     * The entry's matchedWordIndex, or -1 when some query word begins no word or the position
     * is one `reach` leaves out. Looks at the words only: the caller has checked the summaries.
     */
    static int64_t match(const SearchIndex& index, const SearchIndex::Entry& entry,
                         const std::vector<QueryWord>& queryWords, const Reach& reach) {
        if (!reach.secondaryOnly) {
            // Only a hit at a name position `reach` leaves in counts: one of the name words
            // there must begin with a query word. Most entries fail this on their first word.
            const uint32_t counted =
                static_cast<uint32_t>(std::min<int64_t>(entry.nameWordCount, reach.namePositions));
            bool any = false;
            for (uint32_t w = entry.firstWord; w < entry.firstWord + counted && !any; ++w) {
                for (const auto& query : queryWords) {
                    if (begins(index, w, query)) {
                        any = true;
                        break;
                    }
                }
            }
            if (!any) {
                return -1;
            }
        }
        int64_t best = kSecondaryOnly;
        bool secondaryOnly = false;
        const uint32_t nameEnd = entry.firstWord + entry.nameWordCount;
        const uint32_t secondaryEnd = nameEnd + entry.secondaryWordCount;
        for (const auto& query : queryWords) {
            bool matched = false;
            for (uint32_t w = entry.firstWord; w < nameEnd; ++w) {
                if (begins(index, w, query)) {
                    best = std::min<int64_t>(best, w - entry.firstWord);
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
            if (!reach.secondaryOnly) {
                return -1; // a hit of the secondary text, which no longer counts
            }
            for (uint32_t w = nameEnd; w < secondaryEnd; ++w) {
                if (begins(index, w, query)) {
                    secondaryOnly = true;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                return -1;
            }
        }
        if (secondaryOnly) {
            return kSecondaryOnly;
        }
        return best < reach.namePositions ? best : -1;
    }

private:
    static bool begins(const SearchIndex& index, uint32_t w, const QueryWord& query) {
        const SearchIndex::Word& word = index.mWords[w];
        if (word.length < query.text.size() || (word.head & query.mask) != query.head) {
            return false;
        }
        return query.text.size() <= 4 ||
               std::memcmp(index.mText.data() + word.offset + 4, query.text.data() + 4,
                           query.text.size() - 4) == 0;
    }
};

class SearchIndexBuilder {
public:
    static SearchIndex build(std::vector<SearchItem> items) {
        if (items.size() > std::numeric_limits<uint32_t>::max()) {
            throw std::length_error("too many search items");
        }
        // The names in item order, which rank the entries; then everything a pass reads, in
        // rank order.
        Names names = foldNames(items);
        const std::vector<uint32_t> order = rankOrder(names);

        SearchIndex index;
        index.mEntries.resize(order.size());
        index.mFacts.resize(order.size());
        index.mFirstByteBits.resize(order.size());
        index.mSummaries.resize(order.size());
        index.mText.reserve(names.text.size());
        index.mWords.reserve(names.text.size() / 5);
        index.mLongPrefixes.assign(size_t{1} << (kLongPrefixBitsLog2 - 6), 0);
        index.mListStarts.assign(size_t{kPairLists} + kTripleLists + 1, 0);
        // Taken in rank order, the entries lie anywhere: each is asked of memory some entries
        // before it is needed, then its text.
        constexpr uint32_t kEntriesAhead = 16;
        constexpr uint32_t kTextsAhead = 8;
        for (uint32_t rank = 0; rank < order.size(); ++rank) {
            if (rank + kEntriesAhead < order.size()) {
                __builtin_prefetch(&names.entries[order[rank + kEntriesAhead]]);
            }
            if (rank + kTextsAhead < order.size()) {
                const NamedEntry& soon = names.entries[order[rank + kTextsAhead]];
                __builtin_prefetch(names.text.data() + soon.offset);
                __builtin_prefetch(names.text.data() + soon.offset + 64);
            }
            const NamedEntry& named = names.entries[order[rank]];
            const auto textMark = static_cast<uint32_t>(index.mText.size());
            SearchIndex::Entry entry{named.item, static_cast<uint32_t>(index.mWords.size()), 0, 0};
            index.mText.append(names.text, named.offset, named.length + named.secondaryLength);
            entry.nameWordCount = addWords(index, textMark, named.length);
            entry.secondaryWordCount =
                addWords(index, textMark + named.length, named.secondaryLength);
            index.mEntries[rank] = entry;
            index.mFacts[named.at] = {rank, named.count, textMark, named.length};
            describe(index, rank);
        }
        names = Names();
        fillLists(index);
        index.mItems = std::move(items);
        return index;
    }

private:
    // An item with a name word, by its folded name.
    struct NamedEntry {
        uint32_t item;
        uint32_t at;     // among the entries, in item order
        uint32_t offset; // of the folded name in Names::text
        uint32_t length;
        uint32_t secondaryLength; // of the folded secondary text, which follows the name
        uint32_t count;           // user-perceived characters of the name before folding
        uint64_t sortPrefix;      // the first eight bytes of the folded name, big-endian
    };
    struct Names {
        std::vector<NamedEntry> entries; // in item order
        std::string text; // each entry's folded name and secondary text, one after the other
    };

    static Names foldNames(const std::vector<SearchItem>& items) {
        Names names;
        names.entries.reserve(items.size());
        // Folding rarely changes a text's length, so this spares the buffer its growth.
        size_t textBytes = 0;
        for (const auto& item : items) {
            textBytes += item.name.size() + (item.secondary ? item.secondary->size() : 0);
        }
        names.text.reserve(textBytes);
        for (size_t i = 0; i < items.size(); ++i) {
            const SearchItem& item = items[i];
            const size_t nameMark = names.text.size();
            SearchFolding::foldInto(item.name, names.text);
            const std::string_view name = std::string_view(names.text).substr(nameMark);
            if (!hasWord(name)) {
                names.text.resize(nameMark);
                continue;
            }
            const uint64_t sortPrefix = sortPrefixOf(name); // `name` dangles once text is added
            const size_t secondaryMark = names.text.size();
            if (item.secondary) {
                SearchFolding::foldInto(*item.secondary, names.text);
            }
            if (names.text.size() > std::numeric_limits<uint32_t>::max()) {
                throw std::length_error("search index text exceeds 4 GiB");
            }
            names.entries.push_back(
                {static_cast<uint32_t>(i), static_cast<uint32_t>(names.entries.size()),
                 static_cast<uint32_t>(nameMark), static_cast<uint32_t>(secondaryMark - nameMark),
                 static_cast<uint32_t>(names.text.size() - secondaryMark),
                 static_cast<uint32_t>(std::min<size_t>(graphemeCount(item.name),
                                                        std::numeric_limits<uint32_t>::max())),
                 sortPrefix});
        }
        return names;
    }

    /**
     * Positions in `names.entries`, best first among hits at one word position: fewer
     * characters, then the folded name by code point (NFC UTF-8 byte order is scalar value
     * order; the first eight bytes usually settle it), then item order.
     */
    static std::vector<uint32_t> rankOrder(const Names& names) {
        // Sorted by the character count and the first eight bytes of the name, byte by byte
        // from the least telling one: each pass is stable, so equal keys keep item order, and
        // reads and writes memory in order.
        struct Key {
            uint64_t sortPrefix;
            uint32_t count;
            uint32_t at; // in names.entries
        };
        std::vector<Key> keys;
        keys.reserve(names.entries.size());
        for (const NamedEntry& named : names.entries) {
            keys.push_back({named.sortPrefix, named.count, named.at});
        }
        std::vector<Key> sorted(keys.size());
        const auto digitOf = [](const Key& key, unsigned digit) {
            return digit < 8 ? static_cast<uint8_t>(key.sortPrefix >> (8 * digit))
                             : static_cast<uint8_t>(key.count >> (8 * (digit - 8)));
        };
        for (unsigned digit = 0; digit < 12; ++digit) {
            std::array<size_t, 257> starts{};
            for (const Key& key : keys) {
                ++starts[digitOf(key, digit) + 1];
            }
            if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end()) {
                continue; // every key has this byte alike
            }
            for (size_t value = 0; value < 256; ++value) {
                starts[value + 1] += starts[value];
            }
            for (const Key& key : keys) {
                sorted[starts[digitOf(key, digit)]++] = key;
            }
            keys.swap(sorted);
        }
        // Names alike in count and first eight bytes go by the whole name, equal names by
        // item order.
        const auto name = [&names](uint32_t at) {
            const NamedEntry& named = names.entries[at];
            return std::string_view(names.text).substr(named.offset, named.length);
        };
        for (size_t first = 0; first < keys.size();) {
            size_t last = first + 1;
            while (last < keys.size() && keys[last].count == keys[first].count &&
                   keys[last].sortPrefix == keys[first].sortPrefix) {
                ++last;
            }
            if (last - first > 1) {
                std::stable_sort(
                    keys.begin() + static_cast<std::ptrdiff_t>(first),
                    keys.begin() + static_cast<std::ptrdiff_t>(last),
                    [&](const Key& a, const Key& b) { return name(a.at) < name(b.at); });
            }
            first = last;
        }
        std::vector<uint32_t> order;
        order.reserve(keys.size());
        for (const Key& key : keys) {
            order.push_back(key.at);
        }
        return order;
    }

    /** Records the words of the `length` bytes of the index's text from `offset`. */
    static uint32_t addWords(SearchIndex& index, size_t offset, size_t length) {
        const std::string_view text = std::string_view(index.mText).substr(offset, length);
        uint32_t count = 0;
        forEachWord(text, [&](std::string_view word) {
            const auto at = offset + static_cast<size_t>(word.data() - text.data());
            index.mWords.push_back(
                {static_cast<uint32_t>(at), static_cast<uint32_t>(word.size()), headOf(word)});
            ++count;
        });
        return count;
    }

    // The lists a word puts its entry on. An entry with several words that begin alike is
    // listed as often, one time after another, which a pass along the list skips.
    template <typename Add> static void forEachList(const SearchIndex::Word& word, Add&& add) {
        if (word.length >= 2) {
            add(pairListOf(word.head));
        }
        if (word.length >= 3) {
            add(tripleListOf(word.head));
        }
    }

    /**
     * The summaries of the entry at `rank` from its words, which were just recorded, their
     * longer prefixes, and its places on the lists counted.
     */
    static void describe(SearchIndex& index, uint32_t rank) {
        const SearchIndex::Entry& entry = index.mEntries[rank];
        SearchIndex::Summary summary{0, 0, 0, 0};
        const uint32_t end = entry.firstWord + entry.nameWordCount + entry.secondaryWordCount;
        for (uint32_t w = entry.firstWord; w < end; ++w) {
            const std::string_view word = index.word(w);
            const uint32_t head = index.mWords[w].head;
            summary.byteBits |= firstByteBit(head);
            if (word.size() >= 2) {
                summary.pairBits |= firstPairBit(head);
            }
            if (word.size() >= 3) {
                summary.tripleBits |= firstTripleBit(head);
            }
            if (word.size() >= 4) {
                summary.quadBits |= firstQuadBit(head);
            }
            // Each prefix's slot is longPrefixSlot of it, the hash taken on from the shorter.
            uint64_t hash = kLongPrefixSeed;
            for (size_t length = 1; length <= std::min(word.size(), kLongestLongPrefix); ++length) {
                hash = longPrefixStep(hash, word[length - 1]);
                if (length >= kShortestLongPrefix) {
                    const uint32_t slot = longPrefixSlotOf(hash);
                    index.mLongPrefixes[slot >> 6] |= uint64_t{1} << (slot & 63);
                }
            }
            forEachList(index.mWords[w], [&](uint32_t list) { ++index.mListStarts[list + 1]; });
        }
        index.mFirstByteBits[rank] = summary.byteBits;
        index.mSummaries[rank] = summary;
    }

    /** Lays out the lists counted by describe(), each in rank order. */
    static void fillLists(SearchIndex& index) {
        const uint32_t listCount = kPairLists + kTripleLists;
        for (uint32_t list = 0; list < listCount; ++list) {
            index.mListStarts[list + 1] += index.mListStarts[list];
        }
        index.mListed.resize(index.mListStarts[listCount]);
        std::vector<uint32_t> next(index.mListStarts.begin(), index.mListStarts.end() - 1);
        // The words lie in rank order.
        for (uint32_t rank = 0; rank < index.mEntries.size(); ++rank) {
            const SearchIndex::Entry& entry = index.mEntries[rank];
            const uint32_t end = entry.firstWord + entry.nameWordCount + entry.secondaryWordCount;
            for (uint32_t w = entry.firstWord; w < end; ++w) {
                forEachList(index.mWords[w],
                            [&](uint32_t list) { index.mListed[next[list]++] = rank; });
            }
        }
    }
};

std::vector<std::string_view> SearchIndex::words(uint32_t first, uint32_t count) const {
    std::vector<std::string_view> found;
    for (uint32_t w = first; w < first + count; ++w) {
        found.push_back(word(w));
    }
    return found;
}

std::vector<std::string_view> SearchIndex::nameWords(size_t i) const {
    const Entry& entry = mEntries[mFacts[i].rank];
    return words(entry.firstWord, entry.nameWordCount);
}

std::vector<std::string_view> SearchIndex::secondaryWords(size_t i) const {
    const Entry& entry = mEntries[mFacts[i].rank];
    return words(entry.firstWord + entry.nameWordCount, entry.secondaryWordCount);
}

size_t SearchIndex::memoryBytes() const noexcept {
    const auto heap = [](const std::string& text) {
        // Short texts live inside the string object itself.
        return text.capacity() > 15 ? text.capacity() + 1 : 0;
    };
    size_t bytes = mItems.capacity() * sizeof(SearchItem) + mEntries.capacity() * sizeof(Entry) +
                   mFacts.capacity() * sizeof(Facts) +
                   mFirstByteBits.capacity() * sizeof(uint64_t) +
                   mSummaries.capacity() * sizeof(Summary) + mWords.capacity() * sizeof(Word) +
                   mText.capacity() + mLongPrefixes.capacity() * sizeof(uint64_t) +
                   (mListStarts.capacity() + mListed.capacity()) * sizeof(uint32_t);
    for (const auto& item : mItems) {
        bytes += heap(item.id) + heap(item.name);
        for (const auto* optional : {&item.subtitle, &item.artPath, &item.secondary}) {
            if (*optional) {
                bytes += heap(**optional);
            }
        }
    }
    return bytes;
}

namespace LibrarySearch {

SearchIndex entries(std::vector<SearchItem> items) {
    return SearchIndexBuilder::build(std::move(items));
}

std::vector<SearchResult> search(std::string_view query, int64_t limit, const SearchIndex& index) {
    std::vector<QueryWord> queryWords;
    forEachWord(SearchFolding::fold(query),
                [&](std::string_view word) { queryWords.emplace_back(word); });
    if (queryWords.empty() || limit <= 0) {
        return {};
    }
    // Every word must match and the order of tests changes no result, so the longest
    // (rarest) word goes first and turns most entries away early.
    std::stable_sort(
        queryWords.begin(), queryWords.end(),
        [](const QueryWord& a, const QueryWord& b) { return a.text.size() > b.text.size(); });

    return SearchMatcher::best(
        index, queryWords,
        static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(index.size()))));
}

std::vector<SearchResult> searchItems(std::string_view query, std::vector<SearchItem> items) {
    return search(query, std::numeric_limits<int64_t>::max(), entries(std::move(items)));
}

} // namespace LibrarySearch

std::string_view searchItemTypeText(SearchItemType type) noexcept {
    switch (type) {
    case SearchItemType::Album:
        return "album";
    case SearchItemType::Artist:
        return "artist";
    case SearchItemType::Playlist:
        return "playlist";
    case SearchItemType::Song:
        break;
    }
    return "song";
}

std::optional<SearchItemType> searchItemTypeFromText(std::string_view text) noexcept {
    for (const auto type : {SearchItemType::Song, SearchItemType::Album, SearchItemType::Artist,
                            SearchItemType::Playlist}) {
        if (searchItemTypeText(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace vorrata
