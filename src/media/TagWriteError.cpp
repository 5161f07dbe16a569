/*
 * Builds the error's printed form once for what(), while the case and bare text stay separate so
 * callers can compare them without parsing the message.
 */
#include "media/TagWriteError.h"

namespace vorrata {

TagWriteError::TagWriteError(Case errorCase, std::string text)
    : std::runtime_error(std::string(caseName(errorCase)) + "(\"" + text + "\")"), mCase(errorCase),
      mText(std::move(text)) {}

const char* TagWriteError::caseName(Case errorCase) noexcept {
    switch (errorCase) {
    case Case::UnsupportedFormat:
        return "unsupportedFormat";
    case Case::MalformedFile:
        return "malformedFile";
    case Case::VerificationFailed:
        return "verificationFailed";
    }
    // Reached just when the enum holds a value outside its named cases.
    return "unknown";
}

void throwMalformed(const char* text) {
    throw TagWriteError(TagWriteError::Case::MalformedFile, text);
}

} // namespace vorrata
