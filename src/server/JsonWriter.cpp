/*
 * Builds JSON text by appending to one string, with just enough state to place the commas. A stack
 * holds one flag per open container, and beforeValue() reads and sets the top one before anything
 * is appended. A key sets mAfterKey, so that the value behind it gets no comma of its own. Strings
 * and keys pass through writeString(), which escapes them and replaces malformed UTF-8. Begin and
 * end calls must pair up, since the end calls pop the stack unchecked.
 */
#include "server/JsonWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vorrata {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t sequenceLength(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads the first byte unchecked, so `s` must not be empty.
    unsigned char lead = b(0);
    if (lead < 0x80)
        return 1;
    auto continuation = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    // Leads from 0x80 to 0xC1 match no branch and end at 0: stray continuation bytes, and C0 or
    // C1, which could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if (lead == 0xE0 && b(1) < 0xA0)
            return 0;
        // ED A0 80 would be U+D800, the first surrogate.
        if (lead == 0xED && b(1) >= 0xA0)
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if (lead == 0xF0 && b(1) < 0x90)
            return 0;
        // F4 90 80 80 would be U+110000, one past the last code point.
        if (lead == 0xF4 && b(1) >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

// Bytes written as they stand inside a string: printable ASCII but the quote and backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    // 0x7F passes too: JSON demands escapes only below 0x20, besides the quote and backslash.
    for (int c = 0x20; c < 0x80; ++c) {
        plain.at(static_cast<size_t>(c)) = c != '"' && c != '\\';
    }
    return plain;
}();

} // namespace

bool JsonWriter::isFinite(double value) noexcept {
    return std::isfinite(value);
}

// Runs before every value and key. After a key it only clears the flag, as the key has already
// placed the comma; at top level there is no container and so no comma.
void JsonWriter::beforeValue() {
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    if (!mHasElement.empty()) {
        if (mHasElement.back())
            mOut += ',';
        mHasElement.back() = true;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    mOut += '{';
    mHasElement.push_back(false);
}

// The parent's flag needs no change here: the begin call set it through beforeValue().
void JsonWriter::endObject() {
    mOut += '}';
    mHasElement.pop_back();
}

void JsonWriter::beginArray() {
    beforeValue();
    mOut += '[';
    mHasElement.push_back(false);
}

void JsonWriter::endArray() {
    mOut += ']';
    mHasElement.pop_back();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    writeString(name, ":");
    mAfterKey = true;
}

JsonWriter::Key::Key(std::string_view name) {
    JsonWriter text;
    text.mOut = ",";
    text.writeString(name, ":");
    mText = std::move(text.mOut);
}

void JsonWriter::key(const Key& name) {
    bool comma = false;
    if (mAfterKey) {
        mAfterKey = false;
    } else if (!mHasElement.empty()) {
        comma = mHasElement.back() != 0;
        mHasElement.back() = true;
    }
    // Skipping the first character drops the stored comma: ,"id": is written as "id": for the
    // first member.
    mOut.append(name.mText, comma ? 0 : 1);
    mAfterKey = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    writeString(text);
}

void JsonWriter::writeString(std::string_view text, std::string_view after) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t i = 0;
    const size_t size = text.size();
    while (i < size && kPlain.at(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // A plain string, the common case by far, is written in place: one growth of the text
    // (filled with quotes, so both ends are set) and one copy of each part.
    if (i == size) {
        // For ab with ":" after it, five quotes are appended, then ab goes to offset 1 and the
        // colon to offset 4, which leaves "ab": in place.
        const size_t at = mOut.size();
        mOut.append(size + 2 + after.size(), '"');
        char* out = mOut.data() + at + 1;
        if (size > 0) {
            std::memcpy(out, text.data(), size);
        }
        if (!after.empty()) {
            std::memcpy(out + size + 1, after.data(), after.size());
        }
        return;
    }
    mOut += '"';
    size_t plainStart = 0;
    // Copies the pending run from plainStart up to i. The plain prefix found by the first scan is
    // still pending, as plainStart begins at 0.
    auto flush = [&] { mOut.append(text.data() + plainStart, i - plainStart); };
    while (i < size) {
        // Most text is plain ASCII; a table keeps the scan to one load and test per byte.
        while (i < size && kPlain.at(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i == size) {
            break;
        }
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t length = sequenceLength(text.substr(i));
            if (length > 0) {
                // A valid sequence stays in the pending run and is copied with it.
                i += length;
                continue;
            }
            flush();
            mOut += kReplacement;
            // Only one byte is skipped, so a cut-off E2 82 before an x gives two replacements and
            // the x survives.
            plainStart = ++i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            mOut += "\\\"";
            break;
        case '\\':
            mOut += "\\\\";
            break;
        case '\n':
            mOut += "\\n";
            break;
        case '\r':
            mOut += "\\r";
            break;
        case '\t':
            mOut += "\\t";
            break;
        case '\b':
            mOut += "\\b";
            break;
        case '\f':
            mOut += "\\f";
            break;
        default:
            mOut += "\\u00";
            mOut += kHex[c >> 4];
            mOut += kHex[c & 0xF];
        }
        plainStart = ++i;
    }
    flush();
    mOut += '"';
    mOut += after;
}

void JsonWriter::number(int64_t value) {
    beforeValue();
    // The longest value, -9223372036854775808, takes 20 characters.
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    mOut.append(text, end);
}

bool JsonWriter::number(double value) {
    // Tested before beforeValue(), so a refusal leaves no stray comma. A key already written would
    // still be waiting for its value.
    if (!std::isfinite(value)) {
        return false;
    }
    beforeValue();
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    mOut.append(text, end);
    return true;
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    mOut += value ? "true" : "false";
}

void JsonWriter::raw(std::string_view json) {
    beforeValue();
    mOut += json;
}

void JsonWriter::elements(std::string_view json) {
    // Returning before beforeValue() keeps an empty paste from leaving a comma behind. Otherwise
    // one comma joins the whole batch: 2,3 pasted after [1 gives [1,2,3.
    if (json.empty()) {
        return;
    }
    beforeValue();
    mOut += json;
}

} // namespace vorrata
