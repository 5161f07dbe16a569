#include "ui/shell/WindowContext.h"

#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {
namespace {

using Kind = SidebarItem::Kind;
using Page = BrowsePage::Kind;

// A library of one album, one artist and two playlists, whose load can be made to fail.
struct Library {
    std::map<std::string, std::string> albums{{"al1", "Blue Train"}};
    std::map<std::string, std::string> artists{{"ar1", "Coltrane"}};
    std::map<std::string, std::string> playlists{{"p1", "Road"}, {"p2", "Night"}};
    std::optional<std::string> error;

    static std::optional<std::string> find(const std::map<std::string, std::string>& map,
                                           const std::string& id) {
        const auto it = map.find(id);
        return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    WindowLibrary view() {
        return {[this](const std::string& id) { return find(albums, id); },
                [this](const std::string& id) { return find(artists, id); },
                [this](const std::string& id) { return find(playlists, id); },
                [this] { return error; },
                {},
                {},
                {}};
    }
};

TEST(WindowContext, StartsOnHomeAndEverySelectionShowsItsScreen) {
    Library library;
    WindowContext window(library.view());
    EXPECT_EQ(window.selectionKind(), "recentlyPlayed");
    EXPECT_EQ(window.screen(), "RecentlyPlayedScreen");
    EXPECT_TRUE(window.path().empty());

    struct Case {
        SidebarItem selection;
        const char* healthy;
        const char* libraryUnreadable;
    };
    const std::vector<Case> cases{
        {{Kind::RecentlyPlayed, {}}, "RecentlyPlayedScreen", "LibraryUnavailable"},
        {{Kind::Artists, {}}, "ArtistsScreen", "LibraryUnavailable"},
        {{Kind::Albums, {}}, "AlbumsScreen", "LibraryUnavailable"},
        {{Kind::Songs, {}}, "SongsScreen", "LibraryUnavailable"},
        {{Kind::Playlist, "p1"}, "PlaylistDetailScreen", "LibraryUnavailable"},
        {{Kind::Playlist, "archived-one"}, "PlaylistUnavailable", "LibraryUnavailable"},
        {{Kind::Device, "d1"}, "DeviceSettingsScreen", "LibraryUnavailable"},
        {{Kind::Devices, {}}, "DevicesScreen", "LibraryUnavailable"},
        {{Kind::Wishlist, {}}, "WishlistScreen", "LibraryUnavailable"},
        {{Kind::Settings, {}}, "SettingsScreen", "SettingsScreen"},
        {{Kind::Archived, {}}, "ArchivedPlaylistsScreen", "LibraryUnavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SidebarItem::kindName(c.selection.kind) + (" " + c.selection.id));
        library.error.reset();
        window.libraryChanged();
        window.select(c.selection);
        EXPECT_EQ(window.screen(), c.healthy);
        EXPECT_TRUE(window.unavailableMessage().isEmpty());
        library.error = "file is not a database";
        window.libraryChanged();
        EXPECT_EQ(window.screen(), c.libraryUnreadable);
        EXPECT_EQ(window.unavailableMessage().isEmpty(), c.selection.kind == Kind::Settings);
    }
}

TEST(SidebarItem, CasesKeepTheirOrderAndEqualItemsHashAlike) {
    // The declared order is the order the hash takes the cases in.
    const std::vector<std::string> names{"recentlyPlayed", "artists",  "albums",   "songs",
                                         "wishlist",       "settings", "playlist", "archived",
                                         "devices",        "device"};
    for (size_t position = 0; position < names.size(); ++position) {
        EXPECT_EQ(SidebarItem::kindName(static_cast<Kind>(position)), names[position]);
        EXPECT_EQ(SidebarItem::kindFromName(names[position]), static_cast<Kind>(position));
    }

    struct Case {
        SidebarItem a;
        SidebarItem b;
        bool equal;
    };
    const std::vector<Case> cases{
        {{Kind::Playlist, "p1"}, {Kind::Playlist, "p1"}, true},
        {{Kind::Playlist, "p1"}, {Kind::Playlist, "p2"}, false},
        {{Kind::Device, "d1"}, {Kind::Device, "d2"}, false},
        {{Kind::Playlist, "x"}, {Kind::Device, "x"}, false},
        // Only a playlist or a device carries an id: a stray one changes nothing.
        {{Kind::Songs, "stray"}, {Kind::Songs, {}}, true},
        {{Kind::Songs, {}}, {Kind::Albums, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SidebarItem::kindName(c.a.kind) + (" " + c.a.id) + " / " +
                     SidebarItem::kindName(c.b.kind) + " " + c.b.id);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
            EXPECT_EQ(qHash(c.a), qHash(c.b));
        }
    }

    std::unordered_set<SidebarItem> set{{Kind::Songs, "stray"}, {Kind::Playlist, "p1"}};
    EXPECT_EQ(set.count({Kind::Songs, {}}), 1U);
    EXPECT_EQ(set.count({Kind::Playlist, "p1"}), 1U);
    EXPECT_EQ(set.count({Kind::Playlist, "p2"}), 0U);
    EXPECT_EQ(set.count({Kind::Device, "p1"}), 0U);
}

TEST(WindowContext, ChoosingTheSameItemAgainDoesNotNotify) {
    Library library;
    WindowContext window(library.view());
    window.select({Kind::Playlist, "p1"});
    QSignalSpy spy(&window, &WindowContext::selectionChanged);
    window.select({Kind::Playlist, "p1"});
    EXPECT_EQ(spy.count(), 0);
    window.select({Kind::Playlist, "p2"});
    EXPECT_EQ(spy.count(), 1);
    window.select({Kind::Songs, "ignored"});
    window.select({Kind::Songs, {}});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(window.selection().id.empty());
}

TEST(WindowContext, APlaylistArchivedWhileSelectedBecomesUnavailable) {
    Library library;
    WindowContext window(library.view());
    window.selectNamed("playlist", "p2");
    EXPECT_EQ(window.screen(), "PlaylistDetailScreen");
    library.playlists.erase("p2");
    QSignalSpy screen(&window, &WindowContext::screenChanged);
    window.libraryChanged();
    EXPECT_EQ(window.screen(), "PlaylistUnavailable");
    EXPECT_EQ(screen.count(), 1);
    window.libraryChanged(); // nothing new: no redraw
    EXPECT_EQ(screen.count(), 1);
}

TEST(WindowContext, PagesPushOnlyForKnownItemsAndEverySidebarChoiceEmptiesThePath) {
    Library library;
    WindowContext window(library.view());
    window.selectNamed("albums");
    window.openAlbum("al1");
    window.openArtist("nobody"); // not in the library: ignored
    window.openAlbum("gone");
    window.pushNamed("allPlaylists", "ignored");
    window.pushNamed("playlist", "p1");
    window.openArtist("ar1");
    const std::vector<BrowsePage> expected{{Page::Album, "al1", "Blue Train"},
                                           {Page::AllPlaylists, "", ""},
                                           {Page::Playlist, "p1", "Road"},
                                           {Page::Artist, "ar1", "Coltrane"}};
    EXPECT_EQ(window.path(), expected);
    window.pop();
    EXPECT_EQ(window.path().size(), 3u);

    // Choosing the item already selected returns to its root screen.
    QSignalSpy selection(&window, &WindowContext::selectionChanged);
    window.selectNamed("albums");
    EXPECT_TRUE(window.path().empty());
    EXPECT_EQ(selection.count(), 0);

    window.openAlbum("al1");
    window.showArchivedPlaylists();
    EXPECT_EQ(window.selectionKind(), "archived");
    EXPECT_TRUE(window.path().empty());

    window.selectNamed("no such screen");
    EXPECT_EQ(window.selectionKind(), "archived");
    window.pop(); // empty: nothing
    EXPECT_TRUE(window.path().empty());
}

TEST(WindowContext, DeletingTheShownPlaylistGoesHomeBeforeTheDeletion) {
    Library library;
    WindowContext window(library.view());
    std::vector<std::string> seen;
    window.onDeletePlaylist = [&](const std::string& id) {
        seen.push_back(id + " deleted while on " + window.selectionKind().toStdString());
    };
    window.selectNamed("playlist", "p1");
    window.deletePlaylist("p2");
    window.deletePlaylist("p1");
    EXPECT_EQ(seen, (std::vector<std::string>{"p2 deleted while on playlist",
                                              "p1 deleted while on recentlyPlayed"}));
}

TEST(WindowContext, EitherCardBlocksUntilBothAreGone) {
    Library library;
    WindowContext window(library.view());
    QSignalSpy blocked(&window, &WindowContext::isCardShownChanged);
    window.setAddLinkCardShown(true);
    window.setShareCardShown(true);
    window.setAddLinkCardShown(false);
    EXPECT_TRUE(window.isCardShown());
    window.setShareCardShown(false);
    EXPECT_FALSE(window.isCardShown());
    EXPECT_EQ(blocked.count(), 2);
}

// The Find command runs the offering view's activateSearch; the offer ends with the view.
class SearchField : public QObject {
    Q_OBJECT

public:
    int activations = 0;
    Q_INVOKABLE void activateSearch() { ++activations; }
};

TEST(WindowContext, FindRunsTheOfferedSearchUntilItsViewGoes) {
    Library library;
    WindowContext window(library.view());
    QSignalSpy changed(&window, &WindowContext::canActivateSearchChanged);
    window.activateSearch(); // nothing offered: nothing happens
    EXPECT_FALSE(window.canActivateSearch());

    auto first = std::make_unique<SearchField>();
    SearchField second;
    window.offerSearch(first.get());
    window.offerSearch(&second); // a later offer replaces it
    window.activateSearch();
    EXPECT_EQ(first->activations, 0);
    EXPECT_EQ(second.activations, 1);
    window.withdrawSearch(first.get()); // not the current offer
    EXPECT_TRUE(window.canActivateSearch());

    window.offerSearch(first.get());
    first.reset();
    EXPECT_FALSE(window.canActivateSearch());
    window.activateSearch();
    EXPECT_EQ(second.activations, 1);
    EXPECT_EQ(changed.count(), 2);

    int own = 0;
    window.setSearchAction([&] { ++own; });
    window.activateSearch();
    EXPECT_EQ(own, 1);
}

} // namespace
} // namespace vorrata

#include "WindowContextTest.moc"
