#pragma once

#include "account/AccountPairing.h"
#include "base/Liveness.h"
#include "base/Log.h"
#include "database/DeviceKeys.h"
#include "database/DeviceRecord.h"
#include "library/LibraryEdit.h"
#include "playback/LoopClock.h"
#include "sync/LoopTask.h"
#include "sync/SyncDb.h"
#include "ui/browse/SidebarDeviceSource.h"
#include "ui/devices/ScopeRows.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

class DatabaseOwner;
class InterfaceWatch;
class KeyringWatch;
class LanServerControl;
class SidebarOrderStore;
class UserDefaults;

/** What the add-a-device panel shows for one ticket. */
struct PairingDisplay {
    std::string link;
    int64_t expiresAt = 0;
    bool onNetwork = false;
    /** The link's QR code; only on a network, and only when it could be drawn. */
    std::optional<QImage> qrImage;
};

/**
 * The paired phones, the LAN server's state, the pairing session and the per-device settings.
 * Its database work runs one job at a time, in call order, on a worker thread of its own whose
 * first job takes a reader from the library's owner and the stores it writes through.
 * Main thread.
 */
class DevicesModel : public QObject, public SidebarDeviceSource {
    Q_OBJECT
    Q_PROPERTY(int serverState READ serverStateValue NOTIFY serverStateChanged FINAL)
    Q_PROPERTY(QString pairingName READ pairingNameText WRITE setPairingNameText NOTIFY
                   pairingNameChanged FINAL)
    Q_PROPERTY(
        bool pairingUnavailable READ pairingUnavailable NOTIFY pairingUnavailableChanged FINAL)
    Q_PROPERTY(bool hasPairing READ hasPairing NOTIFY pairingChanged FINAL)
    Q_PROPERTY(bool pairingOnNetwork READ pairingOnNetwork NOTIFY pairingChanged FINAL)
    Q_PROPERTY(bool hasQrImage READ hasQrImage NOTIFY pairingChanged FINAL)
    /** Names the shown ticket's picture to the image provider; new with every ticket shown. */
    Q_PROPERTY(int pairingPicture READ pairingPicture NOTIFY pairingChanged FINAL)
    Q_PROPERTY(int pairingGeneration READ pairingGeneration NOTIFY pairingGenerationChanged FINAL)
    Q_PROPERTY(QString justPairedDeviceId READ justPairedDeviceIdText NOTIFY
                   justPairedDeviceIdChanged FINAL)
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsRevisionChanged FINAL)
    /** What the add-a-device panel shows (DevicesPanelState) and its status line. */
    Q_PROPERTY(int panelState READ panelStateValue NOTIFY panelChanged FINAL)
    Q_PROPERTY(QString panelStatus READ panelStatus NOTIFY panelChanged FINAL)
    /** The server is not running and a start may cure it: the panel offers to try again. */
    Q_PROPERTY(bool canRetryServer READ canRetryServer NOTIFY panelChanged FINAL)
    /** The panel shows its Try Again: offered, or the start it asked for still running. */
    Q_PROPERTY(bool showsServerRetry READ showsServerRetry NOTIFY panelChanged FINAL)
    /** "Try Again", or "Starting…" while the start it asked for runs. */
    Q_PROPERTY(QString serverRetryText READ serverRetryText NOTIFY panelChanged FINAL)
    /** Under Try Again, how many of its presses found the server still not starting. */
    Q_PROPERTY(QString retryNote READ retryNote NOTIFY panelChanged FINAL)

