#pragma once

#include "base/Liveness.h"
#include "database/DeviceRecord.h"
#include "library/SyncSettingsDiff.h"
#include "ui/devices/ScopeRows.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class DevicesModel;

/** The rows of the scope picker's open tab: items, and the line between ticked and others. */
class ScopeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a device settings page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged FINAL)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, DetailRole, TickedRole, DividerRole };

    explicit ScopeRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /** Shows `rows` of `library` (kept alive here) with `ticked`. */
    void reset(std::shared_ptr<const ScopeLibrary> library, std::vector<ScopeRow> rows,
               const std::unordered_set<std::string>& ticked);
    [[nodiscard]] const std::vector<ScopeRow>& rows() const { return mRows; }

signals:
    void countChanged();

private:
    std::shared_ptr<const ScopeLibrary> mLibrary;
    std::vector<ScopeRow> mRows;
    std::vector<bool> mTicked;
};

/**
 * One device's settings page: the picks, the conversion, the name being typed and the rules
 * that load them from the store and write each change through at once. Main thread.
 */
class DeviceSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* devices READ devicesObject WRITE setDevicesObject NOTIFY devicesChanged
                   FINAL)
    Q_PROPERTY(QString deviceId READ deviceIdText WRITE setDeviceIdText NOTIFY deviceIdChanged
                   FINAL)
    Q_PROPERTY(QString deviceName READ deviceNameText NOTIFY deviceChanged FINAL)
    Q_PROPERTY(bool hasAccess READ hasAccess NOTIFY deviceChanged FINAL)
    Q_PROPERTY(bool notPaired READ notPaired NOTIFY deviceChanged FINAL)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY deviceChanged FINAL)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY deviceChanged FINAL)
    Q_PROPERTY(QString summaryLine READ summaryLineText NOTIFY picksChanged FINAL)
    Q_PROPERTY(bool wholeLibrary READ wholeLibrary NOTIFY picksChanged FINAL)
    Q_PROPERTY(bool convertEnabled READ convertEnabled NOTIFY picksChanged FINAL)
    Q_PROPERTY(int bitrate READ bitrateValue NOTIFY picksChanged FINAL)
    Q_PROPERTY(QVariantList bitrateOptions READ bitrateOptions CONSTANT FINAL)
    Q_PROPERTY(QVariantList tabCounts READ tabCounts NOTIFY picksChanged FINAL)
    Q_PROPERTY(QString nameDraft READ nameDraftText WRITE setNameDraftText NOTIFY
                   nameDraftChanged FINAL)
    Q_PROPERTY(bool nameFocused READ nameFocused WRITE setNameFocused NOTIFY nameFocusedChanged
                   FINAL)
    Q_PROPERTY(int activeTab READ activeTabValue WRITE setActiveTabValue NOTIFY activeTabChanged
                   FINAL)
    Q_PROPERTY(QString search READ searchText WRITE setSearchText NOTIFY activeTabChanged FINAL)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY activeTabChanged FINAL)
    Q_PROPERTY(ScopeRowsModel* rows READ rowsModel CONSTANT FINAL)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged FINAL)

