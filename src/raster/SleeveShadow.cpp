/*
 * Builds the black layer behind a sleeve's face, with two offset, blurred squares merged into one
 * alpha per pixel. SleeveShadow::prepare blurs one edge profile per shadow, then multiplies its
 * value down the layer by its value across. The same pass writes the pixels and the byte copy and
 * finds the bounds of what is not clear. All of it is kept until prepare is called with another
 * face size.
 */
#include "raster/SleeveShadow.h"

#include "raster/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorrata {

namespace {

struct Shadow {
    double opacity;
    double radius;  // share of the sleeve side
    double offsetY; // share of the sleeve side
};
// The widest blur must stay first, because prepare takes the margin for both shadows from entry 0.
constexpr std::array<Shadow, 2> kSleeveShadows{{{0.275, 0.05, 0.025}, {0.2, 0.01, 0.005}}};

// The blurred edge of a run of `count` opaque values with `margin` clear ones either side.
std::vector<uint8_t> shadowProfile(int count, int margin, double radiusPixels) {
    std::vector<uint8_t> profile(static_cast<size_t>(count + 2 * margin), 0);
    std::fill_n(profile.begin() + margin, count, uint8_t{255});
    BoxBlur::blurRun(profile.data(), static_cast<int>(profile.size()), radiusPixels);
    return profile;
}

// A profile read `shift` values later, between values linearly, clear past its ends.
double shiftedAt(const std::vector<uint8_t>& profile, double position) {
    // floor, not a cast, keeps t within 0 to 1 below zero too: position -0.25 gives base -1 and t
    // 0.75, so three quarters of the first value.
    const double base = std::floor(position);
    const double t = position - base;
    const auto at = [&](double index) {
        return index < 0 || index >= static_cast<double>(profile.size())
                   ? 0.0
                   : static_cast<double>(profile[static_cast<size_t>(index)]);
    };
    return (at(base) * (1 - t) + at(base + 1) * t) / 255.0;
}

} // namespace

void SleeveShadow::prepare(int facePixels) {
    if (facePixels == pixels) {
        return;
    }
    pixels = facePixels;
    // Twice the largest radius, plus one. A face of 200 gets margin 21; the larger drop of 5 makes
    // `below` 26, so the layer is 242 by 247.
    margin = static_cast<int>(std::ceil(kSleeveShadows[0].radius * facePixels * 2)) + 1;
    std::array<std::vector<uint8_t>, kSleeveShadows.size()> profiles;
    std::array<double, kSleeveShadows.size()> drops{};
    int below = margin;
    for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
        profiles[i] = shadowProfile(facePixels, margin, kSleeveShadows[i].radius * facePixels);
        drops[i] = kSleeveShadows[i].offsetY * facePixels;
        below = std::max(below, margin + static_cast<int>(std::ceil(drops[i])));
    }
    width = facePixels + 2 * margin;
    height = facePixels + margin + below;
    // Old contents need no clearing, since the loops below write every pixel of both buffers.
    shadow.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    alpha.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The bounds start inside out, so the first pixel that is not clear sets all four. If none is
    // found, reachLeft ends up beyond reachRight and the range is empty.
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        Argb* line = shadow.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        std::array<double, kSleeveShadows.size()> down{};
        for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
            down[i] = kSleeveShadows[i].opacity * shiftedAt(profiles[i], y - drops[i]);
        }
        for (int x = 0; x < width; ++x) {
            double clear = 1;
            for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                // What shows through one shadow is dimmed by the next, so opacities do not simply
                // add. Where both profiles are full, 0.725 * 0.8 = 0.58 stays clear and the level
                // is 107.
                clear *= 1 - down[i] * profiles[i][static_cast<size_t>(x)] / 255.0;
            }
            const auto level = static_cast<uint8_t>(std::lround((1 - clear) * 255));
            line[x] = argb(level, 0, 0, 0);
            alpha[static_cast<size_t>(y) * static_cast<size_t>(width) +
                  static_cast<size_t>(x)] = level;
            if (level != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A sample at centre c mixes the pixels at floor(c - 0.5) and the one after it.
    reachLeft = left - 0.5;
    // With the last shadow column at 9 this is 10.5: a centre there reads columns 10 and 11, both
    // clear, while 10.4 still mixes in column 9.
    reachRight = right + 1.5;
    reachTop = top - 0.5;
    reachBottom = bottom + 1.5;
}

} // namespace vorrata
