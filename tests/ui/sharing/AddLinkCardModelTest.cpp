/*
 * Checks the card that offers to add a shared song to the wishlist, from library matching to the
 * requests behind it. The fixture gives the card three operations that wait on latches: look the
 * link up, find the song in the library, add it. A test starts or presses the card, opens the
 * newest latch with a result, and reads the stage through title, message and buttons. Closing,
 * playing and opening links are recorded instead of done. The last tests leave the card aside and
 * check the real lookup and the conversion for the wishlist.
 */
#include "ui/sharing/AddLinkCardModel.h"
#include "ui/sharing/AddLinkOperations.h"
#include "ui/sharing/UrlOpener.h"

#include "support/Latch.h"
#include "support/ManualClock.h"
#include "ui/sharing/ScriptedTransport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using Model = SharedSongCardModel;
using Button = AddLinkCardModel::Button;
using test::Latch;

// The artist is fixed to the one `song` uses, so matches in these tests turn on title, album and
// track number alone.
Track track(std::string id, std::string title, std::string album,
            std::optional<int64_t> number = std::nullopt) {
    Track value{};
    value.id = std::move(id);
    value.title = std::move(title);
    value.artistName = "Ann";
    value.albumName = std::move(album);
    value.trackNumber = number;
    return value;
}

// The default song matches a `track` titled "Hey" on the album "Blue" in full. Passing another
// album, or none, forces the fallback to title and artist.
ShareInfo song(std::optional<std::string> album = "Blue") {
    ShareInfo info;
    info.title = "Hey";
    info.artist = "Ann";
    info.album = std::move(album);
    return info;
}

// A track that agrees on title, artist and album wins outright. Failing that, the tracks that
// agree on title and artist are ordered by album, then by track number, and the first is taken.
TEST(AddLinkCardFind, PicksTheFullKeyFirstThenTheFirstAlbumAndNumber) {
    const struct {
        const char* name;
        ShareInfo song;
        std::vector<Track> tracks;
        std::optional<std::string> found;
    } cases[] = {
        {"empty library", song(), {}, std::nullopt},
        {"other songs only", song(), {track("x", "Other", "Blue")}, std::nullopt},
        {"capital A before b", song("Z"), {track("b", "Hey", "b"), track("a", "Hey", "A")}, "a"},
        {"no number counts as 0",
         song("Z"),
         {track("one", "Hey", "Same", 1), track("none", "Hey", "Same")},
         "none"},
        {"full key beats an earlier name match",
         song("Blue"),
         {track("early", "Hey", "Aardvark"), track("full", "Hey", "  BLUE ")},
         "full"},
        {"names compare loosely",
         song(std::nullopt),
         {track("t", "  hey ", "Live")},
         "t"},
        {"ties keep the library's order",
         song("Z"),
         {track("first", "Hey", "Same", 2), track("second", "Hey", "same", 2)},
         "first"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto found = AddLinkCard::findInLibrary(row.song, row.tracks);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, row.found);
    }
}

TEST(AddLinkCardFind, AlbumsSortAsNormalisedLowerCaseCodePoints) {
    // The order Python gives for sorted(albums, key=lambda a: normalize("NFC", a.lower())).
    const std::vector<std::string> expected = {
        "Ab", "apple", "b", "Zebra", "zoo", "\u00e1bc", "\u00c5ngstr\u00f6m", "\u00c9cole",
        "E\u0301mile", "\u0391\u03b8\u03ae\u03bd\u03b1"};
    std::vector<Track> tracks;
    for (const char* album : {"Zebra", "E\u0301mile", "\u00c9cole", "apple",
                              "\u00c5ngstr\u00f6m", "Ab", "\u00e1bc", "zoo",
                              "\u0391\u03b8\u03ae\u03bd\u03b1", "b"}) {
        tracks.push_back(track(album, "Hey", album));
    }
    std::vector<std::string> order;
    // Reads the full order out of a function that returns a single best match: take the winner,
    // remove it, ask again. The ids are the album names and are distinct, so each round removes
    // one track, and the loop ends when the empty library gives nothing.
    while (const auto found = AddLinkCard::findInLibrary(song("none of these"), tracks)) {
        order.push_back(found->id);
        std::erase_if(tracks, [&](const Track& t) { return t.id == found->id; });
    }
    EXPECT_EQ(order, expected);
}

