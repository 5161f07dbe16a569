#pragma once

#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace vorrata::test {

/**
 * The account service's share routes from fixtures:
 * {"info": {TOKEN: ShareInfo}, "recordings": {TOKEN: ShareInfo}, "match": {candidate, url},
 *  "catalogMatch": {candidate, url}, "search": [candidates], "catalogSearch": [candidates],
 *  "link": URL}.
 * "{base}" in any text becomes the server's own "http://host:port", and "/art/..." serves a
 * small picture, so artwork is fetched from the fake itself. An info given as "stall" and a
 * search for "stall" never answer; a search for "none" finds nothing; an unknown token is 404.
 * "POST /wishlist" stores the song it is given and answers the item, except that titles listed
 * in "wishlistStall" never answer and those in "wishlistFail" get 500. A match for a title
 * listed in "matchStall" never answers, in "matchBusy" gets 429, in "matchNone" finds nothing.
 * Any thread.
 */
[[nodiscard]] FakeHttpServer::Handler shareHandler(nlohmann::json fixtures);
/** Songs, links and candidates enough for every stage of both cards. */
[[nodiscard]] nlohmann::json defaultShareFixtures();
/** The defaults with DIR/share.json over them (its tokens added); throws on a bad file. */
[[nodiscard]] nlohmann::json loadShareFixtures(const std::filesystem::path& directory);
/** Whether the target is one of the share routes, the wishlist's add or the fixtures' artwork. */
[[nodiscard]] bool isShareTarget(const QByteArray& target);

} // namespace vorrata::test
