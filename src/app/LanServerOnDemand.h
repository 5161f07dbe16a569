#pragma once

#include "ui/devices/LanServerControl.h"

#include <functional>
#include <memory>

namespace vorrata {

class LibraryServer;

/**
 * The LAN server as the devices model drives it, built by its first start rather than with the
 * program: `build` makes it (from the library's owner), and a start whose build fails (the
 * library cannot be opened now) fails as a start does, so the next one (Try Again, a pairing)
 * builds it again. Until it is built the other calls find no server: no ticket, no pairing, and
 * a rename fails. Main thread.
 */
class LanServerOnDemand final : public LanServerControl {
public:
    /** Makes the server, or throws why it cannot; called on the main thread. */
    using Build = std::function<LibraryServer&()>;

    explicit LanServerOnDemand(Build build);
    ~LanServerOnDemand() override;

    QCoro::Task<void> start(uint16_t port) override;
    QCoro::Task<std::optional<PairingTicket>>
    openPairing(std::string name, std::optional<std::string> accountCode) override;
    QCoro::Task<void> setPairingName(std::string name) override;
    QCoro::Task<void> closePairing() override;
    QCoro::Task<PairingStatus> pairingStatus() override;
    QCoro::Task<void> renameDevice(std::string deviceId, std::string name) override;

private:
    Build mBuild;
    std::unique_ptr<LibraryServerControl> mBuilt;
};

} // namespace vorrata
