/*
 * Keeps the account state that the user interface watches. Signing in, restoring, signing out and
 * editing the profile are coroutines that ask the client or the token store and then publish the
 * result through setState, while keyring outcomes arrive by callback and change just the note.
 * signIn puts a fresh token pair in the store; restoreSession and tokenProvider later take a valid
 * access token from there. Calls that nobody awaits rely on QCoro tasks starting at once and
 * running on after the task object is dropped.
 */
#include "account/AccountModel.h"

#include "account/ProfileEditor.h"
#include "base/Log.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace vorrata {

AccountModel::AccountModel(AuthClient client, const PersistenceFactory& persistence,
                           std::function<int64_t()> now, QObject* parent)
    : QObject(parent), mClient(std::move(client)) {
    // The callbacks below can run after the model is gone; the QPointer is null by then and they
    // do nothing. A report may also come while mStore is still being built, which is harmless
    // because onKeyring touches nothing but the note.
    QPointer<AccountModel> self(this);
    auto report = [self](KeychainTokenPersistence::Outcome outcome) {
        if (self) {
            self->onKeyring(outcome);
        }
    };
    // The store's refresh closure owns a copy of the client instead of pointing into the model.
    // The copy shares the same transport.
    AuthClient refresher = mClient;
    mStore = std::make_unique<TokenStore>(
        persistence(report),
        [refresher](std::string refreshToken) mutable -> QCoro::Task<StoredTokens> {
            // Captures live in the closure, not in the coroutine frame. Copying the client into a
            // local keeps it alive across the wait even if the closure is gone by then.
            AuthClient client = refresher;
            auto refreshing = client.refresh(std::move(refreshToken));
            co_return co_await std::move(refreshing);
        },
        std::move(now), kSkewSeconds);
    // A pair the keyring kept locked at start, read once it opened.
    mStore->setOnLateSession([self] {
        // The pointer is passed as a parameter because parameters are copied into the coroutine
        // frame; a captured one would dangle once this temporary lambda ends.
        [](QPointer<AccountModel> model) -> QCoro::Task<void> {
            if (model) {
                auto restoring = model->restoreSession();
                co_await std::move(restoring);
            }
        }(self);
    });
}

AccountModel::~AccountModel() = default;

AccountModel::PersistenceFactory AccountModel::keyringPersistence() {
    return [](KeychainTokenPersistence::Report report) -> std::unique_ptr<TokenPersistence> {
        return std::make_unique<KeychainTokenPersistence>(
            QStringLiteral("co.vorrata.mac.tokens"), QStringLiteral("session"), std::move(report));
    };
}

// The report is dropped, so with this persistence the keyring note stays empty.
AccountModel::PersistenceFactory AccountModel::memoryPersistence() {
    return [](KeychainTokenPersistence::Report) -> std::unique_ptr<TokenPersistence> {
        return std::make_unique<InMemoryTokenPersistence>();
    };
}

QString AccountModel::stateName() const {
    switch (mState) {
    case State::SignedIn:
        return QStringLiteral("signedIn");
    case State::SignedOut:
        return QStringLiteral("signedOut");
    case State::SignedInPendingProfile:
        return QStringLiteral("signedInPendingProfile");
    case State::Working:
        return QStringLiteral("working");
    }
    // Reached just for a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new state has no name here.
    return QStringLiteral("signedOut");
}

QString AccountModel::displayName() const {
    return mProfile ? QString::fromStdString(mProfile->displayName) : QString();
}

QString AccountModel::email() const {
    return mProfile ? QString::fromStdString(mProfile->email) : QString();
}

bool AccountModel::emailVerified() const {
    return mProfile && mProfile->emailVerified;
}

// Gives an empty text both when no profile is loaded and when the profile has no handle.
QString AccountModel::handle() const {
    return mProfile && mProfile->handle ? QString::fromStdString(*mProfile->handle) : QString();
}

bool AccountModel::hasAvatar() const {
    return mProfile && mProfile->avatarURL.has_value();
}

