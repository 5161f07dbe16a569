/*
 * Builds the rows of the sync scope picker. makeScopeLibrary turns the library's playlists,
 * artists, albums and tracks into picks once, with folded texts, and scopeRows then filters and
 * groups one list of picks for each search. Rows point into that list instead of copying it, so
 * the picks must outlive the rows.
 */
#include "ui/devices/ScopeRows.h"

#include "base/UnicodeText.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/SearchFolding.h"
#include "library/Track.h"

#include <utility>

namespace vorrata {

ScopePick makeScopePick(std::string id, std::string name, std::string detail) {
    ScopePick pick{std::move(id), std::move(name), std::move(detail), {}, {}};
    // Folds the members, not the parameters, which were moved from above.
    pick.foldedName = SearchFolding::fold(pick.name);
    pick.foldedDetail = SearchFolding::fold(pick.detail);
    return pick;
}

std::vector<ScopeRow> scopeRows(const std::vector<ScopePick>& picks, std::string_view search,
                                const std::unordered_set<std::string>& ticked) {
    // The search is folded as the picks were, or the plain substring test below would miss
    // matches. A search of white space alone becomes an empty query, which lets every pick
    // through.
    const std::string query = SearchFolding::fold(trimWhiteSpace(search));
    std::vector<ScopeRow> first;
    std::vector<ScopeRow> others;
    for (const auto& pick : picks) {
        if (!query.empty() && pick.foldedName.find(query) == std::string::npos &&
            pick.foldedDetail.find(query) == std::string::npos) {
            continue;
        }
        (ticked.count(pick.id) != 0 ? first : others).push_back(ScopeRow{&pick});
    }
    // With picks A, B, C and B ticked, the rows are B, divider, A, C; with nothing ticked they are
    // A, B, C and no divider.
    if (!first.empty() && !others.empty()) {
        first.push_back(ScopeRow{nullptr});
    }
    first.insert(first.end(), others.begin(), others.end());
    return first;
}

ScopeLibrary makeScopeLibrary(const std::vector<Playlist>& playlists,
                              const std::vector<Artist>& artists, const std::vector<Album>& albums,
                              const std::vector<Track>& tracks) {
    ScopeLibrary library;
    auto& lists = library.tabs;
    // The enum's value is the index into the array, so a new ScopeTab needs kScopeTabCount raised
    // with it.
    lists[static_cast<int>(ScopeTab::Playlists)].reserve(playlists.size());
    for (const auto& playlist : playlists) {
        lists[static_cast<int>(ScopeTab::Playlists)].push_back(
            makeScopePick(playlist.id, playlist.name, countDetail(playlist.trackCount, "track")));
    }
    lists[static_cast<int>(ScopeTab::Artists)].reserve(artists.size());
    for (const auto& artist : artists) {
        lists[static_cast<int>(ScopeTab::Artists)].push_back(
            makeScopePick(artist.id, artist.name, countDetail(artist.albumCount, "album")));
    }
    lists[static_cast<int>(ScopeTab::Albums)].reserve(albums.size());
    for (const auto& album : albums) {
        // The artist's name is the detail here, so a search for an artist also finds the albums;
        // songs below work alike.
        lists[static_cast<int>(ScopeTab::Albums)].push_back(
            makeScopePick(album.id, album.name, album.artistName));
    }
    lists[static_cast<int>(ScopeTab::Songs)].reserve(tracks.size());
    for (const auto& track : tracks) {
        lists[static_cast<int>(ScopeTab::Songs)].push_back(
            makeScopePick(track.id, track.title, track.artistName));
    }
    return library;
}

std::string countDetail(long long count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    // The plural is made by adding "s", so pass only nouns that form it that way.
    if (count != 1) {
        text += "s";
    }
    return text;
}

} // namespace vorrata
