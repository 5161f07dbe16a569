#include "ui/playlists/CoverBlur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vorrata::CoverBlur {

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

} // namespace

void blur(QImage& image, double radius) {
    if (!(radius >= 0.5) || image.isNull()) {
        return;
    }
    if (image.format() == QImage::Format_Alpha8) {
        blurBits<1>(image.bits(), image.width(), image.height(), image.bytesPerLine(), radius);
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    blurBits<4>(image.bits(), image.width(), image.height(), image.bytesPerLine(), radius);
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

} // namespace vorrata::CoverBlur