// Keeps the rule that a profile exists in SignedIn alone: any other state drops it, whatever was
// passed. Both fields are set before the signal, so listeners read a matching pair. The signal is
// sent even when the state is the same, since a profile edit goes from SignedIn to SignedIn with
// new values.
void AccountModel::setState(State state, std::optional<MeProfile> profile) {
    mState = state;
    mProfile = state == State::SignedIn ? std::move(profile) : std::nullopt;
    emit stateChanged();
}

void AccountModel::setErrorMessage(const QString& message) {
    if (message != mErrorMessage) {
        mErrorMessage = message;
        emit errorMessageChanged();
    }
}

void AccountModel::setKeyringNote(const QString& note) {
    if (note != mKeyringNote) {
        mKeyringNote = note;
        emit keyringNoteChanged();
    }
}

void AccountModel::onKeyring(KeychainTokenPersistence::Outcome outcome) {
    using Outcome = KeychainTokenPersistence::Outcome;
    switch (outcome) {
    case Outcome::Saved:
    case Outcome::Cleared:
        setKeyringNote({});
        break;
    case Outcome::SaveRefused:
        setKeyringNote(QString::fromUtf8(kSaveRefused));
        break;
    case Outcome::ClearRefused:
        setKeyringNote(QString::fromUtf8(kClearRefused));
        break;
    case Outcome::LoadWaits:
        setKeyringNote(QString::fromUtf8(kKeyringLocked));
        break;
    case Outcome::LoadDone:
        // A finished read withdraws just the locked note. If the note says that a save was
        // refused, it stays until a later save or clear succeeds.
        if (mKeyringNote == QString::fromUtf8(kKeyringLocked)) {
            setKeyringNote({});
        }
        break;
    }
}

// The result tells whether the credentials were taken, not whether the profile loaded. Listeners
// see Working, then signInFinished, then for an accepted sign-in SignedIn or
// SignedInPendingProfile.
QCoro::Task<bool> AccountModel::signIn(std::string email, std::string password) {
    setErrorMessage({});
    setState(State::Working);
    StoredTokens tokens;
    try {
        auto login = mClient.login(std::move(email), std::move(password));
        tokens = co_await std::move(login);
    } catch (const AuthError& error) {
        // A refusal of the credentials is the one failure blamed on them; an unreachable service
        // or an error status gets the general message.
        setErrorMessage(QString::fromUtf8(
            error.kind() == AuthError::Kind::BadCredentials ? kBadCredentials : kSignInFailed));
        setState(State::SignedOut);
        emit signInFinished(false);
        co_return false;
    } catch (...) {
        // Lands here when, for example, the service answered with success but its token record
        // could not be decoded, which is not an AuthError.
        logCaught("AccountModel", "signing in failed");
        setErrorMessage(QString::fromUtf8(kSignInFailed));
        setState(State::SignedOut);
        emit signInFinished(false);
        co_return false;
    }
    // The store has the pair before signInFinished is sent, so a listener that reacts by asking
    // for a token finds the new session.
    mStore->setTokens(tokens);
    emit signInFinished(true);
    try {
        auto loading = mClient.me(tokens.access);
        MeProfile profile = co_await std::move(loading);
        setState(State::SignedIn, std::move(profile));
    } catch (...) {
        // Signed in all the same; the profile is asked for again.
        logCaught("AccountModel", "signing in: the profile could not be loaded");
        setState(State::SignedInPendingProfile);
        // One retry at once, not awaited.
        [](QPointer<AccountModel> self) -> QCoro::Task<void> {
            if (self) {
                auto restoring = self->restoreSession();
                co_await std::move(restoring);
            }
        }(this);
    }
    co_return true;
}

// Waits for the store to be ready before asking whether it has a session. No session or no token
// means SignedOut; a thrown error leaves the state alone, so a passing network failure does not
// sign the user out.
QCoro::Task<void> AccountModel::restoreSession() {
    auto loading = mStore->ready();
    co_await std::move(loading);
    if (!mStore->hasSession()) {
        setState(State::SignedOut);
        co_return;
    }
    std::optional<std::string> token;
    try {
        auto asking = mStore->validAccessToken();
        token = co_await std::move(asking);
    } catch (...) {
        // The stored sign-in stays; the next launch or sign-in tries again.
        logCaught("AccountModel", "restoring the session: the access token could not be had");
        co_return;
    }
    if (!token) {
        setState(State::SignedOut);
        co_return;
    }
    try {
        auto loading = mClient.me(std::move(*token));
        MeProfile profile = co_await std::move(loading);
        setState(State::SignedIn, std::move(profile));
    } catch (...) {
        // The state stays as it was; the next launch or sign-in loads the profile again.
        logCaught("AccountModel", "restoring the session: the profile could not be loaded");
    }
}

