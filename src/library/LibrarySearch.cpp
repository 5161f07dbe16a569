#include "library/LibrarySearch.h"

#include "base/UnicodeText.h"
#include "library/SearchFolding.h"

#include <unicode/utf8.h>

#include <algorithm>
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

uint32_t headOf(std::string_view word) {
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

uint64_t firstByteBit(std::string_view word) {
    return uint64_t{1} << (static_cast<unsigned char>(word[0]) & 63);
}

// Two bits per prefix, taken from two parts of one product: an entry's ten or so words set
// about a third of the 64 bits, and a prefix none of them begins then passes for one of them
// about once in ten entries rather than once in three with one bit.
uint64_t twoBitsOf(uint64_t hash) {
    return uint64_t{1} << (hash >> 58) | uint64_t{1} << ((hash >> 52) & 63);
}

uint64_t firstPairBit(std::string_view word) {
    const uint64_t pair = static_cast<unsigned char>(word[0]) |
                          static_cast<uint64_t>(static_cast<unsigned char>(word[1])) << 8;
    return twoBitsOf(pair * 0x9E3779B97F4A7C15ULL);
}

uint64_t firstTripleBit(std::string_view word) {
    const uint64_t triple = static_cast<unsigned char>(word[0]) |
                            static_cast<uint64_t>(static_cast<unsigned char>(word[1])) << 8 |
                            static_cast<uint64_t>(static_cast<unsigned char>(word[2])) << 16;
    return twoBitsOf(triple * 0xD6E8FEB86659FD93ULL);
}

uint64_t firstQuadBit(std::string_view word) {
    return twoBitsOf(uint64_t{headOf(word)} * 0x9FB21C651E98DF25ULL);
}

// The longer prefixes the whole index holds, for a query word no word of the index begins:
// such a word has no hit, and the pass over every entry that its first bytes would still let
// through is spared.
constexpr size_t kShortestLongPrefix = 5;
constexpr size_t kLongestLongPrefix = 8;
constexpr unsigned kLongPrefixBitsLog2 = 21;

uint32_t longPrefixSlot(std::string_view word) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (size_t i = 0; i < word.size() && i < kLongestLongPrefix; ++i) {
        hash = (hash ^ static_cast<unsigned char>(word[i])) * 0x100000001B3ULL;
    }
    return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> (64 - kLongPrefixBitsLog2));
}

/** One folded query word, prepared for the packed prefix test. */
struct QueryWord {
    explicit QueryWord(std::string_view text)
        : text(text), head(headOf(text)),
          mask(text.size() >= 4 ? 0xFFFFFFFFu : (1u << (8 * text.size())) - 1),
          byteBit(firstByteBit(text)), pairBit(text.size() >= 2 ? firstPairBit(text) : 0),
          tripleBit(text.size() >= 3 ? firstTripleBit(text) : 0),
          quadBit(text.size() >= 4 ? firstQuadBit(text) : 0) {}

    std::string text;
    uint32_t head;
    uint32_t mask;
    uint64_t byteBit;
    uint64_t pairBit;   // 0 for a one-byte word
    uint64_t tripleBit; // 0 for a word of fewer than three bytes
    uint64_t quadBit;   // 0 for a word of fewer than four bytes
};

} // namespace

class SearchMatcher {
public:
    /**
     * Calls `visit(matchedWordIndex, entry)` for every entry that all query words match,
     * in rank order, until `visit` returns false.
     */
    template <typename Visit>
    static void forEachHit(const SearchIndex& index, const std::vector<QueryWord>& queryWords,
                           Visit&& visit) {
        // Each word's byte bit is a single bit, so "every word's bits are there" is one test
        // per summary; the pass leads with the sparsest summary a query word has.
        uint64_t byteBits = 0;
        uint64_t pairBits = 0;
        uint64_t tripleBits = 0;
        uint64_t quadBits = 0;
        for (const auto& query : queryWords) {
            byteBits |= query.byteBit;
            pairBits |= query.pairBit;
            tripleBits |= query.tripleBit;
            quadBits |= query.quadBit;
        }
        const std::vector<uint64_t>& lead = quadBits != 0     ? index.mFirstQuadBits
                                            : tripleBits != 0 ? index.mFirstTripleBits
                                            : pairBits != 0   ? index.mFirstPairBits
                                                              : index.mFirstByteBits;
        const uint64_t leadBits = quadBits != 0     ? quadBits
                                  : tripleBits != 0 ? tripleBits
                                  : pairBits != 0   ? pairBits
                                                    : byteBits;
        for (size_t i = 0; i < lead.size(); ++i) {
            if ((lead[i] & leadBits) != leadBits) {
                continue;
            }
            if ((index.mFirstByteBits[i] & byteBits) != byteBits ||
                (index.mFirstPairBits[i] & pairBits) != pairBits ||
                (index.mFirstTripleBits[i] & tripleBits) != tripleBits ||
                (index.mFirstQuadBits[i] & quadBits) != quadBits) {
                continue;
            }
            const SearchIndex::Entry& entry = index.mEntries[i];
            const int64_t position = match(index, entry, queryWords);
            if (position >= 0 && !visit(position, entry)) {
                return;
            }
        }
    }

