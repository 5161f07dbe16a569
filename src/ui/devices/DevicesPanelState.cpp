/*
 * Reduces the sync server's state and three flags to one panel state, and turns a panel state into
 * its translated status line. The server's state is tested first, so the flags count only while it
 * runs. Both functions depend on their arguments alone and keep nothing between calls.
 */
#include "ui/devices/DevicesPanelState.h"

#include "ui/browse/KeyringNote.h"

#include <QCoreApplication>

namespace vorrata {

DevicesPanelState devicesPanelState(SidebarDeviceSource::ServerState server, bool hasPairing,
                                    bool onNetwork, bool pairingUnavailable) noexcept {
    using Server = SidebarDeviceSource::ServerState;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a server state is added.
    switch (server) {
    case Server::Starting:
        return DevicesPanelState::Starting;
    case Server::NotRunningKeychain:
        return DevicesPanelState::Keychain;
    case Server::NotRunningNoKeyring:
        return DevicesPanelState::NoKeyring;
    case Server::NotRunningKeyringLocked:
        return DevicesPanelState::KeyringLocked;
    case Server::NotRunningUnavailable:
        return DevicesPanelState::NotRunning;
    case Server::Running:
        break;
    }
    // A pairing outranks pairingUnavailable: with hasPairing true and onNetwork false the answer
    // is Offline, even if pairingUnavailable is true as well.
    if (hasPairing) {
        return onNetwork ? DevicesPanelState::CodePanel : DevicesPanelState::Offline;
    }
    return pairingUnavailable ? DevicesPanelState::NoTicket : DevicesPanelState::Nothing;
}

QString devicesPanelStatus(DevicesPanelState state) {
    const auto tr = [](const char* text) {
        // Translations are filed under the context "DevicesScreen"; under another context the
        // lookup finds nothing and translate() returns the English text.
        return QCoreApplication::translate("DevicesScreen", text);
    };
    switch (state) {
    case DevicesPanelState::Starting:
        return tr("Starting the sync server.");
    case DevicesPanelState::Keychain:
        // keyringNote takes server states, so the three keyring cases map back to the state they
        // came from.
        return keyringNote(SidebarDeviceSource::ServerState::NotRunningKeychain);
    case DevicesPanelState::NoKeyring:
        return keyringNote(SidebarDeviceSource::ServerState::NotRunningNoKeyring);
    case DevicesPanelState::KeyringLocked:
        return keyringNote(SidebarDeviceSource::ServerState::NotRunningKeyringLocked);
    case DevicesPanelState::NotRunning:
        return tr("The sync server isn't running.");
    case DevicesPanelState::Offline:
        return tr("This computer isn't on a network. Connect to Wi-Fi to add a device.");
    case DevicesPanelState::NoTicket:
        return tr("Couldn't make a code. Trying again.");
    case DevicesPanelState::CodePanel:
    case DevicesPanelState::Nothing:
        break;
    }
    return {};
}

} // namespace vorrata
