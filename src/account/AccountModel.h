#pragma once

#include "account/AccountPairing.h"
#include "account/AuthClient.h"
#include "account/KeychainTokenPersistence.h"
#include "account/TokenStore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The application's one view of the user's account: signs in with e-mail and password,
 * restores the session at start, signs out, asks for a phone pairing code, applies profile
 * edits, and is the one source of access tokens for every client of the account service.
 * Main thread only; it owns the token store and must outlive every call made on it.
 */
class AccountModel final : public QObject, public AccountPairing {
    Q_OBJECT
    /** "signedOut", "working", "signedInPendingProfile" or "signedIn". */
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /** Why the keyring did not keep up with the sign-in; empty when it did. */
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY keyringNoteChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY stateChanged)
    Q_PROPERTY(QString handle READ handle NOTIFY stateChanged)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY stateChanged)

public:
    enum class State { SignedIn, SignedOut, SignedInPendingProfile, Working };
    using PersistenceFactory =
        std::function<std::unique_ptr<TokenPersistence>(KeychainTokenPersistence::Report)>;

    static constexpr int64_t kSkewSeconds = 60;
    static constexpr const char* kBadCredentials = "That email or password is not right.";
    static constexpr const char* kSignInFailed = "Something went wrong, try again.";
    static constexpr const char* kSaveRefused =
        "Vorrata couldn't save your sign-in to the keyring, so you'll need to sign in again next "
        "time.";
    static constexpr const char* kClearRefused =
        "Vorrata couldn't remove your sign-in from the keyring, so it may sign you in again at "
        "the next start.";
    static constexpr const char* kKeyringLocked =
        "Vorrata can't read your sign-in while the keyring is locked. Unlock it and you'll be "
        "signed in again.";

    /**
     * `persistence` makes the store's persistence, handing it the report that sets the
     * keyring note; `now` gives whole seconds since 1970.
     */
    AccountModel(AuthClient client, const PersistenceFactory& persistence,
                 std::function<int64_t()> now, QObject* parent = nullptr);
    ~AccountModel() override;

    /** The keyring item "co.vorrata.mac.tokens" / "session". */
    [[nodiscard]] static PersistenceFactory keyringPersistence();
    /** Memory only, for tests and tools. */
    [[nodiscard]] static PersistenceFactory memoryPersistence();

    [[nodiscard]] State state() const noexcept { return mState; }
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] const std::optional<MeProfile>& profile() const noexcept { return mProfile; }
    [[nodiscard]] QString errorMessage() const { return mErrorMessage; }
    [[nodiscard]] QString keyringNote() const { return mKeyringNote; }
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] bool emailVerified() const;
    [[nodiscard]] QString handle() const;
    [[nodiscard]] bool hasAvatar() const;

    [[nodiscard]] AuthClient& client() noexcept { return mClient; }
    [[nodiscard]] TokenStore& store() noexcept { return *mStore; }

    /** Signs in; true when the service took the e-mail and password. */
    QCoro::Task<bool> signIn(std::string email, std::string password);
    QCoro::Task<void> restoreSession();
    QCoro::Task<void> signOut();
    /** The pairing code, or absent (signed out, or any failure). */
    QCoro::Task<std::optional<std::string>> startPairing() override;
    /** Profile edits: throw ProfileUpdateError; on success the state holds the new profile. */
    QCoro::Task<void> updateProfile(std::optional<std::string> handle,
                                    std::optional<std::string> displayName);
    QCoro::Task<void> uploadAvatar(QByteArray jpeg);
    QCoro::Task<void> removeAvatar();
    /** A good access token, or absent; never throws. */
    QCoro::Task<std::optional<std::string>> tokenProvider();
    /** Awaited by signOut after the saved tokens are gone and before the state changes. */
    void setOnSignOut(std::function<QCoro::Task<void>()> onSignOut);

    Q_INVOKABLE void requestSignIn(const QString& email, const QString& password);
    Q_INVOKABLE void requestSignOut();

signals:
    void stateChanged();
    void errorMessageChanged();
    void keyringNoteChanged();
    /** A sign-in ended; `accepted` when the service took the credentials. */
    void signInFinished(bool accepted);

private:
    void setState(State state, std::optional<MeProfile> profile = std::nullopt);
    void setErrorMessage(const QString& message);
    void setKeyringNote(const QString& note);
    void onKeyring(KeychainTokenPersistence::Outcome outcome);

    AuthClient mClient;
    std::unique_ptr<TokenStore> mStore;
    State mState = State::SignedOut;
    std::optional<MeProfile> mProfile;
    QString mErrorMessage;
    QString mKeyringNote;
    std::function<QCoro::Task<void>()> mOnSignOut;
};

} // namespace vorrata
