#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The ids of a list's selected rows: a set of texts. A Shift click over a whole 50,000-song
 * list inserts every id at once, so the set keeps its texts in one growing buffer and finds
 * them through a flat open-addressed table instead of allocating a node and a string per
 * id. Not thread-safe; a value owned by one model on the main thread.
 */
class RowSelection {
public:
    RowSelection() = default;
    RowSelection(std::initializer_list<std::string_view> ids);

    /** True when `id` is selected. Never throws. */
    [[nodiscard]] bool contains(std::string_view id) const noexcept;
    /** Selects `id`; true when it was not selected before. Throws bad_alloc. */
    bool insert(std::string_view id);
    /** Deselects `id`; true when it was selected. Never throws. */
    bool erase(std::string_view id) noexcept;
    /** Deselects everything. Never throws. */
    void clear() noexcept;
    /** Makes room for `count` ids in all, so inserting them does not grow the table. */
    void reserve(size_t count);

    [[nodiscard]] size_t size() const noexcept { return mLive; }
    [[nodiscard]] bool empty() const noexcept { return mLive == 0; }

    /** The selected ids, in the order they were first selected. */
    [[nodiscard]] std::vector<std::string> ids() const;

    /** Equal when both hold the same ids, whatever their order. */
    friend bool operator==(const RowSelection& a, const RowSelection& b) noexcept;

private:
    struct Entry {
        size_t offset;
        uint32_t length;
        bool live;
        size_t hash;
    };

    [[nodiscard]] std::string_view text(const Entry& entry) const noexcept {
        return std::string_view(mText).substr(entry.offset, entry.length);
    }
    /** The slot holding `id`, or the slot it would go to (npos when the table is empty). */
    [[nodiscard]] size_t find(std::string_view id, size_t hash) const noexcept;
    void rebuild(size_t capacity);

    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kDeleted = UINT32_MAX;

    std::string mText;            // every entry's bytes, one after the other
    std::vector<Entry> mEntries;  // in insertion order; erased ones are not live
    std::vector<uint32_t> mSlots; // power-of-two table: kEmpty, kDeleted or entry index + 1
    size_t mLive = 0;
    size_t mUsedSlots = 0; // live and deleted slots
};

} // namespace vorrata
