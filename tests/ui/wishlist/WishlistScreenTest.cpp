/*
 * Drives the wishlist screen's model through its public calls and compares the rows it would show.
 * Screen supplies the wishlist, the library and the search, add and remove hooks; searches and
 * adds wait on latches until a test answers them, so late, repeated and failed answers can be
 * played in a chosen order. Key sets, which decide what is owned or already wished, are computed
 * in runs that the helpers await through signals. The later tests add preview outlets from
 * PreviewRig and check how a clip and the main playback take turns.
 */
#include "../shell/LibraryModelTestSupport.h"
#include "base/Log.h"
#include "sharing/WishlistRemoteClient.h"
#include "ui/wishlist/WishlistScreenModel.h"

#include "support/Latch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Model = WishlistScreenModel;
using SearchError = WishlistRemoteClient::SearchError;

// One scripted answer to a search. The empty value is a success without songs, and when several
// members are set, error wins over brokenBy and brokenBy over the results.
struct SearchReply {
    std::vector<SongSearchResult> results;
    std::optional<SearchError::Kind> error;
    // A failure of no kind the client names, as a transport's own error is.
    std::optional<std::string> brokenBy{};
};

QCoro::Task<std::vector<SongSearchResult>> answer(test::Latch<SearchReply>* latch) {
    SearchReply reply = co_await latch->wait();
    if (reply.error) {
        throw SearchError(*reply.error);
    }
    if (reply.brokenBy) {
        throw std::runtime_error(*reply.brokenBy);
    }
    co_return reply.results;
}

QCoro::Task<WishlistAddOutcome> addAnswer(test::Latch<WishlistAddOutcome>* latch) {
    co_return co_await latch->wait();
}

using test::runUntil;

WishlistItem item(std::string id, std::string title, std::string artist, int64_t addedAt,
                  std::optional<std::string> album = std::nullopt) {
    return WishlistItem{id, "vorrata", title, artist, album, std::nullopt, addedAt, 0};
}

// The tests name a result by its appleUrl when they add or preview it, so it has to differ between
// the results of one reply.
SongSearchResult result(std::string title, std::string artist, std::optional<std::string> album,
                        std::string appleUrl) {
    return SongSearchResult{title, artist, album, std::nullopt, appleUrl, std::nullopt};
}

Track track(std::string title, std::string artist, std::string album) {
    Track t{};
    t.title = std::move(title);
    t.artistName = std::move(artist);
    t.albumName = std::move(album);
    return t;
}

// The screen over a wishlist, a library and search and add services the test answers.
struct Screen {
    std::vector<WishlistItem> items;
    // Replaced as a whole and not edited in place, so a key run that still holds the former list
    // goes on reading unchanged tracks.
    std::shared_ptr<const std::vector<Track>> tracks = std::make_shared<std::vector<Track>>();
    std::vector<std::string> searched;
    std::vector<std::unique_ptr<test::Latch<SearchReply>>> searches;
    std::vector<std::string> added;
    std::map<std::string, std::unique_ptr<test::Latch<WishlistAddOutcome>>> adds;
    std::vector<std::string> removed;
    bool withSearch = true;
    // Declared last and so destroyed first, while the latches and lists that its source refers to
    // still exist.
    Model model;

    explicit Screen(std::vector<WishlistItem> wished = {}) : items(std::move(wished)) {}

    // Connects the model and returns when a key run has ended, so the rows a test reads next
    // already know which songs are owned. The spy is made before useSource so that an early signal
    // cannot be missed. withSearch is read here and must be set before the call.
    void start() {
        Model::Source source;
        source.wishlist = [this]() -> const std::vector<WishlistItem>& { return items; };
        source.tracks = [this] { return tracks; };
        if (withSearch) {
            source.search = [this](std::string query) {
                searched.push_back(query);
                searches.push_back(std::make_unique<test::Latch<SearchReply>>());
                return answer(searches.back().get());
            };
        }
        source.add = [this](SongSearchResult song) {
            added.push_back(song.appleUrl);
            // An add tried again for the same address replaces the former latch, which works only
            // if the earlier add has ended. The model sees to that by ignoring an address whose
            // add is still running.
            auto& latch = adds[song.appleUrl];
            latch = std::make_unique<test::Latch<WishlistAddOutcome>>();
            return addAnswer(latch.get());
        };
        source.remove = [this](const std::string& id) {
            removed.push_back(id);
            std::erase_if(items, [&](const WishlistItem& i) { return i.id == id; });
            model.wishlistUpdated();
        };
        QSignalSpy ended(&model, &Model::keyRunEnded);
        model.useSource(std::move(source));
        EXPECT_TRUE(runUntil([&] { return ended.count() > 0; }));
    }

