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

uint64_t firstPairBit(std::string_view word) {
    const uint64_t pair = static_cast<unsigned char>(word[0]) |
                          static_cast<uint64_t>(static_cast<unsigned char>(word[1])) << 8;
    return uint64_t{1} << ((pair * 0x9E3779B97F4A7C15ULL) >> 58);
}

uint64_t firstTripleBit(std::string_view word) {
    const uint64_t triple = static_cast<unsigned char>(word[0]) |
                            static_cast<uint64_t>(static_cast<unsigned char>(word[1])) << 8 |
                            static_cast<uint64_t>(static_cast<unsigned char>(word[2])) << 16;
    return uint64_t{1} << ((triple * 0xD6E8FEB86659FD93ULL) >> 58);
}

/** One folded query word, prepared for the packed prefix test. */
struct QueryWord {
    explicit QueryWord(std::string_view text)
        : text(text), head(headOf(text)),
          mask(text.size() >= 4 ? 0xFFFFFFFFu : (1u << (8 * text.size())) - 1),
          byteBit(firstByteBit(text)), pairBit(text.size() >= 2 ? firstPairBit(text) : 0),
          tripleBit(text.size() >= 3 ? firstTripleBit(text) : 0) {}

    std::string text;
    uint32_t head;
    uint32_t mask;
    uint64_t byteBit;
    uint64_t pairBit;   // 0 for a one-byte word
    uint64_t tripleBit; // 0 for a word of fewer than three bytes
};

} // namespace

class SearchMatcher {
public:
    /**
     * Calls `visit(matchedWordIndex, range, entryIndex)` for every entry that all query
     * words match.
     */
    template <typename Visit>
    static void forEachHit(const SearchIndex& index, const std::vector<QueryWord>& queryWords,
                           Visit&& visit) {
        for (size_t i = 0; i < index.mEntries.size(); ++i) {
            const int64_t position = match(index, index.mEntries[i], queryWords);
            if (position >= 0) {
                visit(position, index.mEntries[i], static_cast<uint32_t>(i));
            }
        }
    }