public:
    static constexpr uint16_t kServerPort = 8384;

    struct Options {
        /** The library's owner, which the model reads and writes through; never null. */
        std::shared_ptr<DatabaseOwner> library;
        /** Wall time, milliseconds since 1970. */
        std::function<int64_t()> now;
        /** The LAN addresses a new ticket could carry. */
        std::function<std::vector<std::string>()> lanAddresses;
        /** The port the LAN server listens on; 0 lets the system pick a free one. */
        uint16_t serverPort = kServerPort;
        /**
         * Hear the system's interfaces and addresses change (netlink), and answer each change
         * with addressesChanged once the changes settle.
         */
        bool watchAddresses = false;
        /**
         * The keyring service the server's key is kept under. While a locked (or silent)
         * keyring keeps the server from starting, the model watches the keyring and starts
         * the server once its items can be read (KeyringWatch). Empty: no watch.
         */
        QString keyringService;
    };

    /** The device order lives in `defaults`; the pairing loop runs on `clock`. */
    DevicesModel(UserDefaults& defaults, LoopClock& clock, Options options,
                 QObject* parent = nullptr);
    ~DevicesModel() override;

    // The device list.
    [[nodiscard]] std::vector<DeviceRecord> readDevices() const override { return mDevices; }
    [[nodiscard]] SidebarOrderStore* order() const override { return mOrder; }
    [[nodiscard]] std::unordered_map<std::string, Access> access() const override;
    [[nodiscard]] const std::unordered_map<std::string, DeviceAccess>& deviceAccess() const {
        return mAccess;
    }
    [[nodiscard]] ServerState serverState() const override { return mServerState; }
    /** The devices in the user's order. */
    [[nodiscard]] std::vector<DeviceRecord> orderedDevices() const;
    void moveDevice(const std::string& id, long long index) override;
    /** Reads the list again; results apply in the order the reads were asked for. */
    QCoro::Task<void> refresh();
    /** A phone registered: refreshes, and names it just paired when it was not listed. */
    QCoro::Task<void> registered(std::string deviceId);

    // The server.
    /** Starts `server` on the options' port; throws its error after the state is set. */
    QCoro::Task<void> startServer(LanServerControl& server);
    void markServerNotRunning(bool keychain);
    /**
     * Starts again a server whose last start failed (a taken port, no identity); never throws.
     * Nothing for a server that runs, is starting or was never given.
     */
    QCoro::Task<void> retryServer();
    /** retryServer for the panel's Try Again, not waited for. */
    Q_INVOKABLE void tryServerAgain();
    /** "LAN sync server did not start: …" with the last start's error; empty once one ran. */
    [[nodiscard]] const std::string& serverStartFailure() const { return mServerStartFailure; }
    /** The text kept and logged for a failed start. */
    [[nodiscard]] static std::string startFailureText(const std::exception_ptr& error);
    /** The server is going away (quit): nothing more is sent to it. */
    void forgetServer();

    // The pairing session.
    /** Refreshes and runs the pairing loop until endPairing. */
    Q_INVOKABLE void beginPairing();
    /** Stops the loop, drops the shown ticket and closes the server's session. */
    Q_INVOKABLE void endPairing();
    /** The account the next tickets ask for a code; may be null. It must outlive the model. */
    void setAccount(AccountPairing* account) { mAccount = account; }
    QCoro::Task<void> openPairing();
    QCoro::Task<void> pairingTick();
    [[nodiscard]] const std::optional<PairingDisplay>& pairing() const { return mPairing; }
    /**
     * The machine's addresses may have changed. A shown code that names an address the machine
     * no longer has is drawn again for the same ticket, naming the addresses there are now;
     * with none left the panel says the computer is not on a network, and a code for the
     * ticket comes back with the first address. A ticket that never named an address is
     * replaced by a new one once there is a network, as the pairing loop would.
     */
    void addressesChanged();
    [[nodiscard]] const std::string& pairingName() const { return mPairingName; }
    /** Stores the name and sends it to the running server's session. */
    void setPairingName(const std::string& name);
    [[nodiscard]] bool pairingUnavailable() const { return mPairingUnavailable; }
    [[nodiscard]] int pairingGeneration() const { return mPairingGeneration; }
    [[nodiscard]] int pairingPicture() const { return mPairingPicture; }
    [[nodiscard]] const std::optional<std::string>& justPairedDeviceId() const {
        return mJustPaired;
    }
    Q_INVOKABLE void clearJustPairedDeviceId();

    // Per-device operations.
    QCoro::Task<void> setCanEdit(std::string id, bool on);
    QCoro::Task<void> setCanChoose(std::string id, bool on);
    QCoro::Task<void> removeDevice(std::string id);
    QCoro::Task<void> renameDevice(std::string id, std::string name);
    struct Settings {
        std::vector<SyncConfigRow> configs;
        ConversionConfig conversion;
    };
    QCoro::Task<std::optional<Settings>> loadSettings(std::string id);
    /**
     * Stamps and applies `changes` after every earlier save; true when each was applied (not
     * dropped, superseded or stopped by a failed write). An empty list does nothing (true).
     */
    QCoro::Task<bool> saveSettings(std::vector<LibraryEdit::Change> changes);

    /** Called after each settings write. */
    std::function<void()> onEditsApplied;
    /**
     * Given the shown ticket's picture (null: none) with its pairingPicture number before the
     * views hear of a change, so a view that asks for it at once finds it.
     */
    std::function<void(int number, const QImage* picture)> onPairingPicture;
    [[nodiscard]] int settingsRevision() const { return mSettingsRevision; }
    /** Edits from elsewhere were applied: open device pages load again. */
    void bumpSettingsRevision();

    /** The scope picker's items, folded off the GUI thread after each library load. */
    [[nodiscard]] const std::shared_ptr<const ScopeLibrary>& scopeLibrary() const {
        return mScopeLibrary;
    }
    void setScopeLibrary(std::shared_ptr<const ScopeLibrary> library);

