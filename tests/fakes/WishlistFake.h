#pragma once

#include "fakes/FakeHttpServer.h"

namespace vorrata::test {

/**
 * A handler that answers the account service's wishlist routes for by-hand runs and shots.
 * POST "/share/search" {"query": q}: 429 when q holds "busy", 500 when it holds "fail", no
 * results when it holds "nothing", else four songs named after q, with covers on the same
 * server under "/images/album/...". POST "/wishlist" with a bearer token: the stored item
 * (id "w<n>", source "vorrata"); 401 without one. DELETE "/wishlist/<id>": 204. Anything
 * else: 404. Any thread.
 */
[[nodiscard]] FakeHttpServer::Handler wishlistHandler();

} // namespace vorrata::test
