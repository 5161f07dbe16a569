#pragma once

#include "update/UpdateEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * An update engine the test scripts: it records the calls made on it and hands out the user
 * driver, whose callbacks the test then makes in the order it wants. What it records lives
 * in a shared log, so the test keeps reading it after the updater took the engine.
 */
class FakeUpdateEngine final : public UpdateEngine {
public:
    struct Log {
        std::vector<std::string> calls;
        std::shared_ptr<UpdateUserDriver> driver;
        bool canCheck = true;
        std::optional<std::string> startError;
    };

    explicit FakeUpdateEngine(std::shared_ptr<Log> log) : mLog(std::move(log)) {}

    std::optional<std::string> start(std::shared_ptr<UpdateUserDriver> driver) override {
        mLog->calls.push_back("start");
        mLog->driver = std::move(driver);
        return mLog->startError;
    }
    [[nodiscard]] bool canCheckForUpdates() const override { return mLog->canCheck; }
    void checkForUpdates() override { mLog->calls.push_back("check"); }
    void checkForUpdatesInBackground() override { mLog->calls.push_back("background check"); }

private:
    std::shared_ptr<Log> mLog;
};

} // namespace vorrata::test
