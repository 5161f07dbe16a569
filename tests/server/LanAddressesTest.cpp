/*
 * Checks how LanAddresses::rank picks and orders the addresses to offer, how the default route's
 * interface is found in a routing table, and how ServerConfig derives its names. All inputs are
 * literals built in the tests, so the results don't depend on the network of the machine running
 * them. The interface name that defaultRouteInterface returns is the kind of value rank takes as
 * its second argument, with an empty string standing for no default route.
 */
#include "server/LanAddresses.h"
#include "server/ServerConfig.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// The flags keep their defaults, which the rows rely on to mean up, not loopback and IPv4; a test
// that needs another state changes the flag afterwards.
InterfaceAddress at(std::string name, std::string address) {
    return InterfaceAddress{std::move(name), std::move(address)};
}

TEST(LanAddresses, RanksTheDefaultRouteThenWiredAndWirelessThenBridges) {
    // The names eth9 and eth0 would rank, so the down and IPv6 entries can only be dropped because
    // of their flags.
    InterfaceAddress down = at("eth9", "10.9.9.9");
    down.isUp = false;
    InterfaceAddress loop = at("lo", "127.0.0.1");
    loop.isLoopback = true;
    InterfaceAddress v6 = at("eth0", "fe80::1");
    v6.isIPv4 = false;
    // Expected lists are compared in order. In the first row br0 is listed first but ends last:
    // enp3s0 leads as the default route, then wlp2s0, then the bridge. Wired and wireless share
    // one rank, so wlan0 stays ahead of eth0 when listed first. In the row of dropped names,
    // veth12 and virbr0 hold private addresses too, but eth1 ranks and so keeps them out.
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
         {down, loop, v6, at("veth12", "172.18.0.1"), at("virbr0", "192.168.122.1"),
          at("eth1", "10.0.0.8")},
         "",
         {"10.0.0.8"}},
        {"down, loopback and IPv6 count for nothing even when nothing ranks",
         {down, loop, v6},
         "",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LanAddresses::rank(row.addresses, row.defaultRoute), row.expected);
    }
}

// When no interface ranks by its name, any other that is up, not loopback and holds a private
// address is offered, in the system's order; as soon as one ranks, the others stay out.
TEST(LanAddresses, OffersPrivateAddressesOfOtherInterfacesWhenNothingRanks) {
    // Both addresses are in private ranges, so only the flags can exclude them.
    InterfaceAddress downUsb = at("usb0", "192.168.42.129");
    downUsb.isUp = false;
    InterfaceAddress privateLoop = at("lo1", "10.1.1.1");
    privateLoop.isLoopback = true;
    struct Row {
        const char* name;
        std::vector<InterfaceAddress> addresses;
        std::vector<std::string> expected;
    } rows[] = {
        {"usb tethering and a veth",
         {at("usb0", "192.168.42.129"), at("veth0", "10.200.0.2")},
         {"192.168.42.129", "10.200.0.2"}},
        {"an enx adapter ranks by its name and keeps the others out",
         {at("usb0", "192.168.42.129"), at("enx00e04c", "172.20.10.2")},
         {"172.20.10.2"}},
        {"only private ranges: public, shared, link-local and test addresses stay out",
         {at("usb0", "100.64.0.7"), at("usb1", "169.254.3.4"), at("veth1", "203.0.113.5"),
          at("veth2", "8.8.8.8"), at("veth3", "192.0.2.10")},
         {}},
        {"the edges of the ranges",
         {at("v0", "172.15.255.255"), at("v1", "172.16.0.1"), at("v2", "172.31.255.254"),
          at("v3", "172.32.0.1"), at("v4", "192.167.1.1"), at("v5", "192.168.0.1"),
          at("v6", "192.169.0.1"), at("v7", "9.255.255.255"), at("v8", "10.255.255.255"),
          at("v9", "11.0.0.0")},
         {"172.16.0.1", "172.31.255.254", "192.168.0.1", "10.255.255.255"}},
        {"down and loopback interfaces are not offered", {downUsb, privateLoop}, {}},
        {"an address that is no dotted quad is not offered",
         {at("v0", "10.0.0"), at("v1", "10.0.0.1.5"), at("v2", "")},
         {}},
        {"a repeat keeps its first place",
         {at("usb0", "10.0.0.5"), at("veth0", "10.0.0.5"), at("veth1", "10.0.0.6")},
         {"10.0.0.5", "10.0.0.6"}},
        {"one ranked interface keeps the others out",
         {at("usb0", "192.168.42.129"), at("wlan0", "192.168.1.20")},
         {"192.168.1.20"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No default route is passed, because one would come first whatever its name and these
        // rows are about names that don't rank.
        EXPECT_EQ(LanAddresses::rank(row.addresses, ""), row.expected);
    }
}

TEST(LanAddresses, FindsTheDefaultRouteInProcNetRoute) {
    // The default route is the line whose destination is all zeros. docker0 stands first and has a
    // zero gateway, so taking the first line or matching the wrong column would give the wrong
    // interface.
    const char* table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\n"
                        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n";
    EXPECT_EQ(LanAddresses::defaultRouteInterface(table), "wlp2s0");
    // A table without a default route gives an empty name, not an error.
    EXPECT_EQ(LanAddresses::defaultRouteInterface("Iface\tDestination\n"), "");
}

TEST(ServerConfig, HostNameDropsOneTrailingDotLocal) {
    // The suffix is matched case-sensitively and removed once, so "studio.local.local" keeps one.
    // If nothing is left, as with ".local", the fallback name is used just as for empty input.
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
