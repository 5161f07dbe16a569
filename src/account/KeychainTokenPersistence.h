#pragma once

#include "account/TokenStore.h"
#include "lib/keychain/KeychainQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace vorrata {

/**
 * Keeps the token pair in one text item of the Secret Service keyring (service and account
 * name the item; the text is compact JSON {"access", "refresh"}). Never falls back to a file:
 * without a keyring the pair lives in memory only. Every keyring call runs on the keyring
 * thread in the order asked. Made and called on the main thread.
 */
class KeychainTokenPersistence final : public TokenPersistence {
public:
    enum class Outcome { Saved, SaveRefused, Cleared, ClearRefused };
    /** Hears each save's and clear's outcome, on the thread that made the persistence. */
    using Report = std::function<void(Outcome)>;

    KeychainTokenPersistence(QString service, QString account, Report report = {});
    ~KeychainTokenPersistence() override;

    QFuture<std::optional<StoredTokens>> load() override;
    QFuture<void> save(StoredTokens tokens) override;
    QFuture<void> clear() override;

    /** The item's text for a pair; its reading, absent unless both members are strings. */
    [[nodiscard]] static QString payload(const StoredTokens& tokens);
    [[nodiscard]] static std::optional<StoredTokens> fromPayload(const QByteArray& text);

private:
    void tell(Outcome outcome);

    QString mService;
    QString mAccount;
    Report mReport;
    QObject mReceiver; // on the making thread; reports are delivered through it
    KeychainQueue mQueue;
};

} // namespace vorrata
