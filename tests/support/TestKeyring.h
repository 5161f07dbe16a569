#pragma once

#include <QString>

#include <memory>
#include <string>

namespace vorrata::test {

class ChildProcess;

/**
 * A gnome-keyring daemon of the test's own on the session bus, its files in the test's HOME
 * and its password known to the test, so that the test may lock its keyrings over the Secret
 * Service and unlock them with the password, as a person does at the unlock prompt. Needs a
 * session bus on which no other keyring answers (rerunOnABusOfItsOwn). Thread of its making.
 */
class TestKeyring {
public:
    /** The keyring every new item goes to, unlocked with the password at the start. */
    static inline const QString kLogin =
        QStringLiteral("/org/freedesktop/secrets/collection/login");

    /** Starts the daemon and waits until it holds the Secret Service's name; throws if not. */
    TestKeyring();
    ~TestKeyring();
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    /** Locks `collection` as a screen lock or a person's Lock does; true once it is locked. */
    bool lock(const QString& collection = kLogin);
    /** Unlocks `collection` with the password; true once it is open. */
    bool unlock(const QString& collection = kLogin);
    /** Whether `collection` is locked, as the Secret Service says. */
    bool locked(const QString& collection = kLogin);
    /**
     * Makes a second keyring, open, with the same password, and makes it the one new items go
     * to (the "default" alias); its path, empty when that failed.
     */
    QString makeDefaultKeyring(const QString& label);

private:
    std::unique_ptr<ChildProcess> mDaemon;
    std::string mPassword;
};

} // namespace vorrata::test
