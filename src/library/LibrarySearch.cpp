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
template <typename Visit>
void forEachWord(std::string_view text, Visit&& visit) {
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

bool startsWith(std::string_view word, std::string_view prefix) {
    return word.size() >= prefix.size() && word[0] == prefix[0] &&
           std::memcmp(word.data(), prefix.data(), prefix.size()) == 0;
}

} // namespace

class SearchIndexBuilder {
public:
    static SearchIndex build(std::vector<SearchItem> items) {
        SearchIndex index;
        index.mEntries.reserve(items.size());
        for (auto& item : items) {
            SearchIndex::Entry entry;
            entry.sortName = SearchFolding::fold(item.name);
            entry.firstWord = static_cast<uint32_t>(index.mWords.size());
            entry.nameWordCount = addWords(index, entry.sortName);
            if (entry.nameWordCount == 0) {
                continue;
            }
            if (item.secondary) {
                entry.secondaryWordCount = addWords(index, SearchFolding::fold(*item.secondary));
            }
            entry.nameCount = static_cast<int64_t>(graphemeCount(item.name));
            entry.item = std::move(item);
            index.mEntries.push_back(std::move(entry));
        }
        index.mText.shrink_to_fit();
        index.mWords.shrink_to_fit();
        return index;
    }

private:
    static uint32_t addWords(SearchIndex& index, std::string_view folded) {
        uint32_t count = 0;
        forEachWord(folded, [&](std::string_view word) {
            if (index.mText.size() + word.size() > std::numeric_limits<uint32_t>::max() ||
                index.mWords.size() >= std::numeric_limits<uint32_t>::max()) {
                throw std::length_error("search index text exceeds 4 GiB");
            }
            index.mWords.push_back({static_cast<uint32_t>(index.mText.size()),
                                    static_cast<uint32_t>(word.size())});
            index.mText.append(word);
            ++count;
        });
        return count;
    }
};

class SearchMatcher {
public:
    /** The entry's matchedWordIndex, or -1 when some query word matches nothing. */
    static int64_t match(const SearchIndex& index, const SearchIndex::Entry& entry,
                         const std::vector<std::string>& queryWords) {
        int64_t best = kSecondaryOnly;
        bool secondaryOnly = false;
        const uint32_t nameEnd = entry.firstWord + entry.nameWordCount;
        const uint32_t secondaryEnd = nameEnd + entry.secondaryWordCount;
        for (const auto& query : queryWords) {
            bool matched = false;
            for (uint32_t w = entry.firstWord; w < nameEnd; ++w) {
                if (startsWith(index.word(w), query)) {
                    best = std::min<int64_t>(best, w - entry.firstWord);
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
            for (uint32_t w = nameEnd; w < secondaryEnd; ++w) {
                if (startsWith(index.word(w), query)) {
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
};

std::vector<std::string_view> SearchIndex::nameWords(const Entry& entry) const {
    std::vector<std::string_view> words;
    for (uint32_t w = entry.firstWord; w < entry.firstWord + entry.nameWordCount; ++w) {
        words.push_back(word(w));
    }
    return words;
}

std::vector<std::string_view> SearchIndex::secondaryWords(const Entry& entry) const {
    std::vector<std::string_view> words;
    const uint32_t from = entry.firstWord + entry.nameWordCount;
    for (uint32_t w = from; w < from + entry.secondaryWordCount; ++w) {
        words.push_back(word(w));
    }
    return words;
}

size_t SearchIndex::memoryBytes() const noexcept {
    const auto heap = [](const std::string& text) {
        // Short texts live inside the string object itself.
        return text.capacity() > 15 ? text.capacity() + 1 : 0;
    };
    size_t bytes = mEntries.capacity() * sizeof(Entry) + mWords.capacity() * sizeof(Word) +
                   mText.capacity();
    for (const auto& entry : mEntries) {
        bytes += heap(entry.sortName) + heap(entry.item.id) + heap(entry.item.name);
        for (const auto* optional :
             {&entry.item.subtitle, &entry.item.artPath, &entry.item.secondary}) {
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
    std::vector<std::string> queryWords;
    forEachWord(SearchFolding::fold(query),
                [&](std::string_view word) { queryWords.emplace_back(word); });
    if (queryWords.empty() || limit <= 0) {
        return {};
    }

    struct Hit {
        int64_t matchedWordIndex;
        const SearchIndex::Entry* entry;
    };
    std::vector<Hit> hits;
    for (const auto& entry : index.entries()) {
        const int64_t position = SearchMatcher::match(index, entry, queryWords);
        if (position >= 0) {
            hits.push_back({position, &entry});
        }
    }

    // Entries are stored in index order, so their address breaks the last tie the way a
    // stable sort would, and a partial sort can stop at the limit.
    const auto better = [](const Hit& a, const Hit& b) {
        if (a.matchedWordIndex != b.matchedWordIndex) {
            return a.matchedWordIndex < b.matchedWordIndex;
        }
        if (a.entry->nameCount != b.entry->nameCount) {
            return a.entry->nameCount < b.entry->nameCount;
        }
        // Folded names are NFC UTF-8, whose byte order is scalar value order.
        if (const int order = a.entry->sortName.compare(b.entry->sortName); order != 0) {
            return order < 0;
        }
        return a.entry < b.entry;
    };
    const size_t kept = static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(hits.size())));
    std::partial_sort(hits.begin(), hits.begin() + static_cast<ptrdiff_t>(kept), hits.end(), better);

    std::vector<SearchResult> results;
    results.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        results.push_back({hits[i].entry->item, hits[i].matchedWordIndex});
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
