/*
 * Raises the scheduling of one thread by trying the strongest means first. raiseToRealtime asks
 * the kernel, then rtkit over D-Bus, then falls back to raiseNice, which goes through the same two
 * steps for a nice value. callRtkit makes one blocking method call on a connection of its own and
 * returns an empty string for success. A process-wide flag remembers that rtkit or the bus is
 * absent, so later calls skip the bus.
 */
#include "lib/dbus/ThreadPriority.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorrata {

namespace {

constexpr int kBusTimeoutMs = 1000;
// rtkit refuses a process without a real-time CPU limit, and grants at most its own
// (200 ms by default): a real-time thread that never sleeps is then stopped by the kernel.
constexpr rlim_t kRealtimeCpuLimitUsec = 200000;

// Once rtkit is known to be missing, later threads do not ask again.
std::atomic<bool> gRtkitMissing{false};

std::string errnoText(const char* call, int error) {
    return std::string(call) + ": " + std::strerror(error);
}

// Calls rtkit's `method` for `thread` with `value` (a u32 priority or an i32 nice value).
// Empty on success, else what went wrong.
std::string callRtkit(const char* method, pid_t thread, bool unsignedValue, int value) {
    if (gRtkitMissing.load()) {
        return "rtkit: not available";
    }
    static std::atomic<bool> threadsReady{false};
    // exchange lets only the first caller through, so libdbus is set up for threads before that
    // caller opens its connection.
    if (!threadsReady.exchange(true)) {
        dbus_threads_init_default();
    }
    DBusError error;
    dbus_error_init(&error);
    // A private connection may be closed here; one shared through libdbus may not, as other code
    // in the process could be using it.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        std::string why = std::string("rtkit: no system bus: ") + error.message;
        dbus_error_free(&error);
        // Lasts for the life of the process: a bus that comes up later is not tried again.
        gRtkitMissing = true;
        return why;
    }
    // libdbus turns this on for bus connections, and a lost bus would then end the whole process.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    std::string why;
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.RealtimeKit1",
                                                     "/org/freedesktop/RealtimeKit1",
                                                     "org.freedesktop.RealtimeKit1", method);
    if (call) {
        // D-Bus arguments are passed by address and must have exactly the width of their type
        // code. The signature must also match the method: MakeThreadRealtime takes a u32,
        // MakeThreadHighPriority an i32.
        auto id = static_cast<dbus_uint64_t>(thread);
        auto asUnsigned = static_cast<dbus_uint32_t>(value);
        auto asSigned = static_cast<dbus_int32_t>(value);
        const bool appended =
            unsignedValue ? dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32,
                                                     &asUnsigned, DBUS_TYPE_INVALID)
                          : dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_INT32,
                                                     &asSigned, DBUS_TYPE_INVALID);
        if (appended) {
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
            if (reply) {
                dbus_message_unref(reply);
            } else {
                why = std::string("rtkit: ") + (error.message ? error.message : "no answer");
                // Only an absent service sets the flag. A timeout or a refusal may concern this
                // one request, so the next thread asks again.
                if (error.name && (std::strcmp(error.name, DBUS_ERROR_SERVICE_UNKNOWN) == 0 ||
                                   std::strcmp(error.name, DBUS_ERROR_NAME_HAS_NO_OWNER) == 0)) {
                    gRtkitMissing = true;
                }
                dbus_error_free(&error);
            }
        } else {
            why = "rtkit: out of memory";
        }
        dbus_message_unref(call);
    } else {
        why = "rtkit: out of memory";
    }
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return why;
}

} // namespace

pid_t currentThreadId() noexcept {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

PriorityOutcome raiseToRealtime(pid_t thread, int priority, int fallbackNice) noexcept {
    try {
        sched_param parameter{};
        parameter.sched_priority = priority;
        // The reset flag keeps threads and processes started by this thread from inheriting
        // real-time scheduling.
        if (::sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &parameter) == 0) {
            return {PriorityLevel::Realtime, "sched_setscheduler"};
        }
        const std::string direct = errnoText("sched_setscheduler", errno);
        rlimit limit{};
        // Only ever lowers the limit: an unlimited process gets 200000 for both values, while a
        // hard limit of 150000 stays as it is. It covers the whole process, and without privileges
        // a lowered hard limit cannot be raised again.
        if (::getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
            (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRealtimeCpuLimitUsec)) {
            limit.rlim_cur = kRealtimeCpuLimitUsec;
            limit.rlim_max = kRealtimeCpuLimitUsec;
            ::setrlimit(RLIMIT_RTTIME, &limit);
        }
        const std::string viaRtkit = callRtkit("MakeThreadRealtime", thread, true, priority);
        if (viaRtkit.empty()) {
            return {PriorityLevel::Realtime, "rtkit"};
        }
        PriorityOutcome nice = raiseNice(thread, fallbackNice);
        // On success `how` names just the means that worked. On failure the reasons are joined in
        // the order tried; with no bus the text ends in "rtkit: not available", since the flag is
        // set by then.
        if (nice.level == PriorityLevel::Normal) {
            nice.how = direct + "; " + viaRtkit + "; " + nice.how;
        }
        return nice;
    } catch (...) {
        // Only the texts allocate; the caller logs the outcome, reason included.
        return {PriorityLevel::Normal, "out of memory"};
    }
}

PriorityOutcome raiseNice(pid_t thread, int nice) noexcept {
    try {
        // On Linux PRIO_PROCESS with a thread id changes that thread alone, not the process.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0) {
            return {PriorityLevel::Raised, "setpriority"};
        }
        const std::string direct = errnoText("setpriority", errno);
        const std::string viaRtkit = callRtkit("MakeThreadHighPriority", thread, false, nice);
        if (viaRtkit.empty()) {
            return {PriorityLevel::Raised, "rtkit"};
        }
        return {PriorityLevel::Normal, direct + "; " + viaRtkit};
    } catch (...) {
        // Only the texts allocate; the caller logs the outcome, reason included.
        return {PriorityLevel::Normal, "out of memory"};
    }
}

} // namespace vorrata
