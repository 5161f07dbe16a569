/*
 * Checks with plain calls how the add-a-device panel picks its state and its words.
 * devicesPanelState turns the server's state and three flags into one panel state, and
 * devicesPanelStatus turns that into the status line, so the last test chains the two and compares
 * the result with the sidebar's keyringNote. The expected sentences are written out in full, so a
 * change of wording has to be made here as well.
 */
#include "ui/devices/DevicesPanelState.h"

#include "support/QtPrinters.h"
#include "ui/browse/KeyringNote.h"
#include "ui/kit/TriedAgainNote.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Server = SidebarDeviceSource::ServerState;
using Panel = DevicesPanelState;

// While the server is starting or stopped, its state alone picks the panel. Once it runs, a
// pairing shows the code on a network and Offline without one; with no pairing, `unavailable`
// chooses between NoTicket and Nothing.
TEST(DevicesPanel, TheServerDecidesBeforeTheTicket) {
    struct Row {
        Server server;
        bool hasPairing;
        bool onNetwork;
        bool unavailable;
        Panel expected;
    };
    // Pairs of rows show which flags don't count: NotRunningUnavailable gives NotRunning with all
    // three flags flipped, and a running server with a pairing on a network gives CodePanel
    // whether `unavailable` is set or not.
    const Row rows[] = {
        {Server::Starting, true, true, true, Panel::Starting},
        {Server::NotRunningKeychain, true, true, false, Panel::Keychain},
        {Server::NotRunningNoKeyring, true, true, true, Panel::NoKeyring},
        {Server::NotRunningKeyringLocked, true, true, false, Panel::KeyringLocked},
        {Server::NotRunningUnavailable, true, true, false, Panel::NotRunning},
        {Server::NotRunningUnavailable, false, false, true, Panel::NotRunning},
        {Server::Running, true, true, false, Panel::CodePanel},
        {Server::Running, true, true, true, Panel::CodePanel},
        {Server::Running, true, false, false, Panel::Offline},
        {Server::Running, false, false, true, Panel::NoTicket},
        {Server::Running, false, true, false, Panel::Nothing},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(devicesPanelState(row.server, row.hasPairing, row.onNetwork, row.unavailable),
                  row.expected)
            << static_cast<int>(row.server) << row.hasPairing << row.onNetwork << row.unavailable;
    }
    EXPECT_TRUE(devicesPanelStatus(Panel::CodePanel).isEmpty());
    EXPECT_TRUE(devicesPanelStatus(Panel::Nothing).isEmpty());
}

TEST(DevicesPanel, EachFailedTryAgainChangesTheNote) {
    // No failed try gives no note; one takes "time" and more take "times". Two and three must
    // differ, or another failed press would change nothing on the page.
    EXPECT_EQ(triedAgainNote(0), QString());
    EXPECT_EQ(triedAgainNote(1), QStringLiteral("Tried again 1 time, without success."));
    EXPECT_EQ(triedAgainNote(2), QStringLiteral("Tried again 2 times, without success."));
    EXPECT_NE(triedAgainNote(2), triedAgainNote(3));
}

// The sidebar's note and the panel's status line say the same of each reason the server
// stopped for; only the keyring's reasons have a note.
TEST(KeyringNote, EachReasonHasItsWordsInTheSidebarAndThePanel) {
    const QString refused = QStringLiteral(
        "Vorrata couldn't read this computer's security key from the keyring, so phones can't "
        "connect. Restart Vorrata and allow keyring access if asked.");
    const QString missing = QStringLiteral(
        "Vorrata couldn't find a keyring service on this computer, so phones can't connect. "
        "Install or start one, such as GNOME Keyring or KWallet, then restart Vorrata.");
    const QString locked =
        QStringLiteral("The keyring is locked, so phones can't connect. Unlock it and the sync "
                       "server starts with this computer's key.");
    const struct {
        Server server;
        QString note;
    } rows[] = {
        {Server::Starting, {}},
        {Server::Running, {}},
        {Server::NotRunningUnavailable, {}},
        {Server::NotRunningKeychain, refused},
        {Server::NotRunningNoKeyring, missing},
        {Server::NotRunningKeyringLocked, locked},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.server));
        EXPECT_EQ(keyringNote(row.server), row.note);
        if (!row.note.isEmpty()) {
            // The flags (no pairing, on a network, not unavailable) don't matter for the keyring's
            // states. Rows without a note are left out, since the panel may have words of its own
            // there.
            EXPECT_EQ(devicesPanelStatus(devicesPanelState(row.server, false, true, false)),
                      row.note);
        }
    }
}

} // namespace
} // namespace vorrata
