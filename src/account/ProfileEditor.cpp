/*
 * Runs each profile edit in two awaited steps: token() gets an access token from the store, then
 * the client makes the request with it. Failures of the first step are turned into
 * ProfileUpdateError here, while those of the second pass through unchanged.
 */
#include "account/ProfileEditor.h"

namespace vorrata {

QCoro::Task<std::string> ProfileEditor::token() {
    std::optional<std::string> token;
    try {
        auto asking = mStore->validAccessToken();
        token = co_await std::move(asking);
    } catch (const ProfileUpdateError&) {
        // Passed on as it is; the catch-all below would turn it into Network.
        throw;
    } catch (const AuthError& error) {
        // A Server error with status 401 becomes SignedOut, while one with 503 falls through to
        // Network.
        if (error.kind() == AuthError::Kind::Server && error.status() == 401) {
            throw ProfileUpdateError(ProfileUpdateError::Kind::SignedOut);
        }
        throw ProfileUpdateError(ProfileUpdateError::Kind::Network);
    } catch (...) {
        throw ProfileUpdateError(ProfileUpdateError::Kind::Network);
    }
    // The store gives no token without throwing when nobody is signed in, or when its refresh was
    // overtaken.
    if (!token) {
        throw ProfileUpdateError(ProfileUpdateError::Kind::SignedOut);
    }
    co_return std::move(*token);
}

QCoro::Task<HandleAvailability> ProfileEditor::availability(std::string handle,
                                                            std::stop_token stop) {
    auto asking = token();
    std::string access = co_await std::move(asking);
    // The wait for the token does not hear the stop, so one requested meanwhile is caught here,
    // before any request is made.
    if (stop.stop_requested()) {
        throw ProfileUpdateError(ProfileUpdateError::Kind::Network);
    }
    auto checking = mClient.handleAvailability(std::move(handle), std::move(access), stop);
    co_return co_await std::move(checking);
}

// The values are taken by copy or move, so they live in the coroutine while the token is awaited.
QCoro::Task<MeProfile> ProfileEditor::update(std::optional<std::string> handle,
                                             std::optional<std::string> displayName) {
    auto asking = token();
    std::string access = co_await std::move(asking);
    auto updating =
        mClient.updateProfile(std::move(handle), std::move(displayName), std::move(access));
    co_return co_await std::move(updating);
}

QCoro::Task<MeProfile> ProfileEditor::setAvatar(QByteArray jpeg) {
    auto asking = token();
    std::string access = co_await std::move(asking);
    auto uploading = mClient.uploadAvatar(std::move(jpeg), std::move(access));
    co_return co_await std::move(uploading);
}

QCoro::Task<MeProfile> ProfileEditor::clearAvatar() {
    auto asking = token();
    std::string access = co_await std::move(asking);
    auto deleting = mClient.deleteAvatar(std::move(access));
    co_return co_await std::move(deleting);
}

} // namespace vorrata
