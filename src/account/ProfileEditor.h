#pragma once

#include "account/AuthClient.h"
#include "account/TokenStore.h"

#include <optional>
#include <stop_token>
#include <string>

namespace vorrata {

/**
 * The signed-in user's profile edits: each call gets a good access token from the store, then
 * makes one call of the client. Fails with ProfileUpdateError (or the decoding error of a 2xx
 * answer). A cheap value; main thread; the client's transport and the store must outlive it.
 */
class ProfileEditor {
public:
    ProfileEditor(AuthClient client, TokenStore& store)
        : mClient(std::move(client)), mStore(&store) {}

    QCoro::Task<HandleAvailability> availability(std::string handle, std::stop_token stop = {});
    /** An absent value is left out of the request and stays as it is on the service. */
    QCoro::Task<MeProfile> update(std::optional<std::string> handle,
                                  std::optional<std::string> displayName);
    QCoro::Task<MeProfile> setAvatar(QByteArray jpeg);
    QCoro::Task<MeProfile> clearAvatar();

    /**
     * The access token: no token is SignedOut, a refresh refused with 401 is SignedOut, any
     * other refresh failure is Network.
     */
    QCoro::Task<std::string> token();

private:
    AuthClient mClient;
    TokenStore* mStore;
};

} // namespace vorrata
