#pragma once

#include "ui/browse/SidebarDeviceSource.h"

#include <QString>

namespace vorrata {

/** What the add-a-device panel shows: the server's state decides first, then the ticket's. */
enum class DevicesPanelState {
    Starting,
    Keychain,
    NotRunning,
    /** The name field, the code and the instructions. */
    CodePanel,
    Offline,
    NoTicket,
    /** A running server before its first ticket: the heading alone. */
    Nothing,
    /** No keyring in this session; numbered after the others, as the page knows them by number. */
    NoKeyring,
    /** The keyring is locked: the server starts once it is unlocked. */
    KeyringLocked,
};

[[nodiscard]] DevicesPanelState devicesPanelState(SidebarDeviceSource::ServerState server,
                                                  bool hasPairing, bool onNetwork,
                                                  bool pairingUnavailable) noexcept;

/** The status line of a state; empty for the code panel and for nothing. */
[[nodiscard]] QString devicesPanelStatus(DevicesPanelState state);

} // namespace vorrata
