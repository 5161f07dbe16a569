/*
 * Turns raw tag text into trimmed strings and whole numbers, and numbers back into text, with no
 * state kept between calls. Trimming steps through UTF-8 one code point at a time with decodeAt.
 * leadingNumber and yearPrefix only choose which slice of the text counts, then leave all checking
 * of sign, digits and range to parseDecimalInteger.
 */
#include "media/TagText.h"

#include "base/UnicodeText.h"

#include <charconv>
#include <limits>

namespace vorrata {
namespace {

// Decodes the code point at `pos`; `length` is 0 when the bytes there are not valid UTF-8.
char32_t decodeAt(std::string_view text, size_t pos, size_t& length) noexcept {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    size_t count = lead < 0x80           ? 1
                   : (lead >> 5) == 0x6  ? 2
                   : (lead >> 4) == 0xE  ? 3
                   : (lead >> 3) == 0x1E ? 4
                                         : 0;
    // Set before any early return, so each failure reports 0 and callers can tell it from a real
    // U+0000, which has length 1.
    length = 0;
    if (count == 0 || pos + count > text.size()) {
        return 0;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. C2 A0 gives 2, then (2 << 6) | 0x20 = U+00A0.
    char32_t value = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t i = 1; i < count; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    length = count;
    return value;
}

} // namespace

std::string trimTagText(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        char32_t c = decodeAt(text, begin, length);
        // An undecodable byte counts as content, so it ends the leading trim.
        if (length == 0 || !isWhiteSpace(c)) {
            break;
        }
        begin += length;
    }
    // Walk forward remembering where the last non-trimmed code point ends, so the end is
    // found without decoding UTF-8 backwards.
    size_t end = begin;
    size_t pos = begin;
    while (pos < text.size()) {
        size_t length = 0;
        char32_t c = decodeAt(text, pos, length);
        // Stepping one byte keeps the loop moving past a bad byte, and moving `end` keeps that
        // byte in the result.
        if (length == 0) {
            length = 1;
            end = pos + 1;
        } else if (!isWhiteSpace(c)) {
            end = pos + length;
        }
        pos += length;
    }
    // For "  a b " begin is 2 and end is 5, giving "a b". Text of white space alone leaves end
    // equal to begin, so the result is empty.
    return std::string(text.substr(begin, end - begin));
}

std::optional<int64_t> parseDecimalInteger(std::string_view text) noexcept {
    bool negative = false;
    // Just one sign is taken off, so "+-5" fails the digit check below and a lone "-" fails as
    // empty.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // With digits alone left, this catches a magnitude too large for 64 unsigned bits.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative) {
        if (magnitude > kMax) {
            return std::nullopt;
        }
        return static_cast<int64_t>(magnitude);
    }
    if (magnitude > kMax + 1) {
        return std::nullopt;
    }
    // The lowest value has magnitude 9223372036854775808, one more than int64_t can hold as a
    // positive number, so it can't be made by negating and is returned directly.
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
}

std::optional<int64_t> leadingNumber(std::string_view text) noexcept {
    size_t begin = text.find_first_not_of('/');
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    size_t end = text.find('/', begin);
    // For "//3/12" begin is 2 and end is 3, so "3" is parsed. Without a later slash, npos as the
    // count takes the rest.
    return parseDecimalInteger(
        text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

std::optional<int64_t> yearPrefix(std::string_view text) noexcept {
    size_t end = 0;
    for (int count = 0; count < 4 && end < text.size(); ++count) {
        ++end;
        // Continuation bytes go with their lead byte, so the cut never splits a character. Shorter
        // text is taken whole, and "12/3/2001" gives nothing because its slice is "12/3".
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    if (end == 0) {
        return std::nullopt;
    }
    return parseDecimalInteger(text.substr(0, end));
}

std::string decimalText(int64_t number) {
    // The longest int64_t takes 20 characters with its sign, so the conversion can't run out of
    // room.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    (void)error;
    return std::string(buffer, end);
}

std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

} // namespace vorrata
