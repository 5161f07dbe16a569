/*
 * Turns a cover count and a seed into a list of sleeves that depends on nothing else. layout
 * chooses the slots to keep, shuffles the covers over them and lists the sleeves bottom to top.
 * For two or more covers the shuffle draws first, then each sleeve draws its wear value; adding or
 * moving a draw changes those after it.
 */
#include "library/CoverPile.h"

#include <algorithm>
#include <utility>

namespace vorrata::CoverPile {

uint64_t seed(std::string_view playlistId) noexcept {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : playlistId) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed,
        // and the same id would give another pile there.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

uint64_t Random::next() noexcept {
    mState += 0x9e3779b97f4a7c15ULL;
    uint64_t z = mState;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Random::nextUnit() noexcept {
    // 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up to 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

void shuffle(std::vector<int>& list, Random& random) noexcept {
    // Also guards the loop below: size() - 1 would wrap round for an empty list.
    if (list.size() < 2) {
        return;
    }
    for (size_t i = list.size() - 1; i >= 1; --i) {
        const auto j = static_cast<size_t>(random.next() % (i + 1));
        if (j != i) {
            std::swap(list[i], list[j]);
        }
    }
}

std::vector<Sleeve> layout(int count, uint64_t seed) {
    if (count <= 0) {
        return {};
    }
    Random random(seed);
    if (count == 1) {
        const double u1 = random.nextUnit();
        const double u2 = random.nextUnit();
        const double u3 = random.nextUnit();
        const double u4 = random.nextUnit();
        return {
            Sleeve{0, 0.5 + (u1 * 0.04 - 0.02), 0.5 + (u2 * 0.04 - 0.02), 0.72, u3 * 6 - 3, 0, u4}};
    }

    std::array<bool, 16> kept;
    kept.fill(true);
    double side = baseSide;
    // With 5 covers the first 11 entries of removalOrder go, leaving slots 0, 8, 10, 11 and 15,
    // with a side of 2.05 * 0.345 = 0.70725.
    if (count < fullPileCount) {
        for (int i = 0; i < 16 - count; ++i) {
            kept[static_cast<size_t>(removalOrder[static_cast<size_t>(i)])] = false;
        }
        side = sideScale[static_cast<size_t>(count)] * baseSide;
    }

    std::array<int, 16> cover{};
    cover[topSlot] = 0;
    std::vector<int> movable;
    for (int slot = 0; slot < 16; ++slot) {
        if (kept[static_cast<size_t>(slot)] && slot != topSlot) {
            movable.push_back(slot);
        }
    }
    shuffle(movable, random);
    // 5 covers put 1 to 4 once each on the four movable slots. 12 covers fill fifteen slots with 1
    // to 11, then 0 to 3 again. Above 16, covers from 16 on are not drawn.
    for (size_t i = 0; i < movable.size(); ++i) {
        cover[static_cast<size_t>(movable[i])] =
            static_cast<int>((i + 1) % static_cast<size_t>(count));
    }

    std::vector<int> ordered;
    for (int slot = 0; slot < 16; ++slot) {
        if (kept[static_cast<size_t>(slot)]) {
            ordered.push_back(slot);
        }
    }
    // At least two slots are kept here, so this is never 0. Five sleeves get depths 1, 0.75, 0.5,
    // 0.25 and 0.
    const double last = static_cast<double>(ordered.size() - 1);
    std::vector<Sleeve> sleeves;
    sleeves.reserve(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        const Slot& slot = kSlots[static_cast<size_t>(ordered[i])];
        sleeves.push_back(Sleeve{cover[static_cast<size_t>(ordered[i])], slot.centerX, slot.centerY,
                                 side, slot.rotation, 1 - static_cast<double>(i) / last,
                                 random.nextUnit()});
    }
    return sleeves;
}

double visibleFraction(double centerX, double centerY, double side) noexcept {
    // Written as a negation so that a NaN side gives 0 as well.
    if (!(side > 0)) {
        return 0;
    }
    // A square of side 0.5 centred on the left edge spans -0.25 to 0.25, so half of it counts;
    // centred on a corner, a quarter does. Rotation is not considered.
    const auto axis = [side](double center) {
        const double covered = std::min(center + side / 2, 1.0) - std::max(center - side / 2, 0.0);
        return std::max(covered / side, 0.0);
    };
    return axis(centerX) * axis(centerY);
}

} // namespace vorrata::CoverPile
