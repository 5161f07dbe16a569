#include "ui/browse/KeyringNote.h"

#include <QCoreApplication>

namespace vorrata {

QString keyringNote(SidebarDeviceSource::ServerState state) {
    using Server = SidebarDeviceSource::ServerState;
    switch (state) {
    case Server::NotRunningKeychain:
        return QCoreApplication::translate(
            "KeyringNote", "Vorrata couldn't read this computer's security key from the keyring, "
                           "so phones can't connect. Restart Vorrata and allow keyring access if "
                           "asked.");
    case Server::NotRunningNoKeyring:
        // Restarting alone cannot help here, nor can any access be allowed: there is no
        // keyring to ask.
        return QCoreApplication::translate(
            "KeyringNote", "Vorrata couldn't find a keyring service on this computer, so phones "
                           "can't connect. Install or start one, such as GNOME Keyring or "
                           "KWallet, then restart Vorrata.");
    case Server::NotRunningKeyringLocked:
        // Its key is only locked away: nothing is to be done in Vorrata, and no restart.
        return QCoreApplication::translate(
            "KeyringNote", "The keyring is locked, so phones can't connect. Unlock it and the "
                           "sync server starts with this computer's key.");
    case Server::Starting:
    case Server::Running:
    case Server::NotRunningUnavailable:
        break;
    }
    return {};
}

} // namespace vorrata
