/*
 * Implements a hash table from path to RecordedFile, with the entries in insertion order in
 * mEntries. mSlots is an open-addressed index over them: 0 marks a free slot and n stands for
 * entry n - 1. The path bytes lie in mBlocks, and the entries point into them. operator[] adds
 * entries, growing the slots first, while find and at only look.
 */
#include "library/ScanResult.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace vorrata {
namespace {

// Paths are packed into blocks of this size; a longer one gets a block of its own.
constexpr size_t kBlockBytes = size_t{1} << 18;

} // namespace

// Each path is inserted anew, because the other table's entries point into blocks that it owns.
RecordedFiles::RecordedFiles(const RecordedFiles& other) {
    mEntries.reserve(other.mEntries.size());
    for (const Entry& entry : other.mEntries) {
        (*this)[std::string_view(entry.path, entry.pathSize)] = entry.file;
    }
}

RecordedFiles& RecordedFiles::operator=(const RecordedFiles& other) {
    if (this != &other) {
        *this = RecordedFiles(other);
    }
    return *this;
}

size_t RecordedFiles::slotOf(std::string_view path) const {
    // At most half the slots are taken, so the search always ends.
    const size_t mask = mSlots.size() - 1;
    // The mask works as a remainder because the slot count is a power of two: it starts at 16 and
    // doubles.
    size_t slot = std::hash<std::string_view>{}(path)&mask;
    while (mSlots[slot] != 0) {
        const Entry& entry = mEntries[mSlots[slot] - 1];
        if (std::string_view(entry.path, entry.pathSize) == path) {
            break;
        }
        slot = (slot + 1) & mask;
    }
    return slot;
}

const RecordedFile* RecordedFiles::find(std::string_view path) const {
    // A table with no entries may have no slots either, and slotOf needs at least one.
    if (mEntries.empty()) {
        return nullptr;
    }
    const uint32_t slot = mSlots[slotOf(path)];
    return slot == 0 ? nullptr : &mEntries[slot - 1].file;
}

const RecordedFile& RecordedFiles::at(std::string_view path) const {
    const RecordedFile* file = find(path);
    if (file == nullptr) {
        throw std::out_of_range("no file recorded at " + std::string(path));
    }
    return *file;
}

const char* RecordedFiles::keep(std::string_view path) {
    // The rest of the old block stays unused. Blocks are not resized, so pointers handed out
    // earlier stay valid.
    if (path.size() > mBlockLeft) {
        const size_t bytes = std::max(kBlockBytes, path.size());
        mBlocks.push_back(std::make_unique<char[]>(bytes));
        mBlockEnd = mBlocks.back().get();
        mBlockLeft = bytes;
    }
    char* kept = mBlockEnd;
    if (!path.empty()) {
        std::memcpy(kept, path.data(), path.size());
    }
    mBlockEnd += path.size();
    mBlockLeft -= path.size();
    return kept;
}

RecordedFile& RecordedFiles::operator[](std::string_view path) {
    // Growth comes before the search, as it changes where paths belong. With 16 slots and 8
    // entries, 18 exceeds 16 and the slots double to 32.
    if ((mEntries.size() + 1) * 2 > mSlots.size()) {
        std::vector<uint32_t> slots(std::max<size_t>(16, mSlots.size() * 2), 0);
        mSlots.swap(slots);
        for (size_t index = 0; index < mEntries.size(); ++index) {
            const Entry& entry = mEntries[index];
            mSlots[slotOf(std::string_view(entry.path, entry.pathSize))] =
                static_cast<uint32_t>(index + 1);
        }
    }
    const size_t slot = slotOf(path);
    if (mSlots[slot] != 0) {
        return mEntries[mSlots[slot] - 1].file;
    }
    mEntries.push_back(Entry{keep(path), static_cast<uint32_t>(path.size()), RecordedFile{}});
    mSlots[slot] = static_cast<uint32_t>(mEntries.size());
    return mEntries.back().file;
}

} // namespace vorrata
