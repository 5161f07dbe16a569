#include "library/SearchFolding.h"

#include "base/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace vorrata::SearchFolding {

namespace {

const icu::Normalizer2& normalizer(bool decompose, bool compatibility) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = compatibility
                                           ? icu::Normalizer2::getNFKDInstance(status)
                                           : (decompose ? icu::Normalizer2::getNFDInstance(status)
                                                        : icu::Normalizer2::getNFCInstance(status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalisation data is missing");
    }
    return *instance;
}

// Letters that neither lower-casing nor mark removal reduce to a plain Latin spelling.
const char16_t* spelledOut(UChar32 c) {
    switch (c) {
    case 0x00DF:
        return u"ss";
    case 0x00E6:
        return u"ae";
    case 0x00F0:
    case 0x0111:
        return u"d";
    case 0x00F8:
        return u"o";
    case 0x00FE:
        return u"th";
    case 0x0131:
        return u"i";
    case 0x0142:
        return u"l";
    case 0x0153:
        return u"oe";
    default:
        return nullptr;
    }
}

void check(UErrorCode status) {
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalisation failed");
    }
}

} // namespace

namespace {

std::string foldWithIcu(std::string_view text) {
    const icu::UnicodeString decoded = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));

    // Width first: a half-width katakana with its separate voiced mark must fold like the
    // full-width letter, whose mark the next steps remove.
    const icu::Normalizer2& nfkd = normalizer(true, true);
    icu::UnicodeString folded;
    for (int32_t i = 0; i < decoded.length();) {
        const UChar32 c = decoded.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString ordinary;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd.getDecomposition(c, ordinary)) {
            folded += ordinary;
        } else {
            folded += c;
        }
    }

    const icu::Normalizer2& nfd = normalizer(true, false);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString decomposed = nfd.normalize(folded, status);
    check(status);
    // Case folding spells the iota subscript (U+0345) as a full iota; it is a mark, and the
    // search ignores marks.
    const icu::UnicodeString iotaSubscript(static_cast<UChar32>(0x0345));
    if (decomposed.indexOf(iotaSubscript) >= 0) {
        decomposed.findAndReplace(iotaSubscript, icu::UnicodeString());
    }
    // Full case folding, not lower-casing: lower-casing is contextual for the Greek final
    // sigma, so "οδοσ" would miss "ΟΔΟΣ"; folding also spells out ligatures (ﬁ → fi).
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding need not keep a text decomposed, and the loop below must see every mark.
    if (!nfd.isNormalized(decomposed, status)) {
        decomposed = nfd.normalize(icu::UnicodeString(decomposed), status);
    }
    check(status);

    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) {
            continue;
        }
        if (const char16_t* spelling = spelledOut(c)) {
            bare += spelling;
        } else {
            bare += c;
        }
    }

    const icu::UnicodeString composed = normalizer(false, false).normalize(bare, status);
    check(status);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

// No character's case folding depends on its neighbours, marks are dropped rather than
// composed, and below U+0370 what remains are letters that compose with nothing. So the fold
// of such a text is the concatenation of the folds of its characters, which are worked out
// once.
constexpr UChar32 kPerCharacterLimit = 0x370;

const std::array<std::string, kPerCharacterLimit>& characterFolds() {
    static const auto folds = [] {
        std::array<std::string, kPerCharacterLimit> made;
        for (UChar32 c = 0; c < kPerCharacterLimit; ++c) {
            std::string single;
            icu::UnicodeString(c).toUTF8String(single);
            made[static_cast<size_t>(c)] = foldWithIcu(single);
        }
        return made;
    }();
    return folds;
}

std::optional<std::string> foldPerCharacter(std::string_view text) {
    const auto& folds = characterFolds();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || c >= kPerCharacterLimit) {
            return std::nullopt;
        }
        out += folds[static_cast<size_t>(c)];
    }
    return out;
}

} // namespace

void foldInto(std::string_view text, std::string& out) {
    // Plain ASCII, the common case, in one pass: lowered while it is checked.
    const size_t start = out.size();
    out.append(text);
    bool ascii = true;
    for (size_t i = start; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte >= 0x80) {
            ascii = false;
            break;
        }
        if (byte >= 'A' && byte <= 'Z') {
            out[i] = static_cast<char>(byte - 'A' + 'a');
        }
    }
    if (ascii) {
        return;
    }
    out.resize(start);
    if (auto latin = foldPerCharacter(text)) {
        out.append(*latin);
    } else {
        out.append(foldWithIcu(text));
    }
}

std::string fold(std::string_view text) {
    std::string out;
    foldInto(text, out);
    return out;
}

} // namespace vorrata::SearchFolding
