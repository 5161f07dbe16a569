#pragma once

#include <string>
#include <string_view>

/*
 * The one text folding behind every match in the program: the search index and the
 * filter fields of the lists fold alike, so a text found in one place is found in all.
 */
namespace vorrata::SearchFolding {

/**
 * `text` folded for matching: full-width and half-width forms become their ordinary
 * forms, letters are case-folded (Unicode full case folding, which no locale changes: ς, σ
 * and Σ all become σ, ﬁ becomes fi), combining marks are dropped, and the
 * letters that carry no separable mark are spelled out (ß → ss, æ → ae, ð → d, đ → d,
 * ø → o, þ → th, ı → i, ł → l, œ → oe). The result is in NFC. Bytes that are not UTF-8
 * fold as U+FFFD. Plain ASCII only has its capitals lowered. Pure; any thread.
 */
[[nodiscard]] std::string fold(std::string_view text);

/** fold(text) appended to `out`, which keeps what it held. */
void foldInto(std::string_view text, std::string& out);

} // namespace vorrata::SearchFolding
