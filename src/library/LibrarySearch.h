#pragma once

#include "library/SearchIndex.h"
#include "library/SearchItem.h"

#include <cstdint>
#include <string_view>
#include <vector>

/*
 * The library's search: every query word must begin some word of an item's name or
 * secondary text (any order), after both sides went through SearchFolding::fold. Hits
 * at the start of a name rank first, then shorter names, then the folded name. Pure;
 * any thread.
 */
namespace vorrata::LibrarySearch {

/**
 * The index of `items`, in their order. An item whose name has no word (empty or white
 * space only) is left out and can never be found.
 */
[[nodiscard]] SearchIndex entries(std::vector<SearchItem> items);

/**
 * The best hits of `query` in `index`, at most `limit` of them (a negative limit counts
 * as 0). An empty or white-space query finds nothing. Ties keep the index order.
 */
[[nodiscard]] std::vector<SearchResult> search(std::string_view query, int64_t limit,
                                               const SearchIndex& index);

/** search() over a fresh index of `items`, without a limit. */
[[nodiscard]] std::vector<SearchResult> searchItems(std::string_view query,
                                                    std::vector<SearchItem> items);

} // namespace vorrata::LibrarySearch
