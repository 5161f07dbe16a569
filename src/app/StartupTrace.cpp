#include "app/StartupTrace.h"

#include "base/Log.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vorrata {

namespace {

// The process's age when first asked: the kernel counts its start in clock ticks since boot.
double ageAtFirstCall() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields after its last ')' are
    // plain, the start time the 20th of them.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    const double startSeconds = std::strtod(field.c_str(), nullptr) / sysconf(_SC_CLK_TCK);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - startSeconds) * 1000;
}

struct Origin {
    bool enabled = std::getenv("VORRATA_STARTUP_TRACE") != nullptr;
    std::chrono::steady_clock::time_point first = std::chrono::steady_clock::now();
    double age = enabled ? ageAtFirstCall() : 0;
};

} // namespace

void traceStartup(std::string_view step) noexcept {
    try {
        static const Origin origin;
        if (!origin.enabled) {
            return;
        }
        const double since = std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - origin.first)
                                 .count();
        log("StartupTrace",
            std::to_string(static_cast<long>(origin.age + since)) + " " + std::string(step));
    } catch (...) {
        // A trace line is only a developer's aid; start-up goes on without it.
    }
}

} // namespace vorrata
