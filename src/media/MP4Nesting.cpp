#include "media/MP4Nesting.h"

#include "media/ByteOrder.h"
#include "media/TagRewrite.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata::MP4Nesting {
namespace {

// Bytes between a container's header and its first child, or nothing when the type holds no
// atoms a reader descends into.
std::optional<uint64_t> childOffset(std::string_view type, const ByteSource& source,
                                    uint64_t payload, uint64_t end) {
    static constexpr std::array<std::string_view, 9> kPlain = {
        "moov", "udta", "mdia", "ilst", "stbl", "minf", "moof", "traf", "trak"};
    if (std::find(kPlain.begin(), kPlain.end(), type) != kPlain.end()) {
        return 0;
    }
    if (type == "stsd") {
        return 8; // version, flags and the entry count
    }
    if (type == "meta") {
        // Usually a full atom (version and flags first); some writers leave those out, which
        // shows as a known child's type where the first child's would be.
        if (end - payload >= 8) {
            const std::string next = source.read(payload + 4, 4);
            for (std::string_view child : {"hdlr", "ilst", "mhdr", "ctry", "lang"}) {
                if (next == child) {
                    return 0;
                }
            }
        }
        return 4;
    }
    return std::nullopt;
}

} // namespace

bool exceedsLimit(const ByteSource& source) {
    const uint64_t fileEnd = source.size();
    struct Level {
        uint64_t pos;
        uint64_t end;
    };
    std::vector<Level> levels{{0, fileEnd}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.end <= level.pos || level.end - level.pos < 8) {
            levels.pop_back();
            continue;
        }
        const std::string header = source.read(level.pos, 8);
        uint64_t length = bytes::be32(header, 0);
        uint64_t headerSize = 8;
        if (length == 0) {
            length = fileEnd - level.pos;
        } else if (length == 1) {
            if (fileEnd - level.pos < 16) {
                levels.pop_back();
                continue;
            }
            length = bytes::be64(source.read(level.pos + 8, 8), 0);
            headerSize = 16;
        }
        if (length < headerSize) {
            levels.pop_back();
            continue;
        }
        const uint64_t start = level.pos;
        const uint64_t atomEnd = std::min(fileEnd, start + std::min(length, fileEnd));
        level.pos = length > level.end - start ? level.end : start + length;
        const auto offset =
            childOffset(std::string_view(header).substr(4, 4), source, start + headerSize, atomEnd);
        if (!offset || atomEnd - start < headerSize + *offset + 8) {
            continue;
        }
        // The list holds the top level too, so its size plus one is the children's depth.
        if (static_cast<int>(levels.size()) + 1 > kMaxDepth) {
            return true;
        }
        levels.push_back({start + headerSize + *offset, atomEnd});
    }
    return false;
}

} // namespace vorrata::MP4Nesting