signals:
    void devicesChanged();
    void serverStateChanged();
    void pairingChanged();
    void pairingNameChanged();
    void pairingUnavailableChanged();
    void pairingGenerationChanged();
    void justPairedDeviceIdChanged();
    void settingsRevisionChanged();
    void scopeLibraryChanged();
    void panelChanged();

public:
    // A server call in the queue: done once it ran; `value` absent when it failed.
    struct CallDone {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
        void finish();
    };
    template <typename T> struct Call : CallDone { std::optional<T> value; };
    /** Queues `operation` behind every earlier server call; null when no server runs. */
    template <typename T>
    std::shared_ptr<Call<T>>
    queueServerCall(std::function<QCoro::Task<T>(LanServerControl&)> operation);
    /** Waits for a queued call. */
    static QCoro::Task<void> finished(std::shared_ptr<CallDone> call);

private:
    struct Db;
    struct Snapshot {
        std::vector<DeviceRecord> devices;
        std::unordered_map<std::string, DeviceAccess> access;
    };

    [[nodiscard]] int serverStateValue() const { return static_cast<int>(mServerState); }
    [[nodiscard]] QString pairingNameText() const { return QString::fromStdString(mPairingName); }
    void setPairingNameText(const QString& name) { setPairingName(name.toStdString()); }
    [[nodiscard]] bool hasPairing() const { return mPairing.has_value(); }
    [[nodiscard]] bool pairingOnNetwork() const { return mPairing && mPairing->onNetwork; }
    [[nodiscard]] bool hasQrImage() const { return mPairing && mPairing->qrImage; }
    [[nodiscard]] int panelStateValue() const;
    [[nodiscard]] QString panelStatus() const;
    [[nodiscard]] bool canRetryServer() const;
    [[nodiscard]] bool showsServerRetry() const;
    [[nodiscard]] QString serverRetryText() const;
    [[nodiscard]] QString retryNote() const;
    [[nodiscard]] QString justPairedDeviceIdText() const {
        return QString::fromStdString(mJustPaired.value_or(std::string()));
    }

    void setServerState(ServerState state);
    /** Drops the server, shows it stopped for `stopped`'s reason and clears the pairing. */
    void markNotRunning(ServerState stopped);
    void setPairing(std::optional<PairingDisplay> pairing);
    void setPairingUnavailable(bool unavailable);
    void setJustPaired(std::optional<std::string> id);
    void raisePairingGeneration();
    void showPairingPicture();
    /** Watches the system's addresses (Options::watchAddresses); the constructor's. */
    void watchAddresses();
    /** The keyring can be read again: a server it kept from starting starts. */
    void keyringOpened();
    /**
     * Draws the shown ticket's code again for `addresses` when an address it names is gone
     * (or, off the network, when there are some again); false when its link names none.
     */
    bool redrawForAddresses(const std::vector<std::string>& addresses);
    QCoro::Task<void> runPairing(std::stop_token stop);
    QCoro::Task<std::optional<std::string>> accountPairingCode();
    QCoro::Task<void> writePermission(std::string id, KeyPermission permission, bool on);
    template <typename T>
    static QCoro::Task<void>
    runQueued(std::shared_ptr<CallDone> previous, std::shared_ptr<Call<T>> call,
              std::function<QCoro::Task<T>(LanServerControl&)> operation, LanServerControl* server);

    LoopClock& mClock;
    Options mOptions;
    SidebarOrderStore* mOrder = nullptr;
    std::shared_ptr<Db> mDb;
    SyncDb mWorker;
    Liveness mLife;

    std::vector<DeviceRecord> mDevices;
    std::unordered_map<std::string, DeviceAccess> mAccess;
    ServerState mServerState = ServerState::Starting;
    LanServerControl* mServer = nullptr;
    LanServerControl* mUnstartedServer = nullptr;
    bool mIsStartingServer = false;
    /** A start asked for by retryServer runs: Try Again stays up, saying so. */
    bool mIsRetryingServer = false;
    /** The start running was asked for by Try Again, when the panel said `mStatusAtPress`. */
    bool mRetryPressed = false;
    QString mStatusAtPress;
    /** Starts asked for by Try Again that failed since the server last started. */
    int mFailedRetries = 0;
    std::string mServerStartFailure;

    std::optional<PairingDisplay> mPairing;
    std::string mPairingName;
    bool mPairingUnavailable = false;
    int mPairingGeneration = 0;
    int mPairingPicture = 0;
    std::optional<std::string> mJustPaired;
    std::shared_ptr<CallDone> mPairingQueue;
    AccountPairing* mAccount = nullptr;
    struct UnusedCode {
        std::string code;
        int64_t minted = 0;
    };
    std::optional<UnusedCode> mUnusedAccountCode;
    int mNoneReads = 0;
    LoopTask mPairingLoop;
    std::unique_ptr<InterfaceWatch> mInterfaceWatch;
    QTimer* mAddressesSettle = nullptr;
    std::unique_ptr<KeyringWatch> mKeyringWatch;

    int mSettingsRevision = 0;
    std::shared_ptr<const ScopeLibrary> mScopeLibrary = std::make_shared<const ScopeLibrary>();
};

template <typename T>
QCoro::Task<void>
DevicesModel::runQueued(std::shared_ptr<CallDone> previous, std::shared_ptr<Call<T>> call,
                        std::function<QCoro::Task<T>(LanServerControl&)> operation,
                        LanServerControl* server) {
    if (previous) {
        auto waiting = finished(previous);
        co_await std::move(waiting);
    }
    try {
        auto running = operation(*server);
        call->value.emplace(co_await std::move(running));
    } catch (...) {
        // The caller finds no value and goes on as when the server gave none.
        logCaught("DevicesModel", "a call to the LAN server failed");
    }
    call->finish();
}

template <typename T>
std::shared_ptr<DevicesModel::Call<T>>
DevicesModel::queueServerCall(std::function<QCoro::Task<T>(LanServerControl&)> operation) {
    if (mServer == nullptr) {
        return nullptr;
    }
    auto call = std::make_shared<Call<T>>();
    auto previous = std::exchange(mPairingQueue, call);
    [[maybe_unused]] auto running =
        runQueued<T>(std::move(previous), call, std::move(operation), mServer);
    return call;
}

} // namespace vorrata
