#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Track.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The folded texts of a list, prepared once so that a keystroke in a screen's search field
 * costs only substring searches and one sort of the hits. Entry `i` belongs to item `i` of the
 * list the texts were taken from; its fields are kept in priority order, followed by its sort
 * key, all folded with SearchFolding::fold and packed into one buffer. Immutable once built
 * (`add` is for the builder only); any thread.
 */
class FilterTexts {
public:
    /** Folds `fields` (priority order) and `sortKey` as the next entry. */
    void add(const std::vector<std::string_view>& fields, std::string_view sortKey);
    void reserve(size_t entries);
    /**
     * Ranks the sort keys once all entries are in (equal keys share a rank), so a keystroke's
     * ties compare integers instead of texts. Entries added later compare by text until the
     * next call.
     */
    void rankSortKeys();

    [[nodiscard]] size_t size() const noexcept { return mFirstSpan.size() - 1; }
    /** Folded field `field` of entry `entry` (field < fieldCount(entry)). */
    [[nodiscard]] std::string_view field(size_t entry, size_t field) const noexcept;
    [[nodiscard]] size_t fieldCount(size_t entry) const noexcept;
    [[nodiscard]] std::string_view sortKey(size_t entry) const noexcept;
    /** Bytes held, for the benchmarks. */
    [[nodiscard]] size_t memoryBytes() const noexcept;

    /**
     * The entries that match `query` as the user typed it, in rank order. The query is
     * trimmed of spaces and tabs and folded; empty then, every entry matches in entry order.
     * Otherwise an entry matches through its first field holding the query; hits rank by
     * that field's index, then by the characters (grapheme clusters) before the first
     * occurrence, then by sort key in scalar order, and keep entry order beyond that.
     * Never throws on bad UTF-8 (it folds to U+FFFD).
     */
    [[nodiscard]] std::vector<uint32_t> match(std::string_view query) const;

private:
    struct Span {
        uint32_t offset;
        uint32_t length;
    };
    [[nodiscard]] std::string_view text(Span span) const noexcept {
        return std::string_view(mText).substr(span.offset, span.length);
    }
    void append(std::string_view folded);

    std::string mText;
    std::vector<Span> mSpans;               // each entry's fields, then its sort key
    std::vector<uint32_t> mFirstSpan = {0}; // entry i's spans are [mFirstSpan[i], mFirstSpan[i+1])
    std::vector<uint32_t> mKeyRank;         // entry i's sort key's place in scalar order
};

/**
 * A list narrowed in memory as the user types: built once from a shared snapshot of the
 * list (off the GUI thread for long lists), asked for matches at each keystroke. It holds
 * the snapshot, not copies of its items, so `matches` positions index `elements()`.
 */
template <typename T> class FilterScope {
public:
    using Snapshot = std::shared_ptr<const std::vector<T>>;

    /** A scope with no entries: every query gives nothing. */
    FilterScope() : mElements(std::make_shared<const std::vector<T>>()) {}

    /**
     * `fields(item)` gives the item's searchable texts in priority order and `sortKey(item)`
     * its tie-break text, both unfolded (anything convertible to string_view).
     */
    template <typename Fields, typename SortKey>
    FilterScope(Snapshot elements, Fields fields, SortKey sortKey)
        : mElements(elements ? std::move(elements) : std::make_shared<const std::vector<T>>()) {
        mTexts.reserve(mElements->size());
        std::vector<std::string_view> views;
        for (const T& element : *mElements) {
            const auto texts = fields(element);
            views.assign(texts.begin(), texts.end());
            mTexts.add(views, sortKey(element));
        }
        mTexts.rankSortKeys();
    }

    [[nodiscard]] const std::vector<T>& elements() const noexcept { return *mElements; }
    [[nodiscard]] const Snapshot& snapshot() const noexcept { return mElements; }
    [[nodiscard]] size_t size() const noexcept { return mTexts.size(); }
    [[nodiscard]] const FilterTexts& texts() const noexcept { return mTexts; }

    /** Positions in `elements()` of the items matching `query`, in rank order. */
    [[nodiscard]] std::vector<uint32_t> matches(std::string_view query) const {
        return mTexts.match(query);
    }

    /** The items matching `query`, in rank order (copies). */
    [[nodiscard]] std::vector<T> filter(std::string_view query) const {
        std::vector<T> result;
        const auto positions = matches(query);
        result.reserve(positions.size());
        for (const uint32_t position : positions) {
            result.push_back((*mElements)[position]);
        }
        return result;
    }

private:
    Snapshot mElements;
    FilterTexts mTexts;
};

/** Albums by name, then artist name; ties by name. */
[[nodiscard]] FilterScope<Album> albumFilterScope(FilterScope<Album>::Snapshot albums);
/** Artists by name. */
[[nodiscard]] FilterScope<Artist> artistFilterScope(FilterScope<Artist>::Snapshot artists);
/** Songs by title, then artist name, then album name; ties by title. */
[[nodiscard]] FilterScope<Track> trackFilterScope(FilterScope<Track>::Snapshot tracks);

} // namespace vorrata
