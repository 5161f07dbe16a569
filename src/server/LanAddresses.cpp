/*
 * Picks the IPv4 addresses under which other devices on the local network may reach this machine.
 * current() gathers the system's interfaces and routing table, defaultRouteInterface() finds the
 * default route's interface in that table, and rank() filters and orders the addresses. Those two
 * work on their arguments alone, so their rules can be tried without a network.
 */
#include "server/LanAddresses.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>

namespace vorrata::LanAddresses {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr() clamps to the length of `s`, so a name shorter than the prefix simply compares
    // unequal.
    return s.substr(0, prefix.size()) == prefix;
}

std::optional<int> rankOf(std::string_view name, std::string_view defaultRoute) {
    // The default route wins whatever its name, so a tun0 carrying it ranks 0 although no prefix
    // below would take it.
    if (!defaultRoute.empty() && name == defaultRoute)
        return 0;
    if (startsWith(name, "en") || startsWith(name, "eth") || startsWith(name, "wl"))
        return 1;
    if (startsWith(name, "br") || startsWith(name, "bridge"))
        return 2;
    return std::nullopt;
}

// RFC 1918's ranges: the addresses a home or office network, a phone's USB tethering or a
// virtual link hands out.
bool isPrivateIPv4(const std::string& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        return false;
    }
    const uint32_t host = ntohl(parsed.s_addr);
    return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) ||
           (host >> 16) == ((192u << 8) | 168u);
}

void appendOnce(std::vector<std::string>& result, const std::string& address) {
    if (std::find(result.begin(), result.end(), address) == result.end()) {
        result.push_back(address);
    }
}

} // namespace

std::vector<std::string> rank(const std::vector<InterfaceAddress>& addresses,
                              std::string_view defaultRouteInterface) {
    // Points into `addresses`, which stays unchanged for the whole call, so no string is copied
    // before the order is known.
    std::vector<std::pair<int, const std::string*>> ranked;
    for (const InterfaceAddress& entry : addresses) {
        if (!entry.isUp || entry.isLoopback || !entry.isIPv4)
            continue;
        if (auto r = rankOf(entry.interfaceName, defaultRouteInterface)) {
            ranked.emplace_back(*r, &entry.address);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    // Duplicates go after the sort, so an address held by two interfaces keeps its better rank.
    for (const auto& [r, address] : ranked) {
        appendOnce(result, *address);
    }
    if (result.empty()) {
        // No interface by its name: a phone may still reach one that holds a private address
        // (USB tethering's usb0, an enx… adapter, a veth).
        for (const InterfaceAddress& entry : addresses) {
            if (entry.isUp && !entry.isLoopback && entry.isIPv4 && isPrivateIPv4(entry.address)) {
                appendOnce(result, entry.address);
            }
        }
    }
    return result;
}

std::string defaultRouteInterface(std::string_view procNetRoute) {
    std::istringstream lines{std::string(procNetRoute)};
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        if (!(fields >> name >> destination >> gateway >> flags))
            continue;
        unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        // Flags are hexadecimal: 0003 has the lowest bit set and counts as up. The first such line
        // wins.
        if (destination == "00000000" && (flagBits & 0x1) /* RTF_UP */) {
            return name;
        }
    }
    return {};
}

std::vector<std::string> current() {
    std::string routes;
    {
        std::ifstream file("/proc/net/route");
        std::ostringstream text;
        // If the file cannot be read the text stays empty, no default route is found, and ranking
        // goes by name prefix alone.
        text << file.rdbuf();
        routes = text.str();
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || !list) {
        return {};
    }
    std::vector<InterfaceAddress> addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address is listed with a null ifa_addr.
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        InterfaceAddress item;
        item.interfaceName = entry->ifa_name;
        item.isUp = (entry->ifa_flags & IFF_UP) != 0;
        item.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        item.isIPv4 = entry->ifa_addr->sa_family == AF_INET;
        if (!item.isIPv4)
            continue;
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST formats the address without a name lookup. The fixed size fits because
        // only AF_INET entries get this far.
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) != 0) {
            continue;
        }
        item.address = host;
        addresses.push_back(std::move(item));
    }
    // The entries own copies of their strings by now, so the list can go before ranking.
    freeifaddrs(list);
    return rank(addresses, defaultRouteInterface(routes));
}

} // namespace vorrata::LanAddresses
