/*
 * Moves the token pair between its JSON text and the keyring, with work split over two threads.
 * Load, save, clear and the later read run their keyring calls as jobs on mQueue, and what a job
 * learns is posted back through mReceiver. The wait flags and the watch are touched in those
 * posted calls and in save and clear, so they need no lock. A load that finds the keyring closed
 * arms the watch, which leads to readAgain until an answer comes or a save or clear ends the wait.
 */
#include "account/KeychainTokenPersistence.h"

#include "base/BoundedJson.h"
#include "base/Log.h"
#include "lib/keychain/KeychainJobs.h"

#include <QMetaObject>

#include <utility>
#include <nlohmann/json.hpp>

namespace vorrata {

// The watch is built from the member mService, since the parameter has been moved from by then;
// this relies on mService being declared before mWatch.
KeychainTokenPersistence::KeychainTokenPersistence(QString service, QString account, Report report)
    : mService(std::move(service)), mAccount(std::move(account)), mReport(std::move(report)),
      mWatch(std::make_unique<KeyringWatch>(mService, [this] { readAgain(); })) {}

// Members go in reverse order of declaration: first the queue, whose jobs use the strings and
// mReceiver, and later mReceiver, which takes its undelivered queued calls with it.
KeychainTokenPersistence::~KeychainTokenPersistence() = default;

QString KeychainTokenPersistence::payload(const StoredTokens& tokens) {
    const nlohmann::ordered_json object = {{"access", tokens.access}, {"refresh", tokens.refresh}};
    // Bytes that are not valid UTF-8 become the replacement character; the default handler would
    // throw here instead.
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
    return mQueue.run([this]() -> std::optional<StoredTokens> {
        const KeychainRead read = KeychainJobs::readText(mService, mAccount);
        switch (read.kind) {
        case KeychainRead::Kind::Found:
            return fromPayload(read.data);
        case KeychainRead::Kind::NotFound:
            break;
        case KeychainRead::Kind::Closed:
            log("KeychainTokenPersistence", "the keyring is locked or does not answer; the "
                                            "sign-in is read once it can be");
            // The load still ends with nothing, so its caller is not held up until the keyring
            // opens.
            waitForKeyring();
            break;
        case KeychainRead::Kind::Failed:
            log("KeychainTokenPersistence", "the keyring could not be read; starting signed out");
            break;
        }
        return std::nullopt;
    });
}

void KeychainTokenPersistence::setLateLoad(std::function<void(StoredTokens)> take) {
    mLateLoad = std::move(take);
}

void KeychainTokenPersistence::waitForKeyring() {
    QMetaObject::invokeMethod(
        &mReceiver,
        [this] {
            // A save or clear may have run on this thread after the read found the keyring closed.
            // Waiting now could bring the older item back over that choice.
            if (mOverridden) {
                return;
            }
            mWaiting = true;
            if (mReport) {
                mReport(Outcome::LoadWaits);
            }
            mWatch->arm();
        },
        Qt::QueuedConnection);
}

void KeychainTokenPersistence::readAgain() {
    mQueue.run([this] {
        const KeychainRead read = KeychainJobs::readText(mService, mAccount);
        std::optional<StoredTokens> tokens;
        if (read.kind == KeychainRead::Kind::Found) {
            tokens = fromPayload(read.data);
        } else if (read.kind == KeychainRead::Kind::Failed) {
            log("KeychainTokenPersistence", "the keyring could not be read; staying signed out");
        }
        // Closed alone keeps the wait going. A missing item, a failed read or an unreadable text
        // ends it without a pair.
        const bool closed = read.kind == KeychainRead::Kind::Closed;
        // The pair goes to the store, on the thread that made this; nothing else of it leaves.
        QMetaObject::invokeMethod(
            &mReceiver,
            [this, closed, tokens = std::move(tokens)]() mutable {
                // Tested here and not before the read, because a save or clear can arrive while
                // the read is queued or running.
                if (!mWaiting) {
                    return; // a save or a clear came first
                }
                if (closed) {
                    // mWaiting stays set, so the next wake reads again and LoadWaits is not
                    // reported a second time.
                    mWatch->arm();
                    return;
                }
                // The wait ends before the pair is handed over, so LoadDone is reported ahead of
                // whatever the late load sets off.
                stopWaiting();
                if (tokens && mLateLoad) {
                    mLateLoad(std::move(*tokens));
                }
            },
            Qt::QueuedConnection);
    });
}

void KeychainTokenPersistence::stopWaiting() {
    mOverridden = true;
    mWatch->disarm();
    // The exchange clears the flag before the report runs, so one wait gives one LoadDone, and a
    // save or clear with no wait running gives none.
    if (std::exchange(mWaiting, false) && mReport) {
        mReport(Outcome::LoadDone);
    }
}

QFuture<void> KeychainTokenPersistence::save(StoredTokens tokens) {
    // Ends the wait first, so a read already under way finds mWaiting false and cannot deliver the
    // old pair after this one.
    stopWaiting();
    return mQueue.run([this, text = payload(tokens)] {
        const KeychainWrite written = KeychainJobs::writeText(mService, mAccount, text);
        if (!written.ok) {
            log("KeychainTokenPersistence", "the keyring refused to save the sign-in (error " +
                                                std::to_string(written.error) + ")");
        }
        // A refused write ends the future like a good one; the report is what tells them apart.
        tell(written.ok ? Outcome::Saved : Outcome::SaveRefused);
    });
}

QFuture<void> KeychainTokenPersistence::clear() {
    stopWaiting();
    return mQueue.run([this] {
        const bool removed = KeychainJobs::remove(mService, mAccount);
        if (!removed) {
            log("KeychainTokenPersistence", "the keyring refused to remove the sign-in");
        }
        tell(removed ? Outcome::Cleared : Outcome::ClearRefused);
    });
}

} // namespace vorrata