    // Waits for keysChanged, which comes when a run has stored its sets. keyRunEnded, used in
    // start(), also comes for a run that was overtaken and stored nothing.
    void library(std::vector<Track> list) {
        tracks = std::make_shared<std::vector<Track>>(std::move(list));
        QSignalSpy stored(&model, &Model::keysChanged);
        model.libraryReloaded();
        EXPECT_TRUE(runUntil([&] { return stored.count() > 0; }));
    }

    void type(const std::string& text) { model.setQuery(QString::fromStdString(text)); }

    // The index counts searches from 0 in the order they were started, including those overtaken
    // by a later one. Processing events lets the model take the answer in before the caller looks.
    void reply(size_t search, SearchReply answer) {
        searches.at(search)->open(std::move(answer));
        QCoreApplication::processEvents();
    }

    void finishAdd(const std::string& appleUrl, WishlistAddOutcome::Kind kind) {
        adds.at(appleUrl)->open(WishlistAddOutcome{kind, std::nullopt});
        QCoreApplication::processEvents();
    }

    // Turns the rows into short strings so that a test can compare the whole list at once. #
    // starts a heading, > a status line, three dots stand for the spinner, r is a search result
    // with its state and w a wished song. The words adding and owned follow when those roles are
    // true.
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto text = [&](Model::Role role) {
                return model.valueAt(row, role).toString().toStdString();
            };
            switch (model.kindAt(row)) {
            case Model::RowKind::Heading:
                out.push_back("# " + text(Model::TextRole));
                break;
            case Model::RowKind::Status:
                out.push_back("> " + text(Model::TextRole));
                break;
            case Model::RowKind::Spinner:
                out.push_back("...");
                break;
            case Model::RowKind::Result:
                out.push_back("r " + text(Model::TitleRole) + " " + text(Model::StateRole) +
                              (model.valueAt(row, Model::AddingRole).toBool() ? " adding" : ""));
                break;
            case Model::RowKind::Item:
                out.push_back("w " + text(Model::TitleRole) +
                              (model.valueAt(row, Model::OwnedRole).toBool() ? " owned" : ""));
                break;
            }
        }
        return out;
    }

    ~Screen() {
        // Every waiting search and add ends before the model goes.
        for (auto& latch : searches) {
            // Answered latches are left alone. An empty reply counts as a search that found
            // nothing, and the model is still alive to receive it when the events are processed
            // below.
            if (!latch->isOpen()) {
                latch->open({});
            }
        }
        for (auto& [url, latch] : adds) {
            if (!latch->isOpen()) {
                latch->open({});
            }
        }
        QCoreApplication::processEvents();
    }
};

using Rows = std::vector<std::string>;

