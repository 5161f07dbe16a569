/*
 * Derives the name the server announces from the machine's host name, with a fixed fallback when
 * there is none.
 */
#include "server/ServerConfig.h"

#include <climits>
#include <unistd.h>

namespace vorrata::ServerConfig {

std::string hostNameFrom(std::string_view rawHostName) {
    constexpr std::string_view kSuffix = ".local";
    // The size test comes first because the subtraction would wrap around for a shorter name.
    if (rawHostName.size() >= kSuffix.size() &&
        rawHostName.substr(rawHostName.size() - kSuffix.size()) == kSuffix) {
        rawHostName.remove_suffix(kSuffix.size());
    }
    return rawHostName.empty() ? std::string("Vorrata Desktop") : std::string(rawHostName);
}

std::string hostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero, so a truncated name is still
    // terminated.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        buffer[0] = '\0';
    }
    return hostNameFrom(buffer);
}

std::string serviceName(std::string_view hostName) {
    return "Vorrata-" + std::string(hostName);
}

} // namespace vorrata::ServerConfig
