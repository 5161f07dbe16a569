#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace vorrata {

class AudioTranscoder;
class DesktopLibraryReader;
class DeviceStore;
class EditLogStore;
class LibraryServerEvents;
class PairingDesk;
class Router;

/** What the route handlers work with, captured when the table is registered. */
struct SyncRouteDependencies {
    DesktopLibraryReader& reader;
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
    /** The manifest's and catalog's own reader; nullptr: `reader`. */
    DesktopLibraryReader* exportReader = nullptr;
    /**
     * A second reader of theirs, for the manifest's reads beside its songs, which run at the
     * same time; nullptr: `exportReader`, and the two reads take turns.
     */
    DesktopLibraryReader* otherExportReader = nullptr;
};

/**
 * Registers the twelve routes on `router`: ping, pair, register and edits are served here; the
 * export routes are those of addExportRoutes. The dependencies must outlive the router.
 */
void addSyncRoutes(Router& router, const SyncRouteDependencies& dependencies);

} // namespace vorrata
