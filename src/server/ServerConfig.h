#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorrata {

/** The LAN server's constants and the name it goes by. */
namespace ServerConfig {

inline constexpr uint16_t kPort = 8384;
/** The Bonjour service type, without the trailing dot the DNS form carries. */
inline constexpr std::string_view kServiceType = "_vorrata._tcp";
inline constexpr std::string_view kTxtRecord = "Vorrata Desktop Sync";
/** The Server field of every response. */
inline constexpr std::string_view kServerName = "Vorrata";

/**
 * `rawHostName` without one trailing ".local" (case-sensitive), or "Vorrata Desktop" when
 * nothing is left. Pure; any thread.
 */
[[nodiscard]] std::string hostNameFrom(std::string_view rawHostName);

/** hostNameFrom(the machine's host name), read afresh on every call. Any thread. */
[[nodiscard]] std::string hostName();

/** "Vorrata-" + the host name: the Bonjour service name. Any thread. */
[[nodiscard]] std::string serviceName(std::string_view hostName);

} // namespace ServerConfig
} // namespace vorrata
