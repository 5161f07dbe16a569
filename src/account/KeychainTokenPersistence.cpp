#include "account/KeychainTokenPersistence.h"

#include "base/BoundedJson.h"
#include "base/Log.h"
#include "lib/keychain/KeychainJobs.h"

#include <QMetaObject>
#include <nlohmann/json.hpp>

namespace vorrata {

KeychainTokenPersistence::KeychainTokenPersistence(QString service, QString account, Report report)
    : mService(std::move(service)), mAccount(std::move(account)), mReport(std::move(report)) {}

KeychainTokenPersistence::~KeychainTokenPersistence() = default;

QString KeychainTokenPersistence::payload(const StoredTokens& tokens) {
    const nlohmann::ordered_json object = {{"access", tokens.access}, {"refresh", tokens.refresh}};
    return QString::fromStdString(
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::optional<StoredTokens> KeychainTokenPersistence::fromPayload(const QByteArray& text) {
    const auto value = parseJsonBounded(std::string_view(text.constData(), text.size()));
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto access = value.find("access");
    const auto refresh = value.find("refresh");
    if (access == value.end() || refresh == value.end() || !access->is_string() ||
        !refresh->is_string()) {
        return std::nullopt;
    }
    return StoredTokens{access->get<std::string>(), refresh->get<std::string>()};
}

void KeychainTokenPersistence::tell(Outcome outcome) {
    // Only the outcome leaves the keyring thread: never the tokens or the keyring's message.
    QMetaObject::invokeMethod(
        &mReceiver,
        [this, outcome] {
            if (mReport) {
                mReport(outcome);
            }
        },
        Qt::QueuedConnection);
}

QFuture<std::optional<StoredTokens>> KeychainTokenPersistence::load() {
    return mQueue.run([service = mService, account = mAccount]() -> std::optional<StoredTokens> {
        const KeychainRead read = KeychainJobs::readText(service, account);
        if (read.kind != KeychainRead::Kind::Found) {
            if (read.kind == KeychainRead::Kind::Failed) {
                log("KeychainTokenPersistence",
                    "the keyring could not be read; starting signed out");
            }
            return std::nullopt;
        }
        return fromPayload(read.data);
    });
}

QFuture<void> KeychainTokenPersistence::save(StoredTokens tokens) {
    return mQueue.run([this, text = payload(tokens)] {
        const KeychainWrite written = KeychainJobs::writeText(mService, mAccount, text);
        if (!written.ok) {
            log("KeychainTokenPersistence", "the keyring refused to save the sign-in (error " +
                                                std::to_string(written.error) + ")");
        }
        tell(written.ok ? Outcome::Saved : Outcome::SaveRefused);
    });
}

QFuture<void> KeychainTokenPersistence::clear() {
    return mQueue.run([this] {
        const bool removed = KeychainJobs::remove(mService, mAccount);
        if (!removed) {
            log("KeychainTokenPersistence", "the keyring refused to remove the sign-in");
        }
        tell(removed ? Outcome::Cleared : Outcome::ClearRefused);
    });
}

} // namespace vorrata
