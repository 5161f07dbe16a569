#pragma once

#include <string_view>

namespace vorrata {

/**
 * With VORRATA_STARTUP_TRACE set in the environment, logs "[StartupTrace] <ms> <step>": the
 * milliseconds since the process started (the kernel's start time to the first call, a steady
 * clock after it). Without it, does nothing. Never throws; any thread.
 */
void traceStartup(std::string_view step) noexcept;

} // namespace vorrata
