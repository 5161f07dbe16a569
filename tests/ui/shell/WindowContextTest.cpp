/*
 * Drives a WindowContext through sidebar selections, pages pushed over them, cards and search
 * offers, with a small in-memory library behind it. The window reads that library through
 * closures, so a test edits the maps or the error and then calls libraryChanged() to have the
 * screen worked out again. A sidebar choice replaces the root screen and empties the path, while
 * pushes and pops change only the path. Signal spies count notifications, since a call that
 * changes nothing must stay silent. One test leaves the window aside and checks the equality and
 * hashing of the sidebar items themselves.
 */
#include "ui/shell/WindowContext.h"

#include "base/Log.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <QUrl>
#include <QVariantMap>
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
using Screen = RootScreen::Kind;

// A library of one album, one artist and two playlists, whose load can be made to fail.
struct Library {
    std::map<std::string, std::string> albums{{"al1", "Blue Train"}};
    std::map<std::string, std::string> artists{{"ar1", "Coltrane"}};
    std::map<std::string, std::string> playlists{{"p1", "Road"}, {"p2", "Night"}};
    // Empty while the library loads well. Any message in it turns every root screen but Settings
    // into LibraryUnavailable.
    std::optional<std::string> error;

    // An id that is not in the map gives nullopt, which is how the window learns that an album,
    // artist or playlist does not exist.
    static std::optional<std::string> find(const std::map<std::string, std::string>& map,
                                           const std::string& id) {
        const auto it = map.find(id);
        return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // The closures hold this object's address, not copies of its maps, so later edits show
    // through. The Library must therefore stay in place and outlive the window, which is why each
    // test declares it first.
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
    EXPECT_EQ(window.selectionKind(), Kind::RecentlyPlayed);
    EXPECT_EQ(window.screen(), Screen::RecentlyPlayed);
    EXPECT_TRUE(window.path().empty());

    struct Case {
        SidebarItem selection;
        Screen healthy;
        Screen libraryUnreadable;
    };
    // Two rows look alike but differ: "archived-one" is missing from the playlists and gives
    // PlaylistUnavailable, while "d1" is in none of the maps either and still opens
    // DeviceSettings.
    const std::vector<Case> cases{
        {{Kind::RecentlyPlayed, {}}, Screen::RecentlyPlayed, Screen::LibraryUnavailable},
        {{Kind::Artists, {}}, Screen::Artists, Screen::LibraryUnavailable},
        {{Kind::Albums, {}}, Screen::Albums, Screen::LibraryUnavailable},
        {{Kind::Songs, {}}, Screen::Songs, Screen::LibraryUnavailable},
        {{Kind::Playlist, "p1"}, Screen::PlaylistDetail, Screen::LibraryUnavailable},
        {{Kind::Playlist, "archived-one"}, Screen::PlaylistUnavailable, Screen::LibraryUnavailable},
        {{Kind::Device, "d1"}, Screen::DeviceSettings, Screen::LibraryUnavailable},
        {{Kind::Devices, {}}, Screen::Devices, Screen::LibraryUnavailable},
        {{Kind::Wishlist, {}}, Screen::Wishlist, Screen::LibraryUnavailable},
        {{Kind::Settings, {}}, Screen::Settings, Screen::Settings},
        {{Kind::Archived, {}}, Screen::Archived, Screen::LibraryUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SidebarItem::kindName(c.selection.kind) + (" " + c.selection.id));
        // The row before left the error set. It has to be cleared and announced before the
        // selection, or the healthy screen would not be what is checked.
        library.error.reset();
        window.libraryChanged();
        window.select(c.selection);
        EXPECT_EQ(window.screen(), c.healthy);
        EXPECT_EQ(window.screenUrl(), RootScreen::url(c.healthy));
        EXPECT_TRUE(window.unavailableMessage().isEmpty());
        // Nothing is selected again from here on: libraryChanged() alone must swap the screen
        // under the standing selection.
        library.error = "file is not a database";
        window.libraryChanged();
        EXPECT_EQ(window.screen(), c.libraryUnreadable);
        EXPECT_EQ(window.screenUrl(), RootScreen::url(c.libraryUnreadable));
        // Settings stays usable with an unreadable library, so it is the one selection without a
        // message.
        EXPECT_EQ(window.unavailableMessage().isEmpty(), c.selection.kind == Kind::Settings);
    }
}

TEST(SidebarItem, CasesKeepTheirOrderAndEqualItemsHashAlike) {
    // The declared order is the order the hash takes the cases in.
    const std::vector<std::string> names{"recentlyPlayed", "artists",  "albums",   "songs",
                                         "wishlist",       "settings", "playlist", "archived",
                                         "devices",        "device"};
    // Position 0 must be recentlyPlayed and position 9 device. A case inserted or moved shifts the
    // names after it and fails here.
    for (size_t position = 0; position < names.size(); ++position) {
        EXPECT_EQ(SidebarItem::kindName(static_cast<Kind>(position)), names[position]);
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
        // Hashes are compared for equal items only, because unequal ones are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
            EXPECT_EQ(qHash(c.a), qHash(c.b));
        }
    }