    /**
     * The best `wanted` hits, ranked by word position, then by the index's rank order, in
     * which the pass meets them: one list per position in meeting order is already sorted,
     * a list never needs more than `wanted` hits, and once position 0 has them no later
     * entry can rank.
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
        forEachHit(index, queryWords, [&](int64_t position, const SearchIndex::Entry& entry) {
            if (position == kSecondaryOnly) {
                if (secondaryOnly.size() < wanted) {
                    secondaryOnly.push_back(&entry);
                }
                return true;
            }
            const auto at = static_cast<size_t>(position);
            if (at >= byPosition.size()) {
                byPosition.resize(at + 1);
            }
            if (byPosition[at].size() < wanted) {
                byPosition[at].push_back(&entry);
            }
            return at != 0 || byPosition[0].size() < wanted;
        });

        std::vector<SearchResult> results;
        results.reserve(wanted);
        const auto take = [&](const std::vector<const SearchIndex::Entry*>& hits,
                              int64_t position) {
            for (size_t i = 0; i < hits.size() && results.size() < wanted; ++i) {
                results.push_back({index.mItems[hits[i]->item], position});
            }
        };
        for (size_t position = 0; position < byPosition.size(); ++position) {
            take(byPosition[position], static_cast<int64_t>(position));
        }
        take(secondaryOnly, kSecondaryOnly);
        return results;
    }

    /**
     * The entry's matchedWordIndex, or -1 when some query word begins no word. Looks at the
     * words only: the caller has checked the summaries.
     */
    static int64_t match(const SearchIndex& index, const SearchIndex::Entry& entry,
                         const std::vector<QueryWord>& queryWords) {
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
        return secondaryOnly ? kSecondaryOnly : best;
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
        // Every entry in item order, then the records and summaries in rank order.
        Staging staging = stage(items);
        const std::vector<uint32_t> order = rankOrder(staging);

        SearchIndex index;
        index.mItems = std::move(items);
        index.mText = std::move(staging.text);
        index.mWords = std::move(staging.words);
        index.mWords.shrink_to_fit();
        index.mLongPrefixes.assign(size_t{1} << (kLongPrefixBitsLog2 - 6), 0);
        for (const SearchIndex::Word& word : index.mWords) {
            const std::string_view text(index.mText.data() + word.offset, word.length);
            for (size_t length = kShortestLongPrefix;
                 length <= std::min(text.size(), kLongestLongPrefix); ++length) {
                const uint32_t slot = longPrefixSlot(text.substr(0, length));
                index.mLongPrefixes[slot >> 6] |= uint64_t{1} << (slot & 63);
            }
        }
        index.mEntries.resize(order.size());
        index.mFacts.resize(order.size());
        index.mFirstByteBits.resize(order.size());
        index.mFirstPairBits.resize(order.size());
        index.mFirstTripleBits.resize(order.size());
        index.mFirstQuadBits.resize(order.size());
        for (uint32_t rank = 0; rank < order.size(); ++rank) {
            const Staged& staged = staging.entries[order[rank]];
            index.mEntries[rank] = staged.entry;
            index.mFirstByteBits[rank] = staged.firstByteBits;
            index.mFirstPairBits[rank] = staged.firstPairBits;
            index.mFirstTripleBits[rank] = staged.firstTripleBits;
            index.mFirstQuadBits[rank] = staged.firstQuadBits;
            index.mFacts[order[rank]] = {rank, staged.nameCount, staged.nameOffset,
                                         staged.nameLength};
        }
        return index;
    }

private:
    struct Staged {
        SearchIndex::Entry entry;
        uint64_t firstByteBits;
        uint64_t firstPairBits;
        uint64_t firstTripleBits;
        uint64_t firstQuadBits;
        uint64_t sortPrefix; // the first eight bytes of the folded name, big-endian
        uint32_t nameCount;
        uint32_t nameOffset; // of the folded name in Staging::text
        uint32_t nameLength;
    };
    struct Staging {
        std::vector<Staged> entries; // in item order
        std::vector<SearchIndex::Word> words;
        std::string text;
    };

