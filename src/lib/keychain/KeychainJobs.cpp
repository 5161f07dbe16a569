#include "lib/keychain/KeychainJobs.h"

#include "base/Log.h"
#include "base/ThreadHandoff.h"
#include "lib/keychain/KeychainQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorrata::KeychainJobs {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex gWaitMutex;        // guards gWaitTimer and gQuitBy
QTimer* gWaitTimer = nullptr; // the deadline of the keyring thread's wait under way
std::optional<Clock::time_point> gQuitBy;

// Keyring thread only: jobs given up on whose answer has not come, kept until it does.
// QtKeychain runs one job at a time, so every later job would only queue behind them. Never
// destroyed: the keyring thread is not joined, and an answer that comes once the program's exit
// has begun still takes its job out.
std::vector<QKeychain::Job*>& gUnanswered = *new std::vector<QKeychain::Job*>();

/** Runs `call` on the keyring thread, where every QtKeychain job must run, and waits for it. */
template <class Call> auto onTheKeyringThread(Call call) -> decltype(call()) {
    if (KeychainQueue::onKeyringThread()) {
        return call();
    }
    KeychainQueue queue;
    return queue.run(std::move(call)).takeResult();
}

// Under gWaitMutex.
std::chrono::milliseconds untilDeadline() {
    const Clock::time_point now = Clock::now();
    Clock::time_point deadline = now + kAnswerDeadline;
    if (gQuitBy && *gQuitBy < deadline) {
        deadline = *gQuitBy;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

/**
 * Starts `job` and waits for its answer until the deadline. True when it answered; otherwise
 * the job is left to end on its own (the keyring's callback still points at it) and deletes
 * itself then.
 */
bool runToEnd(std::unique_ptr<QKeychain::Job>& job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    if (!gUnanswered.empty()) {
        return false;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool answered = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&answered, &loop] {
        answered = true;
        loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        // The wait's length and the timer a quit shortens are settled together: a quit that
        // comes between them would otherwise find no timer and leave the wait its full length.
        std::lock_guard lock(gWaitMutex);
        const std::chrono::milliseconds left = untilDeadline();
        if (left.count() <= 0) {
            return false;
        }
        gWaitTimer = &deadline;
        deadline.start(left);
    }
    job->start();
    loop.exec();
    {
        std::lock_guard lock(gWaitMutex);
        gWaitTimer = nullptr;
    }
    if (answered) {
        return true;
    }
    QKeychain::Job* unanswered = job.release();
    gUnanswered.push_back(unanswered);
    QObject::connect(unanswered, &QKeychain::Job::finished, unanswered, [unanswered] {
        std::erase(gUnanswered, unanswered);
        unanswered->deleteLater();
    });
    bool quitting = false;
    {
        std::lock_guard lock(gWaitMutex);
        quitting = gQuitBy.has_value();
    }
    if (!quitting) {
        log("KeychainJobs", "the keyring did not answer in time; its calls fail until it does");
    }
    return false;
}

// How long the bus may take to say whether a keyring is there, once a call failed.
constexpr int kBusQuestionMs = 2000;

// Whether the session bus has a keyring to ask: one holding the Secret Service's name, or one
// the bus would start on the first call. A bus that does not answer these questions counts as
// having one, so only a keyring that is surely not there is called missing.
bool keyringOnTheBus() {
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const auto ask = [&bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        const QDBusMessage answer = bus.call(call, QDBus::Block, kBusQuestionMs);
        return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
                   ? std::optional<QVariant>(answer.arguments().constFirst())
                   : std::nullopt;
    };
    const auto owned = ask(QStringLiteral("NameHasOwner"), {name});
    if (!owned || owned->toBool()) {
        return true;
    }
    const auto startable = ask(QStringLiteral("ListActivatableNames"), {});
    return !startable || startable->toStringList().contains(name);
}

// A finished job's error, NoBackendAvailable whatever QtKeychain said when there was no keyring
// to answer: the library reports a missing Secret Service as a plain failure, which a person
// could not tell from a keyring that refused.
int errorOf(const QKeychain::Job& job) {
    const int error = job.error();
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound ||
        error == QKeychain::NoBackendAvailable) {
        return error;
    }
    return keyringOnTheBus() ? error : QKeychain::NoBackendAvailable;
}

KeychainRead closed(int error, const QString& message) {
    KeychainRead result;
    result.kind = KeychainRead::Kind::Closed;
    result.error = error;
    result.message = message;
    return result;
}

KeychainRead noAnswer() {
    return closed(kNoAnswer, QStringLiteral("The keyring did not answer."));
}

// What the Secret Service says, asked directly, of whether its items can be read now.
enum class Openness { Open, Locked, NoAnswer, NoService };

using Attributes = QMap<QString, QString>;

// One question to the Secret Service, answered within kBusQuestionMs; absent, with `failure`
// saying why, when it was not.
std::optional<QDBusMessage> askSecrets(const QString& path, const QString& interface,
                                       const QString& method, const QVariantList& arguments,
                                       Openness& failure) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        failure = Openness::NoService;
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       path, interface, method);
    call.setArguments(arguments);
    QDBusMessage answer = bus.call(call, QDBus::Block, kBusQuestionMs);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        return answer;
    }
    const QString error = answer.errorName();
    failure = error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
                  ? Openness::NoService
                  : Openness::NoAnswer;
    return std::nullopt;
}

/**
 * Whether the items matching `attributes` can be read without an unlock prompt: the service
 * holds none of them locked, and its default collection, where a new one would go, is open.
 * Keyring thread (an earlier call still unanswered counts as no answer).
 */
