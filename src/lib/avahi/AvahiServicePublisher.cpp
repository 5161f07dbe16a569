/*
 * Registers one service with the Avahi daemon and keeps it registered as the daemon's state
 * changes. publish starts a fresh client and poll, and from then on the client and group callbacks
 * drive the work: a running client leads to addServices, a name collision picks another name and
 * tries again, and a failure goes to fail. Callbacks run inside avahi_client_new on the calling
 * thread at first, later on the poll thread, so the name and the failure flag sit behind a mutex.
 */
#include "lib/avahi/AvahiServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace vorrata {

AvahiServicePublisher::AvahiServicePublisher(FailureCallback onFailure)
    : mOnFailure(std::move(onFailure)) {}

AvahiServicePublisher::~AvahiServicePublisher() {
    stop();
}

std::string AvahiServicePublisher::currentName() const {
    std::lock_guard lock(mNameMutex);
    return mName;
}

void AvahiServicePublisher::fail(const std::string& reason) {
    {
        // The lock ends before the callback runs, so the callback may call currentName, which
        // takes the same mutex. The flag stays set until the next publish.
        std::lock_guard lock(mNameMutex);
        if (mFailed)
            return;
        mFailed = true;
    }
    if (mOnFailure)
        mOnFailure(reason);
}

void AvahiServicePublisher::publish(const std::string& name, const std::string& type, uint16_t port,
                                    std::vector<std::string> txt) {
    stop();
    {
        std::lock_guard lock(mNameMutex);
        mName = name;
        mFailed = false;
    }
    // Written without a lock: stop has ended the old poll thread, and the new one does not run
    // yet.
    mType = type;
    mPort = port;
    mTxt = std::move(txt);
    mPoll = avahi_threaded_poll_new();
    if (!mPoll) {
        fail("cannot create the Avahi poll");
        return;
    }
    int error = 0;
    // The client reports its first state from inside avahi_client_new, before the poll thread
    // runs, so the services are added here on the calling thread.
    mClient = avahi_client_new(
        avahi_threaded_poll_get(mPoll), AvahiClientFlags(0),
        [](AvahiClient* c, AvahiClientState s, void* self) {
            onClient(c, static_cast<int>(s), self);
        },
        this, &error);
    // With no client flags a missing daemon ends here. If onClient has already reported the
    // failure, mFailed swallows this second report.
    if (!mClient) {
        avahi_threaded_poll_free(mPoll);
        mPoll = nullptr;
        fail(avahi_strerror(error));
        return;
    }
    // The client and poll are kept on this failure; the next stop frees them.
    if (avahi_threaded_poll_start(mPoll) < 0) {
        fail("cannot start the Avahi poll thread");
    }
}

void AvahiServicePublisher::stop() {
    if (!mPoll) {
        return;
    }
    // The thread must end before anything it uses is freed. Avahi forbids this call on the poll
    // thread itself, so a failure callback running there must not call stop or publish.
    avahi_threaded_poll_stop(mPoll);
    if (mClient) {
        avahi_client_free(mClient); // frees the entry group with it
    }
    mClient = nullptr;
    mGroup = nullptr;
    avahi_threaded_poll_free(mPoll);
    mPoll = nullptr;
}

void AvahiServicePublisher::onClient(AvahiClient* client, int state, void* raw) {
    auto* self = static_cast<AvahiServicePublisher*>(raw);
    switch (static_cast<AvahiClientState>(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        // Uses the client passed in, because mClient is still null while avahi_client_new runs.
        self->addServices(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon's host name is not settled, so the entries are withdrawn; the next running
        // state adds them again. Before the first registration there is no group.
        if (self->mGroup)
            avahi_entry_group_reset(self->mGroup);
        break;
    case AVAHI_CLIENT_FAILURE:
        self->fail(avahi_strerror(avahi_client_errno(client)));
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void AvahiServicePublisher::onGroup(AvahiEntryGroup* group, int state, void* raw) {
    auto* self = static_cast<AvahiServicePublisher*>(raw);
    switch (static_cast<AvahiEntryGroupState>(state)) {
    case AVAHI_ENTRY_GROUP_COLLISION: {
        std::string current = self->currentName();
        // "Den" becomes "Den #2", and that in turn "Den #3".
        char* alternative = avahi_alternative_service_name(current.c_str());
        {
            std::lock_guard lock(self->mNameMutex);
            self->mName = alternative;
        }
        avahi_free(alternative);
        // Must come before addServices, which returns at once when the group still has entries.
        avahi_entry_group_reset(group);
        self->addServices(avahi_entry_group_get_client(group));
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        self->fail(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    default:
        break;
    }
}

void AvahiServicePublisher::addServices(AvahiClient* client) {
    if (!mGroup) {
        mGroup = avahi_entry_group_new(
            client,
            [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) {
                onGroup(g, static_cast<int>(s), self);
            },
            this);
        if (!mGroup) {
            fail(avahi_strerror(avahi_client_errno(client)));
            return;
        }
    }
    // Already filled, so a repeated running state does not add the service twice.
    if (!avahi_entry_group_is_empty(mGroup)) {
        return;
    }
    AvahiStringList* txt = nullptr;
    // Each added string becomes the new head, so walking backwards leaves the first entry of mTxt
    // in front.
    for (auto it = mTxt.rbegin(); it != mTxt.rend(); ++it) {
        txt = avahi_string_list_add(txt, it->c_str());
    }
    std::string name = currentName();
    // No interface is singled out, and the null domain and host stand for the daemon's defaults.
    int result = avahi_entry_group_add_service_strlst(mGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                      AvahiPublishFlags(0), name.c_str(),
                                                      mType.c_str(), nullptr, nullptr, mPort, txt);
    avahi_string_list_free(txt);
    // Another program on this machine holds the name.
    if (result == AVAHI_ERR_COLLISION) {
        char* alternative = avahi_alternative_service_name(name.c_str());
        {
            std::lock_guard lock(mNameMutex);
            mName = alternative;
        }
        avahi_free(alternative);
        avahi_entry_group_reset(mGroup);
        // Recurses with the new name until one is accepted or another error comes up.
        addServices(client);
        return;
    }
    // A successful commit only starts the registration; a collision on the network arrives later
    // in onGroup.
    if (result < 0 || (result = avahi_entry_group_commit(mGroup)) < 0) {
        fail(avahi_strerror(result));
    }
}

} // namespace vorrata
