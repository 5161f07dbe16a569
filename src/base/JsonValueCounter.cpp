#include "base/JsonValueCounter.h"

namespace vorrata {
namespace {

// The bytes a number or a literal (true, false, null) is made of.
bool isTokenByte(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '+' || c == '-' || c == '.';
}

} // namespace

void JsonValueCounter::count() noexcept {
    if (++mValues > mMaxValues) {
        mExceeded = true;
    }
}

void JsonValueCounter::open(bool object) {
    count();
    if (mObjects.size() >= mMaxDepth) {
        mExceeded = true;
        return;
    }
    mObjects.push_back(object);
    mExpectKey = object;
}

bool JsonValueCounter::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (mExceeded) {
            return false;
        }
        if (mInString) {
            if (mEscaped) {
                mEscaped = false;
            } else if (c == '\\') {
                mEscaped = true;
            } else if (c == '"') {
                mInString = false;
            }
            continue;
        }
        if (mInToken) {
            if (isTokenByte(c)) {
                continue;
            }
            mInToken = false;
        }
        switch (c) {
        case '"':
            mInString = true;
            if (!(mExpectKey && !mObjects.empty() && mObjects.back())) {
                count();
            }
            break;
        case '{':
            open(true);
            break;
        case '[':
            open(false);
            break;
        case '}':
        case ']':
            if (!mObjects.empty()) {
                mObjects.pop_back();
            }
            mExpectKey = false;
            break;
        case ',':
            mExpectKey = !mObjects.empty() && mObjects.back();
            break;
        case ':':
            mExpectKey = false;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            break;
        default:
            // A number or a literal; any other byte here is not JSON (or a byte order mark),
            // which the parser refuses or skips, and counts for nothing.
            if ((c >= '0' && c <= '9') || c == '-' || c == 't' || c == 'f' || c == 'n') {
                mInToken = true;
                count();
            }
            break;
        }
    }
    return !mExceeded;
}

} // namespace vorrata
