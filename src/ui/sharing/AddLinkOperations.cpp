/*
 * Builds add-link cards and supplies the coroutines behind them. makeCard wraps the services in
 * callbacks: the song model gets lookup, library match and add, and the card gets close, play and
 * the pending check. The coroutines take their arguments by value because they can outlast the
 * call that starts them. In matching, a stop and a song not found both come out as an empty
 * optional, so a caller who must tell them apart has to look at its stop token.
 */
#include "ui/sharing/AddLinkOperations.h"

#include "library/PlaybackContext.h"
#include "playback/Player.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryWishlist.h"
#include "ui/sharing/AddLink.h"

#include <QThreadPool>
#include <qcoro/qcorosignal.h>

#include <chrono>

#include <utility>

namespace vorrata::AddLinkOperations {

namespace {

// Ends the wait for a library that does not report itself loaded; the match is then given up as
// none.
constexpr std::chrono::minutes kLibraryReadLimit{1};

} // namespace

QCoro::Task<std::optional<ShareInfo>> lookUp(ShareLinkClient client, AddLinkTarget target,
                                             std::stop_token stop) {
    // Held in the coroutine's frame, as the client is, so both last until the awaited request is
    // done.
    const std::string token = target.token.toStdString();
    if (target.kind == AddLinkTarget::Kind::Recording) {
        co_return co_await client.recordingInfo(token, stop);
    }
    co_return co_await client.info(token, stop);
}

QCoro::Task<std::optional<Track>> findIn(QThreadPool* pool,
                                         std::shared_ptr<const std::vector<Track>> tracks,
                                         ShareInfo song, std::stop_token stop) {
    // The one look at the stop token comes before the work is handed over; matching begun on the
    // pool runs to its end.
    if (stop.stop_requested() || !tracks) {
        co_return std::nullopt;
    }
    // The work owns its share of the list and the song, so the library may let go of its list
    // while the pool still reads this one.
    auto work = Background::run(pool, [tracks = std::move(tracks), song = std::move(song)] {
        return AddLinkCard::findInLibrary(song, *tracks);
    });
    co_return co_await std::move(work);
}

QCoro::Task<std::optional<Track>> findInLibraryOf(QPointer<LibraryModel> library, ShareInfo song,
                                                  std::stop_token stop) {
    if (library && !library->hasLoaded()) {
        auto loaded = qCoro(library.data(), &LibraryModel::hasLoadedChanged, kLibraryReadLimit);
        co_await std::move(loaded);
    }
    // Checked again because the time limit may have ended the wait, or the library may have gone
    // during it. A stop asked during the wait is caught by findIn.
    if (!library || !library->hasLoaded()) {
        co_return std::nullopt;
    }
    // Sharing the list, not copying it, keeps the GUI thread free on a large library.
    auto finding =
        findIn(QThreadPool::globalInstance(), library->sharedTracks(), std::move(song), stop);
    co_return co_await std::move(finding);
}

SongSearchResult searchResultOf(const ShareInfo& song) {
    return SongSearchResult{song.title,         song.artist, song.album, song.artworkUrl,
                            song.appleUrl.value_or(std::string()), std::nullopt};
}

QCoro::Task<SharedSongCardModel::AddOutcome> addToWishlist(QPointer<LibraryWishlist> library,
                                                           ShareInfo song) {
    using Outcome = SharedSongCardModel::AddOutcome;
    if (!library) {
        co_return Outcome::Failed;
    }
    auto adding = library->addToWishlist(searchResultOf(song));
    const WishlistAddOutcome outcome = co_await std::move(adding);
    switch (outcome.kind) {
    case WishlistAddOutcome::Kind::Added:
        co_return Outcome::Added;
    case WishlistAddOutcome::Kind::SignedOut:
        co_return Outcome::SignedOut;
    case WishlistAddOutcome::Kind::Failed:
        // Leaves the switch so that a failure and a kind without a case share the final return.
        break;
    }
    co_return Outcome::Failed;
}

AddLinkCardModel* makeCard(const Wiring& wiring, const AddLinkTarget& target) {
    // The callbacks keep pointers to the services and copies of the values, not the Wiring itself,
    // which may be gone when they run.
    HttpTransport* transport = &wiring.transport;
    LibraryWishlist* wishlist = &wiring.wishlist;
    LibraryModel* library = &wishlist->library();
    Player* player = &wiring.player;
    AddLinkModel* addLinks = &wiring.addLinks;
    auto lookup = [transport, base = wiring.accountBase, tokens = wiring.tokens,
                   target](std::stop_token stop) {
        return lookUp(ShareLinkClient(*transport, base, tokens), target, std::move(stop));
    };
    // The QPointer is made when the search is called, so it covers the wait inside
    // findInLibraryOf, not the time before the call.
    auto find = [library](ShareInfo song, std::stop_token stop) {
        return findInLibraryOf(QPointer<LibraryModel>(library), std::move(song), std::move(stop));
    };
    auto add = [wishlist](ShareInfo song) {
        return addToWishlist(QPointer<LibraryWishlist>(wishlist), std::move(song));
    };
    auto* song = new SharedSongCardModel(target, std::move(lookup), std::move(find), std::move(add));
    AddLinkCardModel::Actions actions;
    actions.close = [addLinks] { addLinks->clear(); };
    actions.play = [player, addLinks](const Track& track) {
        player->play({track}, 0, false, PlaybackContext::songs());
        addLinks->clear();
    };
    actions.isPending = [addLinks](const AddLinkTarget& pending) {
        return addLinks->isPending(pending);
    };
    // Neither object gets a parent here: the card adopts `song`, and the caller takes over the
    // card.
    return new AddLinkCardModel(song, std::move(actions), wiring.opener, wiring.clock,
                                wiring.allowLoopbackHttp);
}

} // namespace vorrata::AddLinkOperations
