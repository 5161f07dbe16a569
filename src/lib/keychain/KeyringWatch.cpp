/*
 * Waits for the keyring to become readable and then calls a callback once per arming. Bus signals
 * and a repeating timer both lead to one check, which asks KeychainJobs::openFor on the keyring
 * thread and posts the answer back to the application object's thread. An open answer disarms the
 * watch before the callback runs; a closed one leaves it armed for the next signal or tick.
 */
#include "lib/keychain/KeyringWatch.h"

#include "base/ThreadHandoff.h"
#include "lib/keychain/KeychainJobs.h"
#include "lib/keychain/KeychainQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace vorrata {
namespace {

// The slot the bus calls for each signal it hears; the bus takes only a named slot.
class SecretServiceChanges final : public QObject {
    Q_OBJECT
public:
    explicit SecretServiceChanges(std::function<void()> onChange)
        : mOnChange(std::move(onChange)) {}

public slots:
    void changed() { mOnChange(); }

private:
    std::function<void()> mOnChange;
};

} // namespace

KeyringWatch::KeyringWatch(QString service, std::function<void()> opened)
    : mService(std::move(service)), mOpened(std::move(opened)),
      mChanges(std::make_unique<SecretServiceChanges>([this] {
          mChanged = true;
          check();
      })),
      mRecheck(std::make_unique<QTimer>()) {
    mRecheck->setInterval(kRecheck);
    QObject::connect(mRecheck.get(), &QTimer::timeout, mChanges.get(), [this] { check(); });
}

KeyringWatch::~KeyringWatch() = default;

void KeyringWatch::arm() {
    if (mArmed) {
        return;
    }
    mArmed = true;
    mChanged = false;
    listen();
    mRecheck->start();
    check();
}

// Leaves mChecking set, since a posted job still runs; its answer clears the flag and is dropped
// if the watch is still unarmed.
void KeyringWatch::disarm() {
    mArmed = false;
    mAgain = false;
    mRecheck->stop();
}

// Heard from the first arming on: a closed keyring has been asked by then, so the bus is up
// and no start-up waits for it.
void KeyringWatch::listen() {
    if (std::exchange(mListening, true)) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    const QString secrets = QStringLiteral("org.freedesktop.secrets");
    for (const char* member : {"CollectionChanged", "CollectionCreated", "CollectionDeleted"}) {
        bus.connect(secrets, QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QString::fromLatin1(member),
                    mChanges.get(), SLOT(changed()));
    }
    // A keyring that starts (or starts again) after the read found none answering.
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                QStringList{secrets}, QString(), mChanges.get(), SLOT(changed()));
}

void KeyringWatch::check() {
    if (!mArmed) {
        return;
    }
    // One question at a time: triggers that come meanwhile fold into a single repeat, asked once
    // the answer is in.
    if (mChecking) {
        mAgain = true;
        return;
    }
    mChecking = true;
    // The detached job may outlive the watch, so `this` is touched only after the weak pointer
    // still locks.
    std::weak_ptr<bool> alive = mAlive;
    KeychainQueue::runDetached([service = mService, alive, this] {
        const bool open = KeychainJobs::openFor(service);
        QMetaObject::invokeMethod(QCoreApplication::instance(), handedOver([alive, this, open] {
                                      if (alive.lock()) {
                                          checked(open);
                                      }
                                  }),
                                  Qt::QueuedConnection);
    });
}

void KeyringWatch::checked(bool open) {
    mChecking = false;
    if (!mArmed) {
        return;
    }
    if (!open) {
        mChanged = true;
    } else if (mChanged || !mOpenedUnchanged) {
        mOpenedUnchanged = !mChanged;
        // Disarmed first, so an arm() made inside the callback stays in force.
        disarm();
        mOpened();
        return;
    }
    if (std::exchange(mAgain, false)) {
        check();
    }
}

} // namespace vorrata

#include "KeyringWatch.moc"