    // The set needs hash and equality to agree: the item stored with the id "stray" is found by a
    // Songs item with none, while "p1" stored as a playlist is not found as a device.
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
    // Going from the playlist to Songs is the second change. The next call differs only in an id
    // that Songs does not carry, so the count stays at 2.
    window.select({Kind::Songs, "ignored"});
    window.select({Kind::Songs, {}});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(window.selection().id.empty());
}

TEST(WindowContext, APlaylistArchivedWhileSelectedBecomesUnavailable) {
    Library library;
    WindowContext window(library.view());
    window.select(Kind::Playlist, "p2");
    EXPECT_EQ(window.screen(), Screen::PlaylistDetail);
    // The erasure by itself tells the window nothing; the screen changes at the libraryChanged()
    // call below. The selection still names "p2".
    library.playlists.erase("p2");
    QSignalSpy screen(&window, &WindowContext::screenChanged);
    window.libraryChanged();
    EXPECT_EQ(window.screen(), Screen::PlaylistUnavailable);
    EXPECT_EQ(screen.count(), 1);
    window.libraryChanged(); // nothing new: no redraw
    EXPECT_EQ(screen.count(), 1);
}

TEST(WindowContext, PagesPushOnlyForKnownItemsAndEverySidebarChoiceEmptiesThePath) {
    Library library;
    WindowContext window(library.view());
    window.select(Kind::Albums);
    // Of the six calls that follow, four push a page. "nobody" and "gone" have no name in the
    // library and leave the path as it was, and AllPlaylists drops the id handed to it.
    window.openAlbum("al1");
    window.openArtist("nobody"); // not in the library: ignored
    window.openAlbum("gone");
    window.push(Page::AllPlaylists, "ignored");
    window.push(Page::Playlist, "p1");
    window.openArtist("ar1");
    // Each page holds the name looked up when it was pushed, as "Blue Train" for "al1";
    // AllPlaylists has neither id nor name.
    const std::vector<BrowsePage> expected{{Page::Album, "al1", "Blue Train"},
                                           {Page::AllPlaylists, "", ""},
                                           {Page::Playlist, "p1", "Road"},
                                           {Page::Artist, "ar1", "Coltrane"}};
    EXPECT_EQ(window.path(), expected);
    window.pop();
    EXPECT_EQ(window.path().size(), 3u);

    // Choosing the item already selected returns to its root screen.
    QSignalSpy selection(&window, &WindowContext::selectionChanged);
    // Even without a notification the choice has an effect: the three pages left after the pop go
    // away.
    window.select(Kind::Albums);
    EXPECT_TRUE(window.path().empty());
    EXPECT_EQ(selection.count(), 0);

    window.openAlbum("al1");
    window.showArchivedPlaylists();
    EXPECT_EQ(window.selectionKind(), Kind::Archived);
    EXPECT_TRUE(window.path().empty());

    // A number no case has, as a view could pass one, is refused and said.
    {
        LogCapture log;
        window.select(static_cast<Kind>(99));
        window.push(static_cast<Page>(-1), "p1");
        EXPECT_TRUE(log.contains("[WindowContext] no destination 99 to select"));
        EXPECT_TRUE(log.contains("[WindowContext] no page -1 to push"));
    }
    // Neither refused number disturbed the selection or, as checked below, the path.
    EXPECT_EQ(window.selectionKind(), Kind::Archived);
    window.pop(); // empty: nothing
    EXPECT_TRUE(window.path().empty());
}

