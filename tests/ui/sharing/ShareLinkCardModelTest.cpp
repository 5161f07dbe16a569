/*
 * Checks the card that finds a public link for a song, album or artist and lets the user copy,
 * mail or open it. Requests go to a transport that holds them, so a test starts the card, answers
 * the last request and finds it in the stage that reply leads to. Clipboard and opener just
 * record, and the clock moves by hand, which makes the short-lived "Copied" label testable. The
 * later tests cover the share menu, the artwork addresses, the model that owns the pending share,
 * and the check in front of the opener.
 */
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/sharing/UrlOpener.h"

#include "support/ManualClock.h"
#include "ui/sharing/ScriptedTransport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::ScriptedTransport;

struct RecordingClipboard final : Clipboard {
    QStringList texts;
    void setText(const QString& text) override { texts.append(text); }
};

struct RecordingOpener final : UrlOpener {
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened.append(url); }
};

Track trackOf(std::string id, std::string album) {
    Track track{};
    track.id = std::move(id);
    track.title = "Hey";
    track.artistName = "Ann";
    track.albumName = std::move(album);
    return track;
}

// The subject built from this album carries name, artist and track count; the year has no place in
// it.
Album albumOf() {
    Album album{};
    album.id = "a7";
    album.name = "Blue";
    album.artistName = "Ann";
    album.year = 1999;
    album.trackCount = 12;
    return album;
}

Artist artistOf() {
    Artist artist{};
    artist.id = "r3";
    artist.name = "Ann";
    return artist;
}

TEST(ShareTarget, IdsSubjectsAndPlaceholdersFollowTheTarget) {
    using S = ShareSubject;
    // The id is the kind, a colon and the item's own id, so equal ids of different kinds stay
    // apart. The track here has an empty album, and its subject holds an empty string rather than
    // no value.
    const struct {
        ShareTarget target;
        const char* id;
        S subject;
        const char* placeholder;
    } cases[] = {
        {ShareTarget{trackOf("abc", "")}, "track:abc", S{S::Song{"Hey", "Ann", std::string()}},
         "Title and artist"},
        {ShareTarget{albumOf()}, "album:a7", S{S::Album{"Blue", "Ann", 12}}, "Album and artist"},
        {ShareTarget{artistOf()}, "artist:r3", S{S::Artist{"Ann"}}, "Artist name"},
    };
    ScriptedTransport transport;
    RecordingClipboard clipboard;
    RecordingOpener opener;
    test::ManualClock clock;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.target.id(), row.id);
        EXPECT_EQ(row.target.subject(), row.subject);
        ShareLinkCardModel card(row.target, ShareLinkClient(transport, QUrl("https://s.test"), {}),
                                clipboard, opener, clock);
        EXPECT_EQ(card.searchPlaceholder(), row.placeholder);
        EXPECT_EQ(card.searchTitle().toStdString(), row.subject.searchTitle());
    }
}

class ShareLinkCardModelTest : public testing::Test {
protected:
    ScriptedTransport transport;
    RecordingClipboard clipboard;
    RecordingOpener opener;
    test::ManualClock clock;
    // Initialised by `make`, which passes on references to the four members above. They are
    // therefore declared first, and they are destroyed after the card.
    std::unique_ptr<ShareLinkCardModel> card = make(ShareTarget{trackOf("t1", "LP")});

    std::unique_ptr<ShareLinkCardModel> make(ShareTarget target) {
        return std::make_unique<ShareLinkCardModel>(
            std::move(target), ShareLinkClient(transport, QUrl("https://s.test"), {}), clipboard,
            opener, clock, true);
    }

    // Takes the current card to the preview stage with the given link. The link is pasted into the
    // JSON text unescaped, so it must not contain quotes or backslashes.
    void reachPreview(const QByteArray& link = "https://s.test/l/AbC1234") {
        card->start();
        // `start` has to send its request before it returns, since `last` needs one to exist.
        // `answer` then runs the event loop, so the stage can be checked right after it.
        transport.last().answer(ScriptedTransport::json(
            R"({"candidate":{"title":"Hey","artist":"Ann","appleUrl":"https://c.test/1",)"
            R"("artworkUrl":"http://127.0.0.1:9/a/100x100bb.jpg"},"url":")" +
            link + "\"}"));
        ASSERT_EQ(card->flow()->stage(), ShareLinkFlow::Stage::Preview);
    }
};

