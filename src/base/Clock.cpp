/*
 * Reads the system clock, so values can step back when it is adjusted.
 */
#include "base/Clock.h"

#include <chrono>

namespace vorrata {

int64_t nowMillis() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vorrata
