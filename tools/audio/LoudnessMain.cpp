// vorrata-loudness [-j N] FILE...: measures each file's integrated loudness and true peak as
// the background loudness job would, N files at a time (3 unless given), and prints one line
// per file in the order given: "<LUFS> LUFS  <peak> dBTP  <file>", "-" for a value the audio
// does not have. Exits 1 when a file could not be measured, 2 on a usage error.
#include "audio/LoudnessFileMeasurer.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vorrata;

namespace {

struct Options {
    int jobs = 3;
    std::vector<std::string> files;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-j" && i + 1 < argc) {
            std::string value = argv[++i];
            auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.jobs);
            if (error != std::errc() || end != value.data() + value.size() || options.jobs < 1 ||
                options.jobs > 64) {
                return std::nullopt;
            }
        } else if (arg == "--") {
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return std::nullopt;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) {
        return std::nullopt;
    }
    return options;
}

std::string decibels(std::optional<double> value) {
    if (!value) {
        return "-";
    }
    char buffer[32];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : "?";
}

struct Outcome {
    LoudnessResult result;
    std::string error; // empty when measured
};

} // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: vorrata-loudness [-j N] FILE...  (N from 1 to 64)\n");
        return 2;
    }
    std::vector<Outcome> outcomes(options->files.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i = next++; i < outcomes.size(); i = next++) {
            try {
                outcomes[i].result = LoudnessFileMeasurer::measure(options->files[i]);
            } catch (const std::exception& error) {
                outcomes[i].error = error.what();
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        const auto count = std::min<size_t>(static_cast<size_t>(options->jobs), outcomes.size());
        for (size_t i = 0; i < count; ++i) {
            workers.emplace_back(work);
        }
    }
    int status = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const auto& outcome = outcomes[i];
        if (!outcome.error.empty()) {
            std::fprintf(stderr, "vorrata-loudness: %s: %s\n", options->files[i].c_str(),
                         outcome.error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s LUFS  %s dBTP  %s\n", decibels(outcome.result.integratedLufs).c_str(),
                    decibels(outcome.result.truePeakDb).c_str(), options->files[i].c_str());
    }
    return status;
}
