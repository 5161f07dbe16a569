#pragma once

#include "base/UserDefaults.h"
#include "database/DesktopLibraryWriter.h"
#include "support/ManualClock.h"
#include "support/SqliteText.h"
#include "ui/devices/DevicesModel.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * The devices model over a library file of its own with two paired phones, Alpha ("A", keyed,
 * nothing picked, converting at 320) and Beta ("B"), for view tests; no LAN server runs.
 * Registered as DevicesStage in "Vorrata.Test".
 */
class DevicesStage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* devices READ devices CONSTANT)

public:
    explicit DevicesStage(QObject* parent = nullptr)
        : QObject(parent), mDatabase(mDir.filePath("vorrata.db").toStdString()),
          mWriter(mDatabase), mDefaults(mDir.filePath("defaults.json").toStdString()) {
        for (const auto& [id, name] : {std::pair{"A", "Alpha"}, std::pair{"B", "Beta"}}) {
            mWriter.registerDevice(id, name, 1000);
            (void)mWriter.storeDeviceKey(id, kAllKeyPermissions, 1000);
            mWriter.replaceSyncConfig(id, {});
        }
        DevicesModel::Options options;
        options.library = std::make_shared<DatabaseOwner>(mDatabase);
        mModel = std::make_unique<DevicesModel>(mDefaults, mClock, options);
        [[maybe_unused]] auto refreshing = mModel->refresh();
    }

    ~DevicesStage() override {
        mModel->endPairing();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] QObject* devices() const { return mModel.get(); }

    /** One value read from the library file. */
    Q_INVOKABLE QString sql(const QString& query) const {
        return QString::fromStdString(sqlValue(mDatabase, query.toStdString()));
    }

    /** A phone pairs: it is stored, then the server tells the model. */
    Q_INVOKABLE void pair(const QString& id, const QString& name) {
        mWriter.registerDevice(id.toStdString(), name.toStdString(), 2000);
        (void)mWriter.storeDeviceKey(id.toStdString(), kAllKeyPermissions, 2000);
        [[maybe_unused]] auto registering = mModel->registered(id.toStdString());
    }

private:
    QTemporaryDir mDir;
    std::string mDatabase;
    DesktopLibraryWriter mWriter;
    UserDefaults mDefaults;
    ManualClock mClock;
    std::unique_ptr<DevicesModel> mModel;
};

} // namespace vorrata::test