TEST(WishlistScreenTest, TheFilterMatchesTitleOrArtistFoldedAndSortsStably) {
    // b and e share the date 100, and a and c share 200, which brings out how ties are sorted. The
    // album of d also holds the searched word, but d must not match, since neither its title nor
    // its artist does.
    Screen screen({item("a", "Blue Hour", "Nova", 200, "Blue"), item("b", "\xC3\x89t\xC3\xA9", "Lark", 100),
                   item("c", "Dawn", "Blue Kites", 200), item("d", "Night", "Owl", 300, "blue"),
                   item("e", "Noon", "Sun", 100)});
    screen.start();
    // Where a quoted query begins with B or e, the literal is split after the escape for the
    // opening quotation mark, because a hex escape takes in as many hex digits as follow. The z of
    // zzz is no hex digit and needs no split.
    static const struct {
        const char* query;
        bool newestFirst;
        Rows rows;
    } cases[] = {
        // Equal dates keep the wishlist's order both ways.
        {"", true, {"w Night", "w Blue Hour", "w Dawn", "w \xC3\x89t\xC3\xA9", "w Noon"}},
        {"", false, {"w \xC3\x89t\xC3\xA9", "w Noon", "w Blue Hour", "w Dawn", "w Night"}},
        // The album is not searched; the artist is; case and marks are folded.
        {"  BLUE\t", true,
         {"> Press Return to search for \xE2\x80\x9C" "BLUE\xE2\x80\x9D and add it", "w Blue Hour",
          "w Dawn"}},
        {"ete", false, {"> Press Return to search for \xE2\x80\x9C" "ete\xE2\x80\x9D and add it",
                        "w \xC3\x89t\xC3\xA9"}},
        {"zzz", true, {"> Press Return to search for \xE2\x80\x9Czzz\xE2\x80\x9D and add it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        screen.model.setNewestFirst(c.newestFirst);
        screen.type(c.query);
        EXPECT_EQ(screen.rows(), c.rows);
        EXPECT_EQ(screen.model.sortLabel(), c.newestFirst ? "Newest" : "Oldest");
        EXPECT_FALSE(screen.model.showsEmptyState());
    }
}

TEST(WishlistScreenTest, AnEmptyWishlistShowsTheEmptyStateUntilSomethingIsTyped) {
    Screen screen;
    screen.start();
    static const struct {
        const char* query;
        bool empty;
        Rows rows;
    } cases[] = {
        {"", true, {}},
        {" \t ", true, {}},
        {"x", false, {"> Press Return to search for \xE2\x80\x9Cx\xE2\x80\x9D and add it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        screen.type(c.query);
        EXPECT_EQ(screen.model.showsEmptyState(), c.empty);
        EXPECT_EQ(screen.rows(), c.rows);
        screen.model.submitSearch();
    }
    // Return on blanks asked nothing; only the last, real query was searched.
    EXPECT_EQ(screen.searched, std::vector<std::string>{"x"});
}

TEST(WishlistScreenTest, TheSearchSectionFollowsEachReply) {
    Screen screen({item("a", "Moonlight", "Someone", 1)});
    screen.start();
    screen.type(" moon ");
    screen.model.submitSearch();
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Searching);
    EXPECT_EQ(screen.rows(), (Rows{"# ADD TO WISHLIST", "...", "# ON YOUR WISHLIST", "w Moonlight"}));
    screen.model.submitSearch();
    EXPECT_EQ(screen.searched.size(), 1u) << "Return while searching does nothing";

    // A reply such as {{}, kind} holds no results and one error. The plain {} is an answer without
    // songs, which gives Done and a line of its own and is not treated as a failure.
    static const struct {
        const char* name;
        SearchReply reply;
        Model::SearchState state;
        Rows section;
    } cases[] = {
        {"busy", {{}, SearchError::Kind::Busy}, Model::SearchState::Busy,
         {"> Too many searches right now. Try again in a minute."}},
        {"failed", {{}, SearchError::Kind::Failed}, Model::SearchState::Failed,
         {"> Couldn't search. Check your connection and try again."}},
        {"none", {}, Model::SearchState::Done,
         {"> No songs found for \xE2\x80\x9Cmoon\xE2\x80\x9D."}},
        {"found", {{result("Moon", "Ray", "Sky", "u1"), result("Moons", "Ray", std::nullopt, "u2")}, {}},
         Model::SearchState::Done, {"r Moon add", "r Moons add"}},
    };
    // The first case answers the search submitted above and the later ones submit one each, so
    // case i belongs to search i.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (i > 0) {
            // Return after any answer searches again, with the results cleared at once.
            screen.model.submitSearch();
            EXPECT_EQ(screen.rows(), (Rows{"# ADD TO WISHLIST", "...", "# ON YOUR WISHLIST", "w Moonlight"}));
        }
        ASSERT_EQ(screen.searched.size(), i + 1);
        EXPECT_EQ(screen.searched.back(), "moon");
        screen.reply(i, c.reply);
        EXPECT_EQ(screen.model.searchState(), c.state);
        Rows expected{"# ADD TO WISHLIST"};
        expected.insert(expected.end(), c.section.begin(), c.section.end());
        expected.insert(expected.end(), {"# ON YOUR WISHLIST", "w Moonlight"});
        EXPECT_EQ(screen.rows(), expected);
    }

    // Trailing blanks keep the results; another letter returns to the hint.
    screen.type(" moon   ");
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Done);
    screen.type(" moons");
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Idle);
    // The headings come with the search section, so they go when the state returns to Idle and
    // just the hint is left.
    EXPECT_EQ(screen.rows(),
              (Rows{"> Press Return to search for \xE2\x80\x9Cmoons\xE2\x80\x9D and add it"}))
        << "the filter hides the wished song that no longer matches";
}

TEST(WishlistScreenTest, AReplyForAnEditedQueryChangesNothing) {
    Screen screen;
    screen.start();
    screen.type("one");
    screen.model.submitSearch();
    screen.type("two");
    screen.model.submitSearch();
    ASSERT_EQ(screen.searched, (std::vector<std::string>{"one", "two"}));
    // The older search's answer, success or error, is dropped.
    screen.reply(0, {{result("One", "A", std::nullopt, "u1")}, {}});
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Searching);
    screen.reply(1, {{}, SearchError::Kind::Busy});
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Busy);

    screen.type("three");
    screen.model.submitSearch();
    // Clearing the query leaves the third search in flight. Its answer arrives when the state is
    // Idle already and must not bring the section back.
    screen.type("");
    screen.reply(2, {{result("Three", "A", std::nullopt, "u3")}, {}});
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Idle);
    EXPECT_TRUE(screen.rows().empty());
}

// start() leaves the search hook empty here. There is no latch to open for such a search, so the
// test waits for the state to leave Searching instead of answering.
TEST(WishlistScreenTest, WithoutASearchHookTheSearchFails) {
    Screen screen;
    screen.withSearch = false;
    screen.start();
    screen.type("song");
    screen.model.submitSearch();
    ASSERT_TRUE(runUntil([&] { return screen.model.searchState() != Model::SearchState::Searching; }));
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Failed);
}

