/*
 * Keeps the state of one device's settings page: the picks of each tab, the conversion choice, the
 * name draft and the filtered rows. open switches the device and load fills the picks through
 * DevicesModel. Changes to picks and conversion go into the members first, are signalled to the
 * view and are then saved by a detached coroutine; a save that is not applied loads the stored
 * values again. A load can outlast the page or see it move to another device, so it takes a life
 * token, the id and a generation before it waits and checks them afterwards.
 */
#include "ui/devices/DeviceSettingsModel.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/DeviceSyncSummary.h"
#include "ui/devices/DevicesModel.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vorrata {

namespace {

// Indexed by the value of ScopeTab, so the order must follow the enum.
constexpr std::array<const char*, kScopeTabCount> kTabNouns{"playlists", "artists", "albums",
                                                            "songs"};

std::string trimmedText(std::string_view text) {
    return std::string(trimWhiteSpace(text));
}

// The kind each tab's picks are saved as, read by currentPicks. Each entry names its tab, so the
// order here does not matter.
constexpr std::array<std::pair<ScopeTab, LibraryEdit::TargetKind>, kScopeTabCount> kKinds{{
    {ScopeTab::Playlists, LibraryEdit::TargetKind::Playlist},
    {ScopeTab::Artists, LibraryEdit::TargetKind::Artist},
    {ScopeTab::Albums, LibraryEdit::TargetKind::Album},
    {ScopeTab::Songs, LibraryEdit::TargetKind::Song},
}};

// The same tabs in terms of stored sync rows: load sorts rows into tabs by it and summaryLine
// builds rows from it. The whole library has no entry because it is a flag beside the tabs.
constexpr std::array<std::pair<ScopeTab, SyncTargetType>, kScopeTabCount> kRowTypes{{
    {ScopeTab::Playlists, SyncTargetType::Playlist},
    {ScopeTab::Artists, SyncTargetType::Artist},
    {ScopeTab::Albums, SyncTargetType::Album},
    {ScopeTab::Songs, SyncTargetType::Song},
}};

} // namespace

// ScopeRowsModel

int ScopeRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

