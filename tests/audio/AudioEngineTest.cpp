/*
 * Drives the engine over an offline output, so a test decides when frames are rendered and when
 * the device changes. The engine takes ownership of the output, and the test keeps a raw pointer
 * to it to act from the device's side. In the hand-over test, posted tasks land in a plain vector
 * and run only when the test calls them.
 */
#include "audio/AudioEngine.h"

#include "audio/OfflineOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorrata {
namespace {

// An offline output whose device can "change" on request, from a thread of its own.
class ChangingOutput : public OfflineOutput {
public:
    void deviceChanged() { mConfigurationChanged(); }
};

TEST(AudioEngine, ConfigurationNoticesAreHandedToTheMainThread) {
    std::vector<std::function<void()>> mainQueue;
    auto* output = new ChangingOutput;
    AudioEngine engine(std::unique_ptr<AudioOutput>(output),
                       [&](std::function<void()> task) { mainQueue.push_back(std::move(task)); });
    int notices = 0;
    engine.setConfigurationChangeHandler([&] { ++notices; });
    output->deviceChanged();
    EXPECT_EQ(notices, 0) << "the notice must wait for the main thread";
    // Must hold before front() below, which is undefined on an empty vector.
    ASSERT_EQ(mainQueue.size(), 1u);
    mainQueue.front()();
    EXPECT_EQ(notices, 1);
}

TEST(AudioEngine, SampleClockCountsRenderedFramesAcrossReconnects) {
    auto* output = new OfflineOutput;
    AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
    engine.connect(std::nullopt);
    EXPECT_EQ(engine.sampleRate(), 48000);
    EXPECT_FALSE(engine.lastRenderTime().has_value());
    engine.start();
    output->render(1300); // chunks of 512, 512, 276
    // The last chunk began at 512 + 512 = 1024, and the next begins at 1024 + 276 = 1300.
    EXPECT_EQ(engine.lastRenderTime(), 1024);
    EXPECT_EQ(engine.nextRenderTime(), 1300);
    engine.connect(AudioFormat{44100, 1});
    EXPECT_FALSE(engine.isRunning()) << "connecting stops the engine";
    EXPECT_EQ(engine.sampleRate(), 44100);
    engine.start();
    output->render(100);
    EXPECT_EQ(engine.lastRenderTime(), 1300) << "engine time never goes back";
}

} // namespace
} // namespace vorrata
