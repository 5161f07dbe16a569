#include "app/LanServerHost.h"

#include "database/DesktopLibraryReader.h"
#include "database/LibraryPaths.h"
#include "server/LibraryServer.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "server/qt/QueuedLibraryServerEvents.h"

#include <utility>

namespace vorrata {

LanServerHost::LanServerHost(DesktopLibraryWriter& writer, std::function<void()> onEditsApplied)
    : mReader(std::make_unique<DesktopLibraryReader>()),
      mKeys(std::make_unique<KeychainServerTLSKeyStore>()),
      mEvents(std::make_unique<QueuedLibraryServerEvents>()) {
    QObject::connect(mEvents.get(), &QueuedLibraryServerEvents::applied, mEvents.get(),
                     [onEditsApplied = std::move(onEditsApplied)] {
                         if (onEditsApplied) {
                             onEditsApplied();
                         }
                     });
    mServer = std::make_unique<LibraryServer>(*mReader, writer, *mKeys, mEvents.get(),
                                              LibraryPaths::artDirectory(),
                                              LibraryPaths::artistImagesDirectory());
}

void LanServerHost::stopAndWait() {
    mServer->stopAndWait();
}

LanServerHost::~LanServerHost() {
    mServer.reset();
    mEvents.reset();
    mKeys.reset();
    mReader.reset();
}

} // namespace vorrata
