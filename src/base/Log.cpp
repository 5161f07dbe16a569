#include "base/Log.h"

#include <mutex>
#include <unistd.h>

namespace vorrata {
namespace {

// Guards gCapture and every LogCapture's lines, and serialises writes to stderr.
std::mutex gLogMutex;
LogCapture* gCapture = nullptr;

} // namespace

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            auto next = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[next >> 4];
            out += kHex[next & 0xF];
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
}

std::string escapedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void log(std::string_view component, std::string_view text) noexcept {
    try {
        std::string line;
        line.reserve(component.size() + text.size() + 4);
        line += '[';
        appendEscaped(line, component);
        line += "] ";
        // Lines quote what came from outside (names, ids, errors): a line break or a terminal
        // control among them must not start a line of its own or rewrite the screen.
        appendEscaped(line, text);
        std::lock_guard lock(gLogMutex);
        if (gCapture) {
            gCapture->mLines.push_back(std::move(line));
            return;
        }
        line += '\n';
        // One write per line so concurrent processes sharing stderr keep lines whole.
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    } catch (...) {
        // Logging must never take the caller down; an unlogged line is the lesser harm.
    }
}

std::string describeError(const std::exception_ptr& error) {
    constexpr const char* kNoText = "unknown error";
    if (!error) {
        return kNoText;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not a std::exception: there is nothing more to say about it.
        return kNoText;
    }
}

void logCaught(std::string_view component, std::string_view what) noexcept {
    try {
        log(component, std::string(what) + ": " + describeError(std::current_exception()));
    } catch (...) {
        // Logging must never take the caller down; an unlogged line is the lesser harm.
        log(component, what);
    }
}

LogCapture::LogCapture() {
    std::lock_guard lock(gLogMutex);
    mOuter = gCapture;
    gCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(gLogMutex);
    gCapture = mOuter;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(gLogMutex);
    return mLines;
}

bool LogCapture::contains(std::string_view needle) const {
    std::lock_guard lock(gLogMutex);
    for (const auto& line : mLines) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace vorrata
