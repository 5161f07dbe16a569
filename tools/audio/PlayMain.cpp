// vorrata-play FILE... [--wav OUT]: plays the files back to back through the audio engine,
// handing over gaplessly where the formats allow, to PulseAudio or into a WAV file.
#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/PlayerDecks.h"
#include "audio/PulseOutput.h"
#include "audio/WavFileOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace vorrata;

namespace {

constexpr double kLeadSeconds = 1.0;
// How often the loop looks at the decks between completions: the armed deck starts on its
// own at the exact sample, so this only bounds how late the hand-over is noticed.
constexpr auto kDeckCheck = std::chrono::milliseconds(250);

struct Options {
    std::vector<std::string> files;
    std::string wav;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--wav" && i + 1 < argc) {
            options.wav = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            options.files.push_back(arg);
        }
    }
    return !options.files.empty();
}

void announce(const std::shared_ptr<AudioFile>& file) {
    auto format = file->processingFormat();
    std::printf("playing %s: %lld frames, %.0f Hz, %d channel(s)\n", file->path().c_str(),
                static_cast<long long>(file->length()), format.sampleRate, format.channels);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: vorrata-play FILE... [--wav OUT]\n");
        return 2;
    }
    try {
        std::vector<std::shared_ptr<AudioFile>> files;
        for (const auto& path : options.files) {
            files.push_back(AudioFile::open(path));
        }
        WavFileOutput* wav = nullptr;
        std::unique_ptr<AudioOutput> output;
        if (options.wav.empty()) {
            output = std::make_unique<PulseOutput>();
        } else {
            wav = new WavFileOutput(options.wav);
            output.reset(wav);
        }
        AudioEngine engine(std::move(output));
        PlayerDecks decks;
        decks.attach(engine);

        // Completions arrive on the engine's event thread and wake the loop below.
        std::atomic<size_t> finished{0};
        std::mutex finishedMutex;
        std::condition_variable finishedChanged;
        auto completionFor = [&](size_t index) {
            return [&, index] {
                {
                    std::lock_guard lock(finishedMutex);
                    finished = index + 1;
                }
                finishedChanged.notify_all();
            };
        };
        size_t current = 0;
        auto startFresh = [&](size_t index) {
            if (!decks.formatMatches(files[index]->processingFormat())) {
                decks.connect(files[index]->processingFormat());
            }
            engine.start();
            decks.schedule(files[index], 0, completionFor(index));
            decks.activePlayer().play();
            current = index;
            announce(files[index]);
        };
        startFresh(0);
        bool armed = false;
        while (finished < files.size()) {
            const size_t handled = finished;
            const size_t next = current + 1;
            if (next < files.size() && !armed) {
                auto result = decks.arm(files[next], false, 0.0, kLeadSeconds, completionFor(next));
                armed = result == PlayerDecks::ArmResult::Armed;
                if (result == PlayerDecks::ArmResult::Refused && finished == next) {
                    // No seamless hand-over possible (another format, or too short): start
                    // the next file once the current one has been heard.
                    startFresh(next);
                }
            }
            if (armed && decks.armedHasStarted()) {
                decks.promote();
                armed = false;
                current = next;
                announce(files[current]);
            }
            if (wav) {
                wav->render(4096);
            } else {
                std::unique_lock lock(finishedMutex);
                finishedChanged.wait_for(lock, kDeckCheck, [&] { return finished != handled; });
            }
        }
        engine.stop();
        if (wav) {
            wav->close();
            std::printf("wrote %lld frames to %s\n", static_cast<long long>(wav->framesWritten()),
                        options.wav.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorrata-play: %s\n", e.what());
        return 1;
    }
}
