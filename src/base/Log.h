#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Writes one line "[component] text" to standard error, or to the innermost
 * active LogCapture, with every control character escaped (see escapedControls), so the line
 * stays one line whatever it quotes. Lines from different threads never interleave.
 * Never throws. Any thread.
 */
void log(std::string_view component, std::string_view text) noexcept;

/**
 * `text` with each control character written out: "\n", "\r", "\t", "\x1b" for the other
 * C0 ones and DEL, "\u0085" for the C1 ones; everything else as it stands.
 */
[[nodiscard]] std::string escapedControls(std::string_view text);

/** Appends escapedControls(`text`) to `out`. */
void appendEscaped(std::string& out, std::string_view text);

/** What `error` says: its what() for a std::exception, otherwise "unknown error". */
std::string describeError(const std::exception_ptr& error);

/**
 * For a catch block: logs "[component] what: " followed by what the exception being handled
 * says, so a failure that is put up with still leaves one line. Never throws.
 */
void logCaught(std::string_view component, std::string_view what) noexcept;

/**
 * Test hook: while alive, every log line is recorded here instead of going to
 * standard error. Captures nest; the newest one receives the lines.
 * Construct and destroy on one thread; lines() may be called from any thread.
 */
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /** Every line captured so far, in arrival order, without the trailing newline. */
    [[nodiscard]] std::vector<std::string> lines() const;

    /** True when some captured line contains `needle`. */
    [[nodiscard]] bool contains(std::string_view needle) const;

private:
    friend void log(std::string_view, std::string_view) noexcept;
    LogCapture* mOuter = nullptr;
    std::vector<std::string> mLines; // guarded by the log mutex
};

} // namespace vorrata