Openness openness(const Attributes& attributes) {
    if (!gUnanswered.empty()) {
        return Openness::NoAnswer;
    }
    {
        // A quit waits for no question.
        std::lock_guard lock(gWaitMutex);
        if (gQuitBy) {
            return Openness::NoAnswer;
        }
    }
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    (void)registered;
    const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
    Openness failure = Openness::NoAnswer;
    const auto found = askSecrets(servicePath, serviceInterface, QStringLiteral("SearchItems"),
                                  {QVariant::fromValue(attributes)}, failure);
    if (!found) {
        return failure;
    }
    if (found->arguments().size() < 2) {
        return Openness::NoAnswer;
    }
    if (!qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(1)).isEmpty()) {
        return Openness::Locked;
    }
    const auto alias = askSecrets(servicePath, serviceInterface, QStringLiteral("ReadAlias"),
                                  {QStringLiteral("default")}, failure);
    if (!alias) {
        return failure;
    }
    const QString collection = alias->arguments().value(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/")) {
        // No default collection yet: the first item written makes one.
        return Openness::Open;
    }
    const auto locked = askSecrets(
        collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}, failure);
    if (!locked) {
        return failure;
    }
    return locked->arguments().value(0).value<QDBusVariant>().variant().toBool() ? Openness::Locked
                                                                                 : Openness::Open;
}

// The attributes QtKeychain gives an item (service, key) in the Secret Service.
Attributes itemAttributes(const QString& service, const QString& key) {
    Attributes attributes{{QStringLiteral("server"), service}};
    if (!key.isNull()) {
        attributes.insert(QStringLiteral("user"), key);
    }
    return attributes;
}

KeychainRead read(const QString& service, const QString& key, bool binary) {
    return onTheKeyringThread([&] {
        auto owned = std::make_unique<QKeychain::ReadPasswordJob>(service);
        owned->setKey(key);
        std::unique_ptr<QKeychain::Job> job = std::move(owned);
        if (!runToEnd(job)) {
            return noAnswer();
        }
        const auto& read = static_cast<const QKeychain::ReadPasswordJob&>(*job);
        KeychainRead result;
        result.error = errorOf(read);
        result.message = read.errorString();
        if (result.error == QKeychain::NoError) {
            result.kind = KeychainRead::Kind::Found;
            result.data = binary ? read.binaryData() : read.textData().toUtf8();
        } else if (result.error == QKeychain::EntryNotFound) {
            // A locked keyring answers "not found" for what it holds locked away (once its
            // unlock prompt is turned down or cannot be shown): only an open one is believed.
            // Without a Secret Service the keyring is another (a wallet of its own): its
            // answer stands.
            switch (openness(itemAttributes(service, key))) {
            case Openness::Open:
            case Openness::NoService:
                result.kind = KeychainRead::Kind::NotFound;
                break;
            case Openness::Locked:
                return closed(kLocked, QStringLiteral("The keyring is locked."));
            case Openness::NoAnswer:
                return noAnswer();
            }
        }
        return result;
    });
}

KeychainWrite write(const QString& service, const QString& key,
                    const std::function<void(QKeychain::WritePasswordJob&)>& setData) {
    return onTheKeyringThread([&] {
        auto owned = std::make_unique<QKeychain::WritePasswordJob>(service);
        owned->setKey(key);
        setData(*owned);
        std::unique_ptr<QKeychain::Job> job = std::move(owned);
        if (!runToEnd(job)) {
            const KeychainRead failed = noAnswer();
            return KeychainWrite{false, failed.error, failed.message};
        }
        const int error = errorOf(*job);
        return KeychainWrite{error == QKeychain::NoError, error, job->errorString()};
    });
}

} // namespace

KeychainRead readBinary(const QString& service, const QString& key) {
    return read(service, key, true);
}

KeychainWrite writeBinary(const QString& service, const QString& key, const QByteArray& data) {
    return write(service, key, [&](QKeychain::WritePasswordJob& job) { job.setBinaryData(data); });
}

KeychainRead readText(const QString& service, const QString& key) {
    return read(service, key, false);
}

KeychainWrite writeText(const QString& service, const QString& key, const QString& text) {
    return write(service, key, [&](QKeychain::WritePasswordJob& job) { job.setTextData(text); });
}

bool remove(const QString& service, const QString& key) {
    return onTheKeyringThread([&] {
        std::unique_ptr<QKeychain::Job> job =
            std::make_unique<QKeychain::DeletePasswordJob>(service);
        job->setKey(key);
        return runToEnd(job) &&
               (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
}

bool openFor(const QString& service) {
    return onTheKeyringThread(
        [&] { return openness(itemAttributes(service, QString())) == Openness::Open; });
}

void stopWaiting(std::chrono::milliseconds grace) {
    const Clock::time_point by = Clock::now() + grace;
    std::lock_guard lock(gWaitMutex);
    if (!gQuitBy || by < *gQuitBy) {
        gQuitBy = by;
    }
    if (gWaitTimer != nullptr) {
        // The timer lives on the keyring thread; it is cleared here before it goes.
        QMetaObject::invokeMethod(
            gWaitTimer, handedOver([timer = gWaitTimer, by] {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now());
                if (left < std::chrono::milliseconds(timer->remainingTime())) {
                    timer->start(std::max(left, std::chrono::milliseconds(0)));
                }
            }),
            Qt::QueuedConnection);
    }
}

} // namespace vorrata::KeychainJobs
