#include "ui/devices/DevicesModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "database/LocalEdits.h"
#include "lib/image/QrCodeImage.h"
#include "lib/keychain/KeyringWatch.h"
#include "server/InterfaceWatch.h"
#include "server/LibraryServer.h"
#include "server/PairLink.h"
#include "server/PairingDesk.h"
#include "server/ServerTLS.h"
#include "server/ServerTLSKeyStore.h"
#include "sync/LoopSleep.h"
#include "sync/LoopTimeout.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/devices/DevicesPanelState.h"
#include "ui/devices/LanServerControl.h"
#include "ui/kit/SidebarOrder.h"
#include "ui/kit/TriedAgainNote.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <optional>
#include <utility>

namespace vorrata {

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kComponent = "DevicesModel";
constexpr int64_t kCodeReuseMs = 30000;
constexpr auto kAccountCodeLimit = 5000ms;
constexpr auto kTickInterval = 1000ms;
constexpr auto kAddressesSettle = 250ms;

std::string trimmed(const std::string& text) {
    return std::string(trimWhiteSpace(text));
}

// What a start failure that came from the keyring (the server key could not be read, decoded
// or saved there) says of the server: no keyring at all, or one that would not give the key.
// Nothing for any other failure.
std::optional<SidebarDeviceSource::ServerState> keyringFailure(const std::exception_ptr& cause) {
    using ServerState = SidebarDeviceSource::ServerState;
    if (!cause) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(cause);
    } catch (const ServerTLSError& failure) {
        // Only sorted here; the server's start failure is logged where it is reported.
        switch (failure.status()) {
        case KeyStoreStatus::kNoKeyring:
            return ServerState::NotRunningNoKeyring;
        case KeyStoreStatus::kLocked:
            return ServerState::NotRunningKeyringLocked;
        default:
            return ServerState::NotRunningKeychain;
        }
    } catch (...) {
        // Only sorted here, as above.
        return std::nullopt;
    }
}

} // namespace

// The model's reader and stores, opened by the worker's first job that can and used only on the
// worker.
struct DevicesModel::Db {
    std::unique_ptr<DesktopLibraryReader> reader;
    std::optional<DeviceReadStore> deviceReads;
    std::shared_ptr<DatabaseOwner> owner;
    std::optional<DeviceStore> devices;
    std::optional<EditLogStore> edits;

    void open() {
        // Each side that cannot open stays null, and every page reads as an empty library,
        // until a later job opens it.
        if (!deviceReads) {
            try {
                reader = owner->reader();
                deviceReads.emplace(*reader);
            } catch (...) {
                logCaught(kComponent, "cannot open the library for reading");
            }
        }
        if (!edits) {
            try {
                devices.emplace(owner->database());
                edits.emplace(owner->database());
            } catch (...) {
                logCaught(kComponent, "cannot open the library for writing");
            }
        }
    }
};

void DevicesModel::CallDone::finish() {
    done = true;
    for (auto waiter : std::exchange(waiters, {})) {
        waiter.resume();
    }
}

