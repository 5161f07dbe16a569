#pragma once

#include "library/LibraryEdit.h"

#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * The edits this computer makes from `changes`, in order: each with a new lower-case UUID,
 * the device id "mac", `now` (ms) plus its index in the batch, and no track details. Throws
 * std::system_error when the kernel refuses random bytes. Any thread.
 */
[[nodiscard]] std::vector<LibraryEdit> stampLocalEdits(std::vector<LibraryEdit::Change> changes,
                                                       int64_t now);

} // namespace vorrata