    /** The entry's matchedWordIndex, or -1 when some query word begins no word. */
    static int64_t match(const SearchIndex& index, const SearchIndex::Entry& entry,
                         const std::vector<QueryWord>& queryWords) {
        for (const auto& query : queryWords) {
            const bool mayMatch = (entry.firstByteBits & query.byteBit) != 0 &&
                                  (entry.firstPairBits & query.pairBit) == query.pairBit &&
                                  (entry.firstTripleBits & query.tripleBit) == query.tripleBit;
            if (!mayMatch) {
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
        SearchIndex index;
        index.mItems = std::move(items);
        index.mEntries.reserve(index.mItems.size());
        // Folding rarely changes a text's length, so this spares the buffers their growth.
        size_t textBytes = 0;
        for (const auto& item : index.mItems) {
            textBytes += item.name.size() + (item.secondary ? item.secondary->size() : 0);
        }
        index.mText.reserve(textBytes);
        index.mWords.reserve(textBytes / 5);

        for (size_t i = 0; i < index.mItems.size(); ++i) {
            const SearchItem& item = index.mItems[i];
            const size_t textMark = index.mText.size();
            const size_t wordMark = index.mWords.size();
            SearchIndex::Entry entry{};
            entry.item = static_cast<uint32_t>(i);
            entry.firstWord = static_cast<uint32_t>(wordMark);
            const std::string_view name = append(index, SearchFolding::fold(item.name));
            entry.sortNameOffset = static_cast<uint32_t>(textMark);
            entry.sortNameLength = static_cast<uint32_t>(name.size());
            entry.nameWordCount = addWords(index, textMark, name);
            if (entry.nameWordCount == 0) {
                index.mText.resize(textMark);
                continue;
            }
            entry.sortPrefix = sortPrefixOf(name); // `name` dangles once more text is added
            if (item.secondary) {
                const size_t secondaryMark = index.mText.size();
                entry.secondaryWordCount = addWords(
                    index, secondaryMark, append(index, SearchFolding::fold(*item.secondary)));
            }
            entry.nameCount = static_cast<uint32_t>(
                std::min<size_t>(graphemeCount(item.name), std::numeric_limits<uint32_t>::max()));
            for (uint32_t w = entry.firstWord;
                 w < entry.firstWord + entry.nameWordCount + entry.secondaryWordCount; ++w) {
                const std::string_view word = index.word(w);
                entry.firstByteBits |= firstByteBit(word);
                if (word.size() >= 2) {
                    entry.firstPairBits |= firstPairBit(word);
                }
                if (word.size() >= 3) {
                    entry.firstTripleBits |= firstTripleBit(word);
                }
            }
            index.mEntries.push_back(entry);
        }
        index.mWords.shrink_to_fit();
        return index;
    }

private:
    /** Appends folded text to the index's buffer and returns it there. */
    static std::string_view append(SearchIndex& index, const std::string& folded) {
        if (index.mText.size() + folded.size() > std::numeric_limits<uint32_t>::max()) {
            throw std::length_error("search index text exceeds 4 GiB");
        }
        const size_t at = index.mText.size();
        index.mText.append(folded);
        return std::string_view(index.mText).substr(at);
    }

    /** Records the words of `text`, which starts at `offset` in the buffer. */
    static uint32_t addWords(SearchIndex& index, size_t offset, std::string_view text) {
        uint32_t count = 0;
        forEachWord(text, [&](std::string_view word) {
            const auto at = offset + static_cast<size_t>(word.data() - text.data());
            index.mWords.push_back(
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
    return words(mEntries[i].firstWord, mEntries[i].nameWordCount);
}

std::vector<std::string_view> SearchIndex::secondaryWords(size_t i) const {
    const Entry& entry = mEntries[i];
    return words(entry.firstWord + entry.nameWordCount, entry.secondaryWordCount);
}

size_t SearchIndex::memoryBytes() const noexcept {
    const auto heap = [](const std::string& text) {
        // Short texts live inside the string object itself.
        return text.capacity() > 15 ? text.capacity() + 1 : 0;
    };
    size_t bytes = mItems.capacity() * sizeof(SearchItem) + mEntries.capacity() * sizeof(Entry) +
                   mWords.capacity() * sizeof(Word) + mText.capacity();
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

    struct Hit {
        int64_t matchedWordIndex;
        uint64_t sortPrefix;
        uint32_t nameCount;
        uint32_t entry; // index order, the last tie-breaker, as a stable sort would keep it
    };
    std::vector<Hit> hits;
    SearchMatcher::forEachHit(index, queryWords,
                              [&](int64_t position, const auto& entry, uint32_t at) {
                                  hits.push_back({position, entry.sortPrefix, entry.nameCount, at});
                              });

    const auto better = [&index](const Hit& a, const Hit& b) {
        if (a.matchedWordIndex != b.matchedWordIndex) {
            return a.matchedWordIndex < b.matchedWordIndex;
        }
        if (a.nameCount != b.nameCount) {
            return a.nameCount < b.nameCount;
        }
        // Folded names are NFC UTF-8, whose byte order is scalar value order; their first
        // eight bytes usually settle it.
        if (a.sortPrefix != b.sortPrefix) {
            return a.sortPrefix < b.sortPrefix;
        }
        if (const int order = index.sortName(a.entry).compare(index.sortName(b.entry));
            order != 0) {
            return order < 0;
        }
        return a.entry < b.entry;
    };
    // The order is total, so selecting the best `limit` and sorting only those gives what
    // a stable sort of all hits followed by the cut would.
    const size_t kept =
        static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(hits.size())));
    if (kept < hits.size()) {
        std::nth_element(hits.begin(), hits.begin() + static_cast<ptrdiff_t>(kept), hits.end(),
                         better);
        hits.resize(kept);
    }
    std::sort(hits.begin(), hits.end(), better);

    std::vector<SearchResult> results;
    results.reserve(kept);
    for (const Hit& hit : hits) {
        results.push_back({index.item(hit.entry), hit.matchedWordIndex});
    }
    return results;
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
