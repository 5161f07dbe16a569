#pragma once

#include "server/LibraryServer.h"
#include "server/PairingDesk.h"
#include "support/Latch.h"
#include "ui/devices/LanServerControl.h"

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * A LAN server in memory for the devices model: scripted start errors, tickets and statuses,
 * each call recorded by name in arrival order, and latches that hold a start or a ticket until
 * the test opens them. Main thread.
 */
class FakeLanServer final : public LanServerControl {
public:
    QCoro::Task<void> start(uint16_t port) override {
        calls.push_back("start:" + std::to_string(port));
        std::exception_ptr error;
        if (!startErrors.empty()) {
            error = startErrors.front();
            startErrors.pop_front();
        }
        if (holdStart) {
            auto held = startLatch->wait();
            co_await std::move(held);
        }
        if (error) {
            std::rethrow_exception(error);
        }
    }

    QCoro::Task<std::optional<PairingTicket>>
    openPairing(std::string name, std::optional<std::string> accountCode) override {
        calls.push_back("open:" + name + ":" + accountCode.value_or("-"));
        std::optional<PairingTicket> ticket = nextTicket;
        if (!tickets.empty()) {
            ticket = tickets.front();
            tickets.pop_front();
        }
        if (holdTickets) {
            auto held = ticketLatch->wait();
            co_await std::move(held);
        }
        co_return ticket;
    }

    QCoro::Task<void> setPairingName(std::string name) override {
        calls.push_back("name:" + name);
        co_return;
    }

    QCoro::Task<void> closePairing() override {
        calls.push_back("close");
        co_return;
    }

    QCoro::Task<PairingStatus> pairingStatus() override {
        calls.push_back("status");
        if (statuses.empty()) {
            co_return PairingStatus{PairingStatus::Kind::Open, 0, {}};
        }
        auto status = statuses.front();
        statuses.pop_front();
        co_return status;
    }

    QCoro::Task<void> renameDevice(std::string deviceId, std::string name) override {
        calls.push_back("rename:" + deviceId + ":" + name);
        if (failRename) {
            throw std::runtime_error("rename refused");
        }
        co_return;
    }

    /** The calls whose names start with `prefix`. */
    [[nodiscard]] std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<std::string> calls;
    std::deque<std::exception_ptr> startErrors;
    bool holdStart = false;
    std::shared_ptr<Latch<int>> startLatch = std::make_shared<Latch<int>>();
    /** Given when `tickets` is empty. */
    std::optional<PairingTicket> nextTicket;
    std::deque<std::optional<PairingTicket>> tickets;
    bool holdTickets = false;
    std::shared_ptr<Latch<int>> ticketLatch = std::make_shared<Latch<int>>();
    /** Answered in turn; `open` when empty. */
    std::deque<PairingStatus> statuses;
    bool failRename = false;
};

} // namespace vorrata::test
