#include "ui/playlists/CoverBlur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vorrata::CoverBlur {

namespace {

// One box pass along a run of `count` pixels `stride` apart: each channel becomes the mean of
// the 2r + 1 pixels around it, the edges reading as clear.
void boxPass(uint32_t* start, int count, int stride, int r, const std::vector<uint32_t>& mean,
             std::vector<uint32_t>& scratch) {
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<size_t>(i)] = start[static_cast<ptrdiff_t>(i) * stride];
    }
    uint32_t sum[4] = {0, 0, 0, 0};
    const auto add = [&](int index, int sign) {
        if (index < 0 || index >= count) {
            return;
        }
        const uint32_t pixel = scratch[static_cast<size_t>(index)];
        for (int c = 0; c < 4; ++c) {
            const uint32_t value = (pixel >> (c * 8)) & 0xFF;
            sum[c] = sign > 0 ? sum[c] + value : sum[c] - value;
        }
    };
    for (int i = -r; i < r; ++i) {
        add(i, 1);
    }
    for (int i = 0; i < count; ++i) {
        add(i + r, 1);
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            out |= mean[sum[c]] << (c * 8);
        }
        start[static_cast<ptrdiff_t>(i) * stride] = out;
        add(i - r, -1);
    }
}

// The same box pass down every column at once, a row at a time, so each step reads whole
// lines rather than one pixel per cache line.
void columnPass(uint32_t* bits, int width, int height, int stride, int r,
                const std::vector<uint32_t>& mean, std::vector<uint32_t>& original,
                std::vector<uint32_t>& sums) {
    const auto columns = static_cast<size_t>(width);
    original.resize(columns * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::copy_n(bits + static_cast<ptrdiff_t>(y) * stride, width,
                    original.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    sums.assign(columns * 4, 0);
    const auto addRow = [&](int y, bool add) {
        if (y < 0 || y >= height) {
            return;
        }
        const uint32_t* row = original.data() + static_cast<ptrdiff_t>(y) * width;
        for (size_t x = 0; x < columns; ++x) {
            for (size_t c = 0; c < 4; ++c) {
                const uint32_t value = (row[x] >> (c * 8)) & 0xFF;
                sums[x * 4 + c] = add ? sums[x * 4 + c] + value : sums[x * 4 + c] - value;
            }
        }
    };
    for (int y = -r; y < r; ++y) {
        addRow(y, true);
    }
    for (int y = 0; y < height; ++y) {
        addRow(y + r, true);
        uint32_t* out = bits + static_cast<ptrdiff_t>(y) * stride;
        for (size_t x = 0; x < columns; ++x) {
            uint32_t pixel = 0;
            for (size_t c = 0; c < 4; ++c) {
                pixel |= mean[sums[x * 4 + c]] << (c * 8);
            }
            out[x] = pixel;
        }
        addRow(y - r, false);
    }
}

} // namespace

void blur(QImage& image, double radius) {
    if (!(radius >= 0.5) || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Three boxes of width w match a Gaussian of sigma when w^2 = 12 sigma^2 / 3 + 1.
    const double sigma = radius / 2;
    const int r =
        std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int width = image.width();
    const int height = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* bits = reinterpret_cast<uint32_t*>(image.bits());
    // The rounded mean of every sum a window can hold, looked up rather than divided: the
    // divisions were most of a title shadow's render.
    const auto window = static_cast<uint32_t>(2 * r + 1);
    std::vector<uint32_t> mean(255 * window + 1);
    for (uint32_t sum = 0; sum < mean.size(); ++sum) {
        mean[sum] = (sum + window / 2) / window;
    }
    std::vector<uint32_t> scratch;
    std::vector<uint32_t> sums;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxPass(bits + static_cast<ptrdiff_t>(y) * stride, width, 1, r, mean, scratch);
        }
        columnPass(bits, width, height, stride, r, mean, scratch, sums);
    }
}

} // namespace vorrata::CoverBlur
