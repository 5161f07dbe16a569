#pragma once

#include "database/WishlistAddOutcome.h"
#include "database/WishlistItem.h"
#include "library/SongSearchResult.h"
#include "net/HttpTransport.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The account service's wishlist requests the application makes itself: add a song, remove an
 * item, search the catalogue for songs to add. Holds no state; every call asks the token once
 * and sends at most one request. Call on the transport's thread.
 */
class WishlistRemoteClient {
public:
    using AddOutcome = WishlistAddOutcome;
    /** The current access token; none when nobody is signed in. */
    using TokenProvider = std::function<QCoro::Task<std::optional<std::string>>()>;

    /** Why a search brought no list. */
    struct SearchError : std::exception {
        enum class Kind {
            /** The service answered 429. */
            Busy,
            Failed,
        };
        Kind kind = Kind::Failed;
        explicit SearchError(Kind k) : kind(k) {}
        [[nodiscard]] const char* what() const noexcept override {
            return kind == Kind::Busy ? "wishlist search: busy" : "wishlist search: failed";
        }
    };

    /** `accountBase` is the account service's origin; a null provider counts as signed out. */
    WishlistRemoteClient(HttpTransport& transport, QUrl accountBase, TokenProvider tokenProvider);

    /**
     * POSTs the song to "/wishlist" and gives the stored item; SignedOut without a token
     * (nothing sent), Failed on any other failure. Never throws but bad_alloc.
     */
    QCoro::Task<AddOutcome> add(SongSearchResult song);

    /**
     * DELETEs "/wishlist/<id>", the id one path segment; nothing is sent without a token or for
     * an id of "", "." or "..". Every failure is silent.
     */
    QCoro::Task<> remove(std::string id);

    /** POSTs {"query": query} to "/share/search". Throws SearchError. */
    QCoro::Task<std::vector<SongSearchResult>> search(std::string query);

    /**
     * One service item, read strictly: "id", "source", "title", "artist" strings, "album" and
     * "artUrl" strings or missing or null, "addedAt" and "serverSeq" whole numbers in the signed
     * 64-bit range. None otherwise. Never throws but bad_alloc.
     */
    [[nodiscard]] static std::optional<WishlistItem> readItem(std::string_view body);

    /** The add request's body for a song. */
    [[nodiscard]] static QByteArray addBody(const SongSearchResult& song);

    /** The remove request's address for an id, or none ("", ".", ".."). */
    [[nodiscard]] static std::optional<QUrl> removeURL(const QUrl& accountBase,
                                                       std::string_view id);

private:
    QCoro::Task<std::optional<std::string>> token() const;

    HttpTransport* mTransport;
    QUrl mBase;
    TokenProvider mTokenProvider;
};

} // namespace vorrata
