/*
 * Normalises, compares, hashes, recases, segments and trims UTF-8 text with ICU. Work that
 * rewrites text decodes it to UTF-16 and encodes the result back, with shortcuts for ASCII where
 * the outcome is known beforehand. Scans walk the UTF-8 bytes in place instead, so the offsets and
 * views they give refer to the caller's text. Equality and hashing follow the same rules about bad
 * bytes and must change together. The one thing kept between calls here is a break iterator per
 * thread.
 */
#include "base/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>

namespace vorrata {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    // fromUTF8 replaces every ill-formed sequence with U+FFFD.
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU owns this shared instance, so callers get a reference and must not delete it.
const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU NFC data is missing");
    }
    return *normalizer;
}

icu::UnicodeString nfcOf(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normal = nfc().normalize(fromUtf8(text), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalisation failed");
    }
    return normal;
}

} // namespace

bool isAscii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT moves i past what it read and sets c negative for an ill-formed sequence, so one
        // negative value settles the answer.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

// ASCII holds no marks and is already in NFC, so it comes back unchanged without being decoded.
std::string foldDiacritics(std::string_view text) {
    if (isAscii(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU NFD data is missing");
    }
    const icu::UnicodeString decomposed = nfd->normalize(fromUtf8(text), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalisation failed");
    }
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Only nonspacing marks go. Spacing and enclosing marks belong to other categories and
        // stay.
        if (u_charType(c) != U_NON_SPACING_MARK) {
            bare.append(c);
        }
        // Characters beyond U+FFFF take two UTF-16 units, so the step depends on c.
        i += U16_LENGTH(c);
    }
    // Decomposing also splits what has no marks to lose, such as Hangul syllables into their jamo;
    // composing again restores those.
    const icu::UnicodeString composed = nfc().normalize(bare, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalisation failed");
    }
    return toUtf8(composed);
}

std::string toNfc(std::string_view text) {
    if (isAscii(text)) {
        return std::string(text);
    }
    return toUtf8(nfcOf(text));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    // This must come before normalising: decoding turns each bad sequence into U+FFFD, so "a\xFF"
    // and "a\xFE" would otherwise compare equal. The bytes already differ here, so a bad side
    // means unequal.
    if (!isValidUtf8(a) || !isValidUtf8(b)) {
        return false;
    }
    return nfcOf(a) == nfcOf(b);
}

size_t canonicalHash(std::string_view text) {
    // NFC leaves ASCII and undecodable text (compared by bytes) as they are.
    if (isAscii(text) || !isValidUtf8(text)) {
        return std::hash<std::string_view>{}(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decoded = fromUtf8(text);
    // Text already in NFC hashes its own bytes, which gives the same value as the slow path
    // without encoding again. A precomposed "é" (C3 A9) is hashed here; "e" followed by U+0301
    // goes on below, is composed to C3 A9 and hashes alike.
    if (nfc().isNormalized(decoded, status) && U_SUCCESS(status)) {
        return std::hash<std::string_view>{}(text);
    }
    const std::string normal = toUtf8(nfcOf(text));
    return std::hash<std::string_view>{}(normal);
}

std::string toLowerCase(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString decoded = fromUtf8(text);
    // The root locale is named because the default one could change the result: under Turkish
    // rules "I" would become a dotless "ı".
    decoded.toLower(icu::Locale::getRoot());
    return toUtf8(decoded);
}

std::string toUpperCase(std::string_view text) {
    icu::UnicodeString decoded = fromUtf8(text);
    decoded.toUpper(icu::Locale::getRoot());
    return toUtf8(decoded);
}

namespace {

// A break iterator is costly to open, so each thread keeps one. It walks UTF-8 in place
// through a UText, so its boundaries are byte offsets.
template <typename Visit> void forEachGraphemeStart(std::string_view text, Visit&& visit) {
    // Built on a thread's first call. If that throws, the variable stays uninitialised and the
    // next call on the thread tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            throw std::runtime_error("ICU character break data is missing");
        }
        return made;
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not open text");
    }
    iterator->setText(utext, status);
    if (U_SUCCESS(status)) {
        // The end of the text is a boundary too, but starts no cluster, so it is held back by the
        // size test: "ab" has boundaries 0, 1 and 2, and visit gets 0 and 1. Empty text gives no
        // visit at all.
        for (int32_t at = iterator->first();
             at != icu::BreakIterator::DONE && static_cast<size_t>(at) < text.size();
             at = iterator->next()) {
            if (!visit(static_cast<size_t>(at))) {
                break;
            }
        }
    }
    // The iterator works on its own shallow clone of the UText, so ours can go now.
    utext_close(utext);
    // Checked only after the close, so that a failed setText does not leak the UText.
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not segment text");
    }
}

} // namespace

namespace {

// Below U+0370 the only characters that join a cluster are CR LF and the combining
// diacritics U+0300…U+036F, which never follow a control; this covers most Latin names
// without a break iterator.
std::optional<size_t> latinGraphemeCount(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    size_t count = 0;
    UChar32 previous = -1;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // One character out of range, or a bad sequence, drops the whole count, and the caller
        // starts over with the break iterator.
        if (c < 0 || c >= 0x370) {
            return std::nullopt;
        }
        const bool previousIsControl =
            previous < 0x20 || (previous >= 0x7F && previous <= 0x9F) || previous == 0xAD;
        // For "e", U+0301, CR, LF the mark joins the "e" and the LF joins the CR, giving 2. At the
        // start previous is -1, so a leading mark joins nothing and counts by itself.
        const bool joins =
            (c >= 0x300 && previous >= 0 && !previousIsControl) || (c == '\n' && previous == '\r');
        if (!joins) {
            ++count;
        }
        previous = c;
    }
    return count;
}

} // namespace

size_t graphemeCount(std::string_view text) {
    if (const auto latin = latinGraphemeCount(text)) {
        return *latin;
    }
    size_t count = 0;
    forEachGraphemeStart(text, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

// Looks only at the first scalar of each cluster and stops the walk at the first alphabetic one:
// "1é" gives 1. A letter later inside a cluster is not found.
size_t firstLetterOffset(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    size_t found = std::string_view::npos;
    forEachGraphemeStart(text, [&](size_t at) {
        int32_t i = static_cast<int32_t>(at);
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isAlphabetic(static_cast<char32_t>(c))) {
            found = at;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// Moves start forward, then end backward, one whole character at a time, stopping at the first
// that is kept or ill-formed. " a " ends with start 1 and end 2, leaving "a".
template <typename Trimmed>
std::string_view trimEnds(std::string_view text, Trimmed trimmed) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !trimmed(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // With start as the lower limit the backward scan cannot enter what was already trimmed.
        // Text trimmed away entirely has start equal to length, skips this loop and gives an empty
        // view.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !trimmed(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

} // namespace

std::string_view trimSpacesAndTabs(std::string_view text) noexcept {
    // Tab is a control character, not a space separator, so it has to be named separately.
    return trimEnds(text,
                    [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string_view trimWhiteSpace(std::string_view text) noexcept {
    return trimEnds(text, [](UChar32 c) { return isWhiteSpace(static_cast<char32_t>(c)); });
}

bool isWhiteSpace(char32_t scalar) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t scalar) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

} // namespace vorrata