TEST_F(ShareLinkCardModelTest, ButtonsAndHeadingsFollowTheStage) {
    struct Row {
        const char* name;
        HttpResult reply;
        const char* heading;
        bool link;
        bool retry;
    };
    // A bare link without a candidate is enough for the preview. A 429 reply offers another try,
    // while a network error ends in "No link found" without one.
    const Row rows[] = {
        {"preview", ScriptedTransport::json(R"({"url":"https://s.test/l"})"), "Share this link?",
         true, false},
        {"failed, retry", ScriptedTransport::json("{}", 429), "Couldn't get the link", false, true},
        {"failed, no retry", HttpError::Network, "No link found", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = make(ShareTarget{artistOf()});
        model->start();
        EXPECT_EQ(model->heading(), "Finding the link");
        EXPECT_FALSE(model->showsLinkButtons());
        EXPECT_FALSE(model->showsRetry());
        transport.last().answer(row.reply);
        EXPECT_EQ(model->heading(), row.heading);
        EXPECT_EQ(model->showsLinkButtons(), row.link);
        EXPECT_EQ(model->showsRetry(), row.retry);
        EXPECT_EQ(model->closeLabel(), "Cancel");
        // From any of the three outcomes, opening the search replaces the heading and hides both
        // the link buttons and the retry.
        model->flow()->openSearch();
        EXPECT_EQ(model->heading(), "Find the right artist");
        EXPECT_FALSE(model->showsLinkButtons());
        EXPECT_FALSE(model->showsRetry());
    }
}

// With copies at 0 s and 1 s, the label resets at 2.5 s. A reset left over from the first copy
// would strike at 1.5 s and fail the check at 2.2 s.
TEST_F(ShareLinkCardModelTest, CopiedLastsUntilOneAndAHalfSecondsAfterTheLastCopy) {
    reachPreview();
    card->copyLink();
    EXPECT_EQ(clipboard.texts, QStringList{"https://s.test/l/AbC1234"});
    EXPECT_EQ(card->copyLabel(), "Copied");
    EXPECT_EQ(card->closeLabel(), "Done");
    clock.advance(1s);
    card->copyLink();
    clock.advance(1200ms); // 2.2 s after the first copy, 1.2 s after the second
    EXPECT_TRUE(card->copied());
    clock.advance(300ms);
    EXPECT_FALSE(card->copied());
    EXPECT_EQ(card->copyLabel(), "Copy link");
    EXPECT_EQ(card->closeLabel(), "Done"); // finished stays
    EXPECT_EQ(clipboard.texts.size(), 2);
}

TEST_F(ShareLinkCardModelTest, ClosingAfterACopyStopsTheReset) {
    reachPreview();
    card->copyLink();
    card->flow()->openSearch(); // a search still under way when the card goes
    clock.advance(500ms);
    // The spies start after the copy, so they would catch just the reset due one second later and
    // any results of the held search.
    QSignalSpy copied(card.get(), &ShareLinkCardModel::copiedChanged);
    QSignalSpy results(card->flow(), &ShareLinkFlow::searchResultsChanged);
    card->dismiss();
    // The link request was already answered, so the last one held is the search, and dismissing
    // the card must stop it.
    EXPECT_TRUE(transport.last().stopped);
    clock.advance(2s);
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(results.isEmpty());
    card.reset();
    // Moves time on once more with the card destroyed, when a callback still waiting on the clock
    // would reach a dead object.
    clock.advance(2s);
}

TEST_F(ShareLinkCardModelTest, TheShareMenuMailsOrOpensOnlyWebLinks) {
    reachPreview();
    EXPECT_EQ(card->shareMenuEntries(), (QStringList{"Send by Email\u2026", "Open in Browser"}));
    // Entry 1 opens the link in the browser and entry 0 mails it, in the order of the labels
    // above.
    card->chooseShare(1);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("https://s.test/l/AbC1234")});
    EXPECT_TRUE(card->finished());

    card = make(ShareTarget{trackOf("t1", "LP")});
    reachPreview();
    card->chooseShare(0);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[1].toString(QUrl::FullyEncoded),
              "mailto:?body=https%3A%2F%2Fs.test%2Fl%2FAbC1234");
    EXPECT_TRUE(card->finished());

    // A link of another scheme is never opened, and no choice is counted.
    for (const char* link :
         {"file:///etc/passwd", "javascript:alert(1)", "vorrata://add/AbC1234"}) {
        SCOPED_TRACE(link);
        card = make(ShareTarget{trackOf("t1", "LP")});
        reachPreview(link);
        card->chooseShare(1);
        // Still the two openings from before the loop, and the card does not count as finished, so
        // its close button keeps offering to cancel.
        EXPECT_EQ(opener.opened.size(), 2);
        EXPECT_FALSE(card->finished());
    }
}