TEST(WishlistScreenTest, ASearchBrokenByAnUnnamedErrorFailsAndTheLogSaysWhy) {
    LogCapture capture;
    Screen screen;
    screen.start();
    screen.type("moon");
    screen.model.submitSearch();
    // The error arrives as a plain runtime_error and not as a SearchError. The user gets the same
    // line as for Failed, while the detail goes to the log.
    screen.reply(0, {{}, {}, "the certificate was refused"});
    EXPECT_EQ(screen.model.searchState(), Model::SearchState::Failed);
    EXPECT_EQ(screen.rows(), (Rows{"# ADD TO WISHLIST",
                                   "> Couldn't search. Check your connection and try again."}));
    EXPECT_TRUE(capture.contains("[WishlistScreenModel] searching failed: the certificate was refused"))
        << "the log keeps what the transport said";
}

TEST(WishlistScreenTest, ResultStatesAndOwnedRowsComeFromTheKeySets) {
    Screen screen({item("w1", "Wished Song", "Band", 1, "Album"), item("w2", "Owned Song", "Band", 2)});
    screen.start();
    // Owned Song is wished without an album, and a copy on another album still makes it owned,
    // since wished rows go by title and artist. The library's Wished Song is by a different
    // artist, so that wish is not owned.
    screen.library({track("Owned Song", "Band", "Some Album"), track("Same", "Band", "Record"),
                    track("Loose", "Band", ""), track("Wished Song", "Other", "Album")});
    screen.type("song");
    screen.model.submitSearch();
    // Results go by title, artist and album together: Same is in the library on Record but not on
    // Live. The comparison ignores case and the feat. part, so u5 matches the wish, while u7 has
    // no album and does not match a wish for a given one.
    screen.reply(0, {{result("Same", "Band", "Record", "u1"),
                      // A library copy without album counts for every album.
                      result("Loose", "Band", "Whatever", "u2"),
                      result("Same", "Band", "Live", "u3"),
                      result("Wished Song", "Band", "Album", "u4"),
                      result("Wished Song (feat. X)", "band", "ALBUM", "u5"),
                      result("Wished Song", "Band", std::nullopt, "u7"),
                      result("Fresh", "Band", std::nullopt, "u6")},
                     {}});
    EXPECT_EQ(screen.rows(),
              (Rows{"# ADD TO WISHLIST", "r Same inLibrary", "r Loose inLibrary", "r Same add",
                    "r Wished Song onWishlist", "r Wished Song (feat. X) onWishlist", "r Wished Song add", "r Fresh add",
                    "# ON YOUR WISHLIST", "w Owned Song owned", "w Wished Song"}));
}

// What a result row shows at its end: "add", "adding", or the status line's symbol and text.
Rows resultEnds(const Screen& screen) {
    Rows out;
    for (int row = 0; row < screen.model.rowCount(); ++row) {
        if (screen.model.kindAt(row) != Model::RowKind::Result) {
            continue;
        }
        const auto value = [&](Model::Role role) { return screen.model.valueAt(row, role); };
        const std::string title = value(Model::TitleRole).toString().toStdString();
        const std::string text = value(Model::StatusTextRole).toString().toStdString();
        // A row that offers the add button and a status text at once is written with a plus, and a
        // row with neither button, text nor spinner as nothing. A wrong mix of the roles therefore
        // fails the comparison instead of passing unseen.
        if (value(Model::CanAddRole).toBool()) {
            out.push_back(title + ": add" + (text.empty() ? "" : " + " + text));
        } else if (text.empty()) {
            out.push_back(title + (value(Model::AddingRole).toBool() ? ": adding" : ": nothing"));
        } else {
            out.push_back(title + ": " + value(Model::StatusIconRole).toString().toStdString() +
                          " " + text);
        }
    }
    return out;
}

TEST(WishlistScreenTest, AResultEndsInAddOrAStatusLineAndOnlyTheSpinnerWhileAdding) {
    Screen screen({item("w1", "Wished", "Band", 1, "LP")});
    screen.start();
    screen.library({track("Owned", "Band", "LP")});
    screen.type("band");
    screen.model.submitSearch();
    screen.reply(0, {{result("Owned", "Band", "LP", "u1"), result("Wished", "Band", "LP", "u2"),
                      result("Fresh", "Band", "LP", "u3")},
                     {}});
    EXPECT_EQ(resultEnds(screen), (Rows{"Owned: checkmark.circle.fill In your library",
                                        "Wished: heart.fill On your wishlist", "Fresh: add"}));
    // An add in flight shows the spinner alone, whatever the song's state.
    screen.model.addResult("u1");
    screen.model.addResult("u3");
    // The add of u1 is taken although its row offered no button, and it is left open for the
    // screen's destructor to end.
    EXPECT_EQ(resultEnds(screen), (Rows{"Owned: adding", "Wished: heart.fill On your wishlist",
                                        "Fresh: adding"}));
    screen.finishAdd("u3", WishlistAddOutcome::Kind::Failed);
    EXPECT_EQ(resultEnds(screen)[2], "Fresh: add");
}

