#pragma once

#include "database/DeviceStore.h"
#include "database/EditLogStore.h"

#include <functional>
#include <memory>

namespace vorrata {

class DatabaseOwner;
class DesktopLibraryReader;
class AudioTranscoder;
class KeychainServerTLSKeyStore;
class LibraryServer;
struct LibraryServerOptions;
class QueuedLibraryServerEvents;

/**
 * The LAN server with what it needs of its own: readers and the device and edit stores from the
 * library's owner, the keyring's key store, the converter of lossless songs for phones (its
 * cache in the converted folder) and the queue that brings its events to the main thread. Built,
 * not started. Main thread (its events arrive there).
 */
class LanServerHost {
public:
    /**
     * Takes the server's reader and stores from `library` first; throws when it cannot (the
     * library cannot be opened now), and then nothing is built. `library` must outlive the
     * host. `onEditsApplied` runs on the main thread after a phone's edits were stored.
     */
    LanServerHost(DatabaseOwner& library, std::function<void()> onEditsApplied);
    /** With the server's options given: where it listens and what it announces. */
    LanServerHost(DatabaseOwner& library, std::function<void()> onEditsApplied,
                  LibraryServerOptions options);
    /** Stops the server before what it uses goes. */
    ~LanServerHost();
    LanServerHost(const LanServerHost&) = delete;
    LanServerHost& operator=(const LanServerHost&) = delete;

    [[nodiscard]] LibraryServer& server() noexcept { return *mServer; }
    /** Runs what the server has queued, then stops it; its callbacks have all been made. */
    void stopAndWait();
    /** The server's events on the main thread (registrations, applied edits). */
    [[nodiscard]] QueuedLibraryServerEvents& events() noexcept { return *mEvents; }

private:
    std::unique_ptr<DesktopLibraryReader> mReader;
    DeviceStore mDevices;
    EditLogStore mEdits;
    std::unique_ptr<KeychainServerTLSKeyStore> mKeys;
    std::unique_ptr<QueuedLibraryServerEvents> mEvents;
    std::unique_ptr<AudioTranscoder> mTranscoder;
    std::unique_ptr<LibraryServer> mServer;
};

} // namespace vorrata
