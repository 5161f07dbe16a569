#pragma once

#include <stdexcept>
#include <string>

namespace vorrata {

/**
 * Why a tag write failed before the file was replaced. Its text is the file's extension
 * (unsupportedFormat), what could not be parsed (malformedFile), or what the re-read check
 * found (verificationFailed). what() is the printed form: case name, then the text quoted
 * in parentheses, e.g. malformedFile("not flac").
 */
class TagWriteError : public std::runtime_error {
public:
    enum class Case { UnsupportedFormat, MalformedFile, VerificationFailed };

    TagWriteError(Case errorCase, std::string text);

    [[nodiscard]] Case errorCase() const noexcept { return mCase; }
    [[nodiscard]] const std::string& text() const noexcept { return mText; }

    bool operator==(const TagWriteError& other) const noexcept {
        return mCase == other.mCase && mText == other.mText;
    }

    /** The case's name as printed: "unsupportedFormat", "malformedFile", ... */
    [[nodiscard]] static const char* caseName(Case errorCase) noexcept;

private:
    Case mCase;
    std::string mText;
};

/** Shorthand for the format parsers. */
[[noreturn]] void throwMalformed(const char* text);

} // namespace vorrata
