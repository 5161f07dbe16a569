#include "raster/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace vorrata::BoxBlur {

namespace {

// The half width of each of the three boxes: three boxes of width w match a Gaussian of sigma
// when w^2 = 12 sigma^2 / 3 + 1.
int boxRadius(double radius) {
    const double sigma = radius / 2;
    return std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

// The rounded mean of every sum a window can hold, looked up rather than divided: the
// divisions were most of a title shadow's render.
std::vector<uint32_t> meanTable(int r) {
    const auto window = static_cast<uint32_t>(2 * r + 1);
    std::vector<uint32_t> mean(255 * window + 1);
    for (uint32_t sum = 0; sum < mean.size(); ++sum) {
        mean[sum] = (sum + window / 2) / window;
    }
    return mean;
}

// One box pass along a run of `count` pixels of C interleaved channels: each channel becomes
// the mean of the 2r + 1 values around it, the ends reading as clear.
template <int C>
void boxRun(const uint8_t* in, uint8_t* out, int count, int r, const uint32_t* mean) {
    uint32_t sum[C] = {};
    for (int i = 0; i < std::min(r, count); ++i) {
        for (int c = 0; c < C; ++c) {
            sum[c] += in[i * C + c];
        }
    }
    for (int i = 0; i < count; ++i) {
        if (i + r < count) {
            for (int c = 0; c < C; ++c) {
                sum[c] += in[(i + r) * C + c];
            }
        }
        for (int c = 0; c < C; ++c) {
            out[i * C + c] = static_cast<uint8_t>(mean[sum[c]]);
        }
        if (i >= r) {
            for (int c = 0; c < C; ++c) {
                sum[c] -= in[(i - r) * C + c];
            }
        }
    }
}

// The three passes along one run, kept in two scratch lines so the run stays in cache.
template <int C>
void threeBoxRun(uint8_t* run, int count, int r, const uint32_t* mean, std::vector<uint8_t>& a,
                 std::vector<uint8_t>& b) {
    const auto bytes = static_cast<size_t>(count) * C;
    a.resize(bytes);
    b.resize(bytes);
    boxRun<C>(run, a.data(), count, r, mean);
    boxRun<C>(a.data(), b.data(), count, r, mean);
    boxRun<C>(b.data(), run, count, r, mean);
}

// One box pass down every column at once, a row at a time, so each step reads whole lines
// rather than one value per cache line; the sums of a row are plain loops the compiler
// widens.
void columnPass(uint8_t* bits, int rowBytes, int height, ptrdiff_t stride, int r,
                const uint32_t* mean, std::vector<uint8_t>& original, std::vector<uint32_t>& sums) {
    const auto width = static_cast<size_t>(rowBytes);
    original.resize(width * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(original.data() + static_cast<size_t>(y) * width, bits + y * stride, width);
    }
    sums.assign(width, 0);
    uint32_t* sum = sums.data();
    const auto rowOf = [&](int y) { return original.data() + static_cast<size_t>(y) * width; };
    for (int y = 0; y < std::min(r, height); ++y) {
        const uint8_t* row = rowOf(y);
        for (size_t x = 0; x < width; ++x) {
            sum[x] += row[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        if (y + r < height) {
            const uint8_t* row = rowOf(y + r);
            for (size_t x = 0; x < width; ++x) {
                sum[x] += row[x];
            }
        }
        uint8_t* out = bits + y * stride;
        for (size_t x = 0; x < width; ++x) {
            out[x] = static_cast<uint8_t>(mean[sum[x]]);
        }
        if (y >= r) {
            const uint8_t* row = rowOf(y - r);
            for (size_t x = 0; x < width; ++x) {
                sum[x] -= row[x];
            }
        }
    }
}

template <int C>
void blurBits(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius) {
    const int r = boxRadius(radius);
    const std::vector<uint32_t> mean = meanTable(r);
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    for (int y = 0; y < height; ++y) {
        threeBoxRun<C>(bits + y * stride, width, r, mean.data(), a, b);
    }
    std::vector<uint32_t> sums;
    for (int pass = 0; pass < 3; ++pass) {
        columnPass(bits, width * C, height, stride, r, mean.data(), a, sums);
    }
}

/**
 * A window's rounded mean as a multiply and a shift: (sum + w / 2) * factor >> 16. It equals
 * the division for every sum a window of bytes can hold when those sums fit 16 bits and the
 * factor's excess over 2^16 / w, times the largest, stays under 2^16; wide windows fail that
 * and keep the table.
 */
struct NarrowMean {
    bool exact = false;
    uint32_t factor = 0;
    uint32_t half = 0;

    explicit NarrowMean(int r) {
        const auto window = static_cast<uint32_t>(2 * r + 1);
        half = window / 2;
        factor = (65536 + window - 1) / window;
        const uint32_t largest = 255 * window + half;
        exact = largest < 65536 && factor < 65536 &&
                static_cast<uint64_t>(largest) * (factor * window - 65536) < 65536;
    }
};

// Row by row, a line of bytes added to a line of 16-bit sums or taken from it, and the means
// of a line.
template <bool add> void sumLine(uint16_t* sum, const uint8_t* row, size_t width) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto step = [](__m128i* sums, __m128i values) {
        const __m128i was = _mm_loadu_si128(sums);
        _mm_storeu_si128(sums, add ? _mm_add_epi16(was, values) : _mm_sub_epi16(was, values));
    };
    for (; x + 16 <= width; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        step(reinterpret_cast<__m128i*>(sum + x), _mm_unpacklo_epi8(bytes, zero));
        step(reinterpret_cast<__m128i*>(sum + x + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; x < width; ++x) {
        sum[x] = static_cast<uint16_t>(add ? sum[x] + row[x] : sum[x] - row[x]);
    }
}

void meanLine(uint8_t* out, const uint16_t* sum, size_t width, const NarrowMean& mean) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(static_cast<short>(mean.half));
    const __m128i factor = _mm_set1_epi16(static_cast<short>(mean.factor));
    for (; x + 16 <= width; x += 16) {
        const __m128i low = _mm_mulhi_epu16(
            _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + x)), half),
            factor);
        const __m128i high = _mm_mulhi_epu16(
            _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + x + 8)), half),
            factor);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) {
        out[x] = static_cast<uint8_t>(((sum[x] + mean.half) * mean.factor) >> 16U);
    }
}

