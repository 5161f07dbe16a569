/*
 * Puts off building the server until the first start, then forwards every call to the one control
 * object kept in mBuilt. That pointer is the only state that changes: while it is null, each other
 * call answers for itself without building anything.
 */
#include "app/LanServerOnDemand.h"

#include "server/LibraryServer.h"

#include <stdexcept>
#include <utility>

namespace vorrata {

LanServerOnDemand::LanServerOnDemand(Build build) : mBuild(std::move(build)) {}

LanServerOnDemand::~LanServerOnDemand() = default;

QCoro::Task<void> LanServerOnDemand::start(uint16_t port) {
    if (!mBuilt) {
        // If the build throws, mBuilt stays null and the next start builds again. If only the
        // start below fails, mBuilt is kept and the next start reuses it.
        mBuilt = std::make_unique<LibraryServerControl>(mBuild());
    }
    auto starting = mBuilt->start(port);
    co_await std::move(starting);
}

QCoro::Task<std::optional<PairingTicket>>
LanServerOnDemand::openPairing(std::string name, std::optional<std::string> accountCode) {
    if (!mBuilt) {
        co_return std::nullopt;
    }
    auto opening = mBuilt->openPairing(std::move(name), std::move(accountCode));
    co_return co_await std::move(opening);
}

QCoro::Task<void> LanServerOnDemand::setPairingName(std::string name) {
    // A name given before the first start is dropped, not kept for later; openPairing brings its
    // own.
    if (mBuilt) {
        auto naming = mBuilt->setPairingName(std::move(name));
        co_await std::move(naming);
    }
}

QCoro::Task<void> LanServerOnDemand::closePairing() {
    if (mBuilt) {
        auto closing = mBuilt->closePairing();
        co_await std::move(closing);
    }
}

QCoro::Task<PairingStatus> LanServerOnDemand::pairingStatus() {
    if (!mBuilt) {
        co_return PairingStatus{};
    }
    auto status = mBuilt->pairingStatus();
    co_return co_await std::move(status);
}

QCoro::Task<void> LanServerOnDemand::renameDevice(std::string deviceId, std::string name) {
    if (!mBuilt) {
        // Returning quietly here would let the caller believe the name was stored.
        throw std::runtime_error("the sync server has not started, so the name was not stored");
    }
    auto renaming = mBuilt->renameDevice(std::move(deviceId), std::move(name));
    co_await std::move(renaming);
}

} // namespace vorrata
