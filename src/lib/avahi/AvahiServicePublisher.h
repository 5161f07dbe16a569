#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace vorrata {

/**
 * Announces one DNS-SD service (IPv4 only) through the Avahi daemon, on Avahi's own poll
 * thread. A name taken by another host is replaced by Avahi's alternative name. Every failure
 * (no daemon, a refused registration) is reported once through the failure callback, which
 * runs on the calling thread or the poll thread; the publisher then stays quiet.
 *
 * publish and stop from one thread at a time.
 */
class AvahiServicePublisher {
public:
    using FailureCallback = std::function<void(const std::string& reason)>;

    explicit AvahiServicePublisher(FailureCallback onFailure);
    ~AvahiServicePublisher();
    AvahiServicePublisher(const AvahiServicePublisher&) = delete;
    AvahiServicePublisher& operator=(const AvahiServicePublisher&) = delete;

    /**
     * Replaces any earlier announcement by `name` of `type` ("_x._tcp") on `port`, with the
     * TXT entries `txt` ("key=value" each). Never throws but bad_alloc.
     */
    void publish(const std::string& name, const std::string& type, uint16_t port,
                 std::vector<std::string> txt);
    /** Withdraws the announcement; nothing when none. */
    void stop();
    /** The name in use now (an alternative after a collision). Any thread. */
    [[nodiscard]] std::string currentName() const;

private:
    static void onClient(AvahiClient* client, int state, void* self);
    static void onGroup(AvahiEntryGroup* group, int state, void* self);
    void addServices(AvahiClient* client);
    void fail(const std::string& reason);

    FailureCallback mOnFailure;
    AvahiThreadedPoll* mPoll = nullptr;
    AvahiClient* mClient = nullptr;
    AvahiEntryGroup* mGroup = nullptr; // touched under the poll lock once the poll runs
    std::string mType;
    uint16_t mPort = 0;
    std::vector<std::string> mTxt;
    mutable std::mutex mNameMutex; // guards mName and mFailed
    std::string mName;
    bool mFailed = false;
};

} // namespace vorrata
