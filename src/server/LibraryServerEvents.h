#pragma once

#include "database/DeviceRecord.h"

#include <string>
#include <vector>

namespace vorrata {

/** A phone that paired or registered, as the devices screen hears of it. */
struct DeviceRegistration {
    std::string deviceId;
    /** The pairing made the phone's row; always false from a registration. */
    bool isNew = false;
    DeviceApproval approval = DeviceApproval::Approved;

    bool operator==(const DeviceRegistration&) const = default;
};

/**
 * Where the server tells the rest of the program what phones did. Called from the server's
 * threads, possibly several at once; an implementation hands the events on without waiting and
 * without dropping any.
 */
class LibraryServerEvents {
public:
    virtual ~LibraryServerEvents() = default;
    /** A phone paired or registered. */
    virtual void deviceRegistered(const DeviceRegistration& registration) = 0;
    /** The ids of one upload's edits that were applied; never empty. */
    virtual void editsApplied(const std::vector<std::string>& editIds) = 0;
};

} // namespace vorrata
