/*
 * Obtains a logind lock as a file descriptor and owns it until release. The function opens a bus
 * connection of its own, makes one Inhibit call, duplicates the descriptor from the reply and then
 * drops reply and bus, so the returned lock depends on neither. A failure at any of these steps
 * comes back as an error name in the variant's string.
 */
#include "lib/systemd/LogindInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace vorrata {

InhibitorLock& InhibitorLock::operator=(InhibitorLock&& other) noexcept {
    // If both sides were one object, releasing first would close the very descriptor to be kept.
    if (this != &other) {
        release();
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

InhibitorLock::~InhibitorLock() {
    release();
}

void InhibitorLock::release() noexcept {
    if (mFd >= 0) {
        ::close(mFd);
        // Cleared so that a later release() or the destructor doesn't close a number the process
        // may have reused.
        mFd = -1;
    }
}

std::variant<InhibitorLock, std::string> takeInhibitorLock(const std::string& what,
                                                           const std::string& who,
                                                           const std::string& why,
                                                           const std::string& mode) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    auto errorName = [&](int code) {
        // A name the bus already set wins; otherwise one is derived from the errno-style code.
        if (!sd_bus_error_is_set(&error)) {
            sd_bus_error_set_errno(&error, code);
        }
        std::string name = error.name ? error.name : "org.freedesktop.DBus.Error.Failed";
        sd_bus_error_free(&error);
        return name;
    };
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        return errorName(r);
    }
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           what.c_str(), who.c_str(), why.c_str(), mode.c_str());
    std::variant<InhibitorLock, std::string> result;
    if (r < 0) {
        result = errorName(r);
    } else {
        int fd = -1;
        r = sd_bus_message_read(reply, "h", &fd);
        // The reply owns its descriptor; the lock lives as long as our duplicate.
        int kept = r < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (kept < 0) {
            // A failed read has its code in r, a failed duplicate in errno.
            result = errorName(r < 0 ? r : -errno);
        } else {
            result = InhibitorLock(kept);
        }
    }
    // This closes the reply's own descriptor, so it has to follow the duplication; after a failed
    // call the reply is null, which unref accepts.
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return result;
}

} // namespace vorrata
