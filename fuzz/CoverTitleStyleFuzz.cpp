#include "library/CoverTitleStyle.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto style = vorrata::CoverTitleStyle::decode(text);
    if (!(style == style.clamped())) {
        std::abort(); // decoded styles are always within bounds
    }
    const auto stored = vorrata::CoverTitleStyle::encode(style);
    if (vorrata::CoverTitleStyle::decode(stored) != style) {
        std::abort(); // what is stored reads back unchanged
    }
    return 0;
}
