#pragma once

// An update engine for screenshots: it plays one moment of an update run (an update found in
// the background, the question after the change log, a download stalled half way, or the start
// refused on a system-packaged copy) without a feed, a download or an install.

#include "update/UpdateEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <string>

namespace vorrata::shot {

enum class UpdateMoment { Available, Asking, Downloading, SystemPackage };

inline std::optional<UpdateMoment> updateMomentNamed(const std::string& name) {
    if (name == "available")
        return UpdateMoment::Available;
    if (name == "asking")
        return UpdateMoment::Asking;
    if (name == "downloading")
        return UpdateMoment::Downloading;
    if (name == "system-package")
        return UpdateMoment::SystemPackage;
    return std::nullopt;
}

class ScriptedUpdateEngine final : public UpdateEngine {
public:
    explicit ScriptedUpdateEngine(UpdateMoment moment) : mMoment(moment) {}

    std::optional<std::string> start(std::shared_ptr<UpdateUserDriver> driver) override {
        mDriver = std::move(driver);
        if (mMoment == UpdateMoment::SystemPackage) {
            mStarted = false;
            return "Updates for this installation come from the system package manager.";
        }
        return std::nullopt;
    }
    // A user-started run stays open to the end of the shot, so no background check cuts in.
    [[nodiscard]] bool canCheckForUpdates() const override { return mStarted && !mUserRunOpen; }

    void checkForUpdates() override {
        mUserRunOpen = true;
        later([driver = mDriver, moment = mMoment] {
            driver->showUserInitiatedUpdateCheck();
            driver->showUpdateFound(item(), [driver, moment](UpdateChoice choice) {
                if (choice != UpdateChoice::install || moment != UpdateMoment::Downloading)
                    return;
                later([driver] {
                    // Half the archive arrives, then the download stalls for good.
                    driver->showDownloadInitiated();
                    driver->showDownloadDidReceiveExpectedContentLength(48'000'000);
                    driver->showDownloadDidReceiveDataOfLength(24'000'000);
                });
            });
        });
    }
    void checkForUpdatesInBackground() override {
        later([driver = mDriver] { driver->showUpdateFound(item(), [](UpdateChoice) {}); });
    }

private:
    static UpdateItem item() {
        return UpdateItem{
            .version = "0.2.0",
            .displayVersion = "0.2.0",
            .description = "<h2>What's new</h2>\n<ul>\n<li>Library reloads are faster.</li>\n"
                           "<li>The update console shows its download.</li>\n</ul>",
        };
    }
    // The engine's narration always reaches the driver from the event loop, never from
    // inside the call that asked for it.
    template <class Work> static void later(Work work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                  Qt::QueuedConnection);
    }

    UpdateMoment mMoment;
    bool mStarted = true;
    bool mUserRunOpen = false;
    std::shared_ptr<UpdateUserDriver> mDriver;
};

} // namespace vorrata::shot
