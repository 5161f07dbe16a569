#pragma once

#include <QString>

namespace vorrata {

/**
 * The line a place with a Try Again shows once it was pressed `tries` times without success
 * ("Tried again 1 time, without success."), so a press that fails again still changes what the
 * window shows; empty before the first. Main thread (it translates).
 */
[[nodiscard]] QString triedAgainNote(int tries);

} // namespace vorrata
