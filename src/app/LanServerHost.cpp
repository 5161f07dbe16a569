/*
 * Builds the LAN server together with the parts it borrows, and takes them down in an order that
 * never leaves the server holding a dead one. The server gets plain references and pointers to
 * members of the host, so they have to exist before it and go after it.
 */
#include "app/LanServerHost.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryPaths.h"
#include "server/AudioTranscoder.h"
#include "server/LibraryServer.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "server/qt/QueuedLibraryServerEvents.h"

#include <utility>

namespace vorrata {

LanServerHost::LanServerHost(DatabaseOwner& library, std::function<void()> onEditsApplied)
    : LanServerHost(library, std::move(onEditsApplied), LibraryServerOptions{}) {}

// The reader first: a library it cannot open builds nothing more.
LanServerHost::LanServerHost(DatabaseOwner& library, std::function<void()> onEditsApplied,
                             LibraryServerOptions options)
    : mReader(library.reader()), mDevices(library.store<DeviceStore>()),
      mEdits(library.store<EditLogStore>()), mKeys(std::make_unique<KeychainServerTLSKeyStore>()),
      mEvents(std::make_unique<QueuedLibraryServerEvents>()),
      mTranscoder(std::make_unique<AudioTranscoder>(LibraryPaths::convertedDirectory())) {
    // The events object is also the connection's context, so the callback cannot run once it is
    // gone. An empty std::function would throw when called, hence the check.
    QObject::connect(mEvents.get(), &QueuedLibraryServerEvents::applied, mEvents.get(),
                     [onEditsApplied = std::move(onEditsApplied)] {
                         if (onEditsApplied) {
                             onEditsApplied();
                         }
                     });
    // Only fills in what the caller left unset. The lambda keeps a reference to the library, which
    // is why the library must outlive the server.
    if (!options.openReader) {
        options.openReader = [&library] { return library.reader(); };
    }
    mServer = std::make_unique<LibraryServer>(
        *mReader, mDevices, mEdits, *mKeys, mEvents.get(), LibraryPaths::artDirectory(),
        LibraryPaths::artistImagesDirectory(), mTranscoder.get(), std::move(options));
}

// The server object remains afterwards, so server() stays valid until the host is destroyed.
void LanServerHost::stopAndWait() {
    mServer->stopAndWait();
}

LanServerHost::~LanServerHost() {
    // The server goes first: a music request may still wait on a conversion.
    mServer.reset();
    mTranscoder.reset();
    mEvents.reset();
    mKeys.reset();
    mReader.reset();
}

} // namespace vorrata
