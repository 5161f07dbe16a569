#pragma once

#include "support/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vorrata::test {

/**
 * True when scripts/services started `name` ("dbus", "pulse", "avahi", "keyring") for
 * this run: the services' environment file lists what it started in VORRATA_SERVICES.
 */
inline bool serviceRunning(std::string_view name) {
    const char* list = std::getenv("VORRATA_SERVICES");
    if (!list) {
        return false;
    }
    std::string padded = " " + std::string(list) + " ";
    return padded.find(" " + std::string(name) + " ") != std::string::npos;
}

inline bool servicesRequired() {
    const char* value = std::getenv("VORRATA_REQUIRE_SERVICES");
    return value && std::string_view(value) == "1";
}

/**
 * Waits up to 20 s until a stream records from the test PulseAudio server: a recorder started
 * in the background hears nothing before it is attached, which takes a loaded machine far
 * longer than usual. The tests that record take turns, so any such stream is theirs.
 */
inline bool waitForPulseRecording() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        const auto listed = runProcess({"pactl", "list", "short", "source-outputs"});
        if (listed.exitCode == 0 && listed.output.find('\t') != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

/**
 * A null sink of the test's own, the process's default while it lives: what the test plays
 * goes there alone, so a recording of its monitor hears no other test playing at the same
 * time into the shared sink. Made before the first stream, since the sound library reads the
 * default when it connects.
 */
class OwnSink {
public:
    OwnSink() : mName("vorrata_own_" + std::to_string(::getpid())) {
        const auto loaded = runProcess({"pactl", "load-module", "module-null-sink",
                                        "sink_name=" + mName, "rate=48000", "channels=2"});
        if (loaded.exitCode == 0) {
            mModule = loaded.output.substr(0, loaded.output.find_first_of("\r\n"));
            ::setenv("PULSE_SINK", mName.c_str(), 1);
        } else {
            mError = loaded.output;
        }
    }
    ~OwnSink() {
        if (!mModule.empty()) {
            ::unsetenv("PULSE_SINK");
            runProcess({"pactl", "unload-module", mModule});
        }
    }
    OwnSink(const OwnSink&) = delete;
    OwnSink& operator=(const OwnSink&) = delete;

    [[nodiscard]] bool loaded() const noexcept { return !mModule.empty(); }
    /** What pactl said when the sink could not be made. */
    [[nodiscard]] const std::string& error() const noexcept { return mError; }
    [[nodiscard]] std::string monitor() const { return mName + ".monitor"; }

private:
    std::string mName;
    std::string mModule;
    std::string mError;
};

} // namespace vorrata::test

/**
 * Skips the test when the named test service is missing, or fails it when
 * VORRATA_REQUIRE_SERVICES=1 (as scripts/test sets), so CI cannot pass by skipping.
 */
#define VORRATA_REQUIRE_SERVICE(name)                                                              \
    do {                                                                                           \
        if (!::vorrata::test::serviceRunning(name)) {                                              \
            if (::vorrata::test::servicesRequired()) {                                             \
                FAIL() << "test service missing: " << (name)                                       \
                       << " (scripts/services start, then source its env file)";                   \
            }                                                                                      \
            GTEST_SKIP() << "test service missing: " << (name)                                     \
                         << " (run scripts/services start and source its env file)";               \
        }                                                                                          \
    } while (0)
