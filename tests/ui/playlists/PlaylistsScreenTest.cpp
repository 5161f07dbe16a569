/*
 * Runs the playlist filter over six names with a table of search texts and compares the names it
 * returns, order included, with those expected.
 */
#include "ui/playlists/PlaylistsScreenModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

TEST(PlaylistsScreenTest, TheFilterFoldsTrimsAndKeepsTheLibraryOrder) {
    std::vector<Playlist> playlists;
    // The escaped bytes are UTF-8 for a name with accents on both e's, which a plain lowercase
    // "ete" has to find.
    for (const char* name :
         {"Favorites", "Rock Classics", "\xC3\x89t\xC3\xA9", "Krautrock", "ROCKY", "Jazz"}) {
        Playlist playlist{};
        playlist.id = name;
        playlist.name = name;
        playlist.description = "rock"; // descriptions are not searched
        playlists.push_back(playlist);
    }
    // A match may start inside a word, as in Krautrock. A search of only spaces and tabs trims to
    // nothing and keeps all six.
    static const struct {
        const char* search;
        std::vector<std::string> names;
    } rows[] = {
        {"  rock\t", {"Rock Classics", "Krautrock", "ROCKY"}},
        {"ete", {"\xC3\x89t\xC3\xA9"}},
        {"jazz", {"Jazz"}},
        {" \t ", {"Favorites", "Rock Classics", "\xC3\x89t\xC3\xA9", "Krautrock", "ROCKY", "Jazz"}},
        // A line break is text, not space: it matches no name.
        {"rock\n", {}},
        {"polka", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.search);
        std::vector<std::string> names;
        for (const Playlist* playlist : PlaylistsScreenModel::filter(playlists, row.search)) {
            names.push_back(playlist->name);
        }
        EXPECT_EQ(names, row.names);
    }
}

} // namespace
} // namespace vorrata
