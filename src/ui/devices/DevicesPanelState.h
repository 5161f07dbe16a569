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

/**
 * The status of a server that did not start: `failure`, what the last start found, and once Try
 * Again was pressed `tries` times without a start, a second line that says so ("Tried again 1
 * time, without success."), so every press that fails changes what the page shows.
 */
[[nodiscard]] QString notStartedStatus(const QString& failure, int tries);

} // namespace vorrata
