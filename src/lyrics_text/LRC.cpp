/*
 * Turns LRC text into timed lines and finds the line that is current at a playback time. Parsing
 * first unifies the line breaks, then reads line by line: an offset tag is remembered, while time
 * tags yield one entry each with the words that follow them. The offset and the sort are applied
 * only after the last line. The sorted result is what the binary search in activeLineIndex relies
 * on.
 */
#include "lyrics_text/LRC.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vorrata::LRC {
namespace {

// ICU's \d and \s take every Unicode digit and space, as the tag formats have always been
// read; a tag whose digits are not ASCII still counts as a tag, with the value 0.
const icu::RegexPattern& compiled(const char* source, uint32_t flags) {
    // The patterns are literals in this file, so one that does not compile is a programming error
    // and ends the process instead of reaching callers.
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto* pattern =
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, parseError, status);
    if (U_FAILURE(status) || pattern == nullptr) {
        std::fprintf(stderr, "[LRC] cannot compile %s: %s\n", source, u_errorName(status));
        std::abort();
    }
    return *pattern;
}

const icu::RegexPattern& timeTagPattern() {
    // Compiled once, on first use; initialisation of a function-local static is thread-safe. The
    // pattern is never deleted, so matchers can refer to it at any time.
    static const icu::RegexPattern& pattern =
        compiled(R"(\[(\d{1,3}):(\d{2})(?:[.:](\d{1,3}))?\])", 0);
    return pattern;
}

const icu::RegexPattern& offsetTagPattern() {
    static const icu::RegexPattern& pattern =
        compiled(R"(^\[offset:\s*([+-]?\d+)\s*\])", UREGEX_CASE_INSENSITIVE);
    return pattern;
}

bool isLineSpace(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

int32_t skipSpaceForward(const icu::UnicodeString& line, int32_t index) {
    while (index < line.length() && isLineSpace(line.char32At(index))) {
        index = line.moveIndex32(index, 1);
    }
    return index;
}

// Stops at `start`, so a line with nothing but spaces after its tags gives an empty range and
// never runs back into the tags.
int32_t skipSpaceBackward(const icu::UnicodeString& line, int32_t start, int32_t end) {
    while (end > start) {
        int32_t previous = line.moveIndex32(end, -1);
        if (!isLineSpace(line.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return end;
}

// A group's text as a decimal number: an optional sign and ASCII digits only, else absent.
std::optional<double> decimal(const icu::UnicodeString& group) {
    std::string text;
    group.toUTF8String(text);
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars ignores the locale and reports a number too large for a double as an error, which
    // then reads as absent.
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// A group that took no part in the match has start -1 and counts as 0, as does one that decimal
// refuses.
double groupNumber(icu::RegexMatcher& matcher, int32_t group) {
    UErrorCode status = U_ZERO_ERROR;
    if (matcher.start(group, status) < 0 || U_FAILURE(status)) {
        return 0;
    }
    return decimal(matcher.group(group, status)).value_or(0);
}

// The fraction is scaled by its number of digits, so ".5" is 0.5 and ".05" is 0.05. For
// "[01:23.45]" this gives 1 * 60 + 23 + 45 / 100 = 83.45 seconds.
double tagTime(icu::RegexMatcher& matcher) {
    double time = groupNumber(matcher, 1) * 60 + groupNumber(matcher, 2);
    UErrorCode status = U_ZERO_ERROR;
    if (matcher.start(3, status) >= 0 && U_SUCCESS(status)) {
        int32_t count = matcher.end(3, status) - matcher.start(3, status);
        time += groupNumber(matcher, 3) / std::pow(10.0, count);
    }
    return time;
}

// Matches only at `start`, without searching further on. ICU treats the bounds of a region as
// anchors by default, so the ^ of the offset pattern also holds after skipped leading spaces.
bool lookingAt(icu::RegexMatcher& matcher, int32_t start, int32_t limit) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.region(start, limit, status);
    return U_SUCCESS(status) && matcher.lookingAt(status) && U_SUCCESS(status);
}

} // namespace

std::optional<std::vector<LyricLine>> parse(std::string_view text) {
    // ICU strings count their length in int32_t, so a longer text is refused before the cast
    // below.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    auto all = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (all.length() > 0 && all.charAt(0) == 0xFEFF) {
        all.remove(0, 1);
    }
    // The pair must be replaced first; otherwise "\r\n" would become two line breaks.
    all.findAndReplace(u"\r\n", u"\n");
    all.findAndReplace(u"\r", u"\n");

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> timeTag(timeTagPattern().matcher(status));
    std::unique_ptr<icu::RegexMatcher> offsetTag(offsetTagPattern().matcher(status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }

    std::vector<LyricLine> lines;
    double offset = 0;
    int32_t lineStart = 0;
    // With <=, a last line without a line break is still read. An empty final line carries no tag
    // and adds nothing, and lineStart then passes the length and ends the loop.
    while (lineStart <= all.length()) {
        int32_t lineEnd = all.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = all.length();
        }
        icu::UnicodeString line(all, lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        // A matcher refers to the string it was reset to instead of copying it, so both must be
        // reset to each new `line` before matching.
        timeTag->reset(line);
        offsetTag->reset(line);
        int32_t start = skipSpaceForward(line, 0);
        if (lookingAt(*offsetTag, start, line.length())) {
            if (auto value = decimal(offsetTag->group(1, status))) {
                // Milliseconds to seconds: "[offset:500]" gives 0.5, which later moves a line at
                // 10 s to 9.5 s. With several offset tags the last readable one counts, for all
                // lines.
                offset = *value / 1000;
                continue;
            }
        }
        std::vector<double> times;
        int32_t position = start;
        // Tags may be stacked for repeated words: "[00:10][00:40]la" yields "la" at 10 s and again
        // at 40 s.
        while (lookingAt(*timeTag, position, line.length())) {
            times.push_back(tagTime(*timeTag));
            position = timeTag->end(status);
        }
        if (times.empty()) {
            continue;
        }
        int32_t textEnd = skipSpaceBackward(line, position, line.length());
        // When only spaces follow the tags, the forward skip runs to the end of the line while
        // textEnd stays at `position`; the minimum keeps the range empty instead of reversed.
        int32_t textStart = std::min(skipSpaceForward(line, position), textEnd);
        std::string words;
        line.tempSubStringBetween(textStart, textEnd).toUTF8String(words);
        for (double time : times) {
            lines.push_back({time, words});
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    // Done after the loop because an offset tag may stand below lines it applies to.
    for (auto& line : lines) {
        line.time = std::max(line.time - offset, 0.0);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    return lines;
}

// Lines before `lo` are at or before `time`, and lines from `hi` on are later. For times 1, 3, 3,
// 5 and time 3, `lo` goes from 0 to 3, `hi` from 4 to 3, and the result is index 2, the later of
// the equal lines.
std::optional<size_t> activeLineIndex(const std::vector<LyricLine>& lines, double time) noexcept {
    size_t lo = 0;
    size_t hi = lines.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // A NaN time compares false everywhere and so ends at "before the first line".
        if (time >= lines[mid].time) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) {
        return std::nullopt;
    }
    return lo - 1;
}

} // namespace vorrata::LRC
