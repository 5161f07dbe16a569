#include "ui/devices/DevicesPanelState.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Server = SidebarDeviceSource::ServerState;
using Panel = DevicesPanelState;

TEST(DevicesPanel, TheServerDecidesBeforeTheTicket) {
    struct Row {
        Server server;
        bool hasPairing;
        bool onNetwork;
        bool unavailable;
        Panel expected;
    };
    const Row rows[] = {
        {Server::Starting, true, true, true, Panel::Starting},
        {Server::NotRunningKeychain, true, true, false, Panel::Keychain},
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
    EXPECT_TRUE(devicesPanelStatus(Panel::Keychain).contains(QStringLiteral("keyring")));
}

} // namespace
} // namespace vorrata