TEST(WishlistScreenTest, AddsRunOncePerResultAndLeaveTheirMessage) {
    Screen screen;
    screen.start();
    screen.type("x");
    screen.model.submitSearch();
    screen.reply(0, {{result("A", "X", std::nullopt, "ua"), result("B", "X", std::nullopt, "ub")}, {}});
    screen.model.addResult("ua");
    screen.model.addResult("ua");
    screen.model.addResult("ub");
    EXPECT_EQ(screen.added, (std::vector<std::string>{"ua", "ub"}));
    EXPECT_EQ(screen.rows(), (Rows{"# ADD TO WISHLIST", "r A add adding", "r B add adding"}));

    static const struct {
        const char* url;
        WishlistAddOutcome::Kind kind;
        std::optional<std::string> message;
    } cases[] = {
        {"ua", WishlistAddOutcome::Kind::SignedOut, "Sign in to add songs to your wishlist."},
        {"ub", WishlistAddOutcome::Kind::Failed, "Couldn't add that song. Try again."},
        {"ua", WishlistAddOutcome::Kind::Added, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The first two cases finish the adds begun above. The third finds that ua has been
        // answered already, so it has to start the add again.
        if (!screen.adds.at(c.url)->waiting()) {
            screen.model.addResult(c.url); // tried again after its failure
            EXPECT_EQ(screen.model.addMessage(), std::nullopt) << "a new add clears the message";
        }
        screen.finishAdd(c.url, c.kind);
        EXPECT_EQ(screen.model.addMessage(), c.message);
    }
    // A still offers add after a successful one, because the fake add does not put the song into
    // the wishlist from which the row's state is worked out.
    EXPECT_EQ(screen.rows(), (Rows{"# ADD TO WISHLIST", "r A add", "r B add"}));

    // The message is the last line of the section, and goes with a new search or an edit.
    screen.model.addResult("ub");
    screen.finishAdd("ub", WishlistAddOutcome::Kind::Failed);
    EXPECT_EQ(screen.rows().back(), "> Couldn't add that song. Try again.");
    screen.model.submitSearch();
    EXPECT_EQ(screen.model.addMessage(), std::nullopt);
    screen.reply(1, {{result("A", "X", std::nullopt, "ua")}, {}});
    screen.model.addResult("ua");
    screen.finishAdd("ua", WishlistAddOutcome::Kind::SignedOut);
    screen.type("xy");
    EXPECT_EQ(screen.model.addMessage(), std::nullopt);
}

TEST(WishlistScreenTest, RemoveGoesOutAtOnce) {
    Screen screen({item("a/b c", "Gone", "X", 1), item("k", "Kept", "X", 2)});
    screen.start();
    // The id holds a slash and a space to show that it reaches the hook unchanged. No events are
    // processed before the checks, so the hook's call and the new rows both have to come within
    // removeItem.
    screen.model.removeItem("a/b c");
    EXPECT_EQ(screen.removed, std::vector<std::string>{"a/b c"});
    EXPECT_EQ(screen.rows(), (Rows{"w Kept"}));
}

TEST(WishlistScreenTest, OnlyTheNewestKeySetRunStoresItsSets) {
    Screen screen({item("w", "Song", "Band", 1)});
    // Declared after the screen, so if an assertion leaves the test early the promise is destroyed
    // first. That makes the future ready and ends the held run's wait before the model goes.
    std::promise<void> releaseFirst;
    std::shared_future<void> first = releaseFirst.get_future().share();
    // Runs are numbered from 1: the first is held until the second has stored its sets.
    screen.model.beforeKeys = [first](int64_t run) {
        // Blocks the thread the run is on. The test goes on meanwhile and opens the promise
        // itself, so this hook has to be called on a thread other than the test's.
        if (run == 1) {
            first.wait();
        }
    };
    screen.tracks = std::make_shared<std::vector<Track>>(std::vector<Track>{track("Song", "Band", "A")});
    QSignalSpy stored(&screen.model, &Model::keysChanged);
    // start() would wait for a run to end, and the first one is held, so the source is set
    // directly. The last three hooks stay empty because the test neither searches nor edits the
    // wishlist.
    screen.model.useSource({[&]() -> const std::vector<WishlistItem>& { return screen.items; },
                            [&] { return screen.tracks; }, {}, {}, {}});
    EXPECT_EQ(screen.rows(), (Rows{"w Song"})) << "no row is owned before the first run ends";

    screen.tracks = std::make_shared<std::vector<Track>>(std::vector<Track>{track("Other", "Band", "A")});
    screen.model.libraryReloaded();
    ASSERT_TRUE(runUntil([&] { return stored.count() == 1; }));
    EXPECT_TRUE(screen.model.keySets().titleArtist.contains("other|band"));

    // Made after the second run has stored its sets, so the one end it counts is that of the
    // released first run.
    QSignalSpy ended(&screen.model, &Model::keyRunEnded);
    releaseFirst.set_value();
    ASSERT_TRUE(runUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(stored.count(), 1) << "the overtaken run stored nothing";
    // Comparing the whole set, and not just looking one key up, shows that song|band from the
    // first run was not merged in. The wished Song is therefore not owned.
    EXPECT_EQ(screen.model.keySets().titleArtist, WishlistSearch::KeySet{"other|band"});
    EXPECT_EQ(screen.rows(), (Rows{"w Song"}));
}

TEST(WishlistScreenTest, KeySetsHoldBothKeysOfEveryTrack) {
    // Titles lose their feat. part, case is folded, surplus blanks go, and the name Unknown Album
    // counts as no album. Both tracks therefore share the key song|the band, which the set holds
    // once, while their release keys differ in the last part: empty for the first and lp for the
    // second.
    const auto keys = Model::libraryKeys({track("Song (feat. Y)", "  The  Band ", "Unknown Album"),
                                          track("Song", "The Band", "LP")});
    EXPECT_EQ(keys.titleArtist, (WishlistSearch::KeySet{"song|the band"}));
    EXPECT_EQ(keys.release, (WishlistSearch::KeySet{"song|the band|", "song|the band|lp"}));
}

TEST(WishlistScreenTest, RowTextsFollowLocaleAndTimeZone) {
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may overwrite the text that getenv points to. The empty optional
    // stands for a variable that was not set, so that it can be unset again afterwards and not
    // left as an empty string.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // 2026-01-04 20:00 UTC is already the 5th in Tokyo.
    constexpr int64_t evening = 1767556800000;
    // The locale changes the month's name but not the order of the parts. 999 milliseconds more
    // stay within the same second. -1000 is one second before 1970 in UTC, which is 08:59:59 on 1
    // January in Tokyo. The two extremes of the type give an empty text.
    static const struct {
        int64_t addedAt;
        const char* locale;
        const char* text;
    } cases[] = {
        {evening, "en_US", "Jan 5, 2026"},
        {evening, "de_DE", "Jan. 5, 2026"},
        {evening + 999, "en_US", "Jan 5, 2026"},
        {-1000, "en_US", "Jan 1, 1970"},
        {std::numeric_limits<int64_t>::max(), "en_US", ""},
        {std::numeric_limits<int64_t>::min(), "en_US", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addedAt);
        EXPECT_EQ(Model::addedDateText(c.addedAt, QLocale(QString::fromLatin1(c.locale))).toStdString(),
                  c.text);
    }
    // Puts the zone back for tests that run later in the same process. A failed EXPECT above does
    // not leave the function, so this is still reached.
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    static const struct {
        std::optional<std::string> album;
        const char* detail;
    } details[] = {
        {"Record", "Artist \xC2\xB7 Record"},
        {"", "Artist \xC2\xB7 "},
        {std::nullopt, "Artist"},
    };
    for (const auto& d : details) {
        EXPECT_EQ(Model::resultDetail(result("T", "Artist", d.album, "u")).toStdString(), d.detail);
    }
}

} // namespace
} // namespace vorrata

