#pragma once

namespace vorrata {

/**
 * Hears the kernel say that a network interface, an IPv4 address or an IPv4 route came, went
 * or changed (an rtnetlink socket). The owner waits for fd() to be readable, then drain()s it.
 * One thread at a time.
 */
class InterfaceWatch {
public:
    /** Opens the socket; without one (logged) fd() is -1 and nothing is ever heard. */
    InterfaceWatch();
    ~InterfaceWatch();
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;

    /** The non-blocking socket to wait on; -1 when there is none. */
    [[nodiscard]] int fd() const noexcept { return mFd; }

    /**
     * Reads every message waiting, without blocking; whether any of them told of a change.
     * Messages the kernel dropped because they came too fast count as one.
     */
    bool drain();

private:
    int mFd = -1;
};

} // namespace vorrata
