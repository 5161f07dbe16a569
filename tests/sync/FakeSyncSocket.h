#pragma once

#include "sync/SyncSocket.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

namespace vorrata::test {

/**
 * A sync socket in memory: records what is sent, hands out queued messages, fails a receive
 * when the peer "drops" or the socket is closed, and fails pings on demand. Main thread.
 */
class FakeSyncSocket final : public SyncSocket {
public:
    QCoro::Task<void> connect(QUrl url) override {
        urls.push_back(url);
        mConnected = !refuse;
        mIncoming.clear();
        wake();
        co_return;
    }
    QCoro::Task<void> send(SyncMessage message) override {
        if (!mConnected) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        sent.push_back(std::move(message));
        co_return;
    }
    QCoro::Task<SyncMessage> receive() override {
        for (;;) {
            if (!mConnected) {
                throw SyncSocketError(SyncSocketError::Kind::NotConnected);
            }
            if (!mIncoming.empty()) {
                auto message = std::move(mIncoming.front());
                mIncoming.pop_front();
                co_return message;
            }
            co_await Wake{*this};
        }
    }
    QCoro::Task<void> ping() override {
        ++pings;
        if (!mConnected || failPings) {
            throw SyncSocketError(SyncSocketError::Kind::NotConnected);
        }
        co_return;
    }
    QCoro::Task<void> close() override {
        ++closes;
        mConnected = false;
        wake();
        co_return;
    }

    /** Delivers `message` to the pending or next receive. */
    void deliver(SyncMessage message) {
        mIncoming.push_back(std::move(message));
        wake();
    }
    /** The connection ends as if the peer went away. */
    void drop() {
        mConnected = false;
        wake();
    }

    [[nodiscard]] std::vector<std::string> sentTypes() const {
        std::vector<std::string> types;
        for (const auto& message : sent) {
            types.emplace_back(message.typeName());
        }
        return types;
    }

    std::vector<QUrl> urls;
    std::vector<SyncMessage> sent;
    int pings = 0;
    int closes = 0;
    bool refuse = false;
    bool failPings = false;

private:
    struct Wake {
        FakeSyncSocket& socket;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { socket.mWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    void wake() {
        auto waiters = std::move(mWaiters);
        mWaiters.clear();
        for (auto waiter : waiters) {
            waiter.resume();
        }
    }

    bool mConnected = false;
    std::deque<SyncMessage> mIncoming;
    std::vector<std::coroutine_handle<>> mWaiters;
};

} // namespace vorrata::test