namespace vorrata {
namespace {

// Starts out playing, so a preview has something to pause and to give back. The toggle count tells
// a resume by the preview from a test that sets playing by hand.
struct HeldMain final : MainPlayback {
    bool playing = true;
    int toggles = 0;
    [[nodiscard]] bool exists() const override { return true; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    [[nodiscard]] float volume() const override { return 0.6F; }
    void pause() override { playing = false; }
    void togglePlayPause() override {
        ++toggles;
        playing = !playing;
    }
};

struct HeldClip final : PreviewPlayback {
    double at = 0;
    [[nodiscard]] double currentSeconds() const override { return at; }
    [[nodiscard]] std::optional<double> durationSeconds() const override { return 20.0; }
};

// Previews for the screens given its outlets, over a main playback that starts playing.
struct PreviewRig {
    std::shared_ptr<HeldMain> main = std::make_shared<HeldMain>();
    std::vector<std::pair<QUrl, float>> played;
    HeldClip* clip = nullptr;
    // Kept without regard to the object it was registered for, so a test has to call it while the
    // screen is still alive.
    std::function<void()> mainChanged;
    WishlistOutlets outlets;

    // The hooks capture this, so a rig must stay where it is and outlive the screens that use its
    // outlets. Declaring it before the screen, as the tests do, gives that order.
    PreviewRig() {
        WishlistOutlets::Previews previews;
        previews.play = [this](QUrl url, float volume) {
            played.emplace_back(url, volume);
            auto made = std::make_unique<HeldClip>();
            clip = made.get();
            return made;
        };
        previews.main = [this] { return main; };
        previews.watchMain = [this](QObject*, std::function<void()> changed) {
            mainChanged = std::move(changed);
        };
        outlets.setPreviews(std::move(previews));
    }
};

SongSearchResult withClip(std::string title, std::string appleUrl,
                          std::optional<std::string> clip) {
    SongSearchResult found = result(std::move(title), "Ray", "Sky", std::move(appleUrl));
    found.previewUrl = std::move(clip);
    return found;
}

// Each result row's preview state and whether it has a preview, as "title state" or "title -".
Rows previewRows(const Screen& screen) {
    Rows out;
    for (int row = 0; row < screen.model.rowCount(); ++row) {
        if (screen.model.kindAt(row) == Model::RowKind::Result) {
            const auto value = [&](Model::Role role) { return screen.model.valueAt(row, role); };
            out.push_back(value(Model::TitleRole).toString().toStdString() + " " +
                          (value(Model::HasPreviewRole).toBool()
                               ? value(Model::PreviewStateRole).toString().toStdString()
                               : std::string("-")));
        }
    }
    return out;
}

// Brings the screen to four results that differ in their clip: https for A, plain http for B, a
// local file for C and none for D. Of these, A alone counts as having a preview.
void searchWithClips(Screen& screen) {
    screen.start();
    screen.type("sky");
    screen.model.submitSearch();
    screen.reply(0, {{withClip("A", "https://music.example/a", "https://clips.example/a.m4a"),
                      withClip("B", "https://music.example/b", "http://clips.example/b.m4a"),
                      withClip("C", "https://music.example/c", "file:///etc/passwd"),
                      withClip("D", "https://music.example/d", std::nullopt)},
                     {}});
}

TEST(WishlistScreenTest, AResultsArtworkPlaysItsPreviewWhileTheMainPlaybackWaits) {
    PreviewRig rig;
    Screen screen;
    screen.model.setOutlets(&rig.outlets);
    searchWithClips(screen);
    EXPECT_EQ(previewRows(screen), (Rows{"A idle", "B -", "C -", "D -"}));

    QSignalSpy changed(&screen.model, &Model::dataChanged);
    screen.model.togglePreview("https://music.example/a");
    EXPECT_FALSE(rig.main->playing);
    ASSERT_TRUE(runUntil([&] { return previewRows(screen)[0] == "A playing"; }));
    // One change for the start of loading and one for playing; more are allowed, since the number
    // of signals is not fixed.
    EXPECT_GE(changed.count(), 2);
    ASSERT_EQ(rig.played.size(), 1u);
    EXPECT_EQ(rig.played[0].first, QUrl("https://clips.example/a.m4a"));
    EXPECT_FLOAT_EQ(rig.played[0].second, 0.6F);
    rig.clip->at = 5;
    EXPECT_DOUBLE_EQ(screen.model.previewProgress(), 0.25);

    // Rows without a playable clip, and unknown addresses, start nothing.
    for (const char* url : {"https://music.example/b", "https://music.example/c",
                            "https://music.example/d", "https://music.example/zz"}) {
        screen.model.togglePreview(url);
    }
    EXPECT_EQ(rig.played.size(), 1u);
    EXPECT_EQ(previewRows(screen)[0], "A playing");

    // A second click stops it and gives the main playback back.
    screen.model.togglePreview("https://music.example/a");
    EXPECT_EQ(previewRows(screen), (Rows{"A idle", "B -", "C -", "D -"}));
    EXPECT_TRUE(rig.main->playing);
    EXPECT_EQ(rig.main->toggles, 1);
}

QCoro::Task<std::optional<QUrl>> clipAfter(test::Latch<std::optional<QUrl>>* latch) {
    co_return co_await latch->wait();
}

TEST(WishlistScreenTest, AWishedSongsArtworkLooksItsClipUpAndPlaysIt) {
    PreviewRig rig;
    std::vector<std::string> lookedUp;
    test::Latch<std::optional<QUrl>> found;
    {
        // Takes the place of the rig's own previews, adding a look-up and leaving out watchMain.
        // Clips made here are not recorded in rig.clip.
        WishlistOutlets::Previews previews;
        previews.play = [&rig](QUrl url, float volume) {
            rig.played.emplace_back(url, volume);
            return std::make_unique<HeldClip>();
        };
        previews.main = [&rig] { return rig.main; };
        // Runs within the click and gets the wished song, while the resolver it returns does the
        // waiting. The test can therefore check the look-up at once and see the loading state
        // until found is opened.
        previews.lookUp = [&](const WishlistItem& wished) -> SongPreview::Resolver {
            lookedUp.push_back(wished.title + "|" + wished.artist + "|" + wished.album.value_or("-"));
            return [&found] { return clipAfter(&found); };
        };
        rig.outlets.setPreviews(std::move(previews));
    }
    Screen screen({item("w1", "Song", "Band", 1, "LP"), item("w2", "Other", "Band", 2)});
    screen.model.setOutlets(&rig.outlets);
    screen.start();
    // Without a query the rows are just the wished songs. They offer a preview before it is known
    // whether a clip exists, since that comes out of the look-up.
    const auto itemStates = [&] {
        Rows out;
        for (int row = 0; row < screen.model.rowCount(); ++row) {
            EXPECT_TRUE(screen.model.valueAt(row, Model::HasPreviewRole).toBool());
            out.push_back(screen.model.valueAt(row, Model::TitleRole).toString().toStdString() + " " +
                          screen.model.valueAt(row, Model::PreviewStateRole).toString().toStdString());
        }
        return out;
    };
    EXPECT_EQ(itemStates(), (Rows{"Other idle", "Song idle"}));

    screen.model.toggleItemPreview("w1");
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"Song|Band|LP"}));
    EXPECT_FALSE(rig.main->playing);
    EXPECT_EQ(itemStates(), (Rows{"Other idle", "Song loading"}));
    found.open(QUrl("https://clips.example/song.m4a"));
    ASSERT_TRUE(runUntil([&] { return itemStates()[1] == "Song playing"; }));
    ASSERT_EQ(rig.played.size(), 1u);
    EXPECT_EQ(rig.played[0].first, QUrl("https://clips.example/song.m4a"));

