#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace vorrata {

/**
 * Tells when a keyring that was closed (locked, or not answering) may be read again. While
 * armed, whenever the Secret Service tells of a change to its collections (one unlocked, say)
 * or a keyring takes the service's name, and every kRecheck besides, it asks on the keyring
 * thread, without any prompt, whether `service`'s items can be read now
 * (KeychainJobs::openFor); the first time they can, it calls `opened` and rests until armed
 * again. Main thread: made, armed and called back there.
 */
class KeyringWatch {
public:
    /** Asked again this often while armed, for a keyring that tells of no change. */
    static constexpr std::chrono::seconds kRecheck{10};

    KeyringWatch(QString service, std::function<void()> opened);
    ~KeyringWatch();
    KeyringWatch(const KeyringWatch&) = delete;
    KeyringWatch& operator=(const KeyringWatch&) = delete;

    /**
     * Watches until the keyring can be read, asking at once; nothing more while armed. A keyring
     * found open at once, when the last call of `opened` came from such a finding too, is not
     * reported: what failed twice on an open keyring was not its being closed (a write it
     * refused, a prompt dismissed), and calling back at once would ask it again at once, and
     * for ever. Such a watch waits for a change: one the Secret Service tells of, or the keyring
     * found closed in between.
     */
    void arm();
    void disarm();
    [[nodiscard]] bool armed() const noexcept { return mArmed; }

private:
    void listen();
    void check();
    void checked(bool open);

    QString mService;
    std::function<void()> mOpened;
    std::unique_ptr<QObject> mChanges;
    std::unique_ptr<QTimer> mRecheck;
    bool mArmed = false;
    bool mListening = false;
    bool mChecking = false;
    /** A change came while a check ran: it is asked again once that check is done. */
    bool mAgain = false;
    /** Since arming: the service told of a change, or a check found the keyring closed. */
    bool mChanged = false;
    /** The last call of `opened` followed no change since its arming. */
    bool mOpenedUnchanged = false;
    /** What a check's answer looks for before it touches the watch. */
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace vorrata
