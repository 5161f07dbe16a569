#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

// Declared only: the server's headers and the online client's both name an HttpRequest.
class LibraryServer;
struct PairingStatus;
struct PairingTicket;

/**
 * What the devices model asks of the LAN library server, each call awaited on the main thread
 * while the server works on its own threads. Main thread.
 */
class LanServerControl {
public:
    virtual ~LanServerControl() = default;
    /** Throws LibraryServerError. */
    virtual QCoro::Task<void> start(uint16_t port) = 0;
    /** Absent when the server has no ticket to give. */
    virtual QCoro::Task<std::optional<PairingTicket>>
    openPairing(std::string name, std::optional<std::string> accountCode) = 0;
    virtual QCoro::Task<void> setPairingName(std::string name) = 0;
    virtual QCoro::Task<void> closePairing() = 0;
    virtual QCoro::Task<PairingStatus> pairingStatus() = 0;
    /** Throws when the name could not be stored. */
    virtual QCoro::Task<void> renameDevice(std::string deviceId, std::string name) = 0;
};

/** The real server behind the control; the server must outlive it. Main thread. */
class LibraryServerControl final : public LanServerControl {
public:
    explicit LibraryServerControl(LibraryServer& server) : mServer(server) {}

    QCoro::Task<void> start(uint16_t port) override;
    QCoro::Task<std::optional<PairingTicket>>
    openPairing(std::string name, std::optional<std::string> accountCode) override;
    QCoro::Task<void> setPairingName(std::string name) override;
    QCoro::Task<void> closePairing() override;
    QCoro::Task<PairingStatus> pairingStatus() override;
    QCoro::Task<void> renameDevice(std::string deviceId, std::string name) override;

private:
    LibraryServer& mServer;
};

} // namespace vorrata
