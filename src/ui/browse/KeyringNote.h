#pragma once

#include "ui/browse/SidebarDeviceSource.h"

#include <QString>

namespace vorrata {

/**
 * What the sidebar's devices section and the add-a-device panel say of a server the keyring
 * kept from starting: a keyring that would not give the key asks to be allowed, a session
 * without a keyring asks for one, a locked one to be unlocked. Empty for every other state.
 */
[[nodiscard]] QString keyringNote(SidebarDeviceSource::ServerState state);

} // namespace vorrata
