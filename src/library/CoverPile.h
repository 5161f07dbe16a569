#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

/*
 * A playlist without a cover picture of its own is drawn as a pile of record sleeves: the
 * album covers of its songs, scattered and rotated on a square. The placement is fixed by the
 * playlist's id (an FNV-1a hash seeds a SplitMix64 generator), so one playlist shows the same
 * pile on every launch and machine while different playlists differ. Sixteen fixed slots hold
 * the sleeves; fewer covers leave slots out in a fixed order and grow the sleeves; slot 15,
 * on top, always shows cover 0. Pure; any thread.
 */
namespace vorrata::CoverPile {

/**
 * The most record sleeves a generated playlist cover draws, and so the most distinct album
 * art paths the library reads per playlist.
 */
inline constexpr int maxSleeves = 16;
/** The slot that always holds cover 0, on top of the pile. */
inline constexpr int topSlot = 15;
/** From this many covers on, all 16 slots are used. */
inline constexpr int fullPileCount = 12;
/** The sleeve side of a full pile, as a fraction of the pile's side. */
inline constexpr double baseSide = 0.345;

/** One fixed place on the pile: centre as fractions of the side, rotation in degrees. */
struct Slot {
    double centerX;
    double centerY;
    double rotation;
    friend bool operator==(const Slot&, const Slot&) = default;
};

/** One sleeve to draw, listed bottom (depth 1) to top (depth 0). */
struct Sleeve {
    int index;        ///< which of the caller's covers it shows (0 = the first)
    double centerX;   ///< fraction of the side, 0 = left edge
    double centerY;   ///< fraction of the side, 0 = top
    double side;      ///< fraction of the pile's side
    double rotation;  ///< degrees
    double depth;     ///< 1 at the bottom of the pile down to 0 on top
    double wearPhase; ///< in [0, 1), varies each sleeve's worn look
    friend bool operator==(const Sleeve&, const Sleeve&) = default;
};

/** The 16 slots. Several lie on or past the edge; the caller clips the pile to its square. */
inline constexpr std::array<Slot, 16> kSlots{{
    {0.2944, 0.4346, 13.75},
    {0.2665, 0.6565, 4.79},
    {0.0391, 0.6951, -7.05},
    {0.046, 0.3767, -7.09},
    {0.7232, 1.0198, 23.19},
    {0.9954, 0.2879, -3.03},
    {0.8872, 0.0664, -12.17},
    {0.0479, 0.0936, 4.36},
    {0.3524, 0.1076, 8.95},
    {0.6262, 0.1025, -4.04},
    {0.651, 0.4172, 14.63},
    {0.5604, 0.6848, -6.66},
    {0.4534, 0.9518, -6.85},
    {0.878, 0.5757, 6.83},
    {0.9053, 0.8812, 5.6},
    {0.1669, 0.9219, 20.15},
}};

/** The slots left out, in this order, when there are fewer than 12 covers (15 never is). */
inline constexpr std::array<int, 15> removalOrder{4, 2, 5, 3, 12, 7, 6, 1, 13, 9, 14, 8, 11, 0, 10};

/** The factor on baseSide by number of covers 0 to 11 (0 and 1 unused). */
inline constexpr std::array<double, 12> sideScale{1,    1,    2.05, 2.05, 2.05, 2.05,
                                                  2.05, 1.98, 1.96, 1.96, 1.82, 1.58};

/** 64-bit FNV-1a over the text's bytes; the empty text gives the offset basis. */
[[nodiscard]] uint64_t seed(std::string_view playlistId) noexcept;

/** The SplitMix64 generator the pile draws from. */
class Random {
public:
    explicit Random(uint64_t seed) noexcept : mState(seed) {}
    /** The next 64-bit output. */
    [[nodiscard]] uint64_t next() noexcept;
    /** The next output as a unit value in [0, 1): its top 53 bits times 2^-53. */
    [[nodiscard]] double nextUnit() noexcept;

private:
    uint64_t mState;
};

/**
 * Fisher-Yates from the last position down, j = draw modulo (i + 1); fewer than two elements
 * draw nothing.
 */
void shuffle(std::vector<int>& list, Random& random) noexcept;

/**
 * The sleeves of a pile of `count` covers for `seed`, in ascending slot order (bottom to
 * top). No sleeves for a count of 0 or less; one near the centre for 1. Never throws but
 * bad_alloc.
 */
[[nodiscard]] std::vector<Sleeve> layout(int count, uint64_t seed);

/** The fraction of a square (centre and side as fractions) that lies inside the unit square. */
[[nodiscard]] double visibleFraction(double centerX, double centerY, double side) noexcept;

} // namespace vorrata::CoverPile