    // An unknown id starts nothing; the row's second click gives the main playback back.
    screen.model.toggleItemPreview("nobody");
    EXPECT_EQ(lookedUp.size(), 1u);
    screen.model.toggleItemPreview("w1");
    EXPECT_EQ(itemStates(), (Rows{"Other idle", "Song idle"}));
    EXPECT_TRUE(rig.main->playing);
}

TEST(WishlistScreenTest, WithoutACatalogueAWishedSongsPreviewEndsAtOnce) {
    PreviewRig rig; // gives no look-up
    Screen screen({item("w1", "Song", "Band", 1)});
    screen.model.setOutlets(&rig.outlets);
    screen.start();
    screen.model.toggleItemPreview("w1");
    // The main playback is paused by the click and given back when no clip turns up, so the toggle
    // count is 1 although nothing was played.
    ASSERT_TRUE(runUntil([&] { return !screen.model.preview().loadingId(); }));
    EXPECT_EQ(screen.model.valueAt(0, Model::PreviewStateRole).toString(), "idle");
    EXPECT_TRUE(rig.played.empty());
    EXPECT_TRUE(rig.main->playing);
    EXPECT_EQ(rig.main->toggles, 1);
}

// Previews given after the outlets were handed over (the screenshot tool's still clips) are
// the ones a screen plays, and their main playback is the one it follows.
TEST(WishlistScreenTest, AScreenPlaysTheOutletsPreviewsOfTheMomentAndFollowsTheirMainPlayback) {
    PreviewRig first;
    PreviewRig second;
    Screen screen;
    screen.model.setOutlets(&first.outlets);
    searchWithClips(screen);
    // Puts the second rig's hooks into the outlets that the screen already holds. The hooks still
    // refer to the second rig, so clips, main playback and the change callback are recorded there.
    first.outlets.setPreviews(second.outlets.previews());

    screen.model.togglePreview("https://music.example/a");
    ASSERT_TRUE(runUntil([&] { return previewRows(screen)[0] == "A playing"; }));
    EXPECT_TRUE(first.played.empty());
    EXPECT_EQ(second.played.size(), 1u);
    EXPECT_TRUE(first.main->playing);
    EXPECT_FALSE(second.main->playing);
    // The state is set first and reported afterwards, because the callback carries no value and
    // the model has to read isPlaying for itself.
    second.main->playing = true;
    ASSERT_TRUE(second.mainChanged);
    second.mainChanged();
    EXPECT_EQ(previewRows(screen)[0], "A idle");
}