QCoro::Task<void> AccountModel::signOut() {
    setErrorMessage({});
    // The tokens are gone from memory before anything waits, and from the keyring before
    // anyone is told.
    QFuture<void> removed = mStore->clear();
    co_await removed;
    // The hook is optional, and calling an empty std::function would throw.
    if (mOnSignOut) {
        auto onSignOut = mOnSignOut();
        co_await std::move(onSignOut);
    }
    setState(State::SignedOut);
}

// Signed out, refused and unreachable all end as an absent code. The code's lifetime is not passed
// on.
QCoro::Task<std::optional<std::string>> AccountModel::startPairing() {
    auto asking = tokenProvider();
    std::optional<std::string> token = co_await std::move(asking);
    if (!token) {
        co_return std::nullopt;
    }
    try {
        auto starting = mClient.startPairing(std::move(*token));
        const PairingChallenge challenge = co_await std::move(starting);
        co_return challenge.code;
    } catch (...) {
        // The pairing screen says that no code could be had and offers to try again.
        logCaught("AccountModel", "starting a pairing failed");
        co_return std::nullopt;
    }
}

// The editor lives in the coroutine frame for the whole wait. A ProfileUpdateError leaves before
// setState, so after a failed edit the old state and profile still stand; the avatar edits below
// work the same way.
QCoro::Task<void> AccountModel::updateProfile(std::optional<std::string> handle,
                                              std::optional<std::string> displayName) {
    ProfileEditor editor(mClient, *mStore);
    auto updating = editor.update(std::move(handle), std::move(displayName));
    MeProfile profile = co_await std::move(updating);
    setState(State::SignedIn, std::move(profile));
}

QCoro::Task<void> AccountModel::uploadAvatar(QByteArray jpeg) {
    ProfileEditor editor(mClient, *mStore);
    auto uploading = editor.setAvatar(std::move(jpeg));
    MeProfile profile = co_await std::move(uploading);
    setState(State::SignedIn, std::move(profile));
}

QCoro::Task<void> AccountModel::removeAvatar() {
    ProfileEditor editor(mClient, *mStore);
    auto removing = editor.clearAvatar();
    MeProfile profile = co_await std::move(removing);
    setState(State::SignedIn, std::move(profile));
}

QCoro::Task<std::optional<std::string>> AccountModel::tokenProvider() {
    try {
        auto asking = mStore->validAccessToken();
        // Awaited inside the try block: returning the task itself would let its exception escape
        // the handler below.
        co_return co_await std::move(asking);
    } catch (...) {
        // Callers treat a missing token as signed out for this call.
        logCaught("AccountModel", "the access token could not be had");
        co_return std::nullopt;
    }
}

void AccountModel::setOnSignOut(std::function<QCoro::Task<void>()> onSignOut) {
    mOnSignOut = std::move(onSignOut);
}

// Starts the sign-in without waiting; the outcome arrives through signInFinished and stateChanged.
// The texts are converted first, so the coroutine owns its copies and does not depend on the
// caller's strings.
void AccountModel::requestSignIn(const QString& email, const QString& password) {
    [](QPointer<AccountModel> self, std::string email, std::string password) -> QCoro::Task<void> {
        auto signingIn = self->signIn(std::move(email), std::move(password));
        co_await std::move(signingIn);
    }(this, email.toStdString(), password.toStdString());
}

void AccountModel::requestSignOut() {
    [](QPointer<AccountModel> self) -> QCoro::Task<void> {
        auto signingOut = self->signOut();
        co_await std::move(signingOut);
    }(this);
}

} // namespace vorrata