struct RecordingOpener final : UrlOpener {
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened.append(url); }
};

/** A card over held operations, with the owner's actions recorded. */
class AddLinkCardModelTest : public testing::Test {
public:
    ~AddLinkCardModelTest() override {
        // The card goes before the held operations are given their closing values, so these cannot
        // change a card or trigger its actions.
        card.reset();
        test::openShut(lookups, std::optional<ShareInfo>());
        test::openShut(finds, std::optional<Track>());
        test::openShut(adds, Model::AddOutcome::Failed);
    }

    // Builds a fresh card on the fixture's shared records. The latch lists are not cleared, so
    // after a second call `back()` belongs to the newest card's operation while the sizes count
    // the whole test.
    std::unique_ptr<AddLinkCardModel> makeCard(AddLinkTarget target) {
        // Each operation adds a latch when it is called and waits on it, so the size of a list
        // tells how many times that operation was started.
        auto* model = new Model(
            target, [this](std::stop_token) { return lookups.emplace_back().wait(); },
            [this](ShareInfo, std::stop_token) { return finds.emplace_back().wait(); },
            [this](ShareInfo) { return adds.emplace_back().wait(); });
        AddLinkCardModel::Actions actions;
        actions.close = [this] { ++closes; };
        actions.play = [this](const Track& t) { played.push_back(t); };
        // Compares with `pending` at the time of the question, so a test can change the pending
        // link while a card is open. An empty `pending` equals no target.
        actions.isPending = [this](const AddLinkTarget& t) { return pending == t; };
        return std::make_unique<AddLinkCardModel>(model, std::move(actions), opener, clock, true);
    }

    /** Looks `info` up; the library gives `item`. */
    void showSong(std::optional<ShareInfo> info, std::optional<Track> item = std::nullopt) {
        card->start();
        lookups.back().open(std::move(info));
        // A failed lookup starts no library search, so there is no new latch in `finds` to open.
        // Opening the lookup latch must have moved the card on before it returns, since the next
        // step relies on it.
        if (card->song().knownInfo()) {
            finds.back().open(std::move(item));
        }
    }

    void addWith(Model::AddOutcome outcome) {
        // Button 0 is the add button in both ready stages, with or without a link. For a song
        // found in the library it would be Play.
        card->press(0);
        adds.back().open(outcome);
    }

    // Deques, because adding at the end leaves references to existing elements valid. A waiting
    // operation keeps using its latch while later ones are added.
    std::deque<Latch<std::optional<ShareInfo>>> lookups;
    std::deque<Latch<std::optional<Track>>> finds;
    std::deque<Latch<Model::AddOutcome>> adds;
    int closes = 0;
    std::vector<Track> played;
    RecordingOpener opener;
    test::ManualClock clock;
    AddLinkTarget target{AddLinkTarget::Kind::Share, "AbC1234"};
    std::optional<AddLinkTarget> pending = target;
    // Declared last, since `makeCard` hands out references to the opener and the clock, which must
    // already exist.
    std::unique_ptr<AddLinkCardModel> card = makeCard(target);
};

// The preferred service names the one link in the list, which is what makes the card offer an Open
// button.
ShareInfo linked(std::string label = "Tidal", std::string url = "https://t.test/1") {
    ShareInfo info = song();
    info.preferredService = "tidal";
    info.links = {ShareInfoLink{"tidal", std::move(label), std::move(url)}};
    return info;
}