    static Staging stage(const std::vector<SearchItem>& items) {
        Staging staging;
        staging.entries.reserve(items.size());
        // Folding rarely changes a text's length, so this spares the buffers their growth.
        size_t textBytes = 0;
        for (const auto& item : items) {
            textBytes += item.name.size() + (item.secondary ? item.secondary->size() : 0);
        }
        staging.text.reserve(textBytes);
        staging.words.reserve(textBytes / 5);

        for (size_t i = 0; i < items.size(); ++i) {
            const SearchItem& item = items[i];
            const size_t textMark = staging.text.size();
            Staged staged{};
            SearchIndex::Entry& entry = staged.entry;
            entry.item = static_cast<uint32_t>(i);
            entry.firstWord = static_cast<uint32_t>(staging.words.size());
            const std::string_view name = append(staging, SearchFolding::fold(item.name));
            staged.nameOffset = static_cast<uint32_t>(textMark);
            staged.nameLength = static_cast<uint32_t>(name.size());
            entry.nameWordCount = addWords(staging, textMark, name);
            if (entry.nameWordCount == 0) {
                staging.text.resize(textMark);
                continue;
            }
            staged.sortPrefix = sortPrefixOf(name); // `name` dangles once more text is added
            if (item.secondary) {
                const size_t secondaryMark = staging.text.size();
                entry.secondaryWordCount = addWords(
                    staging, secondaryMark, append(staging, SearchFolding::fold(*item.secondary)));
            }
            staged.nameCount = static_cast<uint32_t>(
                std::min<size_t>(graphemeCount(item.name), std::numeric_limits<uint32_t>::max()));
            for (uint32_t w = entry.firstWord;
                 w < entry.firstWord + entry.nameWordCount + entry.secondaryWordCount; ++w) {
                const SearchIndex::Word& at = staging.words[w];
                const std::string_view word(staging.text.data() + at.offset, at.length);
                staged.firstByteBits |= firstByteBit(word);
                if (word.size() >= 2) {
                    staged.firstPairBits |= firstPairBit(word);
                }
                if (word.size() >= 3) {
                    staged.firstTripleBits |= firstTripleBit(word);
                }
                if (word.size() >= 4) {
                    staged.firstQuadBits |= firstQuadBit(word);
                }
            }
            staging.entries.push_back(staged);
        }
        return staging;
    }

    /**
     * Positions in `staging.entries`, best first among hits at one word position: fewer
     * characters, then the folded name by code point (NFC UTF-8 byte order is scalar value
     * order; the first eight bytes usually settle it), then item order.
     */
    static std::vector<uint32_t> rankOrder(const Staging& staging) {
        // The keys are sorted by value, not through the positions: the sort then reads
        // memory in order instead of missing the cache on most comparisons.
        struct Key {
            uint32_t nameCount;
            uint32_t at; // in staging.entries
            uint64_t sortPrefix;
        };
        std::vector<Key> keys;
        keys.reserve(staging.entries.size());
        for (uint32_t i = 0; i < staging.entries.size(); ++i) {
            keys.push_back({staging.entries[i].nameCount, i, staging.entries[i].sortPrefix});
        }
        const auto name = [&staging](uint32_t at) {
            const Staged& staged = staging.entries[at];
            return std::string_view(staging.text).substr(staged.nameOffset, staged.nameLength);
        };
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.nameCount != b.nameCount) {
                return a.nameCount < b.nameCount;
            }
            if (a.sortPrefix != b.sortPrefix) {
                return a.sortPrefix < b.sortPrefix;
            }
            if (const int byName = name(a.at).compare(name(b.at)); byName != 0) {
                return byName < 0;
            }
            return a.at < b.at;
        });
        std::vector<uint32_t> order;
        order.reserve(keys.size());
        for (const Key& key : keys) {
            order.push_back(key.at);
        }
        return order;
    }

    /** Appends folded text to the staging buffer and returns it there. */
    static std::string_view append(Staging& staging, const std::string& folded) {
        if (staging.text.size() + folded.size() > std::numeric_limits<uint32_t>::max()) {
            throw std::length_error("search index text exceeds 4 GiB");
        }
        const size_t at = staging.text.size();
        staging.text.append(folded);
        return std::string_view(staging.text).substr(at);
    }

    /** Records the words of `text`, which starts at `offset` in the buffer. */
    static uint32_t addWords(Staging& staging, size_t offset, std::string_view text) {
        uint32_t count = 0;
        forEachWord(text, [&](std::string_view word) {
            const auto at = offset + static_cast<size_t>(word.data() - text.data());
            staging.words.push_back(
                {static_cast<uint32_t>(at), static_cast<uint32_t>(word.size()), headOf(word)});
            ++count;
        });
        return count;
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
                   (mFirstByteBits.capacity() + mFirstPairBits.capacity() +
                    mFirstTripleBits.capacity() + mFirstQuadBits.capacity()) *
                       sizeof(uint64_t) +
                   mWords.capacity() * sizeof(Word) + mText.capacity() +
                   mLongPrefixes.capacity() * sizeof(uint64_t);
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