QCoro::Task<void> DevicesModel::finished(std::shared_ptr<CallDone> call) {
    struct Done {
        CallDone& call;
        [[nodiscard]] bool await_ready() const noexcept { return call.done; }
        void await_suspend(std::coroutine_handle<> waiter) { call.waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    co_await Done{*call};
}

DevicesModel::DevicesModel(UserDefaults& defaults, LoopClock& clock, Options options,
                           QObject* parent)
    : QObject(parent), mClock(clock), mOptions(std::move(options)),
      mOrder(new SidebarOrderStore(
          SidebarOrderStore::kDeviceKey, defaults, [](const std::string&) { return false; }, this)),
      mDb(std::make_shared<Db>()) {
    mDb->owner = mOptions.library;
    if (!mOptions.now) {
        mOptions.now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    if (!mOptions.lanAddresses) {
        mOptions.lanAddresses = [] { return std::vector<std::string>(); };
    }
    for (const auto changed : {&DevicesModel::serverStateChanged, &DevicesModel::pairingChanged,
                               &DevicesModel::pairingUnavailableChanged}) {
        connect(this, changed, this, &DevicesModel::panelChanged);
    }
    if (mOptions.watchAddresses) {
        watchAddresses();
    }
    if (!mOptions.keyringService.isEmpty()) {
        mKeyringWatch =
            std::make_unique<KeyringWatch>(mOptions.keyringService, [this] { keyringOpened(); });
    }
}

void DevicesModel::watchAddresses() {
    mInterfaceWatch = std::make_unique<InterfaceWatch>();
    if (mInterfaceWatch->fd() < 0) {
        return;
    }
    // A moved address comes as its removal, then its addition: the code is drawn once they
    // have settled, not for the moment between them.
    mAddressesSettle = new QTimer(this);
    mAddressesSettle->setSingleShot(true);
    mAddressesSettle->setInterval(kAddressesSettle);
    connect(mAddressesSettle, &QTimer::timeout, this, &DevicesModel::addressesChanged);
    auto* notifier = new QSocketNotifier(mInterfaceWatch->fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        if (mInterfaceWatch->drain()) {
            mAddressesSettle->start();
        }
    });
}

DevicesModel::~DevicesModel() {
    mKeyringWatch.reset();
    mLife.end();
    // Runs the calls still queued and resumes their waiters while every member is whole.
    mWorker.close();
}

std::unordered_map<std::string, SidebarDeviceSource::Access> DevicesModel::access() const {
    std::unordered_map<std::string, Access> result;
    for (const auto& [id, entry] : mAccess) {
        result.emplace(id, entry.isKeyed() ? Access::Keyed : Access::NotPaired);
    }
    return result;
}

std::vector<DeviceRecord> DevicesModel::orderedDevices() const {
    return mOrder->ordered(mDevices, [](const DeviceRecord& device) { return device.id; });
}

void DevicesModel::moveDevice(const std::string& id, long long index) {
    std::vector<std::string> ids;
    for (const auto& device : orderedDevices()) {
        ids.push_back(device.id);
    }
    if (auto moved = SidebarOrder::move(id, std::move(ids), index)) {
        mOrder->setSavedOrder(std::move(*moved));
        emit devicesChanged();
    }
}

QCoro::Task<void> DevicesModel::refresh() {
    const auto self = mLife.token();
    // Jobs run in call order, so the latest refresh asked for is the last applied.
    auto reading = mWorker.call([db = mDb]() -> std::optional<Snapshot> {
        db->open();
        if (!db->deviceReads) {
            return std::nullopt;
        }
        Snapshot snapshot;
        try {
            snapshot.devices = db->deviceReads->devices();
        } catch (...) {
            // The list on screen stays as it was.
            logCaught(kComponent, "reading the devices failed");
            return std::nullopt;
        }
        for (const auto& device : snapshot.devices) {
            try {
                snapshot.access.insert_or_assign(
                    device.id, DeviceAccess(db->deviceReads->devicePermissions(device.id)));
            } catch (...) {
                // The device shows without a key, so nothing offers to change its rights.
                logCaught(kComponent, "reading the rights of device " + device.id + " failed");
                snapshot.access.erase(device.id);
            }
        }
        return snapshot;
    });
    std::optional<Snapshot> snapshot;
    try {
        snapshot = co_await std::move(reading);
    } catch (...) {
        // The list on screen stays as it was.
        logCaught(kComponent, "reading the devices failed");
    }
    if (!self || !snapshot) {
        co_return;
    }
    const bool changed = mDevices != snapshot->devices || mAccess != snapshot->access;
    mDevices = std::move(snapshot->devices);
    mAccess = std::move(snapshot->access);
    if (changed) {
        emit devicesChanged();
    }
}

QCoro::Task<void> DevicesModel::registered(std::string deviceId) {
    const auto self = mLife.token();
    const auto listed = orderedDevices();
    const bool wasListed = std::any_of(listed.begin(), listed.end(),
                                       [&](const DeviceRecord& d) { return d.id == deviceId; });
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (self && !wasListed) {
        setJustPaired(deviceId);
    }
}

void DevicesModel::setServerState(ServerState state) {
    if (mServerState != state) {
        mServerState = state;
        emit serverStateChanged();
        emit devicesChanged();
    }
}

QCoro::Task<void> DevicesModel::startServer(LanServerControl& server) {
    const auto self = mLife.token();
    mIsStartingServer = true;
    std::exception_ptr error;
    auto starting = server.start(mOptions.serverPort);
    try {
        co_await std::move(starting);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Settled before the state changes, so the panel never shows a finished retry as running.
    mIsRetryingServer = false;
    const bool pressed = std::exchange(mRetryPressed, false);
    if (!error) {
        mUnstartedServer = nullptr;
        mServerStartFailure.clear();
        mFailedRetries = 0;
        mServer = &server;
        if (mKeyringWatch) {
            mKeyringWatch->disarm();
        }
        setServerState(ServerState::Running);
        mIsStartingServer = false;
        co_return;
    }
    // A taken port may be let go and a missing identity made later: the server stays at hand
    // for a retry. Only a server already running is not started again.
    ServerState stopped = ServerState::NotRunningUnavailable;
    bool retryable = true;
    try {
        std::rethrow_exception(error);
    } catch (const LibraryServerError& failure) {
        if (failure.kind() == LibraryServerError::Kind::TlsUnavailable) {
            stopped = keyringFailure(failure.cause()).value_or(stopped);
        }
        retryable = failure.kind() != LibraryServerError::Kind::AlreadyRunning;
    } catch (...) {
        // Only sorted here (any other failure may pass as well); it goes on to the caller.
        retryable = true;
    }
    mUnstartedServer = retryable ? &server : nullptr;
    // Kept before the state changes, so the panel reads the reason and the count with the new
    // state; only the person's presses count, not the page's own try as it opens.
    mServerStartFailure = startFailureText(error);
    if (pressed) {
        ++mFailedRetries;
    }
    markNotRunning(stopped);
    mIsStartingServer = false;
    // A keyring that is locked or silent now may be read later: the server starts then, with
    // the key it has always had.
    const bool keyringClosed = stopped == ServerState::NotRunningKeyringLocked ||
                               stopped == ServerState::NotRunningKeychain;
    if (mKeyringWatch && retryable && keyringClosed) {
        mKeyringWatch->arm();
    }
    std::rethrow_exception(error);
}

void DevicesModel::keyringOpened() {
    if (mServerState == ServerState::NotRunningKeyringLocked ||
        mServerState == ServerState::NotRunningKeychain) {
        [[maybe_unused]] auto retrying = retryServer();
    }
}

void DevicesModel::markServerNotRunning(bool keychain) {
    markNotRunning(keychain ? ServerState::NotRunningKeychain : ServerState::NotRunningUnavailable);
}

void DevicesModel::markNotRunning(ServerState stopped) {
    mServer = nullptr;
    setServerState(stopped);
    setPairing(std::nullopt);
}

void DevicesModel::forgetServer() {
    if (mKeyringWatch) {
        mKeyringWatch->disarm();
    }
    mPairingLoop.requestStop();
    mUnstartedServer = nullptr;
    markServerNotRunning(false);
}

std::string DevicesModel::startFailureText(const std::exception_ptr& error) {
    return "LAN sync server did not start: " + describeError(error);
}

void DevicesModel::tryServerAgain() {
    if (!canRetryServer()) {
        return;
    }
    mStatusAtPress = panelStatus();
    mRetryPressed = true;
    [[maybe_unused]] auto retrying = retryServer();
}

bool DevicesModel::canRetryServer() const {
    // A locked keyring may be unlocked from the prompt a try raises.
    const bool mayCure = mServerState == ServerState::NotRunningUnavailable ||
                         mServerState == ServerState::NotRunningKeyringLocked;
    return mayCure && mServer == nullptr && mUnstartedServer != nullptr;
}

bool DevicesModel::showsServerRetry() const {
    return mIsRetryingServer || canRetryServer();
}

QString DevicesModel::serverRetryText() const {
    return mIsRetryingServer ? QCoreApplication::translate("DevicesScreen", "Starting…")
                             : QCoreApplication::translate("DevicesScreen", "Try Again");
}

QCoro::Task<void> DevicesModel::retryServer() {
    if (mServer != nullptr || mIsStartingServer || mUnstartedServer == nullptr) {
        co_return;
    }
    // Marked before anything can suspend: a second retry in the same turn starts nothing.
    mIsStartingServer = true;
    mIsRetryingServer = true;
    setServerState(ServerState::Starting);
    auto starting = startServer(*mUnstartedServer);
    try {
        co_await std::move(starting);
    } catch (const std::exception& error) {
        log(kComponent, std::string("LAN sync server retry did not start: ") + error.what());
    } catch (...) {
        log(kComponent, "LAN sync server retry did not start: unknown error");
    }
}

// Pairing.

void DevicesModel::setPairing(std::optional<PairingDisplay> pairing) {
    mPairing = std::move(pairing);
    // A new number for every ticket shown: a view keeps the picture it loaded for as long as
    // the name it asked by stays the same.
    ++mPairingPicture;
    showPairingPicture();
    emit pairingChanged();
}

void DevicesModel::showPairingPicture() {
    if (onPairingPicture) {
        onPairingPicture(mPairingPicture,
                         mPairing && mPairing->qrImage ? &*mPairing->qrImage : nullptr);
    }
}

void DevicesModel::setPairingUnavailable(bool unavailable) {
    if (mPairingUnavailable != unavailable) {
        mPairingUnavailable = unavailable;
        emit pairingUnavailableChanged();
    }
}

void DevicesModel::setJustPaired(std::optional<std::string> id) {
    if (mJustPaired != id) {
        mJustPaired = std::move(id);
        emit justPairedDeviceIdChanged();
    }
}

void DevicesModel::clearJustPairedDeviceId() {
    setJustPaired(std::nullopt);
}

void DevicesModel::raisePairingGeneration() {
    ++mPairingGeneration;
    emit pairingGenerationChanged();
}

void DevicesModel::setPairingName(const std::string& name) {
    if (mPairingName != name) {
        mPairingName = name;
        emit pairingNameChanged();
    }
    queueServerCall<bool>([name](LanServerControl& server) -> QCoro::Task<bool> {
        auto sending = server.setPairingName(name);
        co_await std::move(sending);
        co_return true;
    });
}

void DevicesModel::beginPairing() {
    mPairingLoop = LoopTask([this](std::stop_token stop) { return runPairing(std::move(stop)); });
}

void DevicesModel::endPairing() {
    mPairingLoop.requestStop();
    raisePairingGeneration();
    setPairing(std::nullopt);
    setPairingUnavailable(false);
    mUnusedAccountCode.reset();
    mNoneReads = 0;
    queueServerCall<bool>([](LanServerControl& server) -> QCoro::Task<bool> {
        auto closing = server.closePairing();
        co_await std::move(closing);
        co_return true;
    });
}

QCoro::Task<void> DevicesModel::runPairing(std::stop_token stop) {
    const auto self = mLife.token();
    setJustPaired(std::nullopt);
    if (!mPairingName.empty()) {
        mPairingName.clear();
        emit pairingNameChanged();
    }
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (!self || stop.stop_requested()) {
        co_return;
    }
    auto retrying = retryServer();
    co_await std::move(retrying);
    if (!self || stop.stop_requested()) {
        co_return;
    }
    auto opening = openPairing();
    co_await std::move(opening);
    for (;;) {
        if (!self || stop.stop_requested()) {
            co_return;
        }
        auto sleeping = sleepFor(mClock, kTickInterval, this, stop);
        co_await std::move(sleeping);
        if (!self || stop.stop_requested()) {
            co_return;
        }
        auto step = mPairing ? pairingTick() : openPairing();
        co_await std::move(step);
    }
}

QCoro::Task<std::optional<std::string>> DevicesModel::accountPairingCode() {
    const auto self = mLife.token();
    if (mUnusedAccountCode && mOptions.now() - mUnusedAccountCode->minted < kCodeReuseMs) {
        // A copy: co_return of an lvalue moves from it, and the code stays for the next reuse.
        co_return std::string(mUnusedAccountCode->code);
    }
    if (mAccount == nullptr) {
        co_return std::nullopt;
    }
    auto asking =
        withTimeout(mClock, kAccountCodeLimit, this,
                    [account = mAccount](std::stop_token) { return account->startPairing(); });
    std::optional<std::optional<std::string>> answer;
    try {
        answer = co_await std::move(asking);
    } catch (...) {
        // The pair page shows the LAN code alone, as without an account.
        logCaught(kComponent, "the account gave no pairing code");
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (answer && *answer) {
        mUnusedAccountCode = UnusedCode{**answer, mOptions.now()};
        co_return **answer;
    }
    co_return std::nullopt;
}

QCoro::Task<void> DevicesModel::openPairing() {
    const auto self = mLife.token();
    if (mServer == nullptr) {
        co_return;
    }
    const int before = mPairingGeneration;
    auto asking = accountPairingCode();
    const auto code = co_await std::move(asking);
    if (!self || mPairingGeneration != before || mPairingLoop.stopRequested()) {
        co_return;
    }
    const std::string name = mPairingName;
    auto call = queueServerCall<std::optional<PairingTicket>>(
        [name, code](LanServerControl& server) { return server.openPairing(name, code); });
    if (!call) {
        co_return;
    }
    raisePairingGeneration();
    const int requested = mPairingGeneration;
    auto waiting = finished(call);
    co_await std::move(waiting);
    if (!self || mPairingGeneration != requested) {
        co_return;
    }
    std::optional<PairingTicket> ticket;
    if (call->value) {
        ticket = std::move(*call->value);
    }
    mNoneReads = 0;
    setPairingUnavailable(!ticket);
    if (!ticket) {
        setPairing(std::nullopt);
        co_return;
    }
    mUnusedAccountCode.reset();
    PairingDisplay display{ticket->link, ticket->expiresAt, ticket->onNetwork, std::nullopt};
    if (ticket->onNetwork) {
        display.qrImage = qrCodeImage(ticket->link);
    }
    setPairing(std::move(display));
}

void DevicesModel::addressesChanged() {
    if (!mPairing) {
        return;
    }
    const std::vector<std::string> addresses = mOptions.lanAddresses();
    if (!redrawForAddresses(addresses) && !mPairing->onNetwork && !addresses.empty()) {
        // A ticket made off the network names no address, so there is no code to draw again.
        [[maybe_unused]] auto opening = openPairing();
    }
}

bool DevicesModel::redrawForAddresses(const std::vector<std::string>& addresses) {
    auto decoded = PairLink::decode(mPairing->link);
    if (!std::holds_alternative<PairLink>(decoded)) {
        return false;
    }
    PairLink link = std::get<PairLink>(std::move(decoded));
    const bool allThere = std::all_of(link.hosts.begin(), link.hosts.end(), [&](const auto& h) {
        return std::find(addresses.begin(), addresses.end(), h) != addresses.end();
    });
    if (mPairing->onNetwork ? allThere : addresses.empty()) {
        return true;
    }
    PairingDisplay display{mPairing->link, mPairing->expiresAt, !addresses.empty(), std::nullopt};
    if (display.onNetwork) {
        // The same ticket: its secret, its end and the server's pin, at the addresses there are.
        link.hosts.assign(addresses.begin(),
                          addresses.begin() + std::min(addresses.size(), PairLink::kMaxHosts));
        display.link = link.encode();
        display.qrImage = qrCodeImage(display.link);
    }
    // Off the network the link stays as it was, so the code can come back for this ticket.
    setPairing(std::move(display));
    return true;
}

QCoro::Task<void> DevicesModel::pairingTick() {
    const auto self = mLife.token();
    if (!mPairing) {
        co_return;
    }
    const bool expired = mOptions.now() >= mPairing->expiresAt;
    if (!expired && !mPairing->onNetwork) {
        // Back on a network, a ticket whose code went away comes back as it was.
        (void)redrawForAddresses(mOptions.lanAddresses());
    }
    const bool replace = expired || (!mPairing->onNetwork && !mOptions.lanAddresses().empty()) ||
                         (mPairing->onNetwork && !mPairing->qrImage);
    if (replace) {
        auto opening = openPairing();
        co_await std::move(opening);
        co_return;
    }
    auto call = queueServerCall<PairingStatus>(
        [](LanServerControl& server) { return server.pairingStatus(); });
    if (!call) {
        co_return;
    }
    const int asked = mPairingGeneration;
    auto waiting = finished(call);
    co_await std::move(waiting);
    if (!self || mPairingGeneration != asked || !mPairing || !call->value) {
        co_return;
    }
    switch (call->value->kind) {
    case PairingStatus::Kind::Open:
        mNoneReads = 0;
        break;
    case PairingStatus::Kind::Paired:
        mNoneReads = 0;
        setJustPaired(call->value->deviceId);
        break;
    case PairingStatus::Kind::Expired: {
        auto opening = openPairing();
        co_await std::move(opening);
        break;
    }
    case PairingStatus::Kind::None:
        if (++mNoneReads >= 2) {
            auto opening = openPairing();
            co_await std::move(opening);
        }
        break;
    }
}

// Per-device operations.

QCoro::Task<void> DevicesModel::writePermission(std::string id, KeyPermission permission, bool on) {
    const auto self = mLife.token();
    const auto entry = mAccess.find(id);
    if (entry == mAccess.end() || !entry->second.isKeyed()) {
        co_return;
    }
    KeyPermissions permissions = entry->second.permissions();
    if (on) {
        permissions.insert(permission);
    } else {
        permissions.erase(permission);
    }
    auto writing = mWorker.call([db = mDb, id, permissions] {
        db->open();
        if (db->devices) {
            try {
                db->devices->setDevicePermissions(id, permissions);
            } catch (...) {
                // The refresh below shows the rights as they are stored.
                logCaught(kComponent, "storing the rights of device " + id + " failed");
            }
        }
    });
    co_await std::move(writing);
    if (self) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    }
}

QCoro::Task<void> DevicesModel::setCanEdit(std::string id, bool on) {
    return writePermission(std::move(id), KeyPermission::Edits, on);
}

QCoro::Task<void> DevicesModel::setCanChoose(std::string id, bool on) {
    return writePermission(std::move(id), KeyPermission::Choose, on);
}

QCoro::Task<void> DevicesModel::removeDevice(std::string id) {
    const auto self = mLife.token();
    auto removing = mWorker.call([db = mDb, id] {
        db->open();
        if (db->devices) {
            try {
                db->devices->deleteDevice(id);
            } catch (...) {
                // The refresh below keeps the device on the list.
                logCaught(kComponent, "removing device " + id + " failed");
            }
        }
    });
    co_await std::move(removing);
    if (self) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    }
}

QCoro::Task<void> DevicesModel::renameDevice(std::string id, std::string name) {
    const auto self = mLife.token();
    const std::string newName = trimmed(name);
    if (newName.empty()) {
        co_return;
    }
    if (mServer != nullptr) {
        auto renaming = mServer->renameDevice(id, newName);
        try {
            co_await std::move(renaming);
        } catch (...) {
            // The refresh below shows the name as it is stored.
            logCaught(kComponent, "renaming device " + id + " failed");
        }
    } else {
        auto renaming = mWorker.call([db = mDb, id, newName] {
            db->open();
            if (db->devices) {
                try {
                    db->devices->renameDevice(id, newName);
                } catch (...) {
                    // The refresh below shows the name as it is stored.
                    logCaught(kComponent, "renaming device " + id + " failed");
                }
            }
        });
        co_await std::move(renaming);
    }
    if (self) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    }
}

QCoro::Task<std::optional<DevicesModel::Settings>> DevicesModel::loadSettings(std::string id) {
    auto reading = mWorker.call([db = mDb, id]() -> std::optional<Settings> {
        db->open();
        if (!db->deviceReads) {
            return std::nullopt;
        }
        try {
            Settings settings;
            settings.configs = db->deviceReads->syncConfigRows(id);
            settings.conversion = db->deviceReads->conversion(id);
            return settings;
        } catch (...) {
            // Answered as no settings: the page keeps the values it shows.
            logCaught(kComponent, "reading the settings of device " + id + " failed");
            return std::nullopt;
        }
    });
    try {
        co_return co_await std::move(reading);
    } catch (...) {
        logCaught(kComponent, "reading the settings of device " + id + " failed");
        co_return std::nullopt;
    }
}

QCoro::Task<bool> DevicesModel::saveSettings(std::vector<LibraryEdit::Change> changes) {
    const auto self = mLife.token();
    if (changes.empty()) {
        co_return true;
    }
    std::vector<LibraryEdit> edits;
    try {
        edits = stampLocalEdits(std::move(changes), mOptions.now());
    } catch (...) {
        logCaught(kComponent, "the sync settings cannot be made into edits");
        co_return false;
    }
    // The worker runs jobs in call order: an earlier save is applied first.
    auto writing = mWorker.call([db = mDb, edits = std::move(edits), now = mOptions.now] {
        db->open();
        if (!db->edits) {
            return false;
        }
        const auto decisions = db->edits->applyEdits(edits, now());
        // A dropped or superseded edit leaves the store other than the page asked.
        return decisions.size() == edits.size() &&
               std::all_of(decisions.begin(), decisions.end(), [](const auto& entry) {
                   return entry.second == LibraryEditMerge::Decision::Apply;
               });
    });
    bool applied = false;
    try {
        applied = co_await std::move(writing);
    } catch (...) {
        // Answered as not applied: the page reads back what is stored.
        logCaught(kComponent, "saving the sync settings failed");
    }
    if (!self) {
        co_return applied;
    }
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (self && onEditsApplied) {
        onEditsApplied();
    }
    co_return applied;
}

void DevicesModel::bumpSettingsRevision() {
    ++mSettingsRevision;
    emit settingsRevisionChanged();
}

int DevicesModel::panelStateValue() const {
    return static_cast<int>(devicesPanelState(mServerState, mPairing.has_value(),
                                              pairingOnNetwork(), mPairingUnavailable));
}

QString DevicesModel::panelStatus() const {
    const auto state = static_cast<DevicesPanelState>(panelStateValue());
    // While a press of Try Again runs its start, what the panel said stays: the button says
    // that it is starting, and a line that changed above it would move it from under the
    // pointer.
    if (state == DevicesPanelState::Starting && mRetryPressed) {
        return mStatusAtPress;
    }
    if (state == DevicesPanelState::NotRunning && !mServerStartFailure.empty()) {
        return QString::fromStdString(mServerStartFailure);
    }
    return devicesPanelStatus(state);
}

QString DevicesModel::retryNote() const {
    return showsServerRetry() ? triedAgainNote(mFailedRetries) : QString();
}

void DevicesModel::setScopeLibrary(std::shared_ptr<const ScopeLibrary> library) {
    mScopeLibrary = library ? std::move(library) : std::make_shared<const ScopeLibrary>();
    emit scopeLibraryChanged();
}

} // namespace vorrata
