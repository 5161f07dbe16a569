#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class AvahiServicePublisher;

/**
 * The running server's DNS-SD announcement: "_vorrata._tcp" with TXT "info=Vorrata Desktop
 * Sync" and "sid=<server id>". A failure is logged once as "[LibraryServer] Bonjour publish
 * failed: …" and the server runs on. publish and stop from the server's control thread.
 */
class BonjourPublisher {
public:
    BonjourPublisher();
    ~BonjourPublisher();
    BonjourPublisher(const BonjourPublisher&) = delete;
    BonjourPublisher& operator=(const BonjourPublisher&) = delete;

    /** The TXT entries for a server id ("info" alone without one). Pure; any thread. */
    [[nodiscard]] static std::vector<std::string>
    txtRecord(const std::optional<std::string>& serverId);

    /** Replaces any earlier announcement. */
    void publish(const std::string& serviceName, uint16_t port,
                 const std::optional<std::string>& serverId);
    void stop();

private:
    std::unique_ptr<AvahiServicePublisher> mPublisher;
};

} // namespace vorrata
