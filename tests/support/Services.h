#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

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
