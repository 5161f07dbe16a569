#pragma once

#include "database/DeviceReadStore.h"
#include "database/LyricsReadStore.h"
#include "database/ManifestReadStore.h"
#include "server/DeviceKeyCheck.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/Router.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vorrata {

class AudioTranscoder;
class DesktopLibraryReader;
class DeviceStore;
class EditLogStore;
class LibraryServerEvents;
class PairingDesk;

/**
 * The reads the routes make through one connection of the library, by area: the stores made on
 * it, and the interfaces the routes read through, which point at those stores unless a test
 * points one at a reader that fails.
 */
struct RouteReads {
    /** Reads through `connection`, which must outlive this. */
    explicit RouteReads(DesktopLibraryReader& connection)
        : connection(connection), manifestStore(connection), deviceStore(connection),
          lyrics(connection) {}
    RouteReads(const RouteReads&) = delete;
    RouteReads& operator=(const RouteReads&) = delete;

    /** The connection itself, for a read held across an answer. */
    DesktopLibraryReader& connection;
    ManifestReadStore manifestStore;
    /** Also the ping's facts. */
    DeviceReadStore deviceStore;
    LyricsReadStore lyrics;
    /** The manifest rows and the revision documents are shared over. */
    ManifestReader* manifest = &manifestStore;
    /** What each phone chose. */
    DeviceSyncReader* choices = &deviceStore;
    /** The key checks. */
    DeviceKeyReader* keys = &deviceStore;
};

/** What the route handlers work with, captured when the table is registered. */
struct RouteDependencies {
    /** Key checks, the ping and single rows; a lyrics answer holds its read. */
    RouteReads& reads;
    DeviceStore& devices;
    EditLogStore& edits;
    PairingDesk& desk;
    std::filesystem::path artDir;
    std::filesystem::path artistImageDir;
    /** The current time in whole milliseconds since 1970. */
    std::function<int64_t()> clock;
    /** Told of registrations and applied edits; may be nullptr. */
    LibraryServerEvents* events = nullptr;
    /** Converts lossless songs for phones that ask; nullptr serves every song as stored. */
    AudioTranscoder* transcoder = nullptr;
    /** The manifest's and catalog's own reads, on a connection of theirs; nullptr: `reads`. */
    RouteReads* exportReads = nullptr;
    /**
     * A second connection's reads of theirs, for the manifest's reads beside its songs, which
     * run at the same time; nullptr: `exportReads`, and the two reads take turns.
     */
    RouteReads* otherExportReads = nullptr;
};

/** The answer to a key that was not granted: 503 when it could not be read, else 403. */
[[nodiscard]] HttpResponse keyCheckResponse(const KeyCheck& check);

/**
 * The admission of a keyed route whose device (if any) is in the path or query, the key read
 * through `keys`: fills `key`, and answers absent to go on, or the refusal (403; 503 when the
 * key could not be read).
 */
[[nodiscard]] std::optional<HttpResponse> admitKeyed(DeviceKeyReader& keys,
                                                     const HttpRequest& request,
                                                     const RouteMatch& match, KeyCheck& key);

/** admitKeyed through the keys of `dependencies`, as a route's admission. */
[[nodiscard]] RouteAdmission keyAdmission(const RouteDependencies& dependencies);

} // namespace vorrata
