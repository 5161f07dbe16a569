#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

struct Album;
struct Artist;
struct Playlist;
struct Track;

/** One library item of the sync scope picker, with its texts folded once for matching. */
struct ScopePick {
    std::string id;
    std::string name;
    std::string detail;
    std::string foldedName;
    std::string foldedDetail;
};

/** Folds an item's name and detail; pure, any thread (done once per library load). */
[[nodiscard]] ScopePick makeScopePick(std::string id, std::string name, std::string detail);

/** A row of the picker's list: an item, or the line between ticked and unticked items. */
struct ScopeRow {
    /** Null for the divider. */
    const ScopePick* pick = nullptr;
};

/**
 * The rows shown for `search` (trimmed, folded; matched against the name, then the detail):
 * the ticked matches, a divider when both groups have rows, then the others, each group in
 * list order. Pure.
 */
[[nodiscard]] std::vector<ScopeRow> scopeRows(const std::vector<ScopePick>& picks,
                                              std::string_view search,
                                              const std::unordered_set<std::string>& ticked);

/** The picker's tabs, in the order shown. */
enum class ScopeTab { Playlists, Artists, Albums, Songs };
inline constexpr int kScopeTabCount = 4;

/** Every tab's items, folded; built once per library load. */
struct ScopeLibrary {
    std::array<std::vector<ScopePick>, kScopeTabCount> tabs;
};

/** The items of each tab in the library's own order. Pure, any thread. */
[[nodiscard]] ScopeLibrary makeScopeLibrary(const std::vector<Playlist>& playlists,
                                            const std::vector<Artist>& artists,
                                            const std::vector<Album>& albums,
                                            const std::vector<Track>& tracks);

/** "1 track", "0 tracks", "2 albums": a count and its noun, plural unless exactly one. */
[[nodiscard]] std::string countDetail(long long count, std::string_view noun);

} // namespace vorrata
