#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace vorrata {

/**
 * What reading a keyring item gave. `error` is QtKeychain's error code, 0 on success, and
 * NoBackendAvailable whenever the session has no keyring (none holds the Secret Service's name
 * and the bus cannot start one).
 *
 * NotFound only when the keyring said so while open: a locked keyring answers "not found" for
 * what it holds locked away. Closed is a keyring that could not be asked: locked (`error`
 * KeychainJobs::kLocked), or not answering (KeychainJobs::kNoAnswer); what it holds is not
 * known, and KeyringWatch tells when it may be read.
 */
struct KeychainRead {
    enum class Kind { Found, NotFound, Failed, Closed };
    Kind kind = Kind::Failed;
    QByteArray data;
    int error = 0;
    QString message;
};

/** What writing a keyring item gave; `error` as for a read. */
struct KeychainWrite {
    bool ok = false;
    int error = 0;
    QString message;
};

/**
 * The Secret Service keyring through QtKeychain, as binary items (service, key). Never a
 * plain-text fallback: without a keyring every call fails. Each call runs its job on the
 * process's one keyring thread (see KeychainQueue), so it blocks its caller; called from
 * elsewhere, it waits there behind every job already posted.
 *
 * A keyring that does not answer (one waiting on an unlock prompt, or a service that holds
 * the name and never replies) fails the call after kAnswerDeadline. The keyring may still
 * owe that answer: until it comes, every later call fails at once rather than queue behind it.
 */
namespace KeychainJobs {

/** How long a call waits for the keyring's answer. */
inline constexpr std::chrono::seconds kAnswerDeadline{10};
/** The error of a call the keyring did not answer in time (QtKeychain's OtherError). */
inline constexpr int kNoAnswer = 7;
/** The error of a read the locked keyring could not answer (past QtKeychain's own codes). */
inline constexpr int kLocked = 100;

/**
 * For quitting: the call waiting now gets at most `grace` more, and every later call fails at
 * once once that has passed. For the rest of the process. Any thread.
 */
void stopWaiting(std::chrono::milliseconds grace);

[[nodiscard]] KeychainRead readBinary(const QString& service, const QString& key);
[[nodiscard]] KeychainWrite writeBinary(const QString& service, const QString& key,
                                        const QByteArray& data);
/** The same as text items, which the keyring shows as they are. */
[[nodiscard]] KeychainRead readText(const QString& service, const QString& key);
[[nodiscard]] KeychainWrite writeText(const QString& service, const QString& key,
                                      const QString& text);
/** Removes an item; true when it is gone (also when it never was). */
bool remove(const QString& service, const QString& key);

/**
 * Whether the items of `service` may be read now without an unlock prompt: the Secret Service
 * answers, holds none of them locked, and its default collection is open, and no earlier call
 * still waits for its answer. Asks the service directly, never through a prompt.
 */
[[nodiscard]] bool openFor(const QString& service);

} // namespace KeychainJobs

} // namespace vorrata