QVariant ScopeRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    // A null pick marks the divider, which has no id, name or detail and is never ticked.
    const ScopePick* pick = mRows[row].pick;
    switch (role) {
    case DividerRole:
        return pick == nullptr;
    case TickedRole:
        return static_cast<bool>(mTicked[row]);
    case IdRole:
        return pick ? QString::fromStdString(pick->id) : QString();
    case NameRole:
        return pick ? QString::fromStdString(pick->name) : QString();
    case DetailRole:
        // Shown only when it holds more than blanks; untrimmed when shown.
        return pick && !trimmedText(pick->detail).empty() ? QString::fromStdString(pick->detail)
                                                          : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ScopeRowsModel::roleNames() const {
    return {{IdRole, "pickId"},
            {NameRole, "name"},
            {DetailRole, "detail"},
            {TickedRole, "ticked"},
            {DividerRole, "divider"}};
}

void ScopeRowsModel::reset(std::shared_ptr<const ScopeLibrary> library, std::vector<ScopeRow> rows,
                           const std::unordered_set<std::string>& ticked) {
    // Compared before the rows are replaced; the signal waits until the reset has ended, so a
    // listener reads the new count.
    const bool countChanges = rows.size() != mRows.size();
    beginResetModel();
    // Held together with the rows because they point to picks by raw pointer. Both change inside
    // the reset, so a view does not read one without the other.
    mLibrary = std::move(library);
    mRows = std::move(rows);
    mTicked.assign(mRows.size(), false);
    for (size_t i = 0; i < mRows.size(); ++i) {
        mTicked[i] = mRows[i].pick != nullptr && ticked.count(mRows[i].pick->id) != 0;
    }
    endResetModel();
    if (countChanges) {
        emit countChanged();
    }
}

// DeviceSettingsModel

DeviceSettingsModel::DeviceSettingsModel(QObject* parent) : QObject(parent) {
    // No DevicesModel is set yet, so this fills the rows from an empty library.
    refreshRows();
}

DeviceSettingsModel::~DeviceSettingsModel() {
    // A load or save that resumes after this finds its token ended and leaves the members alone.
    mLife.end();
}

DevicesModel* DeviceSettingsModel::devices() const {
    return mDevices.data();
}

QObject* DeviceSettingsModel::devicesObject() const {
    return mDevices.data();
}

void DeviceSettingsModel::setDevicesObject(QObject* devices) {
    // An object of another type casts to null and so clears the devices.
    setDevices(qobject_cast<DevicesModel*>(devices));
}

void DeviceSettingsModel::setDevices(DevicesModel* devices) {
    if (mDevices == devices) {
        return;
    }
    if (mDevices) {
        // Without this the former model's signals would go on refreshing the page.
        disconnect(mDevices, nullptr, this, nullptr);
    }
    mDevices = devices;
    if (devices != nullptr) {
        connect(devices, &DevicesModel::devicesChanged, this,
                &DeviceSettingsModel::deviceListChanged);
        // Loads without reopening, so a name being typed survives a change of the stored settings.
        connect(devices, &DevicesModel::settingsRevisionChanged, this, [this] { detach(load()); });
        connect(devices, &DevicesModel::scopeLibraryChanged, this,
                &DeviceSettingsModel::refreshRows);
    }
    emit devicesChanged();
    emit deviceChanged();
    refreshRows();
    if (!mDeviceId.empty() && devices != nullptr) {
        // The draft was seeded without the device list: there is nothing typed to keep.
        mNameDraftDeviceId.clear();
        // open starts with commitRename, which returns at once for an empty draft id. With the id
        // left in place, the fallback name "Device" could be sent as a rename.
        detach(open(mDeviceId));
    }
}

void DeviceSettingsModel::setDeviceIdText(const QString& id) {
    const std::string text = id.toStdString();
    // An empty draft id means no draft has been seeded for a device, so the call goes through even
    // when the id is the same.
    if (text == mDeviceId && !mNameDraftDeviceId.empty()) {
        return;
    }
    // A QCoro task starts running at once, so the new id and name are in place when this returns;
    // only the loaded values may come later.
    detach(open(text));
}

QCoro::Task<void> DeviceSettingsModel::open(std::string deviceId) {
    // The draft typed for the device shown until now is stored for that device first.
    commitRename();
    const bool changed = deviceId != mDeviceId;
    mDeviceId = std::move(deviceId);
    // Also raised when the same device is opened again: an earlier load for it would pass the id
    // check, and this is what makes it drop its result.
    ++mOpenGeneration;
    if (changed) {
        emit deviceIdChanged();
    }
    emit deviceChanged();
    // The last name seen in the device list. deviceListChanged compares against it to tell a
    // rename from other changes of the list.
    mShownName = deviceName();
    mNameDraft = mShownName;
    mNameDraftDeviceId = mDeviceId;
    emit nameDraftChanged();
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> DeviceSettingsModel::load() {
    const auto self = mLife.token();
    QPointer<DevicesModel> devices = mDevices;
    // With nothing to read from, the page keeps the values it has.
    if (!devices || mDeviceId.empty()) {
        co_return;
    }
    // Both are copied before the wait, since the members may belong to another device by the time
    // it ends.
    const std::string id = mDeviceId;
    const uint64_t generation = mOpenGeneration;
    auto reading = devices->loadSettings(id);
    const auto settings = co_await std::move(reading);
    // A page that went to another device in the meantime keeps that device's values.
    if (!self || !settings || generation != mOpenGeneration || id != mDeviceId) {
        co_return;
    }
    const auto& rows = settings->configs;
    mWholeLibrary = std::any_of(rows.begin(), rows.end(), [](const SyncConfigRow& row) {
        return row.syncType == SyncTargetType::FullLibrary;
    });
    // Each tab is cleared and refilled, so a pick no longer stored disappears. A FullLibrary row
    // matches no tab and only sets the flag above.
    for (const auto& [tab, type] : kRowTypes) {
        auto& ids = mSelected[static_cast<size_t>(tab)];
        ids.clear();
        for (const auto& row : rows) {
            if (row.syncType == type) {
                ids.insert(row.targetId);
            }
        }
    }
    // The baseline saveScope compares with, so the next save sends only what changed after this
    // load.
    mLoadedPicks = currentPicks();
    mConvertEnabled = settings->conversion.enabled;
    mBitrate = settings->conversion.bitrate;
    emit picksChanged();
    refreshRows();
}

// Collects every tab's picks, not just the active one's, and keeps them even while the whole
// library is on.
SyncSettingsDiff::Picks DeviceSettingsModel::currentPicks() const {
    SyncSettingsDiff::Picks picks;
    picks.wholeLibrary = mWholeLibrary;
    for (const auto& [tab, kind] : kKinds) {
        for (const auto& id : mSelected[static_cast<size_t>(tab)]) {
            picks.targets.insert(SyncSettingsDiff::Target{kind, id});
        }
    }
    return picks;
}

QCoro::Task<void> DeviceSettingsModel::saveScope() {
    const auto current = currentPicks();
    // After ticking B and then C quickly, the second call compares with a baseline that already
    // holds B and finds only C new.
    auto changes = SyncSettingsDiff::edits(mDeviceId, mLoadedPicks, current);
    // Moved on before the write, so two quick changes send lists that do not overlap.
    mLoadedPicks = current;
    auto saving = save(std::move(changes));
    co_await std::move(saving);
}

QCoro::Task<void> DeviceSettingsModel::saveConversion() {
    // Both values go out each time, with no comparison against what is stored; the bitrate is sent
    // even with conversion off.
    LibraryEdit::SetConversion conversion;
    conversion.device = mDeviceId;
    conversion.convertLossless = mConvertEnabled;
    conversion.bitrate = mBitrate;
    auto saving = save({LibraryEdit::Change{conversion}});
    co_await std::move(saving);
}

QCoro::Task<void> DeviceSettingsModel::save(std::vector<LibraryEdit::Change> changes) {
    const auto self = mLife.token();
    QPointer<DevicesModel> devices = mDevices;
    if (!devices) {
        co_return;
    }
    auto saving = devices->saveSettings(std::move(changes));
    const bool applied = co_await std::move(saving);
    // What is on screen was not stored: show what is.
    if (!applied && self) {
        auto loading = load();
        co_await std::move(loading);
    }
}

void DeviceSettingsModel::commitRename() {
    // The id the draft was seeded for, which open replaces only after this has run, so a draft
    // cannot be stored under the next device's name.
    const std::string id = mNameDraftDeviceId;
    if (id.empty()) {
        return;
    }
    std::string current;
    if (mDevices) {
        for (const auto& device : mDevices->readDevices()) {
            if (device.id == id) {
                current = device.name;
                break;
            }
        }
    }
    std::string trimmed = trimmedText(mNameDraft);
    // A blank draft is not a rename: the field goes back to the name in the list, or to empty text
    // if the device is not there.
    if (trimmed.empty()) {
        setNameDraft(current);
        return;
    }
    // The trimmed text is shown even when nothing is sent: " Kitchen " for a device called Kitchen
    // becomes "Kitchen" and stops at the next check.
    setNameDraft(trimmed);
    if (trimmed == current || !mDevices) {
        return;
    }
    detach(mDevices->renameDevice(id, std::move(trimmed)));
}

std::string DeviceSettingsModel::deviceName() const {
    if (mDevices) {
        for (const auto& device : mDevices->orderedDevices()) {
            if (device.id == mDeviceId) {
                return device.name;
            }
        }
    }
    // Also the answer when the list is there but does not hold this device.
    return "Device";
}

std::string DeviceSettingsModel::summaryLine() const {
    std::vector<SyncConfigRow> rows;
    // The whole library stands in for the picks in the text, though they stay selected underneath.
    if (mWholeLibrary) {
        rows.push_back(SyncConfigRow{mDeviceId, SyncTargetType::FullLibrary, {}});
    } else {
        for (const auto& [tab, type] : kRowTypes) {
            for (const auto& id : mSelected[static_cast<size_t>(tab)]) {
                rows.push_back(SyncConfigRow{mDeviceId, type, id});
            }
        }
    }
    std::string line = DeviceSyncSummary::text(rows) + " - ";
    // With mBitrate at 256 the line ends in "256 AAC"; without conversion it ends in "Original".
    line += mConvertEnabled ? std::to_string(mBitrate) + " AAC" : std::string("Original");
    return line;
}

bool DeviceSettingsModel::hasAccess() const {
    return mDevices && mDevices->deviceAccess().count(mDeviceId) != 0;
}

bool DeviceSettingsModel::notPaired() const {
    if (!mDevices) {
        return false;
    }
    const auto found = mDevices->deviceAccess().find(mDeviceId);
    // True only for a device that has an access entry which is not keyed. A device with no entry
    // is false both here and in hasAccess.
    return found != mDevices->deviceAccess().end() && !found->second.isKeyed();
}

bool DeviceSettingsModel::canEdit() const {
    if (!mDevices) {
        return false;
    }
    const auto found = mDevices->deviceAccess().find(mDeviceId);
    // The entry must be found before its permissions are read; a device without one cannot edit.
    return found != mDevices->deviceAccess().end() &&
           found->second.permissions().count(KeyPermission::Edits) != 0;
}

bool DeviceSettingsModel::canChoose() const {
    if (!mDevices) {
        return false;
    }
    const auto found = mDevices->deviceAccess().find(mDeviceId);
    return found != mDevices->deviceAccess().end() &&
           found->second.permissions().count(KeyPermission::Choose) != 0;
}

QVariantList DeviceSettingsModel::bitrateOptions() {
    QVariantList options;
    for (const int rate : kBitrates) {
        options.push_back(rate);
    }
    return options;
}

QVariantList DeviceSettingsModel::tabCounts() const {
    QVariantList counts;
    for (const auto& ids : mSelected) {
        counts.push_back(static_cast<int>(ids.size()));
    }
    return counts;
}

void DeviceSettingsModel::setActiveTabValue(int tab) {
    // A number outside the tabs is ignored, because the active tab indexes the arrays elsewhere
    // without a check.
    if (tab >= 0 && tab < kScopeTabCount) {
        setActiveTab(static_cast<ScopeTab>(tab));
    }
}

void DeviceSettingsModel::setActiveTab(ScopeTab tab) {
    if (tab == mActiveTab) {
        return;
    }
    mActiveTab = tab;
    emit activeTabChanged();
    // Each tab keeps its own search and picks, so the rows are built again from those of the new
    // tab.
    refreshRows();
}

QString DeviceSettingsModel::searchText() const {
    return QString::fromStdString(mSearch[static_cast<size_t>(mActiveTab)]);
}

void DeviceSettingsModel::setSearch(ScopeTab tab, const std::string& text) {
    auto& stored = mSearch[static_cast<size_t>(tab)];
    if (stored == text) {
        return;
    }
    stored = text;
    if (tab == mActiveTab) {
        // searchText reads the active tab, so a new search goes out on the tab's signal. A search
        // set for a hidden tab is only stored, and applies once that tab is opened.
        emit activeTabChanged();
        refreshRows();
    }
}

QString DeviceSettingsModel::searchPlaceholder() const {
    return QStringLiteral("Search %1...")
        .arg(QString::fromLatin1(kTabNouns[static_cast<size_t>(mActiveTab)]));
}

QString DeviceSettingsModel::emptyText() const {
    if (mRows.rowCount() > 0) {
        return {};
    }
    const auto tab = static_cast<size_t>(mActiveTab);
    // Looks at the unfiltered tab: if it holds entries while no rows show, the search hid them.
    // The null test comes first because the library is reached through mDevices.
    const bool libraryEmpty = !mDevices || mDevices->scopeLibrary()->tabs[tab].empty();
    if (libraryEmpty) {
        return QStringLiteral("No %1 in your library").arg(QString::fromLatin1(kTabNouns[tab]));
    }
    return QStringLiteral("No matches");
}

void DeviceSettingsModel::refreshRows() {
    const auto tab = static_cast<size_t>(mActiveTab);
    // An empty library stands in when there are no devices, so the tab lookup below needs no null
    // case.
    auto library = mDevices ? mDevices->scopeLibrary() : std::make_shared<const ScopeLibrary>();
    auto rows = scopeRows(library->tabs[tab], mSearch[tab], mSelected[tab]);
    mRows.reset(std::move(library), std::move(rows), mSelected[tab]);
    emit rowsChanged();
}

void DeviceSettingsModel::setWholeLibrary(bool on) {
    // The tabs' picks are left alone, so they are still there when the flag goes off.
    mWholeLibrary = on;
    emit picksChanged();
    detach(saveScope());
}

void DeviceSettingsModel::togglePick(const QString& id) {
    auto& ids = mSelected[static_cast<size_t>(mActiveTab)];
    const std::string text = id.toStdString();
    // The erase doubles as the test: 0 removed means the id was not picked, so it is added.
    if (ids.erase(text) == 0) {
        ids.insert(text);
    }
    emit picksChanged();
    refreshRows();
    // Comes after the selection has changed, because saveScope reads the members for its
    // comparison.
    detach(saveScope());
}

void DeviceSettingsModel::setConvert(bool on) {
    mConvertEnabled = on;
    emit picksChanged();
    detach(saveConversion());
}

void DeviceSettingsModel::chooseBitrate(int bitrate) {
    // Pressed again, the chip sends the same values again.
    mBitrate = bitrate;
    emit picksChanged();
    detach(saveConversion());
}

void DeviceSettingsModel::setCanEdit(bool on) {
    if (mDevices) {
        // No member changes here: canEdit reads the access entry in DevicesModel, so its answer
        // changes only when that entry does.
        detach(mDevices->setCanEdit(mDeviceId, on));
    }
}

void DeviceSettingsModel::setCanChoose(bool on) {
    if (mDevices) {
        detach(mDevices->setCanChoose(mDeviceId, on));
    }
}

void DeviceSettingsModel::removeDevice() {
    if (!mDevices) {
        return;
    }
    // The values are passed as parameters, not captured: parameters are kept in the coroutine's
    // own frame, while captures would be destroyed with the temporary lambda as soon as the task
    // first waits.
    detach([](QPointer<DevicesModel> devices, std::string id,
              QPointer<DeviceSettingsModel> page) -> QCoro::Task<void> {
        auto removing = devices->removeDevice(std::move(id));
        co_await std::move(removing);
        // The page may have been destroyed during the removal, so it is held by QPointer and
        // tested before the signal.
        if (page) {
            emit page->leave();
        }
    }(mDevices, mDeviceId, QPointer<DeviceSettingsModel>(this)));
}

void DeviceSettingsModel::setNameDraft(const std::string& text) {
    if (text == mNameDraft) {
        return;
    }
    mNameDraft = text;
    emit nameDraftChanged();
}

void DeviceSettingsModel::setNameFocused(bool focused) {
    if (focused == mNameFocused) {
        return;
    }
    mNameFocused = focused;
    emit nameFocusedChanged();
    if (!focused) {
        // Leaving the field stores the name. The flag is already down by now, so a list change
        // that follows may update the draft.
        commitRename();
    }
}

void DeviceSettingsModel::deviceListChanged() {
    emit deviceChanged();
    const std::string name = deviceName();
    // The list signals other changes too; only a name different from the last one seen goes on to
    // the draft.
    if (name == mShownName) {
        return;
    }
    mShownName = name;
    // A name from elsewhere shows unless the user is typing one.
    if (!mNameFocused && mNameDraftDeviceId == mDeviceId) {
        setNameDraft(name);
    }
}

void DeviceSettingsModel::detach(QCoro::Task<void> task) {
    // A failed task leaves the page showing what it had; its next load reads the store again.
    runDetached(std::move(task), "DeviceSettingsModel", "a page's task failed");
}

} // namespace vorrata