TEST_F(ShareLinkCardModelTest, ArtworkComesOnlyFromAddressesTheImageCacheFetches) {
    reachPreview();
    // The card asks for 192 pixels, so the 100x100 in the candidate's address is replaced.
    EXPECT_EQ(card->candidateArtwork(), QUrl("http://127.0.0.1:9/a/192x192bb.jpg"));
    const struct {
        const char* address;
        bool loopback;
        const char* expected;
    } cases[] = {
        {"https://i.test/100x100bb.jpg", false, "https://i.test/132x132bb.jpg"},
        {"http://127.0.0.1:9/100x100bb.jpg", false, ""},
        {"http://i.test/100x100bb.jpg", true, ""},
        {"file:///home/u/100x100bb.jpg", true, ""},
        {"data:image/png;base64,AAAA", true, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(ShareLinkCardModel::artworkFor(std::string(row.address), 132, row.loopback),
                  QUrl(row.expected));
    }
}

// The first dismissal request closes the open menu and leaves the share pending; the next one
// clears the share.
TEST_F(ShareLinkCardModelTest, EscapeClosesTheOpenMenuBeforeTheCard) {
    ShareLinkModel shares(
        ShareLookups{[](const std::string& id) { return trackOf(id, "LP"); }, {}, {}});
    shares.setCardFactory([this](const ShareTarget& target) {
        return new ShareLinkCardModel(target,
                                      ShareLinkClient(transport, QUrl("https://s.test"), {}),
                                      clipboard, opener, clock, true);
    });
    shares.shareTrack("t9");
    // The test takes ownership of the created card, which keeps `model` valid after the pending
    // share has been cleared.
    std::unique_ptr<QObject> made(shares.createCard());
    auto* model = qobject_cast<ShareLinkCardModel*>(made.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->target().id(), "track:t9");
    model->setMenuOpen(true);
    EXPECT_FALSE(model->menuOpen()); // no menu before there is a link
    model->start();
    transport.last().answer(ScriptedTransport::json(R"({"url":"https://s.test/l"})"));
    model->setMenuOpen(true);
    ASSERT_TRUE(model->menuOpen());

    shares.dismissRequested();
    EXPECT_FALSE(model->menuOpen());
    EXPECT_TRUE(shares.hasPending());
    shares.dismissRequested();
    EXPECT_FALSE(shares.hasPending());

    // Dismissing the menu without a choice leaves the close button as it was.
    EXPECT_EQ(model->closeLabel(), "Cancel");
    model->setMenuOpen(true);
    // An index of -1 stands for a menu closed without a choice: nothing is opened or counted.
    model->chooseShare(-1);
    EXPECT_FALSE(model->menuOpen());
    EXPECT_FALSE(model->finished());
}

// The scheme is compared without regard to case, and an https address without a host is refused
// just like one of another scheme.
TEST(UrlOpener, OnlyHttpAndHttpsLinksAreOpened) {
    RecordingOpener opener;
    for (const char* link : {"https://a.test/x", "HTTP://a.test/y"}) {
        EXPECT_TRUE(openWebLink(opener, QUrl(link))) << link;
    }
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "vorrata://add/AbC1234",
                             "https://", "mailto:a@b.test", "not a url at all"}) {
        EXPECT_FALSE(openWebLink(opener, QUrl(link))) << link;
    }
    // The two accepted links and nothing else: a refused link must not reach the opener, whatever
    // the function returns.
    EXPECT_EQ(opener.opened.size(), 2);
}

} // namespace
} // namespace vorrata
