#pragma once

#include "account/TokenStore.h"
#include "lib/keychain/KeychainQueue.h"
#include "lib/keychain/KeyringWatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace vorrata {

/**
 * Keeps the token pair in one text item of the Secret Service keyring (service and account
 * name the item; the text is compact JSON {"access", "refresh"}). Never falls back to a file:
 * without a keyring the pair lives in memory only. Every keyring call runs on the keyring
 * thread in the order asked. Made and called on the main thread.
 *
 * A keyring that is closed at the first load (locked, or not answering) is not taken for one
 * without a pair: the load ends with nothing, and once the keyring can be read (KeyringWatch)
 * the item is read again and a pair found there goes to the late load.
 */
class KeychainTokenPersistence final : public TokenPersistence {
public:
    /**
     * LoadWaits: the first load found the keyring closed and waits for it to open; LoadDone:
     * the wait is over (the item was read, or a save or clear came first).
     */
    enum class Outcome { Saved, SaveRefused, Cleared, ClearRefused, LoadWaits, LoadDone };
    /** Hears each save's and clear's outcome, on the thread that made the persistence. */
    using Report = std::function<void(Outcome)>;

    KeychainTokenPersistence(QString service, QString account, Report report = {});
    ~KeychainTokenPersistence() override;

    QFuture<std::optional<StoredTokens>> load() override;
    QFuture<void> save(StoredTokens tokens) override;
    QFuture<void> clear() override;
    void setLateLoad(std::function<void(StoredTokens)> take) override;

    /** The item's text for a pair; its reading, absent unless both members are strings. */
    [[nodiscard]] static QString payload(const StoredTokens& tokens);
    [[nodiscard]] static std::optional<StoredTokens> fromPayload(const QByteArray& text);

private:
    void tell(Outcome outcome);
    /** From the keyring thread: the first load found the keyring closed. */
    void waitForKeyring();
    void readAgain();
    void stopWaiting();

    QString mService;
    QString mAccount;
    Report mReport;
    QObject mReceiver; // on the making thread; reports are delivered through it
    std::function<void(StoredTokens)> mLateLoad;
    std::unique_ptr<KeyringWatch> mWatch; // on the making thread
    bool mWaiting = false;                // on the making thread
    /** A save or a clear was asked: a load that finds the keyring closed waits for nothing. */
    bool mOverridden = false; // on the making thread
    KeychainQueue mQueue;
};

} // namespace vorrata