TEST(WindowContext, ThePathNamesWhatTheColumnPushesAndWhereTheSpotlightIsOffered) {
    Library library;
    WindowContext window(library.view());
    QSignalSpy path(&window, &WindowContext::pathChanged);
    EXPECT_FALSE(window.isSpotlightOffered());
    window.push(Page::Album, "al1");
    window.push(Page::AllPlaylists);
    window.push(Page::Playlist, "p1");
    window.push(Page::Artist, "ar1");

    struct Pushed {
        Page kind;
        QVariantMap properties;
    };
    // The id travels under a property name that depends on the kind of page, and a page without an
    // id gets no properties at all.
    const std::vector<Pushed> expected{{Page::Album, {{"albumId", "al1"}}},
                                       {Page::AllPlaylists, {}},
                                       {Page::Playlist, {{"playlistId", "p1"}}},
                                       {Page::Artist, {{"artistId", "ar1"}}}};
    const QVariantList pages = window.pathForView();
    ASSERT_EQ(pages.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap page = pages[static_cast<qsizetype>(i)].toMap();
        EXPECT_EQ(page.value("kind").value<Page>(), expected[i].kind);
        EXPECT_EQ(page.value("url").toUrl(), PushedPage::url(expected[i].kind));
        EXPECT_EQ(page.value("properties").toMap(), expected[i].properties);
    }

    // Offered over a page of songs, not over the list of playlists.
    std::vector<bool> offered{window.isSpotlightOffered()};
    // Pops from the top down, asking again after each one, until the path is empty.
    for (int popped = 0; popped < 4; ++popped) {
        window.pop();
        offered.push_back(window.isSpotlightOffered());
    }
    // Read from the top of the path: artist true, playlist true, list of playlists false, album
    // true, and false again on the bare home screen.
    EXPECT_EQ(offered, (std::vector<bool>{true, true, false, true, false}));
    // Four pushes and four pops, each notifying once.
    EXPECT_EQ(path.count(), 8);
}

TEST(WindowContext, DeletingTheShownPlaylistGoesHomeBeforeTheDeletion) {
    Library library;
    WindowContext window(library.view());
    std::vector<std::string> seen;
    // Runs inside deletePlaylist(), so the kind it records is the selection at the moment of
    // deletion, not afterwards.
    window.onDeletePlaylist = [&](const std::string& id) {
        seen.push_back(id + " deleted while on " + SidebarItem::kindName(window.selectionKind()));
    };
    window.select(Kind::Playlist, "p1");
    // "p2" is not the playlist on show, so the window stays where it is. Deleting "p1" next must
    // first move it to recentlyPlayed, or the screen would still show a playlist that is being
    // removed.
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
    // Only the first card shown and the last one hidden change the answer. The two calls between
    // them leave it true and send nothing.
    EXPECT_EQ(blocked.count(), 2);
}

// The Find command runs the offering view's activateSearch; the offer ends with the view.
class SearchField : public QObject {
    Q_OBJECT

public:
    int activations = 0;
    // Q_INVOKABLE enters the method in the meta-object, so it can be called by name on a plain
    // QObject.
    Q_INVOKABLE void activateSearch() { ++activations; }
};

TEST(WindowContext, FindRunsTheOfferedSearchUntilItsViewGoes) {
    Library library;
    WindowContext window(library.view());
    QSignalSpy changed(&window, &WindowContext::canActivateSearchChanged);
    window.activateSearch(); // nothing offered: nothing happens
    EXPECT_FALSE(window.canActivateSearch());

    // Held by pointer so that the test can destroy this view midway, while its offer still stands.
    auto first = std::make_unique<SearchField>();
    SearchField second;
    window.offerSearch(first.get());
    window.offerSearch(&second); // a later offer replaces it
    window.activateSearch();
    EXPECT_EQ(first->activations, 0);
    EXPECT_EQ(second.activations, 1);
    // A view that withdraws late must not take away the offer of the one that replaced it.
    window.withdrawSearch(first.get()); // not the current offer
    EXPECT_TRUE(window.canActivateSearch());

    window.offerSearch(first.get());
    // No withdrawal comes first: the view's destruction alone has to end the offer. The window
    // does not fall back to the earlier offer either, so second stays at one activation.
    first.reset();
    EXPECT_FALSE(window.canActivateSearch());
    window.activateSearch();
    EXPECT_EQ(second.activations, 1);
    // The first offer turned it true and the destruction turned it false. Replacing one offer with
    // another, twice here, leaves it true and notifies nobody.
    EXPECT_EQ(changed.count(), 2);

    int own = 0;
    // With no view on offer any more, the command runs this function instead.
    window.setSearchAction([&] { ++own; });
    window.activateSearch();
    EXPECT_EQ(own, 1);
}

} // namespace
} // namespace vorrata

#include "WindowContextTest.moc"
