#pragma once

// A process's peak resident memory (VmHWM), which Linux lets a process start again from.

#include <cstdlib>
#include <fstream>
#include <string>

namespace vorrata::bench {

/** Starts a new peak for this process's resident memory. */
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/** Peak resident memory of a process in MiB since its last reset; 0 when it is gone. */
inline double peakMiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

} // namespace vorrata::bench
