/*
 * Puts the device screens into a chosen state for a screenshot. For the add-a-device panel,
 * makeShotServer checks a mode name and builds a ShotServer, whose coroutines branch on that name;
 * shotAddresses and settlePairing take the same name and must be given the same one to agree with
 * the server. For an open device page, stageDevicePage finds it by object name and sets its
 * model's properties. Both waiting and staging work on live items, so they belong on the GUI
 * thread.
 */
#include "ShotDevices.h"

#include "server/LibraryServer.h"
#include "server/PairLink.h"
#include "server/PairingDesk.h"
#include "ui/devices/DevicesModel.h"
#include "ui/devices/DevicesPanelState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorotimer.h>

#include <array>
#include <chrono>
#include <optional>

namespace vorrata::shot {

namespace {

// Never ends while the shot runs.
QCoro::Task<void> heldForADay() {
    co_await QCoro::sleepFor(std::chrono::hours(24));
}

class ShotServer final : public LanServerControl {
public:
    explicit ShotServer(std::string mode) : mMode(std::move(mode)) {}

    // The port is ignored and nothing is bound. In every mode but "starting" the start completes
    // without suspending.
    QCoro::Task<void> start(uint16_t) override {
        if (mMode == "starting") {
            auto held = heldForADay();
            co_await std::move(held);
        }
    }

    // The two held or empty modes leave early; the other three reach the ticket. "code" has no
    // branch of its own: it gets the host name "studio", one address and a true last ticket value.
    QCoro::Task<std::optional<PairingTicket>> openPairing(std::string,
                                                          std::optional<std::string>) override {
        if (mMode == "waiting") {
            auto held = heldForADay();
            co_await std::move(held);
        }
        if (mMode == "no-ticket") {
            co_return std::nullopt;
        }
        // Made-up values in the real link's form; nothing listens to them. A long host name
        // makes a link too long for any code.
        PairLink link{"00000000-0000-4000-8000-000000000000",
                      mMode == "long-link" ? std::string(2400, 'x') : std::string("studio"),
                      {},
                      8384,
                      std::string(43, 'F'),
                      std::string(43, 'S'),
                      std::nullopt};
        // "offline" leaves the host list empty, in step with shotAddresses, which returns no
        // address for that mode.
        if (mMode != "offline") {
            link.hosts.emplace_back("192.0.2.10");
        }
        // The ticket's time is in milliseconds since the epoch, and 300000 puts it five minutes
        // ahead of now.
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        co_return PairingTicket{link.encode(), now + 300000, mMode != "offline"};
    }

    QCoro::Task<void> setPairingName(std::string) override { co_return; }
    QCoro::Task<void> closePairing() override { co_return; }
    // The answer is the same at every call, so polling never reports progress and the panel is not
    // moved on from this side.
    QCoro::Task<PairingStatus> pairingStatus() override {
        co_return PairingStatus{PairingStatus::Kind::Open, 0, {}};
    }
    QCoro::Task<void> renameDevice(std::string, std::string) override { co_return; }

private:
    std::string mMode;
};

// The names makeShotServer accepts. A new mode has to be added here as well as in ShotServer, or
// it is refused before a server is made.
constexpr std::array<const char*, 6> kModes{"starting", "waiting", "no-ticket",
                                             "offline",  "long-link", "code"};

} // namespace

// Depth first, starting with `item` itself, and it stops at the first match, so a page nested
// inside another of the same name is not reached. `item` must not be null.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

void settlePairing(DevicesModel& devices, const std::string& mode) {
    if (mode == "starting" || mode == "waiting") {
        return;
    }
    // The time limit passes without a message: the caller goes on with whatever the panel shows by
    // then.
    QElapsedTimer waited;
    waited.start();
    // A real server's first start makes its key in the keyring: slow on a busy machine.
    while (devices.property("panelState").toInt() == static_cast<int>(DevicesPanelState::Nothing) &&
           waited.elapsed() < 30000) {
        // The panel's state changes through events, so a loop that did not process them would hold
        // the thread and wait out the full limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

std::unique_ptr<LanServerControl> makeShotServer(const std::string& mode, std::string& problem) {
    for (const char* known : kModes) {
        if (mode == known) {
            return std::make_unique<ShotServer>(mode);
        }
    }
    problem = "unknown fake server " + mode;
    return nullptr;
}

std::function<std::vector<std::string>()> shotAddresses(const std::string& mode) {
    if (mode == "offline") {
        return [] { return std::vector<std::string>(); };
    }
    return [] { return std::vector<std::string>{"192.0.2.10"}; };
}

bool stageDevicePage(QQuickWindow& window, const std::string& tab, const std::string& search,
                     const std::string& dialog, std::string& problem) {
    QQuickItem* page = findItem(window.contentItem(), QStringLiteral("DeviceSettingsScreen"));
    if (page == nullptr) {
        problem = "no device page is shown";
        return false;
    }
    auto* model = page->property("model").value<QObject*>();
    if (!tab.empty() && model != nullptr) {
        // The order is the tab index: "albums" and "2" both give 2, while "7" matches nothing,
        // leaves -1 and is refused.
        static constexpr std::array<const char*, 4> kTabs{"playlists", "artists", "albums",
                                                          "songs"};
        int index = -1;
        for (size_t i = 0; i < kTabs.size(); ++i) {
            if (tab == kTabs[i] || tab == std::to_string(i)) {
                index = static_cast<int>(i);
            }
        }
        if (index < 0) {
            problem = "unknown tab " + tab;
            return false;
        }
        model->setProperty("activeTab", index);
    }
    if (!search.empty() && model != nullptr) {
        // Set after the tab, so the text goes to the tab just chosen.
        model->setProperty("search", QString::fromStdString(search));
    }
    if (dialog == "remove") {
        // The popup is reached as a plain QObject, so open is called by name; invokeMethod returns
        // false when there is no such method.
        auto* popup = page->property("removeDialog").value<QObject*>();
        if (popup == nullptr || !QMetaObject::invokeMethod(popup, "open")) {
            problem = "the remove question did not open";
            return false;
        }
    } else if (!dialog.empty()) {
        problem = "unknown dialog " + dialog;
        return false;
    }
    return true;
}

} // namespace vorrata::shot
