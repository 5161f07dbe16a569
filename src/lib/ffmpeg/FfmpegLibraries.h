#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vorrata {

/**
 * Shared libraries opened while the program runs rather than by the loader at start-up, with
 * the addresses of the functions looked up in them: all of them or none. Opened libraries stay
 * loaded for the rest of the process.
 */
class FfmpegLibraries {
public:
    struct Function {
        size_t library; // index into the sonames
        const char* name;
    };

    /**
     * Opens each of `sonames` and looks up every function in its library. When a library or a
     * function is missing, holds no address and an error naming what was missing, and closes
     * the libraries it had opened.
     */
    FfmpegLibraries(std::span<const std::string> sonames, std::span<const Function> functions);

    FfmpegLibraries(const FfmpegLibraries&) = delete;
    FfmpegLibraries& operator=(const FfmpegLibraries&) = delete;

    [[nodiscard]] bool loaded() const noexcept { return mError.empty(); }
    /** Why loading failed; empty when it did not. */
    [[nodiscard]] const std::string& error() const noexcept { return mError; }

    /** The address of `functions[index]`; throws FfmpegError (code 0) when loading failed. */
    [[nodiscard]] void* address(size_t index) const;

private:
    std::vector<void*> mAddresses;
    std::string mError;
};

/**
 * FFmpeg's libraries at the major versions the program was built against, opened on the first
 * call from any thread. Never throws; the calls of FfmpegCalls.h throw when loading failed.
 */
const FfmpegLibraries& ffmpegLibraries();

} // namespace vorrata