TEST(WishlistScreenTest, ThePreviewEndsWhenTheMainPlaybackStartsOrTheScreenGoes) {
    static const struct {
        const char* name;
        bool userStartsMain;
        bool mainPlayingAfter;
        int toggles;
    } cases[] = {
        {"the user starts the main playback: nothing to give back", true, true, 0},
        {"leaving the screen gives the main playback back", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRig rig;
        {
            // The inner scope destroys the screen before the last checks, while the rig lives on
            // to be looked at.
            Screen screen;
            screen.model.setOutlets(&rig.outlets);
            searchWithClips(screen);
            screen.model.togglePreview("https://music.example/a");
            ASSERT_TRUE(runUntil([&] { return previewRows(screen)[0] == "A playing"; }));
            ASSERT_FALSE(rig.main->playing);
            if (c.userStartsMain) {
                rig.main->playing = true;
                ASSERT_TRUE(rig.mainChanged);
                rig.mainChanged();
                EXPECT_EQ(previewRows(screen)[0], "A idle");
            }
        }
        // In the first case the hold was given up when the callback ran, so the screen's end
        // changes nothing. In the second the screen's end stops the preview, and the one toggle
        // starts the main playback again.
        EXPECT_EQ(rig.main->playing, c.mainPlayingAfter);
        EXPECT_EQ(rig.main->toggles, c.toggles);
    }
}

} // namespace
} // namespace vorrata
