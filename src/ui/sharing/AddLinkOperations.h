#pragma once

#include "library/SongSearchResult.h"
#include "library/Track.h"
#include "sharing/ShareLinkClient.h"
#include "ui/sharing/AddLinkCardModel.h"
#include "ui/sharing/SharedSongCardModel.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QThreadPool;

namespace vorrata {

class AddLinkModel;
class LibraryModel;
class LibraryWishlist;
class LoopClock;
class Player;
class UrlOpener;

/*
 * How the window feeds an add-link card: its song is looked up through the share service,
 * matched against the library on a pool thread and added through the library's wishlist.
 */
namespace AddLinkOperations {

/** What a link's token stands for, through a client made for this one lookup. */
QCoro::Task<std::optional<ShareInfo>> lookUp(ShareLinkClient client, AddLinkTarget target,
                                             std::stop_token stop);

/**
 * `AddLinkCard::findInLibrary` over `tracks` on `pool`; the GUI thread only waits. Stops
 * before matching when `stop` was asked meanwhile.
 */
QCoro::Task<std::optional<Track>> findIn(QThreadPool* pool,
                                         std::shared_ptr<const std::vector<Track>> tracks,
                                         ShareInfo song, std::stop_token stop);

/**
 * `findIn` over the library's songs once the library has been read: a link that starts the
 * program arrives before that, and the empty list would call a song the library holds missing.
 * A library gone meanwhile, or one not read within a minute, matches nothing.
 */
QCoro::Task<std::optional<Track>> findInLibraryOf(QPointer<LibraryModel> library, ShareInfo song,
                                                  std::stop_token stop);

/** The wishlist's form of a shared song: no preview, the catalogue address or "". */
[[nodiscard]] SongSearchResult searchResultOf(const ShareInfo& song);

/** Adds through the wishlist's hook; a wishlist gone meanwhile fails the add. */
QCoro::Task<SharedSongCardModel::AddOutcome> addToWishlist(QPointer<LibraryWishlist> library,
                                                           ShareInfo song);

/** What the card needs from the program. Everything outlives the cards. */
struct Wiring {
    HttpTransport& transport;
    QUrl accountBase;
    ShareLinkClient::TokenProvider tokens;
    LibraryWishlist& wishlist;
    Player& player;
    AddLinkModel& addLinks;
    UrlOpener& opener;
    LoopClock& clock;
    bool allowLoopbackHttp = false;
};

/**
 * A new card for `target`: a play runs the one track as songs and clears the pending link,
 * as a close does.
 */
[[nodiscard]] AddLinkCardModel* makeCard(const Wiring& wiring, const AddLinkTarget& target);

} // namespace AddLinkOperations

} // namespace vorrata
