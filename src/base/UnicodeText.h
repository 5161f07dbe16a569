#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorrata {

/*
 * Unicode rules for UTF-8 text held in std::string. Everything here is locale-independent
 * (root locale), so a Qt application's setlocale never changes a result. Text that is not
 * valid UTF-8 (file names on Linux can hold any bytes) is read with U+FFFD in place of each
 * bad sequence, except where a function says otherwise. All functions are pure and may be
 * called from any thread.
 */

/** True when every byte is below 0x80. Never throws. */
[[nodiscard]] bool isAscii(std::string_view text) noexcept;

/** True when `text` is well-formed UTF-8 (no surrogates, no overlong forms). Never throws. */
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;

/** `text` in Normalization Form C, bad sequences replaced by U+FFFD. */
[[nodiscard]] std::string toNfc(std::string_view text);

/**
 * `text` without its diacritics: decomposed (NFD), every nonspacing mark (Mn) dropped, then
 * composed again (NFC). "Café" gives "Cafe" and "Ñandú" gives "Nandu"; letters that are not a
 * base plus a mark stay ("ø", "ł", "ß"). The same in every locale. Bad sequences become
 * U+FFFD.
 */
[[nodiscard]] std::string foldDiacritics(std::string_view text);

/**
 * True when the two texts are canonically equivalent. Bytes are compared first; only
 * when they differ and one side is not ASCII are both brought to NFC. Text that is not
 * valid UTF-8 is compared by its bytes, so two different undecodable file names never
 * count as the same.
 */
[[nodiscard]] bool canonicallyEqual(std::string_view a, std::string_view b);

/** A hash that agrees with canonicallyEqual: equivalent texts hash alike. */
[[nodiscard]] size_t canonicalHash(std::string_view text);

/** Full lower-case mapping of the root locale ("İ" gives "i̇", "ΑΣ" gives "ας"). */
[[nodiscard]] std::string toLowerCase(std::string_view text);

/** Full upper-case mapping of the root locale ("ß" gives "SS"). */
[[nodiscard]] std::string toUpperCase(std::string_view text);

/** Number of extended grapheme clusters (user-perceived characters). */
[[nodiscard]] size_t graphemeCount(std::string_view text);

/**
 * Byte offset of the first user-perceived character (extended grapheme cluster) whose
 * first scalar has the Alphabetic property, or npos when there is none.
 */
[[nodiscard]] size_t firstLetterOffset(std::string_view text);

/**
 * `text` without the White_Space characters (spaces, tabs, line breaks, no-break and
 * ideographic spaces ...) at both ends; a view into `text`. Bad sequences are kept.
 * Never throws.
 */
[[nodiscard]] std::string_view trimWhiteSpace(std::string_view text) noexcept;

/**
 * `text` without the space separators (general category Zs: space, no-break space,
 * ideographic space ...) and tabs at both ends; a view into `text`. Line breaks stay, so a
 * query that is only a newline is not blank. Bad sequences are kept. Never throws.
 */
[[nodiscard]] std::string_view trimSpacesAndTabs(std::string_view text) noexcept;

/** Unicode White_Space property of one scalar value. Never throws. */
[[nodiscard]] bool isWhiteSpace(char32_t scalar) noexcept;

/** Unicode Alphabetic property of one scalar value. Never throws. */
[[nodiscard]] bool isAlphabetic(char32_t scalar) noexcept;

/** Hash and equality functors for unordered containers keyed by canonical equivalence. */
struct CanonicalTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return canonicalHash(text); }
};
struct CanonicalTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

} // namespace vorrata
