#include "base/JsonTextRepair.h"

#include "base/HexDigit.h"

#include <cstdint>

namespace vorrata {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEscapedReplacement = "\\ufffd";

uint8_t byteAt(std::string_view text, size_t at) noexcept {
    return static_cast<uint8_t>(text[at]);
}

// The bytes a second byte of a sequence led by `lead` may take (the others take 80..BF);
// {0, 0} when no sequence starts with `lead`.
std::pair<uint8_t, uint8_t> secondByteRange(uint8_t lead) noexcept {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {0x80, 0xBF};
    }
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F}; // no surrogates
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    default:
        break;
    }
    if ((lead >= 0xE1 && lead <= 0xEF) || (lead >= 0xF1 && lead <= 0xF3)) {
        return {0x80, 0xBF};
    }
    return {0, 0};
}

size_t sequenceLength(uint8_t lead) noexcept {
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// How many bytes from `at` make one character: positive for a well-formed sequence; negative
// for the bytes of an ill-formed one that stand for one U+FFFD (the lead and the continuation
// bytes that still fitted, as readers commonly replace them).
int64_t readCharacter(std::string_view text, size_t at) noexcept {
    const uint8_t lead = byteAt(text, at);
    const auto [low, high] = secondByteRange(lead);
    if (low == 0) {
        return -1;
    }
    const size_t length = sequenceLength(lead);
    for (size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) {
            return -static_cast<int64_t>(k);
        }
        const uint8_t next = byteAt(text, at + k);
        const bool fits = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits) {
            return -static_cast<int64_t>(k);
        }
    }
    return static_cast<int64_t>(length);
}

// The value of the \uXXXX escape at `at`, or -1 when there is none there.
int32_t escapeAt(std::string_view text, size_t at) noexcept {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int32_t value = 0;
    for (size_t k = 2; k < 6; ++k) {
        const int digit = hexDigitValue(text[at + k]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int32_t value) noexcept {
    return value >= 0xD800 && value <= 0xDBFF;
}

bool isLowSurrogate(int32_t value) noexcept {
    return value >= 0xDC00 && value <= 0xDFFF;
}

// The copy is made only once something needs repair.
class Repair {
public:
    explicit Repair(std::string_view text) : mText(text) {}

    void replace(size_t from, size_t to, std::string_view with) {
        if (!mStarted) {
            mOut.reserve(mText.size() + 64);
            mStarted = true;
        }
        mOut.append(mText.substr(mCopied, from - mCopied));
        mOut.append(with);
        mCopied = to;
    }

    std::optional<std::string> finish() {
        if (!mStarted) {
            return std::nullopt;
        }
        mOut.append(mText.substr(mCopied));
        return std::move(mOut);
    }

private:
    std::string_view mText;
    std::string mOut;
    size_t mCopied = 0;
    bool mStarted = false;
};

} // namespace

std::optional<std::string> repairedJsonText(std::string_view text) {
    Repair repair(text);
    bool inString = false;
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t byte = byteAt(text, at);
        if (!inString) {
            inString = byte == '"';
            ++at;
            continue;
        }
        if (byte == '"') {
            inString = false;
            ++at;
        } else if (byte == '\\') {
            const int32_t value = escapeAt(text, at);
            if (value < 0) {
                // Another escape, or one the parser refuses as it stands.
                at += 2;
            } else if (isHighSurrogate(value) && isLowSurrogate(escapeAt(text, at + 6))) {
                at += 12;
            } else if (isHighSurrogate(value) || isLowSurrogate(value)) {
                repair.replace(at, at + 6, kEscapedReplacement);
                at += 6;
            } else {
                at += 6;
            }
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            repair.replace(at, at + 1, std::string_view(escaped, sizeof escaped));
            ++at;
        } else if (byte < 0x80) {
            ++at;
        } else if (const int64_t length = readCharacter(text, at); length > 0) {
            at += static_cast<size_t>(length);
        } else {
            const size_t bad = static_cast<size_t>(-length);
            repair.replace(at, at + bad, kReplacement);
            at += bad;
        }
    }
    return repair.finish();
}

} // namespace vorrata