// The column pass of one-byte values with 16-bit sums, sixteen columns a step.
void narrowColumnPass(uint8_t* bits, int rowBytes, int height, ptrdiff_t stride, int r,
                      const NarrowMean& mean, std::vector<uint8_t>& original,
                      std::vector<uint16_t>& sums) {
    const auto width = static_cast<size_t>(rowBytes);
    original.resize(width * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(original.data() + static_cast<size_t>(y) * width, bits + y * stride, width);
    }
    sums.assign(width, 0);
    const auto rowOf = [&](int y) { return original.data() + static_cast<size_t>(y) * width; };
    for (int y = 0; y < std::min(r, height); ++y) {
        sumLine<true>(sums.data(), rowOf(y), width);
    }
    for (int y = 0; y < height; ++y) {
        if (y + r < height) {
            sumLine<true>(sums.data(), rowOf(y + r), width);
        }
        meanLine(bits + y * stride, sums.data(), width, mean);
        if (y >= r) {
            sumLine<false>(sums.data(), rowOf(y - r), width);
        }
    }
}

void transpose(const uint8_t* in, ptrdiff_t inStride, int width, int height, uint8_t* out,
               ptrdiff_t outStride) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in + y * inStride;
        for (int x = 0; x < width; ++x) {
            out[x * outStride + y] = row[x];
        }
    }
}

/**
 * An alpha image: the passes along its rows run as column passes over it turned, so every
 * pass sums sixteen values a step. The result is the same as blurBits<1>'s.
 */
void blurOneChannel(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius) {
    const int r = boxRadius(radius);
    const NarrowMean mean(r);
    if (!mean.exact) {
        blurBits<1>(bits, width, height, stride, radius);
        return;
    }
    std::vector<uint8_t> turned(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<uint8_t> original;
    std::vector<uint16_t> sums;
    transpose(bits, stride, width, height, turned.data(), height);
    for (int pass = 0; pass < 3; ++pass) {
        narrowColumnPass(turned.data(), height, width, height, r, mean, original, sums);
    }
    transpose(turned.data(), height, height, width, bits, stride);
    for (int pass = 0; pass < 3; ++pass) {
        narrowColumnPass(bits, width, height, stride, r, mean, original, sums);
    }
}

} // namespace

void blurPixels(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius) {
    if (!(radius >= 0.5) || bits == nullptr || width <= 0 || height <= 0) {
        return;
    }
    blurBits<4>(bits, width, height, stride, radius);
}

void blurAlpha(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius) {
    if (!(radius >= 0.5) || bits == nullptr || width <= 0 || height <= 0) {
        return;
    }
    blurOneChannel(bits, width, height, stride, radius);
}

double spread(double radius) {
    if (!(radius >= 0.5)) {
        return 0;
    }
    // Each box of half width r adds ((2r + 1)^2 - 1) / 12 = r (r + 1) / 3 to the variance.
    const auto r = static_cast<double>(boxRadius(radius));
    return std::sqrt(r * (r + 1));
}

void blurRun(uint8_t* values, int count, double radius) {
    if (!(radius >= 0.5) || values == nullptr || count <= 0) {
        return;
    }
    const int r = boxRadius(radius);
    const std::vector<uint32_t> mean = meanTable(r);
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    threeBoxRun<1>(values, count, r, mean.data(), a, b);
}

} // namespace vorrata::BoxBlur
