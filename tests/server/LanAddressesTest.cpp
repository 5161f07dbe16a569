#include "server/LanAddresses.h"
#include "server/ServerConfig.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

InterfaceAddress at(std::string name, std::string address) {
    return InterfaceAddress{std::move(name), std::move(address)};
}

TEST(LanAddresses, RanksTheDefaultRouteThenWiredAndWirelessThenBridges) {
    InterfaceAddress down = at("eth9", "10.9.9.9");
    down.isUp = false;
    InterfaceAddress loop = at("lo", "127.0.0.1");
    loop.isLoopback = true;
    InterfaceAddress v6 = at("eth0", "fe80::1");
    v6.isIPv4 = false;
    struct Row {
        const char* name;
        std::vector<InterfaceAddress> addresses;
        std::string defaultRoute;
        std::vector<std::string> expected;
    } rows[] = {
        {"default route first",
         {at("br0", "10.0.3.1"), at("wlp2s0", "192.168.1.5"), at("enp3s0", "192.168.1.4")},
         "enp3s0",
         {"192.168.1.4", "192.168.1.5", "10.0.3.1"}},
        {"eth0 and wl* are kept",
         {at("docker0", "172.17.0.1"), at("wlan0", "10.0.0.2"), at("eth0", "10.0.0.3")},
         "",
         {"10.0.0.2", "10.0.0.3"}},
        {"an unusual default route still comes first",
         {at("eth0", "10.0.0.3"), at("tun0", "10.8.0.2")},
         "tun0",
         {"10.8.0.2", "10.0.0.3"}},
        {"two addresses on one interface keep their order",
         {at("eth0", "10.0.0.3"), at("eth0", "10.0.0.4")},
         "eth0",
         {"10.0.0.3", "10.0.0.4"}},
        {"a repeat keeps its first place",
         {at("eth0", "10.0.0.3"), at("bridge0", "10.0.0.9"), at("wlan0", "10.0.0.3")},
         "",
         {"10.0.0.3", "10.0.0.9"}},
        {"down, loopback, IPv6 and other names are dropped",
         {down, loop, v6, at("veth12", "172.18.0.1"), at("virbr0", "192.168.122.1")},
         "",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LanAddresses::rank(row.addresses, row.defaultRoute), row.expected);
    }
}

TEST(LanAddresses, FindsTheDefaultRouteInProcNetRoute) {
    const char* table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\n"
                        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n";
    EXPECT_EQ(LanAddresses::defaultRouteInterface(table), "wlp2s0");
    EXPECT_EQ(LanAddresses::defaultRouteInterface("Iface\tDestination\n"), "");
}

TEST(ServerConfig, HostNameDropsOneTrailingDotLocal) {
    const std::pair<const char*, const char*> rows[] = {
        {"studio.local", "studio"},
        {"studio.LOCAL", "studio.LOCAL"},
        {"studio.local.local", "studio.local"},
        {".local", "Vorrata Desktop"},
        {"", "Vorrata Desktop"},
        {"studio", "studio"},
    };
    for (const auto& [raw, name] : rows) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(ServerConfig::hostNameFrom(raw), name);
    }
    EXPECT_EQ(ServerConfig::serviceName("studio"), "Vorrata-studio");
}

} // namespace
} // namespace vorrata