TEST_F(AddLinkCardModelTest, EachStageHasItsTitleContentAndButtons) {
    // The first flag is false just for an add button that stands beside an Open button, and the
    // second is false while an add is running. A running add also swaps the actions for `None`.
    const Button addOutlined{"Add to wishlist", false, true, AddLinkCardModel::Action::Add};
    const Button openTidal{"Open in Tidal", true, true, AddLinkCardModel::Action::Open};
    const Button retry{"Try again", true, true, AddLinkCardModel::Action::Retry};
    const struct {
        const char* name;
        // Takes the fixture by reference to the base class. The lambdas below can reach its
        // members that way because they are public; protected ones would be closed to them.
        std::function<void(AddLinkCardModelTest&)> reach;
        const char* title;
        const char* message;
        bool showsSong;
        const char* close;
        std::vector<Button> buttons;
    } cases[] = {
        {"loading", [](auto& t) { t.card->start(); }, "Add to wishlist?", "Looking it up", false,
         "Cancel", {}},
        {"ready with a link", [](auto& t) { t.showSong(linked()); }, "Not in your library", "",
         true, "Cancel", {addOutlined, openTidal}},
        {"ready without a link", [](auto& t) { t.showSong(song()); }, "Add to wishlist?", "", true,
         "Cancel", {{"Add", true, true, AddLinkCardModel::Action::Add}}},
        {"empty label", [](auto& t) { t.showSong(linked("")); }, "Not in your library", "", true,
         "Cancel", {addOutlined, {"Open in ", true, true, AddLinkCardModel::Action::Open}}},
        {"in the library", [](auto& t) { t.showSong(linked(), track("t1", "Hey", "Blue")); },
         "In your library", "", true, "Cancel",
         {{"Play", true, true, AddLinkCardModel::Action::Play}}},
        {"adding with a link",
         [](auto& t) {
             t.showSong(linked());
             t.card->press(0);
         },
         "Not in your library", "", true, "Cancel",
         {{"Adding", false, false, AddLinkCardModel::Action::None},
          {"Open in Tidal", true, false, AddLinkCardModel::Action::None}}},
        {"adding without a link",
         [](auto& t) {
             t.showSong(song());
             t.card->press(0);
         },
         "Add to wishlist?", "", true, "Cancel",
         {{"Adding", true, false, AddLinkCardModel::Action::None}}},
        {"added",
         [](auto& t) {
             t.showSong(linked());
             t.addWith(Model::AddOutcome::Added);
         },
         "Add to wishlist?", "Added to your wishlist.", false, "Done", {}},
        {"signed out",
         [](auto& t) {
             t.showSong(linked());
             t.addWith(Model::AddOutcome::SignedOut);
         },
         "Add to wishlist?", "Sign in to Vorrata to use your wishlist.", false, "Cancel", {}},
        {"failed", [](auto& t) { t.showSong(std::nullopt); }, "Add to wishlist?",
         "Couldn't find that song right now.", false, "Cancel", {retry}},
        {"add failed with a link",
         [](auto& t) {
             t.showSong(linked());
             t.addWith(Model::AddOutcome::Failed);
         },
         "Not in your library", "Couldn't add that song.", true, "Cancel",
         {addOutlined, openTidal}},
        {"add failed without a link",
         [](auto& t) {
             t.showSong(song());
             t.addWith(Model::AddOutcome::Failed);
         },
         "Add to wishlist?", "Couldn't add that song.", true, "Cancel", {retry}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AddLinkCardModelTest& t = *this;
        // A new card per row, so that no stage leaks from one row into the next.
        t.card = makeCard(target);
        row.reach(t);
        EXPECT_EQ(card->title(), row.title);
        EXPECT_EQ(card->message(), row.message);
        EXPECT_EQ(card->showsSong(), row.showsSong);
        EXPECT_EQ(card->closeLabel(), row.close);
        EXPECT_EQ(card->buttons(), row.buttons);
        // The item list is a second view of the same buttons and must agree in number, including
        // the stages that have none.
        EXPECT_EQ(card->buttonItems().size(), static_cast<qsizetype>(row.buttons.size()));
    }
}

// An accepted artwork address has its 100x100 size replaced by 192x192. The file and data
// addresses give an empty URL, and an absent album is shown as an empty string.
TEST_F(AddLinkCardModelTest, TheSongRowShowsTheSharedSongAndOnlyFetchableArtwork) {
    const struct {
        std::optional<std::string> album;
        std::optional<std::string> artwork;
        const char* albumShown;
        const char* artworkUrl;
    } cases[] = {
        {"Blue", "https://img.test/a/100x100bb.jpg", "Blue", "https://img.test/a/192x192bb.jpg"},
        {std::nullopt, std::nullopt, "", ""},
        {"", "file:///etc/passwd", "", ""},
        {"Blue", "data:image/png;base64,AAAA", "Blue", ""},
        {"Blue", "http://127.0.0.1:9/a/100x100bb.jpg", "Blue", "http://127.0.0.1:9/a/192x192bb.jpg"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.artworkUrl);
        card = makeCard(target);
        ShareInfo info = song(row.album);
        // Markup in a shared title has to come through as the literal characters.
        info.title = "<b>x</b>";
        info.artworkUrl = row.artwork;
        // The library's copy is named differently; the row shows the share's names.
        showSong(info, track("t1", "Hey (Remaster)", "Other"));
        EXPECT_EQ(card->songTitle(), "<b>x</b>");
        EXPECT_EQ(card->songArtist(), "Ann");
        EXPECT_EQ(card->songAlbum(), row.albumShown);
        EXPECT_EQ(card->artwork(), QUrl(row.artworkUrl));
    }
}

TEST_F(AddLinkCardModelTest, ButtonsDoWhatTheStageInForceAllows) {
    showSong(linked(), track("t1", "Hey", "Blue"));
    card->press(0);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].id, "t1");

    card = makeCard(target);
    showSong(song());
    // Of these four presses one starts an add. The second finds the button disabled, and the
    // indexes 5 and -1 lie outside the list and are ignored.
    card->press(0); // Add
    card->press(0); // Adding: disabled
    card->press(5); // no such button
    card->press(-1);
    EXPECT_EQ(adds.size(), 1u);
    adds.back().open(Model::AddOutcome::Failed);
    // The same label means different things: after a failed add the button adds again, after a
    // failed lookup it looks up again.
    card->press(0); // Try again adds again
    EXPECT_EQ(adds.size(), 2u);

    card = makeCard(target);
    showSong(std::nullopt);
    card->press(0); // Try again looks up again
    EXPECT_EQ(card->stageName(), "loading");
    EXPECT_TRUE(opener.opened.isEmpty());
    // Covers the whole test, the press on Play included: none of these buttons asked the owner to
    // close the card.
    EXPECT_EQ(closes, 0);
}

