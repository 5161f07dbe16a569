#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorrata::test {

/**
 * A stand-in for logind on the test services' private system bus: it owns
 * org.freedesktop.login1 and answers Manager.Inhibit as logind does, with the write end of a
 * fresh pipe whose read end it keeps, so it can tell when every copy of a lock is closed.
 * Serves on a thread of its own from construction to destruction.
 */
class FakeLogin1 {
public:
    /** Inhibit's arguments as received. */
    struct Request {
        std::string what, who, why, mode;
    };

    /** Takes the name on the system bus. Throws std::runtime_error when it cannot. */
    FakeLogin1();
    ~FakeLogin1();
    FakeLogin1(const FakeLogin1&) = delete;
    FakeLogin1& operator=(const FakeLogin1&) = delete;

    [[nodiscard]] std::vector<Request> requests() const;
    /** How many handed-out locks some process still holds open. */
    [[nodiscard]] int heldLocks() const;

    /** The Inhibit handler, for the bus's method table. */
    static int onInhibit(sd_bus_message* message, void* self, sd_bus_error* error);

private:
    void serve();

    sd_bus* mBus = nullptr;
    sd_bus_slot* mSlot = nullptr;
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex; // guards mRequests and mReadEnds
    std::vector<Request> mRequests;
    std::vector<int> mReadEnds;
    std::thread mThread;
};

} // namespace vorrata::test
