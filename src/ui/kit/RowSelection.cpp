/*
 * Stores a set of texts as entries pointing into one shared buffer, with a hash table of entry
 * numbers for lookup. Insertion, erasure and membership tests all go through find, which probes
 * the table slot by slot. Erasing only marks the entry and its slot; a rebuild or a clear drops
 * the leftovers. At least half of a non-empty table's slots stay empty, and find relies on that to
 * end its loop.
 */
#include "ui/kit/RowSelection.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace vorrata {
namespace {

size_t hashOf(std::string_view id) noexcept {
    return std::hash<std::string_view>{}(id);
}

// Keeps the table at most half full, counting deleted slots, so probes stay short.
size_t capacityFor(size_t count) {
    // A count of 7 fits 16 slots, since 8 is half of them; 8 needs 32, and 50,000 needs 131,072.
    // Doubling from 16 keeps the size a power of two, which the index masks require.
    size_t capacity = 16;
    while (capacity / 2 < count + 1) {
        capacity *= 2;
    }
    return capacity;
}

} // namespace

RowSelection::RowSelection(std::initializer_list<std::string_view> ids) {
    reserve(ids.size());
    for (std::string_view id : ids) {
        insert(id);
    }
}

size_t RowSelection::find(std::string_view id, size_t hash) const noexcept {
    if (mSlots.empty()) {
        return std::string_view::npos;
    }
    const size_t mask = mSlots.size() - 1;
    size_t firstDeleted = std::string_view::npos;
    // With 16 slots, a hash of 21 starts at 21 & 15 = 5 and wraps after 15. A deleted slot cannot
    // end the search, because the id may have been placed beyond it; only an empty slot proves it
    // absent, and then the first deleted slot passed is offered for reuse.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = mSlots[i];
        if (slot == kEmpty) {
            return firstDeleted != std::string_view::npos ? firstDeleted : i;
        }
        if (slot == kDeleted) {
            if (firstDeleted == std::string_view::npos) {
                firstDeleted = i;
            }
            continue;
        }
        const Entry& entry = mEntries[slot - 1];
        // Comparing the stored hashes first skips most text comparisons; the text still decides,
        // as different ids can share a hash.
        if (entry.hash == hash && text(entry) == id) {
            return i;
        }
    }
}

bool RowSelection::contains(std::string_view id) const noexcept {
    const size_t at = find(id, hashOf(id));
    if (at == std::string_view::npos) {
        return false;
    }
    const uint32_t slot = mSlots[at];
    return slot != kEmpty && slot != kDeleted;
}

bool RowSelection::insert(std::string_view id) {
    if (id.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("row id too long");
    }
    // This must precede find, because a rebuild moves the slots. It also creates the first table,
    // so find cannot return npos below. With 16 slots, the eighth used slot still fits and a ninth
    // forces a rebuild.
    if ((mUsedSlots + 1) * 2 > mSlots.size()) {
        rebuild(capacityFor(mLive + 1));
    }
    const size_t hash = hashOf(id);
    const size_t at = find(id, hash);
    const uint32_t slot = mSlots[at];
    if (slot != kEmpty && slot != kDeleted) {
        return false;
    }
    // Slots store the entry index plus one, which must stay below the deleted marker. Erased
    // entries still in the vector count too.
    if (mEntries.size() + 1 >= kDeleted) {
        throw std::length_error("row selection full");
    }
    mEntries.push_back({mText.size(), static_cast<uint32_t>(id.size()), true, hash});
    mText.append(id);
    // A reused deleted slot is already in the count, so only an empty one raises it.
    if (slot == kEmpty) {
        ++mUsedSlots;
    }
    mSlots[at] = static_cast<uint32_t>(mEntries.size());
    ++mLive;
    return true;
}

bool RowSelection::erase(std::string_view id) noexcept {
    const size_t at = find(id, hashOf(id));
    if (at == std::string_view::npos) {
        return false;
    }
    const uint32_t slot = mSlots[at];
    if (slot == kEmpty || slot == kDeleted) {
        return false;
    }
    mEntries[slot - 1].live = false;
    // The slot is marked deleted, not empty, so that probes for ids placed after it still pass
    // through. mUsedSlots therefore stays as it is.
    mSlots[at] = kDeleted;
    --mLive;
    // Once nothing is live, clearing discards the erased entries and deleted slots together; the
    // table keeps its size.
    if (mLive == 0) {
        clear();
    }
    return true;
}

void RowSelection::clear() noexcept {
    mText.clear();
    mEntries.clear();
    std::fill(mSlots.begin(), mSlots.end(), kEmpty);
    mLive = 0;
    mUsedSlots = 0;
}

void RowSelection::reserve(size_t count) {
    if (capacityFor(count) > mSlots.size()) {
        rebuild(capacityFor(count));
    }
    mEntries.reserve(count);
    // Ids of one list are alike in length (digests), so the ones held tell the room needed.
    const size_t bytesPerId = mEntries.empty() ? 32 : mText.size() / mEntries.size() + 1;
    // If 10 entries hold 640 bytes, each id is given 65; the extra one makes up for the rounding
    // of the division.
    mText.reserve(count * bytesPerId);
}

// Drops the erased entries and their bytes, then places the live ones in a new table.
void RowSelection::rebuild(size_t capacity) {
    std::string text;
    std::vector<Entry> entries;
    // Taking the old capacity into account keeps the room an earlier reserve made.
    entries.reserve(std::max(mLive, mEntries.capacity()));
    text.reserve(mText.size());
    for (const Entry& entry : mEntries) {
        if (entry.live) {
            entries.push_back({text.size(), entry.length, true, entry.hash});
            text.append(this->text(entry));
        }
    }
    // Everything is built in locals and moved in at the end, so a failed allocation leaves the set
    // as it was.
    std::vector<uint32_t> slots(std::max(capacity, capacityFor(entries.size())), kEmpty);
    const size_t mask = slots.size() - 1;
    for (size_t index = 0; index < entries.size(); ++index) {
        // The live ids are distinct, so placing them needs no text comparison, just the next empty
        // slot.
        size_t i = entries[index].hash & mask;
        while (slots[i] != kEmpty) {
            i = (i + 1) & mask;
        }
        slots[i] = static_cast<uint32_t>(index + 1);
    }
    mText = std::move(text);
    mEntries = std::move(entries);
    mSlots = std::move(slots);
    mUsedSlots = mLive;
}

std::vector<std::string> RowSelection::ids() const {
    std::vector<std::string> list;
    list.reserve(mLive);
    // Entries are appended in order, so an id erased and selected again is listed at its latest
    // place.
    for (const Entry& entry : mEntries) {
        if (entry.live) {
            list.emplace_back(text(entry));
        }
    }
    return list;
}

bool operator==(const RowSelection& a, const RowSelection& b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    // The sizes match and ids are distinct, so finding each live id of one set in the other proves
    // them equal.
    for (const RowSelection::Entry& entry : a.mEntries) {
        if (entry.live && !b.contains(a.text(entry))) {
            return false;
        }
    }
    return true;
}

} // namespace vorrata
