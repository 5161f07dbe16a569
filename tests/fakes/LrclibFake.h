#pragma once

#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace vorrata::test {

/**
 * A handler that answers like the lyrics service over `records` (a JSON array of records):
 * "/api/get" gives the record whose track and artist names equal the query's (without regard to
 * case) or 404; "/api/search" gives the records whose names match "track_name" (and
 * "artist_name" when given), or whose names contain "q". Any thread.
 */
[[nodiscard]] FakeHttpServer::Handler lrclibHandler(nlohmann::json records);

/** The records of `fixtures`/lrclib.json (an empty array when the file is missing). Throws on bad
 * JSON. */
[[nodiscard]] nlohmann::json loadLrclibFixtures(const std::filesystem::path& fixtures);

} // namespace vorrata::test
