/*
 * Folds the searchable texts of albums, artists or songs once into one packed buffer and answers
 * each query with substring searches over it. The factory functions at the end choose the fields
 * and the sort key, and the FilterScope constructor feeds them through reserve, add and finally
 * rankSortKeys. match only reads that prepared state: it collects at most one hit per entry and
 * sorts the hits.
 */
#include "ui/library/FilterScope.h"

#include "base/UnicodeText.h"
#include "library/SearchFolding.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace vorrata {

// mFirstSpan needs one slot more than there are entries, for its leading 0. Three spans per entry
// fit an album exactly (two fields and the key); songs need four, so there the vector still grows.
void FilterTexts::reserve(size_t entries) {
    mFirstSpan.reserve(entries + 1);
    mSpans.reserve(entries * 3);
}

void FilterTexts::append(std::string_view folded) {
    // Spans hold 32-bit offsets and lengths, which would wrap in a larger buffer and point at the
    // wrong text.
    if (mText.size() + folded.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("FilterTexts: more than 4 GiB of folded text");
    }
    mSpans.push_back(
        Span{static_cast<uint32_t>(mText.size()), static_cast<uint32_t>(folded.size())});
    mText.append(folded);
}

void FilterTexts::add(const std::vector<std::string_view>& fields, std::string_view sortKey) {
    for (const std::string_view field : fields) {
        append(SearchFolding::fold(field));
    }
    append(SearchFolding::fold(sortKey));
    // Closes the entry after its sort key: a first entry with two fields ends at 3, which is also
    // where the next one begins.
    mFirstSpan.push_back(static_cast<uint32_t>(mSpans.size()));
}

void FilterTexts::rankSortKeys() {
    const size_t count = size();
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = static_cast<uint32_t>(i);
    }
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return sortKey(a) < sortKey(b); });
    mKeyRank.assign(count, 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < count; ++i) {
        // The rank rises only where the key changes: keys "b", "a", "a" get the ranks 1, 0, 0.
        if (i > 0 && sortKey(order[i]) != sortKey(order[i - 1])) {
            ++rank;
        }
        mKeyRank[order[i]] = rank;
    }
}

size_t FilterTexts::fieldCount(size_t entry) const noexcept {
    // The last span of an entry is its sort key, not a field, hence the minus 1.
    return mFirstSpan[entry + 1] - mFirstSpan[entry] - 1;
}

std::string_view FilterTexts::field(size_t entry, size_t field) const noexcept {
    return text(mSpans[mFirstSpan[entry] + field]);
}

std::string_view FilterTexts::sortKey(size_t entry) const noexcept {
    return text(mSpans[mFirstSpan[entry + 1] - 1]);
}

size_t FilterTexts::memoryBytes() const noexcept {
    return sizeof(*this) + mText.capacity() + mSpans.capacity() * sizeof(Span) +
           (mFirstSpan.capacity() + mKeyRank.capacity()) * sizeof(uint32_t);
}

std::vector<uint32_t> FilterTexts::match(std::string_view query) const {
    const std::string folded = SearchFolding::fold(trimSpacesAndTabs(query));
    std::vector<uint32_t> result;
    const size_t count = size();
    if (folded.empty()) {
        result.resize(count);
        for (size_t i = 0; i < count; ++i) {
            result[i] = static_cast<uint32_t>(i);
        }
        return result;
    }
    struct Hit {
        uint32_t entry;
        uint32_t field;
        size_t offset;
    };
    std::vector<Hit> hits;
    for (size_t entry = 0; entry < count; ++entry) {
        const size_t fields = fieldCount(entry);
        for (size_t index = 0; index < fields; ++index) {
            const std::string_view text = field(entry, index);
            const size_t at = text.find(folded);
            if (at != std::string_view::npos) {
                // The offset counts grapheme clusters instead of bytes, so a multi-byte character
                // before the hit weighs no more than a plain letter.
                hits.push_back(Hit{static_cast<uint32_t>(entry), static_cast<uint32_t>(index),
                                   at == 0 ? 0 : graphemeCount(text.substr(0, at))});
                // A later field could not improve the entry's place, since the field index is
                // compared first.
                break;
            }
        }
    }
    // Folded keys are NFC UTF-8, whose byte order is scalar order.
    const bool ranked = mKeyRank.size() == count;
    // Hits were collected in entry order, and the stable sort keeps that order where everything
    // compared is equal.
    std::stable_sort(hits.begin(), hits.end(), [this, ranked](const Hit& a, const Hit& b) {
        if (a.field != b.field) {
            return a.field < b.field;
        }
        if (a.offset != b.offset) {
            return a.offset < b.offset;
        }
        // Ranks serve only when there is one for each entry; after a later add, indexing them by
        // the new entry would run past the end.
        if (ranked) {
            return mKeyRank[a.entry] < mKeyRank[b.entry];
        }
        return sortKey(a.entry) < sortKey(b.entry);
    });
    result.reserve(hits.size());
    for (const Hit& hit : hits) {
        result.push_back(hit.entry);
    }
    return result;
}

FilterScope<Album> albumFilterScope(FilterScope<Album>::Snapshot albums) {
    return FilterScope<Album>(
        std::move(albums),
        [](const Album& album) {
            // This order is the ranking: a hit in the name goes before one in the artist name. The
            // views point into the album, which the snapshot keeps alive while they are folded.
            return std::array<std::string_view, 2>{album.name, album.artistName};
        },
        [](const Album& album) -> std::string_view { return album.name; });
}

FilterScope<Artist> artistFilterScope(FilterScope<Artist>::Snapshot artists) {
    return FilterScope<Artist>(
        std::move(artists),
        [](const Artist& artist) { return std::array<std::string_view, 1>{artist.name}; },
        [](const Artist& artist) -> std::string_view { return artist.name; });
}

FilterScope<Track> trackFilterScope(FilterScope<Track>::Snapshot tracks) {
    return FilterScope<Track>(
        std::move(tracks),
        [](const Track& track) {
            return std::array<std::string_view, 3>{track.title, track.artistName, track.albumName};
        },
        [](const Track& track) -> std::string_view { return track.title; });
}

} // namespace vorrata
