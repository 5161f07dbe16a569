#include "ui/kit/CoverStyle.h"

#include "base/HexDigit.h"
#include "base/Log.h"
#include "base/UnicodeText.h"
#include "ui/kit/Fonts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace vorrata::CoverStyle {
namespace {

struct KeyRow {
    std::string_view key;
    std::string_view name;
};

constexpr std::array<KeyRow, 4> kKeys{{
    {"INTER", Fonts::inter},
    {"OXANIUM", Fonts::oxaniumBold},
    {"DOTO", Fonts::doto},
    {"INSTRUMENT", Fonts::instrumentSerif},
}};

// A key of more bytes than four times the longest key's cannot upper-case to a key.
constexpr size_t kLongestKey = 10;

} // namespace

Font font(const std::optional<std::string>& key) noexcept {
    if (key && key->size() <= kLongestKey * 4) {
        // The full Unicode mapping, as the key was stored by other devices: "ınter" (dotless
        // ı) is INTER too. Keys longer than any in the table cannot match and are not mapped.
        try {
            const std::string upper = toUpperCase(*key);
            for (const KeyRow& row : kKeys) {
                if (upper == row.key) {
                    return {row.name, false};
                }
            }
        } catch (...) {
            // Only allocation can fail here; the fallback face needs none.
            logCaught("CoverStyle", "matching a cover font failed; drawing the fallback");
        }
    }
    return {Fonts::sharpie, true};
}

std::string displayText(std::string_view text, const std::optional<std::string>& key) {
    if (font(key).upperCased) {
        return toUpperCase(text);
    }
    return std::string(text);
}

std::string longestWord(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string_view best;
    size_t bestCount = 0;
    int32_t start = -1;
    size_t count = 0;
    const auto close = [&](int32_t end) {
        if (start >= 0 && count > bestCount) {
            best = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
            bestCount = count;
        }
        start = -1;
        count = 0;
    };
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // A bad byte is no white space: it belongs to the word around it.
        if (c >= 0 && isWhiteSpace(static_cast<char32_t>(c))) {
            close(at);
        } else {
            if (start < 0) {
                start = at;
            }
            ++count;
        }
    }
    close(length);
    if (bestCount == 0) {
        return std::string(text);
    }
    return std::string(best);
}

double fittedFontSize(double available, double measured, double at, double cap) noexcept {
    if (measured > 0) {
        const double fitted = at / measured * available;
        return fitted < cap ? fitted : cap;
    }
    return cap;
}

Rgba rgba(const std::optional<std::string>& text) noexcept {
    const Rgba white;
    if (!text) {
        return white;
    }
    std::string_view digits = *text;
    while (!digits.empty() && digits.front() == '#') {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && digits.back() == '#') {
        digits.remove_suffix(1);
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return white;
    }
    uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return white;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    const auto component = [value](int shift) { return ((value >> shift) & 0xFF) / 255.0; };
    if (digits.size() == 6) {
        return {component(16), component(8), component(0), 1};
    }
    return {component(24), component(16), component(8), component(0)};
}

} // namespace vorrata::CoverStyle
