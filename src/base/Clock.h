#pragma once

#include <cstdint>

namespace vorrata {

/** Wall-clock time in whole milliseconds since 1970-01-01 UTC. Never throws. Any thread. */
[[nodiscard]] int64_t nowMillis() noexcept;

} // namespace vorrata