public:
    static constexpr std::array<int, 4> kBitrates{128, 192, 256, 320};

    explicit DeviceSettingsModel(QObject* parent = nullptr);
    ~DeviceSettingsModel() override;

    /** The model the page reads and writes through; it must outlive the page's tasks. */
    void setDevices(DevicesModel* devices);
    [[nodiscard]] DevicesModel* devices() const;

    [[nodiscard]] const std::string& deviceId() const { return mDeviceId; }
    /** Shows another device: the old draft is committed, then the new one loads. */
    QCoro::Task<void> open(std::string deviceId);
    /** Replaces the picks and the conversion with what is stored; dropped when superseded. */
    QCoro::Task<void> load();
    /** Sends the difference to the picks last loaded or saved; reloads when a write failed. */
    QCoro::Task<void> saveScope();
    /** Sends the conversion as it is now; reloads when the write failed. */
    QCoro::Task<void> saveConversion();
    /** Stores the typed name for the device it was typed for; a blank one restores the name. */
    Q_INVOKABLE void commitRename();

    [[nodiscard]] std::string deviceName() const;
    [[nodiscard]] std::string summaryLine() const;
    [[nodiscard]] SyncSettingsDiff::Picks currentPicks() const;
    [[nodiscard]] const std::unordered_set<std::string>& selected(ScopeTab tab) const {
        return mSelected[static_cast<size_t>(tab)];
    }
    [[nodiscard]] bool wholeLibrary() const { return mWholeLibrary; }
    [[nodiscard]] bool convertEnabled() const { return mConvertEnabled; }
    [[nodiscard]] int64_t bitrate() const { return mBitrate; }
    [[nodiscard]] const std::string& nameDraft() const { return mNameDraft; }
    [[nodiscard]] const std::string& nameDraftDeviceId() const { return mNameDraftDeviceId; }
    [[nodiscard]] ScopeTab activeTab() const { return mActiveTab; }
    [[nodiscard]] ScopeRowsModel* rowsModel() { return &mRows; }
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool nameFocused() const { return mNameFocused; }

    // What the page's controls do; each save runs on its own.
    Q_INVOKABLE void setWholeLibrary(bool on);
    Q_INVOKABLE void togglePick(const QString& id);
    Q_INVOKABLE void setConvert(bool on);
    Q_INVOKABLE void chooseBitrate(int bitrate);
    Q_INVOKABLE void setCanEdit(bool on);
    Q_INVOKABLE void setCanChoose(bool on);
    /** Removes the device, then asks to leave the page (also when the removal failed). */
    Q_INVOKABLE void removeDevice();
    void setActiveTab(ScopeTab tab);
    void setSearch(ScopeTab tab, const std::string& text);
    void setNameDraft(const std::string& text);
    void setNameFocused(bool focused);

signals:
    void devicesChanged();
    void deviceIdChanged();
    void deviceChanged();
    void picksChanged();
    void nameDraftChanged();
    void nameFocusedChanged();
    void activeTabChanged();
    void rowsChanged();
    /** The page should go back to the devices list. */
    void leave();

private:
    [[nodiscard]] QObject* devicesObject() const;
    void setDevicesObject(QObject* devices);
    [[nodiscard]] QString deviceIdText() const { return QString::fromStdString(mDeviceId); }
    void setDeviceIdText(const QString& id);
    [[nodiscard]] QString deviceNameText() const {
        return QString::fromStdString(deviceName());
    }
    [[nodiscard]] bool hasAccess() const;
    [[nodiscard]] bool notPaired() const;
    [[nodiscard]] bool canEdit() const;
    [[nodiscard]] bool canChoose() const;
    [[nodiscard]] QString summaryLineText() const {
        return QString::fromStdString(summaryLine());
    }
    [[nodiscard]] int bitrateValue() const { return static_cast<int>(mBitrate); }
    [[nodiscard]] static QVariantList bitrateOptions();
    [[nodiscard]] QVariantList tabCounts() const;
    [[nodiscard]] QString nameDraftText() const { return QString::fromStdString(mNameDraft); }
    void setNameDraftText(const QString& text) { setNameDraft(text.toStdString()); }
    [[nodiscard]] int activeTabValue() const { return static_cast<int>(mActiveTab); }
    void setActiveTabValue(int tab);
    [[nodiscard]] QString searchText() const;
    void setSearchText(const QString& text) { setSearch(mActiveTab, text.toStdString()); }
    [[nodiscard]] QString searchPlaceholder() const;

    void deviceListChanged();
    void refreshRows();
    QCoro::Task<void> save(std::vector<LibraryEdit::Change> changes);
    void detach(QCoro::Task<void> task);

    QPointer<DevicesModel> mDevices;
    std::string mDeviceId;
    uint64_t mOpenGeneration = 0;
    bool mWholeLibrary = true;
    std::array<std::unordered_set<std::string>, kScopeTabCount> mSelected;
    bool mConvertEnabled = false;
    int64_t mBitrate = 256;
    std::string mNameDraft;
    std::string mNameDraftDeviceId;
    bool mNameFocused = false;
    std::string mShownName;
    SyncSettingsDiff::Picks mLoadedPicks{true, {}};
    ScopeTab mActiveTab = ScopeTab::Playlists;
    std::array<std::string, kScopeTabCount> mSearch;
    ScopeRowsModel mRows;
    Liveness mLife;
};

} // namespace vorrata