TEST_F(AddLinkCardModelTest, OpenInOpensOnlyWebLinksAndThenCloses) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://t.test/track/1", true},
        {"http://t.test/track/1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tidal://track/1", false},
        {"https://", false},
        {"not a url at all", false},
        {"", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        opener.opened.clear();
        closes = 0;
        card = makeCard(target);
        showSong(linked("Tidal", row.url));
        // Index 1 is the Open button, behind the add button. A refused address must leave the card
        // open as well, so both counters follow the same flag.
        card->press(1);
        EXPECT_EQ(opener.opened.size(), row.opens ? 1 : 0);
        EXPECT_EQ(closes, row.opens ? 1 : 0);
    }
}

// The card closes 1200 ms after a successful add, and whether its link is still pending is settled
// when that time is up, not when the add succeeds.
TEST_F(AddLinkCardModelTest, ClosesShortlyAfterAnAddOnlyWhileItsLinkIsPending) {
    enum class Meanwhile { Nothing, OtherLink, LinkCleared, CardGone, CardDismissed };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        int closes;
    } cases[] = {
        {"nothing", Meanwhile::Nothing, 1},
        {"another link replaced the card", Meanwhile::OtherLink, 0},
        {"the link was cleared", Meanwhile::LinkCleared, 0},
        {"the card was destroyed", Meanwhile::CardGone, 0},
        {"the card was dismissed", Meanwhile::CardDismissed, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        closes = 0;
        pending = target;
        card = makeCard(target);
        showSong(song());
        addWith(Model::AddOutcome::Added);
        // One millisecond before the deadline, so each change below happens while the close is
        // still waiting.
        clock.advance(1199ms);
        EXPECT_EQ(closes, 0);
        switch (row.meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::OtherLink:
            pending = AddLinkTarget{AddLinkTarget::Kind::Recording, "Zz99999"};
            break;
        case Meanwhile::LinkCleared:
            pending.reset();
            break;
        case Meanwhile::CardGone:
            // Destroying the card must also drop its waiting close, or the next advance would call
            // into a dead object.
            card.reset();
            break;
        case Meanwhile::CardDismissed:
            card->dismiss();
            break;
        }
        clock.advance(1ms);
        EXPECT_EQ(closes, row.closes);
        // Shows that the close is not repeated, and that one held back does not come later.
        clock.advance(10s);
        EXPECT_EQ(closes, row.closes);
    }
}

