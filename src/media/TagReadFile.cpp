#include "media/TagReadFile.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace vorrata {

TagReadFile::TagReadFile(const std::filesystem::path& path) : mFile(path) {
    // A small file is read whole here; its head is sized to it, so no more is held than the
    // file has.
    try {
        mHead = mFile.read(0, static_cast<size_t>(std::min<uint64_t>(mFile.size(), kHeadSize)));
    } catch (const std::system_error&) {
        mFailed = true; // every read goes to the file then, and says what fails
    }
}

std::string_view TagReadFile::view(uint64_t offset, size_t length) const {
    if (offset > size() || length > size() - offset) {
        throw std::out_of_range("read past the end of " + path().string());
    }
    if (offset + length <= mHead.size()) {
        return std::string_view(mHead).substr(static_cast<size_t>(offset), length);
    }
    if (offset < mWindowStart || offset + length > mWindowStart + mWindow.size()) {
        const auto count = static_cast<size_t>(
            std::min<uint64_t>(size() - offset, std::max<uint64_t>(length, kWindowSize)));
        mWindow.clear();
        mWindow = mFile.read(offset, count);
        mWindowStart = offset;
    }
    return std::string_view(mWindow).substr(static_cast<size_t>(offset - mWindowStart), length);
}

std::string TagReadFile::read(uint64_t offset, size_t length) const {
    return std::string(view(offset, length));
}

std::string TagReadFile::readUpTo(uint64_t offset, size_t length) const {
    if (offset >= size()) {
        return {};
    }
    try {
        return read(offset, static_cast<size_t>(std::min<uint64_t>(length, size() - offset)));
    } catch (const std::system_error&) {
        mFailed = true;
        return {};
    }
}

} // namespace vorrata
