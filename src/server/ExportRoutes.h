#pragma once

#include <optional>
#include <string>

namespace vorrata {

class DesktopLibraryReader;
class DesktopLibraryWriter;
class Router;
struct RouteHandler;
struct StoredLyrics;
struct SyncRouteDependencies;

/**
 * Fills the routes that export the library to phones (manifest, catalog, music, album art,
 * lyrics, artist image, playlist image and cover background) on `router`. `admission` is the
 * key check every one of them starts with; it answers 403 or 503 before any parameter is read.
 */
void addExportRoutes(Router& router, const SyncRouteDependencies& dependencies,
                     const RouteHandler& admission);

/** The manifest of `deviceId` as JSON. Throws the error of a failed library read. */
[[nodiscard]] std::string manifestDocument(const SyncRouteDependencies& dependencies,
                                           const std::string& deviceId, bool offDevice);

/** The lyrics JSON a phone is sent for a stored row: "notFound" and the like read "none". */
[[nodiscard]] std::string lyricsPayloadJson(const StoredLyrics& stored);

} // namespace vorrata