TEST_F(AddLinkCardModelTest, ADismissedCardStopsItsLookupAndIgnoresPresses) {
    card->start();
    // Attached after `start`, so the count covers what happens from the dismissal on.
    QSignalSpy changes(card.get(), &AddLinkCardModel::stageChanged);
    card->dismiss();
    // The lookup succeeds too late: the result is dropped, so no library search begins and the
    // stage stays put.
    lookups.back().open(linked());
    EXPECT_TRUE(finds.empty());
    EXPECT_EQ(changes.count(), 0);

    card = makeCard(target);
    showSong(linked());
    card->dismiss();
    card->press(0);
    card->press(1);
    card->start();
    EXPECT_TRUE(adds.empty());
    EXPECT_TRUE(opener.opened.isEmpty());
    // One lookup for each of the two cards. The `start` after the dismissal added none.
    EXPECT_EQ(lookups.size(), 2u);
}

TEST(AddLinkOperations, TheWishlistGetsTheSharedSongWithoutAPreview) {
    ShareInfo info = song(std::nullopt);
    info.artworkUrl = "https://img.test/a.jpg";
    // An absent album stays absent, while an absent Apple address becomes an empty string. The
    // last field, the preview, stays empty in both cases.
    EXPECT_EQ(AddLinkOperations::searchResultOf(info),
              (SongSearchResult{"Hey", "Ann", std::nullopt, "https://img.test/a.jpg", "", std::nullopt}));
    info.appleUrl = "https://music.test/s/1";
    info.album = "Blue";
    EXPECT_EQ(AddLinkOperations::searchResultOf(info),
              (SongSearchResult{"Hey", "Ann", "Blue", "https://img.test/a.jpg",
                                "https://music.test/s/1", std::nullopt}));
}

TEST(AddLinkOperations, TheLookupAsksByTheLinksKindAndStopsWithTheCard) {
    const struct {
        AddLinkTarget::Kind kind;
        const char* path;
    } cases[] = {
        {AddLinkTarget::Kind::Share, "/share/info/AbC1234"},
        {AddLinkTarget::Kind::Recording, "/share/info/r/AbC1234"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        test::ScriptedTransport transport;
        std::stop_source stop;
        // The outer optional tells whether the coroutine has finished, the inner one whether it
        // found a song. A stopped lookup must finish and find nothing.
        std::optional<std::optional<ShareInfo>> result;
        // Everything comes in as a parameter, because a coroutine keeps its by-value parameters in
        // its own frame. `out` is a reference, so `result` is declared before the task and
        // outlives it.
        const auto run = [](ShareLinkClient client, AddLinkTarget target, std::stop_token token,
                            std::optional<std::optional<ShareInfo>>& out) -> QCoro::Task<> {
            auto looking = AddLinkOperations::lookUp(std::move(client), std::move(target), token);
            out = co_await std::move(looking);
        };
        auto task = run(ShareLinkClient(transport, QUrl("http://127.0.0.1:9"), {}),
                        AddLinkTarget{row.kind, "AbC1234"}, stop.get_token(), result);
        test::HeldRequest::settle();
        ASSERT_EQ(transport.count(), 1u);
        EXPECT_EQ(transport.last().request.url.path(), row.path);
        // The transport answers a stopped request as cancelled, and the second `settle` lets the
        // lookup run on to its end with that answer.
        stop.request_stop();
        test::HeldRequest::settle();
        EXPECT_TRUE(transport.last().stopped);
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
    }
}

} // namespace
} // namespace vorrata
