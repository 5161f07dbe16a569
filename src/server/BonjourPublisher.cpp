/*
 * Announces the server over DNS-SD by handing its name, port and TXT entries to an
 * AvahiServicePublisher, whose failure callback writes the reason to the log.
 */
#include "server/BonjourPublisher.h"

#include "base/Log.h"
#include "lib/avahi/AvahiServicePublisher.h"
#include "server/ServerConfig.h"

namespace vorrata {

BonjourPublisher::BonjourPublisher()
    : mPublisher(std::make_unique<AvahiServicePublisher>([](const std::string& reason) {
          log("BonjourPublisher", "Bonjour publish failed: " + reason);
      })) {}

// Defined here because the header only forward-declares AvahiServicePublisher, and unique_ptr
// needs the complete type to delete it.
BonjourPublisher::~BonjourPublisher() = default;

std::vector<std::string> BonjourPublisher::txtRecord(const std::optional<std::string>& serverId) {
    std::vector<std::string> entries{"info=" + std::string(ServerConfig::kTxtRecord)};
    if (serverId) {
        entries.push_back("sid=" + *serverId);
    }
    return entries;
}

void BonjourPublisher::publish(const std::string& serviceName, uint16_t port,
                               const std::optional<std::string>& serverId) {
    mPublisher->publish(serviceName, std::string(ServerConfig::kServiceType), port,
                        txtRecord(serverId));
}

void BonjourPublisher::stop() {
    mPublisher->stop();
}

} // namespace vorrata
