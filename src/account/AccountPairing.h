#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace vorrata {

/** Where pairing tickets get the account's short-lived code for the phone to sign in with. */
class AccountPairing {
public:
    virtual ~AccountPairing() = default;
    /** The code; absent when not signed in or on any failure. Main thread. */
    virtual QCoro::Task<std::optional<std::string>> startPairing() = 0;
};

} // namespace vorrata
