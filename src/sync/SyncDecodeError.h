#pragma once

#include <stdexcept>

namespace vorrata {

/**
 * A sync message or record that cannot be read: not JSON, not an object, or a key missing, null
 * or of the wrong type. The text names the object and the key that failed.
 */
class SyncDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vorrata
