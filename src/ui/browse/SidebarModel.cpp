/*
 * Turns playlists and device records into the row maps and id lists the sidebar view binds to.
 * Each list has one rebuild function that reads its source, lets an order store merge in the saved
 * order, replaces the cached rows and ids together and then emits one signal. Setters, drops and
 * playlist order changes end in those rebuilds, so the getters only hand back cached values. A
 * model either borrows its order store and device source or owns a private set over the standard
 * defaults file.
 */
#include "ui/browse/SidebarModel.h"

#include "base/UserDefaults.h"
#include "ui/browse/KeyringNote.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/kit/SidebarOrder.h"

#include <QVariantMap>

namespace vorrata {

namespace {

// Devices named by the view (the gallery and the view tests), arranged by an order store of
// their own the way the devices model arranges the paired ones.
class ListedDevices final : public SidebarDeviceSource {
public:
    // The pin test is false for each id, so a device that was never arranged lists after the saved
    // ones.
    explicit ListedDevices(UserDefaults& defaults)
        : mOrder(SidebarOrderStore::kDeviceKey, defaults,
                 [](const std::string&) { return false; }) {}
    [[nodiscard]] std::vector<DeviceRecord> readDevices() const override { return devices; }
    [[nodiscard]] SidebarOrderStore* order() const override { return &mOrder; }
    [[nodiscard]] std::unordered_map<std::string, Access> access() const override { return {}; }
    [[nodiscard]] ServerState serverState() const override { return ServerState::Running; }
    void moveDevice(const std::string& id, long long index) override {
        // The user drags within the displayed list, so the ids are collected in display order, not
        // in the order of `devices`.
        std::vector<std::string> ids;
        for (const auto& device : mOrder.ordered(
                 devices, [](const DeviceRecord& d) -> const std::string& { return d.id; })) {
            ids.push_back(device.id);
        }
        // An empty result leaves the saved order as it was.
        if (auto moved = SidebarOrder::move(id, std::move(ids), index)) {
            mOrder.setSavedOrder(std::move(*moved));
        }
    }

    std::vector<DeviceRecord> devices;

private:
    // Mutable because the const order() hands out a non-const pointer to it.
    mutable SidebarOrderStore mOrder;
};

} // namespace

// Both stores keep a reference to `defaults`, so it must stay the first member: built before them
// and destroyed after them.
struct SidebarModel::Owned {
    UserDefaults defaults{UserDefaults::standardFile()};
    std::unique_ptr<SidebarOrderStore> order{SidebarOrderStore::makePlaylistStore(defaults)};
    ListedDevices devices{defaults};
};

SidebarModel::SidebarModel(QObject* parent) : SidebarModel(std::make_unique<Owned>(), parent) {}

SidebarModel::SidebarModel(std::unique_ptr<Owned> owned, QObject* parent)
    : SidebarModel(*owned->order, owned->devices, parent) {
    // Only the pointer moves; the Owned object keeps its address, so the references bound by the
    // delegated constructor stay valid. mOwned is also the first member declared, so it outlives
    // mDrag, which points at the store.
    mOwned = std::move(owned);
}

// Defined here because unique_ptr needs the complete Owned type to delete it.
SidebarModel::~SidebarModel() = default;

void SidebarModel::setPlaylistNames(const QVariantList& playlists) {
    std::vector<Playlist> values;
    for (const QVariant& item : playlists) {
        const QVariantMap map = item.toMap();
        Playlist playlist{};
        playlist.id = map.value(QStringLiteral("id")).toString().toStdString();
        playlist.name = map.value(QStringLiteral("name")).toString().toStdString();
        values.push_back(std::move(playlist));
    }
    setPlaylists(std::move(values));
}

void SidebarModel::setDeviceNames(const QVariantList& devices) {
    if (!mOwned) {
        return;
    }
    mOwned->devices.devices.clear();
    for (const QVariant& item : devices) {
        const QVariantMap map = item.toMap();
        DeviceRecord device;
        device.id = map.value(QStringLiteral("id")).toString().toStdString();
        device.name = map.value(QStringLiteral("name")).toString().toStdString();
        mOwned->devices.devices.push_back(std::move(device));
    }
    // ListedDevices does not announce changes, so the rows are rebuilt by hand.
    rebuildDevices();
}

SidebarModel::SidebarModel(SidebarOrderStore& playlistOrder, SidebarDeviceSource& devices,
                           QObject* parent)
    : QObject(parent), mPlaylistOrder(playlistOrder), mDevices(devices) {
    mDrag.setPlaylistOrder(&mPlaylistOrder);
    // The device store's savedOrderChanged is not connected here, unlike the playlist store's
    // below, so a move must rebuild the rows itself.
    mDrag.moveDevice = [this](const std::string& id, long long index) {
        mDevices.moveDevice(id, index);
        rebuildDevices();
    };
    connect(&mPlaylistOrder, &SidebarOrderStore::savedOrderChanged, this,
            &SidebarModel::rebuildPlaylists);
    rebuildDevices();
}

void SidebarModel::setPlaylists(std::vector<Playlist> playlists) {
    mPlaylists = std::move(playlists);
    rebuildPlaylists();
}

void SidebarModel::refreshDevices() {
    rebuildDevices();
}

void SidebarModel::rebuildPlaylists() {
    const auto ordered = mPlaylistOrder.ordered(
        mPlaylists, [](const Playlist& playlist) -> const std::string& { return playlist.id; });
    QVariantList rows;
    QStringList ids;
    rows.reserve(static_cast<qsizetype>(ordered.size()));
    ids.reserve(static_cast<qsizetype>(ordered.size()));
    for (const Playlist& playlist : ordered) {
        const QString id = QString::fromStdString(playlist.id);
        rows.push_back(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), QString::fromStdString(playlist.name)},
            {QStringLiteral("system"), SidebarPlaylistEditor::isSystemPlaylist(playlist.id)}});
        ids.push_back(id);
    }
    mPlaylistRows = std::move(rows);
    mPlaylistIds = std::move(ids);
    emit playlistRowsChanged();
}

void SidebarModel::rebuildDevices() {
    auto devices = mDevices.readDevices();
    // A source without an order store keeps the order it was read in.
    if (const SidebarOrderStore* order = mDevices.order()) {
        devices = order->ordered(
            devices, [](const DeviceRecord& device) -> const std::string& { return device.id; });
    }
    const auto access = mDevices.access();
    QVariantList rows;
    QStringList ids;
    for (const DeviceRecord& device : devices) {
        const auto found = access.find(device.id);
        // A device missing from the access map gets no note; only an explicit NotPaired does.
        const bool notPaired =
            found != access.end() && found->second == SidebarDeviceSource::Access::NotPaired;
        const QString id = QString::fromStdString(device.id);
        rows.push_back(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("name"), QString::fromStdString(device.name)},
                                   {QStringLiteral("notPaired"), notPaired}});
        ids.push_back(id);
    }
    // Rows, ids and note share the devicesChanged signal, so all three are replaced before it is
    // emitted; a handler then never sees new rows beside old ids.
    mDeviceRows = std::move(rows);
    mDeviceIds = std::move(ids);
    mKeychainNote = keyringNote(mDevices.serverState());
    emit devicesChanged();
}

} // namespace vorrata
