#include "ui/devices/LanServerControl.h"

#include "server/LibraryServer.h"
#include "server/PairingDesk.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace vorrata {

namespace {

// A result made on another thread, handed to the awaiting coroutine on the main thread.
template <typename T> struct Handover {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;

    // Any thread: the rest runs on the main thread's event loop.
    static void deliver(const std::shared_ptr<Handover>& state, std::optional<T> value,
                        std::exception_ptr error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, value = std::move(value), error]() mutable {
                state->value = std::move(value);
                state->error = error;
                state->done = true;
                if (auto waiter = std::exchange(state->waiter, {})) {
                    waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    // Await it by name: GCC 12 destroys a temporary awaiter of a co_await expression twice,
    // which would release the shared state once too often.
    struct Awaiter {
        std::shared_ptr<Handover> state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        void await_resume() const {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
        }
    };
};

} // namespace

QCoro::Task<void> LibraryServerControl::start(uint16_t port) {
    auto state = std::make_shared<Handover<bool>>();
    mServer.start(
        port, [state](std::exception_ptr error) { Handover<bool>::deliver(state, true, error); });
    typename Handover<bool>::Awaiter handed{state};
    co_await handed;
}

QCoro::Task<std::optional<PairingTicket>>
LibraryServerControl::openPairing(std::string name, std::optional<std::string> accountCode) {
    auto state = std::make_shared<Handover<std::optional<PairingTicket>>>();
    mServer.openPairing(
        std::move(name), std::move(accountCode), [state](std::optional<PairingTicket> ticket) {
            Handover<std::optional<PairingTicket>>::deliver(state, std::move(ticket), nullptr);
        });
    typename Handover<std::optional<PairingTicket>>::Awaiter handed{state};
    co_await handed;
    co_return state->value ? std::move(*state->value) : std::nullopt;
}

// The desk's calls only take its lock: no wait worth a thread.
QCoro::Task<void> LibraryServerControl::setPairingName(std::string name) {
    mServer.setPairingName(std::move(name));
    co_return;
}

QCoro::Task<void> LibraryServerControl::closePairing() {
    mServer.closePairing();
    co_return;
}

QCoro::Task<PairingStatus> LibraryServerControl::pairingStatus() {
    co_return mServer.pairingStatus();
}

QCoro::Task<void> LibraryServerControl::renameDevice(std::string deviceId, std::string name) {
    auto state = std::make_shared<Handover<bool>>();
    // The rename waits for the server's writer: off the main thread.
    QThreadPool::globalInstance()->start(
        [state, server = &mServer, deviceId = std::move(deviceId), name = std::move(name)] {
            try {
                server->renameDevice(deviceId, name);
                Handover<bool>::deliver(state, true, nullptr);
            } catch (...) {
                Handover<bool>::deliver(state, std::nullopt, std::current_exception());
            }
        });
    typename Handover<bool>::Awaiter handed{state};
    co_await handed;
}

} // namespace vorrata
