#pragma once

#include "account/AccountRecords.h"
#include "net/HttpTransport.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace vorrata {

/**
 * The account service's REST client: one request and its answer per call, no state between
 * calls, no token of its own, no cache and no retry. Every call but the profile ones fails
 * with AuthError; the four profile calls fail with ProfileUpdateError. A 2xx answer whose body
 * does not decode fails with the decoding error (LibraryEditJsonError) itself. A stop requested
 * on a call's token aborts its request (network). Main thread: the transport is the one the
 * application owns there, and it must outlive every call.
 */
class AuthClient {
public:
    /** Answers larger than this count as no answer (network). */
    static constexpr int64_t kMaxAnswerBytes = 1024 * 1024;

    AuthClient(QUrl baseURL, HttpTransport& transport,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

    [[nodiscard]] const QUrl& baseURL() const noexcept { return mBase; }

    QCoro::Task<StoredTokens> login(std::string email, std::string password);
    QCoro::Task<StoredTokens> refresh(std::string refreshToken);
    QCoro::Task<MeProfile> me(std::string accessToken);
    QCoro::Task<PairingChallenge> startPairing(std::string accessToken);
    QCoro::Task<PairedSession> redeemPairing(std::string code);
    QCoro::Task<void> registerAccount(std::string email, std::string password,
                                      std::string displayName, std::string handle);
    QCoro::Task<std::string> signupHandleSuggestion(std::string name);
    QCoro::Task<HandleAvailability> signupHandleAvailability(std::string handle);
    QCoro::Task<AccountDeletionResult> deleteAccount(std::string password, std::string accessToken);

    QCoro::Task<HandleAvailability> handleAvailability(std::string handle, std::string accessToken,
                                                       std::stop_token stop = {});
    QCoro::Task<MeProfile> updateProfile(std::optional<std::string> handle,
                                         std::optional<std::string> displayName,
                                         std::string accessToken);
    QCoro::Task<MeProfile> uploadAvatar(QByteArray jpeg, std::string accessToken);
    QCoro::Task<MeProfile> deleteAvatar(std::string accessToken);

    /**
     * The handle as one path segment: letters, digits, "_" and "." stay, every other byte of
     * its UTF-8 is "%" and two upper-case hex digits ("-" too, unlike in a query).
     */
    [[nodiscard]] static std::string encodeHandleSegment(std::string_view handle);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    [[nodiscard]] QUrl pathUrl(const std::string& path) const;
    [[nodiscard]] std::optional<QUrl> profileUrl(const std::string& path) const;
    [[nodiscard]] HttpRequest request(QUrl url, QByteArray method) const;
    /** The answer, or AuthError network when there is none. */
    QCoro::Task<Answer> send(HttpRequest request, std::stop_token stop = {});
    /** The body of a 2xx answer to a GET with one query pair; AuthError otherwise. */
    QCoro::Task<QByteArray> getWithQuery(std::string path, std::string key, std::string value);
    /** The profile calls' exchange: the body of a 2xx answer, ProfileUpdateError otherwise. */
    QCoro::Task<QByteArray> sendProfile(HttpRequest request, std::stop_token stop = {});

    QUrl mBase;
    HttpTransport* mTransport;
    std::chrono::milliseconds mTimeout;
};

/** Whether a status means success: 200 to 299. */
[[nodiscard]] constexpr bool isSuccessStatus(int64_t status) noexcept {
    return status >= 200 && status <= 299;
}

} // namespace vorrata
