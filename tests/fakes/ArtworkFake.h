#pragma once

#include "fakes/FakeHttpServer.h"

#include <QByteArray>

namespace vorrata::test {

/**
 * A handler that answers like the two picture catalogues for any name: "/search" (album search)
 * gives one result whose "artworkUrl100" points at "/images/album/<n>/100x100bb.jpg" on the same
 * server, "/search/artist" one artist whose "picture_xl" points at
 * "/images/artist/<n>/1000x1000.png". "/images/...<ext>" serves a small picture in the format the
 * extension names (jpg, png or webp), "/images/...html" an HTML page with status 200. Anything
 * else gets a 404. Any thread.
 */
[[nodiscard]] FakeHttpServer::Handler artworkHandler();

/** A 16x16 picture in `format` ("jpg", "png" or "webp"); empty for another format. */
[[nodiscard]] QByteArray fakePicture(const QByteArray& format);

/** The request target's path, without the query. */
[[nodiscard]] QByteArray targetPath(const QByteArray& target);

} // namespace vorrata::test
