#pragma once

#include "sync/SyncMessage.h"

#include <qcoro/qcorotask.h>

#include <QUrl>

#include <stdexcept>

namespace vorrata {

/** The socket's own failures; other errors (a message that does not decode) pass through. */
class SyncSocketError : public std::runtime_error {
public:
    enum class Kind { NotConnected, UnsupportedFrame };

    explicit SyncSocketError(Kind kind)
        : std::runtime_error(kind == Kind::NotConnected ? "not connected" : "unsupported frame"),
          mKind(kind) {}

    [[nodiscard]] Kind kind() const noexcept { return mKind; }

private:
    Kind mKind;
};

/**
 * The coordinator's pipe to the account relay: one WebSocket carrying one message per frame. It
 * never reconnects or retries on its own. `connect` settles the attempt and reports nothing;
 * `send`, `receive` and `ping` throw SyncSocketError::NotConnected when nothing is connected
 * (before the first connect, after close) and may be outstanding at the same time; `close` is
 * harmless when nothing is connected. Main thread only.
 */
class SyncSocket {
public:
    virtual ~SyncSocket() = default;

    /** Drops any previous connection and opens one to `url`. Never throws but bad_alloc. */
    virtual QCoro::Task<void> connect(QUrl url) = 0;
    /** Sends the message as one text frame. Throws on failure. */
    virtual QCoro::Task<void> send(SyncMessage message) = 0;
    /** The next message. Throws SyncSocketError, SyncDecodeError or the platform's error. */
    virtual QCoro::Task<SyncMessage> receive() = 0;
    /** Checks the peer is alive. Throws on failure. */
    virtual QCoro::Task<void> ping() = 0;
    /** Drops the connection; a pending receive fails. Never throws but bad_alloc. */
    virtual QCoro::Task<void> close() = 0;

protected:
    SyncSocket() = default;
    SyncSocket(const SyncSocket&) = default;
    SyncSocket& operator=(const SyncSocket&) = default;
};

} // namespace vorrata
