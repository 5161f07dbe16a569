#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** One IPv4 address of one interface, as the system lists it. */
struct InterfaceAddress {
    std::string interfaceName;
    std::string address;
    bool isUp = true;
    bool isLoopback = false;
    bool isIPv4 = true;
};

/** The machine's LAN IPv4 addresses, best first, for pair links. */
namespace LanAddresses {

/**
 * Ranks addresses: the default route's interface first, then wired and wireless interfaces
 * ("en*", "eth*", "wl*"), then bridges ("br*", "bridge*"); interfaces that are down, loopback
 * or not IPv4 are dropped. Other names are dropped too, unless nothing ranks: then every
 * private address (10/8, 172.16/12, 192.168/16) of the rest is offered, so USB tethering, an
 * "enx…" adapter or a veth still count as a network. The system's order holds within a rank;
 * an address listed twice keeps its first place. Pure; any thread.
 */
[[nodiscard]] std::vector<std::string> rank(const std::vector<InterfaceAddress>& addresses,
                                            std::string_view defaultRouteInterface);

/** The interface of the IPv4 default route in /proc/net/route text; empty when none. Pure. */
[[nodiscard]] std::string defaultRouteInterface(std::string_view procNetRoute);

/** rank() over the system's interfaces now; empty when they cannot be read. Any thread. */
[[nodiscard]] std::vector<std::string> current();

} // namespace LanAddresses
} // namespace vorrata
