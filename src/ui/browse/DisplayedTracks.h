#pragma once

#include "library/Track.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * A list's rows in display order: positions into the shared track list it was made from, so a
 * new order over 50,000 songs costs one index per row rather than a copy of every song. The
 * rows stay valid for as long as this value lives, whatever the list is given next.
 */
class DisplayedTracks {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Track;
        using difference_type = std::ptrdiff_t;
        using pointer = const Track*;
        using reference = const Track&;

        const_iterator() = default;
        const_iterator(const std::vector<Track>* tracks, std::vector<size_t>::const_iterator at)
            : mTracks(tracks), mAt(at) {}
        reference operator*() const { return (*mTracks)[*mAt]; }
        pointer operator->() const { return &(*mTracks)[*mAt]; }
        const_iterator& operator++() {
            ++mAt;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++mAt;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.mAt == b.mAt;
        }

    private:
        const std::vector<Track>* mTracks = nullptr;
        std::vector<size_t>::const_iterator mAt;
    };

    DisplayedTracks() : mTracks(std::make_shared<const std::vector<Track>>()) {}
    /** Every position in `order` must be below `tracks->size()`. */
    DisplayedTracks(std::shared_ptr<const std::vector<Track>> tracks, std::vector<size_t> order)
        : mTracks(std::move(tracks)), mOrder(std::move(order)) {}

    [[nodiscard]] size_t size() const noexcept { return mOrder.size(); }
    [[nodiscard]] bool empty() const noexcept { return mOrder.empty(); }
    [[nodiscard]] const Track& operator[](size_t row) const { return (*mTracks)[mOrder[row]]; }
    [[nodiscard]] const_iterator begin() const { return {mTracks.get(), mOrder.begin()}; }
    [[nodiscard]] const_iterator end() const { return {mTracks.get(), mOrder.end()}; }

    /** The rows as songs of their own, for a caller that keeps them (a play's queue). */
    [[nodiscard]] std::vector<Track> copy() const {
        std::vector<Track> rows;
        rows.reserve(mOrder.size());
        for (const size_t position : mOrder) {
            rows.push_back((*mTracks)[position]);
        }
        return rows;
    }

private:
    std::shared_ptr<const std::vector<Track>> mTracks;
    std::vector<size_t> mOrder;
};

} // namespace vorrata
