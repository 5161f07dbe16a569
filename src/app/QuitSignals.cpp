/*
 * Carries a termination signal from its handler, where little may run, to the Qt event loop. The
 * constructor opens a socket pair, watches the read end and then installs the handler; the handler
 * writes the signal's number, and drain reads it back and emits it. The descriptors and earlier
 * dispositions are globals because a handler is given no object, so one instance owns them at a
 * time.
 */
#include "app/QuitSignals.h"

#include "base/Log.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vorrata {

namespace {

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// The write end the handler uses; -1 while no QuitSignals exists.
std::atomic<int> gWriteEnd{-1};
int gReadEnd = -1;
std::array<struct sigaction, 3> gPrevious{};

extern "C" void onQuitSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which a failed write would overwrite.
    const int savedErrno = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe means a quit is already pending; the byte may be dropped.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (gWriteEnd.load() >= 0) {
        log("QuitSignals", "already installed");
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        log("QuitSignals", std::string("no pipe: ") + std::strerror(errno));
        return;
    }
    gReadEnd = fds[0];
    gWriteEnd.store(fds[1]);
    mNotifier = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
    connect(mNotifier.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    mInstalled = true;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (::sigaction(kQuitSignals[i], &action, &gPrevious[i]) != 0) {
            log("QuitSignals", std::string("handler not installed: ") + std::strerror(errno));
            mInstalled = false;
        }
    }
}

QuitSignals::~QuitSignals() {
    // An instance that found another installed has no notifier and must leave that one's handlers
    // alone.
    if (gWriteEnd.load() < 0 || !mNotifier) {
        return;
    }
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        ::sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    }
    mNotifier.reset();
    // The -1 goes in before the close, so a handler starting later skips the write instead of
    // using a closed descriptor.
    const int writeEnd = gWriteEnd.exchange(-1);
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    int last = 0;
    // The read end does not block, so an empty socket ends the loop. Bytes 2 and 15 waiting
    // together give one received(15).
    while (::read(gReadEnd, &byte, 1) == 1) {
        last = byte;
    }
    if (last != 0) {
        emit received(last);
    }
}

} // namespace vorrata
