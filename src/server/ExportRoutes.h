#pragma once

#include "server/HttpResponse.h"
#include "server/Router.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

struct StoredLyrics;
struct RouteDependencies;

/**
 * Fills the routes that export the library to phones (manifest, catalog, music, album art,
 * lyrics, artist image, playlist image and cover background) on `router`. Every one of them
 * starts with the key check (keyAdmission), which answers 403 or 503 before any parameter is
 * read. The dependencies must outlive the router.
 */
void addExportRoutes(Router& router, const RouteDependencies& dependencies);

/** The manifest of `deviceId` as JSON. Throws the error of a failed library read. */
[[nodiscard]] std::string manifestDocument(const RouteDependencies& dependencies,
                                           const std::string& deviceId, bool offDevice);

/**
 * Manifest builds shared by the requests that ask for one document at once: over the same
 * library revision (the database's commit count as the documents' reader sees it), for devices
 * whose own choices (sync rows, conversion, and off the device its selection) are the same; the
 * document names no device, so several phones may share one. A request that finds such a build
 * under way waits for its document holding no thread; one that comes after the build ended
 * builds anew. Any thread.
 */
class ManifestFlights {
public:
    explicit ManifestFlights(const RouteDependencies& dependencies) : mDeps(dependencies) {}
    ManifestFlights(const ManifestFlights&) = delete;
    ManifestFlights& operator=(const ManifestFlights&) = delete;

    /**
     * Calls `reply` once with the device's manifest, or 500 when the build fails. Builds on
     * the calling thread unless a build of the same document is under way.
     */
    void answer(const std::string& deviceId, bool offDevice,
                std::function<void(HttpResponse)> reply);

    /** Documents built so far. */
    [[nodiscard]] int64_t builds() const;
    /** Requests that joined a build under way, so far. */
    [[nodiscard]] int64_t joined() const;

    /** Called as every build begins, before it reads; set before the first answer. */
    std::function<void()> beforeBuild;

private:
    const RouteDependencies& mDeps;
    mutable std::mutex mMutex;
    std::map<std::string, std::vector<std::function<void(HttpResponse)>>> mWaiting;
    int64_t mBuilds = 0;
    int64_t mJoined = 0;
};

/**
 * The lyrics JSON a phone is sent for a stored row: "notFound" and the like read "none". The
 * row's texts move into the answer.
 */
[[nodiscard]] std::string lyricsPayloadJson(StoredLyrics stored);

} // namespace vorrata
