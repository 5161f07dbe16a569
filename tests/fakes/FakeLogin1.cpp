/*
 * Answers Inhibit calls from a thread of its own and counts the locks that callers still hold.
 * serve() pumps the bus connection, which calls onInhibit() on that same thread; heldLocks() polls
 * the kept pipe ends from the caller's thread. While the thread runs, only it touches the
 * connection, so the destructor joins it before closing the bus.
 */
#include "fakes/FakeLogin1.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace vorrata::test {
namespace {

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogin1::onInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

} // namespace

FakeLogin1::FakeLogin1() {
    int r = sd_bus_open_system(&mBus);
    if (r >= 0) {
        r = sd_bus_add_object_vtable(mBus, &mSlot, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", kManager, this);
    }
    if (r >= 0) {
        // The object is registered before the name is requested, so a client that sees the name
        // finds Inhibit there.
        r = sd_bus_request_name(mBus, "org.freedesktop.login1", 0);
    }
    if (r < 0) {
        // A constructor that throws gets no destructor call, so the bus is released here.
        sd_bus_slot_unref(mSlot);
        sd_bus_flush_close_unref(mBus);
        throw std::runtime_error("the fake login1 cannot serve on the system bus");
    }
    mThread = std::thread([this] { serve(); });
}

FakeLogin1::~FakeLogin1() {
    mStop = true;
    mThread.join();
    sd_bus_slot_unref(mSlot);
    sd_bus_flush_close_unref(mBus);
    for (int fd : mReadEnds)
        ::close(fd);
}

void FakeLogin1::serve() {
    while (!mStop) {
        int r = sd_bus_process(mBus, nullptr);
        if (r > 0)
            continue;
        if (r < 0)
            break;
        // Waits at most 50 ms (the value is in microseconds), which bounds how long the destructor
        // waits for `mStop` to be noticed.
        sd_bus_wait(mBus, 50'000);
    }
}

int FakeLogin1::onInhibit(sd_bus_message* message, void* raw, sd_bus_error*) {
    auto* self = static_cast<FakeLogin1*>(raw);
    const char *what, *who, *why, *mode;
    int r = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
    if (r < 0)
        return r;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -errno;
    {
        std::lock_guard lock(self->mMutex);
        // The strings belong to the message, so the request stores copies.
        self->mRequests.push_back({what, who, why, mode});
        self->mReadEnds.push_back(ends[0]);
    }
    // Our write end must be closed after the reply, or the pipe would never report a hang-up.
    r = sd_bus_reply_method_return(message, "h", ends[1]);
    ::close(ends[1]); // the reply carried its own copy
    return r;
}

std::vector<FakeLogin1::Request> FakeLogin1::requests() const {
    std::lock_guard lock(mMutex);
    return mRequests;
}

int FakeLogin1::heldLocks() const {
    std::lock_guard lock(mMutex);
    int held = 0;
    for (int fd : mReadEnds) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 0);
        // A read end reports POLLHUP once every copy of its write end is closed: three locks given
        // and one closed counts 2.
        held += (p.revents & POLLHUP) ? 0 : 1;
    }
    return held;
}

} // namespace vorrata::test
